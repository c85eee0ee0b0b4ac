// UITextField: one line of editable text. A tap makes it first responder
// (so the keyboard shows) once the delegate allows; typed characters go
// through shouldChangeCharactersInRange before they land, then the field
// sends EditingChanged and posts UITextFieldTextDidChangeNotification.
// Return asks textFieldShouldReturn and, on YES, sends EditingDidEndOnExit
// (a target for it ends editing). Secure fields show a bullet a character.
// Subclasses move the parts by overriding the rect members. Typing replaces
// the selection (see UITextEditing.h for the caret, the selection, the keys
// and cut, copy and paste; a secure field copies nothing). Becoming first
// responder puts the caret at the end; a tap puts it at the tapped place.
// The placeholder shows while the text is empty, editing or not.
#pragma once

#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UITextEditing.h"

class UITextField;

inline constexpr NSConstantString UITextFieldTextDidBeginEditingNotification{"UITextFieldTextDidBeginEditingNotification"};
inline constexpr NSConstantString UITextFieldTextDidChangeNotification{"UITextFieldTextDidChangeNotification"};
inline constexpr NSConstantString UITextFieldTextDidEndEditingNotification{"UITextFieldTextDidEndEditingNotification"};

enum UITextBorderStyle : NSInteger {
  UITextBorderStyleNone = 0,
  UITextBorderStyleLine = 1,
  UITextBorderStyleBezel = 2,
  UITextBorderStyleRoundedRect = 3,
};

enum UITextFieldViewMode : NSInteger {
  UITextFieldViewModeNever = 0,
  UITextFieldViewModeWhileEditing = 1,
  UITextFieldViewModeUnlessEditing = 2,
  UITextFieldViewModeAlways = 3,
};

enum UIKeyboardType : NSInteger {
  UIKeyboardTypeDefault = 0,
  UIKeyboardTypeASCIICapable = 1,
  UIKeyboardTypeNumbersAndPunctuation = 2,
  UIKeyboardTypeURL = 3,
  UIKeyboardTypeNumberPad = 4,
  UIKeyboardTypePhonePad = 5,
  UIKeyboardTypeEmailAddress = 7,
  UIKeyboardTypeWebSearch = 10,
};

enum UIReturnKeyType : NSInteger {
  UIReturnKeyDefault = 0,
  UIReturnKeyGo = 1,
  UIReturnKeySearch = 6,
  UIReturnKeySend = 7,
  UIReturnKeyDone = 9,
};

enum UITextAutocapitalizationType : NSInteger {
  UITextAutocapitalizationTypeNone = 0,
  UITextAutocapitalizationTypeWords = 1,
  UITextAutocapitalizationTypeSentences = 2,
  UITextAutocapitalizationTypeAllCharacters = 3,
};

enum UITextAutocorrectionType : NSInteger {
  UITextAutocorrectionTypeDefault = 0,
  UITextAutocorrectionTypeNo = 1,
  UITextAutocorrectionTypeYes = 2,
};

class UITextFieldDelegate : public virtual NSProtocol {
 public:
  virtual bool textFieldShouldBeginEditing(const Ref<UITextField>&) { return true; }
  virtual void textFieldDidBeginEditing(const Ref<UITextField>&) {}
  virtual bool textFieldShouldEndEditing(const Ref<UITextField>&) { return true; }
  virtual void textFieldDidEndEditing(const Ref<UITextField>&) {}
  virtual bool textField_shouldChangeCharactersInRange_replacementString(const Ref<UITextField>&, NSRange,
                                                                        const Ref<NSString>&) {
    return true;
  }
  virtual bool textFieldShouldClear(const Ref<UITextField>&) { return true; }
  virtual bool textFieldShouldReturn(const Ref<UITextField>&) { return true; }
};

class UITextField : public UIControl, public UIKeyInput, public UITextEditing {
  NS_CLASS(UITextField, UIControl)
 public:
  using NSObject::copy;
  using UITextEditing::copy;
  Ref<UITextField> init() { return initWithFrame(CGRectZero); }
  Ref<UITextField> initWithFrame(CGRect frame);

