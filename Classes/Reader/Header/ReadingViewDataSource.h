// The reader's one access point to an open book: every page shown,
// numbered, turned to or rendered goes through it, addressed by
// ReadingIndex. It owns the book wrapper, the per-book settings, the
// background paginator and the page table of the current layout.
//
// Renders and relayouts exclude each other through the render lock, the
// data source's own recursive monitor.
#pragma once

#include <atomic>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "Classes/EngineBridge/Header/PageBreaker.h"
#include "Classes/ReadingData/Header/SyncManager.h"
#include "Classes/EngineBridge/Header/QVPageInfoFile.h"
#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/EngineBridge/Header/QVPageTable.h"
#include "Classes/EngineBridge/Header/QVPageWrapper.h"
#include "Classes/EngineBridge/Header/QVTocPointWrapper.h"
#include "Classes/Fiction/Header/ReadingFictionModel.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/ReadingData/Header/RefContent.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingIndexFunctions.h"
#include "Platform/Foundation/Header/NSString.h"

class QVEComicFrameWrapper;
class UIImage;

extern const char* const kNotifyWillRelayoutText;  // "sorvel_notify_will_relayout_text"
extern const char* const kNotifyDidRelayoutText;   // "sorvel_notify_did_relayout_text"
extern const char* const kNotifyCatalogChange;     // "sorvel_notify_catalog_change"

class ReadingViewDataSource : public NSObject, public QVPageTableDelegate, public SyncReadingSource {
  NS_CLASS(ReadingViewDataSource, NSObject)
 public:
  Ref<ReadingViewDataSource> init();
  ~ReadingViewDataSource() override;

  // The file names of the preinstalled sample books.
  static Ref<NSArray> defaultBookFilenames();

  // ---- opening
  // NO on failure; a localized message goes into *error for a missing file
  // and for an unsupported format version. A book that needs a password
  // stays open (bookWrapper()->needPassword()). A start position with a
  // chapter of 0 or more replaces the saved one.
  bool loadBookWithID_path_password_position_error(const Ref<NSString>& bookID,
                                                   const Ref<NSString>& path,
                                                   const Ref<NSString>& password,
                                                   QVFlowPosition position, Ref<NSString>* error);
  bool loadBookWithID_path_error(const Ref<NSString>& bookID, const Ref<NSString>& path,
                                 Ref<NSString>* error);
  bool loadBookWithID_path_password_error(const Ref<NSString>& bookID, const Ref<NSString>& path,
                                          const Ref<NSString>& password, Ref<NSString>* error);
  // Takes a book the caller opened and prepared, as the end of an opening
  // does: settings, writing mode and paginator; the saved position is the
  // book's start.
  void adoptBook_bookID_format(const Ref<QVBookWrapper>& book, const Ref<NSString>& bookID,
                               int32_t format);
  // Stops the paginator and closes the book; also done on going away.
  void closeBook();

  // ---- state
  Ref<NSString> bookID() const { return bookID_; }
  int32_t bookFormat() const { return bookFormat_; }
  Ref<QVBookWrapper> bookWrapper() const { return bookWrapper_; }
  Ref<BookSetting> bookSetting() const { return bookSetting_; }
  Ref<PageBreaker> pageBreaker() const { return pageBreaker_; }
  Ref<QVPageTable> pageTable() const;
  Ref<QVPageBreakEnv> currentPageBreakEnv() const;
  Ref<ReadingFictionModel> fictionDataModel() const { return fictionDataModel_; }
  // For serial fictions opened from a model that already exists.
  void setFictionDataModel(const Ref<ReadingFictionModel>& model) { fictionDataModel_ = model; }
  int64_t curOrientation() const { return curOrientation_; }
  void setCurOrientation(int64_t v) { curOrientation_ = v; }
  Ref<QVBookWrapper> pageTableGetBookWrapper() override { return bookWrapper_; }

