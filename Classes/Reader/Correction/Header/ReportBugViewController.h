// The panel where the reader ticks the kinds of an error in the quoted text
// and writes the correction. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/BaseModule/PlaceHolder/Header/UIPlaceHolderTextView.h"
#include "Classes/Reader/Correction/Header/BookBug.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UITextView.h"

class ReportBugViewController;

class ReportBugViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void reportBugViewControllerDidClickCloseButton(const Ref<ReportBugViewController>&) {}
  virtual void reportBUgViewController_reportBug(const Ref<ReportBugViewController>&, const Ref<BookBug>&) {}
};

class ReportBugViewController : public QVViewController, public UITextViewDelegate {
  NS_CLASS(ReportBugViewController, QVViewController)
 public:
  Ref<ReportBugViewController> initWithBug(const Ref<BookBug>& bug);
  void loadView() override;
  void viewDidLoad() override;

  const Ref<BookBug>& bug() const { return bug_; }
  Ref<ReportBugViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<ReportBugViewControllerDelegate>& d) { delegate_ = d; }

  void closeButtonClicked(const id& sender);
  void bugTypeButtonClicked(const id& sender);
  void submitButtonClicked(const id& sender);

  UIInterfaceOrientationMask supportedInterfaceOrientations() override;
  bool shouldAutorotate() override { return true; }
  UIStatusBarStyle preferredStatusBarStyle() override { return UIStatusBarStyleDefault; }

  // The suggestion sent for the ticked kinds (in order) and the text.
  static Ref<NSString> suggestionFor(const std::vector<Ref<NSString>>& tickedTitles, const Ref<NSString>& text);

  const Ref<UIView>& viewToolbar() const { return viewToolbar_; }
  const Ref<UIButton>& closeButton() const { return closeButton_; }
  const Ref<UIButton>& submitButton() const { return submitButton_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UILabel>& bugTypeLabel() const { return bugTypeLabel_; }
  const Ref<UIView>& originalTextContainerView() const { return originalTextContainerView_; }
  const Ref<UILabel>& originalTextLabel() const { return originalTextLabel_; }
  Ref<UIButton> bugTypeButton(int n) const { return n >= 1 && n <= 4 ? bugTypeButtons_[n - 1] : nullptr; }
  const Ref<UIPlaceHolderTextView>& suggestionTextView() const { return suggestionTextView_; }

  static void registerMethods(NSMethodTable& t);

 private:
  void layoutQuote();
  void layoutKinds();

  Ref<BookBug> bug_;
  Weak<ReportBugViewControllerDelegate> delegate_;
  Ref<UIView> viewToolbar_;
  Ref<UIButton> closeButton_, submitButton_;
  Ref<UILabel> titleLabel_, bugTypeLabel_, originalTextLabel_;
  Ref<UIView> originalTextContainerView_;
  Ref<UIButton> bugTypeButtons_[4];
  Ref<UIPlaceHolderTextView> suggestionTextView_;
};
