// A container that shows one of its pages' controllers above a bottom bar
// of tab buttons. Subclasses own the pages and hand them out through
// numberOfControllers and getControllerByIndex. Main thread.
#pragma once

#include <functional>

#include "Classes/Reader/SettingBase/Header/QVForSettingViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIToolbar.h"

class QVTabViewController : public QVForSettingViewController {
  NS_CLASS(QVTabViewController, QVForSettingViewController)
 public:
  // One button per page; button i is given tag i.
  Ref<QVTabViewController> initWithButtons(const Ref<NSArray>& buttons);

  void viewDidLoad() override;

  // Hooks for subclasses.
  virtual NSInteger numberOfControllers() { return 0; }
  virtual Ref<UIViewController> getControllerByIndex(NSInteger /*index*/) { return nullptr; }
  // After a page change made through setSelectedIndex.
  virtual void onSelectIndexChange() {}

  void onTabbarButtonClick(const id& sender);
  void setSelectedIndex(NSInteger index) { setSelectedIndex_withCompletion(index, nullptr); }
  // Tapping the shown tab again takes its navigation stack back to the root.
  // The completion runs in every case.
  void setSelectedIndex_withCompletion(NSInteger index, std::function<void()> completion);
  void changeCurrentPageFrom_to_userOperation(NSInteger from, NSInteger to, bool userOperation);
  NSInteger selectedIndex() const { return currentPage_; }
  NSInteger getCurrentPage() const { return currentPage_; }
  Ref<UIViewController> selectedViewController() { return getControllerByIndex(currentPage_); }
  Ref<UIButton> getButtonByIndex(NSInteger index) const;

  bool tabbarHidden();
  void setTabbarHidden_withAnimiatioin(bool hidden, bool animated);
  // The bar's height: 48 on phones, 60 on the 6 Plus and tablets.
  static CGFloat tabbarHeight();

  const Ref<UIView>& tabbarView() const { return tabbarView_; }
  const Ref<UIView>& containView() const { return containView_; }
  const Ref<NSArray>& pageButtons() const { return pageButtons_; }
  const Ref<UIToolbar>& toolbarForTabBlurEffect() const { return toolbarForTabBlurEffect_; }

  static void registerMethods(NSMethodTable& t);

 private:
  Ref<UIView> tabbarView_;
  Ref<UIView> containView_;
  Ref<NSArray> pageButtons_;
  NSInteger currentPage_ = -1;
  Ref<UIToolbar> toolbarForTabBlurEffect_;
};
