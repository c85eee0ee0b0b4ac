#include "Classes/App/Header/QVRedirectorHelper.h"

#include <mutex>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/NSURL_Additions.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Sandbox.h"

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

std::mutex gHooksMutex;
QVRedirectorHelper::WeChatHandler& weChatHandler() {
  static auto* h = new QVRedirectorHelper::WeChatHandler();
  return *h;
}
QVRedirectorHelper::SinaHandler& sinaHandler() {
  static auto* h = new QVRedirectorHelper::SinaHandler();
  return *h;
}
std::function<void(const Ref<NSString>&)>& exitStep() {
  static auto* s = new std::function<void(const Ref<NSString>&)>();
  return *s;
}

Ref<NSURL> urlOf(const id& value, bool decode) {
  if (auto url = as<NSURL>(value)) return url;
  auto text = as<NSString>(value);
  if (!text) return nullptr;
  if (decode) {
    text = text->stringByRemovingPercentEncoding();
    if (!text) return nullptr;
  }
  return NSURL::URLWithString(text);
}

bool sameText(const Ref<NSString>& a, const char* b) {
  return a && a->caseInsensitiveCompare(NSString::fromUTF8(b)) == NSOrderedSame;
}

bool bundleFlag(const char* key) {
  auto v = NSBundle::mainBundle()->objectForInfoDictionaryKey(NSString::fromUTF8(key));
  if (auto n = as<NSNumber>(v)) return n->boolValue();
  if (auto s = as<NSString>(v)) return s->boolValue();
  return false;
}

void clearLastBook() {
  auto settings = AccountManager::sharedManager()->userSetting();
  if (!settings) return;
  settings->setLastBookId(nullptr);
  settings->save();
}

void importFailed() { QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle(L("STRING_IMPORT_OPEN_BOOK_FAIL"), 0, L("STRING_OK")); }

}  // namespace

Ref<QVRedirectorHelper> QVRedirectorHelper::sharedManager() {
  // Immortal: URLs may still arrive while the process ends.
  static Ref<QVRedirectorHelper>& shared = *new Ref<QVRedirectorHelper>(QVRedirectorHelper::new_());
  return shared;
}

void QVRedirectorHelper::setWeChatHandler(WeChatHandler h) {
  std::lock_guard<std::mutex> lock(gHooksMutex);
  weChatHandler() = std::move(h);
}

void QVRedirectorHelper::setSinaHandler(SinaHandler h) {
  std::lock_guard<std::mutex> lock(gHooksMutex);
  sinaHandler() = std::move(h);
}

void QVRedirectorHelper::setExitStep(std::function<void(const Ref<NSString>&)> step) {
  std::lock_guard<std::mutex> lock(gHooksMutex);
  exitStep() = std::move(step);
}

Ref<NSString> QVRedirectorHelper::weChatScheme() {
  auto appId = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey(NSString::fromUTF8(kWeChatAppIdSetting)));
  if (!appId || !appId->length()) return nullptr;
  return "wx"_ns->stringByAppendingString(appId);
}

QVURLRoute QVRedirectorHelper::routeForURL(const id& urlOrString, bool decode) {
  QVURLRoute r;
  r.url = urlOf(urlOrString, decode);
  if (!r.url) return r;
  auto url = r.url;
  auto text = url->absoluteString();
  if (url->isFileURL()) {
    r.kind = QVURLRoute::kFile;
    return r;
  }
  if (text && (text->hasPrefix("http://"_ns) || text->hasPrefix("https://"_ns))) {
    r.kind = QVURLRoute::kWeb;
    return r;
  }
  auto scheme = url->scheme();
  auto host = url->host();
  if (auto wx = weChatScheme(); wx && scheme && scheme->isEqualToString(wx)) {
    r.kind = QVURLRoute::kWeChat;
  } else if (sameText(scheme, "sorvel-reader") && host && host->isEqualToString("test"_ns)) {
    r.kind = QVURLRoute::kTestCommand;
    r.path = url->path();
    r.params = NSURL_Additions::parseURLQueryString(url->query());
  } else if (sameText(scheme, "sorvel-reader") && host && host->isEqualToString("store"_ns)) {
    r.kind = QVURLRoute::kStore;
    auto parts = url->pathComponents();
    if (parts && parts->count() >= 3) {
      auto kind = as<NSString>(parts->objectAtIndex(1));
      auto value = as<NSString>(parts->objectAtIndex(2));
      Ref<NSDictionary> params = NSDictionary::dictionary();
      if (sameText(kind, "book")) {
        params = NSDictionary::of({{"channel"_ns, "recommend"_ns}, {"bookid"_ns, value}});
      } else if (kind && kind->isEqualToString("fiction"_ns)) {
        params = NSDictionary::of({{"channel"_ns, "recommend"_ns}, {"fictionid"_ns, value}});
      } else if (sameText(kind, "list")) {
        params = NSDictionary::of({{"channel"_ns, "recommend"_ns}, {"listid"_ns, value}});
      } else if (sameText(kind, "special") && sameText(value, "free")) {
        auto page = QVServerURL::sharedInstance()->storeChannelURLWithName("free"_ns);
        params = page ? NSDictionary::of({{"channel"_ns, "discount"_ns}, {"pageurl"_ns, page}})
                      : NSDictionary::of({{"channel"_ns, "discount"_ns}});
      }
      r.params = params;
    }
  } else if (sameText(scheme, "SorvelReaderSinaCallBack")) {
    r.kind = QVURLRoute::kSina;
  } else {
    r.kind = QVURLRoute::kOther;
  }
  return r;
}

