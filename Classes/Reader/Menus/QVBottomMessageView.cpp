#include "Classes/Reader/Menus/Header/QVBottomMessageView.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"

void QVBottomMessageView::registerMethods(NSMethodTable& t) {
  t.add("onTap:", &QVBottomMessageView::onTap);
  t.add("onBtnOKClicked:", &QVBottomMessageView::onBtnOKClicked);
}

Ref<QVBottomMessageView> QVBottomMessageView::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  setup();
  return std::static_pointer_cast<QVBottomMessageView>(self());
}

void QVBottomMessageView::setup() {
  CGSize s = bounds().size;
  setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.8));
  messageLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(8, 0, s.width - 16, s.height));
  messageLabel_->setTextColor(UIColor::whiteColor());
  messageLabel_->setBackgroundColor(UIColor::clearColor());
  messageLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
  messageLabel_->setTextAlignment(NSTextAlignmentLeft);
  messageLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(messageLabel_);
  auto flexible = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin |
                  UIViewAutoresizingFlexibleBottomMargin;
  arrowImageView_ = UIImageView::alloc()->initWithImage(UIImage::imageNamed("more_icon"_ns));
  CGSize a = arrowImageView_->frame().size;
  arrowImageView_->setFrame(CGRectMake(s.width - a.width - 8, std::round((s.height - a.height) / 2), a.width, a.height));
  arrowImageView_->setAutoresizingMask(flexible);
  addSubview(arrowImageView_);
  addGestureRecognizer(UITapGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("onTap:")));
  btnOK_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnOK_->setFrame(CGRectMake(s.width - 46 - 15, std::round((s.height - 30) / 2), 46, 30));
  btnOK_->setAutoresizingMask(flexible);
  UIButton_QVExtend::makeFlatButtonWithStyle(btnOK_, 11);
  btnOK_->titleLabel()->setFont(
      QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone6plus_other(14, 12)));
  btnOK_->addTarget_action_forControlEvents(self(), SEL("onBtnOKClicked:"), UIControlEventTouchUpInside);
  addSubview(btnOK_);
}

void QVBottomMessageView::setMessage_onTap(const Ref<NSString>& message, std::function<void()> onTap) {
  messageLabel_->setText(message);
  btnOK_->setHidden(true);
  arrowImageView_->setHidden(false);
  tapAction_ = std::move(onTap);
}

void QVBottomMessageView::setMessage_buttonTitle_onButton(const Ref<NSString>& message, const Ref<NSString>& title,
                                                          std::function<void()> onButton) {
  messageLabel_->setText(message);
  btnOK_->setTitle_forState(title, UIControlStateNormal);
  btnOK_->setHidden(false);
  arrowImageView_->setHidden(true);
  buttonAction_ = std::move(onButton);
}

void QVBottomMessageView::onTap(const id&) {
  if (tapAction_) tapAction_();
}

void QVBottomMessageView::onBtnOKClicked(const id&) {
  if (buttonAction_) buttonAction_();
}
