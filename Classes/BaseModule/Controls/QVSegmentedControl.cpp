#include "Classes/BaseModule/Controls/Header/QVSegmentedControl.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

namespace {

const char* const kThemeChange = "GlobalReadingThemeChange";

// Halves away from zero, in single precision.
CGFloat Round(CGFloat v) { return static_cast<CGFloat>(std::lroundf(static_cast<float>(v))); }

// The button categories' menu-button looks.
void BundleMenuLook(const Ref<UIButton>& button, QVSegmentedControl::Position position, int32_t theme) {
  switch (position) {
    case QVSegmentedControl::kSingle: UIButton_QVExtend::makeNormalMenuButtonWithTheme(button, theme); break;
    case QVSegmentedControl::kLeft: UIButton_QVExtend::makeLeftMenuButtonWithTheme(button, theme); break;
    case QVSegmentedControl::kMiddle: UIButton_QVExtend::makeMiddleMenuButtonWithTheme(button, theme); break;
    case QVSegmentedControl::kRight: UIButton_QVExtend::makeRightMenuButtonWithTheme(button, theme); break;
  }
}

QVSegmentedControl::MenuLook& Look() {
  static QVSegmentedControl::MenuLook look = BundleMenuLook;
  return look;
}

}  // namespace

void QVSegmentedControl::setMenuLook(MenuLook look) { Look() = look ? std::move(look) : MenuLook(BundleMenuLook); }

QVSegmentedControl::~QVSegmentedControl() { delegate_.reset(); }

Ref<QVSegmentedControl> QVSegmentedControl::initWithFrame_andTitles_andSelectdIndex_andR_style_autoFitWidth_masked(
    CGRect frame, const Ref<NSArray>& titles, int64_t selectIndex, double cornerRadius, int32_t style,
    bool autoFitWidth, bool masked) {
  UIView::initWithFrame(frame);
  cornerRadius_ = cornerRadius;
  segStyle_ = style;
  // The centre holds the control weakly: a released control is not reached.
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(self(), "reloadTheme",
                                                                          NSString::fromUTF8(kThemeChange), nullptr);
  const NSUInteger n = titles ? titles->count() : 0;
  buttons_ = NSMutableArray::arrayWithCapacity(n);
  if (masked) maskImages_ = NSMutableArray::arrayWithCapacity(n);
  masked_ = masked;

  CGFloat fittedSum = 0;
  for (NSUInteger i = 0; i < n; ++i) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setBackgroundColor(UIColor::clearColor());
    button->setAdjustsImageWhenHighlighted(false);
    button->addTarget_action_forControlEvents(self(), "select:", UIControlEventTouchUpInside);
    const id title = titles->objectAtIndex(i);
    if (auto text = as<NSString>(title)) {
      button->setTitle_forState(text, UIControlStateNormal);
    } else if (auto image = as<UIImage>(title)) {
      button->setImage_forState(image, UIControlStateNormal);
      if (masked) maskImages_->addObject(image);
    }
    button->sizeToFit();
    fittedSum += button->frame().size.width;
    buttons_->addObject(button);
    addSubview(button);
  }

  if (n > 0) {
    const CGFloat FW = frame.size.width;
    const CGFloat extra = (FW - fittedSum) / n;
    const CGFloat equal = FW / n;
    const CGFloat boundsWidth = bounds().size.width;
    CGFloat x = 0;
    for (NSUInteger i = 0; i < n; ++i) {
      auto button = buttons_->objectAtIndexAs<UIButton>(i);
      const CGFloat room = std::trunc(boundsWidth - x);
      CGFloat w;
      if (i + 1 == n) {
        w = room;
      } else {
        w = Round(autoFitWidth ? button->frame().size.width + extra : equal);
        w = std::min(w, room);
      }
      button->setFrame(CGRectMake(std::trunc(x), 0, w, frame.size.height));
      x += w;
    }
  }

  reloadTheme();
  selectIndex_ = -1;
  if (selectIndex >= 0 && selectIndex < static_cast<int64_t>(n)) setSelectIndex(selectIndex);
  return self();
}

Ref<QVSegmentedControl> QVSegmentedControl::initWithFrame_andTitles_andSelectdIndex_andR_style(
    CGRect frame, const Ref<NSArray>& titles, int64_t selectIndex, double cornerRadius, int32_t style) {
  return initWithFrame_andTitles_andSelectdIndex_andR_style_autoFitWidth_masked(frame, titles, selectIndex,
                                                                               cornerRadius, style, true, false);
}

Ref<QVSegmentedControl> QVSegmentedControl::initWithFrame_andTitles_andSelectdIndex_andR(CGRect frame,
                                                                                        const Ref<NSArray>& titles,
                                                                                        int64_t selectIndex,
                                                                                        double cornerRadius) {
  return initWithFrame_andTitles_andSelectdIndex_andR_style(frame, titles, selectIndex, cornerRadius, 1);
}

bool QVSegmentedControl::indexIsValid(int64_t index) const {
  return buttons_ && index >= 0 && index < static_cast<int64_t>(buttons_->count());
}

void QVSegmentedControl::setSelectIndex_animated_notNotify(int64_t index, bool, bool notNotify) {
  if (index == selectIndex_) return;
  const int64_t previous = selectIndex_;
  selectIndex_ = index;
  if (indexIsValid(previous)) buttons_->objectAtIndexAs<UIButton>(previous)->setSelected(false);
  if (indexIsValid(index)) buttons_->objectAtIndexAs<UIButton>(index)->setSelected(true);
  if (auto d = delegate_.lock(); d && !notNotify)
    d->qvSegmentedControl_didSelectedIndex_fromIndex(self(), index, previous);
}

