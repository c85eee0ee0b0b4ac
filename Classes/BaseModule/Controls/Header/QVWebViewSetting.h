// The in-app browser's action panel: copy the page's address, mail it, open
// it in the system browser. The browser presents it in a popover and is its
// delegate; the panel only forwards the taps. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"

class QVWebViewSettingDelegate : public virtual NSProtocol {
 public:
  virtual void webViewSettingCopyClick() {}
  virtual void webViewSettingMailLinkClick() {}
  virtual void webViewSettingSafariClick() {}
};

class QVWebViewSetting : public QVViewController {
  NS_CLASS(QVWebViewSetting, QVViewController)
 public:
  // 200 x 160: three 40-point buttons 10 apart inside a 10-point margin.
  static constexpr CGSize kPanelSize{200, 160};

  void viewDidLoad() override;

  void copyClick(const id& sender);
  void mailLinkClick(const id& sender);
  void safariClick(const id& sender);

  const Ref<UIButton>& linkCopyButton() const { return linkCopyButton_; }
  void setLinkCopyButton(const Ref<UIButton>& b) { linkCopyButton_ = b; }
  const Ref<UIButton>& mailLinkButton() const { return mailLinkButton_; }
  void setMailLinkButton(const Ref<UIButton>& b) { mailLinkButton_ = b; }
  const Ref<UIButton>& safariButton() const { return safariButton_; }
  void setSafariButton(const Ref<UIButton>& b) { safariButton_ = b; }
  // Weak: the browser owns the panel.
  Weak<QVWebViewSettingDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<QVWebViewSettingDelegate>& d) { delegate_ = d; }

  static void registerMethods(NSMethodTable& t);

 private:
  Ref<UIButton> linkCopyButton_;
  Ref<UIButton> mailLinkButton_;
  Ref<UIButton> safariButton_;
  Weak<QVWebViewSettingDelegate> delegate_;
};
