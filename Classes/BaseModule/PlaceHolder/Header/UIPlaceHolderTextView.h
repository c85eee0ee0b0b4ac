// A text view that shows a grey hint while it holds no text.
#pragma once

#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UITextView.h"

class UIPlaceHolderTextView : public UITextView {
  NS_CLASS(UIPlaceHolderTextView, UITextView)
 public:
  Ref<UIPlaceHolderTextView> initWithFrame(CGRect frame);
  ~UIPlaceHolderTextView() override;
  Ref<NSString> placeholder() const { return placeholderLabel_->text(); }
  void setPlaceholder(const Ref<NSString>& text);
  Ref<UIColor> placeholderColor() const { return placeholderLabel_->textColor(); }
  void setPlaceholderColor(const Ref<UIColor>& color) { placeholderLabel_->setTextColor(color); }
  const Ref<UILabel>& placeholderLabel() const { return placeholderLabel_; }
  // The hint's alignment (the selector keeps its historical spelling).
  NSTextAlignment placeHoledrAlignment() const { return placeholderLabel_->textAlignment(); }
  void setPlaceHoledrAlignment(NSTextAlignment alignment) { placeholderLabel_->setTextAlignment(alignment); }
  void setText(const Ref<NSString>& text);
  void setFont(const Ref<UIFont>& font);
  void layoutSubviews() override;
  // Shows the hint exactly while the text is empty.
  void textChanged();

 private:
  Ref<UILabel> placeholderLabel_;
  id observer_;
};
