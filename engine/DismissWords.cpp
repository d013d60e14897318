/*
 * Builds the word lists that tell from a control's text what it does, and tests texts against
 * them. HMBuildDismissWords collects the translations of a few keys, appends them to the English
 * lists and gives each list to an HMWordSet, mostly with a competing list. The constructor works
 * out once where longer competing words contain each word, so matches only has to compare at known
 * offsets. HMDismissWords runs the build once per process, and the summary reads its counts.
 */
#include "engine/DismissWords.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include "engine/ControlResolution.h"
#include "engine/LocalizedForms.h"
#include "engine/TargetScan.h"
#include "engine/TextMatching.h"
#include "logs/Format.h"
#include "platform/SystemFiles.h"

namespace {

using Words = std::vector<std::string>;

// Every form of the keys: the table's languages and the built-in rows.
Words translations(const HMTranslationTable* table, std::span<const HMNotificationCenterStrings> builtIn,
                   std::initializer_list<std::string_view> keys) {
  // The set drops duplicates and sorts, so the result does not hinge on the hash order of
  // HMLocalizedForms.
  std::set<std::string> forms;
  for (std::string_view key : keys) {
    // The key doubles as the fallback, so its lower-cased self is among the forms even when table
    // is null.
    for (const std::string& form : HMLocalizedForms(table, std::string(key), std::string(key)))
      forms.insert(form);
    for (const HMNotificationCenterStrings& row : builtIn) {
      if (std::string_view text = row.text(key); !text.empty()) forms.insert(HMLowercase(text));
    }
  }
  return Words(forms.begin(), forms.end());
}

// The English words in their order, then the translations not among them.
template <size_t N>
Words joined(const std::array<std::string_view, N>& english, const Words& more) {
  Words words(english.begin(), english.end());
  for (const std::string& word : more) {
    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
  }
  return words;
}

int64_t languagesWithWords(const HMTranslationTable* table) {
  if (!table) return 0;
  // A language counts once however many of the keys it has; an empty text counts as absent.
  return std::count_if(table->begin(), table->end(), [](const HMTranslationLanguage& language) {
    return std::any_of(kHMNotificationCenterKeys.begin(), kHMNotificationCenterKeys.end(),
                       [&](std::string_view key) {
                         const std::string* text = language.find(std::string(key));
                         return text && !text->empty();
                       });
  });
}

bool isLetter(UChar32 c) {
  // The U8 macros give a negative value for malformed bytes, which is then no letter. Non-spacing
  // marks count because they belong to the letter before them.
  return c >= 0 && (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_charType(c) == U_NON_SPACING_MARK);
}

// At most two code points, all Latin letters.
bool isShortLatinWord(std::string_view word) {
  const auto* s = reinterpret_cast<const uint8_t*>(word.data());
  const int32_t n = static_cast<int32_t>(word.size());
  int32_t count = 0;
  // U8_NEXT moves i past a whole code point, so count is not in bytes: "aç" has 3 bytes but counts
  // 2 and passes, "off" counts 3 and fails.
  for (int32_t i = 0; i < n; ++count) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    UErrorCode status = U_ZERO_ERROR;
    if (!isLetter(c) || uscript_getScript(c, &status) != USCRIPT_LATIN) return false;
  }
  return count > 0 && count <= 2;
}

// No letter right before or right after text[at, at + length).
bool standsAlone(std::string_view text, size_t at, size_t length) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t n = static_cast<int32_t>(text.size());
  // Either end of the text is a boundary too. In "notificações", "aç" sits at byte 7 after the
  // letter c, so it does not stand alone.
  if (at > 0) {
    int32_t i = static_cast<int32_t>(at);
    UChar32 c;
    U8_PREV(s, 0, i, c);
    if (isLetter(c)) return false;
  }
  if (at + length < text.size()) {
    int32_t i = static_cast<int32_t>(at + length);
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (isLetter(c)) return false;
  }
  return true;
}

}  // namespace

HMWordSet::HMWordSet(std::vector<std::string> words, const std::vector<std::string>& rivals)
    : words_(std::move(words)), rivals_(words_.size()), wholeWord_(words_.size()) {
  for (size_t i = 0; i < words_.size(); ++i) {
    const std::string& word = words_[i];
    wholeWord_[i] = isShortLatinWord(word);
    if (word.empty()) continue;
    for (const std::string& rival : rivals) {
      // A word present in both lists is not its own rival, so it still counts in both sets.
      if (rival.size() <= word.size()) continue;
      // Each occurrence is recorded with its own byte offset, overlapping ones included: "ปิด"
      // sits at byte 3 of "เปิด".
      for (size_t at = rival.find(word); at != std::string::npos; at = rival.find(word, at + 1)) {
        rivals_[i].push_back({rival, at});
      }
    }
  }
}

