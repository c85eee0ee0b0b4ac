#include "Classes/SNS/Header/SNSSelectViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Media/Header/Social.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {

using NSBundle_QvLocalized::Localized;

constexpr CGFloat kIcon = 48;
constexpr CGFloat kRowPitch = 84;

}  // namespace

Ref<NSString> SNSSelectViewController::systemAccountDescription(const Ref<NSString>& typeIdentifier) {
  auto store = ACAccountStore::new_();
  auto accounts = store->accountsWithAccountType(store->accountTypeWithAccountTypeIdentifier(typeIdentifier));
  auto first = accounts && accounts->count() > 0 ? as<ACAccount>(accounts->objectAtIndex(0)) : nullptr;
  return first ? first->accountDescription() : nullptr;
}

void SNSSelectViewController::registerMethods(NSMethodTable& t) {
  t.add("sorvelFeedClick", &SNSSelectViewController::sorvelFeedClick);
  t.add("sinaClick", &SNSSelectViewController::sinaClick);
  t.add("weixinSessionClick", &SNSSelectViewController::weixinSessionClick);
  t.add("weixinTimelineClick", &SNSSelectViewController::weixinTimelineClick);
  t.add("velchatChartClick", &SNSSelectViewController::velchatChartClick);
  t.add("velchatWallClick", &SNSSelectViewController::velchatWallClick);
  t.add("facebookClick", &SNSSelectViewController::facebookClick);
  t.add("twitterClick", &SNSSelectViewController::twitterClick);
  t.add("cancelButtonClick:", &SNSSelectViewController::cancelButtonClick);
}

Ref<UILabel> SNSSelectViewController::captionForButton(const Ref<UIButton>& button) const {
  for (const auto& [b, label] : captions_)
    if (b == button) return label;
  return nullptr;
}

void SNSSelectViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  const bool pad = QVLayoutBase::isPadIdiom();
  const bool plus = QVLayoutBase::isIPhone6Plus();
  CGFloat W = 320;
  if (!pad) {
    const auto o = UIApplication::sharedApplication()->statusBarOrientation();
    const bool landscape = o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
    W = landscape ? QVLayoutBase::getViewHeightOfIPhone() : QVLayoutBase::getViewWidthOfIPhone();
  }

  auto root = view();
  root->setBackgroundColor(UIColor::clearColor());
  auto ground = backgroundView();
  ground->setBackgroundColor(UIColor::colorWithWhite_alpha(1, 0.9));
  const auto types = static_cast<uint64_t>(avaliableTypes_);

  // Which buttons, in the order they fill the rows.
  struct Slot {
    Ref<UIButton>* button;
    const char* image;
    Ref<NSString> caption;
    const char* action;
  };
  std::vector<Slot> slots;
  if (types & SNSTypeSorvelFeed) slots.push_back({&sorvelFeedButton_, "share_sorvel", Localized("STRING_SORVEL_FEED"), "sorvelFeedClick"});
  slots.push_back({&sinaButton_, "share_weibo", sinaTitle_ ? sinaTitle_ : ""_ns, "sinaClick"});
  if (types & (SNSTypeWeixinSession | SNSTypeWeixinTimeline)) {
    slots.push_back({&weixinSessionButton_, "share_weixin", Localized("STRING_WEIXIN_SESSION"), "weixinSessionClick"});
    slots.push_back(
        {&weixinTimelineButton_, "share_weixin_friends", Localized("STRING_WEIXIN_TIMELINE"), "weixinTimelineClick"});
  }
  if (types & (SNSTypeVelchatChart | SNSTypeVelchatWall)) {
    slots.push_back({&velchatChartButton_, "share_velchat", Localized("STRING_VELCHAT_CHART"), "velchatChartClick"});
    slots.push_back({&velchatWallButton_, "share_velchat_dongtai", Localized("STRING_VELCHAT_WALL"), "velchatWallClick"});
  }
  if (types & SNSTypeFacebook) {
    auto account = systemAccountDescription(ACAccountTypeIdentifierFacebook);
    slots.push_back({&facebookButton_, "share_facebook", account ? account : Localized("STRING_FACEBOOK"), "facebookClick"});
  }
  if (types & SNSTypeTwitter) {
    auto account = systemAccountDescription(ACAccountTypeIdentifierTwitter);
    slots.push_back({&twitterButton_, "share_twitter", account ? account : Localized("STRING_TWITTER"), "twitterClick"});
  }

  const int n = static_cast<int>(slots.size());
  const int c = std::min(n, 4);
  const CGFloat titleSize = plus ? 16 : 14;
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(0, 12, W, titleSize));
  titleLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(titleSize));
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setTextColor(UIColor::colorWithWhite_alpha(0.4, 1));
  titleLabel_->setBackgroundColor(UIColor::clearColor());
  titleLabel_->setText(title());
  root->addSubview(titleLabel_);

  const CGFloat g = std::round((W - kIcon * c) / (c + 1));
  int lastRow = 0;
  captions_.clear();
  for (int i = 0; i < n; ++i) {
    const int r = i / c, k = i % c;
    lastRow = r;
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(g * (k + 1) + kIcon * k, 48 + kRowPitch * r, kIcon, kIcon));
    b->setImage_forState(QVResourceObjects::imageForName(nsstr(slots[i].image)), UIControlStateNormal);
    b->addTarget_action_forControlEvents(self(), SEL(slots[i].action), UIControlEventTouchUpInside);
    root->addSubview(b);
    auto caption = UILabel::alloc()->initWithFrame(
        CGRectMake(kIcon * k + g * (k + 0.5), 48 + kRowPitch * r + kIcon + 5, kIcon + g, 13));
    caption->setFont(QVResourceObjects::createFontNamedFzlthWithSize(11));
    caption->setTextAlignment(NSTextAlignmentCenter);
    caption->setTextColor(UIColor::colorWithWhite_alpha(0.4, 1));
    caption->setBackgroundColor(UIColor::clearColor());
    caption->setText(slots[i].caption);
    root->addSubview(caption);
    *slots[i].button = b;
    captions_.emplace_back(b, caption);
  }

  cancelButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  cancelButton_->setFrame(CGRectMake(15, kRowPitch * lastRow + 128, W - 30, 46));
  cancelButton_->setTitle_forState(Localized("STRING_CANCEL"), UIControlStateNormal);
  cancelButton_->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(plus ? 16 : 14));
  UIButton_QVExtend::makeFlatButtonWithStyle(cancelButton_, 9);
  cancelButton_->addTarget_action_forControlEvents(self(), "cancelButtonClick:", UIControlEventTouchUpInside);
  root->addSubview(cancelButton_);

  const CGFloat H = kRowPitch * lastRow + 188;
  root->setBounds(CGRectMake(0, 0, W, H));
  ground->setFrame(CGRectMake(0, 0, W, H));
  if (!pad && !isPopStyle_) {
    auto shadow = UIImageView::alloc()->initWithImage(QVResourceObjects::imageForName("bg_bottomlayer_upshadow"_ns));
    const CGFloat h = shadow->image() ? shadow->image()->size().height : 6;
    shadow->setFrame(CGRectMake(0, -h, W, h));
    shadow->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(shadow);
  } else {
    ground->layer()->setMasksToBounds(true);
    ground->layer()->setCornerRadius(6);
  }
}

void SNSSelectViewController::picked(NSUInteger type) {
  if (auto d = delegate_.lock())
    d->snsSelectedViewController_withSNSType(std::static_pointer_cast<SNSSelectViewController>(self()), type);
}

void SNSSelectViewController::sorvelFeedClick() { picked(SNSTypeSorvelFeed); }
void SNSSelectViewController::sinaClick() { picked(SNSTypeSinaWeibo); }
void SNSSelectViewController::weixinSessionClick() { picked(SNSTypeWeixinSession); }
void SNSSelectViewController::weixinTimelineClick() { picked(SNSTypeWeixinTimeline); }
void SNSSelectViewController::velchatChartClick() { picked(SNSTypeVelchatChart); }
void SNSSelectViewController::velchatWallClick() { picked(SNSTypeVelchatWall); }
void SNSSelectViewController::facebookClick() { picked(SNSTypeFacebook); }
void SNSSelectViewController::twitterClick() { picked(SNSTypeTwitter); }

void SNSSelectViewController::cancelButtonClick(const id&) {
  if (auto d = delegate_.lock()) d->snsSelectViewControllerDidCancel(std::static_pointer_cast<SNSSelectViewController>(self()));
}
