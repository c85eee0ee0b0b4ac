// Recorded narration clips by chapter, position and page, and the comic
// frames of the book, for the read-along player and the frame view.
#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"

Ref<NSArray> ReadingViewDataSource::getMediaOverlaysForChapter(int64_t chapter) {
  std::lock_guard<std::mutex> hold(clipsMutex_);
  auto it = chapterMediaOverlays_.find(chapter);
  if (it != chapterMediaOverlays_.end()) return it->second;
  // A chapter without clips is remembered too, so the book is asked once.
  Ref<NSArray> clips = bookWrapper_ ? bookWrapper_->getChapterMediaOverlayParInfo(chapter) : nullptr;
  if (clips && clips->count() == 0) clips = nullptr;
  chapterMediaOverlays_.emplace(chapter, clips);
  return clips;
}

bool ReadingViewDataSource::flowPositionIsInMediaOverlay(const QVFlowPosition& position) {
  auto clips = getMediaOverlaysForChapter(position.chapterIndex);
  for (NSUInteger i = 0; clips && i < clips->count(); ++i) {
    auto clip = clips->objectAtIndexAs<QVESmilParInfo>(i);
    if (clip && !(position < clip->textStartPos()) && position < clip->textEndPos()) return true;
  }
  return false;
}

int64_t ReadingViewDataSource::getMediaOverlaysBetweenPosition_andPosition(QVFlowPosition a, QVFlowPosition b) {
  if (b < a) std::swap(a, b);
  auto clips = getMediaOverlaysForChapter(a.chapterIndex);
  for (NSUInteger i = 0; clips && i < clips->count(); ++i) {
    auto clip = clips->objectAtIndexAs<QVESmilParInfo>(i);
    if (clip && clip->textStartPos() < b && a < clip->textEndPos()) return static_cast<int64_t>(i);
  }
  return -1;
}

void ReadingViewDataSource::pageRange(const ReadingIndex& index, QVFlowPosition* start, QVFlowPosition* end) {
  *start = getPositionByPageNumber(index);
  ReadingIndex next = getNextIndexByIndex(index);
  // The last page of a chapter reaches the chapter's end.
  *end = next.type != 0 && next.type != 3 ? getPositionByPageNumber(next)
                                          : QVFlowPositionMake(start->chapterIndex + 1, 0, 0);
}

int64_t ReadingViewDataSource::firstMediaOverlaysForIndex(const ReadingIndex& index) {
  if (index.type == 0 || index.type == 3) return -1;
  QVFlowPosition s, e;
  pageRange(index, &s, &e);
  return getMediaOverlaysBetweenPosition_andPosition(s, e);
}

bool ReadingViewDataSource::page_containsMediaOverlay(const ReadingIndex& index, int64_t clip) {
  if (index.type == 0 || index.type == 3 || clip < 0) return false;
  auto clips = getMediaOverlaysForChapter(index.chapterIndex);
  if (!clips || static_cast<NSUInteger>(clip) >= clips->count()) return false;
  auto c = clips->objectAtIndexAs<QVESmilParInfo>(static_cast<NSUInteger>(clip));
  if (!c) return false;
  QVFlowPosition s, e;
  pageRange(index, &s, &e);
  return c->textStartPos() < e && s < c->textEndPos();
}

std::vector<CGRect> ReadingViewDataSource::getRectsOfMediaOverlay_startPos_endPos(const ReadingIndex& index,
                                                                                  QVFlowPosition start,
                                                                                  QVFlowPosition end) {
  std::vector<CGRect> out;
  auto data = getContentDataByPageIndex_startPos_endPos_isEnd(index, &start, &end, nullptr);
  auto rects = data ? data->textRects() : nullptr;
  for (NSUInteger i = 0; rects && i < rects->count(); ++i)
    if (auto v = rects->objectAtIndexAs<NSValue>(i)) out.push_back(v->CGRectValue());
  return out;
}

