// The WeChat SDK's sending side and the system share sheet with its
// account store, as recorders.
#include <map>
#include <mutex>
#include <string>

#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Media/Header/Social.h"
#include "Platform/Media/Header/WXApi.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIScreen.h"

// ---------------------------------------------------------------- WeChat

namespace {
struct WeChatState {
  std::mutex mutex;
  bool installed = true;
  bool supports = true;
  bool handsOver = true;
  Ref<NSString> appId;
  std::vector<WeChatRecorder::Sent> sent;
};
WeChatState& wechat() {
  static WeChatState s;
  return s;
}
}  // namespace

void WXMediaMessage::setThumbImage(const Ref<UIImage>& image) {
  thumbData = image ? UIImageJPEGRepresentation(image, 0.9) : nullptr;
}

bool WXApi::registerApp(const Ref<NSString>& appId) {
  std::lock_guard<std::mutex> lock(wechat().mutex);
  wechat().appId = appId;
  return appId && appId->length() > 0;
}
bool WXApi::isWXAppInstalled() {
  std::lock_guard<std::mutex> lock(wechat().mutex);
  return wechat().installed;
}
bool WXApi::isWXAppSupportApi() {
  std::lock_guard<std::mutex> lock(wechat().mutex);
  return wechat().installed && wechat().supports;
}
bool WXApi::sendReq(const Ref<WXBaseReq>& request) {
  std::lock_guard<std::mutex> lock(wechat().mutex);
  auto& s = wechat();
  const bool taken = request && s.installed && s.supports && s.handsOver;
  if (request) s.sent.push_back({request, taken});
  return taken;
}

namespace WeChatRecorder {
void setInstalled(bool installed) {
  std::lock_guard<std::mutex> lock(wechat().mutex);
  wechat().installed = installed;
}
void setSupportsApi(bool supports) {
  std::lock_guard<std::mutex> lock(wechat().mutex);
  wechat().supports = supports;
}
void setHandsOver(bool handsOver) {
  std::lock_guard<std::mutex> lock(wechat().mutex);
  wechat().handsOver = handsOver;
}
std::vector<Sent> sent() {
  std::lock_guard<std::mutex> lock(wechat().mutex);
  return wechat().sent;
}
Ref<SendMessageToWXReq> last() {
  std::lock_guard<std::mutex> lock(wechat().mutex);
  for (auto it = wechat().sent.rbegin(); it != wechat().sent.rend(); ++it)
    if (auto r = as<SendMessageToWXReq>(it->request)) return r;
  return nullptr;
}
Ref<NSString> registeredAppId() {
  std::lock_guard<std::mutex> lock(wechat().mutex);
  return wechat().appId;
}
void reset() {
  std::lock_guard<std::mutex> lock(wechat().mutex);
  auto& s = wechat();
  s.installed = s.supports = s.handsOver = true;
  s.appId = nullptr;
  s.sent.clear();
}
}  // namespace WeChatRecorder

// ---------------------------------------------------------- share sheet

namespace {
struct SocialState {
  std::map<std::string, bool> available;
  struct Account {
    std::string type;
    Ref<NSString> description, username;
  };
  std::vector<Account> accounts;
  bool granted = true;
  std::vector<Ref<SLComposeViewController>> composers;
};
SocialState& social() {
  static SocialState s;
  return s;
}
std::string Key(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }
}  // namespace

bool SLComposeViewController::isAvailableForServiceType(const Ref<NSString>& serviceType) {
  auto it = social().available.find(Key(serviceType));
  return it != social().available.end() && it->second;
}

Ref<SLComposeViewController> SLComposeViewController::composeViewControllerForServiceType(
    const Ref<NSString>& serviceType) {
  if (!isAvailableForServiceType(serviceType)) return nullptr;
  auto sheet =
      std::static_pointer_cast<SLComposeViewController>(SLComposeViewController::alloc()->init());
  sheet->service_ = serviceType;
  social().composers.push_back(sheet);
  return sheet;
}

bool SLComposeViewController::setInitialText(const Ref<NSString>& text) {
  if (shown_ || finished_) return false;
  text_ = text;
  return true;
}
bool SLComposeViewController::addImage(const Ref<UIImage>& image) {
  if (shown_ || finished_ || !image) return false;
  images_.push_back(image);
  return true;
}
bool SLComposeViewController::addURL(const Ref<NSURL>& url) {
  if (shown_ || finished_ || !url) return false;
  urls_.push_back(url);
  return true;
}
bool SLComposeViewController::removeAllImages() {
  if (shown_ || finished_) return false;
  images_.clear();
  return true;
}

