#include "Classes/Reader/Header/QVEFictionPageTable.h"

#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Platform/Foundation/Header/NSValue.h"

using Hold = std::lock_guard<std::recursive_mutex>;

Ref<QVEFictionPageTable> QVEFictionPageTable::initWithDelegate_chapterCount(
    const std::shared_ptr<QVPageTableDelegate>& delegate, int64_t chapterCount) {
  setDelegate(delegate);
  chapterCount_.store(std::max<int64_t>(chapterCount, 0));
  reset();
  return self();
}

void QVEFictionPageTable::reset() {
  setParsed(false);
  notifyProgressChange();
}

void QVEFictionPageTable::resetChapters(const Ref<NSArray>& chapters) {
  {
    Hold hold(lock_);
    setParsed(false);
    if (chapters) {
      for (const id& o : *chapters) {
        auto n = as<NSNumber>(o);
        if (!n) continue;
        parsedChaptersCount_.erase(n->longLongValue());
        parsedChaptersPageIndex_.erase(n->longLongValue());
      }
    }
  }
  notifyProgressChange();
}

bool QVEFictionPageTable::allCountedLocked() const {
  for (int64_t c = 0; c < chapterCount(); ++c)
    if (!parsedChaptersCount_.count(c)) return false;
  return true;
}

int64_t QVEFictionPageTable::countLocked(int64_t c, const Ref<QVBookWrapper>& book) const {
  if (c < 0 || c >= chapterCount()) return 0;
  auto it = parsedChaptersCount_.find(c);
  if (it != parsedChaptersCount_.end()) return it->second;
  return book ? book->getPageCountOfChapter(c) : -1;
}

int64_t QVEFictionPageTable::pageCountOfChapter_ofBook(int64_t c, const Ref<QVBookWrapper>& book) {
  Hold hold(lock_);
  return countLocked(c, book);
}

int64_t QVEFictionPageTable::totalPageBeforeChapter(int64_t c) {
  if (c < 0) return -1;
  if (c >= chapterCount()) return totalPageCount();
  Hold hold(lock_);
  auto it = parsedChaptersPageIndex_.find(c);
  return it == parsedChaptersPageIndex_.end() ? -1 : it->second;
}

int64_t QVEFictionPageTable::totalPageCount() {
  Hold hold(lock_);
  int64_t n = chapterCount();
  if (n == 0 || !allCountedLocked()) return -1;
  auto index = parsedChaptersPageIndex_.find(n - 1);
  if (index == parsedChaptersPageIndex_.end()) return -1;
  return index->second + parsedChaptersCount_.at(n - 1) + 1;
}

bool QVEFictionPageTable::didParsedToFlowPosition(const QVFlowPosition& p) {
  Hold hold(lock_);
  return parsedChaptersCount_.count(p.chapterIndex) > 0;
}

bool QVEFictionPageTable::didParsedBeforeReadingIndex(const ReadingIndex& r) {
  return didParsedBeforeChapter(r.chapterIndex);
}

bool QVEFictionPageTable::didParsedBeforeChapter(int64_t n) {
  if (n < 0) return true;
  Hold hold(lock_);
  for (int64_t c = 0; c <= n; ++c)
    if (!parsedChaptersCount_.count(c)) return false;
  return true;
}

float QVEFictionPageTable::parsedProgressWithBookWrapper(const Ref<QVBookWrapper>&) {
  int64_t n = chapterCount();
  if (n <= 0) return 0;
  return static_cast<float>(static_cast<double>(countedChapters()) / static_cast<double>(n));
}

int64_t QVEFictionPageTable::countedChapters() const {
  Hold hold(lock_);
  int64_t k = 0;
  for (const auto& [c, _] : parsedChaptersCount_)
    if (c >= 0 && c < chapterCount()) ++k;
  return k;
}

ReadingIndex QVEFictionPageTable::getReadingIndexFromTotalPageNumber(int64_t t) {
  ReadingIndex r{};
  if (t < 0) return r;
  Hold hold(lock_);
  int64_t s = 0;
  for (int64_t c = 0; c < chapterCount(); ++c) {
    auto it = parsedChaptersCount_.find(c);
    if (it == parsedChaptersCount_.end() || t < s + it->second) {
      r.chapterIndex = c;
      r.pageNum = it == parsedChaptersCount_.end() ? 0 : t - s;
      return r;
    }
    s += it->second;
  }
  r.chapterIndex = chapterCount();
  r.pageNum = 0;
  return r;
}

