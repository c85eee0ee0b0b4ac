#include "Classes/Reader/Panels/Header/ReadingCustomStyleViewController.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {

constexpr const char* kTitleKeys[5] = {"STRING_READING_STYLE_LINEGAP", "STRING_READING_STYLE_PARASPACING",
                                       "STRING_READING_STYLE_FIRSTLINEINDENT", "STRING_READING_STYLE_VERTICAL_MARGIN",
                                       "STRING_READING_STYLE_HORIZONTAL_MARGIN"};

Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

Ref<UserSettings> userSettings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

double rowHeight() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(42, 52, 52); }

// Steps are tenths: keeping the value on a tenth stops sums like
// 0.1 + 0.2 drifting into what the delegate stores.
double onTenth(double v) { return std::round(v * 10) / 10; }

}  // namespace

// ------------------------------------------------------------ label looks

double UILabel_ReadingCustomStyleLabel::rowFontSize() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(14, 16, 16); }

void UILabel_ReadingCustomStyleLabel::makeDefaultTitle(const Ref<UILabel>& label, const Ref<NSString>& title) {
  if (!label) return;
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(rowFontSize()));
  label->setTextColor(UIColor::whiteColor());
  label->setBackgroundColor(UIColor::clearColor());
  label->setText(title);
}

void UILabel_ReadingCustomStyleLabel::makeDefaultFloatValue(const Ref<UILabel>& label, double value) {
  if (!label) return;
  label->setFont(QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(rowFontSize()));
  label->setTextColor(UIColor::whiteColor());
  label->setBackgroundColor(UIColor::clearColor());
  label->setTextAlignment(NSTextAlignmentCenter);
  if (QVLayoutBase::equalToZero(static_cast<float>(value))) value = 0;
  label->setText(NSString::stringWithFormat("%.1f", value));
}

void UILabel_ReadingCustomStyleLabel::makeDefaultIntValue(const Ref<UILabel>& label, int32_t value) {
  if (!label) return;
  label->setFont(QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(rowFontSize()));
  label->setTextColor(UIColor::whiteColor());
  label->setBackgroundColor(UIColor::clearColor());
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setText(NSString::stringWithFormat("%d", static_cast<int>(value)));
}

void UIButton_ReadingCustomStyleLabel::makeDefaultSmallerButton(const Ref<UIButton>& button) {
  if (!button) return;
  auto image = UIImage::imageNamed("v3_yuedu_decre"_ns);
  button->setImage_forState(image, UIControlStateNormal);
  button->setImage_forState(image, UIControlStateHighlighted);
  UIButton_QVExtend::makeRoundButtonWithStyle(button, 11);
}

void UIButton_ReadingCustomStyleLabel::makeDefaultBiggerButton(const Ref<UIButton>& button) {
  if (!button) return;
  auto image = UIImage::imageNamed("v3_yuedu_plus"_ns);
  button->setImage_forState(image, UIControlStateNormal);
  button->setImage_forState(image, UIControlStateHighlighted);
  UIButton_QVExtend::makeRoundButtonWithStyle(button, 11);
}

// ------------------------------------------------------------------ panel

void ReadingCustomStyleViewController::registerMethods(NSMethodTable& t) {
  t.add("didTouchDown:", &ReadingCustomStyleViewController::didTouchDown);
  t.add("didTouchUp:", &ReadingCustomStyleViewController::didTouchUp);
  t.add("didChangeValue:", &ReadingCustomStyleViewController::didChangeValue);
}

ReadingCustomStyleViewController::~ReadingCustomStyleViewController() {
  // A report still pending goes out before the panel does.
  if (timer_ && timer_->isValid()) {
    timer_->invalidate();
    report(pendingRow_);
  }
  timer_ = nullptr;
  if (auto settings = userSettings()) settings->save();
  delegate_.reset();
  datasource_.reset();
}

