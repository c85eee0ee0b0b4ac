#include "Classes/Dict/Header/CBPowerWord.h"

#include <cctype>

#include "Classes/Dict/Header/CBDictManager.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

namespace {
std::string Folded(const Ref<NSString>& s) { return s ? s->lowercaseString()->utf8() : std::string(); }

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The entries as the view shows them: an entry's first line repeats the
// headword and is dropped; entries of several dictionaries are headed by
// the dictionary's name.
Ref<NSString> Meanings(const std::string& word, const std::vector<CBDictResult>& results) {
  if (results.empty()) return nullptr;
  std::string out;
  const std::string folded = Dictd::fold(word);
  bool several = false;
  for (const auto& r : results) several = several || r.dictionary != results.front().dictionary;
  std::string lastDict;
  for (const auto& r : results) {
    std::string text = Trimmed(r.text);
    const size_t nl = text.find('\n');
    if (nl != std::string::npos && Dictd::fold(Trimmed(text.substr(0, nl))) == folded) text = Trimmed(text.substr(nl + 1));
    if (text.empty()) continue;
    if (!out.empty()) out += "\n\n";
    if (several && r.dictionary != lastDict) out += r.dictionary + "\n";
    lastDict = r.dictionary;
    out += text;
  }
  return out.empty() ? nullptr : nsstr(out);
}
}  // namespace

Ref<CBPowerWord> CBPowerWord::defaultPowerWord() {
  // Reached from views torn down at exit.
  static auto& shared = *new Ref<CBPowerWord>(CBPowerWord::new_());
  return shared;
}

void CBPowerWord::setWordTable(const std::map<std::string, std::string>& table) {
  table_.clear();
  for (const auto& [word, meaning] : table) table_[Folded(nsstr(word))] = meaning;
  word_ = nullptr;
  meanings_ = nullptr;
  finished_ = false;
}

void CBPowerWord::queryWord(const Ref<NSString>& word) {
  if (!word || word->length() == 0) return;
  if (word_ && word_->isEqualToString(word)) return;
  word_ = NSString::stringWithString(word);
  meanings_ = nullptr;
  finished_ = false;
  ++queries_;
  auto weak = Weak<CBPowerWord>(std::static_pointer_cast<CBPowerWord>(self()));
  Ref<NSString> asked = word_;
  auto it = table_.find(Folded(asked));
  if (it != table_.end()) {
    Ref<NSString> meanings = nsstr(it->second);
    dispatch_async(dispatch_get_main_queue(), [weak, asked, meanings] {
      if (auto me = weak.lock()) me->finish(asked, meanings);
    });
    return;
  }
  // Dictionary files are read off the main thread.
  const std::string utf8 = asked->utf8();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, asked, utf8] {
    Ref<NSString> meanings = Meanings(utf8, CBDictManager::defaultDictManager()->lookupWord(utf8));
    dispatch_async(dispatch_get_main_queue(), [weak, asked, meanings] {
      if (auto me = weak.lock()) me->finish(asked, meanings);
    });
  });
}

void CBPowerWord::finish(const Ref<NSString>& word, const Ref<NSString>& meanings) {
  if (word != word_) return;  // a newer lookup replaced it
  meanings_ = meanings;
  finished_ = true;
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      kPowerWordQuerywordFinished, self(), NSDictionary::of({{kPowerWordWordNameKey, word}}));
}
