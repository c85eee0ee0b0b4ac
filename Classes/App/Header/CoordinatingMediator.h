// The one navigation coordinator of the app. It owns the root navigation
// controller, the splash, the main screen and the reading screen; every
// other screen asks it for a top-level change by a ViewChangeTag. Main
// thread, except sharedInstance and appInitQueue.
//
// The presenters of settings, accounts and book animations are not built
// yet: their hooks are virtual and do nothing, and showing the bookshelf is a
// plain pop back to the main screen. The reading screen is made through
// makeReadingScreen and pushed plainly, without the opening animation.
#pragma once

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
  // Closes every popover and modal panel of the active and the main screen.
  virtual void hideAllPopControllerWithAnimated(bool /*animated*/) {}

  void doWelcomeAndPerformAction_animationDuring(std::function<void()> action, double duration);
  void onUserGuideComplete();
  void beforeShowStore() {}

  void requestViewChangeByTag(int32_t tag) { requestViewChangeByTag_parameters(tag, nullptr); }
  void requestViewChangeByTag_parameters(int32_t tag, const Ref<NSDictionary>& parameters);
  void startReading(const Ref<NSDictionary>& context);
  void cancelReading();

  // Presenters, and the bookshelf with the close animation.
  virtual void showBookShelfWithBookInfo_andCompletion(const id& book, std::function<void()> completion);
  virtual void showSettingViewController() {}
  virtual void showVkAccountLoginViewController() {}
  virtual void showSignupViewController() {}
  virtual void showAccountMigrateViewController() {}
  virtual void showAccountEditViewController(bool isRootPage) { (void)isRootPage; }
  virtual void animatedCloseBookWithCompletion(std::function<void()> completion);
  virtual void openBook_withAnimation(const Ref<NSDictionary>& context, bool animated) {
    (void)context;
    (void)animated;
  }
  // Opens the book of a request; on failure, nil and a message text.
  virtual Ref<UIViewController> makeReadingScreen(const BookOpeningRequest& request, Ref<NSString>* error);
  // Hands a link the store should not load to the system.
  virtual bool openOutsideURL(const Ref<NSURL>& url);

 private:
  void storeChange(const Ref<NSDictionary>& parameters);
  void discoveryChange();
  bool storePageStep(const Ref<NSDictionary>& parameters);
  void storeSwitchStep(const Ref<NSDictionary>& parameters);
  void bringMainToTop();
  void ensureMain();
  void failedOpening(const Ref<NSString>& error, const Ref<NSDictionary>& context);
  void askPassword(const Ref<NSString>& message, const Ref<NSDictionary>& context);

  Ref<SplashViewController> splash_;
  Ref<QvReaderMainViewController> main_;
  Ref<UIViewController> reading_;
  Ref<QvReaderAppRootController> root_;
  bool finishedStart_ = false;
  int32_t activeControllerType_ = 11;
  int32_t lastActiveContrllerType_ = 0;
  Ref<NSDictionary> openingBookContext_;
  std::vector<id> observers_;
};
