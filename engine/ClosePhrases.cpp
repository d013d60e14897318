/*
 * Tells whether a label or an action's name is a close phrase by looking up the whole text, not by
 * searching for words inside it. Known phrases are normalized when the set is built and a text
 * when it is asked about, both by HMNormalizedPhrase, so a plain set lookup compares them. A text
 * missing from the set gets a second chance, split at each blank into a phrase and the app's name.
 */
#include "engine/ClosePhrases.h"

#include <array>

#include <unicode/uchar.h>

#include "engine/LocalizedForms.h"
#include "engine/TextMatching.h"

namespace {

constexpr std::array<std::string_view, 5> kEnglishPhrases = {"close", "dismiss", "clear", "clear all", "xmark"};
// Words a group control adds to the app's name ("Clear all Mail notifications").
constexpr std::array<std::string_view, 2> kGroupWords = {"notification", "notifications"};
constexpr std::string_view kCustomActionPrefix = "Name:";

// A negative c is no code point: it counts as no break, so its bytes stay in the phrase.
bool isBreak(UChar32 c) {
  if (c < 0) return false;
  // Tab to carriage return and U+0085 are control characters in Unicode, which the separator types
  // below do not cover.
  if ((c >= 9 && c <= 13) || c == 0x85) return true;
  const int8_t type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR ||
         u_ispunct(c);
}

// The pieces are views into text, which must outlive them.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool isGroupWord(std::string_view word) {
  for (std::string_view group : kGroupWords)
    if (word == group) return true;
  return false;
}

// True when rest is the app's name, with nothing else but group words.
bool onlyAppName(std::string_view rest, const std::string& appName) {
  // A name without words would match at any position, and group words alone would then pass for
  // the app's name.
  if (appName.empty()) return false;
  const std::vector<std::string_view> restWords = words(rest);
  const std::vector<std::string_view> appWords = words(appName);
  // Each start is tried, since group words may stand before the name. Adding on the left keeps the
  // unsigned sizes from wrapping when rest is shorter than the name.
  for (size_t at = 0; at + appWords.size() <= restWords.size(); ++at) {
    bool here = true;
    for (size_t i = 0; i < appWords.size() && here; ++i) here = restWords[at + i] == appWords[i];
    if (!here) continue;
    bool others = false;
    for (size_t i = 0; i < restWords.size(); ++i) {
      if (i >= at && i < at + appWords.size()) continue;
      others = others || !isGroupWord(restWords[i]);
    }
    if (!others) return true;
  }
  return false;
}

}  // namespace

std::string HMNormalizedPhrase(std::string_view text) {
  const std::string lower = HMLowercase(text);
  std::string out;
  out.reserve(lower.size());
  bool pendingBlank = false;
  HMForEachCodePoint(lower, [&](size_t start, size_t end, UChar32 c) {
    if (isBreak(c)) {
      // A break only notes that a blank is due; the next other character writes it. So "Clear
      // All…" becomes "clear all", and breaks at either end leave nothing.
      pendingBlank = !out.empty();
      return true;
    }
    if (pendingBlank) out.push_back(' ');
    pendingBlank = false;
    out.append(lower, start, end - start);
    return true;
  });
  return out;
}

std::string HMActionShownName(std::string_view action) {
  if (action.starts_with(kCustomActionPrefix)) {
    std::string_view name = action.substr(kCustomActionPrefix.size());
    // Without a line feed, find gives npos and the whole rest is the name.
    return std::string(name.substr(0, name.find('\n')));
  }
  // A standard action: "AX" and a capital.
  if (action.size() > 2 && action.starts_with("AX") && action[2] >= 'A' && action[2] <= 'Z')
    return std::string(action.substr(2));
  return std::string(action);
}

HMClosePhrases::HMClosePhrases(const std::vector<std::string>& phrases) {
  for (const std::string& phrase : phrases) {
    std::string normalized = HMNormalizedPhrase(phrase);
    // A phrase of punctuation alone normalizes to nothing and is dropped; equal forms collapse
    // into one entry.
    if (!normalized.empty()) phrases_.insert(std::move(normalized));
  }
}

// Both arguments must already be normalized, as matches does.
bool HMClosePhrases::matchesNormalized(const std::string& text, const std::string& appName) const {
  if (text.empty()) return false;
  if (phrases_.contains(text)) return true;
  if (appName.empty()) return false;
  // The phrase first or last, the app's name around it.
  for (size_t blank = text.find(' '); blank != std::string::npos; blank = text.find(' ', blank + 1)) {
    // The first phrase found need not be the right one. For "clear all mail notifications" and
    // "mail", the split after "clear" fails because "all" is no group word; the next leaves "mail
    // notifications" and matches.
    const std::string head = text.substr(0, blank);
    const std::string tail = text.substr(blank + 1);
    if (phrases_.contains(head) && onlyAppName(tail, appName)) return true;
    if (phrases_.contains(tail) && onlyAppName(head, appName)) return true;
  }
  return false;
}

bool HMClosePhrases::matches(std::string_view text, std::string_view appName) const {
  return matchesNormalized(HMNormalizedPhrase(text), HMNormalizedPhrase(appName));
}

bool HMClosePhrases::matchesAction(std::string_view action, std::string_view appName) const {
  return matches(HMActionShownName(action), appName);
}

HMClosePhrases HMBuildClosePhrases(const HMTranslationTable* table,
                                   std::span<const HMNotificationCenterStrings> builtIn,
                                   const std::vector<std::string>& serverPhrases) {
  std::vector<std::string> phrases(kEnglishPhrases.begin(), kEnglishPhrases.end());
  for (std::string_view key : {kHMKeyClose, kHMKeyClearAll}) {
    for (const std::string& form : HMLocalizedForms(table, std::string(key), std::string(key)))
      phrases.push_back(form);
    // The built-in rows are added even when the table gave forms; a row without a text for the key
    // adds nothing.
    for (const HMNotificationCenterStrings& row : builtIn) {
      if (std::string_view text = row.text(key); !text.empty()) phrases.emplace_back(text);
    }
  }
  phrases.insert(phrases.end(), serverPhrases.begin(), serverPhrases.end());
  return HMClosePhrases(phrases);
}

const HMClosePhrases& HMSystemClosePhrases() {
  // Built by the first caller, with other threads waiting for it; the reference stays good until
  // the process exits.
  static const HMClosePhrases phrases = HMBuildFromSystemWords(HMBuildClosePhrases);
  return phrases;
}
