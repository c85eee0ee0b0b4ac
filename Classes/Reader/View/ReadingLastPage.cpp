#include "Classes/Reader/View/Header/ReadingLastPage.h"

#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"

Ref<ReadingLastPage> ReadingLastPage::initWithFrame_isFullVersion(CGRect frame, bool full) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  full_ = full;
  setUserInteractionEnabled(true);
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setBackgroundColor(QVResourceObjects::shareObject()->currentReadingBgColor());
  if (full) {
    auto logo = QVResourceObjects::imageForName("about_logo"_ns);
    // Pictures added beside the bundle's are found by name.
    if (!logo) logo = UIImage::imageNamed("about_logo"_ns);
    logoView_ = UIImageView::alloc()->initWithImage(logo);
    addSubview(logoView_);
  } else {
    upgradeView_ = LastPageUpgradeView::loadFromInterface();
    addSubview(upgradeView_);
  }
  layoutSubviews();
  return std::static_pointer_cast<ReadingLastPage>(self());
}

void ReadingLastPage::addUpgradeFullTarget_action(const id& target, SEL action) {
  if (auto b = upgradeButton()) b->addTarget_action_forControlEvents(target, action, UIControlEventTouchUpInside);
}

void ReadingLastPage::layoutSubviews() {
  CGSize s = bounds().size;
  if (logoView_) {
    CGSize logo = logoView_->image() ? logoView_->image()->size() : CGSizeZero;
    logoView_->setFrame(CGRectMake(std::trunc((s.width - logo.width) / 2), std::trunc(s.height / 2) - logo.height,
                                   logo.width, logo.height));
  }
  if (upgradeView_) upgradeView_->setCenter(CGPointMake(std::trunc(s.width / 2), std::trunc(s.height / 2)));
}
