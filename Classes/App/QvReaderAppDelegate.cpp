#include "Classes/App/Header/QvReaderAppDelegate.h"
#include "Classes/Bookshelf/Header/BookShelfAddMoreViewController.h"
#include "Classes/Bookshelf/UserGuide/Header/UserGuide.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/PushManager.h"
#include "Classes/Cloud/Header/CloudShelfManager.h"
#include "Classes/Cloud/Header/CloudSpaceQueues.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Fiction/Header/FictionChapterUpdatedChecker.h"
#include "Classes/Personal/Header/DiscoverManager.h"
#include "Classes/App/Header/QvReaderMainViewController.h"
#include "Classes/Personal/Header/UserBookList.h"
#include "Classes/Personal/Header/UserMessageBox.h"
#include "Classes/Personal/Header/ReadingCommentPage.h"
#include "Classes/Personal/Header/SorvelCommentManager.h"
#include "Classes/Personal/Header/UserReadedBooksViewController.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Personal/Menu/Header/QVPersonalMenuViewController.h"
#include "Classes/App/Header/QVRedirectorHelper.h"
#include "Classes/SNS/Header/SNSShareFlow.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Classes/BaseModule/UserCard/Header/UserCardManager.h"
#include "Classes/SNS/Header/SocialManager.h"
#include "Classes/SNS/Header/SorvelFeedHelper.h"
#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/ReadingData/Header/NoteManager.h"
#include "Classes/ReadingData/Header/SyncManager.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVBookFileProbe.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Platform/Foundation/Header/NSRegularExpression.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/Net/Header/NSURLConnection.h"
#include "Platform/Net/Header/Reachability.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIPasteboard.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Purchase/Header/CouponManager.h"
#include "Classes/Purchase/Header/DownloadManager.h"
#include "Classes/Purchase/Header/PurchaseWebPages.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Classes/Store/Header/WebStoreHelper.h"
#include "Classes/Store/WebView/Header/QVWebViewController.h"
#include "Platform/Foundation/Header/NSIndexSet.h"
#include "Classes/Purchase/Header/QVPurchaseManager.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"

#include <cstdlib>
#include <ctime>

namespace {

std::mutex gLogMutex;
std::vector<std::string> gLog;
std::mutex gReadingMutex;
Ref<UIViewController> gReading;

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), ""_ns); }

Ref<NSString> shortVersion() {
  return as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"_ns));
}

bool systemBelow(const char* version) {
  auto v = UIDevice::currentDevice()->systemVersion();
  return v && v->compare_options(NSString::fromUTF8(version), NSNumericSearch) == NSOrderedAscending;
}

// Where the web-page cache of a run lives; each launch starts it empty.
Ref<NSString> urlCachePath() {
  auto caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
  auto dir = caches ? as<NSString>(caches->firstObject()) : nullptr;
  return dir ? dir->stringByAppendingPathComponent("URLCache"_ns) : nullptr;
}

Ref<UserSettings> hubSettings() { return AccountManager::sharedManager()->userSetting(); }

// Hands a screen change to the main thread: the init queue never waits on it.
void onMain(std::function<void()> fn) {
  if (NSThread::isMainThread())
    fn();
  else
    dispatch_async(dispatch_get_main_queue(), std::move(fn));
}

}  // namespace

QvReaderAppDelegate::QvReaderAppDelegate() {
  implements(&UIApplicationDelegate::application_didFinishLaunchingWithOptions);
  implements(&UIApplicationDelegate::applicationDidBecomeActive);
  implements(&UIApplicationDelegate::applicationWillResignActive);
  implements(&UIApplicationDelegate::applicationDidEnterBackground);
  implements(&UIApplicationDelegate::applicationWillEnterForeground);
  implements(&UIApplicationDelegate::applicationWillTerminate);
  implements(&UIApplicationDelegate::applicationDidReceiveMemoryWarning);
  implements(&UIApplicationDelegate::application_openURL_options);
  implements(&UIApplicationDelegate::application_openURL_sourceApplication_annotation);
  implements(&UIApplicationDelegate::application_performActionForShortcutItem_completionHandler);
  implements(&UIApplicationDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken);
  implements(&UIApplicationDelegate::application_didReceiveRemoteNotification);
  implements(&UIApplicationDelegate::application_continueUserActivity_restorationHandler);
  implements(&UIApplicationDelegate::application_supportedInterfaceOrientationsForWindow);
}

