/*
 * Turns scenario JSON into an HMScenario, or into one message that names the first problem met.
 * HMReadScenarioFile reads the file under a size limit and passes its text to HMParseScenario,
 * where parseDocument checks size and nesting before the JSON library sees it. Unknown top-level
 * keys are refused next, and then the section readers run in turn, all filling the same HMScenario
 * and reporting through one Checker. A reader that returns false stops the rest, and the
 * half-filled scenario is dropped. HMScenarioSettingsJson goes the other way, writing the settings
 * under the key names the readers accept.
 */
#include "simulator/Scenario.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "platform/BoundedFile.h"

#include "simulator/Tree.h"

using json = nlohmann::ordered_json;

// The length is repeated in the header's declaration, and readSettings spells the names out in its
// message, so a new profile has to be added in all three places.
const char* const kHMProfiles[4] = {"catalina", "sonoma", "sequoia", "tahoe"};

namespace {

// What the readers share: the name put in front of each message and the caller's error string,
// which is borrowed and may be null. The typed readers treat a missing key and an explicit null
// alike: they succeed and leave the default in place.
struct Checker {
  std::string source;
  std::string* error;

  // Always false, so that a check can report and give up in one return statement. With source
  // "a.json", a bad read latency gives "a.json: latency.read: expected a non-negative number".
  bool fail(const std::string& field, const std::string& problem) {
    if (error) *error = source + ": " + field + ": " + problem;
    return false;
  }

  // A non-negative finite number; absent leaves out unchanged.
  bool seconds(const json& object, const char* key, const std::string& field, double* out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_number()) return fail(field, "expected a number of seconds");
    double v = it->get<double>();
    if (!std::isfinite(v) || v < 0) return fail(field, "expected a non-negative number");
    *out = v;
    return true;
  }

  bool probability(const json& object, const char* key, const std::string& field, double* out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_number()) return fail(field, "expected a probability between 0 and 1");
    double v = it->get<double>();
    // Phrased as what must hold, because comparisons with NaN are false and a test for v < 0 or v
    // > 1 would let it through.
    if (!(v >= 0 && v <= 1)) return fail(field, "expected a probability between 0 and 1");
    *out = v;
    return true;
  }

  // An integer from low to high; absent leaves out unchanged.
  bool integer(const json& object, const char* key, const std::string& field, int64_t low, int64_t high,
               const char* problem, int64_t* out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    // The type is tested first, since get would throw on a string. A number written as 3.0 is a
    // float to the library and is refused too. The message comes from the caller, who knows the
    // range.
    if (!it->is_number_integer() || it->get<int64_t>() < low || it->get<int64_t>() > high)
      return fail(field, problem);
    *out = it->get<int64_t>();
    return true;
  }

  // An empty string counts as given and replaces the default; callers that need a non-empty text
  // check for it afterwards.
  bool text(const json& object, const char* key, const std::string& field, std::string* out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) return fail(field, "expected a string");
    *out = it->get<std::string>();
    return true;
  }

  bool flag(const json& object, const char* key, const std::string& field, bool* out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_boolean()) return fail(field, "expected true or false");
    *out = it->get<bool>();
    return true;
  }

  // "buttons": labels or {"label", "role"}; "actions": names.
  bool appControls(const json& entry, const std::string& field, std::vector<HMAppControl>* buttons,
                   std::vector<std::string>* actions) {
    // Entries are appended as they pass, so after a failure the lists may hold the earlier ones.
    // The caller drops the whole notification then.
    if (auto it = entry.find("buttons"); it != entry.end() && !it->is_null()) {
      if (!it->is_array()) return fail(field + ".buttons", "expected a list");
      for (size_t i = 0; i < it->size(); ++i) {
        const json& b = (*it)[i];
        const std::string at = field + ".buttons[" + std::to_string(i) + "]";
        // Starts with the role "AXButton", so a plain string and {"label": "Archive"} both yield a
        // button.
        HMAppControl control;
        if (b.is_string()) {
          control.label = b.get<std::string>();
        } else if (b.is_object()) {
          for (auto key = b.begin(); key != b.end(); ++key)
            if (key.key() != "label" && key.key() != "role") return fail(at + "." + key.key(), "unknown key");
          if (!text(b, "label", at + ".label", &control.label) || !text(b, "role", at + ".role", &control.role))
            return false;
        } else {
          return fail(at, "expected a label or {\"label\", \"role\"}");
        }
        // Catches a missing label as well as an empty one, because text leaves the label empty
        // when the key is absent.
        if (control.label.empty() || control.role.empty()) return fail(at, "expected a label and a role");
        buttons->push_back(control);
      }
    }
    if (auto it = entry.find("actions"); it != entry.end() && !it->is_null()) {
      if (!it->is_array()) return fail(field + ".actions", "expected a list of action names");
      for (size_t i = 0; i < it->size(); ++i) {
        if (!(*it)[i].is_string() || (*it)[i].get<std::string>().empty())
          return fail(field + ".actions[" + std::to_string(i) + "]", "expected an action name");
        actions->push_back((*it)[i].get<std::string>());
      }
    }
    return true;
  }

  // Success with a null *out means the object was not given, so callers test the pointer as well
  // as the result. The pointer refers into parent and holds only while that document stays
  // unchanged. The key doubles as the field name, which suits top-level objects.
  bool object(const json& parent, const char* key, const json** out) {
    auto it = parent.find(key);
    *out = nullptr;
    if (it == parent.end() || it->is_null()) return true;
    if (!it->is_object()) return fail(key, "expected an object");
    *out = &*it;
    return true;
  }
};

