#include "Classes/Reader/Bars/Header/ReadingAutoTypeBar.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {

constexpr int32_t kRoundButtonStyle = 11;

Ref<NSString> Localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::stringWithUTF8String(key), ""_ns,
                                                                  nullptr);
}

CGFloat Margin() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(15, 20, 15); }
CGFloat FontSize() { return QVLayoutBase::isIPhone6Plus() ? 16 : 14; }

// A phone's panel spans the screen's width in the current orientation; a
// tablet's is 400 points wide.
CGFloat PanelWidth() {
  if (QVLayoutBase::isPadIdiom()) return 400;
  bool landscape = UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
  return landscape ? QVLayoutBase::getViewHeightOfIPhone() : QVLayoutBase::getViewWidthOfIPhone();
}

Ref<UIButton> RoundButton(const id& target, const char* title, SEL action, CGRect frame, CGFloat fontSize) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setFrame(frame);
  UIButton_QVExtend::makeRoundButtonWithStyle(b, kRoundButtonStyle);
  b->setTitle_forState(Localized(title), UIControlStateNormal);
  b->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(fontSize));
  b->addTarget_action_forControlEvents(target, action, UIControlEventTouchUpInside);
  return b;
}

Ref<UILabel> PanelLabel(CGRect frame, CGFloat fontSize) {
  auto label = UILabel::alloc()->initWithFrame(frame);
  label->setBackgroundColor(UIColor::clearColor());
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(fontSize));
  label->setTextColor(QVResourceObjects::shareObject()->generalColorD());
  label->setTextAlignment(NSTextAlignmentCenter);
  return label;
}

}  // namespace

void ReadingAutoTypeBar::registerMethods(NSMethodTable& t) {
  t.add("onTtsButtonClick:", &ReadingAutoTypeBar::onTtsButtonClick);
  t.add("onAutoPageButtonClick:", &ReadingAutoTypeBar::onAutoPageButtonClick);
}

void ReadingAutoTypeBar::viewDidLoad() {
  QVViewController::viewDidLoad();
  backgroundView()->setBackgroundColor(QVResourceObjects::shareObject()->generalMenuBackGroundColor());
  const CGFloat m = Margin(), f = FontSize(), lh = f + 4;
  const CGSize bs = QVResourceObjects::readingViewRoundButtonSize();
  CGRect frame = view()->frame();
  frame.size = CGSizeMake(PanelWidth(), 4 * m + lh + bs.height);
  view()->setFrame(frame);
  const CGFloat W = frame.size.width;

  // Title across the top; the two buttons below it share the width.
  titleLabel_ = PanelLabel(CGRectMake(m, m + 5, W - 2 * m, lh), f);
  titleLabel_->setText(Localized("STRING_AUTO_READING_TITLE"));
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  view()->addSubview(titleLabel_);

  const CGFloat by = (m + 5) + lh + (m + 5);
  const CGFloat bw = (W - 3 * m) / 2;
  auto d = delegate_.lock();
  auto me = self();
  const bool narration = d && d->supportMediaOverlayForReadingAutoTypeBar(me);
  ttsButton_ = RoundButton(me, narration ? "STRING_AUTO_READING_TYPE_TURE_READER" : "STRING_AUTO_READING_TYPE_TTS",
                           "onTtsButtonClick:", CGRectMake(m, by, bw, bs.height), f);
  ttsButton_->setEnabled(narration ? d->currentPageHasMediaOverlayForReadingAutoTypeBar(me)
                                   : d && d->supportTtsForReadingAutoTypeBar(me));
  ttsButton_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin);
  view()->addSubview(ttsButton_);
  autoPageButton_ = RoundButton(me, "STRING_AUTO_READING_TYPE_PAGE", "onAutoPageButtonClick:",
                                CGRectMake(2 * m + bw, by, bw, bs.height), f);
  autoPageButton_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleLeftMargin);
  view()->addSubview(autoPageButton_);
}

void ReadingAutoTypeBar::onTtsButtonClick(const id&) {
  if (auto d = delegate_.lock()) d->readingAutoTypeBarDidSelectTTS(self());
}

void ReadingAutoTypeBar::onAutoPageButtonClick(const id&) {
  if (auto d = delegate_.lock()) d->readingAutoTypeBarDidSelectAutoPage(self());
}

