// The view of an open book: a short row of reading panels (previous,
// current, next; six in a reflowed two-page spread) that turn, reload,
// scroll continuously and zoom. The reading controller is its data source
// and delegate. Main thread.
#pragma once

#include "Classes/Reader/View/Header/PinchStep.h"

#include <functional>

#include "Classes/Fiction/Header/ReadingFictionPage.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingIndexFunctions.h"
#include "Classes/Reader/View/Header/ReadingPanel.h"
#include "Classes/Reader/Viewer/Header/QVReadingImageModel.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Platform/Foundation/Header/NSRunLoop.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIPageViewController.h"

class ReadingView;
class ReadingFictionDatasource;
class DigestModel;
class BackViewController;
class QVReadingPageViewController;


enum ReadingTurnStyle : int32_t { kReadingTurnSlide = 0, kReadingTurnFade = 1, kReadingTurnJump = 2 };

// The reading controller as delegate. Every member is answered by the
// controller; the defaults are the zero answers.
class ReadingViewDelegate : public virtual NSProtocol {
 public:
  virtual void readingViewDidEndBookmarkEdit_isFirstPage(bool, bool) {}
  virtual void readingView_didFreePageAtReadingIndex(const Ref<ReadingView>&, const ReadingIndex&) {}
  virtual void readingViewDidSelectUpgradeFull() {}
  virtual void readingViewPanPageAtState_point(int64_t, CGPoint) {}
  virtual bool readingViewClearAll() { return false; }
  virtual bool readingViewMediaPlaying() { return false; }
  virtual void readingView_gotoBuyFullFiction(const Ref<ReadingView>&, int64_t) {}
  virtual void readingView_autoPayFictionChapter_chapterPrice(const Ref<ReadingView>&, int64_t, int64_t) {}
  virtual void readingView_rechargeChapter_chapterPrice(const Ref<ReadingView>&, int64_t, int64_t) {}
  virtual void readingView_rechargeFullWithPrice(const Ref<ReadingView>&, int64_t) {}
  virtual void readingView_buyFictionChapter_chapterPrice_autoPayNextStatus_defaultUserConform(const Ref<ReadingView>&,
                                                                                             int64_t, int64_t, int64_t,
                                                                                             bool) {}
  virtual void readingView_didFictionGotoBuy(const Ref<ReadingView>&, const Ref<ReadingPanelPage>&) {}
  virtual void readingView_didFictionGotoDownload(const Ref<ReadingView>&, const Ref<ReadingPanelPage>&) {}
};

