#include "Classes/BaseModule/Views/Header/QVSearchBar.h"

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIFont_QvExtend.h"
#include "Classes/BaseModule/Categories/Localized.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSCharacterSet.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIBezierPath.h"

namespace {

constexpr UIViewAutoresizing kMarginsButLeft =
    UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin;
constexpr UIViewAutoresizing kMarginsButRight =
    UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin;

Ref<UIColor> Rgba(double r, double g, double b, double a) { return UIColor::colorWithRed_green_blue_alpha(r, g, b, a); }

Ref<NSString> Trimmed(const Ref<NSString>& s) {
  return s ? s->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet()) : nullptr;
}
bool Empty(const Ref<NSString>& s) { return !s || s->length() == 0; }

}  // namespace

void QVSearchBar::registerMethods(NSMethodTable& t) {
  t.add("onSearchButtonClick:", &QVSearchBar::onSearchButtonClick);
  t.add("onCancelButtonClick:", &QVSearchBar::onCancelButtonClick);
  t.add("textFieldDidChange:", &QVSearchBar::textFieldDidChange);
}

Ref<QVSearchBar> QVSearchBar::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  build();
  awakeFromNib();
  return self();
}

void QVSearchBar::build() {
  const CGFloat w = bounds().size.width, h = bounds().size.height;
  setBackgroundColor(UIColor::clearColor());
  textField_ = UITextField::alloc()->initWithFrame(CGRectMake(8, 0, w - 38, h));
  textField_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(textField_);
  searchButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  searchButton_->setFrame(CGRectMake(w - 30, 0, 30, 30));
  searchButton_->setAutoresizingMask(kMarginsButLeft);
  searchButton_->addTarget_action_forControlEvents(self(), SEL("onSearchButtonClick:"), UIControlEventTouchUpInside);
  addSubview(searchButton_);
  cancelButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  cancelButton_->setFrame(CGRectMake(w - 30, 0, 30, 30));
  cancelButton_->setAutoresizingMask(kMarginsButLeft);
  cancelButton_->setAlpha(0);
  cancelButton_->addTarget_action_forControlEvents(self(), SEL("onCancelButtonClick:"), UIControlEventTouchUpInside);
  addSubview(cancelButton_);
}

void QVSearchBar::awakeFromNib() {
  UIView::awakeFromNib();
  if (!textField_) return;
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      self(), SEL("textFieldDidChange:"), UITextFieldTextDidChangeNotification.string(), nullptr);
  textField_->setDelegate(self());
  textField_->setFont(
      QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone6plus_other(16, 14)));
  setSearchBarStyle(0);
  cancelButton_->setHidden(true);
}

void QVSearchBar::setSearchBarStyle(int32_t style) {
  searchBarStyle_ = style;
  const char *magnifier, *clear, *clearPressed;
  if (style == 0) {
    textField_->setTextColor(Rgba(1, 1, 1, 1));
    textField_->setTintColor(Rgba(1, 1, 1, 0.7));
    setFillColor(Rgba(1, 1, 1, 0.3));
    magnifier = "v3_search", clear = "v3_search_clear", clearPressed = "v3_search_clear_pressed";
  } else if (style == 1) {
    textField_->setTextColor(Rgba(0.6, 0.6, 0.6, 1));
    textField_->setTintColor(Rgba(0.6, 0.6, 0.6, 0.7));
    setFillColor(Rgba(228 / 255.0, 228 / 255.0, 228 / 255.0, 1));
    magnifier = "v3_search_black", clear = "v3_search_clear2", clearPressed = "v3_search_clear2_pressed";
  } else {
    return;
  }
  searchButton_->setImage_forState(QVResourceObjects::imageForName(NSString::fromUTF8(magnifier)), UIControlStateNormal);
  cancelButton_->setImage_forState(QVResourceObjects::imageForName(NSString::fromUTF8(clear)), UIControlStateNormal);
  cancelButton_->setImage_forState(QVResourceObjects::imageForName(NSString::fromUTF8(clearPressed)),
                                   UIControlStateHighlighted);
}

void QVSearchBar::setFillColor(const Ref<UIColor>& c) {
  fillColor_ = c;
  setNeedsDisplay();
}

Ref<NSString> QVSearchBar::placeholder() const { return textField_->placeholder(); }
void QVSearchBar::setPlaceholder(const Ref<NSString>& p) { textField_->setPlaceholder(p); }
Ref<NSString> QVSearchBar::text() const { return textField_->text(); }

