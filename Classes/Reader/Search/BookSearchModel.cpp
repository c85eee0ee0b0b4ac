#include "Classes/Reader/Search/Header/BookSearchModel.h"

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Platform/Foundation/Header/Dispatch.h"

namespace {
// U+22EF, the snippet's ellipsis.
const char kEllipsis[] = "\xE2\x8B\xAF";
constexpr int64_t kSnippetLength = 40;
}  // namespace

Ref<BookSearchModel> BookSearchModel::initWithDataSource(const Ref<ReadingViewDataSource>& dataSource) {
  readingDataSource_ = dataSource;
  bookWrapper_ = dataSource ? dataSource->bookWrapper() : nullptr;
  resultArr_ = NSMutableArray::array();
  queue_ = NSOperationQueue::new_();
  queue_->setMaxConcurrentOperationCount(1);
  return self();
}

BookSearchModel::~BookSearchModel() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->state = kBookSearchStopped;
    ++shared_->generation;
  }
  if (queue_) queue_->cancelAllOperations();
}

QVFlowPosition BookSearchModel::startPos() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->startPos;
}

void BookSearchModel::setKeyWords(const Ref<NSString>& keyword) {
  if (keyword && keyword->length() > 0) {
    if (keyWords_ && keyWords_->isEqualToString(keyword)) return;
    keyWords_ = keyword;
    resetSearch();
    startSearch();
    return;
  }
  keyWords_ = nullptr;
  resetSearch();
}

void BookSearchModel::startSearch() {
  if (!keyWords_ || keyWords_->length() == 0) return;
  const int32_t s = searchState();
  if (s == kBookSearchStopped || s == kBookSearchDone) return;
  shared_->state = kBookSearchSearching;
  if (auto d = delegate()) d->countChanged();
  queueStep();
}

void BookSearchModel::searchMore() {
  const int32_t s = searchState();
  if (s == kBookSearchStopped || s == kBookSearchDone) return;
  queueStep();
}

void BookSearchModel::retire() {
  ++shared_->generation;
  queue_->cancelAllOperations();
}

void BookSearchModel::stopSearching() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->state != kBookSearchSearching) return;
  shared_->state = kBookSearchStopped;
  retire();
}

void BookSearchModel::resetSearch() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->state = kBookSearchIdle;
    shared_->startPos = QVFlowPositionMake(0, 0, 0);
    retire();
  }
  resultArr_->removeAllObjects();
}

int64_t BookSearchModel::resultCount() const { return static_cast<int64_t>(resultArr_->count()); }

void BookSearchModel::queueStep() {
  if (!keyWords_ || keyWords_->length() == 0 || !bookWrapper_) return;
  auto shared = shared_;
  const uint64_t generation = shared->generation.load();
  auto book = bookWrapper_;
  auto keyword = keyWords_;
  const int64_t quota = maxResultCount_;
  Weak<BookSearchModel> weak = self();
  // Every main-thread hand-off checks the generation: a stop, reset or new
  // keyword since the step began makes it a no-op.
  auto onMain = [weak, shared, generation](std::function<void(const Ref<BookSearchModel>&)> f) {
    dispatch_async(dispatch_get_main_queue(), [weak, shared, generation, f = std::move(f)] {
      if (shared->generation.load() != generation) return;
      if (auto model = weak.lock()) f(model);
    });
  };
  auto finish = [](const Ref<BookSearchModel>& m) {
    if (auto d = m->delegate()) d->searchFinish();
  };
  queue_->addOperationWithBlock([=] {
    {
      std::lock_guard lock(shared->mutex);
      if (shared->generation.load() != generation) return;
      shared->state = kBookSearchSearching;
    }
    int64_t remaining = quota;
    const int64_t last = book->getChapterCount() - 1;
    for (;;) {
      QVFlowPosition start;
      {
        std::lock_guard lock(shared->mutex);
        if (shared->generation.load() != generation) return;
        start = shared->startPos;
      }
      if (start.chapterIndex > last) break;
      // A chapter at a time, so that the app's end waits for one at most.
      QVEngineWork work;
      if (!work) return;
      QVFlowPosition next = start;
      Ref<NSArray> found;
      book->findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
          keyword, start, remaining, &next, [&found](const Ref<NSArray>& hits) { found = hits; }, nullptr);
      QVFlowPosition after = QVFlowPositionMake(start.chapterIndex + 1, 0, 0);
      NSUInteger n = found ? found->count() : 0;
      if (n > 0) {
        // A wrapper that answers more than asked still ends the step at
        // its quota.
        if (static_cast<int64_t>(n) > remaining) {
          found = found->subarrayWithRange(NSRange{0, static_cast<NSUInteger>(remaining)});
          n = static_cast<NSUInteger>(remaining);
          if (auto lastHit = std::dynamic_pointer_cast<QVEFindTextResult>(found->lastObject()))
            next = lastHit->endPos();
        }
        remaining -= static_cast<int64_t>(n);
        // A next position that does not move forward would find the same
        // hits again: the chapter is left instead.
        if (start < next && next.chapterIndex >= start.chapterIndex) after = next;
        onMain([found](const Ref<BookSearchModel>& m) { m->resultArr_->addObjectsFromArray(found); });
        onMain(finish);
      }
      {
        std::lock_guard lock(shared->mutex);
        if (shared->generation.load() != generation) return;
        shared->startPos = after;
      }
      if (remaining <= 0) break;
    }
    {
      std::lock_guard lock(shared->mutex);
      if (shared->generation.load() != generation) return;
      shared->state = shared->startPos.chapterIndex > last ? kBookSearchDone : kBookSearchHasMore;
    }
    onMain(finish);
  });
}

