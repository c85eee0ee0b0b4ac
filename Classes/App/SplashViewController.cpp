#include "Classes/App/Header/SplashViewController.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/App/Header/StartupSchedule.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

// When a schedule check last started in this process.
std::atomic<double> gLastCheck{-std::numeric_limits<double>::infinity()};
constexpr double kCheckPeriod = 86400;

double now() { return NSDate::date()->timeIntervalSince1970(); }

// Percent-encodes all but the unreserved characters, so the reserved ones
// ("!*'();:@&=+$,/?%#[]") are escaped as well.
Ref<NSString> escaped(const Ref<NSString>& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s ? s->utf8() : std::string()) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return NSString::fromUTF8(out);
}

// Where a picture is: only the last part of a stored name counts, so a
// schedule file can name nothing outside the folder.
Ref<NSString> picturePath(const Ref<NSString>& fileName) {
  auto last = fileName ? fileName->lastPathComponent() : nullptr;
  if (!last || !last->length() || last->isEqualToString("."_ns) || last->isEqualToString(".."_ns)) return nullptr;
  return AccountManager::startupImageDir()->stringByAppendingPathComponent(last);
}

bool webURL(const Ref<NSURL>& url) {
  auto scheme = url ? url->scheme() : nullptr;
  return scheme && (scheme->caseInsensitiveCompare("http"_ns) == NSOrderedSame ||
                    scheme->caseInsensitiveCompare("https"_ns) == NSOrderedSame);
}

double fileSize(const Ref<NSString>& path) {
  auto attrs = NSFileManager::defaultManager()->attributesOfItemAtPath_error(path, nullptr);
  auto n = attrs ? as<NSNumber>(attrs->objectForKey(NSFileSize)) : nullptr;
  return n ? n->doubleValue() : -1;
}

}  // namespace

void SplashViewController::registerMethods(NSMethodTable& t) {
  t.add("slipBtnPress:", &SplashViewController::slipBtnPress);
  t.add("gestureResponder:", &SplashViewController::gestureResponder);
}

Ref<SplashViewController> SplashViewController::init() {
  if (!QVViewController::init()) return nullptr;
  auto stored = NSDictionary::dictionaryWithContentsOfFile(AccountManager::startupImageConfigFile());
  config_ = stored ? as<NSMutableDictionary>(stored->mutableCopy()) : NSMutableDictionary::dictionary();
  return self();
}

void SplashViewController::resetLastCheck() { gLastCheck = -std::numeric_limits<double>::infinity(); }

Ref<NSDictionary> SplashViewController::config() const {
  std::lock_guard<std::mutex> lock(configMutex_);
  return config_;
}

void SplashViewController::setConfig(const Ref<NSMutableDictionary>& config) {
  std::lock_guard<std::mutex> lock(configMutex_);
  config_ = config ? config : NSMutableDictionary::dictionary();
}

Ref<NSArray> SplashViewController::allImageInfo() const { return StartupSchedule::allImageInfo(config()); }
Ref<NSDictionary> SplashViewController::welcomeImageInfo() const { return StartupSchedule::welcomeImageInfo(config()); }
Ref<NSArray> SplashViewController::sortedUnexpiredImageInfo() const {
  return StartupSchedule::sortedUnexpired(config(), now());
}
Ref<NSDictionary> SplashViewController::localImageDict() const { return StartupSchedule::localImageDict(config()); }

void SplashViewController::setSplashView(const Ref<UIImageView>& view) {
  if (splashView_ && splashView_ != view) splashView_->removeFromSuperview();
  splashView_ = view;
}

Ref<UIImage> SplashViewController::startupImage() const {
  auto schedule = config();
  auto record = StartupSchedule::pick(schedule, now());
  if (!record) return nullptr;
  auto name = as<NSString>(StartupSchedule::localImageDict(schedule)->objectForKey(StartupSchedule::picURL(record)));
  auto path = picturePath(name);
  return path ? UIImage::imageWithContentsOfFile(path) : nullptr;
}

bool SplashViewController::hasStartupImage() {
  view();
  return startupImageView_ && startupImageView_->image();
}

double SplashViewController::welcomeDelay() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  auto d = StartupSchedule::welcomeDelay(hasStartupImage(), welcomeImageInfo(),
                                         defaults->boolForKey(StartupSchedule::kFirstDisplayDynamic),
                                         defaults->boolForKey(StartupSchedule::kFirstDisplayStatics));
  if (d.setsKey) {
    defaults->setBool_forKey(true, NSString::fromUTF8(d.setsKey));
    defaults->synchronize();
  }
  return d.seconds;
}

void SplashViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(242 / 255.0, 243 / 255.0, 245 / 255.0, 1));
  auto flexible = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
  splashView_ = std::static_pointer_cast<UIImageView>(UIImageView::alloc()->initWithFrame(v->bounds()));
  splashView_->setContentMode(UIViewContentModeScaleAspectFill);
  splashView_->setAutoresizingMask(flexible);
  v->addSubview(splashView_);
  startupImageView_ = std::static_pointer_cast<UIImageView>(UIImageView::alloc()->initWithFrame(v->bounds()));
  startupImageView_->setContentMode(UIViewContentModeScaleAspectFill);
  startupImageView_->setAutoresizingMask(flexible);
  startupImageView_->setUserInteractionEnabled(true);
  startupImageView_->setAlpha(0);  // faded in once shown
  v->addSubview(startupImageView_);

  if (auto image = startupImage()) {
    startupImageView_->setImage(image);
    UIView_QVExtend::qvAlignedSetCenter(startupImageView_, splashView_->center());
    startupImageView_->setHidden(false);
    splashView_->setHidden(true);
    setupResponderView();
    setupSlipBtn();
  } else {
    startupImageView_->setHidden(true);
    splashView_->setHidden(false);
    splashView_->setImage(UIImage::imageNamed("AppLaunchImage"_ns));
  }
}

void SplashViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  if (scheduled_) return;
  scheduled_ = true;
  Weak<SplashViewController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(welcomeDelay() * NSEC_PER_SEC)),
                 dispatch_get_main_queue(), [weak] {
                   auto me = weak.lock();
                   if (!me) return;
                   // Copied first: the block may replace itself.
                   auto block = me->complateBlock_;
                   if (block) block();
                 });
}

void SplashViewController::viewDidAppear(bool animated) {
  QVViewController::viewDidAppear(animated);
  auto image = startupImageView_;
  if (image) UIView::animateWithDuration_animations(0.5, [image] { image->setAlpha(1); });
}

UIInterfaceOrientationMask SplashViewController::supportedInterfaceOrientations() {
  return UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad ? 30 : 2;
}

void SplashViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation from) {
  QVViewController::didRotateFromInterfaceOrientation(from);
  if (UI_USER_INTERFACE_IDIOM() != UIUserInterfaceIdiomPad || !splashView_) return;
  auto o = interfaceOrientation();
  bool portrait = o == UIInterfaceOrientationPortrait || o == UIInterfaceOrientationPortraitUpsideDown;
  splashView_->setImage(UIImage::imageNamed(portrait ? "Default-Portrait~ipad"_ns : "Default-Landscape~ipad"_ns));
}

void SplashViewController::setupSlipBtn() {
  if (!slipBtn_) {
    CGFloat w = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(47, 52, 52);
    CGFloat h = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(22, 24, 24);
    CGFloat margin = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(25, 27, 27);
    CGFloat screenW = UIScreen::mainScreen()->bounds().size.width;
    slipBtn_ = UIButton::buttonWithType(UIButtonTypeCustom);
    slipBtn_->setFrame(CGRectMake(screenW - margin - w, margin, w, h));
    slipBtn_->layer()->setCornerRadius(h / 2);
    slipBtn_->layer()->setBorderWidth(1);
    slipBtn_->layer()->setBorderColor(UIColor::whiteColor()->CGColor());
    slipBtn_->setTitle_forState("跳过"_ns, UIControlStateNormal);
    slipBtn_->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    slipBtn_->titleLabel()->setFont(
        QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone_iPad(14, 16)));
    slipBtn_->addTarget_action_forControlEvents(self(), SEL("slipBtnPress:"), UIControlEventTouchUpInside);
    view()->addSubview(slipBtn_);
  }
  slipBtn_->setHidden(!StartupSchedule::hasAction(welcomeImageInfo()));
}

void SplashViewController::slipBtnPress(const id&) {
  auto block = complateBlock_;
  if (block) block();
}

CGRect SplashViewController::getResponderViewRect() const {
  return StartupSchedule::tapArea(welcomeImageInfo(), UIScreen::mainScreen()->bounds().size.width);
}

void SplashViewController::setupResponderView() {
  if (!responderView_) {
    responderView_ = UIView::alloc()->initWithFrame(CGRectZero);
    responderView_->setBackgroundColor(UIColor::clearColor());
    responderView_->addGestureRecognizer(std::static_pointer_cast<UIGestureRecognizer>(
        UITapGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("gestureResponder:"))));
    startupImageView_->addSubview(responderView_);
  }
  responderView_->setFrame(getResponderViewRect());
}

void SplashViewController::gestureResponder(const Ref<UIGestureRecognizer>&) {
  if (responderCallBackBlock_) responderCallBackBlock_(welcomeImageInfo());
}

// ------------------------------------------------------------ the cache

void SplashViewController::saveConfig() {
  auto path = AccountManager::startupImageConfigFile();
  NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
      path->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
  config()->writeToFile_atomically(path, true);
}

void SplashViewController::clearExpiredData() {
  auto schedule = config();
  auto local = StartupSchedule::localImageDict(schedule);
  auto valid = StartupSchedule::sortedUnexpired(schedule, now());
  auto live = NSMutableSet::set();
  for (NSUInteger i = 0; i < valid->count(); ++i)
    if (auto url = StartupSchedule::picURL(as<NSDictionary>(valid->objectAtIndex(i)))) live->addObject(url);
  auto kept = NSMutableDictionary::dictionary();
  bool stale = false;
  local->enumerateKeysAndObjectsUsingBlock([&](const id& url, const id& name, bool*) {
    if (live->containsObject(url)) {
      kept->setObject_forKey(name, url);
    } else {
      stale = true;
      if (auto path = picturePath(as<NSString>(name))) NSFileManager::defaultManager()->removeItemAtPath_error(path, nullptr);
    }
  });
  if (!stale) return;
  auto next = as<NSMutableDictionary>(schedule->mutableCopy());
  next->setObject_forKey(kept, "LocalFile"_ns);
  setConfig(next);
  saveConfig();
}