// The reading controller as data source. Objects of kinds the view only
// passes on (GIF sources, element records, hit results) are plain ids.
class ReadingViewDataSourceDelegate : public virtual NSProtocol {
 public:
  using V = const Ref<ReadingView>&;
  using I = const ReadingIndex&;
  virtual bool readingView_isFullSrceen(V, I) { return false; }
  virtual std::string currentBookId() { return {}; }
  virtual bool isFictionBook() { return false; }
  virtual bool isTrialBook() { return false; }
  virtual bool isRecommendedBook() { return false; }
  virtual bool isStoreSorvelBook() { return false; }
  virtual bool isVerticalWritingMode() { return false; }
  // The order of the pages; vertical books progress right to left.
  virtual bool isRightToLeftPageProgression() { return isVerticalWritingMode(); }
  virtual bool isContinousPage() { return false; }
  virtual bool showTitleAndPageNumber() { return false; }
  virtual bool showBatteryAndDate() { return false; }
  virtual Ref<BookSetting> readingViewBookSetting() { return nullptr; }
  virtual void setCachedPageIndex(I) {}
  virtual void readingView_cacheAdjacentPage(V, I) {}
  virtual ReadingIndex readingView_getNextPageNumber(V, I) { return ReadingIndexNone(); }
  virtual ReadingIndex readingView_getPrevPageNumber(V, I) { return ReadingIndexNone(); }
  virtual std::string readingView_bookNameForIndex(V, I) { return {}; }
  // The direction of the book's text for its title and chapter names:
  // 0 left to right, 1 right to left, -1 none (their first strong letter's).
  virtual int64_t readingViewTitleDirection(V) { return -1; }
  virtual std::string readingView_chapterNameForIndex_hideOnChapterStart_isHidden(V, I, bool, bool* hidden) {
    if (hidden) *hidden = false;
    return {};
  }
  virtual std::string readingView_pageStringForIndex(V, I) { return {}; }
  virtual std::string readingViewParseProgressString(V) { return {}; }
  virtual bool readingViewAllPaged(V) { return false; }
  virtual bool readingView_allPagedBefore(V, I) { return false; }
  virtual bool readingView_isOddPageNumber(V, I) { return false; }
  virtual Ref<UIImage> readingView_imageForIndex_scale_bounds_isError(V, I, double, CGRect, bool* isError) {
    if (isError) *isError = false;
    return nullptr;
  }
  virtual Ref<UIImage> readingView_textRangeImageForIndex_fromPositionStart_toPositionEnd_withColor_locationOnPage(
      V, I, const QVFlowPosition&, const QVFlowPosition&, const Ref<UIColor>&, CGPoint*) {
    return nullptr;
  }
  virtual id readingView_gifWrapperForIndex_startPos(V, I, const QVFlowPosition&) { return nullptr; }
  virtual Ref<NSArray> readingView_interactiveImageForIndex(V, I) { return nullptr; }
  virtual Ref<NSArray> readingView_mediaForIndex(V, I) { return nullptr; }
  virtual Ref<NSArray> readingView_galleryForIndex(V, I) { return nullptr; }
  virtual Ref<NSArray> readingView_imgBlockForIndex(V, I) { return nullptr; }
  virtual Ref<NSArray> readingView_preBlockForIndex(V, I) { return nullptr; }
  virtual id readingView_galleryForIndex_andElementIndex(V, I, int64_t) { return nullptr; }
  virtual id readingView_getMultiCalloutForIndex_andElementIndex(V, I, int64_t) { return nullptr; }
  virtual id readingView_getSelectRectByIndex_point(V, I, CGPoint) { return nullptr; }
  virtual id readingView_getSelectRectByIndex_beginPoint_endPoint_strictMode(V, I, CGPoint, CGPoint, bool) {
    return nullptr;
  }
  virtual id readingView_atPageIndex_hitTestPoint(V, I, CGPoint) { return nullptr; }
  virtual id readingView_atPageIndex_hitLinkPoint(V, I, CGPoint) { return nullptr; }
  virtual int64_t readingView_atPageIndex_hitComicFrame_boundaryOnPage(V, I, CGPoint, CGRect*) { return -1; }
  virtual bool readingView_hasComicFrame_forReadingIndex_boundaryOnPage(V, int64_t, I, CGRect*) { return false; }
  virtual bool readingView_indexIsMarked_doublePage(V, I, bool) { return false; }
  virtual int64_t readingView_firstComicFrameForIndex_doublePage(V, I, bool) { return -1; }
  virtual int64_t readingView_firstMediaOverlaysForIndex(V, I) { return -1; }
  virtual bool readingView_page_containsMediaOverlay(V, I, int64_t) { return false; }
  virtual Ref<NSArray> readingView_getDigestByPageIndex(V, I) { return nullptr; }
  virtual std::vector<CGRect> readingView_getRectsByIndex_beginPos_endPos_isEnd(V, I, const QVFlowPosition&,
                                                                               const QVFlowPosition&, bool* isEnd) {
    if (isEnd) *isEnd = false;
    return {};
  }
  virtual bool readingViewSupportChapter() { return false; }
  virtual bool readingViewCustomLastPage() { return false; }
  virtual double readingViewCurrentLineGap() { return 0; }
  virtual double readingView_pageAspectRatioForIndex(V, I) { return 0; }
  virtual void readingViewAquireRenderLock() {}
  virtual Ref<UIColor> readingViewGetOverlayHighlightColor() { return nullptr; }
  virtual bool isFullscreenSpread(const Ref<ReadingPanelPage>&) { return false; }
};

