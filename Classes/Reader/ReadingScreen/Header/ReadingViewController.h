// The reading screen of one open book: it owns the book's data source and
// reading data, answers the reading view, runs the screen-lock and
// reading-time timers, and saves and closes the book. Main thread.
//
// Many members belong to features that land later (panels, viewers);
// until then they keep their state and do nothing else.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Header/QVFlowPosition.h"
#include "Classes/Fiction/Header/FictionAutoPayAndDownManager.h"
#include "Classes/Fiction/Header/ReadingFictionBatchViewController.h"
#include "Classes/Fiction/Header/ReadingFictionPriceViewController.h"
#include "Classes/Fiction/Header/ReadingFictionSelectViewController.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Classes/Reader/Header/ReadingIndexFunctions.h"
#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/Panels/Header/FootNoteViewController.h"
#include "Classes/Reader/Panels/Header/NotesViewController.h"
#include "Classes/Reader/Panels/Header/SearchTextViewController.h"
#include "Classes/Reader/Panels/Header/QVTrimMarginView.h"
#include "Classes/Reader/SettingBase/Header/QVForSettingViewController.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Reader/AutoPage/Header/AutoPageView.h"
#include "Classes/Reader/Bars/Header/ReadingAutoTypeBar.h"
#include "Classes/Reader/Bars/Header/ReadingChapterInfoBar.h"
#include "Classes/Reader/Menus/Header/ReadingMoreThemeViewController.h"
#include "Classes/Reader/Options/Header/ReadingOptionsViewController.h"
#include "Classes/Store/WebView/Header/QVWebViewController.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Platform/Foundation/Header/NSRunLoop.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/Graphics/Header/CGPath.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"

class BookInfo;
class BookSetting;
class DigestModel;
class ReadingDataModel;
class QVELinkInfo;
class QVPageWrapper;
class QVEFlexPageWrapper;
class ReadingViewDataSource;
class TtsController;
class FictionAutoPayAndDownManager;
class ExportNotesViewController;
// Views and panels of other parts of the reader; held, not used, here.
class QVImageBrowser;
class QVVideoBrowser;
class QVAudioBrowser;
class QVCodeBrowser;
class QVTrimMarginView;
class ComicFrameView;
class FixedLayoutIndicatorView;
class QVMediaOverlayPlayer;
class CatalogListViewController;
class SearchTextViewController;
class NotesViewController;
class ReadingViewTopView;
class ReadingBottomBar;
class ReadingChapterInfoBar;
class QVBottomMessageView;
class BookAnimationView;
class ReadingSelectionViewController;
class VelcoinPurchaseTask;
class BookBug;
class ReportBugViewController;
class ReportBugViewControllerDelegate;
class ReadingBottomBarDataSource;
class ReadingBottomBarDelegate;
class ComicFrameViewDelegate;
class ReadingCustomStyleViewController;

