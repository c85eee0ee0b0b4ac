#include "Classes/Fiction/Header/FictionAutoPayAndDownManager.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Library/Header/BookManager.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

namespace {
std::u16string keyOf(const Ref<NSString>& chapterId) {
  return chapterId ? chapterId->lowercaseString()->utf16() : std::u16string();
}
bool nonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }
}  // namespace

Ref<FictionAutoPayAndDownManager> FictionAutoPayAndDownManager::initWithFictionModel(const Ref<ReadingFictionModel>& model) {
  model_ = model;
  queue_ = dispatch_queue_create("com.sorvel.fiction.autopayanddown.model", DISPATCH_QUEUE_SERIAL);
  Weak<FictionAutoPayAndDownManager> weak = self();
  auto centre = NSNotificationCenter::defaultCenter();
  observers_.push_back(centre->addObserverForName_object_queue_usingBlock(
      FictionChapterDidFailedDownloadNotification.string(), nullptr, nullptr, [weak](const Ref<NSNotification>& n) {
        if (auto m = weak.lock()) m->onFictionDownloadFailed(n);
      }));
  observers_.push_back(centre->addObserverForName_object_queue_usingBlock(
      FictionChapterDidFinishDownloadNotification.string(), nullptr, nullptr, [weak](const Ref<NSNotification>& n) {
        if (auto m = weak.lock()) m->onFictionDownloadFinish(n);
      }));
  return self();
}

FictionAutoPayAndDownManager::~FictionAutoPayAndDownManager() {
  auto centre = NSNotificationCenter::defaultCenter();
  for (auto& o : observers_) centre->removeObserver(o);
}

Ref<FictionAutoPayAndDownManagerDelegate> FictionAutoPayAndDownManager::typedDelegate() const {
  return std::dynamic_pointer_cast<FictionAutoPayAndDownManagerDelegate>(delegate_.lock());
}

Ref<FictionDownloadManager> FictionAutoPayAndDownManager::downloads() const {
  if (downloads_) return downloads_;
  auto m = AccountManager::sharedManager();
  auto books = m ? m->bookManager() : nullptr;
  return books ? as<FictionDownloadManager>(books->fictionDownloadManager()) : nullptr;
}

bool FictionAutoPayAndDownManager::autoPay() const {
  auto m = AccountManager::sharedManager();
  auto list = m ? m->fictionAutoPaySetting() : nullptr;
  return list && model_ && list->fictionIsAutoPay(model_->fictionBookID());
}

void FictionAutoPayAndDownManager::askToPay(int64_t index, const Ref<NSString>& chapterId, int64_t price) {
  // A chapter is asked for once per chapter reached: the reader tells the
  // same chapter again after a refused order, which must not order again.
  if (askedFor_ == std::make_pair(curChapterIndex_, index)) return;
  askedFor_ = {curChapterIndex_, index};
  if (auto d = typedDelegate())
    d->fictionAutoPayAndDownManager_autoPayFictionChapter_totalPrice(self(), NSArray::of({chapterId}), price);
}

void FictionAutoPayAndDownManager::setCurChapterIndex(int64_t i) {
  if (!model_) return;
  if (!autoPay()) {
    checkNeedDownloadChapter(i);
    curChapterIndex_ = i;
    return;
  }
  if (i != curChapterIndex_) askedFor_ = {-2, -2};
  const int64_t previous = curChapterIndex_;
  curChapterIndex_ = i;
  const int64_t p = model_->fictionChapterPriceByIndex(i);
  auto chapter = model_->fictionChapterIDByIndex(i);
  if (p >= 1 && nonEmpty(chapter)) {
    askToPay(i, chapter, p);
    return;
  }
  curChapterIndex_ = previous;
  checkNeedDownloadChapter(i);
  curChapterIndex_ = i;
  const int64_t n = i + 1;
  const int64_t np = model_->fictionChapterPriceByIndex(n);
  auto next = model_->fictionChapterIDByIndex(n);
  if (np >= 1 && nonEmpty(next))
    askToPay(n, next, np);
  else
    checkNeedDownloadChapter_downloadCount(n, 1);
}