  // ---- index rules
  ReadingIndex getIndexType(ReadingIndex index);
  ReadingIndex getBookEndIndex();
  int32_t readingIndexTypeOfFiction(const ReadingIndex& index);
  ReadingIndex getReadingIndexWithFlowPos(const QVFlowPosition& position);
  QVFlowPosition getPositionByPageNumber(const ReadingIndex& index);
  ReadingIndex getIndexByLink(const Ref<QVELinkInfo>& link);
  bool customFirstPage();
  bool skipCoverOnOpen() { return customFirstPage(); }
  bool customLastPage();
  bool firstPageIsCover();
  bool sourcePageHasTitleAndPageNumber();
  bool isFullScreenPage(const ReadingIndex& index);
  bool isFullScreenSpreadPage(const ReadingIndex& index);
  // Type 0, or the book end of a book with its own last page.
  bool indexHasNoPage(const ReadingIndex& index);

  // ---- saved position
  void saveReadingIndex(const ReadingIndex& index);
  ReadingIndex getSaveReadingIndex();
  QVFlowPosition getSavedFlowPosition() const override { return saveReadingIndex_; }
  // What the progress upload reads of the open book.
  Ref<QVBookWrapper> syncBookWrapper() const override { return bookWrapper_; }
  // Two places to switch between: the saved position is added, and entry
  // n becomes the saved position again.
  void addSaveReadingIndexToArray();
  bool copyTempReadingIndexToSaveAt(int64_t n);
  void clearReadingIndexArray();
  int64_t curIndexInArray() const { return curIndexInArray_; }
  Ref<NSArray> readingIndexArray() const { return arrayReadingIndex_; }

  // The book's annotations and position; set before opening.
  Ref<ReadingDataModel> dataModel() const { return dataModel_; }
  void setDataModel(const Ref<ReadingDataModel>& model) { dataModel_ = model; }

  // ---- metadata and flags
  Ref<NSString> getBookTitle() override;
  Ref<NSString> getBookAuthor();
  Ref<NSString> getBookEditor();
  Ref<UIImage> getBookCover();
  Ref<NSString> getChapterIDByChapterIndex(int64_t chapter);
  int64_t getChapterIndexByChapterId(const Ref<NSString>& chapterID);
  bool isSorvelBook();
  bool isFiction() const { return isFictionBook_; }
  bool isTrialBook() const { return isTrialBook_; }
  bool isRecommendedBook() const { return isRecommendedBook_; }
  bool supportSwitchCHT();
  bool supportCustomFont() { return true; }
  bool supportFirstLineIndent();
  bool isVerticalWritingMode() const { return verticalWritingMode_; }
  // Vertical books and horizontal right-to-left ones turn towards the left.
  bool isRightToLeftPageProgression() const { return rightToLeftPages_; }
  bool isComicBook();
  bool supportMediaOverlay();
  bool supportMultiReadingMode() { return bookFormat_ == 2; }
  double currentLineGap();

  // ---- page steps, counts and progress
  ReadingIndex getNextIndexByIndex(const ReadingIndex& index);
  ReadingIndex getPrveIndexByIndex(const ReadingIndex& index);
  bool isTotalPageReady();
  bool allTextPaged() { return isTotalPageReady(); }
  bool allTextPagedBefore(const ReadingIndex& index);
  bool allTextPagedBeforeChapter(int64_t chapter);
  uint64_t getPageCount();
  uint64_t getPageCountForDisplay();
  int64_t getChapterRawIndexByPosition(const QVFlowPosition& position);
  int64_t getChapterPageNumberByPosition(const QVFlowPosition& position);
  int64_t getTotalPageNumberByIndex(const ReadingIndex& index);
  int64_t getTotalPageNumberByPosition(const QVFlowPosition& position);
  Ref<NSString> getTotalPageNumberStringByPosition(const QVFlowPosition& position);
  Ref<NSString> getPageNumberStringByIndex(const ReadingIndex& index);
  Ref<NSString> getPageNumberAndTotalPageStringByIndex(const ReadingIndex& index);
  Ref<NSString> getParseProgressString();
  bool isOddPageNumber(const ReadingIndex& index);
  ReadingIndex getIndexByPercent(double percent);
  double getPercentForReadingIndex(const ReadingIndex& index);
  double getPercentForFlowPosition(const QVFlowPosition& position) override;
  bool isReadingIndexNearBookEnd(const ReadingIndex& index);

  ReadingIndex getNextChapterByIndex(const ReadingIndex& index);
  ReadingIndex getPrveChapterByIndex(const ReadingIndex& index);

