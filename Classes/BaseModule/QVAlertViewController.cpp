#include "Classes/BaseModule/Header/QVAlertViewController.h"

#include <cmath>
#include <mutex>

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIFont_QvExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/EasyJSWebView.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"

namespace {

std::mutex& QueueLock() {
  static std::mutex m;
  return m;
}
QVAlertQueueAnswers& Queue() {
  static QVAlertQueueAnswers answers;
  return answers;
}
QVAlertWebAnswers& WebAnswers() {
  static auto* answers = new QVAlertWebAnswers;
  return *answers;
}

// Line-fragment origin and a truncated last line, in a box of width by 80.
CGSize Measure(const Ref<NSString>& text, CGFloat fontSize, CGFloat width) {
  if (!text) return CGSizeZero;
  auto font = QVResourceObjects::createFontNamedFzlthWithSize(fontSize);
  return NSString_NSStringDrawing::boundingRectWithSize_options_attributes_context(
             text, CGSizeMake(width, 80),
             NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine,
             UIFont_QvExtend::stringAttributesForFont(font), nullptr)
      .size;
}

Ref<UILabel> MakeLabel(const Ref<NSString>& text, CGFloat fontSize, const Ref<UIColor>& color, CGRect frame) {
  auto label = UILabel::alloc()->initWithFrame(frame);
  label->setBackgroundColor(UIColor::clearColor());
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(fontSize));
  label->setTextColor(color);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setLineBreakMode(NSLineBreakByWordWrapping);
  label->setNumberOfLines(5);
  label->setText(text);
  return label;
}

bool NonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }

}  // namespace

QVAlertViewController::~QVAlertViewController() {
  dismissBlock_ = nullptr;
  cancelBlock_ = nullptr;
}

Ref<QVAlertViewController> QVAlertViewController::init() {
  QVViewController::init();
  needCancelButton_ = true;
  implements(&UIWebViewDelegate::webView_shouldStartLoadWithRequest_navigationType,
             &UIWebViewDelegate::webViewDidStartLoad, &UIWebViewDelegate::webViewDidFinishLoad,
             &UIWebViewDelegate::webView_didFailLoadWithError);
  return self();
}

void QVAlertViewController::registerMethods(NSMethodTable& t) {
  t.add("buttonDidClick:", &QVAlertViewController::buttonDidClick);
}

void QVAlertViewController::installQueue(QVAlertQueueAnswers answers) {
  std::lock_guard<std::mutex> hold(QueueLock());
  Queue() = std::move(answers);
}

void QVAlertViewController::installWebAnswers(QVAlertWebAnswers answers) {
  std::lock_guard<std::mutex> hold(QueueLock());
  WebAnswers() = std::move(answers);
}

void QVAlertViewController::queueAlert(const Ref<QVAlertViewController>& alert) {
  std::function<void(const Ref<QVAlertViewController>&)> show;
  {
    std::lock_guard<std::mutex> hold(QueueLock());
    show = Queue().showAlert;
  }
  if (show) show(alert);
}

Ref<QVAlertViewController> QVAlertViewController::currentAlert() {
  std::function<Ref<QVAlertViewController>()> current;
  {
    std::lock_guard<std::mutex> hold(QueueLock());
    current = Queue().currentAlert;
  }
  return current ? current() : nullptr;
}

void QVAlertViewController::dismissWithClickedButtonIndex(NSInteger index) {
  auto alert = currentAlert();
  if (!alert) return;
  if (auto delegate = alert->delegate()) delegate->alertViewController_didDismissWithButtonIndex(alert, index);
}

NSInteger QVAlertViewController::defaultAlertWidth() {
  const bool landscape = UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
  const float phone = landscape ? QVLayoutBase::getViewHeightOfIPhone() : QVLayoutBase::getViewWidthOfIPhone();
  return static_cast<NSInteger>(QVLayoutBase::getValuebyIPhone_iPad(phone, 320));
}

// ------------------------------------------------------------ factories

void QVAlertViewController::
    alertViewWithMessage_title_alertViewWidth_viewType_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
        const Ref<NSString>& message, const Ref<NSString>& title, NSInteger width, int32_t viewType,
        int32_t iconType, const Ref<NSString>& cancel, const Ref<NSArray>& others, const Ref<NSIndexSet>& highlight,
        const Ref<NSArray>& subViews, DismissBlock onDismiss, CancelBlock onCancel) {
  auto alert = QVAlertViewController::alloc()->init();
  alert->setAlertViewWidth(width);
  alert->setIconType(iconType);
  alert->setAlertTitle(title);
  alert->setMessage(message);
  alert->setCancelButtonTitle(cancel);
  alert->setOtherButtons(others);
  alert->setSubViews(subViews);
  alert->setHighlightButtonIndexSet(highlight);
  alert->setDismissBlock(std::move(onDismiss));
  alert->setCancelBlock(std::move(onCancel));
  alert->setViewType(viewType);
  queueAlert(alert);
}

