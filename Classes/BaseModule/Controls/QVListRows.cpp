#include "Classes/BaseModule/Controls/Header/QVListRows.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Graphics/Header/NSAttributedString.h"

namespace {

CGFloat Round(CGFloat v) { return static_cast<CGFloat>(std::lroundf(static_cast<float>(v))); }

Ref<UIFont> RowFont(float phone6Plus, float other) {
  return QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone6plus_other(phone6Plus, other));
}

// Types 1 and 2 draw a line inset by 0 or 15; others leave what is there.
void LineFor(const Ref<UIView>& view, int32_t type, bool top) {
  if (type != 1 && type != 2) return;
  const CGFloat inset = type == 1 ? 0 : 15;
  if (top)
    UIView_QVExtend::makeDefaultUpLine(view, inset);
  else
    UIView_QVExtend::makeDefaultUnderLine(view, inset);
}

}  // namespace

// ------------------------------------------------------------ QVCustomButton

Ref<QVCustomButton> QVCustomButton::initWithFrame(CGRect frame) {
  UIButton::initWithFrame(frame);
  initControls();
  return self();
}

void QVCustomButton::initControls() {
  showArraw_ = false;
  showSubTitle_ = false;
  upLineType_ = underLineType_ = 0;
  icon_ = nullptr;
  setBackgroundColor(UIColor::whiteColor());
  setContentEdgeInsets(UIEdgeInsetsMake(0, 15, 0, 0));
  titleLabel()->setFont(RowFont(16, 14));
  setTitleColor_forState(UIColor::colorWithWhite_alpha(0.2, 1), UIControlStateNormal);
}

void QVCustomButton::setImage(const Ref<UIImage>& image) {
  if (icon_) {
    icon_->setImage(image);
    return;
  }
  icon_ = UIImageView::new_()->initWithImage(image);
  const CGFloat side = (image ? image->size().width : 0) - 15;
  icon_->setFrame(CGRectMake(15, (bounds().size.height - side) / 2, side, side));
  setContentEdgeInsets(UIEdgeInsetsMake(0, side + 30, 0, 0));
  addSubview(icon_);
}

void QVCustomButton::setSubTitle(const Ref<NSString>& text) {
  if (!text || text->length() == 0) {
    showSubTitle_ = false;
    if (titleSub_) titleSub_->removeFromSuperview();
    titleSub_ = nullptr;
    setContentEdgeInsets(UIEdgeInsetsMake(0, 15, 0, 0));
    return;
  }
  if (!showSubTitle_) {
    const CGRect B = bounds();
    const CGFloat x0 = titleLabel()->bounds().origin.x + contentEdgeInsets().left;
    const CGFloat height = std::ceil(
        NSString_NSStringDrawing::sizeWithAttributes(text, NSDictionary::of({{NSFontAttributeName, titleLabel()->font()}})).height);
    titleSub_ = UILabel::new_()->initWithFrame(CGRectMake(x0, B.size.height / 2 + 5, B.size.width - 2 * x0, height));
    titleSub_->setFont(RowFont(14, 12));
    titleSub_->setTextColor(UIColor::colorWithWhite_alpha(0.6, 1));
    titleSub_->setBackgroundColor(UIColor::clearColor());
    titleSub_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    UILabel_QVExtend::changeFontFzlth(titleSub_);
    titleSub_->setText(text);
    addSubview(titleSub_);
    // The title moves up to make room.
    setContentEdgeInsets(UIEdgeInsetsMake(0, 15, 15, 0));
  }
  showSubTitle_ = true;
}

void QVCustomButton::setShowRightArraw(bool show) {
  if (show == showArraw_) return;
  if (show) {
    auto image = UIImage::imageNamed("v3_arrow_right1"_ns);
    arraw_ = UIImageView::new_()->initWithImage(image);
    const CGSize s = image ? image->size() : CGSizeZero;
    const CGRect B = bounds();
    arraw_->setFrame(CGRectMake(B.size.width - 15 - s.width, (B.size.height - s.height) / 2, s.width, s.height));
    arraw_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin |
                                UIViewAutoresizingFlexibleBottomMargin);
    addSubview(arraw_);
  } else if (arraw_) {
    arraw_->removeFromSuperview();
    arraw_ = nullptr;
  }
  showArraw_ = show;
}

