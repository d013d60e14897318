// The words that tell close and clear controls from the controls a user did
// not ask for, in every language: the built-in English words, Notification
// Center's own strings from the system's translation table, and the built-in
// table of every language the system ships. Built once per process.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/NotificationCenterStrings.h"
#include "platform/TranslationTable.h"

// A list of lower-case words matched as plain substrings of the lower-cased
// text. A word of another list that contains a word of this one is its rival:
// where a rival covers an occurrence, the longer, more specific rival decides
// and that occurrence does not count (Thai "เปิด", open, holds "ปิด", close;
// "clear menu" holds "clear"). A word of one or two Latin letters (Turkish
// "aç", Vietnamese "mở") counts only as a whole word: inside longer words of
// the many languages written in Latin letters it says nothing ("notificações").
class HMWordSet {
 public:
  HMWordSet() = default;
  HMWordSet(std::vector<std::string> words, const std::vector<std::string>& rivals);

  bool matches(std::string_view text) const;
  const std::vector<std::string>& words() const { return words_; }

 private:
  struct Rival {
    size_t text;    // in rivalTexts_
    size_t offset;  // where the word sits inside the rival
  };
  // Calls found(word) for each word that starts at text[at], shortest first,
  // until it returns true; true then.
  template <typename Found>
  bool eachWordAt(std::string_view text, size_t at, Found&& found) const;

  std::vector<std::string> words_;
  std::vector<uint32_t> sorted_;  // word indices in byte order of the words
  std::vector<std::string> rivalTexts_;
  std::vector<std::vector<Rival>> rivals_;  // per word
  std::vector<bool> wholeWord_;             // per word
};

class HMDismissWordSets {
 public:
  HMDismissWordSets(HMWordSet close, HMWordSet dismiss, HMWordSet clear, HMWordSet negative,
                    HMWordSet notificationContext, int64_t tableLanguages, int64_t builtInLanguages);

  // Close words, tested on an element's own text.
  const HMWordSet& close() const { return close_; }
  // Dismiss words, tested on the ancestors' context and on action names.
  const HMWordSet& dismiss() const { return dismiss_; }
  // Clear words, tested on action names.
  const HMWordSet& clear() const { return clear_; }
  // Negative words, tested on an element's own text.
  const HMWordSet& negative() const { return negative_; }
  // Notification context words, tested on the context.
  const HMWordSet& notificationContext() const { return notificationContext_; }
  // Languages of the system's table that gave at least one word, and rows of
  // the built-in table.
  int64_t tableLanguages() const { return tableLanguages_; }
  int64_t builtInLanguages() const { return builtInLanguages_; }

 private:
  HMWordSet close_, dismiss_, clear_, negative_, notificationContext_;
  int64_t tableLanguages_;
  int64_t builtInLanguages_;
};

// The sets from the English words, the table (null: none could be read), the
// built-in rows and the close words of the system's own notification server
// (a desktop server's description of its close control, in its language).
HMDismissWordSets HMBuildDismissWords(const HMTranslationTable* table,
                                      std::span<const HMNotificationCenterStrings> builtIn,
                                      const std::vector<std::string>& serverCloseWords = {});

// The process's sets: the system's Notification Center table (inside the
// simulated root first) and every built-in row. Read once, also when many
// threads ask at the same moment; a missing, unreadable or malformed table
// leaves the built-in words, without a message.
const HMDismissWordSets& HMDismissWords();

// "words=table:%ld builtin:%ld" of the process's sets.
std::string HMDismissWordsSummary();
