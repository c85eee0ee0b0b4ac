#include "Classes/EngineBridge/Header/QVTPageTable.h"

#include <algorithm>
#include <limits>

#include "Classes/EngineBridge/Header/QVPageInfoFile.h"
#include "Classes/EngineBridge/Header/QVTBookWrapper.h"

namespace {

ReadingIndex indexOf(int64_t chapter, int64_t page, int32_t type = 2) {
  ReadingIndex r;
  r.type = type;
  r.chapterIndex = chapter;
  r.pageNum = page;
  return r;
}

// Text offsets are 32-bit: no page ends beyond that.
constexpr uint64_t kMaxOffset = std::numeric_limits<uint32_t>::max();

}  // namespace

Ref<QVTPageTable> QVTPageTable::initWithDelegate(
    const std::shared_ptr<QVPageTableDelegate>& delegate) {
  setDelegate(delegate);
  chapterCount_.store(2);
  initializeEmptyPageCounts();
  return self();
}

void QVTPageTable::initializeEmptyPageCounts() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    sizes_.clear();
    ends_.clear();
  }
  setParsed(false);
  notifyProgressChange();
}

uint64_t QVTPageTable::currentParseProgress() const {
  std::lock_guard<std::mutex> hold(lock_);
  return ends_.empty() ? 0 : ends_.back();
}

uint64_t QVTPageTable::startLocked(int64_t page) const {
  return page == 0 ? 0 : ends_[static_cast<size_t>(page - 1)];
}

uint64_t QVTPageTable::offsetForPage(int64_t page) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (page < 0 || page >= static_cast<int64_t>(ends_.size())) return kNoPage;
  return startLocked(page);
}

int64_t QVTPageTable::pageCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int64_t>(ends_.size());
}

Ref<NSMutableArray> QVTPageTable::arrPageSize() const {
  std::lock_guard<std::mutex> hold(lock_);
  auto out = NSMutableArray::array();
  for (uint64_t v : sizes_) out->addObject(NSNumber::numberWithUnsignedLongLong(v));
  return out;
}

Ref<NSMutableArray> QVTPageTable::arrPageOffset() const {
  std::lock_guard<std::mutex> hold(lock_);
  auto out = NSMutableArray::array();
  for (uint64_t v : ends_) out->addObject(NSNumber::numberWithUnsignedLongLong(v));
  return out;
}

int64_t QVTPageTable::pageCountOfChapter_ofBook(int64_t chapter, const Ref<QVBookWrapper>&) {
  if (chapter == 0) return 1;
  if (chapter < 0) return -1;
  if (chapter == 1) return parsed() ? pageCount() : -1;
  return 0;
}

int64_t QVTPageTable::totalPageBeforeChapter(int64_t chapter) {
  if (chapter == 0) return parsed() ? 0 : -1;
  if (chapter == 1) return 1;
  if (chapter == -1) return -1;
  return pageCountOfChapter_ofBook(1, nullptr) + 1;
}

int64_t QVTPageTable::totalPageCount() { return pageCount() + 2; }

float QVTPageTable::parsedProgressWithBookWrapper(const Ref<QVBookWrapper>& book) {
  const Ref<QVBookWrapper> b = book ? book : bookWrapper();
  const uint64_t size = b ? b->bookFileSize() : 0;
  if (size == 0) return 0;
  return static_cast<float>(static_cast<double>(currentParseProgress()) / static_cast<double>(size));
}

bool QVTPageTable::didParsedToFlowPosition(const QVFlowPosition& p) {
  if (p.chapterIndex == 0) return true;
  std::lock_guard<std::mutex> hold(lock_);
  if (ends_.empty()) return false;
  return p.atomIndex >= 0 && static_cast<uint64_t>(p.atomIndex) < ends_.back();
}

ReadingIndex QVTPageTable::indexOfOffsetLocked(uint64_t offset) const {
  // Page ends not past the offset: an offset at a page's end is the next page's.
  const auto k = std::upper_bound(ends_.begin(), ends_.end(), offset) - ends_.begin();
  return indexOf(1, static_cast<int64_t>(k));
}

