// UISearchBar: a text field on a bar, with an optional cancel button. Its
// first subview is its background; its text field is among its subviews
// (screens restyle both by walking them). Typing tells the delegate
// textDidChange; return is the search button; the cancel button tells
// searchBarCancelButtonClicked.
#pragma once

#include "Platform/UIKit/Header/UITextField.h"

class UISearchBar;

class UISearchBarDelegate : public virtual NSProtocol {
 public:
  virtual bool searchBarShouldBeginEditing(const Ref<UISearchBar>&) { return true; }
  virtual void searchBarTextDidBeginEditing(const Ref<UISearchBar>&) {}
  virtual bool searchBarShouldEndEditing(const Ref<UISearchBar>&) { return true; }
  virtual void searchBarTextDidEndEditing(const Ref<UISearchBar>&) {}
  virtual void searchBar_textDidChange(const Ref<UISearchBar>&, const Ref<NSString>&) {}
  virtual bool searchBar_shouldChangeTextInRange_replacementText(const Ref<UISearchBar>&, NSRange, const Ref<NSString>&) {
    return true;
  }
  virtual void searchBarSearchButtonClicked(const Ref<UISearchBar>&) {}
  virtual void searchBarCancelButtonClicked(const Ref<UISearchBar>&) {}
};

class UISearchBar : public UIView, public UITextFieldDelegate {
  NS_CLASS(UISearchBar, UIView)
 public:
  UISearchBar();
  Ref<UISearchBar> init() { return initWithFrame(CGRectMake(0, 0, 320, 44)); }
  Ref<UISearchBar> initWithFrame(CGRect frame);
  Weak<UISearchBarDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<UISearchBarDelegate>& d) { delegate_ = d; }
  Ref<NSString> text() const { return field_->text(); }
  void setText(const Ref<NSString>& t) { field_->setText(t); }
  Ref<NSString> placeholder() const { return field_->placeholder(); }
  void setPlaceholder(const Ref<NSString>& p) { field_->setPlaceholder(p); }
  bool showsCancelButton() const { return showsCancel_; }
  void setShowsCancelButton(bool s) { setShowsCancelButton_animated(s, false); }
  void setShowsCancelButton_animated(bool s, bool animated);
  Ref<UIColor> barTintColor() const { return barTint_; }
  void setBarTintColor(const Ref<UIColor>& c);
  Ref<UIImage> backgroundImage() const { return backgroundImage_; }
  void setBackgroundImage(const Ref<UIImage>& i);
  UIKeyboardType keyboardType() const { return field_->keyboardType(); }
  void setKeyboardType(UIKeyboardType t) { field_->setKeyboardType(t); }
  UIReturnKeyType returnKeyType() const { return field_->returnKeyType(); }
  void setReturnKeyType(UIReturnKeyType t) { field_->setReturnKeyType(t); }
  Ref<UITextField> searchField() const { return field_; }
  Ref<UIButton> cancelButton() const { return cancel_; }

  bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
  bool resignFirstResponder() override { return field_->resignFirstResponder(); }
  bool isFirstResponder() const override { return field_->isFirstResponder(); }
  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) override;
  static void registerMethods(NSMethodTable& t);

  // The field's delegate and targets.
  bool textFieldShouldBeginEditing(const Ref<UITextField>&) override;
  void textFieldDidBeginEditing(const Ref<UITextField>&) override;
  bool textFieldShouldEndEditing(const Ref<UITextField>&) override;
  void textFieldDidEndEditing(const Ref<UITextField>&) override;
  bool textField_shouldChangeCharactersInRange_replacementString(const Ref<UITextField>&, NSRange,
                                                                const Ref<NSString>&) override;
  bool textFieldShouldReturn(const Ref<UITextField>&) override;
  void fieldChanged();
  void cancelTapped();

 private:
  Weak<UISearchBarDelegate> delegate_;
  Ref<UIImageView> background_;
  Ref<UITextField> field_;
  Ref<UIButton> cancel_;
  Ref<UIColor> barTint_;
  Ref<UIImage> backgroundImage_;
  bool showsCancel_ = false;
};
