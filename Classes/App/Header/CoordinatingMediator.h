// The one navigation coordinator of the app. It owns the root navigation
// controller, the splash, the main screen and the reading screen; every
// other screen asks it for a top-level change by a ViewChangeTag. Main
// thread, except sharedInstance and appInitQueue.
//
// The presenters of the settings, account and top-up screens are virtual,
// so tests can stand in for them. The reading screen is made through
// makeReadingScreen; books opened from a shelf cover open and close with
// the cover animations, others with a plain push and pop.
#pragma once

class WiFiTransferViewController;

#include <functional>
#include <string>
#include <vector>

#include "Classes/App/Header/QvReaderAppRootController.h"
#include "Classes/App/Header/QvReaderMainViewController.h"
#include "Classes/App/Header/SplashViewController.h"
#include "Platform/Foundation/Header/Dispatch.h"

enum ViewChangeTag : int32_t {
  kViewChangeTagBookShelf = 1,
  kViewChangeTagBookStore = 2,
  kViewChangeTagFeeds = 3,
  kViewChangeTagReading = 4,
  kViewChangeTagSettings = 5,
  kViewChangeTagVkLogin = 6,
  kViewChangeTagVkLogin2 = 7,
  kViewChangeTagSignup = 8,
  kViewChangeTagMigrate = 9,
  kViewChangeTagAccountEdit = 10,
  kViewChangeTagSplash = 11,
  kViewChangeTagUserGuide = 12,
  kViewChangeTagDiscovery = 13,
};

class ReadingViewController;
class BookInfo;
class BookSetting;
class QVForSettingViewController;
class QVNavViewController;
class UIImage;

inline constexpr NSConstantString kSorvelCCTRequestRemoveBook{"kSorvelCCTRequestRemoveBook"};

// A book-opening context read into its parts.
struct BookOpeningRequest {
  Ref<NSString> bookId;
  NSInteger noteIndex = -1;
  NSInteger chapter = -1, paragraph = 0, atom = 0;
  Ref<NSString> password;
  static BookOpeningRequest fromContext(const Ref<NSDictionary>& context);
};

class CoordinatingMediator : public NSObject {
  NS_CLASS(CoordinatingMediator, NSObject)
 public:
  static Ref<CoordinatingMediator> sharedInstance();
  // The serial queue "com.sorvel.initqueue" of the launch work.
  static dispatch_queue_t appInitQueue();
  // Tests: a fresh coordinator for the next sharedInstance.
  static void resetSharedInstance();

  Ref<CoordinatingMediator> init();
  ~CoordinatingMediator() override;

  Ref<SplashViewController> splashViewController() const { return splash_; }
  Ref<QvReaderMainViewController> mainViewController() const { return main_; }
  Ref<UIViewController> readingViewController() const { return reading_; }
  // The open reading screen when it is the app's own (tests may stand in).
  Ref<ReadingViewController> readingScreen() const;
  Ref<QvReaderAppRootController> appRootViewController() const { return root_; }
  Ref<UINavigationController> defaultNavViewController() const { return root_; }
  bool finishedStart() const { return finishedStart_; }

  int32_t activeControllerType() const { return activeControllerType_; }
  void setActiveControllerType(int32_t type) { activeControllerType_ = type; }
  // Keeps the old type as lastActiveContrllerType.
  void setActionControllerType(int32_t type);
  int32_t lastActiveContrllerType() const { return lastActiveContrllerType_; }
  Ref<UIViewController> activeViewController() const;

  Ref<NSDictionary> openingBookContext() const { return openingBookContext_; }
  void setOpeningBookContext(const Ref<NSDictionary>& context) { openingBookContext_ = context; }
  // Closes every popover and modal panel of the active and the main screen.
  virtual void hideAllPopControllerWithAnimated(bool animated);
  void hideAllPopController() { hideAllPopControllerWithAnimated(true); }
  // The screen in front when it can host the settings sheet, else the main screen.
  Ref<UIViewController> currentQVForSettingViewController() const;
  // The reading screen while reading, else the main screen.
  Ref<UIViewController> currentViewControllerForLoginViewController() const;

  void doWelcomeAndPerformAction_animationDuring(std::function<void()> action, double duration);
  void onUserGuideComplete();
  void beforeShowStore() {}

