// What the settings sheet asks of the screen that opened it. The sheet
// passes itself as the first argument.
#pragma once

#include "Classes/Account/Header/VkAccountViewControllers.h"
#include "Platform/UIKit/Header/UIViewController.h"

class SettingViewDelegate : public virtual NSProtocol {
 public:
  virtual void settingViewControllerCloseClick(const Ref<UIViewController>& sheet) = 0;
  virtual void settingViewControllerRatingClick(const Ref<UIViewController>& sheet) = 0;
  virtual void settingViewControllerFeedbackClick(const Ref<UIViewController>& sheet) = 0;
  virtual void settingViewControllerHelpClick(const Ref<UIViewController>& sheet) = 0;
  virtual void settingViewControllerHelpClose() = 0;
  virtual void settingViewControllerCloseWifiTransferViewController(const Ref<UIViewController>& sheet) = 0;
  virtual void settingViewControllerAccountLoginFinish(const Ref<UIViewController>& sheet) = 0;
  virtual void settingViewControllerAccountSignupFinish(const Ref<UIViewController>& sheet) = 0;
  virtual void settingViewControllerAccountLogoutFinish(const Ref<UIViewController>& sheet) = 0;
  // Pushed on the sheet's own navigation controller.
  virtual void setttingViewController_pushOrModalRightViewController(const Ref<UIViewController>& sheet,
                                                                     const Ref<UIViewController>& controller) = 0;
};

// The account editor's close report (VkAccountEditViewControllerDelegate)
// is declared with the editor.
