#include "Classes/SNS/Header/ShareSettingViewController.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/SNS/Header/SinaWeibo.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIViewController.h"

namespace {

using NSBundle_QvLocalized::Localized;

Ref<UIColor> Grey(int level) { return UIColor::colorWithWhite_alpha(level / 255.0, 1); }

bool IsPad() { return QVLayoutBase::isPadIdiom(); }
bool IsPlus() { return !IsPad() && QVLayoutBase::isIPhone6Plus(); }

// Per device: iPhone, iPhone 6 Plus, iPad.
CGFloat ByDevice(CGFloat phone, CGFloat plus, CGFloat pad) { return IsPad() ? pad : IsPlus() ? plus : phone; }

constexpr CGFloat kRowHeight = 50;
constexpr CGFloat kSectionTitleHeight = 30;
constexpr CGFloat kEvernoteSectionHeight = 180;
constexpr CGFloat kAccountSectionHeight = 80;

struct Account {
  const char* title;
  const char* icon;
  int r, g, b;  // the mark's colour when the bundle has no icon
};
constexpr Account kAccounts[4] = {{"STRING_EVERNOTE", "share_evernote", 45, 190, 96},
                                  {"STRING_SINA_WEIBO", "share_weibo", 230, 22, 45},
                                  {"STRING_FACEBOOK", "share_facebook", 59, 89, 152},
                                  {"STRING_TWITTER", "share_twitter", 29, 161, 242}};

// The bundle's icon, else the service's mark in its colour.
Ref<UIImage> Icon(const Account& a) {
  if (auto image = QVResourceObjects::imageForName(NSString::fromUTF8(a.icon))) return image;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(30, 30), false, 0);
  auto c = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(c, UIColor::colorWithRed_green_blue_alpha(a.r / 255.0, a.g / 255.0, a.b / 255.0, 1)->CGColor());
  CGContextFillEllipseInRect(c, CGRectMake(1, 1, 28, 28));
  CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
  CGContextFillEllipseInRect(c, CGRectMake(10, 10, 10, 10));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

Ref<UserSettings> Settings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

Ref<NSString> AccountDescription(int32_t viewType) {
  auto share = SNSShareManager::defaultManager();
  switch (viewType) {
    case 0: return share->evernoteAccountDescription();
    case 1: return share->sinaAccountDescription();
    case 2: return share->facebookAccountDescription();
    default: return share->twitterAccountDescription();
  }
}

}  // namespace

void ShareSettingViewController::registerMethods(NSMethodTable& t) {
  t.add("onCancelClicked:", &ShareSettingViewController::onCancelClicked);
  t.add("onBindEvernoteClick:", &ShareSettingViewController::onBindEvernoteClick);
  t.add("onBindSinaClick:", &ShareSettingViewController::onBindSinaClick);
  t.add("onAutoSyncEvernoteChanged:", &ShareSettingViewController::onAutoSyncEvernoteChanged);
  t.add("onAutoSyncOnWifiChanged:", &ShareSettingViewController::onAutoSyncOnWifiChanged);
  t.add("onSinaWeiBindStatusChange:", &ShareSettingViewController::onSinaWeiBindStatusChange);
  t.add("onEvernoteBindStatusChange:", &ShareSettingViewController::onEvernoteBindStatusChange);
}

Ref<ShareSettingViewController> ShareSettingViewController::init() {
  QVViewController::init();
  SNSShareManager::defaultManager()->setDatasource(
      Weak<SNSShareDatasource>(std::static_pointer_cast<ShareSettingViewController>(self())));
  return self();
}

ShareSettingViewController::~ShareSettingViewController() {
  // The observers and the dispatcher hold this screen weakly: what pointed
  // here is expired now, and a data source set since stays.
  auto share = SNSShareManager::defaultManager();
  if (!share->datasource()) share->setDatasource(Weak<SNSShareDatasource>());
  delegate_.reset();
}

std::shared_ptr<UIViewController> ShareSettingViewController::currentViewControllerForSNSShare() { return self(); }
std::shared_ptr<UIView> ShareSettingViewController::currentViewForSNSShare() { return view(); }

void ShareSettingViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto root = view();
  root->setBackgroundColor(UIColor::whiteColor());
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver_selector_name_object(self(), SEL("onSinaWeiBindStatusChange:"), kSinaWeiboBindStatusChanged, nullptr);
  center->addObserver_selector_name_object(self(), SEL("onEvernoteBindStatusChange:"), kEvernoteBindStatusChanged, nullptr);

  const CGFloat W = root->bounds().size.width;
  const CGFloat H = root->bounds().size.height;
  const CGFloat s = ByDevice(20, 20, 0);
  const CGFloat b = ByDevice(44, 56, 58);
  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, s + b));
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  root->addSubview(bar);
  auto back = UIButton::buttonWithType(UIButtonTypeCustom);
  back->setFrame(CGRectMake(0, std::round((b - 32) / 2) + s, 70, 32));
  back->addTarget_action_forControlEvents(self(), SEL("onCancelClicked:"), UIControlEventTouchUpInside);
  auto title = UILabel::alloc()->initWithFrame(CGRectMake(70, s, std::max<CGFloat>(0, W - 140), b));
  title->setText(Localized("STRING_SHARE_SETTING_TITLE"));
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  bar->addSubview(title);
  bar->addSubview(back);
  UIView_QVExtend::makeSeperateToolbarWithTitle_leftBackButton(bar, title, back);

  scrollView_ = UIScrollView::alloc()->initWithFrame(CGRectMake(0, s + b, W, std::max<CGFloat>(0, H - s - b)));
  scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  scrollView_->setBackgroundColor(QVResourceObjects::shareObject()->settingBGGrayColor());
  root->insertSubview_belowSubview(scrollView_, bar);
  CGFloat y = 0;
  for (const auto& section : {createEvernoteSectionWithWidth(W), createSinaSectionWithWidth(W),
                              createFacebookSectionWithWidth(W), createTwitterSectionWithWidth(W)}) {
    CGRect f = section->frame();
    f.origin.y = y;
    section->setFrame(f);
    scrollView_->addSubview(section);
    y += f.size.height;
  }
  scrollView_->setContentSize(CGSizeMake(W, y + 10));
}

Ref<UILabel> ShareSettingViewController::createSectionInfoLabelWithWidth_viewType(CGFloat width, int32_t viewType) {
  auto label = UILabel::alloc()->initWithFrame(CGRectMake(15, 0, std::max<CGFloat>(0, width - 30), kSectionTitleHeight));
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(ByDevice(12, 12, 14)));
  label->setTextColor(Grey(102));
  label->setBackgroundColor(UIColor::clearColor());
  label->setText(Localized(kAccounts[std::clamp(viewType, 0, 3)].title));
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  return label;
}

Ref<UIView> ShareSettingViewController::createSectionWithWidth_height_viewType(CGFloat width, CGFloat height,
                                                                               int32_t viewType) {
  auto section = UIView::alloc()->initWithFrame(CGRectMake(0, 0, width, height));
  section->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  section->addSubview(createSectionInfoLabelWithWidth_viewType(width, viewType));
  auto box = UIView::alloc()->initWithFrame(CGRectMake(0, kSectionTitleHeight, width, height - kSectionTitleHeight));
  box->setBackgroundColor(UIColor::whiteColor());
  box->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  UIView_QVExtend::setBorderWithColor_style(box, Grey(194), 5);
  section->addSubview(box);
  return section;
}

namespace {
// A row's bottom line, as the rows follow each other in a box.
void PlaceRow(const Ref<UIView>& box, const Ref<UIView>& row, int index) {
  row->setFrame(CGRectMake(15, index * kRowHeight, row->frame().size.width, kRowHeight));
  row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  UIView_QVExtend::setBorderWithColor_style(row, Grey(194), 4);
  box->addSubview(row);
}
Ref<UIView> BoxOf(const Ref<UIView>& section) { return as<UIView>(section->subviews()->lastObject()); }
}  // namespace

