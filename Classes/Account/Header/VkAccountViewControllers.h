// The account screens: the e-mail and password form that signs in or up,
// the account migration screen (titled, with no content yet) and the
// account screen (its bar with title and back button, and the account).
#pragma once

#include <functional>

#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UITextField.h"
#include "Platform/UIKit/Header/UIViewController.h"

class UIViewController;

// What the presenter hears from an account screen.
class VkAccountViewControllerDelegate : public virtual NSProtocol {
 public:
  // The screen is done (signed in, or closed): the presenter takes it away.
  virtual void accountViewControllerDidFinish(const Ref<UIViewController>&) {}
};

class VkAccountLoginViewController : public UIViewController, public UITextFieldDelegate {
  NS_CLASS(VkAccountLoginViewController, UIViewController)
 public:
  Weak<NSObject> delegate() const { return delegate_; }
  void setDelegate(const Weak<NSObject>& d) { delegate_ = d; }
  bool isRootPage() const { return isRootPage_; }
  void setIsRootPage(bool b) { isRootPage_ = b; }
  // YES signs in, NO signs up.
  bool isLogin() const { return isLogin_; }
  void setIsLogin(bool b);
  // Runs once the sign-in has succeeded.
  std::function<void()> completionBlock() const { return completion_; }
  void setCompletionBlock(std::function<void()> block) { completion_ = std::move(block); }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // The form's parts, for the presenter's styling and for tests.
  Ref<UITextField> emailField() { return (void)view(), email_; }
  Ref<UITextField> passwordField() { return (void)view(), password_; }
  Ref<UIButton> submitButton() { return (void)view(), submit_; }
  Ref<UILabel> messageLabel() { return (void)view(), message_; }
  // A request is under way: the button waits for its answer.
  bool isSubmitting() const { return submitting_; }

  void submit();
  bool textFieldShouldReturn(const Ref<UITextField>& field) override;
  // The localized text of a message key under the form (none clears it);
  // the next submit clears it too.
  void showMessage(const Ref<NSString>& key);

  static void registerMethods(NSMethodTable& t);

 private:
  void applyMode();
  void layoutForm();
  void finish();
  Weak<NSObject> delegate_;
  bool isRootPage_ = false;
  bool isLogin_ = true;
  bool submitting_ = false;
  std::function<void()> completion_;
  Ref<UITextField> email_, password_;
  Ref<UIButton> submit_;
  Ref<UILabel> message_;
};

class VkAccountMigrateViewController : public UIViewController {
  NS_CLASS(VkAccountMigrateViewController, UIViewController)
 public:
  Weak<NSObject> delegate() const { return delegate_; }
  void setDelegate(const Weak<NSObject>& d) { delegate_ = d; }
  void viewDidLoad() override;

 private:
  Weak<NSObject> delegate_;
};

// The account editor's close report.
class VkAccountEditViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void accountEditViewControllerDidClose(const Ref<UIViewController>& editor) = 0;
};

class VkAccountEditViewController : public UIViewController {
  NS_CLASS(VkAccountEditViewController, UIViewController)
 public:
  Weak<NSObject> delegate() const { return delegate_; }
  void setDelegate(const Weak<NSObject>& d) { delegate_ = d; }
  bool isRootPage() const { return isRootPage_; }
  void setIsRootPage(bool b) { isRootPage_ = b; }
  void viewDidLoad() override;
  // Back: the delegate closes the screen, or its navigation goes back.
  void onBackClicked(const id& sender);
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UIButton>& backButton() const { return backButton_; }
  static void registerMethods(NSMethodTable& t);

 private:
  Weak<NSObject> delegate_;
  bool isRootPage_ = false;
  Ref<UILabel> titleLabel_, nameLabel_;
  Ref<UIButton> backButton_;
};