void ReadingAutoPageSettingBar::registerMethods(NSMethodTable& t) {
  t.add("onUpClicked:", &ReadingAutoPageSettingBar::onUpClicked);
  t.add("onDownClicked:", &ReadingAutoPageSettingBar::onDownClicked);
  t.add("onCancelClicked:", &ReadingAutoPageSettingBar::onCancelClicked);
}

void ReadingAutoPageSettingBar::viewDidLoad() {
  QVViewController::viewDidLoad();
  backgroundView()->setBackgroundColor(QVResourceObjects::shareObject()->generalMenuBackGroundColor());
  auto me = self();
  if (auto ds = dataSource_.lock()) {
    curSpeed_ = ds->readingAutoPageSettingBarCurrentSpeed(me);
    minSpeed_ = ds->readingAutoPageSettingBarMinSpeed(me);
    maxSpeed_ = ds->readingAutoPageSettingBarMaxSpeed(me);
  }
  const CGFloat m = Margin(), f = FontSize(), lh = f + 4;
  const CGFloat bh = QVResourceObjects::readingViewRoundButtonSize().height;
  CGRect frame = view()->frame();
  frame.size = CGSizeMake(PanelWidth(), 2 * (m + 5) + 2 * m + lh + 2 * bh);
  view()->setFrame(frame);

  auto content = UIView::alloc()->initWithFrame(
      CGRectMake(m, m + 5, frame.size.width - 2 * m, frame.size.height - 2 * (m + 5)));
  content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(content);
  const CGFloat cw = content->frame().size.width, ch = content->frame().size.height;

  labelCurrentSpeed_ = PanelLabel(CGRectMake(0, 0, cw, lh), f);
  labelCurrentSpeed_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  content->addSubview(labelCurrentSpeed_);

  const CGFloat ba = m + 2 * bh;
  auto area = UIView::alloc()->initWithFrame(CGRectMake(0, ch - ba, cw, ba));
  area->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  content->addSubview(area);
  btnStop_ = RoundButton(me, "STRING_AUTOPAGE_STOP", "onCancelClicked:", CGRectMake(0, ba - bh, cw, bh), f);
  btnStop_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  area->addSubview(btnStop_);
  const CGFloat hw = std::floor((cw - m) / 2);
  const UIViewAutoresizing half = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin |
                                  UIViewAutoresizingFlexibleBottomMargin;
  btnDown_ = RoundButton(me, "STRING_AUTOPAGE_SPEED_DECELERATE", "onDownClicked:", CGRectMake(0, 0, hw, bh), f);
  btnDown_->setAutoresizingMask(half);
  area->addSubview(btnDown_);
  btnUp_ = RoundButton(me, "STRING_AUTOPAGE_SPEED_ACCELERATE", "onUpClicked:", CGRectMake(cw - hw, 0, hw, bh), f);
  btnUp_->setAutoresizingMask(half);
  area->addSubview(btnUp_);
  updateViewsStatus();
}

void ReadingAutoPageSettingBar::updateViewsStatus() {
  labelCurrentSpeed_->setText(
      NSString::stringWithFormat(Localized("STRING_AUTOPAGE_CURRENT_SPEED"), static_cast<NSInteger>(curSpeed_)));
  btnUp_->setEnabled(curSpeed_ < maxSpeed_);
  btnDown_->setEnabled(minSpeed_ < curSpeed_);
}

void ReadingAutoPageSettingBar::onUpClicked(const id&) {
  if (curSpeed_ >= maxSpeed_) return;
  ++curSpeed_;
  updateViewsStatus();
  if (auto d = delegate_.lock()) d->readingAutoPageSettingBar_newSpeed(self(), curSpeed_);
}

void ReadingAutoPageSettingBar::onDownClicked(const id&) {
  if (curSpeed_ <= minSpeed_) return;
  --curSpeed_;
  updateViewsStatus();
  if (auto d = delegate_.lock()) d->readingAutoPageSettingBar_newSpeed(self(), curSpeed_);
}

void ReadingAutoPageSettingBar::onCancelClicked(const id&) {
  if (auto d = delegate_.lock()) d->readingAutoPageSettingBarDidCloseClicked(self());
}