void FictionAutoPayAndDownManager::checkNeedDownloadChapter(int64_t a) {
  if (a == curChapterIndex_ && model_ && model_->fictionChapterOnLocal(a)) return;
  checkNeedDownloadChapter_downloadCount(a, 5);
}

void FictionAutoPayAndDownManager::checkNeedDownloadChapter_downloadCount(int64_t a, int64_t n) {
  if (model_) checkNeedDownloadChapters(model_->fictionNeedDownloadChapterIDsFromChapterIndex_count(a, n));
}

void FictionAutoPayAndDownManager::checkNeedDownloadChapters(const Ref<NSArray>& ids) {
  if (!ids || ids->count() == 0) return;
  Ref<FictionAutoPayAndDownManager> me = self();
  dispatch_async(queue_, [me, ids] {
    if (auto d = me->typedDelegate()) d->downloadStartInFictionAutoPayAndDownManager(me);
    for (const id& o : *ids) {
      auto chapter = as<NSString>(o);
      if (!nonEmpty(chapter) || me->entries_.count(keyOf(chapter))) continue;
      me->entries_[keyOf(chapter)] = {chapter, 0, nullptr};
      me->downloadChapter_chapterCount_failed(chapter, 1, [](const Ref<NSString>&) {});
    }
  });
}

void FictionAutoPayAndDownManager::downloadChapter_withCompletion(int64_t index,
                                                                  std::function<void(bool, const Ref<NSString>&)> completion) {
  Ref<FictionAutoPayAndDownManager> me = self();
  dispatch_async(queue_, [me, index, completion] {
    auto chapter = me->model_ ? me->model_->fictionChapterIDByIndex(index) : nullptr;
    if (!nonEmpty(chapter) || me->entries_.count(keyOf(chapter))) return;
    me->entries_[keyOf(chapter)] = {chapter, 0, nullptr};
    if (auto d = me->typedDelegate()) d->downloadStartInFictionAutoPayAndDownManager(me);
    Weak<FictionAutoPayAndDownManager> weak = me;
    me->downloadChapter_chapterCount_failed(chapter, 1, [weak, chapter, completion](const Ref<NSString>& msg) {
      if (auto m = weak.lock()) m->chapterDownloadFailed(chapter);
      if (completion) completion(false, msg);
    });
  });
}

void FictionAutoPayAndDownManager::downloadChapter_chapterCount_failed(const Ref<NSString>& chapter, int64_t,
                                                                       std::function<void(const Ref<NSString>&)> failed) {
  auto queue = downloads();
  auto fiction = model_ ? model_->fictionBookID() : nullptr;
  auto answer = queue ? queue->syncGetChapterUrlWithFictionId_chapterId(fiction, chapter) : nullptr;
  auto url = answer ? answer->objectForKeyAs<NSString>("url"_ns) : nullptr;
  if (nonEmpty(url)) {
    queue->addDownloadTaskWithDownloadInfo(
        FictionChapterDownloadInfo::fictionChapterDownloadInfoWithFictionId_chapterId_url(fiction, chapter, NSURL::URLWithString(url)));
    return;
  }
  if (!failed) return;
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      FictionChapterDidFailedDownloadNotification.string(), self(),
      NSDictionary::of({{"DownloadInfo"_ns, FictionChapterDownloadInfo::fictionChapterDownloadInfoWithFictionId_chapterId_url(fiction, chapter, nullptr)},
                        {"Error"_ns, NSError::errorWithDomain_code_userInfo(""_ns, 0, nullptr)}}));
  // 90001: the store's chapter states differ from the device's; both the
  // detail and the bought serials are read again.
  auto result = answer ? answer->objectForKey("result"_ns) : nullptr;
  const int64_t code = as<NSNumber>(result)   ? as<NSNumber>(result)->longLongValue()
                       : as<NSString>(result) ? as<NSString>(result)->longLongValue()
                                              : 0;
  if (code == 90001) {
    auto m = AccountManager::sharedManager();
    if (auto books = m ? m->bookManager() : nullptr) {
      books->updateFictionDetailInfoWithFictionId(fiction);
      books->updatePurchasedFictionBooksList();
    }
  }
  failed(answer ? answer->objectForKeyAs<NSString>("msg"_ns) : nullptr);
}