void QVCustomButton::setUpLineType(int32_t type) {
  if (type == upLineType_) return;
  LineFor(self(), type, true);
  upLineType_ = type;
}

void QVCustomButton::setUnderLineType(int32_t type) {
  if (type == underLineType_) return;
  LineFor(self(), type, false);
  underLineType_ = type;
}

// -------------------------------------------------------------- QVSwitchCell

Ref<QVSwitchCell> QVSwitchCell::initWithFrame(CGRect frame) {
  UIControl::initWithFrame(frame);
  initControls();
  return self();
}

void QVSwitchCell::initControls() {
  upLineType_ = underLineType_ = 0;
  setBackgroundColor(UIColor::whiteColor());
  const CGFloat W = frame().size.width, H = frame().size.height;
  titleMain_ = UILabel::new_()->initWithFrame(CGRectMake(15, 0, W - 51, H));
  titleMain_->setHidden(true);
  titleMain_->setAutoresizingMask(UIViewAutoresizingFlexibleHeight | UIViewAutoresizingFlexibleRightMargin |
                                  UIViewAutoresizingFlexibleBottomMargin);
  titleMain_->setFont(RowFont(16, 14));
  titleMain_->setTextColor(UIColor::colorWithWhite_alpha(0.2, 1));
  addSubview(titleMain_);

  titleSub_ = UILabel::new_()->initWithFrame(CGRectMake(15, H / 2, W - 51, 20));
  titleSub_->setAutoresizingMask(UIViewAutoresizingFlexibleHeight | UIViewAutoresizingFlexibleTopMargin |
                                 UIViewAutoresizingFlexibleRightMargin);
  titleSub_->setFont(RowFont(14, 12));
  titleSub_->setTextColor(UIColor::colorWithWhite_alpha(0.6, 1));
  titleSub_->setBackgroundColor(UIColor::clearColor());
  addSubview(titleSub_);

  switch_ = UISwitch::new_()->initWithFrame(CGRectMake(W - 15 - 51, (H - 31) / 2, 51, 31));
  switch_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  switch_->setOnTintColor(UIColor::colorWithRed_green_blue_alpha(1.0, 101.0 / 255, 24.0 / 255, 1));
  switch_->setTintColor(UIColor::colorWithWhite_alpha(1, 0.33));
  switch_->setBackgroundColor(UIColor::colorWithWhite_alpha(0.6, 1));
  switch_->layer()->setCornerRadius(15);
  switch_->addTarget_action_forControlEvents(self(), "onValueChanged:", UIControlEventValueChanged);
  addSubview(switch_);
}

void QVSwitchCell::setMainTitle(const Ref<NSString>& text) {
  titleMain_->setText(text);
  titleMain_->setHidden(false);
}

void QVSwitchCell::setSubTitle(const Ref<NSString>& text) {
  titleSub_->setText(text);
  const CGFloat W = frame().size.width, H = frame().size.height;
  titleMain_->setFrame(CGRectMake(15, H / 2 - 20, W - 51, 20));
}

void QVSwitchCell::onValueChanged(const id&) { sendActionsForControlEvents(UIControlEventValueChanged); }

void QVSwitchCell::setUpLineType(int32_t type) {
  if (type == upLineType_) return;
  LineFor(self(), type, true);
  upLineType_ = type;
}

void QVSwitchCell::setUnderLineType(int32_t type) {
  if (type == underLineType_) return;
  LineFor(self(), type, false);
  underLineType_ = type;
}

void QVSwitchCell::registerMethods(NSMethodTable& t) { t.add("onValueChanged:", &QVSwitchCell::onValueChanged); }

// ------------------------------------------------------------------ QVButton

void QVButton::layoutSubviews() {
  UIButton::layoutSubviews();
  auto whole = [](const Ref<UIView>& v) {
    const CGRect f = v->frame();
    v->setFrame(CGRectMake(Round(f.origin.x), Round(f.origin.y), Round(f.size.width), Round(f.size.height)));
  };
  whole(UIButton::imageView());
  whole(titleLabel());
}
