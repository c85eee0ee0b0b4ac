// The application delegate after launch: the life cycle, URLs, quick
// actions, pushes, user activities, remote control and the status bar.
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/PushManager.h"
#include "Classes/App/Header/QVRedirectorHelper.h"
#include "Classes/App/Header/QvReaderAppDelegate.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Cloud/Header/CloudSpaceQueues.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Media/Header/CoreSpotlight.h"
#include "Platform/Net/Header/ImageDownloadCache.h"
#include "Platform/Net/Header/NSURLConnection.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Classes/Purchase/Header/DownloadManager.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/Reader/ChildScreens/Header/WiFiTransferViewController.h"
#include "Classes/Dict/Header/CBDictManager.h"

namespace {

void post(const char* name, const id& object = nullptr, const Ref<NSDictionary>& info = nullptr) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(NSString::fromUTF8(name), object, info);
}

// The services of the next batch that keep downloads and uploads; until
// they exist their suspend and resume are steps of the launch log.
const char* const kSuspendables[] = {"download"};

Ref<DownloadManager> storeDownloads() {
  auto hub = AccountManager::sharedManager();
  auto lib = hub ? hub->bookManager() : nullptr;
  return lib ? as<DownloadManager>(lib->downloadManager()) : nullptr;
}

}  // namespace

void QvReaderAppDelegate::applicationWillResignActive(const Ref<UIApplication>&) {
  post("sorvel_notify_application_will_resign_active");
}

void QvReaderAppDelegate::applicationDidEnterBackground(const Ref<UIApplication>& app) {
  auto m = CoordinatingMediator::sharedInstance();
  if (auto wifi = m->wifiTransferViewController()) wifi->stop();
  if (auto reader = as<ReadingViewController>(m->activeViewController()); reader && m->activeControllerType() == 4) {
    reader->prepareEnterBackground();
    auto bounds = m->appRootViewController()->view()->bounds();
    auto bookId = reader->bookId();
    auto date = bookId ? AccountManager::sharedManager()->bookFileModifyDate(bookId) : nullptr;
    auto picture = reader->readingView() ? UIView_QVExtend::qvScreenShot(reader->readingView()) : nullptr;
    m->saveLastReadingConfig_modifyDate_screenshot(bounds.size.width > bounds.size.height, date, picture);
    auto settings = AccountManager::sharedManager()->userSetting();
    if (settings && settings->openLastBook() && bookId) {
      settings->setLastBookId(bookId);
      settings->save();
    }
  }
  post("sorvel_notify_application_did_enter_background");
  commitReadingData();
  if (auto stats = AccountManager::sharedManager()->readingStats()) stats->checkCommitDataIfNeeded();
  if (backgroundTask_ != UIBackgroundTaskInvalid) app->endBackgroundTask(backgroundTask_);
  backgroundTask_ = UIBackgroundTaskInvalid;
  Weak<QvReaderAppDelegate> weak = self();
  Weak<UIApplication> weakApp = app;
  backgroundTask_ = app->beginBackgroundTaskWithExpirationHandler([weak, weakApp] {
    for (const char* name : kSuspendables) log(std::string("background:suspend:") + name);
    if (auto queue = storeDownloads()) queue->suspendAllTasks();
    CloudSpaceQueues::suspendAll();
    app_fonts::FontManager::sharedManager()->suspendAllTasks();
    CBDictManager::defaultDictManager()->suspendAllTasks();
    auto me = weak.lock();
    auto a = weakApp.lock();
    if (!me) return;
    if (a && me->backgroundTask_ != UIBackgroundTaskInvalid) a->endBackgroundTask(me->backgroundTask_);
    me->backgroundTask_ = UIBackgroundTaskInvalid;
  });
}