class ReadingViewController : public QVForSettingViewController,
                              public ReadingViewDelegate,
                              public StorePurchaseTaskDelegate,
                              public ReadingFictionPriceDelegate,
                              public ReadingFictionBatchDelegate,
                              public ReadingFictionSelectViewControllerDelegate,
                              public ReadingViewDataSourceDelegate,
                              public FontSelectViewControllerDelegate,
                              public FontSelectViewControllerDatasource,
                              public AutoPageViewDatasource,
                              public AutoPageViewDelegate,
                              public ReadingAutoPageSettingBarDataSource,
                              public ReadingAutoPageSettingBarDelegate,
                              public ReadingChapterInfoBarDatasource,
                              public ReadingChapterInfoBarDelegate,
                              public FontSettingViewControllerDelegate,
                              public ReadingMoreThemeViewControllerDelegate,
                              public QVTrimMarginViewDelegate,
                              public FootNoteViewControllerDelegate,
                              public NotesDelegate,
                              public SearchTextViewControllerDelegate,
                              public SearchTextToolbarViewControllerDelegate,
                              public QVImageBrowserDelegate,
                              public QVWebViewControllerDelegate,
                              public FictionAutoPayAndDownManagerDelegate,
                              public SNSShareDatasource {
  NS_CLASS(ReadingViewController, QVForSettingViewController)
 public:
  ReadingViewController();
  ~ReadingViewController() override;

  // ---- creation
  // Answers nil when the book cannot be opened; a localized message then
  // goes into *error when error is given. The book path is not used: the
  // file is found by the book id.
  Ref<ReadingViewController> initWithBookPath_orBookID_digestIndex_position_withPassword_error(
      const Ref<NSString>& bookPath, const Ref<NSString>& bookID, int64_t digestIndex,
      QVFlowPosition position, const Ref<NSString>& password, Ref<NSString>* error);
  Ref<ReadingViewController> initWithBookPath_orBookID_error(const Ref<NSString>& bookPath,
                                                             const Ref<NSString>& bookID,
                                                             Ref<NSString>* error);
  Ref<ReadingViewController> initWithBookPath_orBookID_withPassword_error(
      const Ref<NSString>& bookPath, const Ref<NSString>& bookID, const Ref<NSString>& password,
      Ref<NSString>* error);
  Ref<ReadingViewController> initWithBookPath_orBookID_digestIndex_withPassword_error(
      const Ref<NSString>& bookPath, const Ref<NSString>& bookID, int64_t digestIndex,
      const Ref<NSString>& password, Ref<NSString>* error);
  Ref<ReadingViewController> initWithBookPath_orBookID_position_withPassword_error(
      const Ref<NSString>& bookPath, const Ref<NSString>& bookID, QVFlowPosition position,
      const Ref<NSString>& password, Ref<NSString>* error);
  // The screen needs a book: these answer nil and log why.
  Ref<NSObject> init();
  Ref<ReadingViewController> initWithCoder(const id& coder);

  // ---- view life cycle
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  UIStatusBarStyle preferredStatusBarStyle() override { return UIStatusBarStyleLightContent; }
  bool prefersStatusBarHidden() override { return !showMenus_; }

  // ---- queries
  QVFlowPosition currentFlowPosition() const;
  std::string currentBookId() override { return bookId_ ? bookId_->utf8() : std::string(); }
  bool readingViewMediaPlaying() override;
  bool openedOneBook() const;
  bool isAutoPage() const { return autoPageView_ != nullptr; }

  // ---- commands
  // A second later asks the app shell's coordinator to offer the download of
  // missing fonts; the shell installs that offer (nothing happens without it).
  void delayPromoteDownloadFontIfNeed();
  static void setFontPromoter(std::function<void()> promoter);
  void onAppDidWillResignActive(const id& notification);
  void onAppDidBecomeActive(const id& notification);
  void onScreenLockTimer(const Ref<NSTimer>& timer);
  void onReadingStatsTimer(const Ref<NSTimer>& timer);
  void removeObserver();
  void onClose();
  void saveBookSetting();
  void prepareEnterBackground();
  void prepareCloseBook();
  void onBackToShelfButtonClick(const id& sender);
  void adjustModalViewOnRotate();

  // ---- state (plain accessors)
  bool showMenus() const { return showMenus_; }
  bool showCatalogList() const { return showCatalogList_; }
  bool showSNSView() const { return false; }
  void setShowSNSView(bool) {}  // the share panel is never shown here
  bool movingCatalogList() const { return movingCatalogList_; }
  bool isPinchingImage() const { return isPinchingImage_; }
  bool needRotateImage() const { return needRotateImage_; }
  bool isAnimation() const { return isAnimation_; }
  void setIsAnimation(bool v) { isAnimation_ = v; }
  int64_t curDeviceOrientation() const { return curDeviceOrientation_; }
  double curImageBrowserAngle() const { return curImageBrowserAngle_; }
  bool firstDisplay() const { return firstDisplay_; }
  bool firstUpdate() const { return firstUpdate_; }
  double lastTouchTime() const { return lastTouchTime_; }
  void setLastTouchTime(double t) { lastTouchTime_ = t; }
  bool isStoreSorvelBook() override { return isStoreSorvelBook_; }
  bool isTrialBook() override { return isTrialBook_; }
  bool isRecommendedBook() override { return isRecommendedBook_; }
  bool isFictionBook() override { return isFictionBook_; }
  bool readNearBookEnd() const { return readNearBookEnd_; }
  bool showBottomToolbar() const { return showBottomToolbar_; }
  bool isSearching() const { return isSearching_; }
  bool canAnimation() const { return canAnimation_; }
  bool selectPaning() const { return selectPaning_; }
  bool canCloseBook() const { return canCloseBook_; }
  bool autoPaying() const { return autoPaying_; }
  Ref<NSString> bookId() const { return bookId_; }
  int64_t degiestIndexForOpeningBook() const { return degiestIndexForOpeningBook_; }
  int64_t autoPayNextStatus() const { return autoPayNextStatus_; }
  double autoPageDuration() const { return autoPageDuration_; }
  void setAutoPageDuration(double d) { autoPageDuration_ = d; }
  QVFlowPosition currentOverlayTextStartPos() const { return currentOverlayTextStartPos_; }
  QVFlowPosition currentOverlayTextEndPos() const { return currentOverlayTextEndPos_; }
  CGRect optionButtonFrame() const { return optionButtonFrame_; }

  const Ref<ReadingViewDataSource>& readingDataSource() const { return readingDataSource_; }
  const Ref<ReadingDataModel>& readingDataModel() const { return readingDataModel_; }
  const Ref<ReadingView>& readingView() const { return readingView_; }
  void setReadingView(const Ref<ReadingView>& v) { readingView_ = v; }
  const Ref<UIView>& readingViewPanel() const { return readingViewPanel_; }
  const Ref<NSTimer>& screenLockTimer() const { return screenLockTimer_; }
  const Ref<NSTimer>& readingStatsTimer() const { return readingStatsTimer_; }
  const Ref<TtsController>& ttsController() const { return ttsController_; }
  void setTtsController(const Ref<TtsController>& t) { ttsController_ = t; }
  const Ref<FictionAutoPayAndDownManager>& fictionPayAndDownManager() const {
    return fictionPayAndDownManager_;
  }
  const Ref<UIButton>& markButton() const { return markButton_; }
  const Ref<UIButton>& toggleTtsButton() const { return toggleTtsButton_; }
  const Ref<UIColor>& overlayHighlightColor() const { return overlayHighlightColor_; }
  const Ref<QVMediaOverlayPlayer>& mediaOverlayPlayer() const { return mediaOverlayPlayer_; }
  const Ref<ComicFrameView>& curComicView() const { return curComicView_; }
  const Ref<NSTimer>& canCloseBookTimer() const { return canCloseBookTimer_; }

  // ---- the reading view's data source
  bool readingView_isFullSrceen(V view, I index) override;
  bool isVerticalWritingMode() override;
  bool isRightToLeftPageProgression() override;
  bool isContinousPage() override;
  bool showTitleAndPageNumber() override;
  bool showBatteryAndDate() override;
  Ref<BookSetting> readingViewBookSetting() override;
  void setCachedPageIndex(I index) override;
  void readingView_cacheAdjacentPage(V view, I index) override;
  ReadingIndex readingView_getNextPageNumber(V view, I index) override;
  ReadingIndex readingView_getPrevPageNumber(V view, I index) override;
  std::string readingView_bookNameForIndex(V view, I index) override;
  int64_t readingViewTitleDirection(V view) override;
  std::string readingView_chapterNameForIndex_hideOnChapterStart_isHidden(V view, I index, bool hide,
                                                                           bool* hidden) override;
  std::string readingView_pageStringForIndex(V view, I index) override;
  std::string readingViewParseProgressString(V view) override;
  bool readingViewAllPaged(V view) override;
  bool readingView_allPagedBefore(V view, I index) override;
  bool readingView_isOddPageNumber(V view, I index) override;
  Ref<UIImage> readingView_imageForIndex_scale_bounds_isError(V view, I index, double scale, CGRect bounds,
                                                             bool* isError) override;
  bool readingView_indexIsMarked_doublePage(V view, I index, bool doublePage) override;
  Ref<NSArray> readingView_getDigestByPageIndex(V view, I index) override;
  std::vector<CGRect> readingView_getRectsByIndex_beginPos_endPos_isEnd(V view, I index, const QVFlowPosition& begin,
                                                                       const QVFlowPosition& end, bool* isEnd) override;
  bool readingViewSupportChapter() override;
  bool readingViewCustomLastPage() override;
  double readingViewCurrentLineGap() override;
  double readingView_pageAspectRatioForIndex(V view, I index) override;
  void readingViewAquireRenderLock() override;
  Ref<UIColor> readingViewGetOverlayHighlightColor() override;
  bool isFullscreenSpread(const Ref<ReadingPanelPage>& page) override;
  id readingView_getSelectRectByIndex_point(V view, I index, CGPoint point) override;
  id readingView_getSelectRectByIndex_beginPoint_endPoint_strictMode(V view, I index, CGPoint begin, CGPoint end,
                                                                    bool strict) override;
  id readingView_atPageIndex_hitLinkPoint(V view, I index, CGPoint point) override;
  id readingView_gifWrapperForIndex_startPos(V view, I index, const QVFlowPosition& position) override;
  Ref<NSArray> readingView_interactiveImageForIndex(V view, I index) override;
  Ref<NSArray> readingView_mediaForIndex(V view, I index) override;
  Ref<NSArray> readingView_galleryForIndex(V view, I index) override;
  Ref<NSArray> readingView_imgBlockForIndex(V view, I index) override;
  Ref<NSArray> readingView_preBlockForIndex(V view, I index) override;
  id readingView_galleryForIndex_andElementIndex(V view, I index, int64_t n) override;
  id readingView_getMultiCalloutForIndex_andElementIndex(V view, I index, int64_t n) override;
  id readingView_atPageIndex_hitTestPoint(V view, I index, CGPoint point) override;
  int64_t readingView_atPageIndex_hitComicFrame_boundaryOnPage(V view, I index, CGPoint point, CGRect* boundary) override;
  bool readingView_hasComicFrame_forReadingIndex_boundaryOnPage(V view, int64_t frame, I index, CGRect* boundary) override;
  int64_t readingView_firstComicFrameForIndex_doublePage(V view, I index, bool doublePage) override;
  int64_t readingView_firstMediaOverlaysForIndex(V view, I index) override;
  bool readingView_page_containsMediaOverlay(V view, I index, int64_t clip) override;

  // ---- the reading view's events
  void readingViewDidEndBookmarkEdit_isFirstPage(bool adding, bool vertical) override;
  void readingView_didFreePageAtReadingIndex(const Ref<ReadingView>& view, const ReadingIndex& index) override;
  bool readingViewClearAll() override;
  // ---- serial chapters: buying from the serial's page, the panels
  void readingView_gotoBuyFullFiction(const Ref<ReadingView>& view, int64_t price) override;
  void readingView_autoPayFictionChapter_chapterPrice(const Ref<ReadingView>& view, int64_t chapter,
                                                      int64_t price) override;
  void readingView_rechargeChapter_chapterPrice(const Ref<ReadingView>& view, int64_t chapter,
                                                int64_t price) override;
  void readingView_rechargeFullWithPrice(const Ref<ReadingView>& view, int64_t price) override;
  void readingView_buyFictionChapter_chapterPrice_autoPayNextStatus_defaultUserConform(
      const Ref<ReadingView>& view, int64_t chapter, int64_t price, int64_t status, bool conform) override;
  void readingView_didFictionGotoBuy(const Ref<ReadingView>& view, const Ref<ReadingPanelPage>& page) override;
  void readingView_didFictionGotoDownload(const Ref<ReadingView>& view, const Ref<ReadingPanelPage>& page) override;
  // Prices in hundredths.
  void buyFictionChapter_totalPrice_autoPay_defaultUserConform(const Ref<NSArray>& chapterIds, int64_t totalPrice,
                                                              bool autoPay, bool conform);
  void gotoBuyFictionWithChapters_totalPrice(const Ref<NSArray>& chapterIds, int64_t totalPrice);
  void gotoBuyFullFictionWithPrice(int64_t price);
  // Opens the price panel for that chapter, or closes it when it is open.
  void didFictionGotoBuy(int64_t chapter);
  void updateFictionPayAndDownChapterIndex(const Ref<ReadingView>& view);
  void showBatchViewControllerWithChapterIDs(const Ref<NSArray>& chapterIds);
  void showVelcoinConformController(const Ref<VelcoinPurchaseTask>& task);
  void showRechargeController(const Ref<VelcoinPurchaseTask>& task);
  const Ref<VelcoinPurchaseTask>& purchaseItem() const { return purchaseItem_; }
  // The purchase task's states.
  void storePurchaseTask_stateChange(const Ref<StorePurchaseTask>& task, int32_t state) override;
  // The price, batch and selection panels' choices.
  void readingFictionPriceViewController_wantToBuyChapters(const Ref<ReadingFictionPriceViewController>& panel,
                                                           const Ref<NSArray>& chapterIds) override;
  void readingFictionPriceViewController_wantToBuyChapters_totalPrice(const Ref<ReadingFictionPriceViewController>& panel,
                                                                      const Ref<NSArray>& chapterIds,
                                                                      int64_t totalPrice) override;
  void readingFictionPriceViewController_wantToBuyFullFictionWithPrice(const Ref<ReadingFictionPriceViewController>& panel,
                                                                       int64_t price) override;
  void didBuyMore(const Ref<NSString>& chapterId) override;
  void ReadingFictionBatchViewController_wantToBuyChapters_totalPrice(const Ref<ReadingFictionBatchViewController>& panel,
                                                                      const Ref<NSArray>& chapterIds,
                                                                      int64_t totalPrice) override;
  void readingFictionSelectViewController_wantToBuyChapters_totalPrice(
      const Ref<ReadingFictionSelectViewController>& panel, const Ref<NSArray>& chapterIds,
      int64_t totalPrice) override;
  void onCancleButtonClickedWithReadingFictionSelectViewController(
      const Ref<ReadingFictionSelectViewController>& panel) override;
  // Bookmark button state after a pull.
  bool markButtonSelected() const { return markButtonSelected_; }
  // The data source of a bookmark pull that adds: until the bookmark
  // feature lands the screen only counts them.
  int addBookMarkClicks() const { return addBookMarkClicks_; }

  // ---- chapter info bar
  Ref<NSString> getChapterNameByIndex(const ReadingIndex& index) override;
  Ref<NSString> getPageNumberStringByIndex_isNumber(const ReadingIndex& index, bool* isNumber) override;
  Ref<NSString> getItemTitleForIndex(const ReadingIndex& index);
  Ref<NSString> getItemTextForIndex_isNumber(const ReadingIndex& index, bool* isNumber);
  void readingChapterInfoBar_didSwitch(const Ref<ReadingChapterInfoBar>& bar, bool toPrev) override;
  // While comic frames are shown: the current frame (from 0) and the count; false otherwise.
  void setComicFrameCounter(std::function<bool(int64_t* current, int64_t* total)> c) { comicFrameCounter_ = std::move(c); }

  // ---- automatic paging
  void readingAutoTypeBarDidSelectAutoPage(const Ref<ReadingAutoTypeBar>& bar);
  void startAutoPage();
  void pauseAutoPage();
  void resumeAutoPage();
  void stopAutoPage();
  void showAutoPageSettingViewController();
  const Ref<AutoPageView>& autoPageView() const { return autoPageView_; }
  Ref<UIView> animationViewInAutoPageView(const Ref<AutoPageView>& v) override;
  double animationDurationInAutoPageView(const Ref<AutoPageView>& v) override;
  int32_t animationTypeInAutoPageView(const Ref<AutoPageView>& v) override;
  bool isDoubleColumnInAutoPageView(const Ref<AutoPageView>& v) override;
  UIEdgeInsets edgeInsetInAutoPageView(const Ref<AutoPageView>& v) override;
  void autoPageViewAnimationDidStart(const Ref<AutoPageView>& v) override;
  void autoPageViewAnimationDidFinish(const Ref<AutoPageView>& v) override;
  double autoPageView_panMoveFromPercent_toPercent(const Ref<AutoPageView>& v, double from, double to) override;
  void autoPageView_didTapGesture(const Ref<AutoPageView>& v, const Ref<UIGestureRecognizer>& g) override;
  void autoPageView_didPanGesture(const Ref<AutoPageView>& v, const Ref<UIGestureRecognizer>& g) override;
  NSInteger readingAutoPageSettingBarCurrentSpeed(const Ref<ReadingAutoPageSettingBar>& bar) override;
  NSInteger readingAutoPageSettingBarMinSpeed(const Ref<ReadingAutoPageSettingBar>& bar) override;
  NSInteger readingAutoPageSettingBarMaxSpeed(const Ref<ReadingAutoPageSettingBar>& bar) override;
  void readingAutoPageSettingBar_newSpeed(const Ref<ReadingAutoPageSettingBar>& bar, NSInteger speed) override;
  void readingAutoPageSettingBarDidCloseClicked(const Ref<ReadingAutoPageSettingBar>& bar) override;
  void stopPageBraek();
  void startPageBraek();
  void stopTTS();
  void setTtsAsyncLoadPageCompletionBlock(std::function<void()> b) { ttsAsyncLoadPageCompletionBlock_ = std::move(b); }

  // ---- reading options, themes and mode switches
  void didChangeCHTSetting(bool supported) override;
  void didChangeReadingTheme_fromTheme(int32_t theme, int32_t fromTheme) override;
  void readingMoreThemeViewController_didChangeReadingTheme_fromTheme(const Ref<ReadingMoreThemeViewController>& page,
                                                                     int32_t theme, int32_t fromTheme) override;
  void resetCurrentReadingTheme();
  void didClickedCustomFont(bool enabled) override;
  void didClickedCustomStyle() override;
  void didClickMoreTheme() override;
  void readingOptionsViewControllerPopViewController(const Ref<QVViewController>& panel);
  void changeFontControllerSize_animations(CGSize size, std::function<void()> animations);
  Ref<UIView> settingInView() override;
  void onToggleReflowClicked();
  void onToggleComicClicked();
  // Switching a book between fixed pages and reflow with its animation
  // belongs to the app shell, which installs it: the book and its password.
  using ReflowToggle = std::function<void(const Ref<BookInfo>& book, const Ref<NSString>& password)>;
  static void setReflowToggle(ReflowToggle toggle);
  // Entering comic frame mode as if a point of the page had been tapped.
  void setComicToggle(std::function<void(CGPoint)> t) { comicToggle_ = std::move(t); }

  // ---- margin trimming, page reload and the page-layout indicator
  Ref<UIImage> trimMarginViewGetCurrentPageWithSize(CGSize size);
  void trimMarginViewDidClickCompleteButton_pageCropMirror(CGRect rect, bool mirror);
  void trimMarginViewDidClickRestoreButton();
  void trimMarginViewDidClickCancelButton();
  void trimMarginViewHideMenu();
  bool trimMarginViewNeedShowResotreMenuBarItem();
  double getCurrentPageAspectRatioForIndex();
  // Opens the trimming view over the page (0.2 s after closing the panels).
  void onTrimMarginsClicked();
  void trimMarginViewShowMenu_toArea_useImagePointer(const Ref<QVTrimMarginView>& view, CGRect area, bool useImagePointer) override;
  const Ref<QVTrimMarginView>& curTrimMarginView() const { return curTrimMarginView_; }
  // The crop of the current page in its stored form (mirrored pages swap margins).
  CGRect trimMarginCropForCurrentPage(CGRect crop, bool mirror);
  void reloadCurrentPageWithFadeStyle(int32_t fadeStyle);
  void showFixedLayoutIndicatorWithMode(int32_t mode);
  // The indicator view and how it shows a mode.
  void setFixedLayoutIndicator(const Ref<UIView>& view, std::function<void(int32_t)> setMode) {
    layoutIndicatorView_ = view;
    layoutIndicatorMode_ = std::move(setMode);
  }

  // ---- jumps and the catalog panel's questions
  void jumpToPage(const ReadingIndex& index) { jumpToPage_withComicJump(index, true); }
  void jumpToPage_withComicJump(const ReadingIndex& index, bool comicJump);
  // Frame by frame in the comic view, the page view kept on the frame's page.
  void comicPageDown();
  void comicPageUp();
  void syncReadingViewWithComicFrame();
  void syncComicFrameWithReadingView();
  void catalogListViewController_didSelectPageNumber(const Ref<UIViewController>& catalog, const ReadingIndex& index);
  bool catalogListViewController_deleteCatalogByIndex(const Ref<UIViewController>& catalog, int64_t index);
  void catalogListViewControllerCreateCatalogClick(const Ref<UIViewController>& catalog);
  void didFinishAutoCreateCatalog(const Ref<UIViewController>& catalog);
  Ref<UIColor> catalogListViewControllerBackgroundColor(const Ref<UIViewController>& catalog);
  Ref<UIImage> catalogListViewControllerBackgroundBorderImage(const Ref<UIViewController>& catalog);
  void catalogListViewController_sendMailWithSubject_mailBody(const Ref<UIViewController>& catalog, const Ref<NSString>& subject, const Ref<NSString>& body);
  bool catalogListViewController_matchReadingView(const Ref<UIViewController>& catalog, const Ref<UIView>& view);
  Ref<UIViewController> viewControllerForEvernoteExport() { return self(); }
  // The notes export choice, opened from the catalog's export button.
  void catalogListViewControllerdidClickExportButton(const Ref<UIViewController>& catalog);
  void exportNotesViewControllerDidSelectEmail();
  void exportNotesViewControllerDidSelectEvernote();
  void exportNotesViewControllerDidCancel();
  const Ref<ExportNotesViewController>& exportNotesViewController() const { return exportNotesViewController_; }

  // ---- rotation
  void setupReadingViewIfNeeded();
  void myRotate(int64_t orientation);
  bool myRotateReadingView(int64_t orientation);
  bool myRotateImageBrowser(int64_t orientation);
  bool myRotateCodeBrowser(int64_t orientation);
  void rotationSetParamsWithOrientation(int64_t orientation);
  // Old orientation, new orientation, and optionally 1 to reuse the stored zoom and offset of fixed pages.
  void doRotate(const std::vector<int64_t>& params);
  static double getAngelByOrientation(int64_t orientation);
  UIInterfaceOrientationMask supportedInterfaceOrientations() override;
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;
  bool shouldAutorotate() override;
  void willRotateToInterfaceOrientation_duration(UIInterfaceOrientation orientation, NSTimeInterval duration) override;

  // ---- leaving and child screens
  void backButtonClicked(const id& sender);
  void closeButtonClicked(const id& sender);
  void onCloseButtonClicked(const id& sender) override;
  void readingSettingViewControllerCloseClick(const id& sender);
  void settingViewControllerCloseWifiTransferViewController(const Ref<UIViewController>& panel) override;
  void showWifiTransferViewController(const Ref<UIViewController>& fontChooser) override;
  const Ref<UIViewController>& wifiTransferViewController() const { return wifiTransfer_; }
  bool isSorvelBook(const id&) override { return isStoreSorvelBook_ || isFictionBook_; }
  void disimissQVWebViewController_animated_completion(const id& web, bool animated,
                                                       std::function<void()> completion) override;
  void disimissQVReferenceLibraryViewController_animated_completion(const id& dictionary, bool animated, std::function<void()> completion);
  bool enableFirstLineIndent();
  void didChangeLineGap(double v);
  void didChangeParaSpacing(double v);
  void didChangeFirstLineIndent(double v);
  void didChangeTopMargin_bottomMargin(double top, double bottom);
  void didChangeLeftMargin_rightMargin(double left, double right);
  // Style changes relayout through this; counted until the options panel lands.
  int styleRelayouts() const { return styleRelayouts_; }

  // ---- gestures: recognisers, the gate, taps, pans, long press, two fingers
  void addGestures();
  // Bits of what the screen shows (1 when nothing).
  int32_t getCurState();
  bool gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& g, const Ref<UITouch>& t) override;
  bool gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>& g) override;
  bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(const Ref<UIGestureRecognizer>& a,
                                                                           const Ref<UIGestureRecognizer>& b) override;
  void selfOnTap(const Ref<UIGestureRecognizer>& g);
  void selfOnDoubleTap(const Ref<UIGestureRecognizer>& g);
  void selfOnSwipeRight(const Ref<UIGestureRecognizer>& g);
  void catalogViewHidden();
  void selfOnPan(const Ref<UIGestureRecognizer>& g);
  void selfOnLongPress(const Ref<UIGestureRecognizer>& g);
  void selectLongGesture(const Ref<UIGestureRecognizer>& g);
  void onTwoFingerGesture(const Ref<UIGestureRecognizer>& g);
  bool tapOnImageBrowser(const Ref<UIGestureRecognizer>& g);
  // What a tap on an object of the page does; NO when the tap goes on to links and zones.
  bool tapOnHitObject(const Ref<QVEHitTestObjectInfo>& hit, CGPoint point);
  // A long press on a picture offers to share it; YES when it did.
  bool longPressOnImage(CGPoint point);
  // Quick highlighting: the selection becomes a highlight in the default colour.
  void quickHighlightSelection();
  const Ref<UIImage>& imageToShare() const { return imageToShare_; }
  void openEmbeddedImageBrowser_resetFrame(const Ref<QVImageBrowser>& browser, bool resetFrame);
  void moveView_withIndex_completion(const Ref<QVImageBrowser>& browser, int64_t index, std::function<void()> completion);
  // A tap-zone decision at a point of the reading panel: -1 back, 1 forward, 0 the menus.
  int32_t tapZoneAtPoint(CGPoint p);
  void turnFromTapZone(bool forward);
  const Ref<UIGestureRecognizer>& tapGestureRecognizer() const { return tapGestureRecognizer_; }
  const Ref<UIGestureRecognizer>& doubleTapGestureRecognizer() const { return doubleTapGestureRecognizer_; }
  const Ref<UIGestureRecognizer>& panGestureRecognize() const { return panGestureRecognize_; }
  const Ref<UIGestureRecognizer>& longPressGestureRecognizer() const { return longPressGestureRecognizer_; }
  const Ref<UIGestureRecognizer>& swipeRightGestureRecognizer() const { return swipeRightGestureRecognizer_; }
  const Ref<UIGestureRecognizer>& twoFingerGestureRecognizer() const { return twoFingerGestureRecognizer_; }
  const Ref<QVImageBrowser>& curImageBrowser() const { return curImageBrowser_; }
  void setCurImageBrowser(const Ref<QVImageBrowser>& b) { curImageBrowser_ = b; }
  const Ref<QVImageBrowser>& curGallery() const { return curGallery_; }
  void setCurGallery(const Ref<QVImageBrowser>& b) { curGallery_ = b; }
  const Ref<QVCodeBrowser>& curCodeBrowser() const { return curCodeBrowser_; }
  const Ref<UIView>& imageBackground() const { return imageBackground_; }
  void setShowBottomToolbar(bool v) { showBottomToolbar_ = v; }
  void setSelectPaning(bool v) { selectPaning_ = v; }
  void setIsSearching(bool v) { isSearching_ = v; }
  void setIsAutoPage(bool v) { isAutoPage_ = v; }

  // ---- page pan: axis, drag, flicks, springs
  void panPageAtState_point_fromSelf(int64_t state, CGPoint point, bool fromSelf);
  void readingViewPanPageAtState_point(int64_t state, CGPoint point) override;

  // ---- pull-up close, brightness, catalog slide
  void pageDragBegin();
  void pageDragMove(double d);
  void pageDragEnd(double d);
  void onCanCloseBookFire(const Ref<NSTimer>& timer);
  void closeBottomToolbar() { closeBottomToolbarWithComplete(nullptr); }
  void closeBottomToolbarWithComplete(std::function<void()> complete);
  void brightTouchMove(double d);
  void brightTouchEnd();
  void onTwoFingerPan(const Ref<UIGestureRecognizer>& g);
  void onFixedLayoutTwoFingerGesture(const Ref<UIGestureRecognizer>& g);
  void moveCatalogAndReadingView(double x);
  void setShowCatalogList(bool show);
  const Ref<UIView>& readingBottomPullUpView() const { return readingBottomPullUpView_; }
  const Ref<UILabel>& readingBottomPullUpLabel() const { return readingBottomPullUpLabel_; }
  const Ref<UIView>& blackViewOfCatalog() const { return blackViewOfCatalog_; }
  const Ref<CatalogListViewController>& catalogController() const { return catalogController_; }

  // ---- menus (top and bottom bars over the page)
  void setShowMenus(bool show) { setShowMenus_animated(show, true); }
  void setShowMenus_animated(bool show, bool animated);
  const Ref<ReadingViewTopView>& topReadingToolBar() const { return topReadingToolBar_; }
  const Ref<ReadingBottomBar>& bottomReadingToolBar() const { return bottomReadingToolBar_; }
  void pauseGifAnimating();
  void resumeGifAnimating();
  void startGifAnimating();
  // ---- the view tree, floating buttons, night switch, help, bottom messages
  void setupSubViews();
  void addReadingViewBtns();
  void setupReadingViewBottomView();
  void initTopReadingToolBar(bool reflow);
  void initBottomReadingToolBar(bool reflow);
  void setNightSwitchHidden(bool hidden) { setNightSwitchHidden_postNotification(hidden, true); }
  void setNightSwitchHidden_postNotification(bool hidden, bool post);
  void postNightModeCloseButtonHidden(bool hidden);
  void showReadingHelp();
  void showDownloadFontMessage();
  void showBottomMessage_buttonTitle_onButton(const Ref<NSString>& message, const Ref<NSString>& title,
                                              std::function<void()> onButton);
  void hideBottomMessage();
  const Ref<QVBottomMessageView>& bottomMessageView() const { return bottomMessageView_; }
  const Ref<UIView>& codeBackground() const { return codeBackground_; }
  const Ref<BookAnimationView>& bookAnimationView() const { return bookAnimationView_; }
  const Ref<UIButton>& toggleReflowButton() const { return toggleReflowButton_; }
  const Ref<UIButton>& toggleComicButton() const { return toggleComicButton_; }
  const Ref<UILabel>& fixedPageNumLabel() const { return fixedPageNumLabel_; }
  const Ref<FixedLayoutIndicatorView>& fixedLayoutIndicator() const { return fixedLayoutIndicator_; }
  // Whatever covers the page stops its animated images; a presented screen
  // gone starts them again.
  void modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad_showBlackPanel(
      const Ref<QVViewController>& child, CGRect rect, bool roundRect, const Ref<UIView>& host, int32_t side,
      UIViewAutoresizing mask, bool tap, bool customBackground, bool moveWithKeyboard, bool showBlackPanel) override;
  void popoverController_withSize_withMaxSize_toRect_inView_andStyle_borderType(
      const Ref<QVViewController>& controller, CGSize size, CGSize maxSize, CGRect rect, const Ref<UIView>& host,
      const Ref<QVPopoverStyle>& style, int32_t borderType) override;
  void presentViewController_animated_completion(const Ref<UIViewController>& controller, bool animated,
                                                 std::function<void()> completion = nullptr) override;
  void dismissViewControllerAnimated_completion(bool animated, std::function<void()> completion = nullptr) override;

  // ---- notifications
  void addObserver();
  void deviceRotate(const Ref<NSNotification>& n);
  void onAppWillTerminate(const Ref<NSNotification>& n);
  void onNotifyFontSizeChange(const Ref<NSNotification>& n);
  void onNotifyReadingStyleChange(const Ref<NSNotification>& n);
  void onNotifyCatalogChange(const Ref<NSNotification>& n);
  void onNotifyDefaultCustomFontChange(const Ref<NSNotification>& n);
  void onNotifyBrightChange(const Ref<NSNotification>& n);
  void onNotifyReadingViewFadeIn(const Ref<NSNotification>& n);
  void changeBrightLevelAnimated(bool animated);
  void onBookmarkDeleteByCatalog(const Ref<NSNotification>& n);
  void didReadingIndexChange(const Ref<NSNotification>& n);
  void onNotifyProgressUpdateBegin(const Ref<NSNotification>& n);
  void onNotifyProgressUpdateFail(const Ref<NSNotification>& n);
  void onNotifyProgressUpdated(const Ref<NSNotification>& n);
  bool isFlowPositionChange_newPos_curPositionString_newPositionString(const QVFlowPosition& p, const QVFlowPosition& q,
                                                                       Ref<NSString>* curText, Ref<NSString>* newText);
  Ref<NSString> chapterNameForFlowPosition_isChapterName(const QVFlowPosition& p, bool* isChapterName);
  void onNotifyPageTableProgressChange(const Ref<NSNotification>& n);
  void onNotifyMediaPlayerRemoteControl(const Ref<NSNotification>& n);
  void audioRouteChangeListenerCallback(const Ref<NSNotification>& n);
  void onNotifyAnyMediaBeginToPlay(const Ref<NSNotification>& n);
  void onCloseNightModeClicked(const Ref<NSNotification>& n);
  void onSwitchNightModeClicked(const Ref<NSNotification>& n);
  void onFictionModelUpdated(const Ref<NSNotification>& n);
  void onDownloadFictionChaptersFinished(const Ref<NSNotification>& n);
  // ---- (FictionAutoPayAndDownload): the serial's pay-and-download manager
  void fictionAutoPayAndDownManager_reloadChapterIds_chapterIndexes(const Ref<FictionAutoPayAndDownManager>& m,
                                                                  const Ref<NSArray>& chapterIds,
                                                                  const Ref<NSArray>& chapterIndexes) override;
  void fictionAutoPayAndDownManager_autoPayFictionChapter_totalPrice(const Ref<FictionAutoPayAndDownManager>& m,
                                                                   const Ref<NSArray>& chapterIds,
                                                                   int64_t totalPrice) override;
  void downloadStartInFictionAutoPayAndDownManager(const Ref<FictionAutoPayAndDownManager>& m) override;
  void downloadFinishedInFictionAutoPayAndDownManager(const Ref<FictionAutoPayAndDownManager>& m) override;
  // Buys the chapters with automatic payment, confirmed at once.
  void autoPayFictionChapter_totalPrice(const Ref<NSArray>& chapterIds, int64_t totalPrice);
  void ReadingFlipTypeChanged(const Ref<NSNotification>& n);
  void resetDeviceOrientation();
  // Sync prompts shown (message keys), for the screen's own record.
  int syncPrompts() const { return syncPrompts_; }
  const Ref<UIView>& blackView() const { return blackView_; }

  // ---- keys, layouts, toolbar buttons
  bool canBecomeFirstResponder() override { return true; }
  Ref<NSArray> keyCommands() override;
  void keyPressSpace(const id& sender);
  void keyPressRight(const id& sender);
  void keyPressleft(const id& sender);
  void keyPressESC(const id& sender);
  void tunePage(bool forward);
  void enableDoubleTapGesture(bool enable);
  bool setUserPageLayout(int32_t layout);
  void onBuyButtonClick(const id& sender);
  void onDownloadChaptersButtonClick(const id& sender);
  void onCommentButtonClick(const id& sender);
  // ---- what lies over the page: selection handles, loupe, menus, search
  void selectPan(const Ref<UIGestureRecognizer>& recognizer);
  void zoomToPoint(CGPoint point);
  static void addZoomPath_withWidth(const CGMutablePathRef& path, double width);
  void stopZoom();
  const Ref<UIImageView>& loupeView() const { return loupeView_; }
  void hideMenuBar();
  void hideMenuBarAndResumeAnimating();
  bool isShowMenuBar();
  bool isShowSelectionView();
  void reShowCurrentMenu();
  void showMenuBarToRect(CGRect rect);
  void showSelectionViewController_aRect_forceShowDict(const Ref<DigestModel>& digest, CGRect rect, bool forceDict);
  void showShareImageMenuBarToRect_image_content(CGRect rect, const Ref<UIImage>& image, const Ref<NSString>& text);
  void hideAllPopControllerWithAnimated(bool animated);
  void hideAllPopController() { hideAllPopControllerWithAnimated(true); }
  void clearAll() override;
  void clearAllWithAnimated(bool animated);
  bool curSelectionContainsMediaOverlay();
  bool gustureInPageContentView(const Ref<UIGestureRecognizer>& recognizer);
  void onSNSButtonClick(const id& sender);
  // The selection menu last asked for: its digest, rectangle and whether
  // the dictionary is forced.
  struct SelectionMenuRequest {
    Ref<DigestModel> digest;
    CGRect rect{};
    bool forceDict = false;
  };
  const SelectionMenuRequest& lastSelectionMenu() const { return lastSelectionMenu_; }

  // ---- links, footnotes and comic mode
  void highlightThenOpenLinkURL(const Ref<QVELinkInfo>& link);
  void openLinkURL(const Ref<QVELinkInfo>& link);
  void toggleComicModeByClickingPoint(CGPoint point);
  void openComicViewForFrameIndex_boundaryOnPage(int64_t frame, CGRect boundary);
  void closeComicView() { closeComicViewAnimated_withCompletion(true, nullptr); }
  void closeComicViewAnimated_withCompletion(bool animated, std::function<void()> completion);
  void showAudioPlayer(const Ref<QVAudioBrowser>& browser);
  Ref<QVAudioBrowser> curAudioBrowser() const { return curAudioBrowser_.lock(); }
  Ref<QVVideoBrowser> curVideoBrowser() const { return curVideoBrowser_.lock(); }
  void openCodeBrowser(const Ref<QVCodeBrowser>& browser);
  void closeCurrentCodeBrowser();
  void setImageBrowserBlockExpand(int64_t expand);
  void raiseImageBackground();
  void imageBrowserShouldCloseWithNoAnimation();
  void videoOnPinch(const Ref<UIGestureRecognizer>& recognizer);
  bool tapOnMediaViewer(int64_t type, const Ref<QVEHitTestObjectInfo>& hit);
  void playVideo(const Ref<QVVideoBrowser>& video, bool fullScreen);
  // The page makers of video, audio and code-block viewers.
  static void installMediaViewers();
  // The web page a link opened (its address or local text), nil when none.
  const Ref<NSURL>& presentedWebURL() const { return presentedWebURL_; }
  void showFootNote_atRect(const Ref<NSString>& text, CGRect rect);
  void showRichFootNote_atRect(const Ref<QVEFlexPageWrapper>& page, CGRect rect);
  void popNotesWithDigestModel_andRect(const Ref<DigestModel>& digest, CGRect rect);
  void footNoteViewControllerDidClick(const Ref<FootNoteViewController>& popup) override;
  // The selection menu's highlight and note buttons.
  void readingSelectionViewController_addDigest_animations(const Ref<ReadingSelectionViewController>& menu,
                                                           const Ref<DigestModel>& digest,
                                                           std::function<void()> animations);
  void selectionNote_digestModel(bool hasNote, const Ref<DigestModel>& digest);
  void presentNotesEditor(const Ref<DigestModel>& digest);
  void footNoteViewController_linkDidClickWithLinkInfo(const Ref<FootNoteViewController>& popup,
                                                       const Ref<QVELinkInfo>& link) override;
  void footNoteViewController_linkDidClickWithUrl(const Ref<FootNoteViewController>& popup,
                                                  const Ref<NSString>& url) override;
  void footNoteViewController_needToChangeFootNoteSize(const Ref<FootNoteViewController>& popup, CGSize size) override;
  void didReceiveMemoryWarning() override;

  // ---- bookmarks, notes, errata and reading statistics
  void addBookMarkClick();
  // Stores a note for the selection, or changes an existing digest's note.
  void storeNote_forDigest(const Ref<NSString>& note, const Ref<DigestModel>& digest);
  void didCancelNotes() override;
  void notesViewControllerDidFinishNotes(const Ref<NotesViewController>& editor) override;
  const Ref<NotesViewController>& notesViewController() const { return notesViewController_; }
  void menuBarShareImageClick();
  void composeCorrectionWithDigest(const Ref<DigestModel>& digest);
  void composeCorrectMailWithDigest(const Ref<DigestModel>& digest);
  Ref<NSString> correctMailSubject();
  Ref<NSString> correctMailBodyWithDigest(const Ref<DigestModel>& digest);
  const Ref<MFMailComposeViewController>& correctMailComposer() const { return correctMailComposer_; }
  void mailComposeController_didFinishWithResult_error(const Ref<MFMailComposeViewController>& composer,
                                                       MFMailComposeResult result, const Ref<NSError>& error) override;
  void saveReadingIndexOnPageUpAndDown();
  void checkCompleteReadingAndAddStats();
  // Info.plist: the mailbox errata mail goes to.
  static Ref<NSString> errataMailbox();

  // ---- search results
  void showSearchViewController_setKeyword(const Ref<NSString>& keyword, bool setKeyword);
  void onSearchButtonClick(const id& sender);
  const Ref<SearchTextViewController>& searchController() const { return searchController_; }
  void searchTextViewControllerDidSelectPage_beginPos_endPos(ReadingIndex index, QVFlowPosition begin,
                                                             QVFlowPosition end) override;
  void searchTextViewControllerRowCountChange() override;
  void searchTextViewControllerRowCountChangeWithAnimated(bool animated) override;
  void searchTextViewControllerClearResults() override;
  void searchTextViewControllerCanceled() override;
  void showSearchToolbar();
  void searchTextToolbarPreviousClicked() override;
  void searchTextToolbarNextClicked() override;
  void searchTextToolbarSearchClicked() override;
  bool searchTextToolbarHasPrevious() override;
  bool searchTextToolbarHasNext() override;
  bool searchTextToolbarIsRTL() override;

  // ---- pinching images out of the page
  void imageOnPinch(const Ref<UIGestureRecognizer>& recognizer);
  void setImageView_andBlackBGAlpha(const Ref<QVImageBrowser>& browser, double alpha);
  void moveView_withAngel_toFrame_andThumb_showBlackBg_completion(const Ref<QVImageBrowser>& browser, double angle,
                                                                  CGRect frame, bool thumb, bool showBlackBg,
                                                                  std::function<void()> completion);
  void moveViewToReadingView(const Ref<UIView>& view);
  void moveReadingViewSubview_toOldView(const Ref<UIView>& view, const Ref<UIView>& oldView);
  void imageBrowserShouldClose() override;
  void imageBrowserShouldShare() override;
  void imageBrowserDidEnterFullscreen() override;
  void imageBrowserDidExitFullscreen() override;
  // The main title, and the sub-title after a line break when there is one.
  static Ref<NSString> imageShareText(const Ref<QVImageBrowser>& browser);
  // Tests stand in for an image lifted before (its hit test is the page's).
  void setCurImageBrowserForTesting(const Ref<QVImageBrowser>& b) { curImageBrowser_ = b; }
  void setPinchingImageForTesting(bool v) { isPinchingImage_ = v; }

  // ---- reading-data exchange, comment count and book details
  void updateReadingData();
  void commitReadingData();
  void settingViewControllerAccountLoginFinish(const Ref<UIViewController>& sheet) override;
  void settingViewControllerAccountSignupFinish(const Ref<UIViewController>& sheet) override;
  bool commentEnabled() const { return isStoreSorvelBook_ || isFictionBook_; }
  void updateBookCommentCount();
  void getNewBookId(std::function<void(const Ref<NSString>& newId)> completion);
  // The count the top bar was last given, nil before any.
  const Ref<NSString>& commentCount() const { return commentCount_; }
  Ref<UIImage> coverImage();
  Ref<NSString> bookTitle();
  // Parsing of the two answers: the comment id (nil unless a plain token)
  // and the comment total (nil when there is none).
  static Ref<NSString> exchangeIdFromAnswer(const std::string& body);
  static Ref<NSString> commentTotalFromAnswer(const std::string& body);
  // Tests stand in for store books, whose files this build cannot make.
  void setBookKindForTesting(bool store, bool trial, bool recommended) {
    isStoreSorvelBook_ = store;
    isTrialBook_ = trial;
    isRecommendedBook_ = recommended;
  }

  // ---- hand-offs to the app shell
  // Told of the open reader after a successful opening and of nil at
  // close (the app delegate keeps it).
  using ReaderRegistrar = std::function<void(const Ref<ReadingViewController>&)>;
  static void setReaderRegistrar(ReaderRegistrar r);
  // The share screens over the reader: the reader and its view.
  std::shared_ptr<UIViewController> currentViewControllerForSNSShare() override { return self(); }
  std::shared_ptr<UIView> currentViewForSNSShare() override { return view(); }
  // What the share screens ask of the reader and its digests; openReader
  // answers the reader that has a book open now, if any.
  static void installShareHooks(std::function<Ref<UIViewController>()> openReader);
  // Asks whether a never-bought book stays on the shelf: message key,
  // cancel key, other key, then the answer (YES keeps it).
  using ShelfQuestion = std::function<void(const Ref<NSString>& message, const Ref<NSString>& cancel,
                                           const Ref<NSString>& other,
                                           std::function<void(bool keep)> answer)>;
  static void setShelfQuestion(ShelfQuestion q);
  // The way back to the shelf: tag 1, or closing the book directly.
  using ClosingStep = std::function<void(bool toShelfTab)>;
  static void setClosingStep(ClosingStep step);
  // Pages the shell opens for the top bar: a web page (URL, title or nil)
  // and the store's buy page (book id, navigation index).
  struct ShellPages {
    std::function<void(const Ref<NSString>& url, const Ref<NSString>& title)> openWebPage;
    std::function<void(const Ref<NSString>& bookId, int64_t navIndex)> showBuyBook;
  };
  static void setShellPages(ShellPages pages);

  // ---- bottom bar, its panels, slider and chapter jumps
  const Ref<NSObject>& barAnswers();
  Weak<ReadingBottomBarDataSource> bottomBarDataSource();
  Weak<ReadingBottomBarDelegate> bottomBarDelegate();
  Weak<ReportBugViewControllerDelegate> reportBugDelegate();
  void answerCustomStylePanel(const Ref<ReadingCustomStyleViewController>& panel);
  // The bar panel shown: the popover, else the top modal panel.
  Ref<QVViewController> shownBarPanel() const;
  void readingBottomBar_didOptionClicked(const Ref<ReadingBottomBar>& bar, const Ref<UIButton>& button);
  void readingBottomBar_didViewModelClicked(const Ref<ReadingBottomBar>& bar, const Ref<UIButton>& button);
  void readingBottomBar_didLightClicked(const Ref<ReadingBottomBar>& bar, const Ref<UIButton>& button);
  void readingBottomBar_didTTSClicked(const Ref<ReadingBottomBar>& bar, const Ref<UIButton>& button);
  void readingBottomBar_didMoreClicked(const Ref<ReadingBottomBar>& bar, const Ref<UIButton>& button);
  void readingBottomBar_didBeginSlidePercent(const Ref<ReadingBottomBar>& bar, double value);
  void readingBottomBar_didSlideToPercent(const Ref<ReadingBottomBar>& bar, double value);
  void readingBottomBar_didSelectPercent(const Ref<ReadingBottomBar>& bar, double value);
  void readingBottomBar_didPrevChapterClicked(const Ref<ReadingBottomBar>& bar, const Ref<UIButton>& button);
  void readingBottomBar_didNextChapterClicked(const Ref<ReadingBottomBar>& bar, const Ref<UIButton>& button);
  void showChapterInfoOfReadingIndex(const ReadingIndex& index);
  const Ref<ReadingChapterInfoBar>& ensureChapterInfoBar();
  const Ref<ReadingChapterInfoBar>& chapterInfoBar() const { return chapterInfoBar_; }
  // ---- more bar, page-layout bar, day/night, error report
  void readingBottomMoreToolBar_autoPayStatus(bool on);
  bool isAutoPay();
  void didPronounceClicked();
  void didBookmarkClicked();
  bool hasBookmarkedLeftPage(bool isLeft);
  bool pronounceEnabled();
  void didShareClicked();
  void didSettingClicked();
  void didLayoutModeClicked_newMode(int64_t mode);
  void didDayNightClicked(const id& sender);
  void reportBugViewControllerDidClickCloseButton(const Ref<ReportBugViewController>& panel);
  void reportBUgViewController_reportBug(const Ref<ReportBugViewController>& panel, const Ref<BookBug>& bug);
  // Bar requests kept for inspection; no bar records one now.
  void recordBarAction(const std::string& what) { barActions_.push_back(what); }
  const std::vector<std::string>& barActions() const { return barActions_; }
  // ---- the selection menu's other buttons and questions
  const Ref<NSObject>& selectionMenuAnswers();
  void answerSelectionMenu(const Ref<ReadingSelectionViewController>& menu);
  int64_t digestColorIndex(const Ref<DigestModel>& digest);
  bool enableCorrection();
  void selectionDigestColorChanged_digestModel(int64_t index, const Ref<DigestModel>& digest);
  void selectionRemoveDigestOrNote(const Ref<DigestModel>& digest);
  void selectionCopy(const Ref<DigestModel>& digest);
  void selectionCorrection(const Ref<DigestModel>& digest);
  void selectionDictExpanded(const Ref<ReadingSelectionViewController>& menu, bool expand, std::function<void()> animations);
  void resizeSelectionMenu(const Ref<ReadingSelectionViewController>& menu, std::function<void()> animations);
  void selectionShare(const Ref<DigestModel>& digest);
  void selectionSearch(const Ref<DigestModel>& digest);
  void selectionSearchInEmbededDict(const Ref<DigestModel>& digest);
  void selectionSearchInOnlineWiki(const Ref<DigestModel>& digest);
  void gotoDictSetting(const Ref<ReadingSelectionViewController>& menu);
  // Info.plist "SorvelEncyclopediaHost" (a plain host name, else nil) and the lookup page of a term.
  static Ref<NSString> encyclopediaHost();
  static Ref<NSURL> encyclopediaURLForTerm(const Ref<NSString>& term);
  // ---- read-along audio and the comic frame view's gestures
  const Ref<NSObject>& readAlongAnswers();
  Weak<ComicFrameViewDelegate> comicFrameDelegate();
  const Ref<QVMediaOverlayPlayer>& ensureMediaOverlayPlayer();
  void ensureMediaButtons();
  const Ref<UIButton>& mediaPlayButton() const { return mediaPlayButton_; }
  const Ref<UIButton>& mediaShowMenuButton() const { return mediaShowMenuButton_; }
  void updateMediaOverlayButtonState();
  void enableMediaOverlayControl(bool enable);
  void setMediaButtonsStateForPlaying(bool playing);
  Ref<NSArray> mediaOverlaysForChapter(int64_t chapter);
  Ref<UIImage> readingView_textRangeImageForIndex_fromPositionStart_toPositionEnd_withColor_locationOnPage(
      V view, I index, const QVFlowPosition& start, const QVFlowPosition& end, const Ref<UIColor>& color,
      CGPoint* location) override;
  bool syncMediaOverlayWithChapterIndex_andOverlayIndex(int64_t chapter, int64_t clip);
  bool syncMediaOverlayWithCurrentPage();
  bool syncMediaOverlayWithFlowPositionStart_end(const QVFlowPosition& start, const QVFlowPosition& end);
  void onPlayMediaClicked();
  void onMediaShowMenuClicked();
  void showMediaControlViewController();
  void mediaControlTogglePlay();
  void mediaControlSyncPageToMedia();
  void setCurrentPlayingOverlayTextStart_textEnd(const QVFlowPosition& start, const QVFlowPosition& end);
  void refreshCurrentPlayingOverlayHighlight();
  void mediaOverlayWillBeginPlayChapter(int64_t chapter);
  void mediaOverlayBeginPlayTextStart_textEnd(const QVFlowPosition& start, const QVFlowPosition& end);
  void mediaOverlayPausePlay();
  void mediaOverlayStopPlay();
  void mediaOverlayFinishPlayChapter();
  // After a page change: the media button, the clip played when the page follows, the highlight.
  void followMediaOverlayAfterPageChange();
  void onToggleTtsButtonClicked();
  void showTtsConfigViewController();
  // ---- read-aloud
  // Speech can read the book (not a PDF, a voice speaks its language).
  bool supportTtsForReadingAutoTypeBar(const Ref<ReadingAutoTypeBar>& bar);
  // Narration when the book has it, else read-aloud from the current page.
  void readingAutoTypeBarDidSelectTTS(const Ref<ReadingAutoTypeBar>& bar);
  // The controller, made and wired on first use.
  const Ref<TtsController>& ensureTtsController();
  // The book's language, else the device's first.
  std::string ttsBookLanguage();
  void ttsWillSpeakFrom_to(const QVFlowPosition& begin, const QVFlowPosition& end);
  void ttsDidTurnToReadingIndex(const ReadingIndex& index);
  void ttsDidStopSpeaking();
  // A tap while speaking: speech starts again at the tapped sentence.
  void ttsSpeakAtTap(CGPoint point);

 protected:
  static void registerMethods(NSMethodTable& t);

 private:
  void startScreenLockTimer(NSTimeInterval period);
  void startReadingStatsTimer();
  void stopTimers();
  void runClosingStep();
  Ref<BookInfo> bookInfo() const;

  // Flags.
  bool showMenus_ = false;
  bool showCatalogList_ = false;
  bool movingCatalogList_ = false;
  bool isPinchingImage_ = false;
  bool needRotateImage_ = false;
  bool isAnimation_ = false;
  int64_t curDeviceOrientation_ = 0;
  bool firstDisplay_ = false;
  bool firstUpdate_ = false;
  // The view may load, and its first page draw, under the opening animation
  // before the screen is shown: what tells the shelf of the book opened
  // waits until the screen appears, or closes unseen.
  bool shown_ = false;
  std::vector<std::function<void()>> whenShown_;
  void runWhenShown(std::function<void()> step);
  void noteShown();
  double lastTouchTime_ = 0;
  bool isStoreSorvelBook_ = false;
  bool isTrialBook_ = false;
  bool isRecommendedBook_ = false;
  bool isFictionBook_ = false;
  bool readNearBookEnd_ = false;
  bool showBottomToolbar_ = false;
  bool isSearching_ = false;
  bool canAnimation_ = false;
  bool selectPaning_ = false;
  bool canCloseBook_ = false;
  bool autoPaying_ = false;
  bool isAutoPage_ = false;
  Ref<NSString> bookId_;

  // Views and panels.
  Ref<UIView> readingViewPanel_;
  Ref<UIView> imageBackground_;
  Ref<UIView> codeBackground_;
  Ref<QVImageBrowser> curImageBrowser_;
  double curImageBrowserAngle_ = 0;
  Weak<QVVideoBrowser> curVideoBrowser_;
  Weak<QVAudioBrowser> curAudioBrowser_;
  Ref<QVTrimMarginView> curTrimMarginView_;
  Ref<ComicFrameView> curComicView_;
  Ref<QVCodeBrowser> curCodeBrowser_;
  Ref<ReadingView> readingView_;
  Ref<FixedLayoutIndicatorView> fixedLayoutIndicator_;
  Ref<UIButton> snsButton_, toggleReflowButton_, toggleComicButton_, mediaPlayButton_,
      mediaShowMenuButton_;
  Ref<QVMediaOverlayPlayer> mediaOverlayPlayer_;
  Ref<UILabel> fixedPageNumLabel_;
  Ref<UIGestureRecognizer> swipeRightGestureRecognizer_, longPressGestureRecognizer_,
      twoFingerGestureRecognizer_, panGestureRecognize_, tapGestureRecognizer_,
      doubleTapGestureRecognizer_;
  Ref<CatalogListViewController> catalogController_;
  Ref<SearchTextViewController> searchController_;
  Ref<ExportNotesViewController> exportNotesViewController_;
  Ref<NotesViewController> notesViewController_;
  Ref<ReadingDataModel> readingDataModel_;
  Ref<ReadingViewDataSource> readingDataSource_;
  Ref<UIView> blackView_;
  Ref<UIView> fullScreenVideoBackgroundView_;
  Ref<NSTimer> screenLockTimer_;
  Ref<NSTimer> readingStatsTimer_;
  Ref<QVImageBrowser> curGallery_;
  Ref<ReadingViewTopView> topReadingToolBar_;
  Ref<ReadingBottomBar> bottomReadingToolBar_;
  Ref<ReadingChapterInfoBar> chapterInfoBar_;
  Ref<QVBottomMessageView> bottomMessageView_;
  Ref<NSTimer> bottomMessageTimer_;
  // Counts messages shown, so a fade-out finishing late spares a newer message.
  int64_t bottomMessageSerial_ = 0;
  Ref<UIButton> markButton_, toggleTtsButton_;
  double autoPageDuration_ = 0;
  Ref<UIView> blackViewOfCatalog_;
  Ref<TtsController> ttsController_;
  Ref<FictionAutoPayAndDownManager> fictionPayAndDownManager_;
  std::function<void()> ttsAsyncLoadPageCompletionBlock_;
  Ref<UIView> readingBottomPullUpView_;
  Ref<UILabel> readingBottomPullUpLabel_;
  Ref<BookAnimationView> bookAnimationView_;
  Ref<MFMailComposeViewController> correctMailComposer_;
  Ref<UIColor> overlayHighlightColor_;
  int64_t degiestIndexForOpeningBook_ = -1;
  Ref<NSTimer> canCloseBookTimer_;
  Ref<VelcoinPurchaseTask> purchaseItem_;
  Ref<AutoPageView> autoPageView_;
  Ref<UIImage> imageToShare_;
  int64_t autoPayNextStatus_ = 0;
  QVFlowPosition currentOverlayTextStartPos_{};
  QVFlowPosition currentOverlayTextEndPos_{};
  CGRect optionButtonFrame_{};
  bool markButtonSelected_ = false;
  int addBookMarkClicks_ = 0;
  int styleRelayouts_ = 0;
  Ref<UIViewController> wifiTransfer_;
  Ref<UIImageView> loupeView_;
  CGRect oldPopRect_{};
  Ref<NSURL> presentedWebURL_;
  Ref<NSString> commentCount_;
  SelectionMenuRequest lastSelectionMenu_;
  void saveShownRealPage();
  double autoPageDurationForSize(CGSize size);
  bool autoPageTurnForward();
  void autoPageTurnPage(bool next);
  void saveAutoPagePlace();
  std::function<bool(int64_t*, int64_t*)> comicFrameCounter_;
  std::function<void(CGPoint)> comicToggle_;
  Ref<UIView> layoutIndicatorView_;
  std::function<void(int32_t)> layoutIndicatorMode_;
  // Gesture and pan state of this screen.
  void savePlaceAfterTurn();
  void ensurePullUpArea();
  void ensureCatalogPanel();
  void openCommentPage(const Ref<NSString>& serviceId);
  void openWebPage(const Ref<NSString>& url);
  int syncPrompts_ = 0;
  Ref<NSObject> bottomBarAnswers_;
  Ref<NSObject> catalogAnswers_;
  Ref<NSObject> selectionAnswers_;
  Ref<NSObject> readAlongAnswers_;
  std::vector<std::string> barActions_;
  void presentBarPanel(const Ref<QVViewController>& panel, const Ref<UIButton>& button, bool keepComicButton);
  bool closeBarPanelOfClass(Class cls);
  void prepareBarPanel();
  void jumpToChapter(bool next);
  CGSize settingPanelSize();
  void presentCentredOrPushed(const Ref<QVViewController>& panel, CGSize size);
  Ref<NSString> selectionLookupTerm(const Ref<DigestModel>& digest);
  Ref<NSObject> mediaAnswers_;
  bool twoFingerPinchImage_ = false, twoFingerPinchVideo_ = false;
  bool longPressInContent_ = false, longPressImageMenu_ = false;
  CGPoint longPressHoldPoint_{};
  CGPoint selectStart_{}, selectAnchor_{};
  bool selectMoved_ = false;
  Ref<QVPageWrapper> reflowPageForIndex(const ReadingIndex& index);
  void presentWebPage(const Ref<NSURL>& url);
  CGRect oldFrameInReadingView(const Ref<QVImageBrowser>& browser);
  void storeStyle(const std::function<void(const Ref<class UserSettings>&)>& set);
};
