#include "Classes/BaseModule/PlaceHolder/Header/UIPlaceHolderTextView.h"

#include "Platform/Foundation/Header/NSNotificationCenter.h"

Ref<UIPlaceHolderTextView> UIPlaceHolderTextView::initWithFrame(CGRect frame) {
  UITextView::initWithFrame(frame);
  placeholderLabel_ = UILabel::alloc()->initWithFrame(CGRectZero);
  placeholderLabel_->setNumberOfLines(0);
  placeholderLabel_->setBackgroundColor(UIColor::clearColor());
  placeholderLabel_->setTextColor(UIColor::lightGrayColor());
  placeholderLabel_->setFont(font());
  addSubview(placeholderLabel_);
  Weak<UIPlaceHolderTextView> weak = self();
  observer_ = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      UITextViewTextDidChangeNotification, self(), nullptr, [weak](const Ref<NSNotification>&) {
        if (auto me = weak.lock()) me->textChanged();
      });
  textChanged();
  return self();
}

UIPlaceHolderTextView::~UIPlaceHolderTextView() {
  if (observer_) NSNotificationCenter::defaultCenter()->removeObserver(observer_);
}

void UIPlaceHolderTextView::setPlaceholder(const Ref<NSString>& text) {
  placeholderLabel_->setText(text);
  setNeedsLayout();
  textChanged();
}

void UIPlaceHolderTextView::setText(const Ref<NSString>& text) {
  UITextView::setText(text);
  textChanged();
}

void UIPlaceHolderTextView::setFont(const Ref<UIFont>& font) {
  UITextView::setFont(font);
  placeholderLabel_->setFont(font);
  setNeedsLayout();
}

void UIPlaceHolderTextView::layoutSubviews() {
  UITextView::layoutSubviews();
  const UIEdgeInsets inset = textContainerInset();
  const CGFloat width = bounds().size.width - inset.left - inset.right;
  CGSize fit = placeholderLabel_->sizeThatFits(CGSizeMake(width > 0 ? width : 0, 1e6));
  placeholderLabel_->setFrame(CGRectMake(inset.left, inset.top, width > 0 ? width : 0, fit.height));
}

void UIPlaceHolderTextView::textChanged() {
  auto t = text();
  const bool empty = !t || t->length() == 0;
  placeholderLabel_->setHidden(!empty || !placeholder() || placeholder()->length() == 0);
}
