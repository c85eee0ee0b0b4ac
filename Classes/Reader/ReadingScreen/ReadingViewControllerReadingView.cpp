// The reading screen as its reading view's data source and delegate: most
// answers pass the index straight to the book's data source.
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/ReadingData/Header/BookmarkModel.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/ReadingData/Header/RefContent.h"
#include "Platform/Foundation/Header/NSValue.h"

namespace {
std::string utf8(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }
}  // namespace

bool ReadingViewController::readingView_isFullSrceen(V, I index) {
  return readingDataSource_->isFullScreenPage(index) || readingDataSource_->isFullScreenSpreadPage(index);
}

bool ReadingViewController::isVerticalWritingMode() { return readingDataSource_->isVerticalWritingMode(); }
bool ReadingViewController::isRightToLeftPageProgression() {
  return readingDataSource_ && readingDataSource_->isRightToLeftPageProgression();
}

bool ReadingViewController::isContinousPage() {
  auto setting = readingDataSource_->bookSetting();
  return setting && setting->continousPage();
}

bool ReadingViewController::showTitleAndPageNumber() {
  return !readingDataSource_->sourcePageHasTitleAndPageNumber();
}

bool ReadingViewController::showBatteryAndDate() {
  auto setting = readingDataSource_->bookSetting();
  return AccountManager::sharedManager()->userSetting()->showBatteryAndDate() && setting && setting->isReflow() &&
         !readingDataSource_->isComicBook();
}

Ref<BookSetting> ReadingViewController::readingViewBookSetting() { return readingDataSource_->bookSetting(); }

void ReadingViewController::setCachedPageIndex(I index) { readingDataSource_->setCachedPageIndex(index); }

void ReadingViewController::readingView_cacheAdjacentPage(V, I index) {
  readingDataSource_->cacheAdjacentPage(index);
}

ReadingIndex ReadingViewController::readingView_getNextPageNumber(V, I index) {
  return readingDataSource_->getNextIndexByIndex(index);
}

ReadingIndex ReadingViewController::readingView_getPrevPageNumber(V, I index) {
  return readingDataSource_->getPrveIndexByIndex(index);
}

std::string ReadingViewController::readingView_bookNameForIndex(V, I index) {
  // The first page carries the title in its own design.
  if (index.type == 1) return {};
  return utf8(readingDataSource_->getBookTitle());
}

int64_t ReadingViewController::readingViewTitleDirection(V) {
  auto book = readingDataSource_ ? readingDataSource_->bookWrapper() : nullptr;
  return book ? book->getTextDirection() : -1;
}

std::string ReadingViewController::readingView_chapterNameForIndex_hideOnChapterStart_isHidden(V, I index,
                                                                                                bool hide,
                                                                                                bool* hidden) {
  return utf8(readingDataSource_->getChapterNameByPageNumber_hideOnChapterStart_isHidden(index, hide, hidden));
}

std::string ReadingViewController::readingView_pageStringForIndex(V, I index) {
  return utf8(readingDataSource_->getPageNumberAndTotalPageStringByIndex(index));
}

std::string ReadingViewController::readingViewParseProgressString(V) {
  return utf8(readingDataSource_->getParseProgressString());
}

bool ReadingViewController::readingViewAllPaged(V) { return readingDataSource_->allTextPaged(); }

bool ReadingViewController::readingView_allPagedBefore(V, I index) {
  return readingDataSource_->allTextPagedBefore(index);
}

bool ReadingViewController::readingView_isOddPageNumber(V, I index) {
  return readingDataSource_->isOddPageNumber(index);
}

Ref<UIImage> ReadingViewController::readingView_imageForIndex_scale_bounds_isError(V, I index, double scale,
                                                                                  CGRect bounds, bool* isError) {
  return readingDataSource_->getImageByIndex_scale_bounds_isError(index, scale, bounds, isError);
}

bool ReadingViewController::readingView_indexIsMarked_doublePage(V, I index, bool doublePage) {
  if (index.type == 0 || !readingDataModel_) return false;
  ReadingIndex next = doublePage ? readingDataSource_->getNextIndexByIndex(index) : ReadingIndex{};
  for (const auto& mark : readingDataModel_->bookMarks()) {
    if (!mark || !mark->refPos()) continue;
    QVFlowPosition pos = mark->refPos()->flowPos();
    int64_t chapter = readingDataSource_->getChapterRawIndexByPosition(pos);
    int64_t page = readingDataSource_->getChapterPageNumberByPosition(pos);
    if (chapter == index.chapterIndex && page == index.pageNum) return true;
    if (doublePage && (chapter == index.chapterIndex || chapter == index.chapterIndex + 1) &&
        next.type != 0 && chapter == next.chapterIndex && page == next.pageNum)
      return true;
  }
  return false;
}

Ref<NSArray> ReadingViewController::readingView_getDigestByPageIndex(V, I index) {
  return readingDataSource_ ? readingDataSource_->getDigestByPageIndex(index) : nullptr;
}

id ReadingViewController::readingView_gifWrapperForIndex_startPos(V, I index, const QVFlowPosition& position) {
  return readingDataSource_->getGifWrapperForIndex_startPos(index, position);
}

Ref<NSArray> ReadingViewController::readingView_interactiveImageForIndex(V, I index) {
  return readingDataSource_->getInteractiveImageForIndex(index);
}

Ref<NSArray> ReadingViewController::readingView_mediaForIndex(V, I index) {
  return readingDataSource_->getMediaForIndex(index);
}

Ref<NSArray> ReadingViewController::readingView_galleryForIndex(V, I index) {
  return readingDataSource_->getGalleryForIndex(index);
}

