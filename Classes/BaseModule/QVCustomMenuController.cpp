#include "Classes/BaseModule/Header/QVCustomMenuController.h"

#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace {

Ref<UIColor> Rgb255(int r, int g, int b) { return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1); }

bool Flag(const Ref<NSDictionary>& item, const char* key) {
  auto n = as<NSNumber>(item->objectForKey(NSString::fromUTF8(key)));
  return n && n->boolValue();
}

}  // namespace

Ref<QVAction> QVAction::actionWith(const Ref<NSString>& imageSrc, const Ref<NSString>& title,
                                   const Ref<NSString>& description) {
  auto a = QVAction::new_();
  a->setImageSrc(imageSrc);
  a->setTitle(title);
  a->setActionDescription(description);
  return a;
}

// ------------------------------------------------------------ custom menu

Ref<QVCustomMenuController> QVCustomMenuController::init() {
  QVAlertViewController::init();
  needCancelButton_ = false;
  return self();
}

void QVCustomMenuController::customViewWithActions_customViewWidth_onAction(const Ref<NSArray>& actions,
                                                                            NSInteger width,
                                                                            std::function<void(int32_t)> onAction) {
  auto menu = QVCustomMenuController::alloc()->init();
  menu->setAlertViewWidth(width);
  menu->setActions(actions);
  menu->setDismissBlock(std::move(onAction));
  queueAlert(menu);
}

void QVCustomMenuController::viewDidLoad() {
  QVAlertViewController::viewDidLoad();
  setQvModalPresentStyle(QVLayoutBase::isPadIdiom() ? kQVModalPresentAlert : kQVModalPresentSlide);
  const CGFloat w = static_cast<CGFloat>(alertViewWidth());
  const NSUInteger n = actions_ ? actions_->count() : 0;
  for (NSUInteger i = 0; i < n; ++i) {
    auto action = as<QVAction>(actions_->objectAtIndex(i));
    auto button = createMenuButtonWithFrame(CGRectMake(2, 1 + 80.0 * i, w - 4, 80));
    button->setTag(static_cast<NSInteger>(i) + 1);
    if (action) {
      if (action->imageSrc())
        button->setImage_forState(QVResourceObjects::imageForName(action->imageSrc()), UIControlStateNormal);
      setTextViewForButton_customTitle_customDescription(button, action->title(), action->actionDescription());
    }
    button->addTarget_action_forControlEvents(self(), SEL("buttonDidClick:"), UIControlEventTouchUpInside);
    view()->addSubview(button);
  }
  view()->setBounds(CGRectMake(0, 0, w, 80.0 * n + 2));
}

Ref<UIButton> QVCustomMenuController::createMenuButtonWithFrame(CGRect frame) {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(frame);
  button->setAutoresizingMask(UIViewAutoresizingNone);
  button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
  button->setContentEdgeInsets(UIEdgeInsetsMake(0, 15, 0, 0));
  button->setTitleEdgeInsets(UIEdgeInsetsMake(0, 15, 0, 0));
  button->setImageEdgeInsets(UIEdgeInsetsMake(0, 0, 1, 0));
  UIButton_QVExtend::setStretchableBackgroundImage_pressedImage_leftCapWidth_topCapWidth(
      button, "custom_button_normal"_ns, "custom_button_pressed"_ns, 4, 4);
  return button;
}

void QVCustomMenuController::setTextViewForButton_customTitle_customDescription(const Ref<UIButton>& button,
                                                                                const Ref<NSString>& title,
                                                                                const Ref<NSString>& description) {
  const CGFloat T = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(14, 16, 16);
  const CGFloat D = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(12, 14, 13);
  const CGFloat boxHeight = QVLayoutBase::getValuebyIPhone_iPad(17, 26);
  const CGFloat w = static_cast<CGFloat>(alertViewWidth());
  auto box = UIView::alloc()->initWithFrame(CGRectMake(60, 0, w - 60, 80));
  box->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  box->setUserInteractionEnabled(false);
  box->setBackgroundColor(UIColor::clearColor());
  button->addSubview(box);
  const CGFloat bw = box->bounds().size.width;

  auto titleLabel = UILabel::alloc()->initWithFrame(CGRectMake(0, 16, bw, 2 * T));
  titleLabel->setBackgroundColor(UIColor::clearColor());
  titleLabel->setFont(QVResourceObjects::createFontNamedFzlthWithSize(T));
  titleLabel->setLineBreakMode(NSLineBreakByTruncatingMiddle);
  titleLabel->setTextAlignment(NSTextAlignmentLeft);
  titleLabel->setTextColor(Rgb255(34, 34, 34));
  titleLabel->setText(title);
  box->addSubview(titleLabel);

  auto line = UILabel::alloc()->initWithFrame(CGRectMake(0, 2 * T + 16, bw, boxHeight));
  line->setBackgroundColor(UIColor::clearColor());
  line->setFont(QVResourceObjects::createFontNamedFzlthWithSize(D));
  line->setLineBreakMode(NSLineBreakByClipping);
  line->setTextAlignment(NSTextAlignmentLeft);
  line->setTextColor(Rgb255(85, 85, 85));
  line->setText(description);
  box->addSubview(line);
}

