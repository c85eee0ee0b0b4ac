// QVViewController's utilities and its default answers to the store and
// web pages it hosts.
#include <cmath>

#include "Classes/BaseModule/Categories/Localized.h"
#include "Classes/BaseModule/Controls/Header/QVNavViewController.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIViewController.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {
constexpr NSConstantString kMainViewLongPressed{"kSorvelMainViewLongPressed"};
}  // namespace

void QVViewController::showNetworkAlert() {
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(
      nullptr, qv_detail::Localized("STRING_NETWORK_ALERT_MESSAGE"_ns), qv_detail::Localized("STRING_OK"_ns));
}

void QVViewController::attachLongPressRecognizer(SEL selector) {
  deattachLongPressRecognizer();
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(self(), selector, kMainViewLongPressed,
                                                                          nullptr);
  longPressSelector_ = selector;
  hearsLongPress_ = true;
}

void QVViewController::deattachLongPressRecognizer() {
  if (!hearsLongPress_) return;
  // Also called from the destructor: the centre matches by identity.
  id me(id(), static_cast<NSObject*>(this));
  NSNotificationCenter::defaultCenter()->removeObserver_name_object(me, kMainViewLongPressed, nullptr);
  hearsLongPress_ = false;
}

Ref<UIView> QVViewController::getAbsoluteParent(const Ref<UIView>& view) {
  Ref<UIView> v = view;
  while (v) {
    Ref<UIView> up = v->superview();
    Ref<UIView> upper = up ? up->superview() : nullptr;
    if (!up || !upper) return v;
    if (upper == v->window()) return v;
    v = up;
  }
  return v;
}

Ref<NSString> QVViewController::currentStoreChannel() { return "personal"_ns; }
Ref<NSString> QVViewController::currentStoreChannelName() { return "personal"_ns; }

Ref<UINavigationController> QVViewController::currentNavationController() {
  if (auto own = navigationController()) return own;
  auto main = shellMainViewController();
  if (!main) return nullptr;
  if (auto nav = as<UINavigationController>(main)) return nav;
  return main->navigationController();
}

bool QVViewController::webPageShouldLoad(const Ref<UIViewController>&) { return true; }

void QVViewController::webPage_pushViewController_animated(const Ref<UIViewController>&,
                                                           const Ref<UIViewController>& controller, bool animated) {
  if (auto nav = currentNavationController()) nav->pushViewController_animated(controller, animated);
}

Ref<UIViewController> QVViewController::webPage_popViewControllerAnimated(const Ref<UIViewController>&,
                                                                         bool animated) {
  auto nav = currentNavationController();
  return nav ? nav->popViewControllerAnimated(animated) : nullptr;
}

Ref<UIViewController> QVViewController::topViewControllerWithWebPage(const Ref<UIViewController>&) {
  auto nav = currentNavationController();
  return nav ? nav->topViewController() : nullptr;
}

void QVViewController::webPage_modalViewController_half_animated(const Ref<UIViewController>&,
                                                                 const Ref<UIViewController>& controller, bool half,
                                                                 bool) {
  auto wrapper = QVNavViewController::alloc()->initWithRootController(controller);
  if (!wrapper) return;
  if (half) {
    auto nav = currentNavationController();
    if (auto top = nav ? as<QVViewController>(nav->topViewController()) : nullptr)
      top->modalRightSideController(wrapper);
    return;
  }
  wrapper->backgroundView()->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(250 / 255.0, 250 / 255.0,
                                                                                       250 / 255.0, 1));
  wrapper->setQvModalPresentStyle(kQVModalPresentSlide);
  const CGRect b = view()->bounds();
  const float W = static_cast<float>(b.size.width);
  const CGRect rect = CGRectMake(std::round(0.45f * W), 0, std::round(0.55f * W), b.size.height);
  const UIViewAutoresizing mask = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                                  UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleHeight;
  modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad(
      wrapper, rect, false, view(), kQVSlideBottom, mask, false, false, false);
}

void QVViewController::webPage_dismissViewControllerWithAnimated_half(const Ref<UIViewController>&, bool animated,
                                                                      bool half) {
  if (half) {
    auto nav = currentNavationController();
    if (auto top = nav ? as<QVViewController>(nav->topViewController()) : nullptr)
      top->dismissQVModalControllerAnimated(animated);
    return;
  }
  dismissQVModalControllerAnimated(animated);
}

void QVViewController::webPage_onBackButtonClick(const Ref<UIViewController>& webPage, const id&) {
  auto page = as<QVViewController>(webPage);
  if (auto presenter = page ? page->modalingController() : nullptr) {
    presenter->dismissQVModalController();
    return;
  }
  if (auto nav = currentNavationController()) nav->popViewControllerAnimated(true);
}
