#include "platform/PropertyList.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

HMPlist HMReadPropertyListFile(const std::string& path) {
  // Only a regular file is read: a directory makes the stream library throw,
  // and opening a named pipe without O_NONBLOCK waits for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  std::vector<char> data;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= UINT32_MAX) {
    data.resize(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    while (filled < data.size()) {
      const ssize_t n = ::read(fd, data.data() + filled, data.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      filled += static_cast<size_t>(n);
    }
    data.resize(filled);
  }
  ::close(fd);
  if (data.empty()) return nullptr;
  plist_t root = nullptr;
  plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
  return HMPlist(root);
}

bool HMWritePropertyListFileAtomically(const std::string& path, plist_t node) {
  if (!node) return false;
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(node, &xml, &length);
  if (!xml) return false;
  std::string temp = path + ".tmp-" + std::to_string(getpid());
  bool ok = false;
  if (FILE* out = std::fopen(temp.c_str(), "wb")) {
    ok = std::fwrite(xml, 1, length, out) == length;
    ok = (std::fflush(out) == 0) && ok;
    ok = (fsync(fileno(out)) == 0) && ok;
    ok = (std::fclose(out) == 0) && ok;
  }
  plist_to_xml_free(xml);
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

plist_t HMPlistDictItem(plist_t dict, const std::string& key) {
  if (!dict || plist_get_node_type(dict) != PLIST_DICT) return nullptr;
  return plist_dict_get_item(dict, key.c_str());
}

std::optional<std::string> HMPlistString(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* value = nullptr;
  plist_get_string_val(node, &value);
  if (!value) return std::nullopt;
  std::string text(value);
  free(value);
  return text;
}

std::optional<int64_t> HMPlistInteger(plist_t node) {
  if (!node) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_UINT: {
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      return static_cast<int64_t>(value);
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return static_cast<int64_t>(value);
    }
    default:
      return std::nullopt;
  }
}

std::optional<bool> HMPlistBool(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_BOOLEAN) return std::nullopt;
  uint8_t value = 0;
  plist_get_bool_val(node, &value);
  return value != 0;
}