bool HMWordSet::matches(std::string_view text) const {
  const std::string lower = HMLowercase(text);
  const std::string_view view(lower);
  for (size_t i = 0; i < words_.size(); ++i) {
    const std::string& word = words_[i];
    // A covered occurrence does not end the search: with "clear" and its rival "clear menu", the
    // text "clear menu, clear all" is passed over at 0 but matches at 12.
    for (size_t at = view.find(word); at != std::string_view::npos; at = view.find(word, at + 1)) {
      const bool covered = std::any_of(rivals_[i].begin(), rivals_[i].end(), [&](const Rival& rival) {
        // The offset check must come first: with a smaller at the subtraction would wrap and
        // substr would throw. A rival cut off by the end of the text compares unequal.
        return at >= rival.offset && view.substr(at - rival.offset, rival.text.size()) == rival.text;
      });
      if (!covered && (!wholeWord_[i] || standsAlone(view, at, word.size()))) return true;
    }
  }
  return false;
}

HMDismissWordSets::HMDismissWordSets(HMWordSet close, HMWordSet dismiss, HMWordSet clear, HMWordSet negative,
                                     HMWordSet notificationContext, int64_t tableLanguages,
                                     int64_t builtInLanguages)
    : close_(std::move(close)),
      dismiss_(std::move(dismiss)),
      clear_(std::move(clear)),
      negative_(std::move(negative)),
      notificationContext_(std::move(notificationContext)),
      tableLanguages_(tableLanguages),
      builtInLanguages_(builtInLanguages) {}

HMDismissWordSets HMBuildDismissWords(const HMTranslationTable* table,
                                      std::span<const HMNotificationCenterStrings> builtIn,
                                      const std::vector<std::string>& serverCloseWords) {
  const Words closing = translations(table, builtIn, {kHMKeyClose, kHMKeyClearAll});
  const Words clearing = translations(table, builtIn, {kHMKeyClearAll});
  const Words refusing =
      translations(table, builtIn, {kHMKeyShowDetails, kHMKeyOptions, kHMKeyReply, kHMKeyOpen});
  const Words center = translations(table, builtIn, {kHMKeyNotificationCenter});

  const Words negative = joined(kHMNegativeWords, refusing);
  Words close = joined(kHMCloseWords, closing);
  // Tested on the control's own text only: a server's sentence in the
  // context says nothing about the element under it.
  for (const std::string& word : serverCloseWords) {
    // Lower-cased because matches searches lower-cased text. An empty word would be found in every
    // text, so it is dropped.
    std::string lowered = HMCompactSnapshot(HMLowercase(word));
    if (!lowered.empty() && std::find(close.begin(), close.end(), lowered) == close.end())
      close.push_back(lowered);
  }
  // close and negative are each other's rivals, so this has to follow the server words: they also
  // overrule shorter negative words they contain.
  return HMDismissWordSets(HMWordSet(close, negative), HMWordSet(joined(kHMDismissWords, closing), negative),
                           HMWordSet(joined(kHMClearWords, clearing), negative), HMWordSet(negative, close),
                           HMWordSet(joined(kHMNotificationContextWords, center), {}),
                           languagesWithWords(table), static_cast<int64_t>(builtIn.size()));
}

const HMDismissWordSets& HMDismissWords() {
  static std::once_flag once;
  static std::optional<HMDismissWordSets> words;
  // If the build throws, the flag stays unset and the next caller tries again. The table is needed
  // only during the build, as the sets hold their own strings.
  std::call_once(once, [] {
    const std::optional<HMTranslationTable> table =
        HMReadTranslationTable(HMSystemFilePath(kHMNotificationCenterTable));
    words.emplace(HMBuildDismissWords(table ? &*table : nullptr, HMBuiltInNotificationCenterStrings(),
                                      HMSystemCloseWords()));
  });
  return *words;
}

std::string HMDismissWordsSummary() {
  const HMDismissWordSets& words = HMDismissWords();
  return HMFormat("words=table:%ld builtin:%ld", words.tableLanguages(), words.builtInLanguages());
}