// Names the first key of object that is not one of known.
bool onlyKnownKeys(Checker& check, const json& object, const std::string& prefix,
                   std::initializer_list<const char*> known) {
  // Without this a misspelt key would go unnoticed, as the readers take a missing key for a wish
  // to keep the default. ordered_json keeps the file's order, so the unknown key reported is the
  // first one in the file.
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool found = false;
    for (const char* name : known) found = found || it.key() == name;
    if (!found) return check.fail(prefix + it.key(), "unknown key");
  }
  return true;
}

// The deepest nesting of arrays and objects in JSON text, counted without
// parsing (strings skipped), so that a deep file is refused before anything
// recurses over it. Stops counting past limit.
int nestingDepth(std::string_view text, int limit) {
  // For {"a": ["]"]} the depth goes to 1 and then 2; the bracket inside the string is skipped, and
  // the result is 2.
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string and the brackets after it
      // are not counted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// "line L column C" of a byte offset (1-based, as an editor shows it).
std::string lineAndColumn(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1;
  size_t column = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + " column " + std::to_string(column);
}

// Letters, digits, "-" and "_", as in "de", "pt-BR" or "zh_Hant_HK".
bool validLanguage(const std::string& language) {
  if (language.empty() || language.size() > 32) return false;
  for (char c : language) {
    // Explicit ranges keep the answer independent of the locale; despite its name, letter is true
    // for digits too. Dots, slashes and spaces fail, so "../de" is refused.
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter && c != '-' && c != '_') return false;
  }
  return true;
}

// The document as a JSON object; refused before parsing when too large or
// too deep for the element reader's recursion.
std::optional<json> parseDocument(Checker& check, const std::string& text) {
  if (text.size() > kHMScenarioSizeLimit) {
    check.fail("(document)", "larger than 16 MB");
    return std::nullopt;
  }
  // Each level of an element tree is an object and its list of children.
  if (nestingDepth(text, 2 * kHMScenarioTreeDepthLimit + 4) > 2 * kHMScenarioTreeDepthLimit + 4) {
    // Reached from 517 nested brackets on, as 2 * 256 + 4 = 516 are allowed.
    check.fail("(document)", "a tree deeper than " + std::to_string(kHMScenarioTreeDepthLimit));
    return std::nullopt;
  }
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& problem) {
    // The library's own message says what it expected; its position is a byte.
    std::string what = problem.what();
    // Cuts the library's prefix, which has a position of its own, so that the message gives only
    // the one computed here. The byte it reports counts from 1, hence the subtraction below.
    if (size_t cut = what.find("syntax error"); cut != std::string::npos) what = what.substr(cut);
    check.fail("(document)", "not valid JSON at " +
                                 lineAndColumn(text, problem.byte > 0 ? problem.byte - 1 : 0) + ": " + what);
    return std::nullopt;
  } catch (const json::exception&) {
    // Other library errors carry no byte position, such as the out_of_range thrown for a number
    // like 1e999.
    check.fail("(document)", "not valid JSON");
    return std::nullopt;
  }
  // Text such as [] or 3 is valid JSON, but the readers look up keys and need an object.
  if (!doc.is_object()) {
    check.fail("(document)", "expected a JSON object");
    return std::nullopt;
  }
  return doc;
}