void QvReaderAppDelegate::log(std::string step) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  gLog.push_back(std::move(step));
}

std::vector<std::string> QvReaderAppDelegate::launchLog() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  return gLog;
}

void QvReaderAppDelegate::clearLaunchLog() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  gLog.clear();
}

Ref<UIViewController> QvReaderAppDelegate::getReadingViewController() {
  std::lock_guard<std::mutex> lock(gReadingMutex);
  return gReading;
}

void QvReaderAppDelegate::setReadingViewController(const Ref<UIViewController>& controller) {
  std::lock_guard<std::mutex> lock(gReadingMutex);
  gReading = controller;
}

namespace {
// Pushed on the asking screen's navigation stack, else presented over it.
void openPurchaseWebPage(const Ref<UIViewController>& from, const Ref<NSString>& url, const Ref<NSString>& title) {
  auto link = url ? NSURL::URLWithString(url) : nullptr;
  if (!from || !link) return;
  // The service's pages read the session from the store pages' cookies,
  // which the last store page set, perhaps before this sign-in.
  WebPageViewController::alloc()->init()->setSorvelCookieForUrl(link);
  auto page = QVWebViewController::alloc()->initWithUrl(link->absoluteString());
  if (!page) return;
  if (title) page->setTitle(title);
  if (auto nav = from->navigationController()) {
    nav->pushViewController_animated(page, true);
    return;
  }
  from->presentViewController_animated_completion(page, true, nullptr);
}

// The account hub makes each per-account service on first use; these are
// the services the app has, registered before anything asks the hub.
void registerAccountServices() {
  BookManager::registerWithAccountManager();
  SyncManager::registerWithAccountManager();
  NoteManager::registerWithAccountManager();
  SorvelCommentManager::registerWithAccountManager();
  UserReadingStats::registerWithAccountManager();
  UserCardManager::registerWithAccountManager();
  // The end page of a book asks the coordinator for the store and sign-in.
  ReadingCommentPage::Navigator navigator;
  navigator.currentBookId = []() -> Ref<NSString> {
    auto reading = as<ReadingViewController>(CoordinatingMediator::sharedInstance()->readingViewController());
    return reading ? reading->bookId() : nullptr;
  };
  navigator.showBuyBookView = [](const Ref<NSString>& bookID, NSInteger index, bool fiction) {
    CoordinatingMediator::sharedInstance()->showBuyBookViewByBookId_withNavIndex_bookIsFiction(bookID, index, fiction);
  };
  navigator.showBuyBookViewFromBookToBook = [](const Ref<NSString>& from, const Ref<NSString>& to, bool fromFiction,
                                               bool toFiction) {
    CoordinatingMediator::sharedInstance()->showBuyBookViewFromBookId_toBookId_fromIsFiction_toIsFiction(
        from, to, fromFiction, toFiction);
  };
  navigator.requestViewChangeByTag = [](NSInteger tag) {
    CoordinatingMediator::sharedInstance()->requestViewChangeByTag(static_cast<int32_t>(tag));
  };
  ReadingCommentPage::setNavigator(navigator);
  // The personal menu's views of the coordinator and the main screen; the
  // notes summary, when the program has one, was installed before.
  auto menu = QVPersonalMenuViewController::shell();
  menu.requestViewChangeByTag = [](NSInteger tag) {
    CoordinatingMediator::sharedInstance()->requestViewChangeByTag(static_cast<int32_t>(tag));
  };
  menu.mainViewController = []() -> Ref<QVViewController> { return CoordinatingMediator::sharedInstance()->mainViewController(); };
  menu.makeUserBooksViewController = []() -> Ref<UIViewController> { return QVUserBooksViewController::alloc()->init(); };
  QVPersonalMenuViewController::installShell(std::move(menu));
  FictionAutoPaySetting::registerWithAccountManager();
  FictionChapterUpdatedChecker::registerWithBookManager();
  CloudShelfManager::registerWithAccountManager();
  PushManager::registerWithAccountManager();
  UserGuide::registerWithAccountManager();
  UserMessageBox::registerWithAccountManager();
  // The menu button's badge follows the box's unread total.
  QvReaderMainViewController::setUnreadCountProvider([]() -> NSInteger {
    auto box = AccountManager::sharedManager()->messageBox();
    return box ? static_cast<NSInteger>(box->unreadMessageCount()) : 0;
  });
  SocialManager::registerWithAccountManager();
  SorvelFeedHelper::registerWithAccountManager();
  // The microblog app's callbacks reach the share dispatcher's client.
  QVRedirectorHelper::setSinaHandler([](const Ref<NSURL>& url, int32_t snsType) {
    SNSShareManager::defaultManager()->handleOpenURL_withSNSType(url, snsType);
  });
  // After the library's: each library gets its download queue.
  DownloadManager::registerWithAccountManager();
  CloudSpaceQueues::registerWithAccountManager();
  RechargeManager::registerWithAccountManager();
  CouponManager::registerWithAccountManager();
  // The currency screens' store pages open in the web page screen.
  PurchaseWebPages::setOpener(openPurchaseWebPage);
  // A read book's store page opens in the same web page screen.
  UserReadedBooksViewController::setPageOpener(openPurchaseWebPage);
  DiscoverManager::registerWithAccountManager();
  // The library makes the user's favourites and cart.
  UserBookList::registerWithBookManager();
  // Every screen coming into view lets both ask the service when due.
  QVViewController::setWillAppearChecks([] {
    auto hub = AccountManager::sharedManager();
    if (!hub) return;
    if (auto box = hub->messageBox()) box->checkNewMessageIfNeeded();
    if (auto social = hub->socialManager()) social->checkUnreadMessagesIfNeed();
  });
}
}  // namespace

