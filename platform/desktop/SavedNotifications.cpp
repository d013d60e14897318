#include "platform/desktop/SavedNotifications.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hmdesktop {

namespace {

// A run of the serialized bytes; every container is read relative to its
// own start, which the format aligns to the container's alignment.
struct Span {
  const unsigned char* data;
  size_t size;
};

// The width of a container's framing offsets, by the container's size.
size_t offsetWidth(size_t size) {
  if (size == 0) return 0;
  if (size <= 0xff) return 1;
  if (size <= 0xffff) return 2;
  if (size <= 0xffffffffu) return 4;
  return 8;
}

uint64_t readOffset(const unsigned char* at, size_t width) {
  uint64_t value = 0;
  for (size_t i = width; i-- > 0;) value = (value << 8) | at[i];
  return value;
}

size_t alignUp(size_t offset, size_t alignment) { return (offset + alignment - 1) / alignment * alignment; }

// The elements of an array of variable-size elements: the elements, then
// one framing offset per element telling where it ends.
std::optional<std::vector<Span>> elementsOf(Span array, size_t alignment) {
  std::vector<Span> elements;
  if (array.size == 0) return elements;
  const size_t width = offsetWidth(array.size);
  if (array.size < width) return std::nullopt;
  const uint64_t table = readOffset(array.data + array.size - width, width);
  if (table > array.size - width || (array.size - table) % width != 0) return std::nullopt;
  const uint64_t count = (array.size - table) / width;
  if (count > kSavedListMaxEntries) return std::nullopt;
  size_t previous = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t end = readOffset(array.data + table + i * width, width);
    const size_t start = alignUp(previous, alignment);
    if (start > end || end > table) return std::nullopt;
    elements.push_back({array.data + start, size_t(end - start)});
    previous = size_t(end);
  }
  return elements;
}

bool validUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t point = 0;
    uint32_t least = 0;
    if ((lead & 0xe0) == 0xc0) {
      length = 2, point = lead & 0x1f, least = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
      length = 3, point = lead & 0x0f, least = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
      length = 4, point = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      point = (point << 6) | (next & 0x3f);
    }
    // Overlong forms, surrogates and points beyond Unicode.
    if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

// A string member: its bytes up to the NUL that ends it, with no NUL inside.
std::optional<std::string> stringOf(Span member) {
  if (member.size == 0 || member.data[member.size - 1] != 0) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(member.data), member.size - 1);
  if (text.size() > kSavedIdMaxBytes || text.find('\0') != std::string_view::npos || !validUtf8(text))
    return std::nullopt;
  return std::string(text);
}

// A structure whose first member is a string and whose last member is of
// variable size: the string's end is the one framing offset, at the end.
struct Pair {
  std::string first;
  Span second;
};

std::optional<Pair> stringAndRest(Span structure, size_t secondAlignment) {
  const size_t width = offsetWidth(structure.size);
  if (structure.size < width + 1) return std::nullopt;
  const uint64_t stringEnd = readOffset(structure.data + structure.size - width, width);
  const size_t restEnd = structure.size - width;
  if (stringEnd < 1 || stringEnd > restEnd) return std::nullopt;
  std::optional<std::string> first = stringOf({structure.data, size_t(stringEnd)});
  if (!first) return std::nullopt;
  const size_t restStart = alignUp(size_t(stringEnd), secondAlignment);
  if (restStart > restEnd) return std::nullopt;
  return Pair{std::move(*first), {structure.data + restStart, restEnd - restStart}};
}

}  // namespace

SavedList ParseSavedNotifications(std::string_view bytes) {
  SavedList unreadable{SavedListStatus::unreadable, {}};
  if (bytes.size() > kSavedListMaxBytes) return unreadable;
  const Span whole{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
  // (sa(sv)) and (sv) both hold a variant: eight-byte alignment.
  constexpr size_t kAlignment = 8;
  auto apps = elementsOf(whole, kAlignment);
  if (!apps) return unreadable;
  SavedList list{SavedListStatus::ok, {}};
  for (const Span& app : *apps) {
    auto pair = stringAndRest(app, kAlignment);
    if (!pair || pair->first.empty()) return unreadable;
    auto notifications = elementsOf(pair->second, kAlignment);
    if (!notifications) return unreadable;
    for (const Span& notification : *notifications) {
      auto entry = stringAndRest(notification, kAlignment);
      if (!entry || list.entries.size() >= kSavedListMaxEntries) return unreadable;
      list.entries.push_back({pair->first, std::move(entry->first)});
    }
  }
  return list;
}

SavedList ReadSavedNotifications(const std::string& path) {
  SavedList unreadable{SavedListStatus::unreadable, {}};
  // Non-blocking: a pipe put in its place must not hold the run.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? SavedList{} : unreadable;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      uint64_t(st.st_size) > kSavedListMaxBytes) {
    close(fd);
    return unreadable;
  }
  // Read to one byte past the bound: a file that grew meanwhile is refused too.
  std::string bytes(size_t(st.st_size) + 1, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return unreadable;
    }
    if (n == 0) break;
    got += size_t(n);
    if (got > kSavedListMaxBytes) {
      close(fd);
      return unreadable;
    }
    if (got == bytes.size()) bytes.resize(std::min(bytes.size() * 2, kSavedListMaxBytes + 1));
  }
  close(fd);
  bytes.resize(got);
  return ParseSavedNotifications(bytes);
}

std::string SavedNotificationsPath() {
  std::string data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    data = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    data = std::string(home) + "/.local/share";
  } else {
    return {};
  }
  return data + "/gnome-shell/notifications";
}

}  // namespace hmdesktop