  // ---- contents: one flat list of entries in reading order
  Ref<NSArray> chapterList();
  void rebuildChapterList();
  int64_t getChapterCount();
  bool supportChapter() { return getChapterCount() > 0; }
  bool getChapterIsEnable(int64_t entry);
  int64_t getChapterDepthByChapterIndex(int64_t entry);
  Ref<QVTocPointWrapper> getTocPointByChapterIndex(int64_t entry);
  Ref<NSArray> topLevelChapters();
  Ref<NSString> getChapterNameByChapterIndex(int64_t entry);
  Ref<NSString> getChapterPageStringByChapterIndex(int64_t entry);
  // The entry's start; with an anchor out-parameter the anchor is resolved.
  QVFlowPosition getFlowPositionByChapterIndex_anchor(int64_t entry, Ref<NSString>* anchor);
  ReadingIndex getIndexByChapterIndex(int64_t entry) { return getIndexByChapterIndex_parsedOnly(entry, false); }
  ReadingIndex getIndexByChapterIndex_parsedOnly(int64_t entry, bool parsedOnly);
  int64_t getChapterIndexByCompareFlowPosition(const QVFlowPosition& position);
  int64_t getTocIndexByFlowPosition(const QVFlowPosition& p) { return getChapterIndexByCompareFlowPosition(p); }
  int64_t getChapterIndexByChapterNumber_andFlowPosition(int64_t chapter, const QVFlowPosition& position);
  int64_t getChapterIndexByFlowPosition(const QVFlowPosition& position);
  int64_t getChapterIndexByPageNumber(const ReadingIndex& index);
  Ref<NSString> getChapterNameByPageNumber_hideOnChapterStart_isHidden(const ReadingIndex& index, bool hide,
                                                                       bool* isHidden);
  Ref<NSString> getChapterNameByChapterNumber_flowPosition_hideOnChapterStart_isHidden(
      int64_t chapter, const QVFlowPosition& position, bool hide, bool* isHidden);
  Ref<NSString> getChapterNameByCompareFlowPosition_hideOnChapterStart_isHidden(
      const QVFlowPosition& position, bool hide, bool* isHidden);
  // The total page number of every entry, in list order: (NO, nil) before
  // pagination, (YES, nil) without entries. Runs on a background queue.
  void asyncGetTocPageNumberWithCompletion(std::function<void(bool, const Ref<NSArray>&)> completion);
  bool supportCreateCatalog();
  // Builds a plain-text book's catalog aside and swaps it in under the
  // render lock (it runs on a background queue).
  bool autoCreateCatalog();
  bool deleteCatalogByIndex(int64_t entry);
  bool resetToc();
  void notifyCatalogChange();

  // ---- serial chapters
  // Makes the open serial read the given chapters again from their files;
  // nothing for another serial's id.
  void redirectChapters_withFictionId(const Ref<NSArray>& chapterIDs, const Ref<NSString>& fictionID);
  // Takes over a changed chapter list: those chapters are paginated again.
  void resetFictionTocInfo(const Ref<NSArray>& chapters);

