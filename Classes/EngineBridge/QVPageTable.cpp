#include "Classes/EngineBridge/Header/QVPageTable.h"

#include <algorithm>
#include <cstdio>

Ref<NSString> QVPageTableProgressChangeNotification() {
  return "PageTableProgressChangeNotification"_ns;
}
Ref<NSString> QVPageTableProgressFinishNotification() {
  return "PageTableProgressFinishNotification"_ns;
}

// ---------------------------------------------------------------- environment

Ref<QVPageBreakEnv> QVPageBreakEnv::initWithWidth_andHeight_andFontSize(uint64_t width,
                                                                         uint64_t height,
                                                                         double fontSize) {
  width_ = width;
  height_ = height;
  fontSize_ = fontSize;
  return self();
}

Ref<QVPageBreakEnv> QVPageBreakEnv::initWithString(const Ref<NSString>& string) {
  if (!string) return nullptr;
  auto parts = string->componentsSeparatedByString("@"_ns);
  if (!parts || parts->count() != 2) return nullptr;
  auto size = parts->objectAtIndexAs<NSString>(0)->componentsSeparatedByString("x"_ns);
  if (!size || size->count() != 2) return nullptr;
  return initWithWidth_andHeight_andFontSize(
      static_cast<uint32_t>(size->objectAtIndexAs<NSString>(0)->intValue()),
      static_cast<uint32_t>(size->objectAtIndexAs<NSString>(1)->intValue()),
      static_cast<double>(parts->objectAtIndexAs<NSString>(1)->floatValue()));
}

Ref<NSString> QVPageBreakEnv::stringRepresentation() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%dx%d@%.1f", static_cast<int32_t>(width_),
                static_cast<int32_t>(height_), fontSize_);
  return nsstr(buf);
}

double QVPageBreakEnv::fontSizeWithString(const Ref<NSString>& string) {
  if (!string) return 0;
  auto parts = string->componentsSeparatedByString("@"_ns);
  if (!parts || parts->count() != 2) return 0;
  return parts->objectAtIndexAs<NSString>(1)->floatValue();
}

// ---------------------------------------------------------------- base table

void QVPageTable::notifyProgressChange() {
  if (stopping()) return;
  auto name = parsed() ? QVPageTableProgressFinishNotification()
                       : QVPageTableProgressChangeNotification();
  auto note = NSNotification::notificationWithName_object(name, selfObject());
  dispatch_async(dispatch_get_main_queue(),
                 [note] { NSNotificationCenter::defaultCenter()->postNotification(note); });
}

Ref<QVBookWrapper> QVPageTable::bookWrapper() const {
  auto d = delegate();
  return d ? d->pageTableGetBookWrapper() : nullptr;
}

std::shared_ptr<QVPageTableDelegate> QVPageTable::delegate() const {
  std::lock_guard<std::mutex> hold(delegateLock_);
  return delegate_.lock();
}

void QVPageTable::setDelegate(const std::shared_ptr<QVPageTableDelegate>& delegate) {
  std::lock_guard<std::mutex> hold(delegateLock_);
  delegate_ = delegate;
}

// ---------------------------------------------------------------- EPUB table

Ref<QVEPageTable> QVEPageTable::initWithDelegate_chapterCount(
    const std::shared_ptr<QVPageTableDelegate>& delegate, int64_t chapterCount) {
  setDelegate(delegate);
  chapterCount_.store(chapterCount);
  initializeEmptyPageCounts();
  return self();
}

void QVEPageTable::initializeEmptyPageCounts() {
  if (chapterCount() <= 0) return;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    pageCounts_.assign(static_cast<size_t>(chapterCount()), -1);
  }
  reset();
}

int64_t QVEPageTable::parsedChapterCount() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return parsedChapterCount_;
}

void QVEPageTable::reset() {
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    std::fill(pageCounts_.begin(), pageCounts_.end(), -1);
    updateTotalPageCounts();
    parsedChapterCount_ = 0;
    setParsed(false);
  }
  notifyProgressChange();
}

void QVEPageTable::updateTotalLocked(int64_t c) {
  auto n = static_cast<int64_t>(pageCounts_.size());
  if (n < 1 || c < 0 || c >= n) return;
  if (totals_.size() != pageCounts_.size()) totals_.assign(pageCounts_.size(), 0);
  if (c == 0) {
    totals_[0] = pageCounts_[0];
  } else {
    totals_[c] = totals_[c - 1] + std::max<int64_t>(pageCounts_[c], 0);
  }
}

void QVEPageTable::updateTotalPageCountsOfChapter(int64_t chapter) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  updateTotalLocked(chapter);
}

void QVEPageTable::updateTotalPageCounts() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (int64_t c = 0; c < static_cast<int64_t>(pageCounts_.size()); ++c) updateTotalLocked(c);
}

void QVEPageTable::setPageCount_forChapter(int64_t count, int64_t chapter) {
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (chapter < 0 || chapter >= static_cast<int64_t>(pageCounts_.size())) return;
    ++parsedChapterCount_;
    pageCounts_[chapter] = count;
    updateTotalLocked(chapter);
    if (parsedChapterCount_ >= chapterCount()) setParsed(true);
  }
  notifyProgressChange();
}

