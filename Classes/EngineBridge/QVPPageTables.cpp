#include "Classes/EngineBridge/Header/QVPPageTables.h"

#include <algorithm>

#include "Classes/EngineBridge/Header/QVPFlowBookWrapper.h"

namespace {

// Position form: the page is found by where it starts.
ReadingIndex positionForm(int32_t type, const QVFlowPosition& p) {
  ReadingIndex r;
  r.type = type;
  r.chapterIndex = -1;
  r.flowPos = p;
  return r;
}

ReadingIndex pageForm(int32_t type, int64_t chapter, int64_t page) {
  ReadingIndex r;
  r.type = type;
  r.chapterIndex = chapter;
  r.flowPos = QVFlowPositionMake(0, 0, 0);
  r.pageNum = page;
  return r;
}

QVFlowPosition nextOf(const Ref<QVBookWrapper>& book, const QVFlowPosition& p) {
  auto flow = as<QVPFlowBookWrapper>(book);
  return flow ? flow->getNextPagePosition(p) : QVFlowPositionMake(0, 0, 0);
}

QVFlowPosition prevOf(const Ref<QVBookWrapper>& book, const QVFlowPosition& p) {
  auto flow = as<QVPFlowBookWrapper>(book);
  return flow ? flow->getPrevPagePosition(p) : QVFlowPositionMake(0, 0, 0);
}

}  // namespace

// ---------------------------------------------------------------- fixed

Ref<QVPPageTable> QVPPageTable::initWithDelegate_chapterCount(
    const std::shared_ptr<QVPageTableDelegate>& d, int64_t pages) {
  setDelegate(d);
  chapterCount_.store(pages);
  setParsed(true);
  return self();
}

int64_t QVPPageTable::pageCountOfChapter_ofBook(int64_t c, const Ref<QVBookWrapper>&) {
  return c >= 0 && c < chapterCount() ? 1 : 0;
}

ReadingIndex QVPPageTable::getReadingIndexFromTotalPageNumber(int64_t n) {
  return pageForm(2, n, 0);
}

bool QVPPageTable::getNextPageNumber_ofBook(ReadingIndex* r, const Ref<QVBookWrapper>&) {
  if (!r) return false;
  const int64_t last = chapterCount() - 1;
  if (r->chapterIndex < last) {
    r->chapterIndex = r->chapterIndex < 0 ? 0 : r->chapterIndex + 1;
    return true;
  }
  r->chapterIndex = last;
  return false;
}

bool QVPPageTable::getPreviousPageNumber_ofBook(ReadingIndex* r, const Ref<QVBookWrapper>&) {
  if (!r) return false;
  if (r->chapterIndex <= 0) {
    r->chapterIndex = 0;
    return false;
  }
  r->chapterIndex = r->chapterIndex >= chapterCount() ? chapterCount() - 1 : r->chapterIndex - 1;
  return true;
}

// ---------------------------------------------------------------- image segments

Ref<QVPImageFlowPageTable> QVPImageFlowPageTable::initWithDelegate_chapterCount(
    const std::shared_ptr<QVPageTableDelegate>& d, int64_t pages) {
  setDelegate(d);
  chapterCount_.store(pages);
  setParsed(true);
  return self();
}

int64_t QVPImageFlowPageTable::pageCountOfChapter_ofBook(int64_t c, const Ref<QVBookWrapper>&) {
  return static_cast<uint64_t>(c) < static_cast<uint64_t>(chapterCount()) ? 1 : 0;
}

ReadingIndex QVPImageFlowPageTable::getReadingIndexFromTotalPageNumber(int64_t n) {
  return positionForm(0, QVFlowPositionMake(n + 1, 0, 0));
}

ReadingIndex QVPImageFlowPageTable::getReadingIndexByPosition_bookWrapper(
    const QVFlowPosition& p, const Ref<QVBookWrapper>&) {
  return positionForm(2, p);
}

QVFlowPosition QVPImageFlowPageTable::getPositionByReadingIndex_bookWrapper(
    const ReadingIndex& r, const Ref<QVBookWrapper>&) {
  if (r.chapterIndex == -1) return r.flowPos;
  return QVFlowPositionMake(chapterCount() + 1, 0, 0);
}

bool QVPImageFlowPageTable::getNextPageNumber_ofBook(ReadingIndex* r,
                                                     const Ref<QVBookWrapper>& book) {
  if (!r) return false;
  const QVFlowPosition q = nextOf(book, r->flowPos);
  if (q.chapterIndex < 0 || q.chapterIndex > chapterCount()) return false;
  r->flowPos = q;
  return true;
}

bool QVPImageFlowPageTable::getPreviousPageNumber_ofBook(ReadingIndex* r,
                                                         const Ref<QVBookWrapper>& book) {
  if (!r) return false;
  const QVFlowPosition q = prevOf(book, r->flowPos);
  if (q.chapterIndex < 0) return false;
  r->flowPos = q;
  return true;
}