bool QvReaderAppDelegate::application_didFinishLaunchingWithOptions(const Ref<UIApplication>& app,
                                                                     const Ref<NSDictionary>& options) {
  log("handler:begin");
  registerAccountServices();
  // The patch engine does nothing and no patch script is fetched: a
  // downloaded script would run unchecked.
  log("handler:patch-engine");
  // The web-page cache of the previous run goes.
  if (auto path = urlCachePath()) NSFileManager::defaultManager()->removeItemAtPath_error(path, nullptr);
  log("handler:purchase-manager");
  // Paid receipts are kept before their payments finish; payments left
  // unfinished by an earlier run come again once the observer listens.
  RechargeManager::installReceiptKeeper();
  QVPurchaseManager::sharedInstance()->addListenTransaction();
  backgroundTask_ = UIBackgroundTaskInvalid;
  window_ = std::static_pointer_cast<UIWindow>(UIWindow::alloc()->initWithFrame(UIScreen::mainScreen()->bounds()));
  window_->setBackgroundColor(UIColor::blackColor());
  window_->setRootViewController(CoordinatingMediator::sharedInstance()->appRootViewController());
  window_->makeKeyAndVisible();
  connectReadingScreen();

  auto settings = UserSettings::alloc()->initWithAccountManager(AccountManager::sharedManager());
  addShortcurItemsWithApplication_andUserSetting(app, settings);
  chooseFirstScreen(options, settings);

  // Keys of outside services come from settings; none are built in.
  auto key = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("SorvelAnalyticsKey"_ns));
  Analytics::startWithAppkey_reportPolicy_channelId(key ? key : ""_ns, 0, "App Store"_ns);
  Analytics::setAppVersion(shortVersion());
  if (auto wx = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey(
          NSString::fromUTF8(QVRedirectorHelper::kWeChatAppIdSetting))))
    WXApi::registerApp(wx);
  // The ping carries its id only: no device name or hardware address.
  log("handler:analytics-ping");
  auto languages = NSLocale::preferredLanguages();
  auto language = languages && languages->count() ? as<NSString>(languages->firstObject()) : nullptr;
  Analytics::event_attributes("V3_LAUNCH"_ns, NSDictionary::of({{"Language"_ns, language ? language : ""_ns}}));
  log("handler:end");
  // Queued last: the coordinator and its screens are made here on the main
  // thread before the launch block can reach them.
  Ref<QvReaderAppDelegate> me = self();
  dispatch_async(CoordinatingMediator::appInitQueue(), [me, options] { me->launchBlock(options); });
  return true;
}