bool QVRedirectorHelper::applicationAnalisisUrlWithURl(const id& urlOrString) {
  auto route = routeForURL(urlOrString, true);
  if (!route.url) return false;
  if (route.kind == QVURLRoute::kFile) importFile(route.url);
  if (route.kind == QVURLRoute::kWeb) {
    // The store change loads only the service's own pages; others go to the system.
    CoordinatingMediator::sharedInstance()->requestViewChangeByTag_parameters(
        2, NSDictionary::of({{"pageurl"_ns, route.url->absoluteString()}}));
  } else {
    analysisScheme(route.url);
  }
  return true;
}

void QVRedirectorHelper::importFile(const Ref<NSURL>& url) {
  auto path = url->path();
  auto books = AccountManager::sharedManager()->bookManager();
  auto book = books && path ? books->importExternalFile_excludeFromBackup(url, false) : nullptr;
  if (book)
    CoordinatingMediator::sharedInstance()->showBookFromExternalApp(book);
  else
    importFailed();
  if (!path) return;
  // Only the system's hand-over copy is ours to delete; a file named
  // anywhere else belongs to whoever put it there.
  auto inbox = nsstr(Sandbox::documentsDirectory())->stringByAppendingPathComponent("Inbox"_ns);
  auto standardized = path->stringByStandardizingPath();
  if (!standardized->hasPrefix(inbox->stringByAppendingString("/"_ns))) return;
  auto name = standardized->substringFromIndex(inbox->length() + 1);
  if (auto confined = Sandbox::confinedPath(inbox, name))
    NSFileManager::defaultManager()->removeItemAtPath_error(confined, nullptr);
}

bool QVRedirectorHelper::analysisScheme(const id& urlOrString) {
  auto route = routeForURL(urlOrString, false);
  switch (route.kind) {
    case QVURLRoute::kNone:
      return false;
    case QVURLRoute::kWeChat: {
      WeChatHandler h;
      {
        std::lock_guard<std::mutex> lock(gHooksMutex);
        h = weChatHandler();
      }
      return h ? h(route.url, self()) : false;
    }
    case QVURLRoute::kTestCommand:
      onTestCommand_params(route.path, route.params);
      return true;
    case QVURLRoute::kStore:
      if (route.params) storeLink(route.params);
      return true;
    case QVURLRoute::kSina: {
      SinaHandler h;
      {
        std::lock_guard<std::mutex> lock(gHooksMutex);
        h = sinaHandler();
      }
      if (h) h(route.url, 1);
      return true;
    }
    default:
      return true;
  }
}

void QVRedirectorHelper::storeLink(const Ref<NSDictionary>& params) {
  // The last book must not reopen over the page.
  clearLastBook();
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
      self(), [params] { CoordinatingMediator::sharedInstance()->requestViewChangeByTag_parameters(2, params); },
      1.0);
}