void QVEPageTable::loadPageCountsFromBook() {
  auto book = bookWrapper();
  if (!book) return;
  int64_t n = book->getChapterCount();
  chapterCount_.store(n);
  if (n <= 0) return;
  std::vector<int64_t> counts(static_cast<size_t>(n));
  for (int64_t c = 0; c < n; ++c) counts[c] = book->getPageCountOfChapter(c);
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    pageCounts_ = std::move(counts);
    totals_.clear();
    updateTotalPageCounts();
    parsedChapterCount_ = n;
    setParsed(true);
  }
  notifyProgressChange();
}

int64_t QVEPageTable::storedCount(int64_t c) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (c < 0 || c >= static_cast<int64_t>(pageCounts_.size())) return 0;
  return pageCounts_[c];
}

int64_t QVEPageTable::pageCountOfChapter_ofBook(int64_t c, const Ref<QVBookWrapper>& book) {
  if (c < 0 || c >= chapterCount()) return 0;
  if (book && c >= parsedChapterCount()) return book->getPageCountOfChapter(c);
  return storedCount(c);
}

int64_t QVEPageTable::totalPageBeforeChapter(int64_t c) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (c < 0) return -1;
  if (c == 0) return 0;
  if (totals_.empty()) return 0;  // a table of no chapters
  int64_t parsed = std::min<int64_t>(parsedChapterCount_, totals_.size());
  if (c <= parsed) return totals_[c - 1];
  // Later chapters' totals are not brought up to date until they are
  // counted, so answer the pages counted so far.
  return parsed > 0 ? totals_[parsed - 1] : -1;
}

int64_t QVEPageTable::totalPageCount() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (totals_.empty()) return 0;
  return totals_.back() + 1;
}

Ref<NSArray> QVEPageTable::startFlowPostionOfPage(int64_t chapter) {
  auto book = bookWrapper();
  return book ? book->startFlowPostionOfPage(chapter) : nullptr;
}

bool QVEPageTable::didParsedToFlowPosition(const QVFlowPosition& p) {
  return p.chapterIndex < parsedChapterCount();
}

bool QVEPageTable::didParsedBeforeChapter(int64_t c) { return parsedChapterCount() >= c; }

bool QVEPageTable::didParsedBeforeReadingIndex(const ReadingIndex& r) {
  return didParsedBeforeChapter(r.chapterIndex);
}

float QVEPageTable::parsedProgressWithBookWrapper(const Ref<QVBookWrapper>&) {
  int64_t n = chapterCount();
  if (n <= 0) return 0;
  return static_cast<float>(static_cast<double>(parsedChapterCount()) / static_cast<double>(n));
}

ReadingIndex QVEPageTable::getReadingIndexFromTotalPageNumber(int64_t n) {
  ReadingIndex r{};
  if (n < 0) return r;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  int64_t parsed = std::min<int64_t>(parsedChapterCount_, totals_.size());
  for (int64_t i = 0; i < parsed; ++i) {
    if (totals_[i] > n) {
      r.chapterIndex = i;
      r.pageNum = i == 0 ? n : n - totals_[i - 1];
      return r;
    }
  }
  r.chapterIndex = parsedChapterCount_;
  r.pageNum = 0;
  return r;
}

bool QVEPageTable::getNextPageNumber_ofBook(ReadingIndex* r, const Ref<QVBookWrapper>& book) {
  if (!r) return false;
  int64_t c = r->chapterIndex;
  if (r->pageNum + 1 < pageCountOfChapter_ofBook(c, book)) {
    r->pageNum += 1;
    return true;
  }
  for (int64_t next = c + 1; next < chapterCount(); ++next) {
    r->chapterIndex = next;
    r->pageNum = 0;
    if (pageCountOfChapter_ofBook(next, book) > 0) return true;
  }
  return false;
}

bool QVEPageTable::getPreviousPageNumber_ofBook(ReadingIndex* r, const Ref<QVBookWrapper>& book) {
  if (!r) return false;
  if (r->pageNum > 0) {
    r->pageNum -= 1;
    return true;
  }
  for (int64_t prev = r->chapterIndex - 1; prev >= 0; --prev) {
    int64_t count = pageCountOfChapter_ofBook(prev, book);
    if (count > 0) {
      r->chapterIndex = prev;
      r->pageNum = count - 1;
      return true;
    }
  }
  return false;
}

void QVEPageTable::parseNextSection() {
  int64_t c = parsedChapterCount();
  auto book = bookWrapper();
  setPageCount_forChapter(book ? book->breakBookIntoPages(c) : 0, c);
}

Ref<NSArray> QVEPageTable::getNumbers() {
  auto out = NSMutableArray::array();
  for (int64_t c = 0; c < chapterCount(); ++c) {
    out->addObject(NSNumber::numberWithLongLong(pageCountOfChapter_ofBook(c, nullptr)));
  }
  return out;
}

void QVEPageTable::setNumbers(const Ref<NSArray>& numbers) {
  if (!numbers) return;
  for (NSUInteger i = 0; i < numbers->count(); ++i) {
    auto n = numbers->objectAtIndexAs<NSNumber>(i);
    if (!n) break;  // not a number: the rest is not trusted either
    long long v = n->longLongValue();
    if (v < 0) break;
    setPageCount_forChapter(v, static_cast<int64_t>(i));
  }
}
