// The settings screen: its bar (title, back; Escape and a left-edge swipe
// go back too), the signed-in account with its sign-out, the shelf mode (pushes the mode chooser and shows
// the chosen mode), the reading preference, the reading fonts, Wi-Fi
// transfer, the share accounts, the serials paid automatically and about.
// Screens of modules above this one (about, the auto-pay list) come from
// makers the app installs at launch.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Bookshelf/Header/BookShelfPreferenceViewController.h"
#include "Classes/Reader/ChildScreens/Header/FontSelectViewController.h"
#include "Classes/SNS/Header/ShareSettingViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

class SettingViewController : public QVViewController,
                              public BookshelfModeViewControllerDelegate,
                              public FontSelectViewControllerDelegate,
                              public ShareSettingViewControllerDelegate {
  NS_CLASS(SettingViewController, QVViewController)
 public:
  enum PushedScreen { kAboutScreen, kAutoPayScreen };
  using ScreenMaker = std::function<Ref<UIViewController>(const Ref<SettingViewController>& settings)>;
  // The maker of a screen this module cannot reach; none: the row does nothing.
  static void setScreenMaker(PushedScreen screen, ScreenMaker maker);

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  // Escape goes back, as the back button and an edge swipe do.
  Ref<NSArray> keyCommands() override;
  bool canBecomeFirstResponder() override { return true; }
  void onBackClicked(const id& sender);
  void onEdgeSwiped(const Ref<UIGestureRecognizer>& recognizer);
  // The account row's sign-out, after the reader confirms it.
  void onLogoutClick(const id& sender);
  const Ref<UIView>& topBar() const { return topBar_; }
  const Ref<UIButton>& backButton() const { return backButton_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UIButton>& accountRow() const { return accountRow_; }
  const Ref<UIButton>& logoutRow() const { return logoutRow_; }
  id delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<NSObject>& d) { delegate_ = d; }

  void onShelfModeRowClick(const id& sender);
  void onClassicBookshelfChanged(const id& sender) { onShelfModeRowClick(sender); }
  void bookshelfModeViewControllerDidBackClicked(const Ref<BookshelfModeViewController>& chooser) override;
  void bookshelfModeViewControllerDidOKClicked(const Ref<BookshelfModeViewController>& chooser) override;
  void onFontClick(const id& sender);
  void onWifiTransferClick(const id& sender);
  void onShareSettingClick(const id& sender);
  // The share accounts' screen, pushed with this screen as its delegate.
  void shareSettingViewControllerBackClicked(const Ref<ShareSettingViewController>& screen) override;
  void onAutoPayClick(const id& sender);
  void onAboutClick(const id& sender);
  // The font chooser pushed from here: close pops it, upload pushes the
  // font transfer.
  void onCloseButtonClicked(const id& sender) override;
  void showWifiTransferViewController(const Ref<UIViewController>& fontChooser) override;

  // The reading-preference row's text; empty when no preference is known.
  Ref<NSString> getReadingPreferenceString();
  // The shelf-mode row's text for the stored mode.
  static Ref<NSString> shelfModeText();
  const Ref<UIButton>& shelfModeRow() const { return shelfModeRow_; }
  const Ref<UILabel>& shelfModeLabel() const { return shelfModeLabel_; }
  const Ref<UILabel>& readingPreferenceLabel() const { return readingPreferenceLabel_; }
  const Ref<UIButton>& fontRow() const { return fontRow_; }
  const Ref<UIButton>& wifiRow() const { return wifiRow_; }
  const Ref<UIButton>& shareRow() const { return shareRow_; }
  const Ref<UIButton>& autoPayRow() const { return autoPayRow_; }
  const Ref<UIButton>& aboutRow() const { return aboutRow_; }
  static void registerMethods(NSMethodTable& t);

 private:
  void push(const Ref<UIViewController>& screen);
  void takeKeys();
  Weak<NSObject> delegate_;
  Ref<UIButton> shelfModeRow_, fontRow_, wifiRow_, shareRow_, autoPayRow_, aboutRow_;
  Ref<UILabel> shelfModeLabel_, readingPreferenceLabel_, fontLabel_;
  Ref<UIView> topBar_;
  Ref<UIButton> backButton_, accountRow_, logoutRow_;
  Ref<UILabel> titleLabel_, accountLabel_;
};
