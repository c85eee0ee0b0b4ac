#include "Classes/Fiction/Header/ReadingFictionModel.h"

namespace {
using Lock = std::lock_guard<std::mutex>;
void mark(std::set<int64_t>* s, int64_t chapter, bool on) {
  if (on)
    s->insert(chapter);
  else
    s->erase(chapter);
}
}  // namespace

Ref<ReadingFictionModel> ReadingFictionModel::initWithBookID_fromWeb(const Ref<NSString>& bookID,
                                                                     bool fromWeb) {
  Lock lock(mutex_);
  bookID_ = bookID;
  fromWeb_ = fromWeb;
  return self();
}

Ref<NSString> ReadingFictionModel::bookID() const {
  Lock lock(mutex_);
  return bookID_;
}
bool ReadingFictionModel::fromWeb() const {
  Lock lock(mutex_);
  return fromWeb_;
}
bool ReadingFictionModel::fictionChapterOnLocal(int64_t c) const {
  Lock lock(mutex_);
  return local_.count(c) > 0;
}
bool ReadingFictionModel::fictionChapterIsDirty(int64_t c) const {
  Lock lock(mutex_);
  return dirty_.count(c) > 0;
}
bool ReadingFictionModel::fictionChapterNeedBuy(int64_t c) const {
  Lock lock(mutex_);
  return needBuy_.count(c) > 0;
}
Ref<NSDictionary> ReadingFictionModel::fictionTocInfo() const {
  Lock lock(mutex_);
  return tocInfo_;
}
Ref<NSString> ReadingFictionModel::fictionTitle() const {
  Lock lock(mutex_);
  return title_;
}
Ref<NSString> ReadingFictionModel::fictionAuthors() const {
  Lock lock(mutex_);
  return authors_;
}
void ReadingFictionModel::setChapterOnLocal(int64_t c, bool on) {
  Lock lock(mutex_);
  mark(&local_, c, on);
}
void ReadingFictionModel::setChapterDirty(int64_t c, bool on) {
  Lock lock(mutex_);
  mark(&dirty_, c, on);
}
void ReadingFictionModel::setChapterNeedBuy(int64_t c, bool on) {
  Lock lock(mutex_);
  mark(&needBuy_, c, on);
}
void ReadingFictionModel::setFictionTocInfo(const Ref<NSDictionary>& info) {
  Lock lock(mutex_);
  tocInfo_ = info;
}
void ReadingFictionModel::setFictionTitle(const Ref<NSString>& t) {
  Lock lock(mutex_);
  title_ = t;
}
void ReadingFictionModel::setFictionAuthors(const Ref<NSString>& a) {
  Lock lock(mutex_);
  authors_ = a;
}
Ref<NSString> ReadingFictionModel::fictionChapterNameByIndex(int64_t c) const {
  Lock lock(mutex_);
  auto it = names_.find(c);
  return it == names_.end() ? ""_ns : it->second;
}
void ReadingFictionModel::setChapterName(int64_t c, const Ref<NSString>& name) {
  Lock lock(mutex_);
  names_[c] = name;
}
void ReadingFictionModel::resetTocInfoWithChapterIndexes(const Ref<NSArray>& chapters) {
  Lock lock(mutex_);
  lastReset_ = chapters;
}
Ref<NSArray> ReadingFictionModel::lastResetChapters() const {
  Lock lock(mutex_);
  return lastReset_;
}