void QVAlertViewController::
    alertViewWithMessage_title_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
        const Ref<NSString>& message, const Ref<NSString>& title, NSInteger width, int32_t iconType,
        const Ref<NSString>& cancel, const Ref<NSArray>& others, const Ref<NSIndexSet>& highlight,
        const Ref<NSArray>& subViews, DismissBlock onDismiss, CancelBlock onCancel) {
  alertViewWithMessage_title_alertViewWidth_viewType_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
      message, title, width, 0, iconType, cancel, others, highlight, subViews, std::move(onDismiss),
      std::move(onCancel));
}

void QVAlertViewController::
    alertViewWithMessage_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
        const Ref<NSString>& message, NSInteger width, int32_t iconType, const Ref<NSString>& cancel,
        const Ref<NSArray>& others, const Ref<NSArray>& subViews, DismissBlock onDismiss, CancelBlock onCancel) {
  alertViewWithMessage_title_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
      message, nullptr, width, iconType, cancel, others, nullptr, subViews, std::move(onDismiss), std::move(onCancel));
}

void QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
    const Ref<NSString>& message, int32_t iconType, const Ref<NSString>& cancel, const Ref<NSArray>& others,
    const Ref<NSArray>& subViews, DismissBlock onDismiss, CancelBlock onCancel) {
  alertViewWithMessage_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
      message, defaultAlertWidth(), iconType, cancel, others, subViews, std::move(onDismiss), std::move(onCancel));
}

void QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
    const Ref<NSString>& message, int32_t iconType, const Ref<NSString>& cancel, const Ref<NSArray>& others,
    DismissBlock onDismiss, CancelBlock onCancel) {
  alertViewWithMessage_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
      message, iconType, cancel, others, nullptr, std::move(onDismiss), std::move(onCancel));
}

void QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle(const Ref<NSString>& message,
                                                                           int32_t iconType,
                                                                           const Ref<NSString>& cancel) {
  alertViewWithMessage_iconType_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(message, iconType, cancel,
                                                                                      nullptr, nullptr, nullptr);
}

void QVAlertViewController::alertViewWithMessage_alertViewWidth_iconType_cancelButtonTitle(
    const Ref<NSString>& message, NSInteger, int32_t iconType, const Ref<NSString>& cancel) {
  alertViewWithMessage_iconType_cancelButtonTitle(message, iconType, cancel);
}

void QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_onDismiss_onCancel(
    const Ref<NSString>& title, const Ref<NSString>& message, const Ref<NSString>& cancel, const Ref<NSArray>& others,
    const Ref<NSIndexSet>& highlight, DismissBlock onDismiss, CancelBlock onCancel) {
  alertViewWithMessage_title_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
      message, title, defaultAlertWidth(), 0, cancel, others, highlight, nullptr, std::move(onDismiss),
      std::move(onCancel));
}

void QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
    const Ref<NSString>& title, const Ref<NSString>& message, const Ref<NSString>& cancel, const Ref<NSArray>& others,
    DismissBlock onDismiss, CancelBlock onCancel) {
  alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_onDismiss_onCancel(
      title, message, cancel, others, nullptr, std::move(onDismiss), std::move(onCancel));
}

void QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(const Ref<NSString>& title,
                                                                        const Ref<NSString>& message,
                                                                        const Ref<NSString>& cancel) {
  alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(title, message, cancel, nullptr,
                                                                                    nullptr, nullptr);
}

void QVAlertViewController::
    alertViewWithUrl_webViewWidth_webViewHeight_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_onDismiss_onCancel(
        const Ref<NSString>& url, NSInteger width, NSInteger height, const Ref<NSString>& cancel,
        const Ref<NSArray>& others, const Ref<NSIndexSet>& highlight, DismissBlock onDismiss, CancelBlock onCancel) {
  auto alert = QVAlertViewController::alloc()->init();
  alert->setAlertViewWidth(width);
  alert->setIconType(0);
  alert->setCancelButtonTitle(cancel);
  alert->setOtherButtons(others);
  alert->setHighlightButtonIndexSet(highlight);
  alert->setDismissBlock(std::move(onDismiss));
  alert->setCancelBlock(std::move(onCancel));
  alert->setViewType(0);
  alert->setUrlString(url);
  alert->setWebViewHeight(height);
  queueAlert(alert);
}

// --------------------------------------------------------------- layout

void QVAlertViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  setQvModalPresentStyle(kQVModalPresentAlert);
  if (alertViewWidth_ < 1) alertViewWidth_ = defaultAlertWidth();
  const NSInteger W = alertViewWidth_;
  const CGFloat w = static_cast<CGFloat>(W);
  view()->setBackgroundColor(UIColor::clearColor());
  backgroundView()->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(1, 1, 1, 1));

  const bool landscape = UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
  if (!QVLayoutBase::isPadIdiom() && W == defaultAlertWidth() && !landscape) {
    // A bottom sheet: square corners and, by day, a soft shadow over its top edge.
    if (!QVReadingSettingsHooks::isNightThemeInConfigFile()) {
      auto image = QVResourceObjects::imageForName("bg_bottomlayer_upshadow"_ns);
      const CGFloat h = image ? image->size().height : 0;
      auto shadow = UIImageView::alloc()->initWithImage(image);
      shadow->setFrame(CGRectMake(0, -h, view()->bounds().size.width, h + 1));
      shadow->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
      view()->addSubview(shadow);
    }
  } else {
    view()->layer()->setMasksToBounds(true);
    view()->layer()->setCornerRadius(QVLayoutBase::getValuebyIPhone_iPad(6, 6));
  }

  CGFloat y = 0;
  const bool hasMessage = message_ != nullptr;
  if (iconType_ != 0) {
    auto icon = UIImageView::alloc()->initWithFrame(CGRectMake((W - 40) / 2, 15, 40, 40));
    icon->setImage(getIconByIconType(iconType_));
    view()->addSubview(icon);
    y = hasMessage ? 65 : 75;
  } else if (NonEmpty(alertTitle_)) {
    const CGSize size = Measure(alertTitle_, 16, w - 24);
    const CGFloat top = hasMessage ? 15 : 20;
    auto label = MakeLabel(alertTitle_, 16, UIColor::colorWithRed_green_blue_alpha(0, 0, 0, 1),
                           CGRectMake(std::round((w - size.width) * 0.5), top, size.width, size.height));
    view()->addSubview(label);
    titleLabel_ = label;
    y = top + std::ceil((hasMessage ? 10 : 20) + size.height);
  }
  if (hasMessage) {
    const CGSize size = Measure(message_, 14, w - 24);
    const CGFloat top = y == 0 ? 15 : y;
    auto label = MakeLabel(message_, 14, UIColor::colorWithRed_green_blue_alpha(0.2, 0.2, 0.2, 1),
                           CGRectMake(std::round((w - size.width) * 0.5), top, size.width, size.height));
    view()->addSubview(label);
    messageLabel_ = label;
    y = top + std::ceil(size.height + 20);
  }
  if (subViews_)
    for (NSUInteger i = 0; i < subViews_->count(); ++i) {
      auto sub = as<UIView>(subViews_->objectAtIndex(i));
      if (!sub) continue;
      const CGSize size = sub->frame().size;
      sub->setFrame(CGRectMake(std::round((w - size.width) * 0.5), y, size.width, size.height));
      view()->addSubview(sub);
      y += std::ceil(size.height + 10);
    }
  if (NonEmpty(urlString_)) {
    buildWebPage(w);
    y = std::ceil(static_cast<CGFloat>(webViewHeight_) + 16);
  }

  const NSUInteger others = otherButtons_ ? otherButtons_->count() : 0;
  bool besideOne = false;
  if (others == 1) {
    const NSInteger x = (W + 1) / 2;
    makeButton(1, as<NSString>(otherButtons_->objectAtIndex(0)), CGRectMake(x, y, std::ceil(w - x), 44));
    besideOne = true;
  } else if (others >= 2) {
    for (NSUInteger k = 0; k < others; ++k) {
      makeButton(static_cast<NSInteger>(k) + 1, as<NSString>(otherButtons_->objectAtIndex(k)), CGRectMake(0, y, w, 44));
      y += 45;
    }
  }
  if (needCancelButton_) {
    cancelButton_ = makeButton(0, cancelButtonTitle_, besideOne ? CGRectMake(0, y, (W - 1) / 2, 44) : CGRectMake(0, y, w, 44));
  }
  view()->setBounds(CGRectMake(0, 0, w, y + 44));
}

Ref<UIButton> QVAlertViewController::makeButton(NSInteger tag, const Ref<NSString>& title, CGRect frame) {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(frame);
  button->setTag(tag);
  button->setTitle_forState(title, UIControlStateNormal);
  if (highlightButtonIndexSet_ && highlightButtonIndexSet_->containsIndex(static_cast<NSUInteger>(tag)))
    makeOrangeButton(button);
  else
    makeGrayButton(button);
  view()->addSubview(button);
  return button;
}

void QVAlertViewController::makeGrayButton(const Ref<UIButton>& button) {
  button->addTarget_action_forControlEvents(self(), SEL("buttonDidClick:"), UIControlEventTouchUpInside);
  UILabel_QVExtend::changeFontFzlth(button->titleLabel());
  UILabel_QVExtend::changeFontSize(button->titleLabel(), 14);
  UIButton_QVExtend::makeFlatButtonWithStyle(button, 15);
}

