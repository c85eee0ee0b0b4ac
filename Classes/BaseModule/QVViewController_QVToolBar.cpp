#include "Classes/BaseModule/Header/QVViewController_QVToolBar.h"

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/UIKit/Header/UIDevice.h"

namespace {
bool IsPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }
// Back button and title; close button and title.
constexpr int32_t kPhoneBarShow = 10;
constexpr int32_t kPadBarShow = 12;

void CloseFrontOf(const Ref<UIViewController>& controller) {
  if (auto screen = std::dynamic_pointer_cast<QVViewController>(controller)) {
    screen->dismissQVPopoverControllerWithAnimated(true);
    screen->dismissQVModalControllerWithAnimated(true);
  }
}
}  // namespace

namespace QVViewController_QVToolBar {

Ref<QVCustomToolBar> makeDefaultToolBar(CGRect frame) {
  return IsPad() ? makeToolBar_WithAlign_toolbarStyle(frame, NSTextAlignmentLeft, kPadBarShow)
                 : makeToolBar_WithAlign_toolbarStyle(frame, NSTextAlignmentCenter, kPhoneBarShow);
}

Ref<QVCustomToolBar> makeToolBar_WithAlign_toolbarStyle(CGRect frame, NSTextAlignment align, int32_t flags) {
  auto bar = QVCustomToolBar::alloc()->initWithFrame(frame);
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  bar->setClipsToBounds(true);
  bar->setTitleAlign(align);
  bar->makeDefaultToolBarShow(flags);
  return bar;
}

void closeViewController() {
  Ref<UIViewController> front = QVViewController::shellActiveViewController();
  auto main = QVViewController::shellMainViewController();
  if (!std::dynamic_pointer_cast<QVViewController>(front)) front = main;
  CloseFrontOf(front);
  CloseFrontOf(main);
}

}  // namespace QVViewController_QVToolBar

void QVAdapterViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  const CGSize s = view()->frame().size;
  const double h = QVLayoutBase::getValuebyIPhone_iPad(45, 40);
  toolBar_ = QVViewController_QVToolBar::makeDefaultToolBar(CGRectMake(0, 0, s.width, h));
  toolBar_->setDelegate(std::static_pointer_cast<QVCustomToolBarDelegate>(self()));
  view()->addSubview(toolBar_);
  allViews_ = UIView::new_()->initWithFrame(CGRectMake(0, h, s.width, s.height - h));
  allViews_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  allViews_->setBackgroundColor(QVResourceObjects::shareObject()->settingBGGrayColor());
  view()->addSubview(allViews_);
}

UIStatusBarStyle QVAdapterViewController::preferredStatusBarStyle() {
  switch (toolBar_ ? toolBar_->toolBarStyle() : 0) {
    case 16:
    case 17:
    case 20:
    case 21: return UIStatusBarStyleLightContent;
    default: return UIStatusBarStyleDefault;
  }
}

void QVAdapterViewController::setStatusBarAffect(bool affect) {
  if (toolBar_) toolBar_->setStatusBarAffect(affect);
}

void QVAdapterViewController::setToolBarStyle_withStatusBarAffect_withColorStyle(int32_t style, bool affect,
                                                                                  int32_t colorStyle) {
  view();  // the bar exists once the view is loaded
  toolBar_->makeToolbarWithStyle_colorStyle(style, colorStyle);
  toolBar_->setStatusBarAffect(affect);
  const CGRect b = view()->bounds();
  const double t = toolBar_->frame().size.height;
  allViews_->setFrame(CGRectMake(0, t, b.size.width, b.size.height - t));
  if (style == 15) toolBar_->setBackgroundColor(allViews_->backgroundColor());
}

void QVAdapterViewController::setToolBarStyle_withStatusBarAffect(int32_t style, bool affect) {
  setToolBarStyle_withStatusBarAffect_withColorStyle(style, affect, 0);
}
void QVAdapterViewController::setToolBarStyle_withColorStyle(int32_t style, int32_t colorStyle) {
  setToolBarStyle_withStatusBarAffect_withColorStyle(style, false, colorStyle);
}
void QVAdapterViewController::setToolBarStyle(int32_t style) {
  setToolBarStyle_withStatusBarAffect_withColorStyle(style, false, 0);
}

void QVAdapterViewController::onBackClick() {
  Ref<UIViewController> popped;
  if (auto nav = navigationController()) popped = nav->popViewControllerAnimated(true);
  if (popped) return;
  Ref<UIViewController> front = QVViewController::shellActiveViewController();
  if (!std::dynamic_pointer_cast<QVViewController>(front)) front = QVViewController::shellMainViewController();
  CloseFrontOf(front);
}

void QVAdapterViewController::onCloseClick() { QVViewController_QVToolBar::closeViewController(); }
