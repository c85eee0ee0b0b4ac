#include "Classes/BaseModule/Controls/Header/QVWebViewSetting.h"

#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Localized.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/UIKit/Header/UILabel.h"

void QVWebViewSetting::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto root = view();
  root->setFrame(CGRectMake(0, 0, kPanelSize.width, kPanelSize.height));
  // Taps just outside the buttons stay with the panel.
  const CGRect b = root->bounds();
  auto catcher = UIView::alloc()->initWithFrame(
      CGRectMake(b.origin.x - 10, b.origin.y - 10, b.size.width + 20, b.size.height + 20));
  catcher->setUserInteractionEnabled(true);
  root->addSubview(catcher);
  backgroundView()->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(68 / 255.0, 68 / 255.0, 68 / 255.0, 1));

  auto container = UIView::alloc()->initWithFrame(CGRectMake(10, 10, 180, 120));
  container->setBackgroundColor(UIColor::clearColor());
  root->addSubview(container);

  const CGFloat fontSize = QVLayoutBase::getValuebyIPhone6plus_other(16, 14);
  struct Row {
    const char* title;
    SEL action;
    Ref<UIButton>* slot;
  };
  const Row rows[] = {
      {"STRING_WEBVIEW_COPY_URL", "copyClick:", &linkCopyButton_},
      {"STRING_WEBVIEW_MAIL_URL", "mailLinkClick:", &mailLinkButton_},
      {"STRING_WEBVIEW_VIEW_IN_SAFARI", "safariClick:", &safariButton_},
  };
  CGFloat y = 0;
  for (const Row& row : rows) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, y, container->bounds().size.width, 40));
    button->setTitle_forState(qv_detail::Localized(NSString::fromUTF8(row.title)), UIControlStateNormal);
    button->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(fontSize));
    UIButton_QVExtend::makeFlatButtonWithStyle(button, 6);
    button->addTarget_action_forControlEvents(self(), row.action, UIControlEventTouchUpInside);
    container->addSubview(button);
    *row.slot = button;
    y += 50;
  }
}

void QVWebViewSetting::copyClick(const id&) {
  sendOptional(delegate_, &QVWebViewSettingDelegate::webViewSettingCopyClick);
}

void QVWebViewSetting::mailLinkClick(const id&) {
  sendOptional(delegate_, &QVWebViewSettingDelegate::webViewSettingMailLinkClick);
}

void QVWebViewSetting::safariClick(const id&) {
  sendOptional(delegate_, &QVWebViewSettingDelegate::webViewSettingSafariClick);
}

void QVWebViewSetting::registerMethods(NSMethodTable& t) {
  t.add("copyClick:", &QVWebViewSetting::copyClick);
  t.add("mailLinkClick:", &QVWebViewSetting::mailLinkClick);
  t.add("safariClick:", &QVWebViewSetting::safariClick);
}