bool QVEFictionPageTable::getNextPageNumber_ofBook(ReadingIndex* r, const Ref<QVBookWrapper>& book) {
  if (!r) return false;
  Hold hold(lock_);
  if (r->pageNum + 1 < countLocked(r->chapterIndex, book)) {
    r->pageNum += 1;
    return true;
  }
  for (int64_t c = r->chapterIndex + 1; c < chapterCount(); ++c) {
    if (countLocked(c, book) > 0) {
      r->chapterIndex = c;
      r->pageNum = 0;
      return true;
    }
  }
  return false;
}

bool QVEFictionPageTable::getPreviousPageNumber_ofBook(ReadingIndex* r, const Ref<QVBookWrapper>& book) {
  if (!r) return false;
  if (r->pageNum > 0) {
    r->pageNum -= 1;
    return true;
  }
  Hold hold(lock_);
  for (int64_t c = std::min(r->chapterIndex, chapterCount()) - 1; c >= 0; --c) {
    int64_t n = countLocked(c, book);
    if (n > 0) {
      r->chapterIndex = c;
      r->pageNum = n - 1;
      return true;
    }
  }
  return false;
}

void QVEFictionPageTable::parseNextSection() {
  int64_t first = -1;
  {
    Hold hold(lock_);
    for (int64_t c = 0; c < chapterCount(); ++c) {
      if (!parsedChaptersCount_.count(c)) {
        first = c;
        break;
      }
    }
  }
  if (first < 0) return;
  auto book = bookWrapper();
  if (!book) return;
  auto chapterID = NSString::stringWithFormat("%ld", static_cast<long>(first));
  book->clearChapterData(chapterID);
  book->redirectChapter_withPath(chapterID, chapterID);
  int64_t n = book->breakBookIntoPages(first);
  // A chapter that cannot be laid out (not downloaded) keeps its
  // placeholder page.
  setPageCount_forChapter(n > 0 ? n : 1, first);
}

Ref<NSArray> QVEFictionPageTable::getNumbers() {
  auto out = NSMutableArray::array();
  for (int64_t c = 0; c < chapterCount(); ++c)
    out->addObject(NSNumber::numberWithLongLong(pageCountOfChapter_ofBook(c, nullptr)));
  return out;
}

void QVEFictionPageTable::setNumbers(const Ref<NSArray>& numbers) {
  if (!numbers) return;
  for (NSUInteger i = 0; i < numbers->count(); ++i) {
    auto n = as<NSNumber>(numbers->objectAtIndex(i));
    if (n && n->longLongValue() >= 0) setPageCount_forChapter(n->longLongValue(), static_cast<int64_t>(i));
  }
}

void QVEFictionPageTable::setPageCount_forChapter(int64_t count, int64_t chapter) {
  if (chapter < 0 || chapter >= chapterCount()) return;
  {
    Hold hold(lock_);
    parsedChaptersCount_[chapter] = count;
    if (allCountedLocked()) {
      updateFromLocked(0);
      setParsed(true);
    }
  }
  notifyProgressChange();
}

void QVEFictionPageTable::updateChapterPageIndexFromChapterIndex(int64_t k) {
  Hold hold(lock_);
  updateFromLocked(k);
}

void QVEFictionPageTable::updateFromLocked(int64_t k) {
  int64_t n = chapterCount();
  if (n < 1 || k < 0 || k >= n) return;
  int64_t s = 0;
  if (k > 0) {
    auto count = parsedChaptersCount_.find(k - 1);
    auto index = parsedChaptersPageIndex_.find(k - 1);
    s = (count == parsedChaptersCount_.end() ? 0 : count->second) +
        (index == parsedChaptersPageIndex_.end() ? 0 : index->second);
  }
  for (int64_t c = k; c < n; ++c) {
    parsedChaptersPageIndex_[c] = s;
    auto count = parsedChaptersCount_.find(c);
    s += count == parsedChaptersCount_.end() ? 0 : count->second;
  }
}