void QvReaderAppDelegate::applicationWillEnterForeground(const Ref<UIApplication>& app) {
  if (backgroundTask_ != UIBackgroundTaskInvalid) {
    app->endBackgroundTask(backgroundTask_);
    backgroundTask_ = UIBackgroundTaskInvalid;
  }
  updateReadingData();
  checkRedeem();
  log("foreground:purchased-books");
  if (auto stats = AccountManager::sharedManager()->readingStats()) stats->checkCommitDataIfNeeded();
  CoordinatingMediator::sharedInstance()->splashViewController()->checkUpdateStartupImage();
  for (const char* name : kSuspendables) log(std::string("foreground:resume:") + name);
  if (auto queue = storeDownloads()) queue->resumeAllSuspendedTasks();
  CloudSpaceQueues::resumeAll();
  app_fonts::FontManager::sharedManager()->resumeAllsuspendedTasks();
  if (auto wifi = CoordinatingMediator::sharedInstance()->wifiTransferViewController()) wifi->start();
  CBDictManager::defaultDictManager()->resumeAllsuspendedTasks();
}

void QvReaderAppDelegate::commitReadingData() {
  auto m = CoordinatingMediator::sharedInstance();
  if (m->activeControllerType() != 4) return;
  if (auto reader = m->readingScreen()) {
    log("background:commit-reading-data");
    // The place and marks go up now: the app may not come back.
    reader->commitReadingData();
  }
}

void QvReaderAppDelegate::updateReadingData() {
  auto m = CoordinatingMediator::sharedInstance();
  if (m->activeControllerType() != 4) return;
  if (auto reader = m->readingScreen()) {
    log("foreground:update-reading-data");
    // Another device may have read on meanwhile.
    reader->updateReadingData();
  }
}

void QvReaderAppDelegate::applicationWillTerminate(const Ref<UIApplication>&) {
  if (auto cache = NSURLCache::sharedURLCache()) cache->removeAllCachedResponses();
  ImageDownloadCache::sharedCache()->clearDisk();
  post("sorvel_notify_application_will_terminate");
  DocKernelAdapter::destroy();
}

void QvReaderAppDelegate::applicationDidReceiveMemoryWarning(const Ref<UIApplication>&) {
  auto cache = NSURLCache::sharedURLCache();
  if (!cache) return;
  cache->setMemoryCapacity(0);
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(1.0 * NSEC_PER_SEC)), dispatch_get_main_queue(),
                 [] {
                   if (auto c = NSURLCache::sharedURLCache()) c->setMemoryCapacity(4194304);
                 });
}

bool QvReaderAppDelegate::application_openURL_options(const Ref<UIApplication>&, const Ref<NSURL>& url,
                                                      const Ref<NSDictionary>&) {
  dispatch_sync(CoordinatingMediator::appInitQueue(), [] {});
  // The speech SDK's callback scheme has no SDK here to take it.
  return QVRedirectorHelper::sharedManager()->applicationAnalisisUrlWithURl(url);
}

bool QvReaderAppDelegate::application_openURL_sourceApplication_annotation(const Ref<UIApplication>& app,
                                                                           const Ref<NSURL>& url, const Ref<NSString>&,
                                                                           const id&) {
  return application_openURL_options(app, url, nullptr);
}

void QvReaderAppDelegate::application_performActionForShortcutItem_completionHandler(
    const Ref<UIApplication>&, const Ref<UIApplicationShortcutItem>& item, std::function<void(bool)> done) {
  auto type = item && item->type() ? item->type()->utf8() : std::string();
  if (type == "AppShortcutItemTypeLastReading") {
    auto settings = AccountManager::sharedManager()->userSetting();
    auto recent = settings ? settings->recentBooks() : nullptr;
    if (recent && recent->count()) {
      auto first = recent->firstObject();
      Ref<NSString> bookId;
      if (auto info = as<BookInfo>(first))
        bookId = info->bookID();
      else
        bookId = as<NSString>(first);
      openBookWithBookId(bookId);
    }
  } else if (type == "AppShortcutItemTypeBookShelf") {
    removeLastReadBook();
    loadBookShelf();
  } else if (type == "AppShortcutItemTypeBookStore") {
    loadBookStore();
  } else if (type == "AppShortcutItemTypeDiscovery") {
    loadDiscovery();
  }
  if (done) done(true);
}

void QvReaderAppDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken(const Ref<UIApplication>&,
                                                                                      const Ref<NSData>& token) {
  if (auto push = AccountManager::sharedManager()->pushManager())
    push->didRegisterForRemoteNotificationsWithDeviceToken(token);
}