// profile, language, overflowLimit, the delays and the two switches.
bool readSettings(Checker& check, const json& doc, HMScenario* s) {
  if (!check.text(doc, "profile", "profile", &s->profile)) return false;
  // Runs even when the key is absent, so the default profile has to be in the list as well.
  if (std::find(std::begin(kHMProfiles), std::end(kHMProfiles), s->profile) == std::end(kHMProfiles))
    return check.fail("profile",
                      "unknown profile \"" + s->profile + "\" (catalina, sonoma, sequoia or tahoe)");
  if (!check.text(doc, "language", "language", &s->language)) return false;
  if (!validLanguage(s->language))
    return check.fail("language", "expected a language identifier such as \"de\" or \"pt-BR\"");
  // The chain stops at the first failure, which keeps a later check from overwriting its message.
  return check.integer(doc, "overflowLimit", "overflowLimit", 1, INT64_MAX, "expected a positive integer",
                       &s->overflowLimit) &&
         check.seconds(doc, "restartDelay", "restartDelay", &s->restartDelay) &&
         check.seconds(doc, "representDelay", "representDelay", &s->representDelay) &&
         check.flag(doc, "ignoreSigterm", "ignoreSigterm", &s->ignoreSigterm) &&
         check.flag(doc, "widgets", "widgets", &s->widgets);
}

bool readLatency(Checker& check, const json& doc, HMScenario* s) {
  const json* latency = nullptr;
  if (!check.object(doc, "latency", &latency)) return false;
  // Without the section all three delays keep their defaults; with it, each key left out still
  // does, so {"read": 0.2} leaves removal at 0.03.
  if (!latency) return true;
  return onlyKnownKeys(check, *latency, "latency.", {"read", "action", "removal"}) &&
         check.seconds(*latency, "read", "latency.read", &s->readLatency) &&
         check.seconds(*latency, "action", "latency.action", &s->actionLatency) &&
         check.seconds(*latency, "removal", "latency.removal", &s->removalLatency);
}

bool readFaults(Checker& check, const json& doc, HMScenario* s) {
  const json* faults = nullptr;
  if (!check.object(doc, "faults", &faults)) return false;
  if (!faults) return true;
  if (!onlyKnownKeys(check, *faults, "faults.",
                     {"seed", "readError", "readErrorAfterPress", "actionError", "ignoreAction"}))
    return false;
  // Read as signed and stored as unsigned, so that negative seeds are accepted: -1 becomes
  // 18446744073709551615.
  int64_t seed = static_cast<int64_t>(s->faultSeed);
  if (!check.integer(*faults, "seed", "faults.seed", INT64_MIN, INT64_MAX, "expected an integer", &seed))
    return false;
  s->faultSeed = static_cast<uint64_t>(seed);
  return check.probability(*faults, "readError", "faults.readError", &s->readError) &&
         check.flag(*faults, "readErrorAfterPress", "faults.readErrorAfterPress", &s->readErrorAfterPress) &&
         check.probability(*faults, "actionError", "faults.actionError", &s->actionError) &&
         check.probability(*faults, "ignoreAction", "faults.ignoreAction", &s->ignoreAction);
}

bool readNotification(Checker& check, const json& entry, const std::string& field,
                      HMScenarioNotification* n) {
  if (!entry.is_object()) return check.fail(field, "expected an object");
  if (!onlyKnownKeys(check, entry, field + ".",
                     {"app", "bundle", "title", "body", "count", "stack", "alert", "closeResult", "expireAfter",
                      "buttons", "actions", "stackStyle"}) ||
      !check.text(entry, "app", field + ".app", &n->app) ||
      !check.text(entry, "bundle", field + ".bundle", &n->bundle) ||
      !check.text(entry, "title", field + ".title", &n->title) ||
      !check.text(entry, "body", field + ".body", &n->body) ||
      !check.flag(entry, "stack", field + ".stack", &n->stack) ||
      !check.flag(entry, "alert", field + ".alert", &n->alert) ||
      !check.text(entry, "stackStyle", field + ".stackStyle", &n->stackStyle) ||
      !check.appControls(entry, field, &n->buttons, &n->actions))
    return false;
  // The default "expanded" passes here, so an entry without the key needs no special case.
  if (n->stackStyle != "expanded" && n->stackStyle != "collapsed" && n->stackStyle != "described")
    return check.fail(field + ".stackStyle", "expected \"expanded\", \"collapsed\" or \"described\"");
  if (!check.integer(entry, "count", field + ".count", 0, 100000, "expected an integer from 0 to 100000",
                     &n->count))
    return false;
  int64_t closeResult = 0;
  if (!check.integer(entry, "closeResult", field + ".closeResult", INT32_MIN, INT32_MAX,
                     "expected an integer result code", &closeResult))
    return false;
  // Looked up again because 0 is a valid result code: the integer alone cannot tell "closeResult":
  // 0 from no key, and only a given value may fill the optional.
  if (auto c = entry.find("closeResult"); c != entry.end() && !c->is_null())
    n->closeResult = static_cast<int>(closeResult);
  double expireAfter = 0;
  if (!check.seconds(entry, "expireAfter", field + ".expireAfter", &expireAfter)) return false;
  // The same distinction: 0 seconds is a given expiry, while an absent key leaves the optional
  // empty.
  if (auto e = entry.find("expireAfter"); e != entry.end() && !e->is_null()) n->expireAfter = expireAfter;
  return true;
}