int64_t ReadingViewDataSource::getChapterForNextMediaOverlay_isNext(int64_t chapter, bool next) {
  const int64_t count = bookWrapper_ ? bookWrapper_->getChapterCount() : 0;
  for (int64_t c = next ? chapter + 1 : chapter - 1; c >= 0 && c < count; c += next ? 1 : -1) {
    auto clips = getMediaOverlaysForChapter(c);
    if (clips && clips->count() > 0) return c;
  }
  return -1;
}

// ---------------------------------------------------------- comic frames

Ref<QVEComicFrameWrapper> ReadingViewDataSource::comicFrame(int64_t frame) {
  if (!bookWrapper_ || frame < 0) return nullptr;
  return std::dynamic_pointer_cast<QVEComicFrameWrapper>(bookWrapper_->getComicFrame(frame));
}

int64_t ReadingViewDataSource::hitTestComicFrameForIndex_atPoint_boundaryOnPage(const ReadingIndex& index,
                                                                               CGPoint point, CGRect* boundary) {
  if (indexHasNoPage(index)) return -1;
  NSSynchronized lock(renderLock_);
  auto page = getPage(index);
  return page ? page->hitTestComicFrameByPoint_boundaryOnPage(point, boundary) : -1;
}

bool ReadingViewDataSource::hasComicFrame_forReadingIndex_boundaryOnPage(int64_t frame, const ReadingIndex& index,
                                                                        CGRect* boundary) {
  if (indexHasNoPage(index)) return false;
  NSSynchronized lock(renderLock_);
  auto page = getPage(index);
  if (!page) return false;
  CGRect r = page->getComicFrameBoundaryOnPage(frame);
  if (CGRectIsEmpty(r)) return false;
  if (boundary) *boundary = r;
  return true;
}

int64_t ReadingViewDataSource::firstComicFrameForIndex(const ReadingIndex& index) {
  if (indexHasNoPage(index)) return -1;
  NSSynchronized lock(renderLock_);
  auto page = getPage(index);
  return page ? page->getGlobalComicFrameIndex(0) : -1;
}

QVFlowPosition ReadingViewDataSource::getFlowPositionByComicFrame(int64_t frame) {
  auto f = comicFrame(frame);
  return QVFlowPositionMake(f ? f->getChapterIndexOfFrame() : -1, 0, 0);
}

int64_t ReadingViewDataSource::getNearestComicFrameFromChapter(int64_t chapter) {
  if (!bookWrapper_) return -1;
  const int64_t count = bookWrapper_->getChapterCount();
  int64_t found = -1;
  for (int64_t c = std::max<int64_t>(chapter, 0); c < count && found < 0; ++c)
    if (bookWrapper_->isComicChapter(c)) found = c;
  for (int64_t c = std::min(chapter - 1, count - 1); c >= 0 && found < 0; --c)
    if (bookWrapper_->isComicChapter(c)) found = c;
  if (found < 0) return -1;
  NSSynchronized lock(renderLock_);
  auto page = getPage(ReadingIndexForPage(found));
  return page ? page->getGlobalComicFrameIndex(0) : -1;
}

int64_t ReadingViewDataSource::comicFrameViewTotalFrameCount() {
  return bookWrapper_ ? bookWrapper_->getComicFrameCount() : 0;
}

Ref<UIImage> ReadingViewDataSource::comicFrameViewGetImageForFrame(int64_t frame) {
  auto f = comicFrame(frame);
  return f ? f->getImage() : nullptr;
}

CGRect ReadingViewDataSource::comicFrameViewGetRectForFrame(int64_t frame) {
  auto f = comicFrame(frame);
  return f ? f->getFrameBoundaryOnImage() : CGRectZero;
}

bool ReadingViewDataSource::comicFrameViewCompareImageForFrame_andFrame(int64_t a, int64_t b) {
  auto fa = comicFrame(a), fb = comicFrame(b);
  auto pa = fa ? fa->getImagePath() : nullptr;
  auto pb = fb ? fb->getImagePath() : nullptr;
  return pa && pb && pa->caseInsensitiveCompare(pb) == NSOrderedSame;
}