void QVSearchBar::setText(const Ref<NSString>& text) {
  if (textField_->frame().origin.x < 20) beginSearch();
  textField_->setText(text);
  cancelButton_->setHidden(Empty(textField_->text()));
}

void QVSearchBar::beginSearch() {
  const CGFloat W = bounds().size.width;
  auto field = textField_;
  auto magnifier = searchButton_;
  auto clear = cancelButton_;
  UIView::animateWithDuration_animations(0.25, [=] {
    magnifier->setFrame(CGRectMake(0, 0, 30, 30));
    CGRect f = field->frame();
    field->setFrame(CGRectMake(30, f.origin.y, W - 50, f.size.height));
    magnifier->setAutoresizingMask(kMarginsButRight);
  });
  clear->setHidden(Empty(field->text()));
  clear->setAlpha(0);
  UIView::animateWithDuration_delay_options_animations_completion(
      0.2, 0.05, 0, [clear] { clear->setAlpha(1); },
      [magnifier](bool) { magnifier->setAutoresizingMask(kMarginsButLeft); });
}

void QVSearchBar::endSearch() {
  const CGFloat W = bounds().size.width;
  auto field = textField_;
  auto magnifier = searchButton_;
  auto clear = cancelButton_;
  UIView::animateWithDuration_animations_completion(
      0.25,
      [=] {
        magnifier->setFrame(CGRectMake(W - 30, 0, 30, 30));
        CGRect f = field->frame();
        field->setFrame(CGRectMake(8, f.origin.y, W - 38, f.size.height));
      },
      [magnifier](bool) { magnifier->setAutoresizingMask(kMarginsButLeft); });
  clear->setHidden(Empty(field->text()));
  clear->setAlpha(1);
  UIView::animateWithDuration_delay_options_animations_completion(
      0.2, 0, 0, [clear] { clear->setAlpha(0); }, [clear](bool) { clear->setHidden(true); });
  if (field->isFirstResponder()) field->resignFirstResponder();
}

void QVSearchBar::onSearchButtonClick(const id&) {
  resignFirstResponder();
  if (auto d = delegate(); d && d->respondsTo(&QVSearchBarDelegate::searchBarSearchButtonClicked))
    d->searchBarSearchButtonClicked(self());
}

void QVSearchBar::onCancelButtonClick(const id&) {
  auto before = textField_->text();
  setText(NSString::string());
  auto after = textField_->text();
  const bool changed = !(before ? before : NSString::string())->isEqualToString(after ? after : NSString::string());
  auto d = delegate();
  if (changed && d && d->respondsTo(&QVSearchBarDelegate::searchBar_textDidChange)) d->searchBar_textDidChange(self(), after);
  if (!isFirstResponder()) becomeFirstResponder();
  if (d && d->respondsTo(&QVSearchBarDelegate::searchBarCancelButtonClicked)) d->searchBarCancelButtonClicked(self());
}

void QVSearchBar::textFieldDidChange(const Ref<NSNotification>& note) {
  if (!note || note->object() != textField_) return;
  if (auto d = delegate(); d && d->respondsTo(&QVSearchBarDelegate::searchBar_textDidChange))
    d->searchBar_textDidChange(self(), textField_->text());
  cancelButton_->setHidden(Empty(textField_->text()));
}

bool QVSearchBar::textFieldShouldBeginEditing(const Ref<UITextField>&) {
  auto d = delegate();
  return !(d && d->respondsTo(&QVSearchBarDelegate::searchBarShouldBeginEditing)) || d->searchBarShouldBeginEditing(self());
}

void QVSearchBar::textFieldDidBeginEditing(const Ref<UITextField>&) {
  beginSearch();
  if (auto d = delegate(); d && d->respondsTo(&QVSearchBarDelegate::searchBarTextDidBeginEditing))
    d->searchBarTextDidBeginEditing(self());
}

bool QVSearchBar::textFieldShouldEndEditing(const Ref<UITextField>&) {
  auto d = delegate();
  return !(d && d->respondsTo(&QVSearchBarDelegate::searchBarShouldEndEditing)) || d->searchBarShouldEndEditing(self());
}

void QVSearchBar::textFieldDidEndEditing(const Ref<UITextField>&) {
  auto trimmed = Trimmed(textField_->text());
  textField_->setText(trimmed);
  if (Empty(trimmed)) endSearch();
  if (auto d = delegate(); d && d->respondsTo(&QVSearchBarDelegate::searchBarTextDidEndEditing))
    d->searchBarTextDidEndEditing(self());
}

