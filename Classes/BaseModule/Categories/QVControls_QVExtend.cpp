#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIFont_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/QVCustomBackgroundView.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace UILabel_QVExtend {

namespace {
CGFloat Size(const Ref<UILabel>& l) { return l->font() ? l->font()->pointSize() : 17; }
void Named(const Ref<UILabel>& l, const char* name) {
  if (l) l->setFont(UIFont::fontWithName_size(NSString::fromUTF8(name), Size(l)));
}
CGRect Measure(const Ref<UILabel>& l, CGFloat width, CGFloat height) {
  if (!l->text() || !l->font()) return CGRectZero;
  return NSString_NSStringDrawing::boundingRectWithSize_options_attributes_context(
      l->text(), CGSizeMake(width, height), NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine,
      UIFont_QvExtend::stringAttributesForFont(l->font()), nullptr);
}
CGFloat OneLine(const Ref<UILabel>& l) {
  if (!l->text() || !l->font()) return 0;
  return NSString_NSStringDrawing::sizeWithAttributes(l->text(), UIFont_QvExtend::stringAttributesForFont(l->font())).height;
}
}  // namespace

void changeFontSize(const Ref<UILabel>& l, CGFloat size) {
  if (l && l->font()) l->setFont(UIFont::fontWithName_size(l->font()->fontName(), size));
}
void changeFontFzlth(const Ref<UILabel>& l) {
  if (l) l->setFont(QVResourceObjects::createFontNamedFzlthWithSize(Size(l)));
}
void changeFontFzss(const Ref<UILabel>& l) {
  if (l) l->setFont(QVResourceObjects::createFontNamedFzssWithSize(Size(l)));
}
void changeFontPalatino(const Ref<UILabel>& l) { Named(l, "Palatino"); }
void changeFontAvenirNext(const Ref<UILabel>& l) { Named(l, "AvenirNext"); }
void changeFontFutura(const Ref<UILabel>& l) { Named(l, "Futura"); }
void changeFontTimesNewRoman(const Ref<UILabel>& l) { Named(l, "TimesNewRomanPSMT"); }
void changeFontHelveticaNeue(const Ref<UILabel>& l) { Named(l, "HelveticaNeue"); }
void changeFontHelveticaNeueLight(const Ref<UILabel>& l) { Named(l, "HelveticaNeue-Light"); }

CGSize getTextSize(const Ref<UILabel>& l, NSInteger lines) {
  if (!l) return CGSizeZero;
  return Measure(l, l->frame().size.width, static_cast<CGFloat>(lines) * OneLine(l)).size;
}
CGFloat getTextWidth(const Ref<UILabel>& l) { return l ? Measure(l, 100000, OneLine(l)).size.width : 0; }

void makeDeleteLine(const Ref<UILabel>& label, const Ref<UIColor>& color) {
  if (!label) return;
  auto line = QVCustomBackgroundView::new_();
  line->initWithFrame(label->bounds());
  line->setBackgroundColor(UIColor::clearColor());
  line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  Weak<UILabel> weak = label;
  line->setDrawingBlock([weak, color](CGRect, CGRect) {
    auto l = weak.lock();
    CGContextRef c = UIGraphicsGetCurrentContext();
    if (!l || !c || !color) return;
    const CGSize s = l->bounds().size;
    const CGFloat r = std::round(static_cast<float>(s.height) / 2.0f);
    CGContextSetStrokeColorWithColor(c, color->CGColor());
    CGContextSetLineWidth(c, 1);
    CGContextMoveToPoint(c, 0, r);
    CGContextAddLineToPoint(c, s.width, r);
    CGContextStrokePath(c);
  });
  if (Ref<UIView> old = label->viewWithTag(kDeleteLineTag)) old->removeFromSuperview();
  line->setTag(kDeleteLineTag);
  label->insertSubview_atIndex(line, 0);
}

}  // namespace UILabel_QVExtend

namespace UIButton_QVCustom {

namespace {
Ref<UILabel> SideLabel(CGRect frame) {
  auto label = UILabel::new_()->initWithFrame(frame);
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone6plus_other(14, 12)));
  label->setTextColor(QVResourceObjects::shareObject()->generalColorC());
  label->setBackgroundColor(UIColor::clearColor());
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  return label;
}
bool Empty(const Ref<NSString>& s) { return !s || s->length() == 0; }
}  // namespace

