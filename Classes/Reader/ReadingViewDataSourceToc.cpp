// The flat contents list, lookups between entries, pages and positions,
// header titles and chapter steps.
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"

const char* const kNotifyCatalogChange = "sorvel_notify_catalog_change";

namespace {

void addWithChildren(const Ref<NSMutableArray>& list, const Ref<QVTocPointWrapper>& point) {
  if (!point) return;
  list->addObject(point);
  int64_t n = point->getChildCount();
  for (int64_t i = 0; i < n; ++i) addWithChildren(list, point->getChildByIndex(i));
}

bool after(const QVFlowPosition& a, const QVFlowPosition& b) { return QVFlowPositionCompare(a, b) > 0; }

}  // namespace

Ref<NSMutableArray> ReadingViewDataSource::buildChapterList() {
  auto list = NSMutableArray::array();
  auto root = bookWrapper_ ? bookWrapper_->getTocRoot() : nullptr;
  if (root && root->getChildCount() > 0) {
    addWithChildren(list, root);
    list->removeObjectAtIndex(0);
  }
  return list;
}

Ref<NSArray> ReadingViewDataSource::chapterList() {
  NSSynchronized lock(renderLock_);
  if (!chapterList_) chapterList_ = buildChapterList();
  return chapterList_;
}

void ReadingViewDataSource::rebuildChapterList() {
  auto fresh = buildChapterList();
  NSSynchronized lock(renderLock_);
  chapterList_ = fresh;
}

int64_t ReadingViewDataSource::getChapterCount() { return static_cast<int64_t>(chapterList()->count()); }

Ref<QVTocPointWrapper> ReadingViewDataSource::getTocPointByChapterIndex(int64_t entry) {
  auto list = chapterList();
  if (entry < 0 || entry >= static_cast<int64_t>(list->count())) return nullptr;
  return as<QVTocPointWrapper>(list->objectAtIndex(static_cast<NSUInteger>(entry)));
}

bool ReadingViewDataSource::getChapterIsEnable(int64_t entry) {
  auto p = getTocPointByChapterIndex(entry);
  return p && p->isContentValid();
}

int64_t ReadingViewDataSource::getChapterDepthByChapterIndex(int64_t entry) {
  auto p = getTocPointByChapterIndex(entry);
  return p ? p->getDepth() : 0;
}

Ref<NSArray> ReadingViewDataSource::topLevelChapters() {
  auto out = NSMutableArray::array();
  int64_t n = getChapterCount();
  for (int64_t i = 0; i < n; ++i)
    if (getChapterDepthByChapterIndex(i) == 1) out->addObject(NSNumber::numberWithLongLong(i));
  return out;
}

Ref<NSString> ReadingViewDataSource::getChapterNameByChapterIndex(int64_t entry) {
  auto p = getTocPointByChapterIndex(entry);
  if (!p) return ""_ns;
  if (isFictionBook_ && fictionDataModel_) return fictionDataModel_->fictionChapterNameByIndex(entry);
  auto t = DocUtil::autoCHTString(p->getTitle());
  return t ? t : ""_ns;
}

Ref<NSString> ReadingViewDataSource::getChapterPageStringByChapterIndex(int64_t entry) {
  if (!getTocPointByChapterIndex(entry)) return ""_ns;
  return getPageNumberStringByIndex(getIndexByChapterIndex(entry));
}

QVFlowPosition ReadingViewDataSource::getFlowPositionByChapterIndex_anchor(int64_t entry, Ref<NSString>* anchor) {
  if (anchor) *anchor = nullptr;
  auto p = getTocPointByChapterIndex(entry);
  if (!p) return QVFlowPositionNone();
  QVFlowPosition pos = p->getDestPosition();
  if (!anchor) return pos;
  *anchor = p->getDestAnchor();
  if (*anchor && bookWrapper_) {
    NSSynchronized lock(renderLock_);
    auto resolved = bookWrapper_->getFlowPositionByChapterIndex_anchorName(pos.chapterIndex, *anchor);
    if (resolved.chapterIndex >= 0) pos = resolved;
  }
  return pos;
}

ReadingIndex ReadingViewDataSource::getIndexByChapterIndex_parsedOnly(int64_t entry, bool parsedOnly) {
  if (!getChapterIsEnable(entry))
    return isTrialBook_ || isRecommendedBook_ ? getBookEndIndex() : ReadingIndexNone();
  auto p = getTocPointByChapterIndex(entry);
  QVFlowPosition s = p->getDestPosition();
  auto anchor = p->getDestAnchor();
  if (anchor && anchor->length() > 0 && bookWrapper_)
    s = bookWrapper_->getFlowPositionByChapterIndex_anchorName(s.chapterIndex, anchor);
  auto table = pageTable();
  if (!parsedOnly || (table && table->didParsedToFlowPosition(s))) return getReadingIndexWithFlowPos(s);
  return ReadingIndexNone();
}

