#include "Classes/Store/Header/ContentInputView.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/QVTextControls_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/UIScreen.h"

Ref<ContentInputView> ContentInputView::loadFromNib() {
  const CGFloat width = UIScreen::mainScreen()->bounds().size.width;
  auto bar = ContentInputView::alloc()->initWithFrame(CGRectMake(0, 0, width, kStripHeight));
  if (bar) bar->awakeFromNib();
  return bar;
}

// The description in code: the mask fills the bar above the strip, the
// strip rests on the bar's bottom edge, the text view grows with it.
Ref<ContentInputView> ContentInputView::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  implements(&UITextViewDelegate::textViewDidChange);
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  const CGFloat W = frame.size.width, H = frame.size.height;
  maskView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, std::max<CGFloat>(0, H - kStripHeight)));
  maskView_->setBackgroundColor(UIColor::blackColor());
  maskView_->setAlpha(0.6);
  maskView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(maskView_);
  inputBgView_ = UIView::alloc()->initWithFrame(CGRectMake(0, H - kStripHeight, W, kStripHeight));
  inputBgView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  addSubview(inputBgView_);
  const CGFloat top = (kStripHeight - kTextViewHeight) / 2;
  imgviewTextBg_ = UIImageView::alloc()->initWithFrame(CGRectMake(8, top, W - 8 - 60, kTextViewHeight));
  imgviewTextBg_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  inputBgView_->addSubview(imgviewTextBg_);
  textView_ = UIPlaceHolderTextView::alloc()->initWithFrame(CGRectMake(8, top, W - 8 - 60, kTextViewHeight));
  textView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  textView_->setBackgroundColor(UIColor::whiteColor());
  textView_->layer()->setCornerRadius(4);
  inputBgView_->addSubview(textView_);
  btnSend_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnSend_->setFrame(CGRectMake(W - 60, 0, 60, kStripHeight));
  btnSend_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
  inputBgView_->addSubview(btnSend_);
  return self();
}

void ContentInputView::awakeFromNib() {
  UIView::awakeFromNib();
  inputBgView_->setBackgroundColor(UIColor::colorWithWhite_alpha(245 / 255.0, 1));
  defaultTextViewHeight_ = textView_->frame().size.height;
  UITextView_QVExtend::changeFontFzlth(textView_);
  // 16 points: a line of 19, the step the input grows by.
  if (auto font = textView_->font()) textView_->setFont(font->fontWithSize(16));
  textView_->setPlaceholderColor(UIColor::lightGrayColor());
  textView_->setTextColor(UIColor::colorWithWhite_alpha(51 / 255.0, 1));
  textView_->setDelegate(Weak<UIScrollViewDelegate>(std::static_pointer_cast<UITextViewDelegate>(
      std::static_pointer_cast<ContentInputView>(self()))));
  textView_->setTextContainerInset(UIEdgeInsets{10, 8, 8, 8});
  imgviewTextBg_->setImage(nullptr);
  UILabel_QVExtend::changeFontFzlth(btnSend_->titleLabel());
  btnSend_->setBackgroundColor(UIColor::clearColor());
  auto border = QVResourceObjects::shareObject()->borderImageForColor_type(
      UIColor::colorWithWhite_alpha(194 / 255.0, 1), 2);
  btnSend_->setBackgroundImage_forState(border, UIControlStateNormal);
  btnSend_->setBackgroundImage_forState(border, UIControlStateHighlighted);
  btnSend_->setTitleColor_forState(UIColor::colorWithWhite_alpha(153 / 255.0, 1), UIControlStateDisabled);
  auto blue = UIColor::colorWithRed_green_blue_alpha(114 / 255.0, 173 / 255.0, 216 / 255.0, 1);
  btnSend_->setTitleColor_forState(blue, UIControlStateNormal);
  btnSend_->setTitleColor_forState(blue, UIControlStateHighlighted);
  btnSend_->setTitle_forState(NSLocalizedString("STRING_SEND"_ns, nullptr), UIControlStateNormal);
  btnSend_->setEnabled(false);
}

void ContentInputView::fitTextViewToSize() {
  const CGFloat h = textView_->frame().size.height, d = defaultTextViewHeight_;
  textView_->layoutSubviews();
  const CGFloat c = std::max(d, textView_->contentSize().height);
  CGFloat chosen = d;
  for (CGFloat candidate : {d + kLineHeight, d + 2 * kLineHeight})
    if (std::fabs(candidate - c) < std::fabs(chosen - c)) chosen = candidate;
  if (chosen != h) {
    const CGFloat grow = chosen - h;
    Weak<ContentInputView> weak = std::static_pointer_cast<ContentInputView>(self());
    UIView::animateWithDuration_delay_options_animations_completion(
        0.1, 0, UIViewAnimationOptionBeginFromCurrentState | UIViewAnimationOptionAllowUserInteraction,
        [weak, grow] {
          auto me = weak.lock();
          if (!me) return;
          CGRect f = me->inputBgView_->frame();
          f.size.height += grow;
          f.origin.y = me->bounds().size.height - f.size.height;
          me->inputBgView_->setFrame(f);
        },
        nullptr);
  }
  btnSend_->setEnabled(textView_->text() && textView_->text()->length() > 0);
  Weak<ContentInputView> weak = std::static_pointer_cast<ContentInputView>(self());
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(0.2 * NSEC_PER_SEC)), dispatch_get_main_queue(),
                 [weak] {
                   if (auto me = weak.lock()) me->adjustScorllPos();
                 });
}

void ContentInputView::adjustScorllPos() {
  const CGFloat bottom = textView_->contentOffset().y + textView_->bounds().size.height;
  if (bottom > textView_->contentSize().height) textView_->setContentOffset(CGPointMake(0, 0));
}

void ContentInputView::textViewDidChange(const Ref<UITextView>&) { fitTextViewToSize(); }
