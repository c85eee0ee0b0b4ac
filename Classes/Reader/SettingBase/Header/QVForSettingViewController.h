// The base of the screens from which the settings sheet opens (the reading
// screen, the tab container, the channel container): a centred and a bottom
// tip, closing every panel, the sheet's delegate answers, the feedback mail
// and the share texts of a local book. Main thread.
#pragma once

#include <functional>

#include "Classes/Account/Header/VkAccountViewControllers.h"
#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Reader/SettingBase/Header/QVMailComposeViewController.h"
#include "Classes/Reader/SettingBase/Header/SettingViewDelegate.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UILabel.h"

// Info.plist: the address feedback mail goes to.
inline constexpr NSConstantString kFeedbackAddressInfoKey{"SorvelFeedbackAddress"};

class QVForSettingViewController : public QVViewController,
                                   public SettingViewDelegate,
                                   public VkAccountEditViewControllerDelegate,
                                   public VkAccountViewControllerDelegate,
                                   public MFMailComposeViewControllerDelegate,
                                   public UIGestureRecognizerDelegate {
  NS_CLASS(QVForSettingViewController, QVViewController)
 public:
  QVForSettingViewController();
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // Drops the tips.
  virtual void viewDidUnload();

  // Dark tips with one line of white text; they stay in the view at alpha 0.
  const Ref<UIView>& centerIndicatorView() const { return centerIndicatorView_; }
  const Ref<UIView>& bottomIndicatorView() const { return bottomIndicatorView_; }
  // Where the sheet's panels are shown: this controller's view.
  virtual Ref<UIView> settingInView() { return view(); }

  // Fades in over 0.5 s and out again after 1.5 s.
  void showIndicatorWithString(const Ref<NSString>& tip);
  // Stays until hideBottomIndicator.
  void showBottomIndicatorWithString(const Ref<NSString>& tip);
  void hideBottomIndicator();

  // Every popover and modal panel of this screen and of the main screen.
  void clearAllWithAnimated(bool animated);
  // What clearAllWithAnimated asks of the app shell, which sits above this
  // module; it installs the hook at start. Nothing happens without one.
  static void setHideAllPopControllers(std::function<void(bool animated)> hook);
  virtual void clearAll();
  void pushOrModalRightViewController(const Ref<UIViewController>& controller);

  // Never takes the touch; a touch outside a tap-dismissable panel closes it.
  bool gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& recognizer,
                                            const Ref<UITouch>& touch) override;

  // The settings sheet.
  void settingViewControllerCloseClick(const Ref<UIViewController>& sheet) override;
  void settingViewControllerRatingClick(const Ref<UIViewController>& sheet) override;
  void settingViewControllerFeedbackClick(const Ref<UIViewController>& sheet) override;
  void settingViewControllerHelpClick(const Ref<UIViewController>& sheet) override;
  void settingViewControllerHelpClose() override;
  void settingViewControllerCloseWifiTransferViewController(const Ref<UIViewController>& sheet) override;
  void settingViewControllerAccountLoginFinish(const Ref<UIViewController>& sheet) override;
  void settingViewControllerAccountSignupFinish(const Ref<UIViewController>& sheet) override;
  void settingViewControllerAccountLogoutFinish(const Ref<UIViewController>& sheet) override;
  void setttingViewController_pushOrModalRightViewController(const Ref<UIViewController>& sheet,
                                                             const Ref<UIViewController>& controller) override;
  void accountEditViewControllerDidClose(const Ref<UIViewController>& editor) override;
  // The sign-in or sign-up form is done: it goes, and a success is handled
  // as the settings sheet's login or sign-up.
  void accountViewControllerDidFinish(const Ref<UIViewController>& screen) override;

  // Feedback mail.
  static Ref<NSString> feedbackMailSubject();
  static Ref<NSString> feedbackBody() { return "\n"_ns; }
  static Ref<NSString> feedbackAddress();
  void displayComposerSheet();
  void launchMailAppOnDevice();
  void mailComposeController_didFinishWithResult_error(const Ref<MFMailComposeViewController>& composer,
                                                       MFMailComposeResult result,
                                                       const Ref<NSError>& error) override;
  // The composer shown now, if any.
  const Ref<MFMailComposeViewController>& mailComposer() const { return mailComposer_; }

  // Share texts of a local book.
  static Ref<NSString> constructBookShareTextForWeixin_withBookUrl_withAuthor_withAbstract(
      const Ref<NSString>& name, const Ref<NSString>& url, const Ref<NSString>& author,
      const Ref<NSString>& abstract);
  static Ref<NSString> removePostfix(const Ref<NSString>& fileName);

 private:
  Ref<UIView> centerIndicatorView_;
  Ref<UIView> bottomIndicatorView_;
  Ref<MFMailComposeViewController> mailComposer_;
};