// ---------------------------------------------------------------- text reflow

Ref<QVPFlowPageTable> QVPFlowPageTable::init() { return initWithDelegate(nullptr); }

Ref<QVPFlowPageTable> QVPFlowPageTable::initWithDelegate(
    const std::shared_ptr<QVPageTableDelegate>& d) {
  setDelegate(d);
  chapterCount_.store(2);
  initializeEmptyPageFlowPos();
  return self();
}

void QVPFlowPageTable::initializeEmptyPageFlowPos() {
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    starts_.clear();
    setParsed(false);
  }
  notifyProgressChange();
}

QVFlowPosition QVPFlowPageTable::currentParseProgress() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return starts_.empty() ? QVFlowPositionMake(1, 0, 0) : starts_.back();
}

std::vector<QVFlowPosition> QVPFlowPageTable::pageStarts() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return starts_;
}

int64_t QVPFlowPageTable::pageCountOfChapter_ofBook(int64_t c, const Ref<QVBookWrapper>&) {
  if (c >= 2) return 0;
  if (c == 0) return 1;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return parsed() ? countLocked() : -1;
}

int64_t QVPFlowPageTable::totalPageBeforeChapter(int64_t c) {
  if (c == -1) return -1;
  if (c == 0) return parsed() ? 0 : -1;
  if (c == 1) return 1;
  return pageCountOfChapter_ofBook(1, nullptr) + 1;
}

int64_t QVPFlowPageTable::totalPageCount() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return countLocked() + 2;
}

bool QVPFlowPageTable::didParsedToFlowPosition(const QVFlowPosition& p) {
  if (p.chapterIndex == 0) return true;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return !starts_.empty() && p < starts_.back();
}

float QVPFlowPageTable::parsedProgressWithBookWrapper(const Ref<QVBookWrapper>& given) {
  // Without a book given, the one being paginated.
  auto book = given ? given : bookWrapper();
  const int64_t chapters = book ? book->getChapterCount() : 0;
  if (chapters <= 0) return 0;
  return static_cast<float>(static_cast<double>(currentParseProgress().chapterIndex) /
                            static_cast<double>(chapters));
}

ReadingIndex QVPFlowPageTable::getReadingIndexFromTotalPageNumber(int64_t n) {
  return n < 1 ? pageForm(0, 0, 0) : pageForm(0, 1, n - 1);
}

ReadingIndex QVPFlowPageTable::getReadingIndexByPosition_bookWrapper(
    const QVFlowPosition& p, const Ref<QVBookWrapper>& book) {
  const int64_t chapters = book ? book->getChapterCount() : 0;
  if (static_cast<uint64_t>(p.chapterIndex) > static_cast<uint64_t>(chapters))
    return pageForm(2, 2, 0);
  if (p.chapterIndex < 1) return pageForm(2, 0, 0);
  if (!parsed()) return positionForm(2, p);
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = std::lower_bound(starts_.begin(), starts_.end(), p);
  int64_t f = it - starts_.begin();
  if (it != starts_.end() && *it == p) ++f;
  return pageForm(2, 1, f);
}

ReadingIndex QVPFlowPageTable::pageFormOf(const QVFlowPosition& p, const Ref<QVBookWrapper>& book) {
  return getReadingIndexByPosition_bookWrapper(p, book);
}

QVFlowPosition QVPFlowPageTable::getPositionByReadingIndex_bookWrapper(
    const ReadingIndex& r, const Ref<QVBookWrapper>& book) {
  if (r.chapterIndex == 0) return QVFlowPositionMake(0, 0, 0);
  if (r.chapterIndex == -1) return r.flowPos;
  if (parsed() && r.chapterIndex < 2) {
    if (r.pageNum < 0) return QVFlowPositionMake(0, 0, 0);
    if (r.pageNum == 0) return QVFlowPositionMake(1, 0, 0);
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (r.pageNum < countLocked()) return starts_[static_cast<size_t>(r.pageNum - 1)];
    return QVFlowPositionMake((book ? book->getChapterCount() : 0) + 1, 0, 0);
  }
  return QVFlowPositionNone();
}

bool QVPFlowPageTable::getNextPageNumber_ofBook(ReadingIndex* r, const Ref<QVBookWrapper>& book) {
  if (!r) return false;
  if (r->chapterIndex == -1) {
    if (parsed()) {
      *r = pageFormOf(r->flowPos, book);
      return getNextPageNumber_ofBook(r, book);
    }
    const QVFlowPosition q = nextOf(book, r->flowPos);
    if (q.chapterIndex < 0) return false;
    if (q.chapterIndex == 0) {
      *r = pageForm(r->type, 0, 0);
      return true;
    }
    r->flowPos = q;
    return true;
  }
  if (r->chapterIndex == 0) {
    *r = parsed() ? pageForm(r->type, 1, 0) : positionForm(r->type, QVFlowPositionMake(1, 0, 0));
    return true;
  }
  if (!parsed()) {
    r->pageNum += 1;
    return true;
  }
  if (r->chapterIndex > 1) return false;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (static_cast<uint64_t>(r->pageNum) >= static_cast<uint64_t>(countLocked())) return false;
  r->pageNum += 1;
  return true;
}