void QvReaderAppDelegate::connectReadingScreen() {
  // The share screens ask the reader the coordinator has open.
  ReadingViewController::installShareHooks([] { return CoordinatingMediator::sharedInstance()->readingViewController(); });
  // Shares open their screens through the share sheet manager.
  SNSShareFlow::install();
  QvReaderAppRootController::setAlertSettings(
      [] {
        auto s = AccountManager::sharedManager()->userSetting();
        return s && s->autoDownloadFonts();
      },
      [] {
        auto s = AccountManager::sharedManager()->userSetting();
        return s && s->isNightTheme();
      });
  ReadingViewController::setReaderRegistrar(
      [](const Ref<ReadingViewController>& reader) { setReadingViewController(reader); });
  ReadingViewController::setClosingStep([](bool toShelfTab) {
    auto m = CoordinatingMediator::sharedInstance();
    if (toShelfTab)
      m->requestViewChangeByTag(1);
    else
      m->directCloseBook();
  });
  ReadingViewController::setShelfQuestion([](const Ref<NSString>& message, const Ref<NSString>& cancel,
                                             const Ref<NSString>& other, std::function<void(bool)> answer) {
    auto text = [](const Ref<NSString>& key) { return NSLocalizedString(key, nullptr); };
    QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
        text(message), 0, text(cancel), NSArray::of({text(other)}),
        [answer](int32_t) { answer(true); }, [answer] { answer(false); });
  });
}

void QvReaderAppDelegate::chooseFirstScreen(const Ref<NSDictionary>& options, const Ref<UserSettings>& settings) {
  auto item = options ? as<UIApplicationShortcutItem>(options->objectForKey(UIApplicationLaunchOptionsShortcutItemKey))
                      : nullptr;
  double now = NSDate::date()->timeIntervalSince1970();
  if (item) {
    auto type = item->type() ? item->type()->utf8() : std::string();
    if (type == "AppShortcutItemTypeLastReading") {
      Ref<QvReaderAppDelegate> me = self();
      CoordinatingMediator::sharedInstance()->showBookShelfWithBookInfo_andCompletion(nullptr, [me, settings] {
        auto recent = settings->recentBooks();
        if (!recent || !recent->count()) return;
        auto first = recent->firstObject();
        Ref<NSString> bookId;
        if (auto info = as<BookInfo>(first)) bookId = info->bookID();
        else bookId = as<NSString>(first);
        me->openBookWithBookId(bookId);
      });
    } else if (type == "AppShortcutItemTypeBookShelf") {
      removeLastReadBook();
      loadBookShelf();
    } else if (type == "AppShortcutItemTypeBookStore") {
      settings->setLastLaunchTimeWithBookStore(now);
      settings->save();
      loadBookStore();
    } else if (type == "AppShortcutItemTypeDiscovery") {
      loadDiscovery();
    }
    return;
  }
  auto last = settings->lastBookId();
  if (settings->openLastBook() && last && last->length()) {
    loadBookShelf();
  } else if (settings->lastLaunchTimeWithBookStore() + 86400 < now) {
    if (Reachability::reachabilityForInternetConnection()->isReachable()) {
      settings->setLastLaunchTimeWithBookStore(now);
      settings->save();
      loadBookStore();
    } else {
      loadBookShelf();
    }
  } else {
    loadBookShelf();
  }
}

void QvReaderAppDelegate::addShortcurItemsWithApplication_andUserSetting(const Ref<UIApplication>& app,
                                                                         const Ref<UserSettings>&) {
  if (systemBelow("9.0")) return;
  struct Row {
    const char *type, *title, *icon;
  };
  static const Row rows[] = {
      {"AppShortcutItemTypeLastReading", "STRING_SHORTCUT_LAST_READING_TTILE", "v4_shortcut_item_last_reading"},
      {"AppShortcutItemTypeDiscovery", "STRING_SHORTCUT_DISCOVERY_TTILE", "v4_shortcut_item_discovery"},
      {"AppShortcutItemTypeBookStore", "STRING_SHORTCUT_BOOKSTORE_TTILE", "v4_shortcut_item_store"},
      {"AppShortcutItemTypeBookShelf", "STRING_SHORTCUT_BOOKSHELF_TTILE", "v4_shortcut_item_shelf"},
  };
  auto items = NSMutableArray::array();
  for (const auto& r : rows)
    items->addObject(UIApplicationShortcutItem::alloc()->initWithType_localizedTitle_localizedSubtitle_icon_userInfo(
        NSString::fromUTF8(r.type), L(r.title), ""_ns,
        UIApplicationShortcutIcon::iconWithTemplateImageName(NSString::fromUTF8(r.icon)), nullptr));
  app->setShortcutItems(items);
}

void QvReaderAppDelegate::applicationDidBecomeActive(const Ref<UIApplication>&) {
  // Nothing below may run before the launch block has finished.
  dispatch_sync(CoordinatingMediator::appInitQueue(), [] {});
  if (auto books = AccountManager::sharedManager()->bookManager()) books->rescanDocumentsDir();
  NSNotificationCenter::defaultCenter()->postNotificationName_object("sorvel_notify_application_did_become_active"_ns,
                                                                     nullptr);
}