ReadingIndex QVTPageTable::getReadingIndexByPosition_bookWrapper(const QVFlowPosition& p,
                                                                 const Ref<QVBookWrapper>& book) {
  if (p.chapterIndex > 1) return indexOf(2, 0);
  if (p.chapterIndex < 1) return indexOf(0, 0);
  const uint64_t offset = p.atomIndex > 0 ? static_cast<uint64_t>(p.atomIndex) : 0;
  if (parsed()) {
    std::lock_guard<std::mutex> hold(lock_);
    return indexOfOffsetLocked(offset);
  }
  const uint64_t size = book ? book->bookFileSize() : offset;
  return indexOf(-1, static_cast<int64_t>(std::min(offset, size)));
}

QVFlowPosition QVTPageTable::getPositionByReadingIndex_bookWrapper(const ReadingIndex& r,
                                                                   const Ref<QVBookWrapper>&) {
  if (r.chapterIndex == 0) return QVFlowPositionMake(0, 0, 0);
  if (r.chapterIndex == -1) return QVFlowPositionMake(1, 0, r.pageNum);
  if (!parsed() || r.chapterIndex >= 2) return QVFlowPositionNone();
  if (r.pageNum < 0) return QVFlowPositionMake(0, 0, 0);
  std::lock_guard<std::mutex> hold(lock_);
  if (r.pageNum >= static_cast<int64_t>(ends_.size())) return QVFlowPositionMake(2, 0, 0);
  return QVFlowPositionMake(1, 0, static_cast<int64_t>(startLocked(r.pageNum)));
}

ReadingIndex QVTPageTable::getReadingIndexFromTotalPageNumber(int64_t n) {
  return n < 1 ? indexOf(0, 0, 0) : indexOf(1, n - 1, 0);
}

namespace {
// The text wrapper's page moves; other wrappers have none.
Ref<QVTBookWrapper> textBook(const Ref<QVBookWrapper>& b) {
  return std::dynamic_pointer_cast<QVTBookWrapper>(b);
}
}  // namespace

bool QVTPageTable::getNextPageNumber_ofBook(ReadingIndex* r, const Ref<QVBookWrapper>& book) {
  if (!r) return false;
  const Ref<QVTBookWrapper> b = textBook(book);
  if (r->chapterIndex == -1) {
    if (parsed()) {
      *r = getReadingIndexByPosition_bookWrapper(QVFlowPositionMake(1, 0, r->pageNum), book);
      return getNextPageNumber_ofBook(r, book);
    }
    if (!b) {
      *r = indexOf(0, 0);
      return true;
    }
    const QVFlowPosition q = b->getNextPagePosition(QVFlowPositionMake(1, 0, r->pageNum));
    if (q.chapterIndex < 0) return false;
    if (q.chapterIndex == 0) {
      *r = indexOf(0, 0);
      return true;
    }
    *r = indexOf(-1, q.atomIndex);
    return true;
  }
  if (r->chapterIndex == 0) {
    *r = parsed() ? indexOf(1, 0) : indexOf(-1, 0);
    return book && book->bookFileSize() != 0;
  }
  if (!parsed()) {
    ++r->pageNum;
    return true;
  }
  if (r->chapterIndex <= 1 && r->pageNum < pageCount()) {
    ++r->pageNum;
    return true;
  }
  return false;
}

bool QVTPageTable::getPreviousPageNumber_ofBook(ReadingIndex* r, const Ref<QVBookWrapper>& book) {
  if (!r) return false;
  const int64_t c = r->chapterIndex;
  QVFlowPosition x;
  if (parsed() && c != -1) {
    if (c == 0) return false;
    if (c == 1) {
      if (r->pageNum > 0)
        --r->pageNum;
      else
        *r = indexOf(0, 0);
      return true;
    }
    if (c >= 2) {
      const int64_t n = pageCount();
      if (n == 0) return false;
      *r = indexOf(1, n - 1);
      return true;
    }
    --r->pageNum;
    return true;
  }
  if (c == -1) {
    x = QVFlowPositionMake(1, 0, r->pageNum);
  } else if (c >= 2) {
    x = QVFlowPositionMake(2, 0, 0);
  } else {
    return false;
  }
  if (parsed()) {
    *r = getReadingIndexByPosition_bookWrapper(x, book);
    return getPreviousPageNumber_ofBook(r, book);
  }
  const Ref<QVTBookWrapper> b = textBook(book);
  if (!b) {
    *r = indexOf(0, 0);
    return true;
  }
  const QVFlowPosition q = b->getPrevPagePosition(x);
  *r = q.chapterIndex <= 0 ? indexOf(0, 0) : indexOf(-1, q.atomIndex);
  return true;
}