  void requestViewChangeByTag(int32_t tag) { requestViewChangeByTag_parameters(tag, nullptr); }
  void requestViewChangeByTag_parameters(int32_t tag, const Ref<NSDictionary>& parameters);
  void startReading(const Ref<NSDictionary>& context);
  void cancelReading();

  // Presenters, and the bookshelf with the close animation.
  virtual void showBookShelfWithBookInfo_andCompletion(const id& book, std::function<void()> completion);
  // The settings screen in the same kind of panel as the account screens.
  virtual void showSettingViewController();
  // The account panels: 500 x 600 centred on a tablet, full screen on a phone.
  virtual void showVkAccountLoginViewController() { showVkAccountLoginViewControllerWithCompletion(nullptr); }
  // The completion runs once: YES when a user signed in, NO when the
  // screen closed without (or could not be shown).
  virtual void showVkAccountLoginViewControllerWithCompletion(std::function<void(bool)> completion);
  virtual void showSignupViewController();
  virtual void showAccountMigrateViewController();
  virtual void showAccountEditViewController(bool isRootPage);
  // The pending top-ups (RechargeManager::getFailedRechargeReceipts) as a
  // root page: a centred sheet on a tablet, presented on a phone.
  virtual void showRestoreVelcoinViewControllerWithReceipts(const Ref<NSArray>& receipts);
  bool isVkAccountLoginPresenting() const;

  // YES when the operation may go ahead; every NO has queued an alert.
  bool checkVkAccountWithOperationName_cancleBlock(const Ref<NSString>& name, std::function<void()> cancel);
  bool checkVkAccountWithOperationName(const Ref<NSString>& name) {
    return checkVkAccountWithOperationName_cancleBlock(name, nullptr);
  }
  static bool doesOperationSupportSorvelUser(const Ref<NSString>& name);

  // App update: {"update", "version", "update_log", "path"}.
  Ref<NSDictionary> appUpdateDict() const { return appUpdateDict_; }
  void setAppUpdateDict(const Ref<NSDictionary>& d) { appUpdateDict_ = d; }
  Ref<NSString> appUpdateVersion() const;
  bool hasAppUpdate() const { return appUpdateVersion() != nullptr; }
  void showAppUpdateMessage();

  // The font service's answers (whether fonts wait to be downloaded, and
  // downloading them all); without them no prompt shows.
  void setFontDownloadHooks(std::function<bool()> missing, std::function<void()> downloadAll) {
    fontsMissing_ = std::move(missing);
    downloadAllFonts_ = std::move(downloadAll);
  }
  void promoteDownloadFontIfNeed();

  // The window's night dimming follows the reading theme.
  void updateNightModeViews();
  void onNightModeChange(const id&) { updateNightModeViews(); }
  void onCloseNightModeClicked(const id&);
  void onSwitchNightModeClicked(const id&);
  // Closes the open book with the animation that fits how it was opened;
  // the block runs once the reading screen is gone.
  virtual void animatedCloseBookWithCompletion(std::function<void()> completion);
  // Opens the reading screen for a context: from the shelf cover when the
  // context has one, else a plain push.
  virtual void openBook_withAnimation(const Ref<NSDictionary>& context, bool animated);
  void openFlowedBook_bookSetting(const Ref<NSDictionary>& context, Ref<BookSetting> setting);
  void openFixedBook_bookSetting(const Ref<NSDictionary>& context, Ref<BookSetting> setting);
  void closeFlowBook_bookSetting(std::function<void()> completion, const Ref<BookSetting>& setting);
  void closeFixedBook_bookSetting(std::function<void()> completion, const Ref<BookSetting>& setting);
  // Reopens the open book with fixed pages and reflow switched.
  void animatedToggleReflowMode_password(const Ref<BookInfo>& book, const Ref<NSString>& password);
  // Runs once, at the end of the next animated close.
  void setAnimationCloseComleteBlock(std::function<void()> block) { animationCloseComleteBlock_ = std::move(block); }

  // Seconds of the book animations for an orientation and device.
  struct BookAnimationTimings {
    double flowOpenHalf, flowOpenFade, fixedOpenZoom, flowCloseHalf, flowCloseFade, fixedCloseZoom;
  };
  static BookAnimationTimings bookAnimationTimings(bool landscape, bool tablet);
  // Opens the book of a request; on failure, nil and a message text.
  virtual Ref<UIViewController> makeReadingScreen(const BookOpeningRequest& request, Ref<NSString>* error);
  // Hands a link the store should not load to the system.
  virtual bool openOutsideURL(const Ref<NSURL>& url);

