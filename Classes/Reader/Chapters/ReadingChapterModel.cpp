#include "Classes/Reader/Chapters/Header/ReadingChapterModel.h"

#include "Classes/EngineBridge/Header/QVPageTable.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"

const char* const kCatalogListModelPageNumberReady = "CatalogListModelPageNumberReady";
const char* const kCatalogListModelPageNumberNotReady = "CatalogListModelPageNumberNotReady";

void ReadingChapterModel::registerMethods(NSMethodTable& t) {
  t.add("onNotifyPageTableFinished:", &ReadingChapterModel::onNotifyPageTableFinished);
  t.add("onNotifyPageTableChanged:", &ReadingChapterModel::onNotifyPageTableChanged);
}

Ref<ReadingChapterModel> ReadingChapterModel::chapterModelWithDataSource(const Ref<ReadingViewDataSource>& ds) {
  if (ds && ds->supportCreateCatalog()) return TxtChapterModel::alloc()->initWithDatasource(ds);
  if (ds && ds->isFiction()) return FictionChapterModel::alloc()->initWithDatasource(ds);
  auto tops = ds ? ds->topLevelChapters() : NSArray::array();
  if (!tops) tops = NSArray::array();
  int64_t total = ds ? ds->getChapterCount() : 0;
  if (static_cast<int64_t>(tops->count()) == total) return FlatChapterModel::alloc()->initWithDatasource(ds);
  return LevelChapterModel::alloc()->initWithDatasource_andTopLevelChapters(ds, tops);
}

Ref<ReadingChapterModel> ReadingChapterModel::initWithDatasource(const Ref<ReadingViewDataSource>& ds) {
  dataSource_ = ds;
  pageNumberStatus_ = kNotReady;
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver_selector_name_object(self(), "onNotifyPageTableFinished:",
                                           QVPageTableProgressFinishNotification(), nullptr);
  center->addObserver_selector_name_object(self(), "onNotifyPageTableChanged:",
                                           QVPageTableProgressChangeNotification(), nullptr);
  return self();
}

ReadingChapterModel::~ReadingChapterModel() = default;

uint64_t ReadingChapterModel::chapterIndexBySection(int64_t) const { return 0; }
uint64_t ReadingChapterModel::chapterCountBySection(int64_t) const { return 0; }
uint64_t ReadingChapterModel::chapterIndexByIndexPath(const Ref<NSIndexPath>&) const { return 0; }
Ref<NSIndexPath> ReadingChapterModel::indexPathByChapterIndex(uint64_t) const { return nullptr; }
int64_t ReadingChapterModel::chapterDepthByChapterIndex(int64_t) const { return 0; }
bool ReadingChapterModel::chapterNeedBuyByChapterIndex(int64_t) const { return false; }

int64_t ReadingChapterModel::totalChapterCount() const { return dataSource_ ? dataSource_->getChapterCount() : 0; }

Ref<NSString> ReadingChapterModel::chapterNameByChapterIndex(int64_t chapter) const {
  auto name = dataSource_ ? dataSource_->getChapterNameByChapterIndex(chapter) : nullptr;
  return name ? name : ""_ns;
}

bool ReadingChapterModel::chapterEnableByChapterIndex(int64_t chapter) const {
  return dataSource_ && dataSource_->getChapterIsEnable(chapter);
}

bool ReadingChapterModel::chapterOnLocalByChapterIndex(int64_t chapter) const {
  if (!dataSource_ || !dataSource_->isFiction()) return true;
  auto fiction = dataSource_->fictionDataModel();
  return fiction && fiction->fictionChapterOnLocal(chapter);
}

QVFlowPosition ReadingChapterModel::startFlowPositionByChapterIndex(int64_t chapter) const {
  if (!dataSource_) return {0, 0, 0};
  Ref<NSString> anchor;
  return dataSource_->getFlowPositionByChapterIndex_anchor(chapter, &anchor);
}

Ref<NSString> ReadingChapterModel::pageNumberStringByChapterIndex(int64_t chapter) const {
  if (chapter < 0 || !pageNumberReady() || !arrPageNumber_) return ""_ns;
  if (static_cast<uint64_t>(chapter) >= arrPageNumber_->count()) return ""_ns;
  auto number = arrPageNumber_->objectAtIndexAs<NSNumber>(static_cast<NSUInteger>(chapter));
  if (!number) return ""_ns;
  long n = static_cast<long>(number->longLongValue());
  if (n < 0) return ""_ns;
  // The cover is page 0 and is not counted.
  if (!(dataSource_ && dataSource_->firstPageIsCover())) n += 1;
  return NSString::stringWithFormat("%ld", n);
}

Ref<NSString> ReadingChapterModel::pageNumberStringByPosition(const QVFlowPosition& position) const {
  if (!dataSource_) return ""_ns;
  return pageNumberStringByChapterIndex(dataSource_->getChapterIndexByFlowPosition(position));
}