void QvReaderAppDelegate::launchBlock(const Ref<NSDictionary>& options) {
  log("init:upgrade-data-paths");
  AccountManager::upgradeDataFilePath();
  log("init:engines");
  DocKernelAdapter::initialize(NSBundle::mainBundle()->bundlePath());
  // The library asks the engines for ids, titles and covers of the books it takes in.
  BookManager::setBookFileProbe(QVBookFileProbe::new_());
  // The book pages read the user's margins and the theme's text colour.
  QVEBridgeServices services;
  services.readingEdgeInsets = [] {
    const UIEdgeInsets m = QVReadingSettingsHooks::readingEdgeInsets();
    const double k = UIScreen::mainScreen()->scale();
    return UIEdgeInsetsMake(m.top * k, m.left * k, m.bottom * k, m.right * k);
  };
  services.readingTextColor = [] { return QVResourceObjects::shareObject()->currentReadingTextColor(); };
  QVEBridgeServices::install(std::move(services));
  log("init:fonts");
  app_fonts::FontManager::registerReaderFonts();
  app_fonts::FontManager::initializeFonts();
  log("init:database");
  BookManagerDB::updateDatabase();
  log("init:post-init");
  AccountManager::sharedManager()->postInit();
  log("init:check-redeem");
  checkRedeem();
  if (doVersionSpecificUpdates()) {
    log("init:user-guide");
    loadCacheUserGuide();
  }
  log("init:clear-unused-user-data");
  AccountManager::clearUnusedUserData();
  log("init:reload-fonts");
  app_fonts::FontManager::sharedManager()->reloadDefaultFont();
  if (auto books = AccountManager::sharedManager()->bookManager()) {
    log("init:upgrade-local-book-ids");
    books->upgradeLocalBookIDs();
  }
  log("init:url-protocol");
  QvAppURLProtocol::registerGlobal();
  log("init:url-cache");
  NSURLCache::setSharedURLCache(NSURLCache::alloc()->initWithMemoryCapacity_diskCapacity_diskPath(
      4194304, 31457280, urlCachePath()));
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  setReadingViewController(nullptr);
  postLaunchTasks();
  log("init:end");
  if (auto payload = options ? as<NSDictionary>(options->objectForKey(UIApplicationLaunchOptionsRemoteNotificationKey))
                             : nullptr) {
    Ref<QvReaderAppDelegate> me = self();
    dispatch_async(dispatch_get_main_queue(), [me, payload] {
      log("main:remote-notification");
      me->application_didReceiveRemoteNotification(UIApplication::sharedApplication(), payload);
    });
  }
}

bool QvReaderAppDelegate::doVersionSpecificUpdates() {
  auto settings = hubSettings();
  if (!settings) return false;
  auto current = shortVersion();
  auto recorded = settings->lastAppVersion();
  if (current && recorded && current->isEqualToString(recorded)) return false;
  settings->save();
  return true;
}

void QvReaderAppDelegate::loadCacheUserGuide() {}

void QvReaderAppDelegate::postLaunchTasks() {
  auto app = UIApplication::sharedApplication();
  if (systemBelow("8.0")) {
    log("init:remote-notifications-old");
    app->registerForRemoteNotificationTypes(7);
  } else {
    log("init:remote-notifications");
    app->registerForRemoteNotifications();
    app->registerUserNotificationSettings(UIUserNotificationSettings::settingsForTypes_categories(7, nullptr));
  }
  log("init:remote-fonts");
  app_fonts::FontManager::sharedManager()->checkRemoteFonts();
  log("init:reading-stats");
  if (auto stats = AccountManager::sharedManager()->readingStats()) stats->checkCommitDataIfNeeded();
  log("init:startup-images");
  CoordinatingMediator::sharedInstance()->splashViewController()->checkUpdateStartupImage();
  log("init:corrections");
  log("init:clear-unused-book-data");
  AccountManager::sharedManager()->clearUnusedBookData();
  log("init:resume-downloads");
  if (auto lib = AccountManager::sharedManager()->bookManager())
    if (auto queue = as<DownloadManager>(lib->downloadManager())) queue->resumeDownloadsAtLaunch();
  log("init:unconfirmed-payments");
  StorePurchaseTask::resumeUnconfirmedPayments();
  CloudSpaceQueues::requeueInterruptedDownloads();
  getCanRestoredVelcoin();
  log("init:web-store-tab");
  WebStoreHelper::defaultHelper()->refreshWebStoreTab();
  Ref<QvReaderAppDelegate> me = self();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [me] { me->prepareForThirdpartyOperations(); });
}

