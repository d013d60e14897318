#include "platform/PropertyList.h"

#include "platform/BoundedFile.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// XML: nesting counted over the opening and closing container tags.
std::optional<std::string> xmlShapeProblem(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return "holds a NUL byte";
  int depth = 0;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    std::string_view tag = text.substr(at);
    const bool closing = tag.rfind("</", 0) == 0;
    std::string_view name = tag.substr(closing ? 2 : 1);
    if (name.rfind("array", 0) != 0 && name.rfind("dict", 0) != 0) continue;
    size_t close = tag.find('>');
    if (close == std::string_view::npos) break;
    // An empty container opens and closes at once, so it leaves depth alone:
    // "<dict><array/></dict>" goes 1, 1, 0.
    if (tag[close - 1] == '/') continue;  // <array/>
    depth += closing ? -1 : 1;
    if (depth > kHMPropertyListDepthLimit)
      return "nests deeper than " + std::to_string(kHMPropertyListDepthLimit);
  }
  return std::nullopt;
}

// Does no checks of its own: at + width must lie within bytes, and width must be at most 8 to fit
// the result. Bytes 01 02 give 0x0102 = 258.
uint64_t bigEndian(std::string_view bytes, size_t at, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Binary: walks the object graph from the top object without recursion,
// checking every reference and every string, with the depth limit and a cap
// on the nodes the parser would build (shared objects could make a small
// file a huge tree). Time and memory linear in the file.
std::optional<std::string> binaryShapeProblem(std::string_view bytes) {
  constexpr size_t kTrailer = 32;
  if (bytes.size() < 8 + kTrailer) return "is too short for its form";
  const size_t trailer = bytes.size() - kTrailer;
  const size_t offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
  const size_t refSize = static_cast<unsigned char>(bytes[trailer + 7]);
  const uint64_t objects = bigEndian(bytes, trailer + 8, 8);
  const uint64_t top = bigEndian(bytes, trailer + 16, 8);
  const uint64_t table = bigEndian(bytes, trailer + 24, 8);
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return "has a bad trailer";
  if (objects == 0 || top >= objects || table >= trailer || objects > (trailer - table) / offsetSize) {
    return "has a bad trailer";
  }
  const auto offsetOf = [&](uint64_t object) -> uint64_t {
    return bigEndian(bytes, static_cast<size_t>(table + object * offsetSize), offsetSize);
  };
  // The length of the object at at whose marker has low nibble count; a
  // nibble of 15 is followed by an integer object holding it.
  const auto lengthAt = [&](size_t at, size_t& body) -> std::optional<uint64_t> {
    uint64_t count = static_cast<unsigned char>(bytes[at]) & 0x0F;
    body = at + 1;
    if (count != 0x0F) return count;
    if (body >= trailer || (static_cast<unsigned char>(bytes[body]) & 0xF0) != 0x10) return std::nullopt;
    size_t width = size_t{1} << (static_cast<unsigned char>(bytes[body]) & 0x0F);
    if (width > 8 || body + 1 + width > trailer) return std::nullopt;
    count = bigEndian(bytes, body + 1, width);
    body += 1 + width;
    return count;
  };

  // The object's own checks, and its references (none for a leaf).
  struct Refs {
    size_t first = 0;
    uint64_t count = 0;
  };
  const auto examine = [&](uint64_t object, Refs& refs) -> std::optional<std::string> {
    const uint64_t at = offsetOf(object);
    if (at < 8 || at >= table) return "points outside its objects";
    const unsigned char marker = static_cast<unsigned char>(bytes[at]);
    const unsigned kind = marker >> 4;
    if (kind != 0x5 && kind != 0x6 && kind != 0xA && kind != 0xC && kind != 0xD) return std::nullopt;
    size_t body = 0;
    std::optional<uint64_t> count = lengthAt(static_cast<size_t>(at), body);
    if (!count) return "has a bad length";
    if (kind == 0x5 || kind == 0x6) {  // ASCII or UTF-16 text
      const uint64_t width = kind == 0x5 ? 1 : 2;
      if (*count > (table - body) / width) return "has a string past its end";
      for (uint64_t i = 0; i < *count; ++i) {
        if (bigEndian(bytes, static_cast<size_t>(body + i * width), static_cast<size_t>(width)) == 0) {
          return "holds a string with a NUL";
        }
      }
      return std::nullopt;
    }
    const uint64_t total = kind == 0xD ? *count * 2 : *count;
    if (*count > (table - body) / refSize || total > (table - body) / refSize)
      return "has a container past its end";
    refs = {body, total};
    return std::nullopt;
  };
  const auto refAt = [&](const Refs& refs, uint64_t i) {
    return bigEndian(bytes, static_cast<size_t>(refs.first + i * refSize), refSize);
  };

  // Depth first, each object examined once: a shared object is not walked
  // again, its height and the nodes it stands for are remembered. The
  // parser builds a shared object anew at each place, so those nodes are
  // capped; and it cannot end a circle, so one is refused.
  constexpr uint8_t kOnPath = 0xFF;  // heights are 1..depth limit, 0 unseen
  std::vector<uint8_t> height(static_cast<size_t>(objects), 0);
  std::vector<uint32_t> nodes(static_cast<size_t>(objects), 0);
  const uint64_t nodeLimit = objects + 1000000;
  uint64_t built = 0;
  struct Frame {
    uint64_t object;
    Refs refs;
    uint64_t next;
    uint64_t nodes;
    int height;
  };
  std::vector<Frame> path;
  const std::string tooDeep = "nests deeper than " + std::to_string(kHMPropertyListDepthLimit);
  const auto enter = [&](uint64_t object) -> std::optional<std::string> {
    if (static_cast<int>(path.size()) + 1 > kHMPropertyListDepthLimit) return tooDeep;
    Refs refs;
    if (std::optional<std::string> problem = examine(object, refs)) return problem;
    height[static_cast<size_t>(object)] = kOnPath;
    path.push_back({object, refs, 0, 1, 1});
    ++built;
    return std::nullopt;
  };
  if (std::optional<std::string> problem = enter(top)) return problem;
  while (!path.empty()) {
    Frame& frame = path.back();
    if (frame.next == frame.refs.count) {
      const Frame done = frame;
      path.pop_back();
      height[static_cast<size_t>(done.object)] = static_cast<uint8_t>(done.height);
      nodes[static_cast<size_t>(done.object)] = static_cast<uint32_t>(done.nodes);
      if (!path.empty()) {
        path.back().nodes += done.nodes;
        path.back().height = std::max(path.back().height, done.height + 1);
      }
      continue;
    }
    const uint64_t child = refAt(frame.refs, frame.next++);
    if (child >= objects) return "refers to a missing object";
    const uint8_t seen = height[static_cast<size_t>(child)];
    if (seen == kOnPath) return "refers to itself";
    if (seen == 0) {
      if (std::optional<std::string> problem = enter(child)) return problem;
    } else {
      if (static_cast<int>(path.size()) + seen > kHMPropertyListDepthLimit) return tooDeep;
      frame.nodes += nodes[static_cast<size_t>(child)];
      frame.height = std::max(frame.height, seen + 1);
      built += nodes[static_cast<size_t>(child)];
    }
    if (built > nodeLimit) return "refers to its objects too often";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> HMPropertyListShapeProblem(std::string_view bytes) {
  if (bytes.rfind("bplist00", 0) == 0) return binaryShapeProblem(bytes);
  return xmlShapeProblem(bytes);
}

HMPlist HMParsePropertyList(std::string_view bytes, std::string* problem) {
  const auto refuse = [&](const std::string& reason) {
    if (problem) *problem = reason;
    return HMPlist();
  };
  if (problem) problem->clear();
  if (bytes.empty()) return refuse("is empty");
  // plist_from_memory takes a 32-bit length, so a longer input would be cut short by the cast.
  if (bytes.size() > UINT32_MAX) return refuse("is too large");
  if (std::optional<std::string> shape = HMPropertyListShapeProblem(bytes)) return refuse(*shape);
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return refuse("is not a property list");
  return HMPlist(root);
}

HMPlist HMReadPropertyListFile(const std::string& path, size_t limit, std::string* problem) {
  // Only a regular file is read (a directory makes the stream library throw,
  // a named pipe waits for a writer) and never past the limit.
  std::optional<std::string> bytes = HMReadBoundedFile(path, limit, problem);
  // A missing file leaves problem empty, which tells it apart from a refused one.
  if (!bytes) return nullptr;
  return HMParsePropertyList(*bytes, problem);
}

bool HMWritePropertyListFileAtomically(const std::string& path, plist_t node) {
  if (!node) return false;
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(node, &xml, &length);
  if (!xml) return false;
  // Written beside the target, because rename replaces a file atomically only within one file
  // system; readers see the old or the new list whole. The pid keeps two processes from sharing a
  // temporary file.
  std::string temp = path + ".tmp-" + std::to_string(getpid());
  bool ok = false;
  if (FILE* out = std::fopen(temp.c_str(), "wb")) {
    ok = std::fwrite(xml, 1, length, out) == length;
    // ok stands last in these lines so that each call still runs after a failure; otherwise the
    // file might stay open. fsync comes before the rename so that the new name does not appear
    // ahead of its data.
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

void HMPlistForEachEntry(plist_t dict,
                         const std::function<void(const std::string& key, plist_t value)>& visit) {
  if (!dict || plist_get_node_type(dict) != PLIST_DICT) return;
  plist_dict_iter entries = nullptr;
  plist_dict_new_iter(dict, &entries);
  if (!entries) return;
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    // The key is a copy to free, while the value still belongs to the dictionary. A null value
    // marks the end.
    plist_dict_next_item(dict, entries, &key, &value);
    if (!value) {
      std::free(key);
      break;
    }
    if (key) visit(key, value);
    std::free(key);
  }
  std::free(entries);
}

std::optional<std::string> HMPlistString(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  // The pointer form: the copying reader asserts on a NUL inside the text.
  uint64_t length = 0;
  const char* value = plist_get_string_ptr(node, &length);
  if (!value) return std::nullopt;
  return std::string(value, static_cast<size_t>(length));
}

std::optional<int64_t> HMPlistInteger(plist_t node) {
  if (!node) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_UINT: {
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      // The cast keeps the 64 bits, so a value with all of them set becomes -1.
      return static_cast<int64_t>(value);
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      // Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
      return static_cast<int64_t>(value);
    }
    default:
      return std::nullopt;
  }
}
