#include "Classes/Dict/Header/CBPowerWord.h"

#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

namespace {
std::string Folded(const Ref<NSString>& s) { return s ? s->lowercaseString()->utf8() : std::string(); }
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
  dispatch_async(dispatch_get_main_queue(), [weak, asked] {
    if (auto me = weak.lock()) me->finish(asked);
  });
}

void CBPowerWord::finish(const Ref<NSString>& word) {
  if (word != word_) return;  // a newer lookup replaced it
  auto it = table_.find(Folded(word));
  meanings_ = it == table_.end() ? nullptr : nsstr(it->second);
  finished_ = true;
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      kPowerWordQuerywordFinished, self(), NSDictionary::of({{kPowerWordWordNameKey, word}}));
}