void QVSegmentedControl::setSelectStatus(bool selected) {
  if (indexIsValid(selectIndex_)) buttons_->objectAtIndexAs<UIButton>(selectIndex_)->setSelected(selected);
}

void QVSegmentedControl::select(const Ref<UIButton>& button) {
  if (!buttons_ || !button) return;
  const NSUInteger i = buttons_->indexOfObject(button);
  if (i == NSNotFound) return;
  setSelectIndex_animated_notNotify(static_cast<int64_t>(i), true, false);
}

void QVSegmentedControl::setTitleFont_withIndex(const Ref<UIFont>& font, int64_t index) {
  if (indexIsValid(index)) buttons_->objectAtIndexAs<UIButton>(index)->titleLabel()->setFont(font);
}

void QVSegmentedControl::setTitleFontSize_withIndex(CGFloat size, int64_t index) {
  setTitleFont_withIndex(QVResourceObjects::createFontNamedFzlthWithSize(size), index);
}

void QVSegmentedControl::setTitleText_withIndex(const Ref<NSString>& text, int64_t index) {
  if (indexIsValid(index)) buttons_->objectAtIndexAs<UIButton>(index)->titleLabel()->setText(text);
}

void QVSegmentedControl::setAllTitleFont(const Ref<UIFont>& font) {
  for (NSUInteger i = 0; i < buttons_->count(); ++i) setTitleFont_withIndex(font, static_cast<int64_t>(i));
}

void QVSegmentedControl::setAllTitleFontSize(CGFloat size) {
  for (NSUInteger i = 0; i < buttons_->count(); ++i) setTitleFontSize_withIndex(size, static_cast<int64_t>(i));
}

void QVSegmentedControl::setAllTitleColor_forState(const Ref<UIColor>& color, UIControlState state) {
  for (NSUInteger i = 0; i < buttons_->count(); ++i)
    buttons_->objectAtIndexAs<UIButton>(i)->setTitleColor_forState(color, state);
}

void QVSegmentedControl::setAllBackgroundImage_forState(const Ref<UIImage>& image, UIControlState state) {
  for (NSUInteger i = 0; i < buttons_->count(); ++i)
    buttons_->objectAtIndexAs<UIButton>(i)->setBackgroundImage_forState(image, state);
}

void QVSegmentedControl::setAllButtonEnabled(bool enabled) {
  for (NSUInteger i = 0; i < buttons_->count(); ++i) buttons_->objectAtIndexAs<UIButton>(i)->setEnabled(enabled);
}

void QVSegmentedControl::setAllButtonSize(CGSize size) {
  for (NSUInteger i = 0; i < buttons_->count(); ++i) {
    auto button = buttons_->objectAtIndexAs<UIButton>(i);
    const CGRect f = button->frame();
    button->setFrame(CGRectMake(f.origin.x + std::trunc((f.size.width - size.width) / 2),
                                f.origin.y + std::trunc((f.size.height - size.height) / 2), size.width, size.height));
  }
}

void QVSegmentedControl::setAllButtonDispersed() {
  const NSUInteger n = buttons_ ? buttons_->count() : 0;
  if (n < 2) return;
  CGFloat sum = 0;
  for (NSUInteger i = 0; i < n; ++i) sum += buttons_->objectAtIndexAs<UIButton>(i)->bounds().size.width;
  const CGFloat gap = (bounds().size.width - sum) / (n - 1);
  CGFloat x = 0;
  for (NSUInteger i = 0; i < n; ++i) {
    auto button = buttons_->objectAtIndexAs<UIButton>(i);
    CGRect f = button->frame();
    f.origin.x = x;
    button->setFrame(f);
    x += Round(f.size.width + gap);
  }
}

int32_t QVSegmentedControl::themeForStyle(int32_t style) {
  const uint32_t reading = QVReadingSettingsHooks::readingTheme();
  const bool night = reading == static_cast<uint32_t>(QVResourceObjects::kNightReadingTheme);
  switch (style) {
    case 4: return 1;
    case 5: return reading == 0 ? 0 : night ? 1 : 3;
    default: return night ? 1 : 0;
  }
}

void QVSegmentedControl::reloadTheme() {
  if (segStyle_ == 0 || !buttons_) return;
  const int32_t t = themeForStyle(segStyle_);
  auto res = QVResourceObjects::shareObject();
  const Ref<UIColor> mask = t == 1 ? res->maskButtonColorNight() : res->maskButtonColor();
  const NSUInteger n = buttons_->count();
  NSUInteger maskIndex = 0;
  for (NSUInteger i = 0; i < n; ++i) {
    auto button = buttons_->objectAtIndexAs<UIButton>(i);
    const Position place = n == 1 ? kSingle : i == 0 ? kLeft : i + 1 == n ? kRight : kMiddle;
    Look()(button, place, t);
    // The selected segment shows the pressed background.
    button->setBackgroundImage_forState(button->backgroundImageForState(UIControlStateHighlighted),
                                        UIControlStateSelected);
    if (masked_ && maskImages_ && button->imageForState(UIControlStateNormal)) {
      if (maskIndex < maskImages_->count())
        button->setImage_forState(
            UIImage_QVExtend::qvMaskedImageWithColor(maskImages_->objectAtIndexAs<UIImage>(maskIndex), mask),
            UIControlStateNormal);
      ++maskIndex;
    }
  }
}

void QVSegmentedControl::registerMethods(NSMethodTable& t) {
  t.add("reloadTheme", &QVSegmentedControl::reloadTheme);
  t.add("select:", &QVSegmentedControl::select);
}