  // ---- layout and pages
  void layoutWithFontSize_andRect(double fontSize, CGRect rect);
  void layoutWithRect(CGRect rect) { layoutWithFontSize_andRect(0, rect); }
  void layoutWithFontSize(double fontSize) { layoutWithFontSize_andRect(fontSize, curLayoutRect_); }
  CGRect getCurLayoutRect() const { return curLayoutRect_; }
  double curFontSize() const { return curFontSize_; }
  void setPageBreakStopFlag(bool stop);
  void clearAndRestartPageBreaker();
  // Repaginates after the fonts changed; the body font's answer.
  bool resetFontFamilyAndRestartPageBreak();
  void clearCache();
  void setCachedPageIndex(const ReadingIndex& index);
  void cacheAdjacentPage(const ReadingIndex& index);
  Ref<QVPageWrapper> getPage(const ReadingIndex& index);
  Ref<UIImage> getImageByIndex_scale_bounds_isError(const ReadingIndex& index, double scale,
                                                    CGRect bounds, bool* isError);
  Ref<UIImage> coverPageImageWithTitle();
  double getPageAspectRatioForIndex(const ReadingIndex& index);
  void aquireRenderLock();
  // Frees an index's cached page on a background queue, under the lock.
  void clearPageByReadingIndex(const ReadingIndex& index);
  // ---- page content
  // The page text and each character's flow position (both nil without a page).
  void getTextContent_positions_byPageIndex(Ref<NSString>* text, Ref<NSArray>* positions,
                                            const ReadingIndex& index);
  // The quote of a bookmark on the page: trimmed, at most 60 units (ASCII
  // counts half).
  Ref<NSString> getWholeTextByPageIndex(const ReadingIndex& index);
  // The part of [start, end] on the page; start and end are moved to the
  // page's share and *isEnd says whether the range ends here. Nil without
  // a page.
  Ref<QVETextContentData> getContentDataByPageIndex_startPos_endPos_isEnd(const ReadingIndex& index,
                                                                         QVFlowPosition* start,
                                                                         QVFlowPosition* end, bool* isEnd);
  Ref<QVELinkInfo> hitTestLinkForIndex_atPoint(const ReadingIndex& index, CGPoint point);
  static CGRect zoomInBoundingBox(CGRect r) { return CGRectMake(r.origin.x - 10, r.origin.y - 10, r.size.width + 20, r.size.height + 20); }
  static CGRect zoomOutBoundingBox(CGRect r) { return CGRectMake(r.origin.x + 10, r.origin.y + 10, r.size.width - 20, r.size.height - 20); }
  // The book's digests that overlap the page, nil when none.
  Ref<NSArray> getDigestByPageIndex(const ReadingIndex& index);
  // Text under a point and between two points (empty data without a page).
  Ref<QVETextContentData> getContentDataByPageIndex_point(const ReadingIndex& index, CGPoint point);
  Ref<QVETextContentData> getContentDataByPageIndex_startPoint_endPoint_strictMode(const ReadingIndex& index,
                                                                                  CGPoint start, CGPoint end,
                                                                                  bool strict);
  // Footnotes within 10 points of their box win over the page's objects;
  // nil without a page, object type -1 when nothing is hit.
  Ref<QVEHitTestObjectInfo> hitTestForIndex_atPoint(const ReadingIndex& index, CGPoint point);

  // ---- a page's interactive elements (nil without a page or when none)
  id getGifWrapperForIndex_startPos(const ReadingIndex& index, const QVFlowPosition& position);
  Ref<NSArray> getInteractiveImageForIndex(const ReadingIndex& index);
  Ref<NSArray> getMediaForIndex(const ReadingIndex& index);
  Ref<NSArray> getGalleryForIndex(const ReadingIndex& index);
  Ref<NSArray> getImgBlockForIndex(const ReadingIndex& index);
  Ref<NSArray> getPreBlockForIndex(const ReadingIndex& index);
  // The n-th element of its kind on the page, counted from 0.
  id getGalleryForIndex_andElementIndex(const ReadingIndex& index, int64_t n);
  id getImageBlockForIndex_andElementIndex(const ReadingIndex& index, int64_t n);
  // The n-th image block's callouts when it is a multi-callout image.
  id getMultiCalloutForIndex_andElementIndex(const ReadingIndex& index, int64_t n);
  // The n-th code block drawn as a picture in the user's theme.
  Ref<UIImage> getPreBlockImageForPage_index(const ReadingIndex& index, int64_t n);
  // Unpacks a zipped resource of the book through "<book id>.zip" in the
  // temporary folder; the answer is the page to open, nil when the book
  // cannot. The path and flag given are not used.
  Ref<NSString> extractFilesWithUrl_to_unzip(const Ref<NSString>& url, const Ref<NSString>& path, bool unzip);

  // ---- narration clips (QVESmilParInfo), cached per chapter
  Ref<NSArray> getMediaOverlaysForChapter(int64_t chapter);
  bool flowPositionIsInMediaOverlay(const QVFlowPosition& position);
  // The first clip of the first position's chapter overlapping the range
  // (either order), -1 when none.
  int64_t getMediaOverlaysBetweenPosition_andPosition(QVFlowPosition a, QVFlowPosition b);
  int64_t firstMediaOverlaysForIndex(const ReadingIndex& index);
  bool page_containsMediaOverlay(const ReadingIndex& index, int64_t clip);
  std::vector<CGRect> getRectsOfMediaOverlay_startPos_endPos(const ReadingIndex& index, QVFlowPosition start,
                                                             QVFlowPosition end);
  int64_t getChapterForNextMediaOverlay_isNext(int64_t chapter, bool next);