void QVAlertViewController::makeOrangeButton(const Ref<UIButton>& button) { makeGrayButton(button); }

void QVAlertViewController::buttonDidClick(const Ref<UIButton>& button) {
  if (!button) return;
  if (auto d = delegate()) d->alertViewController_didDismissWithButtonIndex(self(), button->tag());
}

Ref<UIImage> QVAlertViewController::getIconByIconType(int32_t iconType) {
  switch (iconType) {
    case 1: return QVResourceObjects::imageForName("alert_icon_delete"_ns);
    case 2: return QVResourceObjects::imageForName("alert_icon_sync"_ns);
    default: return nullptr;
  }
}

void QVAlertViewController::changeTitle(const Ref<NSString>& title) {
  setTitle(title);
  if (auto label = titleLabel()) label->setText(title);
}

void QVAlertViewController::changeMessage(const Ref<NSString>& message) {
  setMessage(message);
  auto label = messageLabel();
  if (!label) return;
  const CGFloat w = view()->bounds().size.width;
  const CGSize size = Measure(message_, 14, w - 24);
  label->setFrame(CGRectMake(std::round((w - size.width) * 0.5), label->frame().origin.y, size.width, size.height));
  label->setText(message_);
}

void QVAlertViewController::changeCancelButtonTitle(const Ref<NSString>& title) {
  setCancelButtonTitle(title);
  if (auto button = cancelButton()) button->setTitle_forState(cancelButtonTitle_, UIControlStateNormal);
}

// ------------------------------------------------------------- web page

void QVAlertViewController::buildWebPage(CGFloat width) {
  auto bridgeView = EasyJSWebView::alloc()->initWithFrame(CGRectMake(0, 8, width, static_cast<CGFloat>(webViewHeight_)));
  webView_ = bridgeView;
  webView_->setBackgroundColor(UIColor::clearColor());
  webView_->setDelegate(Weak<UIWebViewDelegate>(std::static_pointer_cast<UIWebViewDelegate>(self())));
  webView_->setUserInteractionEnabled(false);
  auto url = NSURL::URLWithString(urlString_);
  std::function<id(const Ref<QVAlertViewController>&, const Ref<NSURL>&)> make;
  {
    std::lock_guard<std::mutex> hold(QueueLock());
    make = WebAnswers().makeScriptBridge;
  }
  if (url && make) jsApi_ = make(self(), url);
  // The page reaches it through the page runtime's calls.
  if (jsApi_) bridgeView->addJavascriptInterfaces_WithName(jsApi_, "Qv"_ns);
  if (url)
    webView_->loadRequest(NSURLRequest::requestWithURL_cachePolicy_timeoutInterval(url, NSURLRequestUseProtocolCachePolicy, 100));
  view()->addSubview(webView_);
}

bool QVAlertViewController::webView_shouldStartLoadWithRequest_navigationType(const Ref<UIWebView>&,
                                                                              const Ref<NSURLRequest>&,
                                                                              UIWebViewNavigationType) {
  return true;
}

void QVAlertViewController::webViewDidStartLoad(const Ref<UIWebView>& webView) {
  if (!webView || webView != webView_) return;
  // The bridge's log goes nowhere inside an alert.
  auto has = webView->stringByEvaluatingJavaScriptFromString("typeof window.Qv == 'object'"_ns);
  if (has && has->isEqualToString("true"_ns))
    webView->stringByEvaluatingJavaScriptFromString("window.Qv.log = function() { };"_ns);
}

void QVAlertViewController::webViewDidFinishLoad(const Ref<UIWebView>& webView) {
  if (webView) webView->setUserInteractionEnabled(true);
}

void QVAlertViewController::webView_didFailLoadWithError(const Ref<UIWebView>&, const Ref<NSError>&) {}

UIInterfaceOrientation QVAlertViewController::interfaceOrientation() {
  return UIApplication::sharedApplication()->statusBarOrientation();
}

void QVAlertViewController::javaScriptApi_pageLoading(const Api&, bool loading) {
  if (!isViewLoaded()) return;
  if (loading)
    UIView_QVExtend::qvShowHUD(view(), NSLocalizedString("STRING_LOADING"_ns, nullptr));
  else
    UIView_QVExtend::qvHideHUD(view());
}

void QVAlertViewController::javaScriptApi_getBook_withCompletion(const Api&, const Ref<NSString>& bookID,
                                                                 std::function<void(bool)> completion) {
  std::function<void(const Ref<QVAlertViewController>&, const Ref<NSString>&, std::function<void(bool)>)> get;
  {
    std::lock_guard<std::mutex> hold(QueueLock());
    get = WebAnswers().getBook;
  }
  if (get) return get(self(), bookID, std::move(completion));
  if (completion) completion(false);
}
