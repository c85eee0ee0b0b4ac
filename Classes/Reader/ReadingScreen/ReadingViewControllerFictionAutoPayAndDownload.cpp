// The reading screen's side of an open serial's pay-and-download manager:
// arrived chapters are pointed at their files and the book laid out anew
// at the reading place; downloads pause background pagination.
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

namespace {
Ref<UserSettings> settings() { return AccountManager::sharedManager()->userSetting(); }
}  // namespace

void ReadingViewController::fictionAutoPayAndDownManager_reloadChapterIds_chapterIndexes(
    const Ref<FictionAutoPayAndDownManager>&, const Ref<NSArray>& chapterIds, const Ref<NSArray>& chapterIndexes) {
  auto ids = NSArray::arrayWithArray(chapterIds ? chapterIds : NSArray::array());
  auto indexes = NSArray::arrayWithArray(chapterIndexes ? chapterIndexes : NSArray::array());
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  dispatch_async(dispatch_get_main_queue(), [weak, ids, indexes] {
    auto me = weak.lock();
    if (!me || !me->readingDataSource_) return;
    auto ds = me->readingDataSource_;
    ds->redirectChapters_withFictionId(ids, me->bookId_);
    ds->resetFictionTocInfo(indexes);
    me->startPageBraek();
    if (auto user = settings()) ds->layoutWithFontSize(user->fontSize());
    const ReadingIndex at = ds->getReadingIndexWithFlowPos(me->currentFlowPosition());
    const bool paging = me->isAutoPage();
    if (paging) me->stopAutoPage();
    if (me->readingView_) me->readingView_->reloadDataAtPageNumber_isAsync(at, false);
    if (paging) me->startAutoPage();
    me->stopTTS();
    if (ds->getSaveReadingIndex().type == kReadingIndexBookEnd && me->readingView_)
      ds->saveReadingIndex(me->readingView_->curReadingIndex());
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        "kReadingFictionDownloadChapterUpdated"_ns, nullptr,
        NSDictionary::of({{"fiction_id"_ns, me->bookId_ ? me->bookId_ : ""_ns}}));
  });
}

void ReadingViewController::fictionAutoPayAndDownManager_autoPayFictionChapter_totalPrice(
    const Ref<FictionAutoPayAndDownManager>&, const Ref<NSArray>& chapterIds, int64_t totalPrice) {
  autoPayFictionChapter_totalPrice(chapterIds, totalPrice);
}

void ReadingViewController::downloadStartInFictionAutoPayAndDownManager(const Ref<FictionAutoPayAndDownManager>&) {
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  // The manager tells this from its own queue; pagination lives on main.
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto me = weak.lock()) me->stopPageBraek();
  });
}

void ReadingViewController::downloadFinishedInFictionAutoPayAndDownManager(const Ref<FictionAutoPayAndDownManager>&) {
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto me = weak.lock()) me->startPageBraek();
  });
}

void ReadingViewController::onDownloadFictionChaptersFinished(const Ref<NSNotification>& n) {
  // The store's page fetched chapters of the open serial: {"chapterIDs":
  // id -> index}.
  auto info = n ? n->userInfo() : nullptr;
  auto map = info ? info->objectForKeyAs<NSDictionary>("chapterIDs"_ns) : nullptr;
  if (!map || map->count() == 0) return;
  auto ids = NSMutableArray::array();
  auto indexes = NSMutableArray::array();
  for (const auto& [k, v] : *map) {
    if (!as<NSString>(k) || !as<NSNumber>(v)) continue;
    ids->addObject(k);
    indexes->addObject(v);
  }
  fictionAutoPayAndDownManager_reloadChapterIds_chapterIndexes(fictionPayAndDownManager_, ids, indexes);
}

void ReadingViewController::onFictionModelUpdated(const Ref<NSNotification>& n) {
  auto info = n ? n->userInfo() : nullptr;
  auto fiction = info ? info->objectForKeyAs<NSString>("fictionId"_ns) : nullptr;
  if (!fiction || !bookId_ || fiction->caseInsensitiveCompare(bookId_) != NSOrderedSame) return;
  if (!fictionPayAndDownManager_ || !readingDataSource_ || !readingDataSource_->fictionDataModel()) return;
  fictionPayAndDownManager_->checkNeedDownloadChapters(
      readingDataSource_->fictionDataModel()->fictionNeedDownloadChapterIDsFromChapterIndex_count(
          currentFlowPosition().chapterIndex, 5));
}
