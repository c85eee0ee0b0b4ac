// The app's search field: a rounded, filled box with a text field, a
// magnifier (the search button) and a clear button, in a light-on-dark or a
// grey style. Idle, the magnifier sits on the right and the text starts at
// the left; searching, the magnifier moves left and the text follows it.
// Events go to a delegate as the platform's search bar reports them.
// Main thread.
#pragma once

#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UITextField.h"

class QVSearchBar;

// Every answer is optional: a delegate names what it implements.
class QVSearchBarDelegate : public virtual NSProtocol {
 public:
  virtual bool searchBarShouldBeginEditing(const Ref<QVSearchBar>&) { return true; }
  virtual void searchBarTextDidBeginEditing(const Ref<QVSearchBar>&) {}
  virtual bool searchBarShouldEndEditing(const Ref<QVSearchBar>&) { return true; }
  virtual void searchBarTextDidEndEditing(const Ref<QVSearchBar>&) {}
  virtual void searchBar_textDidChange(const Ref<QVSearchBar>&, const Ref<NSString>&) {}
  virtual bool searchBar_shouldChangeTextInRange_replacementText(const Ref<QVSearchBar>&, NSRange,
                                                                 const Ref<NSString>&) {
    return true;
  }
  virtual void searchBarCancelButtonClicked(const Ref<QVSearchBar>&) {}
  virtual void searchBarSearchButtonClicked(const Ref<QVSearchBar>&) {}
};

class QVSearchBar : public UIView, public UITextFieldDelegate {
  NS_CLASS(QVSearchBar, UIView)
 public:
  QVSearchBar() {
    implements(&UITextFieldDelegate::textFieldShouldBeginEditing, &UITextFieldDelegate::textFieldDidBeginEditing,
               &UITextFieldDelegate::textFieldShouldEndEditing, &UITextFieldDelegate::textFieldDidEndEditing,
               &UITextFieldDelegate::textField_shouldChangeCharactersInRange_replacementString,
               &UITextFieldDelegate::textFieldShouldReturn);
  }
  // Builds the text field, magnifier and clear button in the idle layout,
  // then sets them up as an interface file's bar would be.
  Ref<QVSearchBar> initWithFrame(CGRect frame);
  void awakeFromNib() override;

  int32_t searchBarStyle() const { return searchBarStyle_; }
  void setSearchBarStyle(int32_t style);
  Ref<QVSearchBarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<QVSearchBarDelegate>& d) { delegate_ = d; }
  const Ref<UITextField>& textField() const { return textField_; }
  const Ref<UIButton>& cancelButton() const { return cancelButton_; }
  const Ref<UIButton>& searchButton() const { return searchButton_; }
  const Ref<UIColor>& fillColor() const { return fillColor_; }
  void setFillColor(const Ref<UIColor>& c);
  Ref<NSString> placeholder() const;
  void setPlaceholder(const Ref<NSString>& p);
  Ref<NSString> text() const;
  // Enters the search layout first when idle; reports nothing.
  void setText(const Ref<NSString>& text);

  void beginSearch();
  void endSearch();
  void onSearchButtonClick(const id& sender);
  void onCancelButtonClick(const id& sender);
  void textFieldDidChange(const Ref<NSNotification>& note);

  bool textFieldShouldBeginEditing(const Ref<UITextField>& field) override;
  void textFieldDidBeginEditing(const Ref<UITextField>& field) override;
  bool textFieldShouldEndEditing(const Ref<UITextField>& field) override;
  void textFieldDidEndEditing(const Ref<UITextField>& field) override;
  bool textField_shouldChangeCharactersInRange_replacementString(const Ref<UITextField>& field, NSRange range,
                                                                 const Ref<NSString>& text) override;
  bool textFieldShouldReturn(const Ref<UITextField>& field) override;

  bool becomeFirstResponder() override;
  bool canBecomeFirstResponder() override;
  bool isFirstResponder() const override;
  bool canResignFirstResponder() override;
  bool resignFirstResponder() override;

  void layoutSubviews() override { setNeedsDisplay(); }
  void drawRect(CGRect rect) override;

  static void registerMethods(NSMethodTable& t);

 private:
  void build();
  int32_t searchBarStyle_ = 0;
  Weak<QVSearchBarDelegate> delegate_;
  Ref<UITextField> textField_;
  Ref<UIButton> cancelButton_, searchButton_;
  Ref<UIColor> fillColor_;
};

// A dark rounded tip box with one line of white text; it grows or shrinks
// so the text keeps 20 points each side.
class IndicatorView : public UIView {
  NS_CLASS(IndicatorView, UIView)
 public:
  Ref<IndicatorView> init() { return initWithFrame(CGRectZero); }
  Ref<IndicatorView> initWithFrame(CGRect frame);
  void setTipString(const Ref<NSString>& text);
  const Ref<UILabel>& tipLabel() const { return tipLabel_; }

 private:
  Ref<UILabel> tipLabel_;
};

// What a web screen shows when its page cannot load: three centred lines.
class NetworkProblemView : public UIView {
  NS_CLASS(NetworkProblemView, UIView)
 public:
  Ref<NetworkProblemView> initWithFrame(CGRect frame);
  void setup();
};