void SplashViewController::addLocalImageFile_forURL(const Ref<NSString>& fileName, const Ref<NSString>& url) {
  if (!fileName || !url) return;
  auto schedule = config();
  auto local = as<NSMutableDictionary>(StartupSchedule::localImageDict(schedule)->mutableCopy());
  local->setObject_forKey(fileName, url);
  auto next = as<NSMutableDictionary>(schedule->mutableCopy());
  next->setObject_forKey(local, "LocalFile"_ns);
  setConfig(next);
  saveConfig();
}

void SplashViewController::checkDownloadNewImages() {
  clearExpiredData();
  auto schedule = config();
  auto local = StartupSchedule::localImageDict(schedule);
  NSUInteger n = local->count();
  if (n > 3) return;
  auto valid = StartupSchedule::sortedUnexpired(schedule, now());
  Weak<SplashViewController> weak = self();
  for (NSUInteger i = 0; i < valid->count(); ++i) {
    auto url = StartupSchedule::picURL(as<NSDictionary>(valid->objectAtIndex(i)));
    if (!url) continue;
    if (!local->objectForKey(url)) {
      auto name = AccountManager::startupImageFilenameForURL(url);
      auto path = picturePath(name);
      auto link = NSURL::URLWithString(url);
      // Only web pictures: a schedule names no local file to copy.
      if (path && webURL(link) && !NSFileManager::defaultManager()->fileExistsAtPath(path)) {
        NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
            AccountManager::startupImageDir(), true, nullptr, nullptr);
        auto request = HTTPRequest::requestWithURL(link);
        auto partial = path->stringByAppendingString(".download"_ns);
        request->setDownloadDestinationPath(path);
        request->setTemporaryFileDownloadPath(partial);
        Weak<HTTPRequest> weakRequest = request;
        auto drop = [partial, path] {
          NSFileManager::defaultManager()->removeItemAtPath_error(partial, nullptr);
          NSFileManager::defaultManager()->removeItemAtPath_error(path, nullptr);
        };
        // No picture is this big: the download stops rather than fill the disk.
        request->setDownloadProgressBlock([weakRequest, drop](uint64_t received, int64_t expected) {
          if (received > StartupSchedule::kMaxPictureBytes ||
              (expected > 0 && static_cast<uint64_t>(expected) > StartupSchedule::kMaxPictureBytes)) {
            if (auto r = weakRequest.lock()) r->cancel();
            drop();
          }
        });
        request->setCompletionBlock([weak, name, url, path, drop] {
          double size = fileSize(path);
          if (size < 0 || size > static_cast<double>(StartupSchedule::kMaxPictureBytes)) {
            drop();
            return;
          }
          if (auto me = weak.lock()) me->addLocalImageFile_forURL(name, url);
        });
        request->setFailedBlock(drop);
        request->startAsynchronous();
      }
    }
    if (n > 2) return;
    ++n;
  }
}

void SplashViewController::takeAnswer(const Ref<NSData>& body) {
  auto next = StartupSchedule::scheduleFromAnswer(body, config());
  if (!next) return;
  setConfig(next);
  saveConfig();
  checkDownloadNewImages();
}

void SplashViewController::checkUpdateStartupImage() {
  double t = now();
  double last = gLastCheck.load();
  if (t - last < kCheckPeriod && t >= last) return;
  gLastCheck = t;
  Ref<SplashViewController> me = self();
  // Requests and the cache live on main; the init queue only asks.
  auto run = [me] {
    me->clearExpiredData();
    auto api = QVServerURL::sharedInstance()->startImageAPI();
    if (!api) return;
    auto query = NSString::stringWithFormat("?device_name=%@&device_id=%@&app_id=%@&build=%@",
                                            escaped(SorvelAccount::deviceName()), escaped(SorvelAccount::deviceID()),
                                            escaped(SorvelAccount::appID()), escaped(QVUtility::buildNumber()));
    auto url = NSURL::URLWithString(api->stringByAppendingString(query));
    if (!url) return;
    auto request = HTTPRequest::requestWithURL(url);
    request->addRequestHeader_value("accept"_ns, "application/json"_ns);
    request->setDefaultResponseEncoding(NSUTF8StringEncoding);
    HTTPRequest_QVExtend::appendUserInfo(request);
    Weak<SplashViewController> weak = me;
    Weak<HTTPRequest> weakRequest = request;
    request->setCompletionBlock([weak, weakRequest] {
      auto s = weak.lock();
      auto r = weakRequest.lock();
      if (s && r) s->takeAnswer(r->responseData());
    });
    request->startAsynchronous();
  };
  if (NSThread::isMainThread())
    run();
  else
    dispatch_async(dispatch_get_main_queue(), run);
}
