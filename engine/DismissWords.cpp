#include "engine/DismissWords.h"

#include <algorithm>
#include <unordered_set>

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include "engine/ControlResolution.h"
#include "engine/LocalizedForms.h"
#include "engine/TargetScan.h"
#include "engine/TextMatching.h"
#include "logs/Format.h"

namespace {

using Words = std::vector<std::string>;

// Every form of the keys, in byte order: the keys themselves, the table's
// languages and the built-in rows. Gathered and sorted once: a set that
// takes each form as it comes costs many times more on a table of
// thousands of languages.
Words translations(const HMTranslationTable* table, std::span<const HMNotificationCenterStrings> builtIn,
                   std::initializer_list<std::string_view> keys) {
  Words forms;
  for (std::string_view key : keys) {
    forms.push_back(HMLowercase(key));
    for (const HMNotificationCenterStrings& row : builtIn) {
      if (std::string_view text = row.text(key); !text.empty()) forms.push_back(HMLowercase(text));
    }
  }
  if (table) {
    const std::vector<std::string> names(keys.begin(), keys.end());
    forms.reserve(forms.size() + table->size() * names.size());
    for (const HMTranslationLanguage& language : *table) {
      for (const std::string& name : names) {
        if (const std::string* text = language.find(name); text && !text->empty())
          forms.push_back(HMLowercase(*text));
      }
    }
  }
  std::sort(forms.begin(), forms.end());
  forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
  return forms;
}

// The English words in their order, then the translations not among them
// (more holds each word once: only the few English ones need looking up).
template <size_t N>
Words joined(const std::array<std::string_view, N>& english, const Words& more) {
  Words words(english.begin(), english.end());
  words.reserve(N + more.size());
  const std::unordered_set<std::string_view> seen(english.begin(), english.end());
  for (const std::string& word : more) {
    if (!seen.count(word)) words.push_back(word);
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
  int32_t count = 0;
  bool latin = true;
  HMForEachCodePoint(word, [&](size_t, size_t, UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    latin = isLetter(c) && uscript_getScript(c, &status) == USCRIPT_LATIN;
    ++count;
    return latin;
  });
  return latin && count > 0 && count <= 2;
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

// Words and texts are lower-cased, so valid UTF-8: a word, which starts with
// a lead byte, can start only where a code point does.
bool continuesCodePoint(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

template <typename Found>
bool HMWordSet::eachWordAt(std::string_view text, size_t at, Found&& found) const {
  // The words sharing text[at, at + k) are one run of the sorted ones; the
  // run narrows by one byte per step, and its words of length k + 1 come first.
  auto lo = sorted_.begin();
  auto hi = sorted_.end();
  for (size_t k = 0; at + k < text.size() && lo != hi; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[at + k]);
    const auto byteOf = [&](uint32_t word) { return static_cast<unsigned char>(words_[word][k]); };
    lo = std::partition_point(lo, hi, [&](uint32_t word) { return byteOf(word) < c; });
    hi = std::partition_point(lo, hi, [&](uint32_t word) { return byteOf(word) == c; });
    for (; lo != hi && words_[*lo].size() == k + 1; ++lo)
      if (found(*lo)) return true;
  }
  return false;
}

HMWordSet::HMWordSet(std::vector<std::string> words, const std::vector<std::string>& rivals)
    : words_(std::move(words)), rivals_(words_.size()), wholeWord_(words_.size()) {
  for (size_t i = 0; i < words_.size(); ++i) {
    wholeWord_[i] = isShortLatinWord(words_[i]);
    if (!words_[i].empty()) sorted_.push_back(static_cast<uint32_t>(i));
  }
  std::sort(sorted_.begin(), sorted_.end(), [&](uint32_t a, uint32_t b) { return words_[a] < words_[b]; });
  // Every word inside every rival, found from each place of the rival: the
  // cost follows the rivals' length, not words times rivals.
  for (const std::string& rival : rivals) {
    bool holdsOne = false;
    for (size_t at = 0; at < rival.size(); ++at) {
      if (continuesCodePoint(rival[at])) continue;
      eachWordAt(rival, at, [&](uint32_t word) {
        if (rival.size() > words_[word].size()) {
          rivals_[word].push_back({rivalTexts_.size(), at});
          holdsOne = true;
        }
        return false;
      });
    }
    if (holdsOne) rivalTexts_.push_back(rival);
  }
}

bool HMWordSet::matches(std::string_view text) const {
  const std::string lower = HMLowercase(text);
  const std::string_view view(lower);
  for (size_t at = 0; at < view.size(); ++at) {
    if (continuesCodePoint(view[at])) continue;
    const bool found = eachWordAt(view, at, [&](uint32_t i) {
      const bool covered = std::any_of(rivals_[i].begin(), rivals_[i].end(), [&](const Rival& rival) {
        const std::string& text = rivalTexts_[rival.text];
        return at >= rival.offset && view.substr(at - rival.offset, text.size()) == text;
      });
      return !covered && (!wholeWord_[i] || standsAlone(view, at, words_[i].size()));
    });
    if (found) return true;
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
    std::string lowered = HMCompactSnapshot(HMLowercase(word));
    if (!lowered.empty() && std::find(close.begin(), close.end(), lowered) == close.end())
      close.push_back(std::move(lowered));
  }
  return HMDismissWordSets(HMWordSet(close, negative), HMWordSet(joined(kHMDismissWords, closing), negative),
                           HMWordSet(joined(kHMClearWords, clearing), negative), HMWordSet(negative, close),
                           HMWordSet(joined(kHMNotificationContextWords, center), {}),
                           languagesWithWords(table), static_cast<int64_t>(builtIn.size()));
}

const HMDismissWordSets& HMDismissWords() {
  static const HMDismissWordSets words = HMBuildFromSystemWords(HMBuildDismissWords);
  return words;
}

std::string HMDismissWordsSummary() {
  const HMDismissWordSets& words = HMDismissWords();
  return HMFormat("words=table:%ld builtin:%ld", words.tableLanguages(), words.builtInLanguages());
}