void QVRedirectorHelper::onTestCommand_params(const Ref<NSString>& path, const Ref<NSDictionary>& params) {
  // Outside development bundles no link may switch servers or quit the app.
  if (!bundleFlag(kTestCommandsSetting) || !path) return;
  if (sameText(path, "/config/serverurl")) {
    NSInteger config = 0;
    if (auto v = params ? as<NSString>(params->objectForKey("config"_ns)) : nullptr) config = v->integerValue();
    QVServerURL::sharedInstance()->setActiveConfig(config);
    QVAlertViewController::alertViewWithMessage_title_alertViewWidth_viewType_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
        "程序将自动退出，重新启动程序后生效。"_ns, "设置已保存"_ns, 0, 0, 0, "OK"_ns, nullptr, nullptr, nullptr,
        nullptr, [] {
          auto reason = NSString::stringWithFormat("Automatic exit after calling %@", "/config/serverurl"_ns);
          std::function<void(const Ref<NSString>&)> step;
          {
            std::lock_guard<std::mutex> lock(gHooksMutex);
            step = exitStep();
          }
          if (step)
            step(reason);
          else
            NSException::raise_format("Automatic Exit"_ns, reason);
        });
  } else if (sameText(path, "/config/iapsandbox")) {
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(nullptr, "这个选项已经没用了。"_ns, "OK"_ns);
  } else if (sameText(path, "/info/version")) {
    auto bundle = NSBundle::mainBundle();
    auto text = [&](const char* key) {
      auto v = as<NSString>(bundle->objectForInfoDictionaryKey(NSString::fromUTF8(key)));
      return v ? v : ""_ns;
    };
    auto message = NSMutableString::string();
    message->appendString(NSString::stringWithFormat("App Version: %@, build %@\r\n", text("CFBundleShortVersionString"),
                                                     text("CFBundleVersion")));
    auto kernel = DocKernelAdapter::getKernelVersion();
    message->appendString(NSString::stringWithFormat("Kernel Version: %@\r\n", kernel ? kernel : ""_ns));
    auto m = CoordinatingMediator::sharedInstance();
    if (m->activeControllerType() == 4) {
      auto reader = m->readingScreen();
      auto source = reader ? reader->readingDataSource() : nullptr;
      if (auto book = source ? source->bookWrapper() : nullptr) {
        auto bid = book->getBookID(), rev = book->getBookRevision();
        message->appendString(NSString::stringWithFormat("Sorvel BookID: %@\r\n", bid ? bid : ""_ns));
        message->appendString(NSString::stringWithFormat("Book Revision: %@\r\n", rev ? rev : ""_ns));
      }
    }
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle("Version Info"_ns, message, "OK"_ns);
  }
}

QVWeChatContent QVRedirectorHelper::weChatContentFromExtInfo(const Ref<NSString>& extInfo) {
  QVWeChatContent c;
  auto data = extInfo ? extInfo->dataUsingEncoding(NSUTF8StringEncoding) : nullptr;
  if (!data || data->length() > kMaxExtInfoBytes) return c;
  auto info = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
  auto local = info ? as<NSNumber>(info->objectForKey("isLocalBook"_ns)) : nullptr;
  if (!local) return c;
  c.valid = true;
  c.localBook = local->boolValue();
  // The name is a suggestion from outside: only its last component names the file.
  auto name = as<NSString>(info->objectForKey("fileName"_ns));
  name = name ? name->lastPathComponent() : nullptr;
  if (name && name->length() && !name->isEqualToString("."_ns) && !name->isEqualToString(".."_ns) &&
      !name->isEqualToString("/"_ns))
    c.fileName = name;
  c.bookId = as<NSString>(info->objectForKey("bookId"_ns));
  return c;
}

void QVRedirectorHelper::onReq(const Ref<WXBaseReq>& request) {
  auto show = as<ShowMessageFromWXReq>(request);
  auto message = show ? show->message : nullptr;
  auto object = message ? as<WXAppExtendObject>(message->mediaObject) : nullptr;
  if (!object) return;
  auto content = weChatContentFromExtInfo(object->extInfo);
  if (!content.valid) return;
  clearLastBook();
  if (content.localBook) {
    auto books = AccountManager::sharedManager()->bookManager();
    auto book = books && object->fileData && content.fileName
                    ? books->importExternalData_fileName(object->fileData, content.fileName)
                    : nullptr;
    if (book)
      NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
          self(), [book] { CoordinatingMediator::sharedInstance()->showBookFromExternalApp(book); }, 0);
    else
      importFailed();
  } else if (auto bookId = content.bookId) {
    NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
        self(), [bookId] { CoordinatingMediator::sharedInstance()->showBuyBookViewByBookId_withNavIndex(bookId, 0); },
        1.0);
  }
}