int64_t ReadingViewDataSource::getChapterIndexByCompareFlowPosition(const QVFlowPosition& position) {
  int64_t n = getChapterCount();
  if (n == 0) return -1;
  for (int64_t i = 0; i < n; ++i) {
    Ref<NSString> anchor;
    auto s = getFlowPositionByChapterIndex_anchor(i, &anchor);
    if (s.chapterIndex < 0) {
      if (isTrialBook_ && !getChapterIsEnable(i)) return i - 1;
      continue;
    }
    if (after(s, position)) return std::max<int64_t>(i - 1, 0);
  }
  return n - 1;
}

// The last entry before the first whose chapter lies after `chapter`,
// stepped back over disabled entries and anchors after the position.
int64_t ReadingViewDataSource::entryOfChapterNumber(int64_t chapter, const QVFlowPosition& position) {
  int64_t n = getChapterCount();
  int64_t e = n - 1;
  for (int64_t i = 0; i < n; ++i) {
    if (getTocPointByChapterIndex(i)->getDestPosition().chapterIndex > chapter) {
      e = i - 1;
      break;
    }
  }
  if (e <= 0) return e;
  while (e > 0 && !getChapterIsEnable(e)) --e;
  while (e > 0) {
    Ref<NSString> anchor;
    auto s = getFlowPositionByChapterIndex_anchor(e, &anchor);
    if (!anchor || !after(s, position)) break;
    --e;
  }
  return e;
}

int64_t ReadingViewDataSource::getChapterIndexByChapterNumber_andFlowPosition(int64_t chapter,
                                                                              const QVFlowPosition& position) {
  if (chapter <= 0) return 0;
  return entryOfChapterNumber(chapter, position);
}

int64_t ReadingViewDataSource::getChapterIndexByFlowPosition(const QVFlowPosition& position) {
  if (isEPUB() || isPDFFixed())
    return getChapterIndexByChapterNumber_andFlowPosition(position.chapterIndex, position);
  if (isPageTableZoneFormat()) {
    if (position.chapterIndex == 0) return 0;
    if (position.chapterIndex > 1) return getChapterCount() - 1;
    return getChapterIndexByCompareFlowPosition(position);
  }
  return 0;
}

int64_t ReadingViewDataSource::getChapterIndexByPageNumber(const ReadingIndex& index) {
  if (index.type == 0 || index.type == 3) return getChapterCount() - 1;
  if (isTXT() || bookFormat_ == 2) return getChapterIndexByCompareFlowPosition(getPositionByPageNumber(index));
  if (isEPUB())
    return getChapterIndexByChapterNumber_andFlowPosition(index.chapterIndex, getPositionByPageNumber(index));
  return 0;
}

Ref<NSString> ReadingViewDataSource::getChapterNameByPageNumber_hideOnChapterStart_isHidden(
    const ReadingIndex& index, bool hide, bool* isHidden) {
  if (indexHasNoPage(index)) return nullptr;
  if (isEPUB() || isPDFFixed()) {
    auto p = getPositionByPageNumber(index);
    bool keepHide = hide && p.paraIndex == 0 && p.atomIndex == 0;
    return getChapterNameByChapterNumber_flowPosition_hideOnChapterStart_isHidden(
        index.chapterIndex + (isPDFFixed() ? 1 : 0), p, keepHide, isHidden);
  }
  if (isPageTableZoneFormat())
    return getChapterNameByCompareFlowPosition_hideOnChapterStart_isHidden(getPositionByPageNumber(index), hide,
                                                                           isHidden);
  return nullptr;
}

Ref<NSString> ReadingViewDataSource::getChapterNameByChapterNumber_flowPosition_hideOnChapterStart_isHidden(
    int64_t chapter, const QVFlowPosition& position, bool hide, bool* isHidden) {
  int64_t e = entryOfChapterNumber(chapter, position);
  if (e < 0) {
    if (isHidden) *isHidden = false;
    return nullptr;
  }
  auto p = getTocPointByChapterIndex(e);
  auto dest = p->getDestPosition();
  if (hide && dest.chapterIndex == chapter && dest.paraIndex == 0 && dest.atomIndex == 0) {
    if (isHidden) *isHidden = true;
    return nullptr;
  }
  if (isHidden) *isHidden = false;
  return DocUtil::autoCHTString(p->getTitle());
}

Ref<NSString> ReadingViewDataSource::getChapterNameByCompareFlowPosition_hideOnChapterStart_isHidden(
    const QVFlowPosition& position, bool, bool* isHidden) {
  int64_t n = getChapterCount(), e = -1;
  for (int64_t i = 0; i < n; ++i) {
    if (after(getTocPointByChapterIndex(i)->getDestPosition(), position)) break;
    e = i;
  }
  if (isHidden) *isHidden = false;
  if (e < 0) return nullptr;
  return DocUtil::autoCHTString(getTocPointByChapterIndex(e)->getTitle());
}

