#include "Classes/Reader/View/Header/ReadingLastPage.h"

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"

namespace {
Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}
}  // namespace

Ref<ReadingLastPage> ReadingLastPage::initWithFrame_isFullVersion(CGRect frame, bool full) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  full_ = full;
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setBackgroundColor(QVResourceObjects::shareObject()->currentReadingBgColor());
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectZero);
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setNumberOfLines(0);
  titleLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(18));
  titleLabel_->setTextColor(UIColor::darkGrayColor());
  titleLabel_->setText(text(full ? "STRING_READING_LASTPAGE_FULL" : "STRING_READING_LASTPAGE_TRIAL"));
  addSubview(titleLabel_);
  upgradeButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  upgradeButton_->setTitle_forState(text("STRING_READING_LASTPAGE_BUY_FULL"), UIControlStateNormal);
  upgradeButton_->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
  upgradeButton_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(1, 101 / 255.0, 24 / 255.0, 1));
  upgradeButton_->setHidden(full);
  addSubview(upgradeButton_);
  layoutSubviews();
  return std::static_pointer_cast<ReadingLastPage>(self());
}

void ReadingLastPage::addUpgradeFullTarget_action(const id& target, SEL action) {
  upgradeButton_->addTarget_action_forControlEvents(target, action, UIControlEventTouchUpInside);
}

void ReadingLastPage::layoutSubviews() {
  CGRect b = bounds();
  double w = std::min(280.0, b.size.width - 40);
  titleLabel_->setFrame(CGRectMake(std::trunc((b.size.width - w) / 2), std::trunc(b.size.height * 0.35), w, 60));
  upgradeButton_->setFrame(CGRectMake(std::trunc((b.size.width - 160) / 2), std::trunc(b.size.height * 0.35) + 80, 160, 40));
}