Ref<UIView> ShareSettingViewController::createEvernoteSectionWithWidth(CGFloat width) {
  auto section = createSectionWithWidth_height_viewType(width, kEvernoteSectionHeight, 0);
  auto box = BoxOf(section);
  const CGSize row = CGSizeMake(std::max<CGFloat>(0, width - 30), kRowHeight);
  btnEvernote_ = createButtonWithSize_viewType(row, 0);
  PlaceRow(box, btnEvernote_, 0);
  PlaceRow(box, createSwitchViewsWithSize_viewType(row, 0), 1);
  PlaceRow(box, createSwitchViewsWithSize_viewType(row, 1), 2);
  return section;
}

Ref<UIView> ShareSettingViewController::createSinaSectionWithWidth(CGFloat width) {
  auto section = createSectionWithWidth_height_viewType(width, kAccountSectionHeight, 1);
  btnSina_ = createButtonWithSize_viewType(CGSizeMake(std::max<CGFloat>(0, width - 30), kRowHeight), 1);
  PlaceRow(BoxOf(section), btnSina_, 0);
  return section;
}

Ref<UIView> ShareSettingViewController::createFacebookSectionWithWidth(CGFloat width) {
  auto section = createSectionWithWidth_height_viewType(width, kAccountSectionHeight, 2);
  btnFacebook_ = createButtonWithSize_viewType(CGSizeMake(std::max<CGFloat>(0, width - 30), kRowHeight), 2);
  PlaceRow(BoxOf(section), btnFacebook_, 0);
  return section;
}

Ref<UIView> ShareSettingViewController::createTwitterSectionWithWidth(CGFloat width) {
  auto section = createSectionWithWidth_height_viewType(width, kAccountSectionHeight, 3);
  btnTwitter_ = createButtonWithSize_viewType(CGSizeMake(std::max<CGFloat>(0, width - 30), kRowHeight), 3);
  PlaceRow(BoxOf(section), btnTwitter_, 0);
  return section;
}

Ref<UIButton> ShareSettingViewController::createButtonWithSize_viewType(CGSize size, int32_t viewType) {
  const Account& a = kAccounts[std::clamp(viewType, 0, 3)];
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(CGRectMake(0, 0, size.width, size.height));
  button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
  button->setTitleEdgeInsets(UIEdgeInsetsMake(0, 45, 0, 0));
  button->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(ByDevice(14, 14, 16)));
  button->setTitleColor_forState(Grey(51), UIControlStateNormal);
  button->setTitleColor_forState(UIColor::grayColor(), UIControlStateDisabled);
  button->setTitle_forState(AccountDescription(viewType), UIControlStateNormal);
  auto icon = UIImageView::alloc()->initWithFrame(CGRectMake(0, 10, 30, 30));
  icon->setImage(Icon(a));
  icon->setContentMode(UIViewContentModeScaleToFill);
  icon->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin);
  button->addSubview(icon);
  if (viewType == 0) {
    button->addTarget_action_forControlEvents(self(), SEL("onBindEvernoteClick:"), UIControlEventTouchUpInside);
  } else if (viewType == 1) {
    button->addTarget_action_forControlEvents(self(), SEL("onBindSinaClick:"), UIControlEventTouchUpInside);
  } else {
    button->setEnabled(false);
  }
  return button;
}

Ref<UIView> ShareSettingViewController::createSwitchViewsWithSize_viewType(CGSize size, int32_t viewType) {
  auto row = UIView::alloc()->initWithFrame(CGRectMake(0, 0, size.width, size.height));
  auto icon = UIImageView::alloc()->initWithFrame(CGRectMake(0, 10, 30, 30));
  icon->setImage(Icon(kAccounts[0]));
  row->addSubview(icon);
  auto label = UILabel::alloc()->initWithFrame(CGRectMake(45, 0, std::max<CGFloat>(0, size.width - 111), kRowHeight));
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(ByDevice(14, 16, 14)));
  label->setTextColor(QVResourceObjects::shareObject()->generalColorA());
  label->setBackgroundColor(UIColor::clearColor());
  label->setText(Localized(viewType == 0 ? "STRING_READING_SETTING_AUTO_SYNC_NOTE" : "STRING_READING_SETTING_AUTO_SYNC_ON_WIFI"));
  row->addSubview(label);
  auto toggle = UISwitch::alloc()->initWithFrame(CGRectMake(size.width - 51, 10, 51, 31));
  UISwitch_QVCustom::makeDefaultSwitchButton(toggle);
  toggle->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  auto settings = Settings();
  if (viewType == 0) {
    toggle->setOn(settings && settings->autoSyncEvernote() && settings->bindEvernote());
    toggle->addTarget_action_forControlEvents(self(), SEL("onAutoSyncEvernoteChanged:"), UIControlEventValueChanged);
    switchAutoSyncEvernote_ = toggle;
  } else {
    toggle->setOn(settings && settings->autoSyncNoteWifiOnly());
    toggle->addTarget_action_forControlEvents(self(), SEL("onAutoSyncOnWifiChanged:"), UIControlEventValueChanged);
    switchAutoSyncOnWifi_ = toggle;
  }
  row->addSubview(toggle);
  return row;
}