// ------------------------------------------------------------ chapter steps

ReadingIndex ReadingViewDataSource::getNextChapterByIndex(const ReadingIndex& index) {
  if (index.type == 0 || index.type == 3) return ReadingIndexNone();
  QVFlowPosition p = getPositionByPageNumber(index);
  auto next = getNextIndexByIndex(index);
  if (next.type != 0) {
    QVFlowPosition n = getPositionByPageNumber(next);
    if (n.chapterIndex > 0 || n.paraIndex > 0 || n.atomIndex > 0) {
      // The last position of this page.
      p = n;
      if (p.atomIndex > 0) --p.atomIndex;
      else if (p.paraIndex > 0) --p.paraIndex;
      else --p.chapterIndex;
    }
  }
  int64_t t = std::max<int64_t>(getTocIndexByFlowPosition(p) + 1, 0);
  Ref<NSString> anchor;
  if (t < getChapterCount()) return getReadingIndexWithFlowPos(getFlowPositionByChapterIndex_anchor(t, &anchor));
  return ReadingIndexNone();
}

ReadingIndex ReadingViewDataSource::getPrveChapterByIndex(const ReadingIndex& index) {
  if (index.type == 0 || index.type == 1) return ReadingIndexNone();
  int64_t n = getChapterCount();
  if (index.type == 3) {
    int64_t e = n - 1;
    while (e > 0 && !getChapterIsEnable(e)) --e;
    if (n == 0) e = -1;
    Ref<NSString> anchor;
    return getReadingIndexWithFlowPos(getFlowPositionByChapterIndex_anchor(e, &anchor));
  }
  QVFlowPosition p = getPositionByPageNumber(index);
  int64_t t = getTocIndexByFlowPosition(p);
  Ref<NSString> anchor;
  QVFlowPosition s = getFlowPositionByChapterIndex_anchor(t, &anchor);
  if (QVFlowPositionCompare(p, s) == 0) {
    if (t < 1) return ReadingIndexNone();
    s = getFlowPositionByChapterIndex_anchor(std::min(t - 1, n - 1), &anchor);
  }
  return getReadingIndexWithFlowPos(s);
}

// ------------------------------------------------------------- catalog

void ReadingViewDataSource::asyncGetTocPageNumberWithCompletion(
    std::function<void(bool, const Ref<NSArray>&)> completion) {
  if (!completion) return;
  Ref<NSArray> list;
  Ref<QVPageTable> table;
  Ref<PageBreaker> breaker;
  CGRect rect;
  uint64_t generation = 0;
  {
    NSSynchronized lock(renderLock_);
    list = chapterList();
    table = pageTable_;
    breaker = pageBreaker_;
    rect = curLayoutRect_;
    generation = layoutGeneration_.load();
  }
  if (!list || list->count() == 0) return completion(true, nullptr);
  if (!breaker) return completion(false, nullptr);
  Weak<ReadingViewDataSource> weak = std::static_pointer_cast<ReadingViewDataSource>(self());
  breaker->asyncPageNumberWithChapterList_withRect_pageTable_completion(
      list, rect, table, [weak, generation, completion](bool finished, const Ref<NSArray>& numbers) {
        // Numbers of a layout replaced or a book closed meanwhile are wrong.
        auto me = weak.lock();
        if (finished && numbers && (!me || me->layoutGeneration_.load() != generation))
          return completion(false, nullptr);
        completion(finished, numbers);
      });
}

bool ReadingViewDataSource::supportCreateCatalog() { return bookWrapper_ && bookWrapper_->supportBuildTocRoot(); }

bool ReadingViewDataSource::autoCreateCatalog() {
  if (!supportCreateCatalog()) return false;
  {
    NSSynchronized lock(renderLock_);
    if (!bookWrapper_->rebuildTocRoot()) return false;
  }
  rebuildChapterList();
  resetToc();
  return true;
}

bool ReadingViewDataSource::deleteCatalogByIndex(int64_t entry) {
  if (!supportCreateCatalog()) return false;
  auto root = bookWrapper_->getTocRoot();
  if (!root || !root->removeChildByIndex(entry)) return false;
  root->save();
  rebuildChapterList();
  auto me = self();
  dispatch_async(dispatch_get_main_queue(), [me] { me->notifyCatalogChange(); });
  return true;
}

bool ReadingViewDataSource::resetToc() {
  if (pageBreaker_) pageBreaker_->stop();
  return bookWrapper_ && bookWrapper_->resetToc();
}

void ReadingViewDataSource::notifyCatalogChange() {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(nsstr(kNotifyCatalogChange), self());
}