  // ---- comic frames, numbered book-wide from 0
  int64_t hitTestComicFrameForIndex_atPoint_boundaryOnPage(const ReadingIndex& index, CGPoint point,
                                                           CGRect* boundary);
  bool hasComicFrame_forReadingIndex_boundaryOnPage(int64_t frame, const ReadingIndex& index, CGRect* boundary);
  int64_t firstComicFrameForIndex(const ReadingIndex& index);
  QVFlowPosition getFlowPositionByComicFrame(int64_t frame);
  int64_t getNearestComicFrameFromChapter(int64_t chapter);
  // What the comic frame view asks.
  int64_t comicFrameViewTotalFrameCount();
  Ref<UIImage> comicFrameViewGetImageForFrame(int64_t frame);
  CGRect comicFrameViewGetRectForFrame(int64_t frame);
  bool comicFrameViewCompareImageForFrame_andFrame(int64_t a, int64_t b);

  // The crop a fixed PDF page is cut with.
  CGRect pageCropForPageIndex(int64_t pageIndex);

  // What the paginator's copy of the book is told before a step; set
  // before the first layout to replace the default (font size and box).
  void setPageBreakerHooks(PageBreakerHooks hooks) { hooks_ = std::move(hooks); }

 private:
  void prepareElementsOfPage(const Ref<QVPageWrapper>& page, const ReadingIndex& index);
  void pageRange(const ReadingIndex& index, QVFlowPosition* start, QVFlowPosition* end);
  Ref<QVEComicFrameWrapper> comicFrame(int64_t frame);
  bool isReflow() const;
  bool isPDFFixed() const { return bookFormat_ == 2 && !isReflow(); }
  bool isPDFReflow() const { return bookFormat_ == 2 && isReflow(); }
  bool isTXT() const { return bookFormat_ == 1; }
  bool isEPUB() const { return bookFormat_ == 3; }
  bool isPageTableZoneFormat() const { return isTXT() || isPDFReflow(); }
  bool tableParsed();
  ReadingIndex bookEndUnlessTxtRule4(ReadingIndex index);
  Ref<NSString> convertedText(const Ref<NSString>& text);
  void makePageBreaker();
  // The page-info file: kept for text, EPUB and reflowed PDF books without
  // image segments.
  bool needSavePageTable() const;
  static QVPageInfoSettings pageInfoSettings(const Ref<QVBookWrapper>& book, const Ref<NSString>& bookID);
  void addSupportedPageTables();
  void loadPageInfo();
  // On the paginator's queue: touches nothing of the data source.
  static void savePageInfo(const Weak<PageBreaker>& breaker, const Ref<NSString>& bookID);
  int64_t entryOfChapterNumber(int64_t chapter, const QVFlowPosition& position);
  Ref<NSMutableArray> buildChapterList();
  Ref<NSMutableArray> chapterList_;
  Ref<ReadingDataModel> dataModel_;
  int64_t curIndexInArray_ = 0;
  Ref<NSMutableArray> arrayReadingIndex_;

  CGRect curLayoutRect_ = CGRectZero;
  double curFontSize_ = 0;
  // Raised by every relayout and by closing, so that contents page numbers
  // counted for an earlier layout are not handed out.
  std::atomic<uint64_t> layoutGeneration_{0};
  bool isTrialBook_ = false;
  bool isRecommendedBook_ = false;
  bool isFictionBook_ = false;
  int32_t bookFormat_ = 3;
  bool verticalWritingMode_ = false;
  bool rightToLeftPages_ = false;
  id renderLock_;
  Ref<QVBookWrapper> bookWrapper_;
  int64_t curOrientation_ = 0;
  Ref<PageBreaker> pageBreaker_;
  Ref<QVPageTable> pageTable_;
  Ref<BookSetting> bookSetting_;
  Ref<QVPageBreakEnv> currentPageBreakEnv_;
  Ref<ReadingFictionModel> fictionDataModel_;
  Ref<NSString> bookID_;
  QVFlowPosition saveReadingIndex_;
  PageBreakerHooks hooks_;
  bool hooksGiven_ = false;
  std::mutex clipsMutex_;
  // Chapter -> its clips; nil kept for a chapter without any.
  std::map<int64_t, Ref<NSArray>> chapterMediaOverlays_;
};
