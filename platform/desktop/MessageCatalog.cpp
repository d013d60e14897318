/*
 * Looks up single messages in compiled gettext catalogs, picking languages from an environment
 * passed in as a map, so another process's language can be followed as easily as this one's. An
 * environment is turned into an ordered language list, and each language is tried in each
 * directory until a catalog holds the message. A catalog is read whole into memory and parsed for
 * that one lookup; nothing is cached between calls. Unreadable or malformed data ends as "no
 * translation" and not as an error.
 */
#include "platform/desktop/MessageCatalog.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace hmdesktop {

namespace {

constexpr uint32_t kMagic = 0x950412de;
// 67,108,864 bytes; a file above this is treated like an unreadable one.
constexpr size_t kMaxCatalog = 64u << 20;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string data;
  char buffer[65536];
  // The last, short read sets the fail state but still delivers bytes, which gcount reports:
  // 70,000 bytes arrive as 65,536 and then 4,464. Reading to the end, without asking for a size
  // first, also suits files under /proc, which report a size of 0.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    data.append(buffer, size_t(in.gcount()));
    if (data.size() > kMaxCatalog) return {};
  }
  return data;
}

// Reverses the byte order: 0x11223344 becomes 0x44332211.
uint32_t swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24); }

class Catalog {
 public:
  explicit Catalog(std::string data) : data_(std::move(data)) {
    // The magic number is read unswapped and tells the byte order of the rest, so swapped_ must be
    // settled before the header fields are read. The catalog stays invalid unless all three of
    // them are present.
    uint32_t magic = 0;
    if (!read(0, &magic)) return;
    if (magic == kMagic)
      swapped_ = false;
    else if (swap32(magic) == kMagic)
      swapped_ = true;
    else
      return;
    valid_ = read(8, &count_) && read(12, &originals_) && read(16, &translations_);
  }

  std::optional<std::string> find(std::string_view msgid) const {
    if (!valid_) return std::nullopt;
    // A linear scan, which does not depend on the table being sorted. A corrupt count cannot run
    // it past the data, because entry fails at the first row outside and ends the search.
    for (uint32_t i = 0; i < count_; ++i) {
      auto original = entry(originals_, i);
      if (!original) return std::nullopt;
      if (*original != msgid) continue;
      auto translation = entry(translations_, i);
      // Plural forms are separated by NUL: the singular comes first.
      if (!translation || translation->empty()) return std::nullopt;
      auto nul = translation->find('\0');
      // Copied, because the view points into data_ and the catalog may be a temporary, as in
      // TranslationInCatalog.
      return std::string(translation->substr(0, nul));
    }
    return std::nullopt;
  }

 private:
  bool read(size_t offset, uint32_t* out) const {
    // Compares by subtraction after the first test, so a huge offset can neither wrap around nor
    // pass.
    if (offset > data_.size() || data_.size() - offset < 4) return false;
    uint32_t v = 0;
    // memcpy, since offsets from the file need not be aligned for a 32-bit load.
    std::memcpy(&v, data_.data() + offset, 4);
    *out = swapped_ ? swap32(v) : v;
    return true;
  }

  std::optional<std::string_view> entry(uint32_t table, uint32_t index) const {
    uint32_t length = 0, offset = 0;
    // A row is 8 bytes, length then offset: row 3 of a table at 28 has its length at 52 and its
    // offset at 56.
    size_t at = size_t(table) + size_t(index) * 8;
    if (!read(at, &length) || !read(at + 4, &offset)) return std::nullopt;
    if (offset > data_.size() || data_.size() - offset < length) return std::nullopt;
    return std::string_view(data_).substr(offset, length);
  }

  std::string data_;
  bool valid_ = false;
  bool swapped_ = false;
  uint32_t count_ = 0;
  uint32_t originals_ = 0;
  uint32_t translations_ = 0;
};

