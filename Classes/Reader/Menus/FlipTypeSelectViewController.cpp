#include "Classes/Reader/Menus/Header/FlipTypeSelectViewController.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Controls/Header/QVListRows.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/UIViewController.h"

void FlipTypeSelectViewController::registerMethods(NSMethodTable& t) {
  t.add("onTimeClick:", &FlipTypeSelectViewController::onTimeClick);
  t.add("didBackClicked:", &FlipTypeSelectViewController::didBackClicked);
}

FlipTypeSelectViewController::~FlipTypeSelectViewController() {
  viewFlipTypes_ = nullptr;
  callBack_ = nullptr;
}

Ref<NSString> FlipTypeSelectViewController::titleForType(NSUInteger type) {
  static const char* titles[] = {"平移", "仿真", "无"};
  return type < 3 ? nsstr(titles[type]) : ""_ns;
}

void FlipTypeSelectViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  double s = QVLayoutBase::isPadIdiom() ? 0 : 20;
  double b = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58);
  double W = view()->bounds().size.width;
  view()->setBackgroundColor(UIColor::whiteColor());
  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, s + b));
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  backButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  backButton_->setFrame(CGRectMake(0, std::round((b - 32) * 0.5) + s, 70, 32));
  backButton_->addTarget_action_forControlEvents(self(), SEL("didBackClicked:"), UIControlEventTouchUpInside);
  auto title = UILabel::alloc()->initWithFrame(CGRectMake(70, s, W - 140, b));
  title->setText(NSBundle::mainBundle()->localizedStringForKey_value_table("STRING_FLIP_TYPE_SETTING_TITLE"_ns, ""_ns,
                                                                           nullptr));
  UIView_QVExtend::makeSeperateToolbarWithTitle_leftBackButton(bar, title, backButton_);
  bar->addSubview(title);
  bar->addSubview(backButton_);
  view()->addSubview(bar);
  viewFlipTypes_ = UIView::alloc()->initWithFrame(CGRectMake(0, s + b, W, 50 * 3));
  viewFlipTypes_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  view()->addSubview(viewFlipTypes_);
  double font = QVLayoutBase::isIPhone6Plus() ? 16 : 14;
  for (NSUInteger i = 0; i < 3; ++i) {
    auto row = QVCustomButton::alloc()->initWithFrame(CGRectMake(0, 50.0 * i, W, 50));
    row->setTag(static_cast<NSInteger>(i));
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    row->setTitle_forState(titleForType(i), UIControlStateNormal);
    row->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(font));
    row->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    row->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
    row->setTitleShadowColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    row->titleLabel()->setShadowOffset(CGSizeMake(0, -1));
    auto box = UIImage::imageNamed("v3_check_box"_ns), checked = UIImage::imageNamed("v3_check_box_pressed"_ns);
    row->UIButton::setImage_forState(box, UIControlStateNormal);
    row->UIButton::setImage_forState(box, UIControlStateHighlighted);
    row->UIButton::setImage_forState(checked, UIControlStateSelected);
    row->UIButton::setImage_forState(checked, UIControlStateSelected | UIControlStateHighlighted);
    row->setAdjustsImageWhenHighlighted(false);
    row->setContentEdgeInsets(UIEdgeInsetsMake(0, 15, 0, 0));
    row->setTitleEdgeInsets(UIEdgeInsetsMake(0, 9, 0, 0));
    row->setImageEdgeInsets(UIEdgeInsetsMake(0, 0, 2, 0));
    row->setUnderLineType(1);
    row->addTarget_action_forControlEvents(self(), SEL("onTimeClick:"), UIControlEventTouchUpInside);
    row->setSelected(i == currentType_);
    viewFlipTypes_->addSubview(row);
  }
}

void FlipTypeSelectViewController::onTimeClick(const id& sender) {
  auto tapped = std::dynamic_pointer_cast<UIButton>(sender);
  if (!tapped) return;
  auto rows = viewFlipTypes_->subviews();
  for (NSUInteger i = 0; i < rows->count(); ++i)
    if (auto b = rows->objectAtIndexAs<UIButton>(i)) b->setSelected(false);
  tapped->setSelected(true);
  currentType_ = static_cast<NSUInteger>(tapped->tag());
  if (callBack_) callBack_(currentType_);
}

void FlipTypeSelectViewController::didBackClicked(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