std::function<void()> QVTPageTable::layOutNextSection(const Ref<QVBookWrapper>& book) {
  const uint64_t start = currentParseProgress();
  std::vector<uint64_t> ends;
  bool ended = false;
  const Ref<QVTBookWrapper> b = textBook(book);
  if (b && !parsed()) {
    uint64_t c = start;
    for (;;) {
      const QVFlowPosition q = b->getNextPagePosition(QVFlowPositionMake(1, 0, static_cast<int64_t>(c)));
      if (q.chapterIndex < 0) {
        ended = true;
        break;
      }
      // A page that does not move on, or an offset no text has: stop here.
      if (q.atomIndex <= static_cast<int64_t>(c) || static_cast<uint64_t>(q.atomIndex) > kMaxOffset)
        break;
      c = static_cast<uint64_t>(q.atomIndex);
      ends.push_back(c);
      if (c - start >= kStepBytes) break;
    }
  }
  const Ref<QVTPageTable> me = self();
  return [me, start, ends = std::move(ends), ended] {
    {
      std::lock_guard<std::mutex> hold(me->lock_);
      const uint64_t now = me->ends_.empty() ? 0 : me->ends_.back();
      if (now != start || me->parsed()) return;  // moved on meanwhile
      uint64_t c = start;
      for (uint64_t e : ends) {
        me->sizes_.push_back(e - c);
        me->ends_.push_back(e);
        c = e;
      }
      if (ended) me->setParsed(true);
    }
    if (ended || !ends.empty()) me->notifyProgressChange();
  };
}

void QVTPageTable::parseNextSection() { layOutNextSection(bookWrapper())(); }

Ref<NSArray> QVTPageTable::getNumbers() {
  auto out = NSMutableArray::array();
  std::lock_guard<std::mutex> hold(lock_);
  for (uint64_t v : sizes_) out->addObject(NSNumber::numberWithUnsignedLongLong(v));
  if (!parsed()) out->addObject(NSNumber::numberWithInt(-1));
  return out;
}

void QVTPageTable::setNumbers(const Ref<NSArray>& numbers) {
  if (!numbers || numbers->count() == 0 || numbers->count() > kPageInfoMaxEntries) return;
  // Not the delegate's book: asking the paginator for it would open a copy.
  const uint64_t known = fileSize_.load();
  const uint64_t limit = known > 0 ? std::min(known, kMaxOffset) : kMaxOffset;
  const NSUInteger n = numbers->count();
  auto last = numbers->objectAtIndexAs<NSNumber>(n - 1);
  const bool complete = !(last && !last->isBool() && !last->isReal() && last->longLongValue() == -1);
  std::vector<uint64_t> sizes, ends;
  uint64_t sum = 0;
  for (NSUInteger i = 0; i < (complete ? n : n - 1); ++i) {
    auto v = numbers->objectAtIndexAs<NSNumber>(i);
    if (!v || v->isBool() || v->isReal()) return;
    const long long size = v->longLongValue();
    if (size <= 0 || static_cast<uint64_t>(size) > limit - sum) return;
    sum += static_cast<uint64_t>(size);
    sizes.push_back(static_cast<uint64_t>(size));
    ends.push_back(sum);
  }
  if (complete && known > 0 && sum != known) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    sizes_ = std::move(sizes);
    ends_ = std::move(ends);
    setParsed(complete);
  }
  notifyProgressChange();
}