void makeRightArrowImage(const Ref<UIButton>& b) {
  if (b) UIView_QVExtend::makeRightArrowImageWithEdgeInset(b, b->contentEdgeInsets());
}

void makeCustomButtonWithArrow(const Ref<UIButton>& b) {
  if (!b) return;
  makeRightArrowImage(b);
  b->titleLabel()->setFont(
      QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone6plus_other(16, 14)));
  b->setTitleColor_forState(QVResourceObjects::shareObject()->generalColorA(), UIControlStateNormal);
  b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
}
void makeCustomButtonWithArrow(const Ref<UIButton>& b, const Ref<NSString>& title) {
  if (!b) return;
  makeCustomButtonWithArrow(b);
  b->setTitle_forState(title, UIControlStateNormal);
}

void makeCustomButtonWithArrow_withSubTitle(const Ref<UIButton>& b, const Ref<NSString>& title,
                                            const Ref<NSString>& subtitle) {
  if (!b) return;
  makeCustomButtonWithArrow(b, title);
  if (Empty(subtitle)) return;
  const CGSize size = b->bounds().size;
  UIEdgeInsets insets = b->contentEdgeInsets();
  const CGFloat h = b->titleLabel()->textRectForBounds_limitedToNumberOfLines(b->bounds(), 1).size.height;
  auto label = SideLabel(CGRectMake(insets.left, size.height / 2 + 5, size.width - 2 * insets.left, h));
  label->setText(subtitle);
  b->addSubview(label);
  insets.bottom = 15;
  b->setContentEdgeInsets(insets);
}

void makeCustomButtonWithArrow_withRightInfo(const Ref<UIButton>& b, const Ref<NSString>& title,
                                             const Ref<NSString>& value) {
  if (!b) return;
  makeCustomButtonWithArrow(b, title);
  if (Empty(value)) return;
  const CGSize size = b->bounds().size;
  UIEdgeInsets insets = b->contentEdgeInsets();
  auto label = SideLabel(CGRectMake(insets.left, 0, size.width - 20 - insets.left, size.height));
  label->setTag(kRightInfoTag);
  label->setTextAlignment(NSTextAlignmentRight);
  label->setText(value);
  b->addSubview(label);
  insets.right = 15;
  b->setContentEdgeInsets(insets);
}

void resetRightInfo(const Ref<UIButton>& b, const Ref<NSString>& text) {
  if (auto label = as<UILabel>(UIView_QVExtend::viewWithTag_recursively(b, kRightInfoTag, false))) label->setText(text);
}

}  // namespace UIButton_QVCustom

namespace UISwitch_QVCustom {
void makeDefaultSwitchButton(const Ref<UISwitch>& s) {
  if (!s) return;
  s->setOnTintColor(UIColor::colorWithRed_green_blue_alpha(255 / 255.0, 101 / 255.0, 24 / 255.0, 1));
  s->setTintColor(UIColor::colorWithWhite_alpha(1, 0.33));
  s->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(153 / 255.0, 153 / 255.0, 153 / 255.0, 1));
  s->layer()->setCornerRadius(15);
}
}  // namespace UISwitch_QVCustom

namespace UIScrollView_GestureRecognizer {
namespace {
template <class T>
Ref<T> First(const Ref<UIScrollView>& scroll) {
  auto list = scroll ? scroll->gestureRecognizers() : nullptr;
  if (!list) return nullptr;
  for (NSUInteger i = 0; i < list->count(); ++i)
    if (auto r = as<T>(list->objectAtIndex(i))) return r;
  return nullptr;
}
}  // namespace
Ref<UIPanGestureRecognizer> panGestureRecognizer(const Ref<UIScrollView>& s) { return First<UIPanGestureRecognizer>(s); }
Ref<UIPinchGestureRecognizer> pinchGestureRecognizer(const Ref<UIScrollView>& s) {
  return First<UIPinchGestureRecognizer>(s);
}
}  // namespace UIScrollView_GestureRecognizer