  Weak<UITextFieldDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<UITextFieldDelegate>& d) { delegate_ = d; }
  // Never nil: "" when empty.
  Ref<NSString> text() const { return text_; }
  virtual void setText(const Ref<NSString>& text);
  Ref<NSString> placeholder() const { return placeholder_; }
  void setPlaceholder(const Ref<NSString>& p);
  Ref<NSAttributedString> attributedPlaceholder() const { return attributedPlaceholder_; }
  void setAttributedPlaceholder(const Ref<NSAttributedString>& p);
  Ref<UIFont> font() const { return font_; }
  void setFont(const Ref<UIFont>& f);
  Ref<UIColor> textColor() const { return textColor_; }
  void setTextColor(const Ref<UIColor>& c);
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment a);
  UITextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(UITextBorderStyle s);
  Ref<UIImage> background() const { return background_; }
  void setBackground(const Ref<UIImage>& i);
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool s);
  bool clearsOnBeginEditing() const { return clearsOnBegin_; }
  void setClearsOnBeginEditing(bool c) { clearsOnBegin_ = c; }
  UITextFieldViewMode clearButtonMode() const { return clearMode_; }
  void setClearButtonMode(UITextFieldViewMode m);
  Ref<UIView> leftView() const { return leftView_; }
  void setLeftView(const Ref<UIView>& v);
  UITextFieldViewMode leftViewMode() const { return leftMode_; }
  void setLeftViewMode(UITextFieldViewMode m);
  Ref<UIView> rightView() const { return rightView_; }
  void setRightView(const Ref<UIView>& v);
  UITextFieldViewMode rightViewMode() const { return rightMode_; }
  void setRightViewMode(UITextFieldViewMode m);
  UIKeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(UIKeyboardType t) { keyboardType_ = t; }
  UIReturnKeyType returnKeyType() const { return returnKey_; }
  void setReturnKeyType(UIReturnKeyType t) { returnKey_ = t; }
  UITextAutocapitalizationType autocapitalizationType() const { return autocap_; }
  void setAutocapitalizationType(UITextAutocapitalizationType t) { autocap_ = t; }
  UITextAutocorrectionType autocorrectionType() const { return autocorrect_; }
  void setAutocorrectionType(UITextAutocorrectionType t) { autocorrect_ = t; }
  bool isEditing() const { return editing_; }

  // The parts' places; subclasses move them.
  virtual CGRect borderRectForBounds(CGRect bounds);
  virtual CGRect textRectForBounds(CGRect bounds);
  virtual CGRect placeholderRectForBounds(CGRect bounds);
  virtual CGRect editingRectForBounds(CGRect bounds);
  virtual CGRect clearButtonRectForBounds(CGRect bounds);
  virtual CGRect leftViewRectForBounds(CGRect bounds);
  virtual CGRect rightViewRectForBounds(CGRect bounds);
  virtual void drawTextInRect(CGRect rect);
  virtual void drawPlaceholderInRect(CGRect rect);

  // UIKeyInput.
  bool hasText() override;
  void insertText(const Ref<NSString>& text) override;
  void deleteBackward() override;

  bool canBecomeFirstResponder() override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  bool canPerformAction_withSender(SEL action, const id& sender) override;
  void didMoveToWindow() override;
  void drawRect(CGRect rect) override;
  void layoutSubviews() override;
  static void registerMethods(NSMethodTable& t);

  // Kit-internal: the clear button's tap.
  void clearTapped();

 private:
  bool shows(UITextFieldViewMode m) const;
  bool replace(NSRange range, const Ref<NSString>& with);
  Ref<NSString> editingText() const override { return text_; }
  bool editingReplace(NSRange range, const Ref<NSString>& with) override { return replace(range, with); }
  UITextLines editingLines() override;
  bool editingActive() const override { return editing_; }
  bool editingAllowed() const override { return true; }
  bool editingCopyable() const override { return !secure_; }
  bool editingBegin() override { return becomeFirstResponder(); }
  UIView* editingView() override { return this; }
  CGRect editingOverlayFrame() override { return bounds(); }
  Ref<NSString> shownText() const;
  Weak<UITextFieldDelegate> delegate_;
  Ref<NSString> text_, placeholder_;
  Ref<NSAttributedString> attributedPlaceholder_;
  Ref<UIFont> font_;
  Ref<UIColor> textColor_;
  Ref<UIImage> background_;
  Ref<UIView> leftView_, rightView_;
  Ref<UIButton> clearButton_;
  NSTextAlignment alignment_ = NSTextAlignmentLeft;
  UITextBorderStyle borderStyle_ = UITextBorderStyleNone;
  UITextFieldViewMode clearMode_ = UITextFieldViewModeNever, leftMode_ = UITextFieldViewModeNever,
                      rightMode_ = UITextFieldViewModeNever;
  UIKeyboardType keyboardType_ = UIKeyboardTypeDefault;
  UIReturnKeyType returnKey_ = UIReturnKeyDefault;
  UITextAutocapitalizationType autocap_ = UITextAutocapitalizationTypeSentences;
  UITextAutocorrectionType autocorrect_ = UITextAutocorrectionTypeDefault;
  bool secure_ = false, clearsOnBegin_ = false, editing_ = false;
};
