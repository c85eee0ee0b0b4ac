// A text field with insets around its text, editing and placeholder areas
// and an optional placeholder colour. Main thread.
#pragma once

#include "Platform/UIKit/Header/UITextField.h"

class QVTextField : public UITextField {
  NS_CLASS(QVTextField, UITextField)
 public:
  Ref<QVTextField> initWithFrame(CGRect frame) { return UITextField::initWithFrame(frame) ? self() : nullptr; }
  const Ref<UIColor>& placeholderColor() const { return placeholderColor_; }
  void setPlaceholderColor(const Ref<UIColor>& color) {
    placeholderColor_ = color;
    setNeedsDisplay();
  }
  UIEdgeInsets textInsets() const { return textInsets_; }
  void setTextInsets(UIEdgeInsets insets) {
    textInsets_ = insets;
    setNeedsLayout();
  }
  // Kept for callers; there is only one look.
  void makeStyle(unsigned long long) {}

  CGRect textRectForBounds(CGRect bounds) override;
  CGRect placeholderRectForBounds(CGRect bounds) override { return textRectForBounds(bounds); }
  CGRect editingRectForBounds(CGRect bounds) override { return textRectForBounds(bounds); }
  void drawPlaceholderInRect(CGRect rect) override;

 private:
  Ref<UIColor> placeholderColor_;
  UIEdgeInsets textInsets_{0, 0, 0, 0};
};