void QVCustomMenuController::buttonDidClick(const Ref<UIButton>& button) { QVAlertViewController::buttonDidClick(button); }

void QVCustomMenuController::onTappedBlackPanel(const Ref<UIGestureRecognizer>&) {
  if (auto d = delegate()) d->alertViewController_didDismissWithButtonIndex(self(), 0);
}

// ---------------------------------------------------------- dropdown menu

void QVDropdownMenuController::registerMethods(NSMethodTable& t) {
  t.add("onMenuItemClick:", &QVDropdownMenuController::onMenuItemClick);
}

void QVDropdownMenuController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto frame = backgroundView();
  frame->setFrame(view()->bounds());
  frame->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  frame->setContentMode(UIViewContentModeScaleToFill);
  frame->setBackgroundColor(Rgb255(49, 49, 49));
  frame->setBorderType(0);

  const NSUInteger n = menuItems_ ? menuItems_->count() : 0;
  const CGFloat M = QVLayoutBase::isIPhone6Plus() ? 180 : 160;
  view()->setFrame(CGRectMake(0, 0, M, 40.0 * n));
  auto box = UIView::alloc()->initWithFrame(CGRectMake(0, 0, M, 40.0 * n));
  box->setBackgroundColor(UIColor::clearColor());
  box->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  view()->addSubview(box);
  menuButtons_ = NSMutableArray::arrayWithCapacity(n);

  const Ref<UIColor> orange = Rgb255(255, 101, 24);
  for (NSUInteger i = 0; i < n; ++i) {
    auto item = as<NSDictionary>(menuItems_->objectAtIndex(i));
    if (!item) item = NSDictionary::dictionary();
    const CGFloat k = static_cast<CGFloat>(menuButtons_->count());
    const bool selected = Flag(item, "selected");
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 40 * k, box->bounds().size.width, 40));
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    button->setBackgroundColor(UIColor::clearColor());
    button->titleLabel()->setFont(
        QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone6plus_other(16, 14)));
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    button->setContentEdgeInsets(UIEdgeInsetsMake(0, 15, 0, 0));
    button->setTitleEdgeInsets(UIEdgeInsetsMake(0, selected ? 8 : 20, 0, 0));
    button->setImageEdgeInsets(UIEdgeInsetsMake(0, 0, 1, 0));
    button->setTitle_forState(as<NSString>(item->objectForKey("title"_ns)), UIControlStateNormal);
    button->setTitleColor_forState(UIColor::colorWithRed_green_blue_alpha(0.6, 0.6, 0.6, 1), UIControlStateNormal);
    button->setTitleColor_forState(orange, UIControlStateHighlighted);
    button->setTitleColor_forState(orange, UIControlStateSelected);
    if (selected) {
      button->setTitleColor_forState(orange, UIControlStateNormal);
      auto check = QVResourceObjects::imageForName("v3_shelf_selected"_ns);
      button->setImage_forState(check, UIControlStateNormal);
      button->setImage_forState(check, UIControlStateSelected);
    } else {
      if (auto icon = as<UIImage>(item->objectForKey("custom_icon"_ns))) button->setImage_forState(icon, UIControlStateNormal);
      if (auto icon = as<UIImage>(item->objectForKey("selected_icon"_ns))) {
        button->setImage_forState(icon, UIControlStateSelected);
        button->setImage_forState(icon, UIControlStateHighlighted);
      }
    }
    button->addTarget_action_forControlEvents(self(), SEL("onMenuItemClick:"), UIControlEventTouchUpInside);
    box->addSubview(button);
    menuButtons_->addObject(button);
    if (Flag(item, "start_of_group")) {
      auto line = UIView::alloc()->initWithFrame(CGRectMake(4, 0, button->bounds().size.width - 8, 1));
      line->setBackgroundColor(Rgb255(74, 74, 74));
      button->addSubview(line);
    }
  }
}

void QVDropdownMenuController::onMenuItemClick(const Ref<UIButton>& button) {
  if (!menuButtons_ || !button) return;
  const NSUInteger index = menuButtons_->indexOfObject(button);
  if (index == NSNotFound || !clickedAction_) return;
  clickedAction_(static_cast<NSInteger>(index), button->titleForState(UIControlStateNormal));
}