class ReadingView : public UIView,
                    public ReadingPanelDelegate,
                    public ReadingFictionPageDelegate,
                    public ReadingFictionPageDatasource,
                    public QVReadingImageDataSource {
  NS_CLASS(ReadingView, UIView)
 public:
  Ref<ReadingView> initWithFrame(CGRect frame) { return initWithFrame_delegate_dataSourceDelegate_fictionDatasource(frame, {}, {}, {}); }
  Ref<ReadingView> initWithFrame_delegate_dataSourceDelegate_fictionDatasource(
      CGRect frame, const Weak<ReadingViewDelegate>& delegate, const Weak<ReadingViewDataSourceDelegate>& dataSource,
      const Weak<ReadingFictionDatasource>& fiction);
  ~ReadingView() override;
  void addNotify();
  void removeNotify();

  // Plain state.
  Ref<ReadingViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<ReadingViewDelegate>& d) { delegate_ = d; }
  Ref<ReadingViewDataSourceDelegate> dataSourceDelegate() const { return dataSource_.lock(); }
  void setDataSourceDelegate(const Weak<ReadingViewDataSourceDelegate>& d) { dataSource_ = d; }
  Ref<ReadingFictionDatasource> fictionDatasource() const { return fiction_.lock(); }
  void setFictionDatasource(const Weak<ReadingFictionDatasource>& f) { fiction_ = f; }
  const Ref<UIView>& panelContainer() const { return panelContainer_; }
  const std::vector<Ref<ReadingPanel>>& panels() const { return panels_; }
  std::vector<Ref<ReadingPanel>>& mutablePanels() { return panels_; }
  bool doubleColumn() const { return doubleColumn_; }
  void setDoubleColumn(bool d) { doubleColumn_ = d; }
  bool pageViewDoubleColumn() const { return pageViewDoubleColumn_; }
  void setPageViewDoubleColumn(bool d) { pageViewDoubleColumn_ = d; }
  // The reflow page view controller, kept as a view controller here; its
  // owner side is built with the controller.
  const id& readViewPageController() const { return readViewPageController_; }
  void setReadViewPageController(const id& c) { readViewPageController_ = c; }
  const Ref<ReadingPanel>& tempPanel() const { return tempPanel_; }
  void setTempPanel(const Ref<ReadingPanel>& p) { tempPanel_ = p; }
  uint64_t flipDirectionType() const { return flipDirectionType_; }
  void setFlipDirectionType(uint64_t t) { flipDirectionType_ = t; }
  CGPoint continousPageOffset() const { return continousPageOffset_; }
  void setContinousPageOffset(CGPoint p) { continousPageOffset_ = p; }
  CGSize allPanelSize() const { return allPanelSize_; }
  bool canAnimation() const { return canAnimation_; }
  void setCanAnimation(bool c) { canAnimation_ = c; }
  bool isAutoPage() const { return isAutoPage_; }
  void setIsAutoPage(bool a);
  bool isPaused() const { return isPaused_; }
  void setIsPaused(bool p) { isPaused_ = p; }
  void setIsSyncing(bool syncing);
  bool isSyncing() const { return isSyncing_; }
  const Ref<UIImageView>& bookmarkTipViewPointer() const { return bookmarkTipViewPointer_; }
  const Ref<ReadingPanelPage>& curLoadingPage() const { return curLoadingPage_; }
  void setCurLoadingPage(const Ref<ReadingPanelPage>& p) { curLoadingPage_ = p; }
  const Ref<UIView>& lastCustomPage() const { return lastCustomPage_; }
  void setLastCustomPage(const Ref<UIView>& v) { lastCustomPage_ = v; }
  const Ref<UIView>& beginSign() const { return beginSign_; }
  const Ref<UIView>& endSign() const { return endSign_; }
  double pageZoomScale() const { return pageZoomScale_; }
  CGPoint pageBoundsOffset() const { return pageBoundsOffset_; }
  double panelGap() const { return panelGap_; }
  double twoFingerGestureScale() const { return pinch_.scale; }

  // Slots and indexes.
  size_t expectedPanelCount() const;
  bool shouldPageViewController() const;
  Ref<ReadingPanel> curPanel() const;
  std::vector<Ref<ReadingPanel>> curPanels() const;
  Ref<ReadingPanel> curLeftReadingPanel() const;
  Ref<ReadingPanel> curRightReadingPanel() const;
  ReadingIndex curReadingIndex() const;
  ReadingIndex nextReadingIndex() const;
  ReadingIndex curLeftReadingIndex() const;
  ReadingIndex curRightReadingIndex() const;
  bool currentPageContainsReadingIndex(const ReadingIndex& index);
  bool nextPageContainsReadingIndex(const ReadingIndex& index);
  bool pageContainsReadingIndex_firstIndex(const ReadingIndex& index, const ReadingIndex& first);
  bool currentPageIsMarkedIsLeftPage(bool isLeft);
  int64_t getFirstMediaOverlayAndChapter(int64_t* chapter);
  bool currentPageHasMediaOverlay();
  bool currentPageContainsMediaOverlay_forChapter(int64_t clip, int64_t chapter);
  bool currentPageHasComicFrame();
  int64_t firstComicFrame();
  bool isFirstPageNow() const;
  bool isLastPageNow() const;

  // Turns.
  bool turnPageToNext_locked(bool toNext, bool locked);
  bool turnPageToNext_withStyle_andTime_locked(bool toNext, int32_t style, double time, bool locked);
  bool pageDown_andTime_locked(int32_t style, double time, bool locked) {
    return turnPageToNext_withStyle_andTime_locked(true, style, time, locked);
  }
  bool pageUp_andTime_locked(int32_t style, double time, bool locked) {
    return turnPageToNext_withStyle_andTime_locked(false, style, time, locked);
  }
  bool pageDown_locked(int32_t style, bool locked) { return pageDown_andTime_locked(style, 0.3, locked); }
  bool pageUp_locked(int32_t style, bool locked) { return pageUp_andTime_locked(style, 0.3, locked); }

  // Reflow turning on the page view controller.
  void initPanelsWithIndex(const ReadingIndex& index);
  void addReadPageViewController();
  void flipReadPageWithNext_WithAnimation(bool next, bool animated);
  void stopCurVideo();
  Ref<QVReadingPageViewController> readingPageViewController() const;
  Ref<UIViewController> pageViewController_viewControllerBeforeViewController(const Ref<UIPageViewController>& pvc, const Ref<UIViewController>& vc);
  Ref<UIViewController> pageViewController_viewControllerAfterViewController(const Ref<UIPageViewController>& pvc, const Ref<UIViewController>& vc);
  void pageViewController_willTransitionToViewControllers(const Ref<UIPageViewController>& pvc, const Ref<NSArray>& controllers);
  void pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted(const Ref<UIPageViewController>& pvc, bool finished, const Ref<NSArray>& previous, bool completed);
  void scrollViewDidEndDragging_willDecelerate(const Ref<UIScrollView>& scroll, bool decelerate);
  bool QVPageViewControllerTapGesture_shouldReceiveTouch(const Ref<UIGestureRecognizer>& r, const Ref<UITouch>& touch);
  bool QVPageViewControllerPanGesture_shouldReceiveTouch(const Ref<UIGestureRecognizer>&, const Ref<UITouch>&) { return true; }
  bool backPageHasLoad() const { return backPageHasLoad_; }
  void setBackPageHasLoad(bool b) { backPageHasLoad_ = b; }
  bool pageDataLoading() const { return pageDataLoading_; }
  void setpageDataLoading(bool b) { pageDataLoading_ = b; }
  const id& currentHitTestInfo() const { return currentHitTestInfo_; }
  void setCurrentHitTestObjectInfo(const id& info) { currentHitTestInfo_ = info; }
  Ref<BackViewController> getBackController();
  bool testCalleryGuestureWtihInfo_WithLocalPoint_WithSwipLeft(const id& info, CGPoint point, bool left);
  bool pageViewISCalleryGuestrueWithSwipLeft(bool left);

  // Reloads.
  void reloadDataAtPageNumber(const ReadingIndex& index) { reloadDataAtPageNumber_isAsync(index, true); }
  void reloadDataAtPageNumber_isAsync(const ReadingIndex& index, bool isAsync);
  void reloadDataAtPageNumber_isAsync_scale_offset(const ReadingIndex& index, bool isAsync, double scale, CGPoint offset);
  void reloadDataAtPageNumber_isAsync_fadeStyle(const ReadingIndex& index, bool isAsync, int32_t fadeStyle) {
    reloadDataAtPageNumber_isAsync_fadeStyle_scale_offset(index, isAsync, fadeStyle, nullptr, nullptr);
  }
  void reloadDataAtPageNumber_isAsync_fadeStyle_scale_offset(const ReadingIndex& index, bool isAsync, int32_t fadeStyle,
                                                           const double* scale, const CGPoint* offset);
  void reloadPagesAsNormalAtPageNumber(const ReadingIndex& index);

  // Panels.
  void addReadingPanel_byReadingIndex_prve(const Ref<ReadingPanel>& panel, const ReadingIndex& index, bool prve);
  void removeReadingPanel(const Ref<ReadingPanel>& panel);

  // GIFs and media.
  void gifStopAnimating();
  void gifStartAnimating();
  void gifPauseAnimating();
  void gifResumeAnimating();
  void mediaRestoreDefault();

  // Other.
  void shakeMainPanel();
  static void shakeView(const Ref<UIView>& view, double duration, double maxDistance, int times);
  Ref<UIView> nextDisplayView();
  void clearNextDisplayView();
  // For a closing book: lets go of the pictures of panels not on screen
  // (the neighbours of the page shown); a panel shown again reloads.
  void releaseUnshownPageImages();
  void drawRect(CGRect) override {}

  // Relayout, continuous scroll and zoom.
  void onUpdateUserPageLayout();
  void reLayoutWithAnimateTime_withOffset_reLayoutPanel_withCompletion(double time, CGPoint offset, bool relayoutPanels,
                                                                     std::function<void()> completion);
  void reLayoutWithAnimateTime_withLength_reLayoutPanel_withCompletion(double time, double length, bool relayoutPanels,
                                                                     std::function<void()> completion);
  void reLayoutWithAnimateTime_withLength(double time, double length) {
    reLayoutWithAnimateTime_withLength_reLayoutPanel_withCompletion(time, length, false, nullptr);
  }
  void reLayoutWithAnimateTime_withLength_withCompletion(double time, double length, std::function<void()> completion) {
    reLayoutWithAnimateTime_withLength_reLayoutPanel_withCompletion(time, length, false, std::move(completion));
  }
  void reLayoutWithAnimateTime_withOffset(double time, CGPoint offset) {
    reLayoutWithAnimateTime_withOffset_reLayoutPanel_withCompletion(time, offset, false, nullptr);
  }
  void reLayoutWithAnimated(bool animated) { reLayoutWithAnimateTime_withLength(animated ? 0.3 : 0, 0); }
  void hiddenLayoutToNext(bool toNext);
  CGRect currentPanelBoundsWithOffset(CGPoint point);
  void updateAllPanelSize();
  CGSize allPanelSizeForScale(double scale) const;
  void makePanelAtPointAsCurrent(CGPoint point);
  void normalizeContinousLayout();
  bool normalizeContinousLayoutWithFrames(const std::vector<CGRect>& frames);
  void onTwoFingerGesture(const Ref<UIGestureRecognizer>& gesture);
  void onDoubleTapGesture(const Ref<UIGestureRecognizer>& gesture);
  void selfOnTwoFingerGesture(const Ref<UIGestureRecognizer>& gesture);
  void selfOnDoubleTapGesture(const Ref<UIGestureRecognizer>& gesture);
  CGAffineTransform transformForScale_offset(double scale, CGPoint offset) const;
  CGPoint normalizeOffset_byScale(CGPoint offset, double scale) const;
  CGPoint normalizeScrollOffset(CGPoint offset) const;
  void animateZoomPageToScale_beginPoint_endPoint(double scale, CGPoint begin, CGPoint end);
  void zoomPageWithScale_offset_redraw(double scale, CGPoint offset, bool redraw);
  void makePageVisible_rect(const Ref<UIView>& view, CGRect rect);
  void updatePageBoundsOffset();

  // Panel delegate.
  bool isFullscreenSpread(const Ref<ReadingPanelPage>& page) override;
  bool isFullscreenPage(const Ref<ReadingPanelPage>& page) override;
  bool isCustomLastPage(const Ref<ReadingPanelPage>& page) override;
  bool isShowBatteryAndDate(const Ref<ReadingPanelPage>& page) override;
  bool readingPanelIsVerticalWritingMode() override;
  double readingPanelCurrentLineGap() override;
  void readingPanelPanPageAtState_point(int64_t state, CGPoint point) override;
  CGPoint readingPanelPanOffset() override;
  double readingPanel_pageAspectRatioForIndex(const Ref<ReadingPanel>& panel, const ReadingIndex& index) override;
  void readingPanel_didZoomPageToScale(const Ref<ReadingPanel>& panel, double scale) override;
  void readingPanel_didScrollToOffset(const Ref<ReadingPanel>& panel, CGPoint offset) override;
  void readingPanelMoved(const Ref<ReadingPanel>& panel) override;

  // Page texts, marks and tips.
  void showPanelText(const Ref<ReadingPanel>& panel);
  void refreshPageNumber();
  void refreshDigests();
  void didBookMarkChange();
  bool showTitles() const { return true; }
  void setShowTitles(bool show);
  Ref<UIView> bookmarkTipView();
  void setBookMarkTipState_animated(int32_t state, bool animated);

  // Page loading, special pages and element viewers.
  void tryLoadAllImageWithAsync(bool isAsync);
  bool loadSpecialReadingPage_isLastPage(const Ref<ReadingPanelPage>& page, bool isLast);
  void loadImageForReadingPageSync_isLastPage(const Ref<ReadingPanelPage>& page, bool isLast);
  void loadImageForReadingPageAsync_isLastPage(const Ref<ReadingPanelPage>& page, bool isLast);
  void loadImagesForReadingPage(const Ref<ReadingPanelPage>& page);
  void loadGalleryForReadingPage(const Ref<ReadingPanelPage>& page);
  void loadImgBlocksForReadingPage(const Ref<ReadingPanelPage>& page);
  void loadGifsForReadingPage_withImages(const Ref<ReadingPanelPage>& page, const Ref<NSArray>& images);
  void loadSpreadImageForReadingPage_withImages(const Ref<ReadingPanelPage>& page, const Ref<NSArray>& images);
  void loadInterativeImageForReadingPage_withImages(const Ref<ReadingPanelPage>& page, const Ref<NSArray>& images);
  void loadMediasForReadingPage(const Ref<ReadingPanelPage>& page);
  void loadPreBlocksForReadingPage(const Ref<ReadingPanelPage>& page);
  void onSelectUpgradeFull(const id& sender);
  // The serial chapter page's data source: the serial's answers.
  Ref<NSString> fictionBookID(const Ref<ReadingFictionPage>& page) override;
  Ref<NSString> fictionBooName(const Ref<ReadingFictionPage>& page) override;
  Ref<NSString> readingFictionPage_fictionChapterIDByIndex(const Ref<ReadingFictionPage>& page, int64_t index) override;
  Ref<NSString> readingFictionPage_fictionChapterNameByIndex(const Ref<ReadingFictionPage>& page, int64_t index) override;
  int64_t readingFictionPage_fictionPriceByIndex(const Ref<ReadingFictionPage>& page, int64_t index) override;
  int64_t balanceInReadingFictionPage(const Ref<ReadingFictionPage>& page) override;
  int64_t specialPriceInReadingFictionPage(const Ref<ReadingFictionPage>& page) override;
  int32_t readingFictionPage_fictionStatusByIndex(const Ref<ReadingFictionPage>& page, int64_t index) override;
  bool readingFictionPage_fictionChapterNeedAutoPay(const Ref<ReadingFictionPage>& page, int64_t index) override;
  // Its requests, passed on to the reading controller.
  void readingFictionPage_buyChapterWithPrice_autoPayNextStatus_defaultUserConform(const Ref<ReadingFictionPage>& page,
                                                                                  int64_t price, int32_t status,
                                                                                  bool conform) override;
  void readingFictionPage_autoPayChapterWithPrice(const Ref<ReadingFictionPage>& page, int64_t price) override;
  void readingFictionPage_rechargeChapterPrice(const Ref<ReadingFictionPage>& page, int64_t price) override;
  void readingFictionPage_gotoBuyFullFiction(const Ref<ReadingFictionPage>& page, int64_t price) override;
  void readingFictionPage_rechargeFullFiction(const Ref<ReadingFictionPage>& page, int64_t price) override;
  void fictionGotoBuy(const Ref<ReadingFictionPage>& page) override;
  void fictionGotoDownload(const Ref<ReadingFictionPage>& page) override;
  void fictionRetryDownload(const Ref<ReadingFictionPage>& page) override;
  // Temporary highlight and digests.
  static constexpr NSInteger kHighLightViewTag = 209385610;
  void highLightWithBeginPos_endPos_makeVisible_style(const QVFlowPosition& begin, const QVFlowPosition& end,
                                                      bool makeVisible, int32_t style);
  void highLightWithBeginPos_endPos(const QVFlowPosition& b, const QVFlowPosition& e) {
    highLightWithBeginPos_endPos_makeVisible_style(b, e, true, 0);
  }
  void highLightWithBeginPos_endPos_style(const QVFlowPosition& b, const QVFlowPosition& e, int32_t style) {
    highLightWithBeginPos_endPos_makeVisible_style(b, e, true, style);
  }
  void highLightWithBeginPos_endPos_makeVisible(const QVFlowPosition& b, const QVFlowPosition& e, bool visible) {
    highLightWithBeginPos_endPos_makeVisible_style(b, e, visible, 0);
  }
  void reHighLightString();
  void highLightNothing();
  bool isHighLightString() const { return isHighLightString_; }
  const QVFlowPosition& highLightBeginPos() const { return highLightBeginPos_; }
  const QVFlowPosition& highLightEndPos() const { return highLightEndPos_; }
  bool isHighLightStringOnCurrentPage() const;
  void loadDigestAndNotes(const Ref<ReadingPanelPage>& page);
  void readingPage_addDigest(const Ref<ReadingPanelPage>& page, const Ref<DigestModel>& digest);
  void addDigestModel(const Ref<DigestModel>& digest);
  void removeDigestModel(const Ref<DigestModel>& digest);
  CGRect getRectByDigestModel(const Ref<DigestModel>& digest) const;
  void fadeOutTempView();

  // Selection.
  enum SelectPageState : int32_t { kSelectNone = 0, kSelectMain = 1, kSelectNext = 2, kSelectPrev = 3 };
  CGPoint convertPoint_toPageAtLeft(CGPoint point, bool left) const;
  CGPoint convertPoint_fromPageAtLeft(CGPoint point, bool left) const;
  CGRect convertRect_toPageAtLeft(CGRect rect, bool left) const;
  CGRect convertRect_fromPageAtLeft(CGRect rect, bool left) const;
  Ref<QVETextContentData> getSelectRectArrWithPoint(CGPoint point);
  Ref<QVETextContentData> getSelectRectArrWithPoint_accurateMatch(CGPoint point, bool accurate);
  Ref<QVETextContentData> getSelectRectArrWithBeginPoint_andEndPoint_strictMode(CGPoint begin, CGPoint end, bool strict);
  void getFirstRect_lastRect(CGRect* first, CGRect* last);
  void selectRects_isDigestStyle(const std::vector<CGRect>& rects, bool digestStyle);
  // Makes the line a digest-style drag draws (the page's hand-drawn
  // underline lives above this module): vertical writing, line gap.
  using DigestLineMaker = std::function<Ref<UIView>(bool vertical, double lineGap)>;
  static void setDigestLineMaker(DigestLineMaker maker);
  void selectByPoint(CGPoint point);
  void selectByPoint_forImageBrowser(CGPoint point, const id& browser);
  void changeSelectString_endPoint_beginPoint_aIsDigestStyle(bool strict, CGPoint end, CGPoint begin, bool digestStyle);
  void selectByHoldPoint_movePoint_withDigestStyle(CGPoint hold, CGPoint move, bool digestStyle);
  void selectByHoldPoint_movePoint(CGPoint hold, CGPoint move) { selectByHoldPoint_movePoint_withDigestStyle(hold, move, false); }
  void selectByHoldPoint_movePoint_forImageBrowser(CGPoint hold, CGPoint move, const id& browser);
  void invalidateSelectHoldPointTimer();
  bool allowMultiPageSelection() const;
  void selectEnd();
  Ref<NSString> selectString();
  CGRect selectRect() const;
  bool selectTextContainsPoint(CGPoint point) const;
  bool pointIsInBeginSelectView(CGPoint point) const;
  bool pointIsInEndSelectView(CGPoint point) const;
  bool isSelectString() const { return selectPageState_ != kSelectNone; }
  int32_t selectPageState() const { return selectPageState_; }
  void setSelectPageState(int32_t state);
  void selectNoRect();
  void selectNothing() { selectNoRect(); }
  CGPoint selectBeginPoint() const { return selectBeginPoint_; }
  CGPoint selectEndPoint() const { return selectEndPoint_; }
  const QVFlowPosition& selectBeginPos() const { return selectBeginPos_; }
  const QVFlowPosition& selectEndPos() const { return selectEndPos_; }
  const Ref<NSString>& selectPrveString() const { return selectPrveString_; }
  const Ref<NSString>& selectMainString() const { return selectMainString_; }
  const Ref<NSString>& selectNextString() const { return selectNextString_; }
  const std::vector<Ref<UIView>>& selectRectViews() const { return selectRectViews_; }
  const std::vector<Ref<UIView>>& preSelectRectViews() const { return preSelectRectViews_; }
  const std::vector<Ref<UIView>>& nextSelectRectViews() const { return nextSelectRectViews_; }
  bool hasSelectHoldPointTimer() const { return timer_ != nullptr; }
  // One for the process: set once a drag carried a selection onto another page.
  static bool& selectEdgeLatch();

  // Hit tests, comic frames, code markers and the bookmark pull.
  Ref<QVEHitTestObjectInfo> hitTest_readingIndex(CGPoint point, ReadingIndex* index);
  Ref<QVEHitTestObjectInfo> hitTestObject(CGPoint point) { return hitTest_readingIndex(point, nullptr); }
  Ref<QVELinkInfo> hitTestLink(CGPoint point);
  int64_t hitTestComicFrame_boundaryOnPage(CGPoint point, CGRect* boundary);
  bool hasComicFrame_boundaryOnPage(int64_t frame, CGRect* boundary);
  void setShowCurrentCodeMarkers(bool show);
  bool shouldVerticalScroller() const { return true; }
  bool shouldShowBookmark() const { return reflow(); }
  bool shouldAddBookmarkIsLeft(bool left);
  void dragPanelBegin();
  void dragPanelMove(double distance);
  void dragPanelEnd(double distance);
  void dragPanel_relayout_animated(const Ref<ReadingPanel>& panel, double distance, bool animated);
  void drawAnimationStop();

  // The image viewers' data source: a page's gallery or multi-callout image.
  Ref<QVEHitTestObjectInfo> getBaseImageInfo(M model) override;
  Ref<QVEImageIteratorWrapper> getBaseImageIteratorWrapper(M model) override;
  Ref<QVECalloutInfo> readingImageModel_getCalloutBasicInfo(M model, int64_t index) override;
  Ref<QVEFlexPageWrapper> readingImageModel_getCalloutTitle(M model, int64_t index) override;
  Ref<QVEFlexPageWrapper> readingImageModel_getCalloutCaption(M model, int64_t index) override;
  Ref<QVEHitTestObjectInfo> readingImageModel_getImageInfoByIndex(M model, int64_t cell) override;
  Ref<NSArray> readingImageModel_getImageTitlesByIndex(M model, int64_t cell) override;
  void readingImageModel_setCurrentCellIndex(M model, int64_t cell) override;
  int64_t getCurrentCellIndex(M model) override;
  Ref<QVETextContentData> readingImageModel_hitTestTextByPoint(M model, CGPoint point) override;
  Ref<QVETextContentData> readingImageModel_hitTestTextByBeginPoint_endPoint(M model, CGPoint begin, CGPoint end) override;
  Ref<QVEHitTestObjectInfo> readingImageModel_hitTestFootnoteWithPoint(M model, CGPoint point) override;
  Ref<QVELinkInfo> readingImageModel_hitTestLinkWithPoint(M model, CGPoint point) override;

 private:
  void doInit();
  bool reflow() const;
  bool horizontal() const;
  bool vertical() const;
  bool continuous() const;
  Ref<BookSetting> setting() const;
  Ref<ReadingPanel> slot(size_t i) const { return i < panels_.size() ? panels_[i] : nullptr; }
  bool spread() const { return reflow() && pageViewDoubleColumn_; }
  bool full() const { return panels_.size() >= expectedPanelCount(); }
  Ref<ReadingPanel> newPanel();
  ReadingIndex prevOf(const ReadingIndex& i);
  ReadingIndex nextOf(const ReadingIndex& i);
  double scaledGap() const { return panelGap_ * pageZoomScale_; }
  std::vector<CGRect> relayoutFrames(CGPoint offset) const;
  void postChangeIndex();
  void observeDigestNotifications();
  bool sideIsRight(CGPoint point) const;
  Ref<QVETextContentData> askText(const ReadingIndex& index, CGPoint begin, CGPoint end, bool strict);
  std::vector<Ref<UIView>>& stateViews();
  void startEdgeTimer(int transition, CGPoint hold, CGPoint move, bool digestStyle);
  void runEdgeTransition(int transition, CGPoint hold, CGPoint move, bool digestStyle);
  void turnWithoutAnimation(bool next);
  Ref<NSString> joinParts(const Ref<NSString>& a, const Ref<NSString>& b, const Ref<ReadingPanelPage>& first,
                          const Ref<ReadingPanelPage>& second);
  Ref<ReadingPanel> partnerPanel() const;
  std::vector<Ref<ReadingPanel>> highlightPanels() const;
  Ref<QVEMultiCalloutWrapper> calloutOf(const Ref<QVReadingImageModel>& model);
  Ref<QVEGalleryWrapper> galleryOf(const Ref<QVReadingImageModel>& model);
  Ref<ReadingView> selfView();
  bool isCurrentPanelPage(const Ref<ReadingPanelPage>& page) const;
  void finishLoad(const Ref<ReadingPanelPage>& page, bool isLast, const Ref<UIImage>& image, double scale, CGRect rb,
                  bool error, bool isAsync);

  Weak<ReadingViewDelegate> delegate_;
  Weak<ReadingViewDataSourceDelegate> dataSource_;
  Weak<ReadingFictionDatasource> fiction_;
  Ref<UIView> panelContainer_;
  std::vector<Ref<ReadingPanel>> panels_;
  bool doubleColumn_ = false;
  bool pageViewDoubleColumn_ = false;
  id readViewPageController_;
  Ref<ReadingPanel> tempPanel_;
  Ref<UIView> nextPanelView_;
  uint64_t flipDirectionType_ = 0;
  CGPoint continousPageOffset_{};
  CGSize allPanelSize_{};
  bool canAnimation_ = true;
  bool isAutoPage_ = false;
  bool isPaused_ = false;
  bool isSyncing_ = false;
  Ref<UIView> bookmarkTipView_;
  Ref<UIImageView> bookmarkTipViewPointer_;
  Ref<ReadingPanelPage> curLoadingPage_;
  Ref<UIView> lastCustomPage_;
  Ref<UIView> beginSign_, endSign_;
  std::vector<Ref<UIView>> preSelectRectViews_, selectRectViews_, nextSelectRectViews_;
  QVFlowPosition highLightBeginPos_{}, highLightEndPos_{};
  bool isHighLightString_ = false;
  int32_t highLightStyle_ = 0;
  int32_t selectPageState_ = kSelectNone;
  CGPoint selectBeginPoint_{}, selectEndPoint_{};
  QVFlowPosition selectBeginPos_{}, selectEndPos_{};
  Ref<NSString> selectPrveString_, selectMainString_, selectNextString_;
  Ref<NSTimer> timer_;
  double pageZoomScale_ = 1;
  CGPoint pageBoundsOffset_{};
  double panelGap_ = 0;
  PinchTrack pinch_;
  std::vector<id> notifyTokens_;
  bool backPageHasLoad_ = false;
  bool pageDataLoading_ = false;
  id currentHitTestInfo_;
  Ref<BackViewController> backController_;
  Ref<NSObject> pageTurnAgent_;
  Ref<ReadingPanel> createPanelWithIndex_withSequence(const ReadingIndex& index, int32_t sequence);
  Ref<UIViewController> pageViewController_viewControllerController_isNextPage(const Ref<UIPageViewController>& pvc, const Ref<UIViewController>& vc, bool next);
  Ref<UIViewController> createDisplayControllerIsNext(bool next);
  std::vector<Ref<UIViewController>> initializerPageViewControllers();
  std::vector<Ref<UIViewController>> getFlipReadingControllersIsNext_NeedAnimation(bool next, bool animated);
  void pageViewScrollerTypeAddGuesture();
  void flipReadingPageWith_isPre(const ReadingIndex& index, bool isPre);
  void createAndInsertPanelWithIndex_isPre(const ReadingIndex& index, bool isPre);
  void setupMark();
  void setupPanelsLeftOrRight();
  void resetPlansSequenceType();
  void scrollerFlipReloadData();
  void reloadPlandsDataWithCurentPland(const Ref<ReadingPanel>& panel);
  void rebuildPanelsAt(const ReadingIndex& index, bool isPre);
  bool textIsSelected() const;
  id hitTestAt(CGPoint pointInView);
};