// A variable that is unset and one that is empty look the same to the callers.
std::string value(const Environment& environment, const char* name) {
  auto it = environment.find(name);
  return it == environment.end() ? std::string() : it->second;
}

void widen(const std::string& name, std::vector<std::string>* out) {
  // language[_territory][.codeset][@modifier]
  std::string base = name, modifier;
  // The modifier is cut off before the codeset, as it comes last and would be erased along with
  // it. "sr_RS.UTF-8@latin" gives sr_RS@latin, sr_RS, sr@latin, sr.
  if (auto at = base.find('@'); at != std::string::npos) {
    modifier = base.substr(at);
    base.erase(at);
  }
  if (auto dot = base.find('.'); dot != std::string::npos) base.erase(dot);
  std::string language = base.substr(0, base.find('_'));
  std::vector<std::string> forms;
  if (!modifier.empty()) forms.push_back(base + modifier);
  forms.push_back(base);
  if (language != base) {
    if (!modifier.empty()) forms.push_back(language + modifier);
    forms.push_back(language);
  }
  for (auto& form : forms) {
    if (form.empty()) continue;
    bool seen = false;
    // A form already listed keeps its earlier, more wanted place.
    for (auto& known : *out) seen = seen || known == form;
    if (!seen) out->push_back(form);
  }
}

}  // namespace

std::optional<std::string> TranslationInCatalog(const std::string& path, std::string_view msgid) {
  std::string data = readFile(path);
  if (data.empty()) return std::nullopt;
  return Catalog(std::move(data)).find(msgid);
}

std::vector<std::string> CatalogLanguages(const Environment& environment) {
  // The message locale is the first set of LC_ALL, LC_MESSAGES, LANG.
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = value(environment, name);
    if (!locale.empty()) break;
  }
  std::vector<std::string> languages;
  if (locale.empty() || locale == "C" || locale == "POSIX") return languages;
  std::string list = value(environment, "LANGUAGE");
  if (list.empty()) list = locale;
  size_t start = 0;
  // "<=" lets a list ending in a colon yield one last empty item, which is skipped like other
  // empty ones.
  while (start <= list.size()) {
    size_t colon = list.find(':', start);
    std::string item = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!item.empty() && item != "C" && item != "POSIX") widen(item, &languages);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return languages;
}

std::optional<std::string> Translate(const std::string& domain, std::string_view msgid,
                                     const std::vector<std::string>& languages,
                                     const std::vector<std::string>& directories) {
  if (domain.empty() || domain.find('/') != std::string::npos) return std::nullopt;
  // Languages are the outer loop: a more wanted language in the last directory beats a less wanted
  // one in the first.
  for (const auto& language : languages) {
    if (language.find('/') != std::string::npos) continue;
    for (const auto& directory : directories) {
      auto found = TranslationInCatalog(directory + "/" + language + "/LC_MESSAGES/" + domain + ".mo", msgid);
      if (found) return found;
    }
  }
  return std::nullopt;
}

// Shows the environment the program was started with; variables the process changed itself later
// do not appear. Entries are separated by NUL, and the first "=" splits name from value, so values
// may contain more of them.
Environment ProcessEnvironment(pid_t pid) {
  Environment environment;
  if (pid <= 0) return environment;
  std::string data = readFile("/proc/" + std::to_string(pid) + "/environ");
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\0', start);
    if (end == std::string::npos) end = data.size();
    std::string entry = data.substr(start, end - start);
    // Entries without a name are dropped, and emplace keeps the first of any duplicates.
    if (auto eq = entry.find('='); eq != std::string::npos && eq > 0)
      environment.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    start = end + 1;
  }
  return environment;
}

Environment OwnEnvironment() {
  Environment environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string text = *entry;
    if (auto eq = text.find('='); eq != std::string::npos && eq > 0)
      environment.emplace(text.substr(0, eq), text.substr(eq + 1));
  }
  return environment;
}

}  // namespace hmdesktop