bool QVSearchBar::textField_shouldChangeCharactersInRange_replacementString(const Ref<UITextField>&, NSRange range,
                                                                            const Ref<NSString>& text) {
  auto d = delegate();
  return !(d && d->respondsTo(&QVSearchBarDelegate::searchBar_shouldChangeTextInRange_replacementText)) ||
         d->searchBar_shouldChangeTextInRange_replacementText(self(), range, text);
}

bool QVSearchBar::textFieldShouldReturn(const Ref<UITextField>&) {
  auto trimmed = Trimmed(textField_->text());
  textField_->setText(trimmed);
  if (Empty(trimmed)) return false;
  // After the field has finished with the key.
  performSelector_withObject_afterDelay(SEL("onSearchButtonClick:"), nullptr, 0);
  return true;
}

bool QVSearchBar::becomeFirstResponder() { return textField_->becomeFirstResponder(); }
bool QVSearchBar::canBecomeFirstResponder() { return textField_->canBecomeFirstResponder(); }
bool QVSearchBar::isFirstResponder() const { return textField_->isFirstResponder(); }
bool QVSearchBar::canResignFirstResponder() { return textField_->canResignFirstResponder(); }
bool QVSearchBar::resignFirstResponder() {
  // The field first: the bar answers for it, so resigning the bar as a view
  // first would take the keyboard without the field hearing of it.
  const bool resigned = textField_->resignFirstResponder();
  UIView::resignFirstResponder();
  return resigned;
}

void QVSearchBar::drawRect(CGRect) {
  const CGSize s = bounds().size;
  auto path = UIBezierPath::bezierPathWithRoundedRect_cornerRadius(CGRectMake(0.5, 0.5, s.width - 1, s.height - 1), 4);
  if (fillColor_) fillColor_->setFill();
  path->fill();
}

// ------------------------------------------------------------- tip view

Ref<IndicatorView> IndicatorView::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.7));
  layer()->setCornerRadius(5);
  layer()->setMasksToBounds(true);
  if (!tipLabel_) {
    tipLabel_ = UILabel::alloc()->initWithFrame(
        CGRectMake(20, (frame.size.height - 20) * 0.5, frame.size.width - 40, 20));
    tipLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    tipLabel_->setBackgroundColor(UIColor::clearColor());
    tipLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
    tipLabel_->setTextColor(UIColor::whiteColor());
    tipLabel_->setTextAlignment(NSTextAlignmentCenter);
    addSubview(tipLabel_);
  }
  return self();
}

void IndicatorView::setTipString(const Ref<NSString>& text) {
  const CGFloat textWidth =
      text ? NSString_NSStringDrawing::sizeWithAttributes(text, UIFont_QvExtend::stringAttributesForFont(tipLabel_->font())).width
           : 0;
  CGRect b = bounds();
  b.size.width += textWidth - tipLabel_->frame().size.width;
  setBounds(b);
  tipLabel_->setText(text);
}

// ------------------------------------------------------ network problem

Ref<NetworkProblemView> NetworkProblemView::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  setup();
  return self();
}

void NetworkProblemView::setup() {
  setBackgroundColor(UIColor::clearColor());
  struct Line {
    Ref<NSString> text;
    float phone, tablet;
    CGFloat gap;
    double grey;
  };
  const Line lines[] = {
      {"Network Problem"_ns, 22, 24, 15, 0.2},
      {qv_detail::Localized("WEB_NET_PROBLEM_TIP1"_ns), 16, 18, 20, 0.4},
      {qv_detail::Localized("WEB_NET_PROBLEM_TIP2"_ns), 14, 16, 8, 0.6},
  };
  CGFloat top = 0;
  for (const auto& line : lines) {
    const CGFloat size = QVLayoutBase::getValuebyIPhone_iPad(line.phone, line.tablet);
    top += line.gap;
    auto label = UILabel::alloc()->initWithFrame(CGRectMake(0, top, bounds().size.width, size + 4));
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setTextColor(Rgba(line.grey, line.grey, line.grey, 1));
    label->setText(line.text);
    label->setFont(UIFont::systemFontOfSize(size));
    UILabel_QVExtend::changeFontFzlth(label);
    addSubview(label);
    top += size + 4;
  }
}