// ------------------------------------------------------------------ actions

void ShareSettingViewController::onCancelClicked(const id&) {
  if (auto d = delegate()) d->shareSettingViewControllerBackClicked(std::static_pointer_cast<ShareSettingViewController>(self()));
}

void ShareSettingViewController::bindComplete(const id& result) {
  if (auto text = as<NSString>(result)) showIndicatorWithString(text);
}

void ShareSettingViewController::onBindEvernoteClick(const id&) {
  auto share = SNSShareManager::defaultManager();
  if (share->bindedTypes() & SNSTypeEvernote) {
    presentSNSWeiboSetingViewWithSNSType(SNSTypeEvernote);
  } else if (QVUtility::isConnectToNetwork()) {
    Weak<ShareSettingViewController> weak = std::static_pointer_cast<ShareSettingViewController>(self());
    share->bindShareAccount_withComplete(SNSTypeEvernote, [weak](const id& result) {
      if (auto me = weak.lock()) me->bindComplete(result);
    });
  } else {
    showNetworkAlert();
  }
}

void ShareSettingViewController::onBindSinaClick(const id&) {
  auto share = SNSShareManager::defaultManager();
  if (share->bindedTypes() & SNSTypeSinaWeibo) {
    presentSNSWeiboSetingViewWithSNSType(SNSTypeSinaWeibo);
  } else if (QVUtility::isConnectToNetwork()) {
    pushWeiboConnectViewController();
    Weak<ShareSettingViewController> weak = std::static_pointer_cast<ShareSettingViewController>(self());
    share->bindShareAccount_withComplete(SNSTypeSinaWeibo, [weak](const id& result) {
      if (auto me = weak.lock()) me->bindComplete(result);
    });
  } else {
    showNetworkAlert();
  }
}

void ShareSettingViewController::onAutoSyncEvernoteChanged(const id&) {
  auto settings = Settings();
  if (!settings || !switchAutoSyncEvernote_) return;
  const bool on = switchAutoSyncEvernote_->isOn();
  if (on != settings->autoSyncEvernote()) {
    settings->setAutoSyncEvernote(on);
    settings->save();
  }
  if (!settings->bindEvernote() && settings->autoSyncEvernote() && !QVUtility::isConnectToNetwork()) {
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(
        Localized("STRING_READING_SETTING_BIND_EVERNOTE_NO_NETWORK_TITLE"), Localized("STRING_READING_SETTING_BIND_EVERNOTE_NO_NETWORK"),
        Localized("STRING_OK"));
    switchAutoSyncEvernote_->setOn_animated(false, true);
    settings->setBindEvernote(false);
    settings->save();
  }
}

void ShareSettingViewController::onAutoSyncOnWifiChanged(const id&) {
  auto settings = Settings();
  if (!settings || !switchAutoSyncOnWifi_) return;
  const bool on = switchAutoSyncOnWifi_->isOn();
  if (on != settings->autoSyncNoteWifiOnly()) {
    settings->setAutoSyncNoteWifiOnly(on);
    settings->save();
  }
}

void ShareSettingViewController::onSinaWeiBindStatusChange(const Ref<NSNotification>&) {
  if (btnSina_) btnSina_->setTitle_forState(SNSShareManager::defaultManager()->sinaAccountDescription(), UIControlStateNormal);
}