void ReadingChapterModel::resetPageNumber() {
  pageNumberStatus_ = kComputing;
  if (!dataSource_) return;
  Weak<ReadingChapterModel> weak = std::static_pointer_cast<ReadingChapterModel>(self());
  dataSource_->asyncGetTocPageNumberWithCompletion([weak](bool finished, const Ref<NSArray>& numbers) {
    if (!finished) return;
    // The status is tested on main: a progress change posted there before
    // this block runs drops the numbers of the table it made stale.
    dispatch_async(dispatch_get_main_queue(), [weak, numbers] {
      auto me = weak.lock();
      if (!me || me->pageNumberStatus_ != kComputing) return;
      me->arrPageNumber_ = numbers;
      me->pageNumberStatus_ = kReady;
      NSNotificationCenter::defaultCenter()->postNotificationName_object(nsstr(kCatalogListModelPageNumberReady), me);
    });
  });
}

void ReadingChapterModel::onNotifyPageTableFinished(const Ref<NSNotification>& note) {
  auto table = dataSource_ ? dataSource_->pageTable() : nullptr;
  if (!table || !note || note->object().get() != table.get()) return;
  resetPageNumber();
}

void ReadingChapterModel::onNotifyPageTableChanged(const Ref<NSNotification>& note) {
  auto table = dataSource_ ? dataSource_->pageTable() : nullptr;
  if (!table || !note || note->object().get() != table.get()) return;
  if (pageNumberStatus_ == kNotReady) return;
  pageNumberStatus_ = kNotReady;
  NSNotificationCenter::defaultCenter()->postNotificationName_object(nsstr(kCatalogListModelPageNumberNotReady), self());
}

// ---- flat

uint64_t FlatChapterModel::chapterIndexBySection(int64_t) const { return static_cast<uint64_t>(NSNotFound); }

uint64_t FlatChapterModel::chapterCountBySection(int64_t) const {
  int64_t n = totalChapterCount();
  return n > 0 ? static_cast<uint64_t>(n) : 0;
}

uint64_t FlatChapterModel::chapterIndexByIndexPath(const Ref<NSIndexPath>& path) const {
  return path ? static_cast<uint64_t>(path->row()) : 0;
}

Ref<NSIndexPath> FlatChapterModel::indexPathByChapterIndex(uint64_t chapter) const {
  return NSIndexPath::indexPathForRow_inSection(static_cast<NSInteger>(chapter), 0);
}

bool FictionChapterModel::chapterNeedBuyByChapterIndex(int64_t chapter) const {
  auto fiction = dataSource() ? dataSource()->fictionDataModel() : nullptr;
  return fiction && fiction->fictionChapterNeedBuy(chapter);
}

// ---- level

Ref<LevelChapterModel> LevelChapterModel::initWithDatasource_andTopLevelChapters(const Ref<ReadingViewDataSource>& ds,
                                                                                const Ref<NSArray>& tops) {
  initWithDatasource(ds);
  topLevelChapters_ = tops ? tops : NSArray::array();
  const int64_t total = totalChapterCount();
  std::vector<uint64_t> starts;
  bool broken = false;
  for (NSUInteger i = 0; i < topLevelChapters_->count(); ++i) {
    auto n = topLevelChapters_->objectAtIndexAs<NSNumber>(i);
    long long v = n ? n->longLongValue() : -1;
    if (v < 0 || v >= total || (!starts.empty() && static_cast<uint64_t>(v) <= starts.back())) {
      broken = true;
      break;
    }
    starts.push_back(static_cast<uint64_t>(v));
  }
  if (broken) return std::static_pointer_cast<LevelChapterModel>(self());
  tops_ = starts;
  for (size_t s = 0; s < tops_.size(); ++s)
    counts_.push_back((s + 1 < tops_.size() ? tops_[s + 1] : static_cast<uint64_t>(total)) - tops_[s]);
  return std::static_pointer_cast<LevelChapterModel>(self());
}

uint64_t LevelChapterModel::chapterIndexBySection(int64_t section) const {
  if (section < 0 || static_cast<uint64_t>(section) >= tops_.size()) return static_cast<uint64_t>(NSNotFound);
  return tops_[static_cast<size_t>(section)];
}

uint64_t LevelChapterModel::chapterCountBySection(int64_t section) const {
  if (section < 0 || static_cast<uint64_t>(section) >= counts_.size()) return 0;
  return counts_[static_cast<size_t>(section)];
}

uint64_t LevelChapterModel::chapterIndexByIndexPath(const Ref<NSIndexPath>& path) const {
  if (!path) return 0;
  return chapterIndexBySection(path->section()) + static_cast<uint64_t>(path->row());
}

Ref<NSIndexPath> LevelChapterModel::indexPathByChapterIndex(uint64_t chapter) const {
  if (tops_.empty()) return nullptr;
  int64_t low = 0, high = static_cast<int64_t>(tops_.size()) - 1;
  while (low <= high) {
    int64_t mid = (low + high) / 2;
    uint64_t s = tops_[static_cast<size_t>(mid)], k = counts_[static_cast<size_t>(mid)];
    if (s > chapter) {
      high = mid - 1;
    } else if (chapter < s + k) {
      return NSIndexPath::indexPathForRow_inSection(static_cast<NSInteger>(chapter - s), mid);
    } else {
      low = mid + 1;
    }
  }
  return nullptr;
}

int64_t LevelChapterModel::chapterDepthByChapterIndex(int64_t chapter) const {
  int64_t d = dataSource() ? dataSource()->getChapterDepthByChapterIndex(chapter) - 1 : 0;
  return d > 0 ? d : 0;
}
