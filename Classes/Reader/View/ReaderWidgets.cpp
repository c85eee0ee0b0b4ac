#include "Classes/Reader/View/Header/ReaderWidgets.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/UIBezierPath.h"

namespace {

bool deepTheme() {
  auto hub = AccountManager::sharedManager();
  auto s = hub ? hub->userSetting() : nullptr;
  return s && s->isDeepColorTheme();
}
Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

}  // namespace

// ------------------------------------------------------------ battery

Ref<QVBatteryView> QVBatteryView::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  setBackgroundColor(UIColor::clearColor());
  auto res = QVResourceObjects::shareObject();
  viewColor_ = deepTheme() ? res->textColor_Night() : res->textColor();
  return std::static_pointer_cast<QVBatteryView>(self());
}

void QVBatteryView::updateBatteryWithLevel_state_color_alpha(double level, NSInteger state, const Ref<UIColor>& color,
                                                            double alpha) {
  if (state == 0) return;
  level_ = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
  viewColor_ = color;
  setAlpha(alpha);
  state_ = state;
  setNeedsDisplay();
}

void QVBatteryView::drawRect(CGRect) {
  if (!viewColor_) return;
  CGSize s = bounds().size;
  const double W = s.width, H = s.height;
  viewColor_->setFill();
  viewColor_->setStroke();
  // The terminal on the left, its left corners rounded.
  UIBezierPath::bezierPathWithRoundedRect_byRoundingCorners_cornerRadii(
      CGRectMake(0.5, std::round((H - 4) / 2), 2, 4), UIRectCornerTopLeft | UIRectCornerBottomLeft, CGSizeMake(1, 1))
      ->fill();
  auto body = UIBezierPath::bezierPathWithRoundedRect_cornerRadius(CGRectMake(3.5, 0.5, W - 4, H - 1), 1.5);
  body->setLineWidth(1);
  body->stroke();
  if (level_ > 0) {
    // The charge grows from the right end towards the terminal.
    double f = std::ceil((W - 5) * level_);
    viewColor_->colorWithAlphaComponent(0.25)->setFill();
    UIBezierPath::bezierPathWithRoundedRect_cornerRadius(CGRectMake(W - 1 - f + 0.5, 1.5, f - 1, H - 3), 1)->fill();
  }
}

// ------------------------------------------------------------ close animation

const std::vector<Ref<UIImage>>& BookAnimationView::images() {
  static std::once_flag once;
  static auto* frames = new std::vector<Ref<UIImage>>;
  std::call_once(once, [] {
    for (int i = 1; i <= 48; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "p%04d", i);
      if (auto image = UIImage::imageNamed(nsstr(name))) frames->push_back(image);
    }
  });
  return *frames;
}

int64_t BookAnimationView::frameIndexForProgress(int64_t progress) {
  const auto& frames = images();
  if (frames.empty()) return -1;
  progress = std::clamp<int64_t>(progress, 0, 100);
  return std::lround(static_cast<double>(frames.size() - 1) * progress / 100.0);
}

void BookAnimationView::setProgress(int64_t progress) {
  progress = std::clamp<int64_t>(progress, 0, 100);
  if (progress == progress_) return;
  progress_ = progress;
  ++redraws_;
  setNeedsDisplay();
}

void BookAnimationView::drawRect(CGRect rect) {
  int64_t i = frameIndexForProgress(progress_);
  if (i < 0) return;
  images()[static_cast<size_t>(i)]->drawInRect(rect);
}

// ------------------------------------------------------------ buy prompt

Ref<LastPageUpgradeView> LastPageUpgradeView::loadFromInterface() {
  auto v = std::static_pointer_cast<LastPageUpgradeView>(
      LastPageUpgradeView::alloc()->initWithFrame(CGRectMake(0, 0, 280, 150)));
  v->setBackgroundColor(UIColor::clearColor());
  v->labelContinue_ = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, 280, 30));
  v->labelDescription_ = UILabel::alloc()->initWithFrame(CGRectMake(0, 36, 280, 44));
  v->btnUpgrade_ = UIButton::buttonWithType(UIButtonTypeCustom);
  v->btnUpgrade_->setFrame(CGRectMake(60, 100, 160, 40));
  for (const auto& l : {v->labelContinue_, v->labelDescription_}) {
    l->setTextAlignment(NSTextAlignmentCenter);
    l->setNumberOfLines(0);
    l->setBackgroundColor(UIColor::clearColor());
    v->addSubview(l);
  }
  v->addSubview(v->btnUpgrade_);
  v->awakeFromNib();
  return v;
}

void LastPageUpgradeView::awakeFromNib() {
  auto font = [](double size) { return QVResourceObjects::createFontNamedFzlthWithSize(size); };
  labelContinue_->setFont(font(16));
  labelContinue_->setTextColor(UIColor::colorWithRed_green_blue_alpha(150 / 255.0, 104 / 255.0, 42 / 255.0, 1));
  labelContinue_->setText(text("STRING_LASTPAGE_CONTINUE"));
  labelDescription_->setFont(font(14));
  labelDescription_->setTextColor(UIColor::colorWithWhite_alpha(0.4, 1));
  labelDescription_->setText(text("STRING_LASTPAGE_BUY_FULLVERSION"));
  btnUpgrade_->titleLabel()->setFont(font(QVLayoutBase::isIPhone6Plus() ? 16 : 14));
  btnUpgrade_->setTitle_forState(text("STRING_LASTPAGE_BUY_BUTTON"), UIControlStateNormal);
  UIButton_QVExtend::makeFlatButtonWithStyle(btnUpgrade_, 2);
  adjustColorSchemeByTheme();
}

void LastPageUpgradeView::adjustColorSchemeByTheme() {
  if (!deepTheme()) return;
  labelContinue_->setTextColor(UIColor::colorWithWhite_alpha(1, 0.8));
  labelDescription_->setTextColor(UIColor::colorWithWhite_alpha(1, 0.6));
}