ReadingCustomStyleViewController::Range ReadingCustomStyleViewController::rangeOfRow(int32_t row) {
  bool pad = QVLayoutBase::isPadIdiom();
  switch (row) {
    case kLineGap: return {1.0, pad ? 3.0 : 2.2};
    case kParaSpacing: return {0.0, pad ? 3.0 : 2.0};
    case kFirstLineIndent: return {0, 4};
    case kVMargin:
    case kHMargin: return {0.2, 1.4};
    default: return {0, 0};
  }
}

UIEdgeInsets ReadingCustomStyleViewController::baseMargins() {
  using L = QVLayoutBase;
  double top = L::getValueByIPhone_iphone5_iphone6_iphone6plus_ipad_ipadMini(50, 40, 64, 66, 90, 94);
  double bottom = L::getValueByIPhone_iphone5_iphone6_iphone6plus_ipad_ipadMini(32, 30, 40, 40, 62, 64);
  double side = L::getValueByIPhone_iphone5_iphone6_iphone6plus_ipad_ipadMini(20, 20, 24, 30, 44, 44);
  return UIEdgeInsetsMake(top, side, bottom, side);
}

CGSize ReadingCustomStyleViewController::panelSize() {
  double width = 400;
  if (!QVLayoutBase::isPadIdiom()) {
    auto o = UIApplication::sharedApplication()->statusBarOrientation();
    bool landscape = o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
    // The screen's bounds turn with the status bar here: its long side is
    // the width in landscape whichever way the bounds are given.
    CGSize portrait = QVLayoutBase::getPortraitScreenBoundsSize();
    width = landscape ? portrait.height : portrait.width;
  }
  return CGSizeMake(width, 5 * rowHeight() + 31);
}

void ReadingCustomStyleViewController::initParams() {
  auto settings = userSettings();
  if (!settings) return;
  QVReadingStyleValue style = settings->getReadingStyleValue();
  lineGap_ = style.lineGap;
  paraSpacing_ = style.paraSpacing;
  firstLineIndent_ = static_cast<int32_t>(std::lround(style.firstLineIndent));
  UIEdgeInsets insets = settings->getReadingEdgeInsets();
  UIEdgeInsets base = baseMargins();
  vScale_ = std::round(insets.top / base.top * 10) / 10;
  hScale_ = std::round(insets.left / base.left * 10) / 10;
}

void ReadingCustomStyleViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  backgroundView()->setBackgroundColor(QVResourceObjects::shareObject()->generalMenuBackGroundColor());
  initParams();
  CGRect f = view()->frame();
  f.size = panelSize();
  view()->setFrame(f);
  double R = rowHeight();
  double left = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(15, 20, 15);
  double right = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(5, 10, 10);
  for (int32_t row = 0; row < 5; ++row)
    createView_viewFrame(row, CGRectMake(left, 13 + row * R, f.size.width - left - right, R));
  bool indent = false;
  if (auto source = datasource()) indent = source->enableFirstLineIndent();
  indentNotSupported_->setHidden(indent);
  value_[kFirstLineIndent]->setHidden(!indent);
  smaller_[kFirstLineIndent]->setHidden(!indent);
  bigger_[kFirstLineIndent]->setHidden(!indent);
  isPlus_ = false;
  touchViewType_ = 0;
}