void FictionAutoPayAndDownManager::onFictionDownloadFinish(const Ref<NSNotification>& n) {
  auto info = n && n->userInfo() ? n->userInfo()->objectForKeyAs<FictionChapterDownloadInfo>("DownloadInfo"_ns) : nullptr;
  auto fiction = model_ ? model_->fictionBookID() : nullptr;
  if (!info || !fiction || !info->fictionId() || !info->fictionId()->isEqualToString(fiction)) return;
  Ref<FictionAutoPayAndDownManager> me = self();
  dispatch_async(queue_, [me, info] {
    // Ids are matched ignoring case, as failures are: else a batch whose
    // link named the id in other letters never completed.
    auto it = me->entries_.find(keyOf(info->chapterId()));
    if (it != me->entries_.end()) {
      it->second.status = 1;
      it->second.info = info;
    }
    me->checkFictionChapterDownloadStatus();
  });
}

void FictionAutoPayAndDownManager::onFictionDownloadFailed(const Ref<NSNotification>& n) {
  auto info = n && n->userInfo() ? n->userInfo()->objectForKeyAs<FictionChapterDownloadInfo>("DownloadInfo"_ns) : nullptr;
  auto fiction = model_ ? model_->fictionBookID() : nullptr;
  if (!info || !fiction || !info->fictionId() || info->fictionId()->caseInsensitiveCompare(fiction) != NSOrderedSame) return;
  chapterDownloadFailed(info->chapterId());
}

void FictionAutoPayAndDownManager::chapterDownloadFailed(const Ref<NSString>& chapter) {
  Ref<FictionAutoPayAndDownManager> me = self();
  auto key = keyOf(chapter);
  dispatch_async(queue_, [me, key] {
    me->entries_.erase(key);
    me->checkFictionChapterDownloadStatus();
  });
}

void FictionAutoPayAndDownManager::checkFictionChapterDownloadStatus() {
  if (entries_.empty()) return;
  auto ids = NSMutableArray::array();
  auto indexes = NSMutableArray::array();
  for (const auto& [k, e] : entries_) {
    if (e.status != 1) continue;
    ids->addObject(e.chapterId);
    indexes->addObject(NSNumber::numberWithLongLong(model_ ? model_->fictionChapterIndexByChapterID(e.chapterId) : -1));
  }
  auto d = typedDelegate();
  if (ids->count() == entries_.size()) {
    if (d) d->fictionAutoPayAndDownManager_reloadChapterIds_chapterIndexes(self(), ids, indexes);
    entries_.clear();
  } else if (ids->count() == 0) {
    if (d) d->downloadFinishedInFictionAutoPayAndDownManager(self());
  }
  checkNextChapter();
}

void FictionAutoPayAndDownManager::checkNextChapter() {
  Ref<FictionAutoPayAndDownManager> me = self();
  dispatch_async(dispatch_get_main_queue(), [me] {
    if (!me->model_ || !me->model_->fictionChapterOnLocal(me->curChapterIndex_) || !me->autoPay()) return;
    const int64_t n = me->curChapterIndex_ + 1;
    const int64_t p = me->model_->fictionChapterPriceByIndex(n);
    auto next = me->model_->fictionChapterIDByIndex(n);
    if (p >= 1 && nonEmpty(next))
      me->askToPay(n, next, p);
    else
      me->checkNeedDownloadChapter_downloadCount(n, 1);
  });
}

std::map<std::u16string, int> FictionAutoPayAndDownManager::downloadChapterStates() const {
  std::map<std::u16string, int> out;
  dispatch_sync(queue_, [&] {
    for (const auto& [k, e] : entries_) out[k] = e.status;
  });
  return out;
}
