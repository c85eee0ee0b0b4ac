#include "Classes/BaseModule/TabContainer/Header/QVTabViewController.h"

#include <cmath>
#include <sstream>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Platform/UIKit/Header/UIDevice.h"

namespace {

// "9.3" against "7.0", part by part as numbers.
bool SystemVersionAtLeast(const std::string& have, const std::string& want) {
  std::istringstream a(have), b(want);
  std::string x, y;
  while (true) {
    bool moreA = static_cast<bool>(std::getline(a, x, '.'));
    bool moreB = static_cast<bool>(std::getline(b, y, '.'));
    if (!moreA && !moreB) return true;
    long va = moreA ? std::atol(x.c_str()) : 0, vb = moreB ? std::atol(y.c_str()) : 0;
    if (va != vb) return va > vb;
  }
}

// The controller whose appearance calls matter: a navigation controller's top.
Ref<UIViewController> Shown(const Ref<UIViewController>& c) {
  if (auto nav = as<UINavigationController>(c)) return nav->topViewController();
  return c;
}

}  // namespace

void QVTabViewController::registerMethods(NSMethodTable& t) {
  t.add("onTabbarButtonClick:", &QVTabViewController::onTabbarButtonClick);
}

Ref<QVTabViewController> QVTabViewController::initWithButtons(const Ref<NSArray>& buttons) {
  initWithNibName_bundle(nullptr, nullptr);
  pageButtons_ = buttons ? buttons : NSArray::array();
  return self();
}

CGFloat QVTabViewController::tabbarHeight() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(48, 60, 60); }

void QVTabViewController::viewDidLoad() {
  QVForSettingViewController::viewDidLoad();
  CGRect b = view()->bounds();
  CGFloat T = tabbarHeight();
  containView_ = UIView::alloc()->initWithFrame(b);
  containView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(containView_);

  tabbarView_ = UIView::alloc()->initWithFrame(CGRectMake(0, b.size.height - T, b.size.width, T));
  if (!SystemVersionAtLeast(UIDevice::currentDevice()->systemVersion()->utf8(), "7.0")) {
    tabbarView_->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.7));
  } else {
    toolbarForTabBlurEffect_ = UIToolbar::alloc()->initWithFrame(tabbarView_->bounds());
    toolbarForTabBlurEffect_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                                  UIViewAutoresizingFlexibleTopMargin);
    toolbarForTabBlurEffect_->setBarStyle(UIBarStyleDefault);
    toolbarForTabBlurEffect_->setUserInteractionEnabled(false);
    tabbarView_->insertSubview_atIndex(toolbarForTabBlurEffect_, 0);
    tabbarView_->setBackgroundColor(UIColor::clearColor());
  }
  tabbarView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  view()->addSubview(tabbarView_);

  NSUInteger n = pageButtons_->count();
  if (n > 0) {
    CGFloat B = as<UIButton>(pageButtons_->objectAtIndex(0))->frame().size.width;
    CGFloat g = QVLayoutBase::getValuebyIPhone_iPad(0, 30);
    CGFloat total = n * B + (n - 1) * g;
    auto holder = UIView::alloc()->initWithFrame(CGRectMake(std::round((b.size.width - total) / 2), 0, total, T));
    holder->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    for (NSUInteger i = 0; i < n; ++i) {
      auto button = as<UIButton>(pageButtons_->objectAtIndex(i));
      if (!button) continue;
      button->setTag(static_cast<NSInteger>(i));
      button->addTarget_action_forControlEvents(self(), "onTabbarButtonClick:", UIControlEventTouchUpInside);
      CGSize s = button->frame().size;
      button->setFrame(CGRectMake(i * (B + g), std::round((T - s.height) / 2) + 2, s.width, s.height));
      holder->addSubview(button);
    }
    tabbarView_->addSubview(holder);
  }
  // The container opens on the second page.
  changeCurrentPageFrom_to_userOperation(-1, 1, false);
}

void QVTabViewController::onTabbarButtonClick(const id& sender) {
  if (auto button = as<UIView>(sender)) setSelectedIndex(button->tag());
}

void QVTabViewController::setSelectedIndex_withCompletion(NSInteger index, std::function<void()> completion) {
  if (auto main = QVViewController::shellMainViewController()) main->setNeedsStatusBarAppearanceUpdate();
  NSInteger n = numberOfControllers();
  if (index >= 0 && index < n && index != currentPage_) {
    changeCurrentPageFrom_to_userOperation(currentPage_, index, false);
    onSelectIndexChange();
  } else if (index == currentPage_) {
    if (auto nav = as<UINavigationController>(getControllerByIndex(index))) {
      nav->popToRootViewControllerAnimated(true);
      auto roots = nav->viewControllers();
      auto root = roots && roots->count() > 0 ? as<QVViewController>(roots->objectAtIndex(0)) : nullptr;
      if (root) root->dismissQVModalControllerWithAnimated(true);
    }
  }
  if (completion) completion();
}

void QVTabViewController::changeCurrentPageFrom_to_userOperation(NSInteger from, NSInteger to, bool) {
  if (from == to) return;
  NSInteger n = numberOfControllers();
  if (from >= 0 && from < n) {
    if (auto c = getControllerByIndex(from)) {
      c->view()->removeFromSuperview();
      if (auto shown = Shown(c)) {
        shown->viewWillDisappear(true);
        shown->viewDidDisappear(true);
      }
    }
    if (auto button = getButtonByIndex(from)) button->setSelected(false);
  }
  if (to >= 0 && to < n) {
    if (auto c = getControllerByIndex(to)) {
      c->view()->setFrame(view()->bounds());
      containView_->addSubview(c->view());
      if (auto shown = Shown(c)) {
        shown->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
      }
    }
    if (auto button = getButtonByIndex(to)) button->setSelected(true);
  }
  currentPage_ = to;
}

Ref<UIButton> QVTabViewController::getButtonByIndex(NSInteger index) const {
  if (!pageButtons_ || index < 0 || index >= static_cast<NSInteger>(pageButtons_->count())) return nullptr;
  return as<UIButton>(pageButtons_->objectAtIndex(index));
}

bool QVTabViewController::tabbarHidden() { return tabbarView_ && tabbarView_->frame().origin.y == view()->frame().size.height; }

void QVTabViewController::setTabbarHidden_withAnimiatioin(bool hidden, bool animated) {
  if (!tabbarView_) return;
  auto bar = tabbarView_;
  CGFloat H = view()->frame().size.height;
  CGRect f = bar->frame();
  f.origin.y = hidden ? H : H - tabbarHeight();
  bar->setUserInteractionEnabled(!hidden);
  if (animated) {
    UIView::animateWithDuration_animations(0.25, [bar, f] { bar->setFrame(f); });
  } else {
    bar->setFrame(f);
  }
}