Ref<NSArray> ReadingViewController::readingView_imgBlockForIndex(V, I index) {
  return readingDataSource_->getImgBlockForIndex(index);
}

Ref<NSArray> ReadingViewController::readingView_preBlockForIndex(V, I index) {
  return readingDataSource_->getPreBlockForIndex(index);
}

id ReadingViewController::readingView_galleryForIndex_andElementIndex(V, I index, int64_t n) {
  return readingDataSource_->getGalleryForIndex_andElementIndex(index, n);
}

id ReadingViewController::readingView_getMultiCalloutForIndex_andElementIndex(V, I index, int64_t n) {
  return readingDataSource_->getMultiCalloutForIndex_andElementIndex(index, n);
}

id ReadingViewController::readingView_atPageIndex_hitTestPoint(V, I index, CGPoint point) {
  return readingDataSource_->hitTestForIndex_atPoint(index, point);
}

int64_t ReadingViewController::readingView_atPageIndex_hitComicFrame_boundaryOnPage(V, I index, CGPoint point,
                                                                                    CGRect* boundary) {
  return readingDataSource_->hitTestComicFrameForIndex_atPoint_boundaryOnPage(index, point, boundary);
}

bool ReadingViewController::readingView_hasComicFrame_forReadingIndex_boundaryOnPage(V, int64_t frame, I index,
                                                                                     CGRect* boundary) {
  return readingDataSource_->hasComicFrame_forReadingIndex_boundaryOnPage(frame, index, boundary);
}

int64_t ReadingViewController::readingView_firstComicFrameForIndex_doublePage(V, I index, bool doublePage) {
  if (index.type == 0) return -1;
  int64_t frame = readingDataSource_->firstComicFrameForIndex(index);
  if (frame >= 0) return frame;
  // A spread's right page may hold the first frame.
  if (doublePage) return readingDataSource_->firstComicFrameForIndex(readingDataSource_->getNextIndexByIndex(index));
  return -1;
}

std::vector<CGRect> ReadingViewController::readingView_getRectsByIndex_beginPos_endPos_isEnd(
    V, I index, const QVFlowPosition& begin, const QVFlowPosition& end, bool* isEnd) {
  if (isEnd) *isEnd = false;
  std::vector<CGRect> rects;
  if (!readingDataSource_) return rects;
  QVFlowPosition b = begin, e = end;
  auto data = readingDataSource_->getContentDataByPageIndex_startPos_endPos_isEnd(index, &b, &e, isEnd);
  auto list = data ? data->textRects() : nullptr;
  for (NSUInteger i = 0; list && i < list->count(); ++i)
    if (auto v = list->objectAtIndexAs<NSValue>(i)) rects.push_back(v->CGRectValue());
  return rects;
}

bool ReadingViewController::readingViewSupportChapter() { return readingDataSource_->supportChapter(); }
bool ReadingViewController::readingViewCustomLastPage() { return readingDataSource_->customLastPage(); }
double ReadingViewController::readingViewCurrentLineGap() { return readingDataSource_->currentLineGap(); }

double ReadingViewController::readingView_pageAspectRatioForIndex(V, I index) {
  return readingDataSource_->getPageAspectRatioForIndex(index);
}

void ReadingViewController::readingViewAquireRenderLock() { readingDataSource_->aquireRenderLock(); }

Ref<UIColor> ReadingViewController::readingViewGetOverlayHighlightColor() {
  if (overlayHighlightColor_) return overlayHighlightColor_;
  auto book = readingDataSource_->bookWrapper();
  overlayHighlightColor_ = book ? book->getMediaOverlayActiveColor() : nullptr;
  if (!overlayHighlightColor_)
    overlayHighlightColor_ = UIColor::colorWithRed_green_blue_alpha(218 / 255.0, 125 / 255.0, 28 / 255.0, 1);
  return overlayHighlightColor_;
}

bool ReadingViewController::isFullscreenSpread(const Ref<ReadingPanelPage>& page) {
  return page && readingDataSource_->isFullScreenSpreadPage(page->pageNumber());
}

void ReadingViewController::readingViewDidEndBookmarkEdit_isFirstPage(bool adding, bool vertical) {
  if (adding) {
    ++addBookMarkClicks_;
    addBookMarkClick();
    markButtonSelected_ = true;
    if (markButton_) markButton_->setSelected(true);
    return;
  }
  if (readingView_ && readingDataModel_) {
    int64_t current = readingDataSource_->getTotalPageNumberByIndex(readingView_->curReadingIndex());
    bool spread = readingView_->pageViewDoubleColumn() && !vertical;
    auto& marks = readingDataModel_->bookMarks();
    for (size_t i = 0; i < marks.size();) {
      auto& mark = marks[i];
      int64_t page = mark && mark->refPos()
                         ? readingDataSource_->getTotalPageNumberByPosition(mark->refPos()->flowPos())
                         : -1;
      if (page == current || (spread && page == current + 1)) {
        // The next bookmark moves into this slot: look at it again.
        readingDataModel_->deleteBookMarkByIndex(static_cast<int64_t>(i));
        continue;
      }
      ++i;
    }
    readingDataModel_->saveDocument();
  }
  markButtonSelected_ = false;
  if (markButton_) markButton_->setSelected(false);
}

void ReadingViewController::readingView_didFreePageAtReadingIndex(const Ref<ReadingView>&,
                                                                 const ReadingIndex& index) {
  readingDataSource_->clearPageByReadingIndex(index);
}

bool ReadingViewController::readingViewClearAll() {
  bool open = popController() || modalController();
  clearAll();
  return open;
}

