// The main screen: three root pages in the paged container, discovery (0),
// book store (1) and bookshelf (2), under a toolbar with the personal-menu
// button and its unread badge, the three channel titles with a sliding
// indicator, and the search entry; the personal menu slides in from the
// left over a dimming layer. Selecting a page sets the coordinator's active
// controller type (13, 2, 1). Main thread.
//
// The discovery and store pages are the web store's ("feed" and "market"),
// the shelf page is the bookshelf's and the personal menu is the personal
// centre's.
#pragma once

#include <functional>

#include "Classes/MultiPage/Header/QVMultiPageScrollViewController.h"
#include "Classes/App/Header/WebPageViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UISearchBar.h"

class CoordinatingMediator;

inline constexpr NSConstantString kMessageBoxUnreadCountChange{"MessageBoxUnreadCountChange"};
inline constexpr NSConstantString kStatusBarTappedNotification{"StatusBarTappedNotification"};

class QvReaderMainViewController : public QVMultiPageScrollViewController, public UISearchBarDelegate {
  NS_CLASS(QvReaderMainViewController, QVMultiPageScrollViewController)
 public:
  Ref<QvReaderMainViewController> init();
  ~QvReaderMainViewController() override;
  // The coordinator told of page changes (the shared one when none is set).
  void setCoordinator(const Weak<CoordinatingMediator>& c) { coordinator_ = c; }

  const Ref<NSArray>& rootPages() const { return rootPages_; }
  Ref<WebPageViewController> discoveryPageViewController() const;
  Ref<WebPageViewController> bookStorePageViewController() const;
  Ref<UIViewController> bookShelfViewController() const;
  Ref<UIViewController> pageAtIndex(NSInteger index) const;

  void switchToDiscovery() { switchToDiscoveryWithCompletion(nullptr); }
  void switchToDiscoveryWithCompletion(std::function<void()> completion);
  void switchToBookStore() { switchToBookStoreWithCompletion(nullptr); }
  void switchToBookStoreWithCompletion(std::function<void()> completion);
  void switchToBookShelf();
  void switchToBookShelfWithCompletion(std::function<void()> completion);
  void backToMainViewController();
  bool isShowingDiscovery() const { return selectedIndex() == 0; }
  bool isShowingBookStore() const { return selectedIndex() == 1; }
  bool isShowingBookShelf() const { return selectedIndex() == 2; }

  // Store pages; each answers whether a page was shown.
  bool showPageWithFictionId(const id& fictionId);
  bool showPageWithBookId(const id& bookId);
  bool showPageWithUrl(const Ref<NSString>& url);
  // What the store page was last asked to show ("book:ID", "fiction:ID",
  // "url:U").
  Ref<NSString> lastStorePage() const;

  // ---- status bar
  void setStatusBarStyle(UIStatusBarStyle style);
  void resetStatusBarStyle();
  UIStatusBarStyle preferredStatusBarStyle() override { return statusBarStyle_; }
  void setStatusBarHidden(bool hidden);
  bool prefersStatusBarHidden() override { return statusBarHidden_; }

  // ---- menu
  bool mainMenuHidden() const;
  void setMainMenuHidden(bool hidden);
  void onMenuButtonClick(const id& sender);
  void onMenuPanGesture(const Ref<UIGestureRecognizer>& recognizer);
  void onChannelClick(const id& sender);
  void onSearchButtonClick(const id& sender);
  void onLongPress(const Ref<UIGestureRecognizer>& recognizer);
  void onDimmingTap(const Ref<UIGestureRecognizer>& recognizer);
  void onStatusBarTapped(const id& notification);
  // Opens the last book when the settings ask for it (0.2 s later).
  void checkUserSetting();
  void updateMessageCount();
  // The message box's unread count; none until the message box exists.
  static void setUnreadCountProvider(std::function<NSInteger()> provider);

  // ---- views
  const Ref<UIView>& toolbarView() const { return toolbarView_; }
  const Ref<UIButton>& menuButton() const { return menuButton_; }
  const Ref<UIImageView>& badgeMessage() const { return badgeMessage_; }
  const Ref<UIButton>& searchButton() const { return searchButton_; }
  const Ref<UISearchBar>& searbarBar() const { return searbarBar_; }
  const Ref<NSArray>& channelButtons() const { return channelButtons_; }
  const Ref<UIView>& channelStrip() const { return channelStrip_; }
  const Ref<UIView>& channelIndicator() const { return channelIndicator_; }
  const Ref<QVPersonalMenuViewController>& menuViewController() const { return menuViewController_; }
  const Ref<UIView>& shadowView() const { return shadowView_; }
  const Ref<UIGestureRecognizer>& tapGesture() const { return tapGesture_; }
  const Ref<UIGestureRecognizer>& menuPanGesture() const { return menuPanGesture_; }
  const Ref<UIGestureRecognizer>& longPressGesture() const { return longPressGesture_; }
  // Asked with the shelf's long presses (drag-reordering); none until the
  // shelf screen joins.
  void setShelfLongPressHandler(std::function<void(const Ref<UIGestureRecognizer>&)> h) { shelfLongPress_ = std::move(h); }

  // ---- container hooks
  void onSelectIndexChange() override;
  bool shouldHandlePanGestrueWithBeginPoint_currentPoint(CGPoint begin, CGPoint current) override;
  void onPanGesture_outside(const Ref<UIGestureRecognizer>& recognizer, double dx) override;
  void onPanGestureEnded_timePointQueue(const Ref<UIGestureRecognizer>& recognizer,
                                        const Ref<NSMutableArray>& queue) override;
  bool gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& recognizer,
                                            const Ref<UITouch>& touch) override;
  bool searchBarShouldBeginEditing(const Ref<UISearchBar>& bar) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  UIInterfaceOrientationMask supportedInterfaceOrientations() override;
  void willRotateToInterfaceOrientation_duration(UIInterfaceOrientation to, NSTimeInterval duration) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;
  void didReceiveMemoryWarning() override;

  // The menu's width: 450 on iPad, 85 % of the screen's short side on phones.
  static double menuWidth();

 protected:
  static void registerMethods(NSMethodTable& t);

 private:
  void moveIndicator(bool animated);
  Ref<CoordinatingMediator> coordinator() const;
  Ref<NSArray> rootPages_;
  Ref<UIView> toolbarView_;
  Ref<UIButton> menuButton_;
  Ref<UIImageView> badgeMessage_;
  Ref<UIButton> searchButton_;
  Ref<UISearchBar> searbarBar_;
  Ref<NSArray> channelButtons_;
  Ref<UIView> channelStrip_;
  Ref<UIView> channelIndicator_;
  Ref<QVPersonalMenuViewController> menuViewController_;
  Ref<NSString> lastStorePage_;
  Ref<UIView> shadowView_;
  Ref<UIGestureRecognizer> tapGesture_, menuPanGesture_, longPressGesture_;
  UIStatusBarStyle statusBarStyle_ = UIStatusBarStyleDefault;
  bool statusBarHidden_ = false;
  std::vector<id> observers_;
  Weak<CoordinatingMediator> coordinator_;
  std::function<void(const Ref<UIGestureRecognizer>&)> shelfLongPress_;
};