void ShareSettingViewController::onEvernoteBindStatusChange(const Ref<NSNotification>&) {
  auto settings = Settings();
  if (switchAutoSyncEvernote_)
    switchAutoSyncEvernote_->setOn(settings && settings->autoSyncEvernote() && settings->bindEvernote());
  if (btnEvernote_)
    btnEvernote_->setTitle_forState(SNSShareManager::defaultManager()->evernoteAccountDescription(), UIControlStateNormal);
}

// ------------------------------------------------------- sheet and sign-in

void ShareSettingViewController::presentSNSWeiboSetingViewWithSNSType(NSUInteger kind) {
  if (kind != SNSTypeEvernote && kind != SNSTypeSinaWeibo) return;
  auto sheet = WeiboSettingController::new_();
  sheet->setDelegate(Weak<WeiboSettingDelegate>(std::static_pointer_cast<ShareSettingViewController>(self())));
  sheet->setSnsType(kind);
  sheet->setQvModalPresentStyle(IsPad() ? 1 : 2);
  accountSheet_ = sheet;
  const CGSize size = sheet->view()->bounds().size;
  const CGSize here = view()->bounds().size;
  const double f = IsPad() ? 0.4 : 1;
  modalController_withRect_roundRect_inView_canTapDismissModal_customBackground(
      sheet,
      CGRectMake(std::trunc((here.width - size.width) / 2), std::trunc((here.height - size.height) * f), size.width,
                 size.height),
      false, view(), false, true);
}

void ShareSettingViewController::pushWeiboConnectViewController() {
  auto screen = WeiboConnectViewController::new_();
  screen->setDelegate(Weak<connectDelegate>(std::static_pointer_cast<ShareSettingViewController>(self())));
  screen->setIsRootPage(false);
  if (auto nav = navigationController()) nav->pushViewController_animated(screen, true);
}

void ShareSettingViewController::showIndicatorWithString(const Ref<NSString>& text) {
  if (text && text->length() > 0) UIView_QVExtend::qvShowStaticHUD_duration(view(), text, 1);
}

void ShareSettingViewController::weiboSettingUnboundClick(const Ref<WeiboSettingController>& sheet) {
  SNSShareManager::defaultManager()->unbindShareAccount(sheet ? sheet->snsType() : 0);
  dismissOnlyQVModalControllerAnimated_withCompletion(true, nullptr);
  accountSheet_ = nullptr;
}

void ShareSettingViewController::weiboSettingChangeAccountClick(const Ref<WeiboSettingController>& sheet) {
  if (!QVUtility::isConnectToNetwork()) {
    showNetworkAlert();
    return;
  }
  const NSUInteger kind = sheet ? sheet->snsType() : 0;
  Weak<ShareSettingViewController> weak = std::static_pointer_cast<ShareSettingViewController>(self());
  dismissOnlyQVModalControllerAnimated_withCompletion(true, [weak, kind] {
    auto me = weak.lock();
    if (!me) return;
    if (kind == SNSTypeSinaWeibo) me->pushWeiboConnectViewController();
    SNSShareManager::defaultManager()->rebindShareAccount_withComplete(kind, [weak](const id& result) {
      if (auto again = weak.lock()) again->bindComplete(result);
    });
  });
  accountSheet_ = nullptr;
}

void ShareSettingViewController::weiboSettingCancelClick(const Ref<WeiboSettingController>&) {
  dismissOnlyQVModalControllerAnimated_withCompletion(true, nullptr);
  accountSheet_ = nullptr;
}

void ShareSettingViewController::weiboConnectViewController_cancelConnectWithComplete_withMessage(
    const Ref<WeiboConnectViewController>&, std::function<void()> complete, const Ref<NSString>& message) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
  Weak<ShareSettingViewController> weak = std::static_pointer_cast<ShareSettingViewController>(self());
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(0.5 * NSEC_PER_SEC)), dispatch_get_main_queue(),
                 [weak, complete, message] {
                   if (auto me = weak.lock()) me->showIndicatorWithString(message);
                   if (complete) complete();
                 });
}