void ReadingCustomStyleViewController::createView_viewFrame(int32_t row, CGRect frame) {
  using namespace UILabel_ReadingCustomStyleLabel;
  using namespace UIButton_ReadingCustomStyleLabel;
  if (!inRow(row)) return;
  double R = frame.size.height, W = frame.size.width;
  double B = QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(80, 90, 100, 100);
  double V = QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(30, 45, 50, 40);
  double G = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(5, 5, 10);
  double N = QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(16, 16, 15, 10);
  double H = QVResourceObjects::readingViewRoundButtonSize().height;

  auto rowView = UIView::alloc()->initWithFrame(frame);
  rowView->setTag(row);
  rowView->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                               UIViewAutoresizingFlexibleWidth);
  view()->addSubview(rowView);

  auto title = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, W, R));
  title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  makeDefaultTitle(title, text(kTitleKeys[row]));
  title->setTextAlignment(NSTextAlignmentLeft);
  rowView->addSubview(title);

  auto keepRight = UIViewAutoresizingFlexibleLeftMargin;
  auto value = UILabel::alloc()->initWithFrame(CGRectMake(W - 2 * B - 2 * G - V, 0, V, R));
  value->setAutoresizingMask(keepRight);
  if (row == kFirstLineIndent)
    makeDefaultIntValue(value, firstLineIndent_);
  else
    makeDefaultFloatValue(value, valueOfRow(row));
  rowView->addSubview(value);

  double y = std::round((R - H) / 2);
  auto minus = UIButton::buttonWithType(UIButtonTypeCustom);
  minus->setFrame(CGRectMake(W - 2 * B - G, y, B, H));
  minus->setAutoresizingMask(keepRight);
  minus->setTag(0);
  makeDefaultSmallerButton(minus);
  auto plus = UIButton::buttonWithType(UIButtonTypeCustom);
  plus->setFrame(CGRectMake(W - B, y, B, H));
  plus->setAutoresizingMask(keepRight);
  plus->setTag(1);
  makeDefaultBiggerButton(plus);
  for (const auto& b : {minus, plus}) {
    b->addTarget_action_forControlEvents(self(), SEL("didTouchDown:"), UIControlEventTouchDown);
    b->addTarget_action_forControlEvents(self(), SEL("didTouchUp:"), UIControlEventTouchUpInside);
    rowView->addSubview(b);
  }
  title_[row] = title;
  value_[row] = value;
  smaller_[row] = minus;
  bigger_[row] = plus;

  if (row == kFirstLineIndent) {
    double x = W - 2 * B - 2 * G - V + N;
    indentNotSupported_ = UILabel::alloc()->initWithFrame(CGRectMake(x, 0, std::max(0.0, W - x), R));
    indentNotSupported_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth);
    indentNotSupported_->setFont(QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(rowFontSize()));
    indentNotSupported_->setTextColor(QVResourceObjects::shareObject()->generalColorC());
    indentNotSupported_->setBackgroundColor(UIColor::clearColor());
    indentNotSupported_->setText(text("STRING_READING_SETTING_CUSTOM_INDENT_NOT_SUPPORTED"));
    indentNotSupported_->setHidden(true);
    rowView->addSubview(indentNotSupported_);
  }
  updateButtons(row);
}

double ReadingCustomStyleViewController::valueOfRow(int32_t row) const {
  switch (row) {
    case kLineGap: return lineGap_;
    case kParaSpacing: return paraSpacing_;
    case kFirstLineIndent: return firstLineIndent_;
    case kVMargin: return vScale_;
    case kHMargin: return hScale_;
    default: return 0;
  }
}

void ReadingCustomStyleViewController::updateButtons(int32_t row) {
  if (!inRow(row) || !smaller_[row]) return;
  Range r = rangeOfRow(row);
  float v = static_cast<float>(valueOfRow(row));
  smaller_[row]->setEnabled(QVLayoutBase::isSmaller_right(static_cast<float>(r.min), v));
  bigger_[row]->setEnabled(QVLayoutBase::isSmaller_right(v, static_cast<float>(r.max)));
}

void ReadingCustomStyleViewController::didTouchDown(const id& sender) {
  auto button = std::dynamic_pointer_cast<UIButton>(sender);
  if (!button) return;
  isPlus_ = button->tag() == 1;
  auto row = button->superview();
  touchViewType_ = row ? static_cast<int32_t>(row->tag()) : -1;
}

void ReadingCustomStyleViewController::didTouchUp(const id&) { onValueChanged(); }