void SLComposeViewController::finishWithResult(SLComposeViewControllerResult result) {
  if (finished_) return;
  finished_ = true;
  auto handler = completion_;
  if (handler) handler(result);
  if (presentingViewController()) dismissViewControllerAnimated_completion(true);
}

void SLComposeViewController::loadView() {
  CGRect screen = UIScreen::mainScreen()->bounds();
  auto view = UIView::alloc()->initWithFrame(screen);
  view->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.4));
  const CGFloat width = std::min<CGFloat>(screen.size.width - 20, 400);
  auto card =
      UIView::alloc()->initWithFrame(CGRectMake((screen.size.width - width) / 2, 60, width, 220));
  card->setBackgroundColor(UIColor::colorWithWhite_alpha(0.97, 1));
  card->layer()->setCornerRadius(8);
  // The service's name as the sheet's title.
  auto title = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, width, 44));
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setFont(UIFont::boldSystemFontOfSize(17));
  const std::string service = Key(service_);
  title->setText(service == Key(SLServiceTypeFacebook)  ? "Facebook"_ns
                 : service == Key(SLServiceTypeTwitter) ? "Twitter"_ns
                                                        : "Weibo"_ns);
  auto rule = UIView::alloc()->initWithFrame(CGRectMake(0, 44, width, 1));
  rule->setBackgroundColor(UIColor::colorWithWhite_alpha(0.8, 1));
  textLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(12, 56, width - 24 - 90, 152));
  textLabel_->setNumberOfLines(0);
  textLabel_->setFont(UIFont::systemFontOfSize(15));
  imageView_ = UIImageView::alloc()->initWithFrame(CGRectMake(width - 92, 56, 80, 80));
  imageView_->setContentMode(UIViewContentModeScaleAspectFit);
  for (const Ref<UIView>& v :
       {Ref<UIView>(title), rule, Ref<UIView>(textLabel_), Ref<UIView>(imageView_)})
    card->addSubview(v);
  view->addSubview(card);
  setView(view);
}

void SLComposeViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  shown_ = true;
  textLabel_->setText(text_);
  // The text starts at the top of its room.
  CGRect f = textLabel_->frame();
  CGSize fit = textLabel_->sizeThatFits(CGSizeMake(f.size.width, f.size.height));
  textLabel_->setFrame(
      CGRectMake(f.origin.x, f.origin.y, f.size.width, std::min(fit.height, f.size.height)));
  imageView_->setImage(images_.empty() ? nullptr : images_.front());
}

Ref<ACAccountType> ACAccountStore::accountTypeWithAccountTypeIdentifier(
    const Ref<NSString>& identifier) {
  if (!identifier) return nullptr;
  auto type = ACAccountType::new_();
  type->setIdentifier(identifier);
  return type;
}

Ref<NSArray> ACAccountStore::accountsWithAccountType(const Ref<ACAccountType>& type) {
  auto list = NSMutableArray::array();
  if (!type || !social().granted) return list;
  for (const auto& a : social().accounts) {
    if (a.type != Key(type->identifier())) continue;
    auto account = ACAccount::new_();
    account->setAccountType(type);
    account->setAccountDescription(a.description);
    account->setUsername(a.username);
    list->addObject(account);
  }
  return list;
}

void ACAccountStore::requestAccessToAccountsWithType_options_completion(
    const Ref<ACAccountType>&, const Ref<NSDictionary>&,
    std::function<void(bool, const Ref<NSError>&)> completion) {
  const bool granted = social().granted;
  dispatch_async(dispatch_get_main_queue(), [completion, granted] {
    if (completion) completion(granted, nullptr);
  });
}

namespace SocialRecorder {
void setAvailable(const Ref<NSString>& serviceType, bool available) {
  social().available[Key(serviceType)] = available;
}
void addAccount(const Ref<NSString>& typeIdentifier, const Ref<NSString>& description,
                const Ref<NSString>& username) {
  social().accounts.push_back({Key(typeIdentifier), description, username});
}
void setAccessGranted(bool granted) { social().granted = granted; }
std::vector<Ref<SLComposeViewController>> composers() { return social().composers; }
Ref<SLComposeViewController> last() {
  return social().composers.empty() ? nullptr : social().composers.back();
}
bool finishLast(SLComposeViewControllerResult result) {
  auto list = social().composers;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if ((*it)->isFinished()) continue;
    (*it)->finishWithResult(result);
    return true;
  }
  return false;
}
void reset() {
  auto& s = social();
  s.available.clear();
  s.accounts.clear();
  s.granted = true;
  s.composers.clear();
}
}  // namespace SocialRecorder