void QvReaderAppDelegate::prepareForThirdpartyOperations() { log("background:outside-services"); }

void QvReaderAppDelegate::getCanRestoredVelcoin() {
  auto settings = hubSettings();
  auto last = settings ? settings->lastBookId() : nullptr;
  if (settings && settings->openLastBook() && last && last->length()) return;
  log("init:failed-top-ups");
  auto hub = AccountManager::sharedManager();
  auto rm = hub ? hub->rechargeManager() : nullptr;
  if (!rm) return;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [rm] {
    auto pending = rm->getFailedRechargeReceipts();
    if (!pending || pending->count() == 0) return;
    dispatch_async(dispatch_get_main_queue(), [pending] { offerRestoreOfFailedTopUps(pending); });
  });
}

void QvReaderAppDelegate::offerRestoreOfFailedTopUps(const Ref<NSArray>& pending) {
  if (!pending || pending->count() == 0) return;
  QVAlertViewController::
      alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_onDismiss_onCancel(
          nullptr, NSLocalizedString("STRING_VELCOIN_GET_RECHANGE_ORDER_SOME"_ns, nullptr),
          NSLocalizedString("STRING_VELCOIN_RESTORE_REMIND_LATER"_ns, nullptr),
          NSArray::of({NSLocalizedString("STRING_VELCOIN_RESTORE_YUEDOU_NOW"_ns, nullptr)}),
          NSIndexSet::indexSetWithIndex(1),
          [pending](int32_t) {
            CoordinatingMediator::sharedInstance()->showRestoreVelcoinViewControllerWithReceipts(
                pending);
          },
          nullptr);
}

void QvReaderAppDelegate::checkRedeem() {
  auto text = UIPasteboard::generalPasteboard()->string();
  if (!text || !text->length()) return;
  static const auto pattern =
      NSRegularExpression::regularExpressionWithPattern_options_error("A[2-9][2-9A-HJ-NP-Z]{6}"_ns, 0, nullptr);
  auto match = pattern->firstMatchInString_options_range(text, 0, NSMakeRange(0, text->length()));
  if (!match || match->range().length != 8) return;
  auto code = text->substringWithRange(match->range());
  // The pasteboard is the user's: it stays as it is, and a code opens once.
  auto defaults = NSUserDefaults::standardUserDefaults();
  if (auto last = defaults->stringForKey(kLastRedeemCodeKey); last && last->isEqualToString(code)) return;
  defaults->setObject_forKey(code, kLastRedeemCodeKey);
  defaults->synchronize();
  removeLastReadBook();
  auto root = QVServerURL::sharedInstance()->apiRoot();
  if (!root) return;
  auto url = NSString::stringWithFormat("%@hs/user/redeem/%@", root, code);
  onMain([url] {
    CoordinatingMediator::sharedInstance()->requestViewChangeByTag_parameters(2,
                                                                               NSDictionary::of({{"pageurl"_ns, url}}));
  });
}

void QvReaderAppDelegate::removeLastReadBook() {
  auto settings = hubSettings();
  if (!settings) return;
  auto last = settings->lastBookId();
  if (!settings->openLastBook() || !last || !last->length()) return;
  settings->setLastBookId(nullptr);
  settings->save();
}

void QvReaderAppDelegate::loadBookShelf() {
  log("main:first-screen:1");
  onMain([] { CoordinatingMediator::sharedInstance()->requestViewChangeByTag(1); });
}

void QvReaderAppDelegate::loadBookStore() {
  log("main:first-screen:2");
  onMain([] { CoordinatingMediator::sharedInstance()->requestViewChangeByTag(2); });
}

void QvReaderAppDelegate::loadDiscovery() {
  log("main:first-screen:13");
  onMain([] { CoordinatingMediator::sharedInstance()->requestViewChangeByTag(13); });
}

void QvReaderAppDelegate::openBookWithBookId(const Ref<NSString>& bookId) {
  auto m = CoordinatingMediator::sharedInstance();
  if (!bookId || !bookId->length() || m->activeControllerType() == 4) return;
  m->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, bookId}}));
}