Ref<BookSearchResultInfo> BookSearchModel::searchResultAtIndex(int64_t index) {
  if (index < 0 || index >= resultCount() || !bookWrapper_) return nullptr;
  auto hit = resultArr_->objectAtIndexAs<QVEFindTextResult>(static_cast<NSUInteger>(index));
  if (!hit) return nullptr;
  if (!hit->snippet() || !hit->snippet()->snippetText()) {
    auto snippet = bookWrapper_->getFoundTextSnippetAt_withText_andEllipsis_andSnippetLength(
        hit->startPos(), keyWords_, nsstr(kEllipsis), kSnippetLength);
    if (snippet && snippet->snippetText()) hit->setSnippet(snippet);
  }
  auto snippet = hit->snippet();
  if (!snippet || !snippet->snippetText()) return nullptr;
  auto info = BookSearchResultInfo::new_();
  info->setContentText(DocUtil::autoCHTString(snippet->snippetText()));
  const uint64_t from = snippet->keywordStartPos();
  const uint64_t to = snippet->keywordEndPos();
  info->setHighlightRange(NSRange{from, to > from ? to - from : 0});
  if (readingDataSource_) {
    info->setChapterName(readingDataSource_->getChapterNameByChapterIndex(
        readingDataSource_->getChapterIndexByFlowPosition(hit->startPos())));
    info->setPageNumber(
        readingDataSource_->getPageNumberStringByIndex(readingDataSource_->getReadingIndexWithFlowPos(hit->startPos())));
  }
  return info;
}

BookSearchSelectInfo BookSearchModel::searchSelectInfoAtIndex(int64_t index) const {
  BookSearchSelectInfo info;
  info.readingIndex = ReadingIndexNone();
  info.beginPos = QVFlowPositionMake(-1, 0, 0);
  info.endPos = QVFlowPositionMake(-1, 0, 0);
  if (index < 0 || index >= resultCount()) return info;
  auto hit = resultArr_->objectAtIndexAs<QVEFindTextResult>(static_cast<NSUInteger>(index));
  if (!hit) return info;
  info.beginPos = hit->startPos();
  info.endPos = hit->endPos();
  if (readingDataSource_) info.readingIndex = readingDataSource_->getReadingIndexWithFlowPos(hit->startPos());
  return info;
}

UIInterfaceOrientationMask BookSearchModel::supportedInterfaceOrientations() const {
  if (QVLayoutBase::isPadIdiom()) return UIInterfaceOrientationMaskAll;
  auto setting = readingDataSource_ ? readingDataSource_->bookSetting() : nullptr;
  if (setting && setting->isReflow()) return UIInterfaceOrientationMaskPortrait;
  return UIInterfaceOrientationMaskAllButUpsideDown;
}