void QvReaderAppDelegate::application_didReceiveRemoteNotification(const Ref<UIApplication>& app,
                                                                    const Ref<NSDictionary>& payload) {
  application_didReceiveRemoteNotification_applicationState(app, payload,
                                                            static_cast<NSInteger>(app->applicationState()));
}

void QvReaderAppDelegate::application_didReceiveRemoteNotification_applicationState(const Ref<UIApplication>&,
                                                                                   const Ref<NSDictionary>& payload,
                                                                                   NSInteger state) {
  // A push that opens a page must not be covered by the last book reopening.
  removeLastReadBook();
  auto pushId = payload ? as<NSString>(payload->objectForKey("_id_"_ns)) : nullptr;
  if (pushId && pushId->length()) {
    if (lastPushId_ && lastPushId_->isEqualToString(pushId)) return;
    lastPushId_ = pushId;
  }
  if (auto push = AccountManager::sharedManager()->pushManager())
    push->didReceiveRemoteNotification_applicationState(payload, state);
}

bool QvReaderAppDelegate::application_continueUserActivity_restorationHandler(
    const Ref<UIApplication>& app, const Ref<NSUserActivity>& activity, std::function<void(const Ref<NSArray>&)>) {
  if (!activity) return true;
  auto info = activity->userInfo();
  auto item = info ? as<NSString>(info->objectForKey(kCSSearchableItemActivityIdentifier)) : nullptr;
  auto m = CoordinatingMediator::sharedInstance();
  if (item && item->length()) m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, item}}));
  auto type = activity->activityType();
  auto url = activity->webpageURL();
  if (type && type->isEqualToString(NSUserActivityTypeBrowsingWeb) && url) {
    if (QVServerURL::sharedInstance()->isServerURL(url)) {
      Ref<NSString> page;
      auto query = url->query();
      auto parts = query ? query->componentsSeparatedByString("&"_ns) : nullptr;
      for (NSUInteger i = 0; parts && i < parts->count(); ++i) {
        auto pieces = as<NSString>(parts->objectAtIndex(i))->componentsSeparatedByString("="_ns);
        if (pieces->count() >= 2 && as<NSString>(pieces->firstObject())->isEqualToString("url"_ns))
          page = as<NSString>(pieces->lastObject());
      }
      // The store change keeps the rule for whose pages the store loads.
      if (page) m->requestViewChangeByTag_parameters(2, NSDictionary::of({{"pageurl"_ns, page}}));
    } else {
      app->openURL(url);
    }
  }
  return true;
}

NSUInteger QvReaderAppDelegate::application_supportedInterfaceOrientationsForWindow(const Ref<UIApplication>& app,
                                                                                    const Ref<UIWindow>&) {
  auto m = CoordinatingMediator::sharedInstance();
  auto current = static_cast<NSUInteger>(1) << static_cast<NSUInteger>(app->statusBarOrientation());
  if (m->appRootViewController()->currentAlertViewController()) return current;
  if (m->finishedStart())
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ? 30 : 26;
  return current;
}

void QvReaderAppDelegate::remoteControlReceivedWithEvent(const Ref<UIEvent>& event) {
  if (!event || event->type() != UIEventTypeRemoteControl) return;
  post("MediaPlayerRemoveControlEvent", self(),
       NSDictionary::of({{"MediaPlayerRemoveControlEvent"_ns,
                          NSNumber::numberWithInteger(static_cast<NSInteger>(event->subtype()))}}));
}

void QvReaderAppDelegate::touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  UIResponder::touchesBegan_withEvent(touches, event);
  if (QVAlertViewController::currentAlert() || !event || !window_) return;
  auto frame = UIApplication::sharedApplication()->statusBarFrame();
  for (const auto& touch : event->touchList()) {
    if (!touch) continue;
    if (CGRectContainsPoint(frame, touch->locationInView(window_))) {
      statusBarTouchedAction();
      return;
    }
  }
}

void QvReaderAppDelegate::statusBarTouchedAction() { post("StatusBarTappedNotification"); }