void ReadingCustomStyleViewController::onValueChanged() {
  switch (touchViewType_) {
    case kLineGap: lineGapChanged(isPlus_); break;
    case kParaSpacing: paraSpacingChanged(isPlus_); break;
    case kFirstLineIndent: firstLineIndentChanged(isPlus_); break;
    case kVMargin: vMarginChanged(isPlus_); break;
    case kHMargin: hMarginChanged(isPlus_); break;
    default: break;
  }
}

void ReadingCustomStyleViewController::stepDecimal(int32_t row, double& value, bool plus) {
  Range r = rangeOfRow(row);
  double next = onTenth(value + (plus ? 0.1 : -0.1));
  if (!QVLayoutBase::valueInRange_minValue_maxValue(static_cast<float>(next), static_cast<float>(r.min),
                                                    static_cast<float>(r.max))) {
    // Only a stored value outside the range gets here (the buttons at a
    // bound are off): it lands on the nearer bound, which is shown and
    // reported like any step.
    next = next > r.max ? r.max : r.min;
    if (next == value) {
      updateButtons(row);
      return;
    }
  }
  value = next;
  addTimer(NSNumber::numberWithInt(row));
  UILabel_ReadingCustomStyleLabel::makeDefaultFloatValue(value_[row], value);
  updateButtons(row);
}

void ReadingCustomStyleViewController::lineGapChanged(bool plus) { stepDecimal(kLineGap, lineGap_, plus); }
void ReadingCustomStyleViewController::paraSpacingChanged(bool plus) { stepDecimal(kParaSpacing, paraSpacing_, plus); }
void ReadingCustomStyleViewController::vMarginChanged(bool plus) { stepDecimal(kVMargin, vScale_, plus); }
void ReadingCustomStyleViewController::hMarginChanged(bool plus) { stepDecimal(kHMargin, hScale_, plus); }

void ReadingCustomStyleViewController::firstLineIndentChanged(bool plus) {
  int32_t next = firstLineIndent_ + (plus ? 1 : -1);
  if (next < 0 || next > 4) {
    next = next > 4 ? 4 : 0;
    if (next == firstLineIndent_) {
      updateButtons(kFirstLineIndent);
      return;
    }
  }
  firstLineIndent_ = next;
  addTimer(NSNumber::numberWithInt(kFirstLineIndent));
  UILabel_ReadingCustomStyleLabel::makeDefaultIntValue(value_[kFirstLineIndent], firstLineIndent_);
  updateButtons(kFirstLineIndent);
}

void ReadingCustomStyleViewController::addTimer(const Ref<NSNumber>& row) {
  if (timer_) {
    timer_->invalidate();
    timer_ = nullptr;
  }
  pendingRow_ = row ? row->intValue() : -1;
  timer_ = NSTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(0.1, self(), SEL("didChangeValue:"),
                                                                                     row, false);
}

void ReadingCustomStyleViewController::didChangeValue(const Ref<NSTimer>& timer) {
  auto row = timer ? std::dynamic_pointer_cast<NSNumber>(timer->userInfo()) : nullptr;
  if (timer == timer_) timer_ = nullptr;
  report(row ? row->intValue() : -1);
}

void ReadingCustomStyleViewController::report(int32_t row) {
  auto d = delegate();
  if (!d) return;
  UIEdgeInsets base = baseMargins();
  switch (row) {
    case kLineGap: d->didChangeLineGap(lineGap_); break;
    case kParaSpacing: d->didChangeParaSpacing(paraSpacing_); break;
    case kFirstLineIndent: d->didChangeFirstLineIndent(static_cast<double>(firstLineIndent_)); break;
    case kVMargin: d->didChangeTopMargin_bottomMargin(vScale_ * base.top, vScale_ * base.bottom); break;
    case kHMargin: d->didChangeLeftMargin_rightMargin(hScale_ * base.left, hScale_ * base.left); break;
    default: break;
  }
}
