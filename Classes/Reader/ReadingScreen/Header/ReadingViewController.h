// The reading screen of one open book: it owns the book's data source and
// reading data, answers the reading view, runs the screen-lock and
// reading-time timers, and saves and closes the book. Main thread.
//
// Many members belong to features that land later (panels, viewers,
// purchase); until then they keep their state and do nothing else.
#pragma once

#include <functional>

#include "Classes/EngineBridge/Header/QVFlowPosition.h"
#include "Classes/Reader/Header/ReadingIndexFunctions.h"
#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"
#include "Classes/Reader/SettingBase/Header/QVForSettingViewController.h"
#include "Classes/Reader/View/Header/ReadingView.h"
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
class VelcoinPurchaseTask;
class AutoPageView;

class ReadingViewController : public QVForSettingViewController,
                              public ReadingViewDelegate,
                              public ReadingViewDataSourceDelegate,
                              public FontSelectViewControllerDelegate,
                              public FontSelectViewControllerDatasource {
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
  void viewDidAppear(bool animated) override;
  UIStatusBarStyle preferredStatusBarStyle() override { return UIStatusBarStyleLightContent; }
  bool prefersStatusBarHidden() override { return !showMenus_; }

  // ---- queries
  QVFlowPosition currentFlowPosition() const;
  std::string currentBookId() override { return bookId_ ? bookId_->utf8() : std::string(); }
  bool readingViewMediaPlaying() override;
  bool openedOneBook() const;
  bool isAutoPage() const { return isAutoPage_; }

  // ---- commands
  void delayPromoteDownloadFontIfNeed();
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
  bool isContinousPage() override;
  bool showTitleAndPageNumber() override;
  bool showBatteryAndDate() override;
  Ref<BookSetting> readingViewBookSetting() override;
  void setCachedPageIndex(I index) override;
  void readingView_cacheAdjacentPage(V view, I index) override;
  ReadingIndex readingView_getNextPageNumber(V view, I index) override;
  ReadingIndex readingView_getPrevPageNumber(V view, I index) override;
  std::string readingView_bookNameForIndex(V view, I index) override;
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

  // ---- the reading view's events
  void readingViewDidEndBookmarkEdit_isFirstPage(bool adding, bool vertical) override;
  void readingView_didFreePageAtReadingIndex(const Ref<ReadingView>& view, const ReadingIndex& index) override;
  bool readingViewClearAll() override;
  // Serial purchases land later: the arguments are kept.
  void readingView_gotoBuyFullFiction(const Ref<ReadingView>& view, int64_t price) override;
  void readingView_autoPayFictionChapter_chapterPrice(const Ref<ReadingView>& view, int64_t chapter,
                                                      int64_t price) override;
  void readingView_rechargeChapter_chapterPrice(const Ref<ReadingView>& view, int64_t chapter,
                                                int64_t price) override;
  void readingView_rechargeFullWithPrice(const Ref<ReadingView>& view, int64_t price) override;
  void readingView_buyFictionChapter_chapterPrice_autoPayNextStatus_defaultUserConform(
      const Ref<ReadingView>& view, int64_t chapter, int64_t price, int64_t status, bool conform) override;
  struct FictionRequest {
    std::string kind;
    std::vector<int64_t> values;
  };
  const std::vector<FictionRequest>& fictionRequests() const { return fictionRequests_; }
  // Bookmark button state after a pull.
  bool markButtonSelected() const { return markButtonSelected_; }
  // The data source of a bookmark pull that adds: until the bookmark
  // feature lands the screen only counts them.
  int addBookMarkClicks() const { return addBookMarkClicks_; }

  // ---- jumps and the catalog panel's questions
  void jumpToPage(const ReadingIndex& index) { jumpToPage_withComicJump(index, true); }
  void jumpToPage_withComicJump(const ReadingIndex& index, bool comicJump);
  void catalogListViewController_didSelectPageNumber(const Ref<UIViewController>& catalog, const ReadingIndex& index);
  bool catalogListViewController_deleteCatalogByIndex(const Ref<UIViewController>& catalog, int64_t index);
  void catalogListViewControllerCreateCatalogClick(const Ref<UIViewController>& catalog);
  void didFinishAutoCreateCatalog(const Ref<UIViewController>& catalog);
  Ref<UIColor> catalogListViewControllerBackgroundColor(const Ref<UIViewController>& catalog);
  Ref<UIImage> catalogListViewControllerBackgroundBorderImage(const Ref<UIViewController>& catalog);
  void catalogListViewController_sendMailWithSubject_mailBody(const Ref<UIViewController>& catalog, const Ref<NSString>& subject, const Ref<NSString>& body);
  bool catalogListViewController_matchReadingView(const Ref<UIViewController>& catalog, const Ref<UIView>& view);
  Ref<UIViewController> viewControllerForEvernoteExport() { return self(); }

  // ---- rotation
  void setupReadingViewIfNeeded();
  void myRotate(int64_t orientation);
  bool myRotateReadingView(int64_t orientation);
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
  void disimissQVWebViewController_animated_completion(const id& web, bool animated, std::function<void()> completion);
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
  void onNotifyAnyMediaBeginToPlay(const Ref<NSNotification>& n);
  void onCloseNightModeClicked(const Ref<NSNotification>& n);
  void onSwitchNightModeClicked(const Ref<NSNotification>& n);
  void onFictionModelUpdated(const Ref<NSNotification>& n);
  void onDownloadFictionChaptersFinished(const Ref<NSNotification>& n);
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
  // The web page a link opened (its address or local text), nil when none.
  const Ref<NSURL>& presentedWebURL() const { return presentedWebURL_; }
  void footNoteViewController_linkDidClickWithLinkInfo(const id& popup, const Ref<QVELinkInfo>& link);
  void footNoteViewController_linkDidClickWithUrl(const id& popup, const Ref<NSURL>& url);
  void didReceiveMemoryWarning() override;

  // ---- bookmarks, notes, errata and reading statistics
  void addBookMarkClick();
  // Stores a note for the selection, or changes an existing digest's note.
  void storeNote_forDigest(const Ref<NSString>& note, const Ref<DigestModel>& digest);
  void didCancelNotes();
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
  void searchTextViewControllerDidSelectPage_beginPos_endPos(const ReadingIndex& index, const QVFlowPosition& begin,
                                                             const QVFlowPosition& end);
  void searchTextViewControllerClearResults();
  void searchTextViewControllerCanceled();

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
  std::vector<FictionRequest> fictionRequests_;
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
  // Gesture and pan state of this screen.
  void savePlaceAfterTurn();
  void ensurePullUpArea();
  void ensureCatalogPanel();
  void openCommentPage(const Ref<NSString>& serviceId);
  void openWebPage(const Ref<NSString>& url);
  int syncPrompts_ = 0;
  Ref<NSObject> bottomBarAnswers_;
  bool twoFingerPinchImage_ = false, twoFingerPinchVideo_ = false;
  bool longPressInContent_ = false, longPressImageMenu_ = false;
  CGPoint longPressHoldPoint_{};
  CGPoint selectStart_{}, selectAnchor_{};
  bool selectMoved_ = false;
  Ref<QVPageWrapper> reflowPageForIndex(const ReadingIndex& index);
  void presentWebPage(const Ref<NSURL>& url);
  void storeStyle(const std::function<void(const Ref<class UserSettings>&)>& set);
};