  // The last-reading snapshot of the book of openingBookContext: the page
  // picture with the settings that shaped it. A book id that makes no
  // folder name has none.
  void saveLastReadingConfig_modifyDate_screenshot(bool doublePage, const Ref<NSDate>& date,
                                                   const Ref<UIImage>& screenshot);
  // The picture while every recorded setting still holds, else nil.
  Ref<UIImage> getLastReadingScreenShot(bool doublePage);
  void removeLastReadingConfig();

  // Closes the book from inside the reader and restores the screen type.
  void directCloseBook();
  void showBookShelfWithBookInfo(const id& book) { showBookShelfWithBookInfo_andCompletion(book, nullptr); }
  // Opens a book another app handed over, closing an open one first.
  virtual void showBookFromExternalApp(const Ref<BookInfo>& book);
  virtual void showBuyBookViewByBookId_withNavIndex_bookIsFiction(const Ref<NSString>& bookId, NSInteger navIndex,
                                                                 bool fiction);
  // Closes the open book, then opens the target's store page.
  void showBuyBookViewFromBookId_toBookId_fromIsFiction_toIsFiction(const Ref<NSString>& fromBookId,
                                                                    const Ref<NSString>& toBookId, bool fromIsFiction,
                                                                    bool toIsFiction);
  void showBuyBookViewByBookId_withNavIndex(const Ref<NSString>& bookId, NSInteger navIndex) {
    showBuyBookViewByBookId_withNavIndex_bookIsFiction(bookId, navIndex, false);
  }
  // The Wi-Fi transfer screen when it is up over the bookshelf, else nil.
  Ref<WiFiTransferViewController> wifiTransferViewController() const;

 private:
  void storeChange(const Ref<NSDictionary>& parameters);
  void discoveryChange();
  bool storePageStep(const Ref<NSDictionary>& parameters);
  void storeSwitchStep(const Ref<NSDictionary>& parameters);
  void bringMainToTop();
  void ensureMain();
  void failedOpening(const Ref<NSString>& error, const Ref<NSDictionary>& context);
  void askPassword(const Ref<NSString>& message, const Ref<NSDictionary>& context);
  Ref<UIView> navView() const;
  void presentPanel(const Ref<QVForSettingViewController>& presenter, const Ref<QVViewController>& wrapper);
  bool loginIsUp(const Ref<QVForSettingViewController>& presenter) const;
  // The login panel, with a message under its form when a key is given.
  void presentLogin(std::function<void(bool)> completion, const Ref<NSString>& messageKey);
  void showAccountPanel(const Ref<QVForSettingViewController>& presenter, const Ref<UIViewController>& screen);
  bool isLandscape() const;
  void pushReader(bool animated);
  void loadReaderUnderAnimation();
  void plainClose(bool animated, std::function<void()> completion);
  Ref<NSDictionary> coverAnswer(const Ref<BookInfo>& book);
  void closeFinish(const Ref<UIView>& container, bool landscape, const Ref<NSDate>& date, const Ref<UIImage>& picture,
                   std::function<void()> completion);

  Ref<SplashViewController> splash_;
  Ref<QvReaderMainViewController> main_;
  Ref<UIViewController> reading_;
  Ref<QvReaderAppRootController> root_;
  bool finishedStart_ = false;
  int32_t activeControllerType_ = 11;
  int32_t lastActiveContrllerType_ = 0;
  Ref<NSDictionary> openingBookContext_;
  std::function<void()> animationCloseComleteBlock_;
  Ref<NSDictionary> appUpdateDict_;
  std::function<bool()> fontsMissing_;
  std::function<void()> downloadAllFonts_;
  std::vector<id> observers_;
  // The last page picture saved, kept while its file is unchanged, so the
  // next opening need not decode it again.
  struct KeptPicture {
    Ref<UIImage> image;
    Ref<NSString> path;
    int64_t stamp = 0, size = -1;
  };
  KeptPicture keptPicture_;
  bool watchesMemory_ = false;
};
