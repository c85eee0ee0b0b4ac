// UITextView: wrapped text in a scroll view, editable by typing (return
// inserts a new line) while editable; the delegate hears as a text
// field's does, and UITextViewTextDidChangeNotification is posted. Typing
// replaces the selection (see UITextEditing.h); a text view that is not
// editable but selectable still selects and copies (a long press or a
// double tap on a word). Becoming first responder keeps the selection;
// a tap puts the caret at the tapped place.
#pragma once

#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIScrollView.h"
#include "Platform/UIKit/Header/UITextField.h"

inline constexpr NSConstantString UITextViewTextDidChangeNotification{"UITextViewTextDidChangeNotification"};

class UITextView;

class UITextViewDelegate : public virtual UIScrollViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(const Ref<UITextView>&) { return true; }
  virtual void textViewDidBeginEditing(const Ref<UITextView>&) {}
  virtual bool textViewShouldEndEditing(const Ref<UITextView>&) { return true; }
  virtual void textViewDidEndEditing(const Ref<UITextView>&) {}
  virtual bool textView_shouldChangeTextInRange_replacementText(const Ref<UITextView>&, NSRange, const Ref<NSString>&) {
    return true;
  }
  virtual void textViewDidChange(const Ref<UITextView>&) {}
};

class UITextView : public UIScrollView, public UIKeyInput, public UITextEditing {
  NS_CLASS(UITextView, UIScrollView)
 public:
  using NSObject::copy;
  using UITextEditing::copy;
  Ref<UITextView> init() { return initWithFrame(CGRectZero); }
  Ref<UITextView> initWithFrame(CGRect frame);
  void setDelegate(const Weak<UIScrollViewDelegate>& d) override;
  Ref<NSString> text() const { return text_; }
  void setText(const Ref<NSString>& t);
  Ref<UIFont> font() const { return label_->font(); }
  void setFont(const Ref<UIFont>& f);
  Ref<UIColor> textColor() const { return label_->textColor(); }
  void setTextColor(const Ref<UIColor>& c) { label_->setTextColor(c); }
  NSTextAlignment textAlignment() const { return label_->textAlignment(); }
  void setTextAlignment(NSTextAlignment a) { label_->setTextAlignment(a); }
  bool isEditable() const { return editable_; }
  void setEditable(bool e) { editable_ = e; }
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool s) { selectable_ = s; }
  UIEdgeInsets textContainerInset() const { return textInset_; }
  void setTextContainerInset(UIEdgeInsets i);
  UIKeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(UIKeyboardType t) { keyboardType_ = t; }
  UIReturnKeyType returnKeyType() const { return returnKey_; }
  void setReturnKeyType(UIReturnKeyType t) { returnKey_ = t; }

  bool hasText() override { return text_->length() > 0; }
  void insertText(const Ref<NSString>& text) override;
  void deleteBackward() override;
  bool canBecomeFirstResponder() override { return editable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  bool canPerformAction_withSender(SEL action, const id& sender) override;
  void layoutSubviews() override;
  void didMoveToWindow() override;
  static void registerMethods(NSMethodTable& t);

 private:
  bool replace(NSRange range, const Ref<NSString>& with);
  Ref<NSString> editingText() const override { return text_; }
  bool editingReplace(NSRange range, const Ref<NSString>& with) override { return replace(range, with); }
  UITextLines editingLines() override;
  bool editingActive() const override { return isFirstResponder(); }
  bool editingAllowed() const override { return editable_; }
  bool editingSelectable() const override { return selectable_ || editable_; }
  bool editingBegin() override { return becomeFirstResponder(); }
  UIView* editingView() override { return this; }
  CGRect editingOverlayFrame() override;
  void editingRevealCaret(CGRect caret) override;
  void relayoutText();
  Weak<UITextViewDelegate> textDelegate_;
  Ref<NSString> text_;
  Ref<UILabel> label_;
  UIEdgeInsets textInset_{8, 5, 8, 5};
  UIKeyboardType keyboardType_ = UIKeyboardTypeDefault;
  UIReturnKeyType returnKey_ = UIReturnKeyDefault;
  bool editable_ = true, selectable_ = true;
};
