#include <algorithm>

#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Source/Internal.h"
#include "Platform/UIKit/Source/Touches.h"

UIWindow::UIWindow() = default;

UIWindow::~UIWindow() {
  if (layer()) uikit::RemoveRootLayer(layer().get());
  UIApplication::sharedApplication()->removeWindow(this);
}

Ref<UIWindow> UIWindow::init() { return initWithFrame(UIScreen::mainScreen()->bounds()); }

Ref<UIWindow> UIWindow::initWithFrame(CGRect frame) {
  UIKIT_MAIN_THREAD("UIWindow::initWithFrame");
  if (!UIView::initWithFrame(frame)) return nullptr;
  window_ = this;
  // A new window is hidden until shown.
  UIView::setHidden(true);
  uikit::AddRootLayer(layer().get());
  UIApplication::sharedApplication()->addWindow(this);
  return self();
}

void UIWindow::registerMethods(NSMethodTable& t) {
  t.add("makeKeyAndVisible", &UIWindow::makeKeyAndVisible);
  t.add("makeKeyWindow", &UIWindow::makeKeyWindow);
}

UIWindow::ControllerHooks& UIWindow::controllerHooks() {
  static ControllerHooks* hooks = new ControllerHooks();
  return *hooks;
}

void UIWindow::setWindowLevel(UIWindowLevel level) { level_ = level; }

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication()->keyWindow().get() == this; }

void UIWindow::makeKeyWindow() { UIApplication::sharedApplication()->windowBecameKey(this); }

void UIWindow::makeKeyAndVisible() {
  setHidden(false);
  makeKeyWindow();
}

void UIWindow::becomeKeyWindow() {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(UIWindowDidBecomeKeyNotification, self());
}

void UIWindow::resignKeyWindow() {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(UIWindowDidResignKeyNotification, self());
}

Ref<UIScreen> UIWindow::screen() const { return UIScreen::mainScreen(); }

void UIWindow::setRootViewController(const Ref<UIViewController>& controller) {
  UIKIT_MAIN_THREAD("UIWindow::setRootViewController");
  if (controller == root_) return;
  auto old = root_;
  root_ = controller;
  if (auto& hook = controllerHooks().rootChanged) hook(self(), old, controller);
}

void UIWindow::setHidden(bool hidden) {
  const bool was = isHidden();
  UIView::setHidden(hidden);
  if (was == hidden) return;
  NSNotificationCenter::defaultCenter()->postNotificationName_object(
      hidden ? UIWindowDidBecomeHiddenNotification : UIWindowDidBecomeVisibleNotification, self());
}

void UIWindow::sendEvent(const Ref<UIEvent>& event) {
  if (!event) return;
  auto keep = self();
  if (event->type() == UIEventTypeTouches) uikit::DispatchTouches(this, event);
}

Ref<UIResponder> UIWindow::nextResponder() const { return UIApplication::sharedApplication(); }

CGPoint UIWindow::convertPoint_toWindow(CGPoint p, const Ref<UIWindow>& window) const {
  double h[9];
  layer()->mapToSuperlayer(h, false);
  const CGPoint screen = uikit::ApplyH(h, p);
  if (!window) return screen;
  double w[9], inv[9];
  window->layer()->mapToSuperlayer(w, false);
  if (!uikit::InvertH(w, inv)) return screen;
  return uikit::ApplyH(inv, screen);
}

CGPoint UIWindow::convertPoint_fromWindow(CGPoint p, const Ref<UIWindow>& window) const {
  CGPoint screen = p;
  if (window) {
    double w[9];
    window->layer()->mapToSuperlayer(w, false);
    screen = uikit::ApplyH(w, p);
  }
  double h[9], inv[9];
  layer()->mapToSuperlayer(h, false);
  if (!uikit::InvertH(h, inv)) return screen;
  return uikit::ApplyH(inv, screen);
}

Ref<NSArray> UIWindowVisibleWindows() {
  std::vector<UIWindow*> ws = UIApplication::sharedApplication()->windowList();
  std::vector<UIWindow*> shown;
  for (UIWindow* w : ws)
    if (!w->isHidden()) shown.push_back(w);
  std::stable_sort(shown.begin(), shown.end(),
                   [](UIWindow* a, UIWindow* b) { return a->windowLevel() < b->windowLevel(); });
  std::vector<id> out;
  for (UIWindow* w : shown) out.push_back(w->self());
  return NSArray::arrayWithVector(std::move(out));
}