bool readNotifications(Checker& check, const json& doc, HMScenario* s) {
  auto it = doc.find("notifications");
  if (it == doc.end() || it->is_null()) return true;
  if (!it->is_array()) return check.fail("notifications", "expected a list");
  for (size_t i = 0; i < it->size(); ++i) {
    // A fresh object for each entry, so nothing carries over from the one before and unset fields
    // get their defaults.
    HMScenarioNotification n;
    if (!readNotification(check, (*it)[i], "notifications[" + std::to_string(i) + "]", &n)) return false;
    s->notifications.push_back(n);
  }
  return true;
}

bool readWindows(Checker& check, const json& doc, HMScenario* s) {
  auto it = doc.find("windows");
  if (it == doc.end() || it->is_null()) return true;
  if (!it->is_array()) return check.fail("windows", "expected a list of elements");
  // Built once here so that every field is checked before anything changes.
  HMTree scratch;
  for (size_t i = 0; i < it->size(); ++i) {
    const std::string field = "windows[" + std::to_string(i) + "]";
    std::string problem;
    auto element = HMElementFromJson((*it)[i], field, &problem);
    if (!element) {
      // Goes round fail because the element reader was handed the field path for its own message;
      // only the source is still to be put in front.
      if (check.error) *check.error = check.source + ": " + problem;
      return false;
    }
    // Compared before it is added, since afterwards the element would be in the tree it is checked
    // against. The scratch tree collects the earlier windows, so an id repeated across two windows
    // is found.
    if (std::string clash = scratch.firstClash(*element); !clash.empty())
      return check.fail(field, "duplicate id \"" + clash + "\"");
    scratch.addWindow(std::move(element));
  }
  // The JSON is kept, not the elements, which go away with the scratch tree.
  s->windows = *it;
  return true;
}

}  // namespace

std::optional<HMScenario> HMParseScenario(const std::string& text, const std::string& source,
                                          std::string* error) {
  Checker check{source, error};
  std::optional<json> doc = parseDocument(check, text);
  if (!doc) return std::nullopt;
  HMScenario s;
  if (!onlyKnownKeys(check, *doc, "",
                     {"profile", "language", "overflowLimit", "restartDelay", "representDelay",
                      "ignoreSigterm", "widgets", "latency", "faults", "notifications", "windows"}) ||
      !readSettings(check, *doc, &s) || !readLatency(check, *doc, &s) || !readFaults(check, *doc, &s) ||
      !readNotifications(check, *doc, &s) || !readWindows(check, *doc, &s))
    return std::nullopt;
  return s;
}

std::optional<HMScenario> HMReadScenarioFile(const std::string& path, std::string* error) {
  // A device or FIFO (hmsim start /dev/zero) is no scenario, nor is a file
  // past the size limit: neither is read into memory.
  std::string problem;
  std::optional<std::string> text = HMReadBoundedFile(path, kHMScenarioSizeLimit, &problem);
  if (!text) {
    if (error) {
      *error = path + ": cannot read the scenario file" + (problem.empty() ? "" : ": it " + problem);
    }
    return std::nullopt;
  }
  // The path serves as the source, so errors in the content begin with the file's name.
  return HMParseScenario(*text, path, error);
}

json HMScenarioSettingsJson(const HMScenario& s) {
  // Each braced list becomes an object only because all its items are pairs that start with a
  // string; one item of another shape would turn it into an array.
  return {{"profile", s.profile},
          {"language", s.language},
          {"overflowLimit", s.overflowLimit},
          {"restartDelay", s.restartDelay},
          {"representDelay", s.representDelay},
          {"ignoreSigterm", s.ignoreSigterm},
          {"widgets", s.widgets},
          {"latency", {{"read", s.readLatency}, {"action", s.actionLatency}, {"removal", s.removalLatency}}},
          {"faults",
           {{"seed", s.faultSeed},
            {"readError", s.readError},
            {"readErrorAfterPress", s.readErrorAfterPress},
            {"actionError", s.actionError},
            {"ignoreAction", s.ignoreAction}}}};
}