bool QVPFlowPageTable::getPreviousPageNumber_ofBook(ReadingIndex* r,
                                                    const Ref<QVBookWrapper>& book) {
  if (!r) return false;
  QVFlowPosition q0{};
  if (r->chapterIndex == -1) {
    q0 = r->flowPos;
  } else if (parsed()) {
    if (r->chapterIndex == 0) return false;
    if (r->chapterIndex == 1) {
      if (r->pageNum > 0)
        r->pageNum -= 1;
      else
        *r = pageForm(r->type, 0, 0);
      return true;
    }
    if (r->chapterIndex >= 2) {
      std::lock_guard<std::recursive_mutex> hold(lock_);
      if (starts_.empty()) return false;
      *r = pageForm(r->type, 1, countLocked() - 1);
      return true;
    }
    r->pageNum -= 1;
    return true;
  } else {
    if (r->chapterIndex == 0) return false;
    if (r->chapterIndex < 2) return false;
    q0 = QVFlowPositionMake((book ? book->getChapterCount() : 0) + 1, 0, 0);
  }
  if (parsed()) {
    *r = pageFormOf(q0, book);
    return getPreviousPageNumber_ofBook(r, book);
  }
  const QVFlowPosition q = prevOf(book, q0);
  *r = q.chapterIndex <= 0 ? pageForm(r->type, 0, 0) : positionForm(r->type, q);
  return true;
}

void QVPFlowPageTable::parseNextSection() {
  auto book = bookWrapper();
  QVFlowPosition cur = currentParseProgress();
  for (int i = 0; i < kStepsPerSection; ++i) {
    const QVFlowPosition q = nextOf(book, cur);
    // A page that does not end after its start would be walked for ever:
    // the walk ends there as at the end of the book.
    if (q.chapterIndex < 0 || !(cur < q)) {
      setParsed(true);
      break;
    }
    {
      std::lock_guard<std::recursive_mutex> hold(lock_);
      starts_.push_back(q);
    }
    cur = q;
  }
  notifyProgressChange();
}

Ref<NSArray> QVPFlowPageTable::getNumbers() {
  auto out = NSMutableArray::array();
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (const auto& p : starts_)
    out->addObject(QVFlowPosWrapper::alloc()->initWithPos(p)->stringRepresentation());
  if (!parsed())
    out->addObject(QVFlowPosWrapper::alloc()->initWithPos(QVFlowPositionNone())->stringRepresentation());
  return out;
}

void QVPFlowPageTable::setNumbers(const Ref<NSArray>& numbers) {
  if (!numbers || numbers->count() == 0) return;
  auto book = bookWrapper();
  const int64_t chapters = book ? book->getChapterCount() : 0;
  std::vector<QVFlowPosition> read;
  bool ok = true;
  for (NSUInteger i = 0; i < numbers->count() && ok; ++i) {
    auto text = as<NSString>(numbers->objectAtIndex(i));
    auto wrapper = text ? QVFlowPosWrapper::alloc()->initWithString(text) : nullptr;
    if (!wrapper) {
      ok = false;
      break;
    }
    read.push_back(wrapper->pos());
  }
  bool finished = ok && read.back().chapterIndex >= 0;
  if (ok && !finished) read.pop_back();
  // The saved starts must rise from the first page and lie in the book.
  QVFlowPosition prev = QVFlowPositionMake(1, 0, 0);
  for (size_t i = 0; ok && i < read.size(); ++i) {
    const QVFlowPosition& p = read[i];
    const bool last = finished && i + 1 == read.size();
    if (!(prev < p) || p.chapterIndex < 1 ||
        (chapters > 0 && p.chapterIndex > chapters + (last ? 1 : 0)))
      ok = false;
    prev = p;
  }
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (ok) {
      starts_ = std::move(read);
      setParsed(finished);
    } else {
      starts_.clear();
      setParsed(false);
    }
  }
  notifyProgressChange();
}

Ref<QVPageTable> QVPMakePageTable(int64_t readingMode, bool imageSegments, int64_t pages) {
  if (readingMode == 2) return QVPPageTable::alloc()->initWithDelegate_chapterCount(nullptr, pages);
  if (imageSegments)
    return QVPImageFlowPageTable::alloc()->initWithDelegate_chapterCount(nullptr, pages);
  return QVPFlowPageTable::alloc()->initWithDelegate(nullptr);
}
