// The word-lookup adapter: looks a word up in the dictionaries of
// CBDictManager, off the main thread, and announces the end of each lookup
// on the main queue. A word table set by the caller is asked first (the
// app sets none). Main thread.
#pragma once

#include <map>
#include <string>

#include "Platform/Foundation/Header/Foundation.h"

inline constexpr NSConstantString kPowerWordQuerywordFinished{"PowerWord_Queryword_finished"};
inline constexpr NSConstantString kPowerWordWordNameKey{"wordname"};

class CBPowerWord : public NSObject {
  NS_CLASS(CBPowerWord, NSObject)
 public:
  static Ref<CBPowerWord> defaultPowerWord();

  // Words of the table are matched without regard to case; the meanings
  // are shown as given, one line each.
  void setWordTable(const std::map<std::string, std::string>& table);
  // Starts a lookup; the same word, running or done, is not looked up
  // again. Posts "PowerWord_Queryword_finished" with {"wordname": word}.
  void queryWord(const Ref<NSString>& word);

  // The last lookup: its word, whether it is done and what it found.
  const Ref<NSString>& currentWord() const { return word_; }
  bool finished() const { return finished_; }
  const Ref<NSString>& meanings() const { return meanings_; }
  int queryCount() const { return queries_; }

 private:
  void finish(const Ref<NSString>& word, const Ref<NSString>& meanings);
  std::map<std::string, std::string> table_;
  Ref<NSString> word_;
  Ref<NSString> meanings_;
  bool finished_ = false;
  int queries_ = 0;
};
