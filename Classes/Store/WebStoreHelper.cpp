#include "Classes/Store/Header/WebStoreHelper.h"

#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

std::mutex gDefaultMutex;
Ref<WebStoreHelper> gDefault;

bool IsWebURL(const Ref<NSString>& text) {
  if (!text || text->length() == 0) return false;
  auto url = NSURL::URLWithString(text);
  if (!url || !url->host() || url->host()->length() == 0) return false;
  auto scheme = url->scheme() ? url->scheme()->lowercaseString()->utf8() : std::string();
  return scheme == "http" || scheme == "https";
}

// Containers no deeper than the limit.
bool WithinDepth(const id& object, int depth) {
  if (depth > WebStoreHelper::kMaxAnswerDepth) return false;
  if (auto d = as<NSDictionary>(object)) {
    bool ok = true;
    d->enumerateKeysAndObjectsUsingBlock([&](const id&, const id& v, bool* stop) {
      if (!WithinDepth(v, depth + 1)) {
        ok = false;
        *stop = true;
      }
    });
    return ok;
  }
  if (auto a = as<NSArray>(object)) {
    for (NSUInteger i = 0; i < a->count(); ++i)
      if (!WithinDepth(a->objectAtIndex(i), depth + 1)) return false;
  }
  return true;
}

}  // namespace

Ref<WebStoreHelper> WebStoreHelper::defaultHelper() {
  Ref<WebStoreHelper> made;
  {
    std::lock_guard<std::mutex> lock(gDefaultMutex);
    if (gDefault) return gDefault;
    made = gDefault = WebStoreHelper::alloc()->init();
  }
  return made;
}

void WebStoreHelper::resetDefaultHelper() {
  std::lock_guard<std::mutex> lock(gDefaultMutex);
  gDefault = nullptr;
}

Ref<WebStoreHelper> WebStoreHelper::init() {
  auto path = AccountManager::webStoreTabPath();
  if (!path) return self();
  std::error_code ec;
  const std::filesystem::path file(path->utf8());
  if (!std::filesystem::exists(file, ec)) {
    auto bundle = NSBundle::mainBundle()->bundlePath();
    const char* name = QVLayoutBase::isPadIdiom() ? "/DefaultContent/WebStoreTab~ipad.plist"
                                                  : "/DefaultContent/WebStoreTab.plist";
    if (bundle) {
      // A failed copy leaves no file: the refresh still runs.
      std::filesystem::create_directories(file.parent_path(), ec);
      std::filesystem::copy_file(bundle->utf8() + name, file, ec);
    }
  }
  setWebStoreTab(NSDictionary::dictionaryWithContentsOfFile(path));
  return self();
}

Ref<NSDictionary> WebStoreHelper::webStoreTab() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return webStoreTab_;
}

void WebStoreHelper::setWebStoreTab(const Ref<NSDictionary>& tab) {
  std::lock_guard<std::mutex> lock(mutex_);
  webStoreTab_ = tab;
}

bool WebStoreHelper::resultReadsAsZero(const id& result) {
  if (!result) return true;
  if (auto n = as<NSNumber>(result)) return n->doubleValue() == 0;
  auto s = as<NSString>(result);
  if (!s) return false;
  // Whole text only: "0", " 0 ", "-0"; "0x" or "zero" is no success.
  const std::string t = s->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet())->utf8();
  size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  if (i >= t.size()) return false;
  for (; i < t.size(); ++i)
    if (t[i] != '0') return false;
  return true;
}

bool WebStoreHelper::isWellFormedConfiguration(const id& object) {
  auto answer = as<NSDictionary>(object);
  if (!answer || !resultReadsAsZero(answer->objectForKey("result"_ns))) return false;
  if (!WithinDepth(answer, 0)) return false;
  if (!NSPropertyListSerialization::propertyList_isValidForFormat(answer, NSPropertyListXMLFormat_v1_0)) return false;
  auto tabs = answer->objectForKeyAs<NSArray>("tabs"_ns);
  if (!tabs || tabs->count() == 0) return false;
  for (NSUInteger i = 0; i < tabs->count(); ++i) {
    auto tab = as<NSDictionary>(tabs->objectAtIndex(i));
    auto title = tab ? tab->objectForKeyAs<NSString>("title"_ns) : nullptr;
    if (!title || title->length() == 0 || !IsWebURL(tab->objectForKeyAs<NSString>("url"_ns))) return false;
  }
  return true;
}

bool WebStoreHelper::takeAnswer(const Ref<NSData>& body) {
  if (!body || body->length() == 0 || body->length() > kMaxAnswerBytes) return false;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  if (!isWellFormedConfiguration(answer)) return false;
  auto path = AccountManager::webStoreTabPath();
  if (!path) return false;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path->utf8()).parent_path(), ec);
  // Held only once written, so the next launch starts from the same tabs.
  if (!answer->writeToFile_atomically(path, true)) return false;
  setWebStoreTab(answer);
  return true;
}

void WebStoreHelper::refreshWebStoreTab() {
  if (!NSThread::isMainThread()) {
    Ref<WebStoreHelper> me = self();
    dispatch_async(dispatch_get_main_queue(), [me] { me->refreshWebStoreTab(); });
    return;
  }
  auto held = webStoreTab();
  if (held && held->objectForKey("eagle"_ns)) return;
  auto server = QVServerURL::sharedInstance();
  auto api = QVLayoutBase::isPadIdiom() ? server->storeTabForPad() : server->storeTab();
  auto url = api ? NSURL::URLWithString(api) : nullptr;
  if (!url) return;
  auto request = HTTPRequest::requestWithURL(url);
  request->addRequestHeader_value("accept"_ns, "application/json"_ns);
  HTTPRequest_QVExtend::appendUserInfo(request);
  Ref<WebStoreHelper> me = self();
  Weak<HTTPRequest> weak = request;
  request->setCompletionBlock([me, weak] {
    auto r = weak.lock();
    if (!r) return;
    if (r->responseStatusCode() >= 400) {
      NSLog("refreshWebStoreTab failed: %@", NSString::stringWithFormat("HTTP status %d", r->responseStatusCode()));
      return;
    }
    me->takeAnswer(r->responseData());
  });
  request->setFailedBlock([weak] {
    auto r = weak.lock();
    auto error = r ? r->error() : nullptr;
    NSLog("refreshWebStoreTab failed: %@", error ? error->description() : "(no error)"_ns);
  });
  request->startAsynchronous();
}
