#include "Classes/Server/Header/QvAppURLProtocol.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "Classes/BaseModule/Categories/Header/NSData_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/NSURL_Additions.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/RunLoop.h"

namespace {

std::mutex gRoutesMutex;
std::map<std::string, QvAppURLProtocol::Route>& routes() {
  static std::map<std::string, QvAppURLProtocol::Route> table;
  return table;
}

std::mutex gCloudMutex;
bool gCloudStale = true;
std::atomic<int> gCloudRefreshes{0};  // listings running
Ref<NSArray> gCloudEntries;
std::map<std::u16string, Ref<NSDictionary>> gCloudByID;
std::function<Ref<NSArray>()> gCloudList;
std::function<Ref<NSDictionary>(const Ref<NSString>&)> gCloudSaved;

Ref<NSString> lower(const Ref<NSString>& s) { return s ? s->lowercaseString() : nullptr; }

// The route a path names, or "" when it is not under the prefix.
std::string routeName(const Ref<NSURL>& url) {
  auto path = url ? url->path() : nullptr;
  if (!path) return {};
  std::string p = path->utf8();
  const std::string prefix = QvAppURLProtocol::kPathPrefix;
  if (p.compare(0, prefix.size(), prefix) != 0) return {};
  return p.substr(prefix.size());
}

QvAppURLProtocol::Answer textAnswer(NSInteger status, const char* text) {
  QvAppURLProtocol::Answer a;
  a.status = status;
  a.mimeType = "text/plain"_ns;
  a.data = NSString::fromUTF8(text)->dataUsingEncoding(NSUTF8StringEncoding);
  a.text = false;
  return a;
}

}  // namespace

void QvAppURLProtocol::registerRoute(const Ref<NSString>& name, Route route) {
  if (!name) return;
  std::lock_guard<std::mutex> lock(gRoutesMutex);
  if (route)
    routes()[name->utf8()] = std::move(route);
  else
    routes().erase(name->utf8());
}

void QvAppURLProtocol::registerGlobal() {
  unregisterGlobal();  // once, however often the launch asks
  NSURLProtocol::registerClass<QvAppURLProtocol>();
}

void QvAppURLProtocol::unregisterGlobal() { NSURLProtocol::unregisterClass<QvAppURLProtocol>(); }

bool QvAppURLProtocol::canInitWithRequest(const Ref<NSURLRequest>& request) {
  auto url = request ? request->URL() : nullptr;
  if (!url || !url->path() || !url->path()->hasPrefix(NSString::fromUTF8(kPathPrefix))) return false;
  return QVServerURL::sharedInstance()->isServerURL(url);
}

void QvAppURLProtocol::startLoading() {
  auto req = request();
  auto url = req->URL();
  Answer answer;
  auto page = req->mainDocumentURL();
  if (page && !QVServerURL::sharedInstance()->isServerURL(page)) {
    answer = textAnswer(403, "forbidden\n");
  } else {
    Route route;
    {
      std::lock_guard<std::mutex> lock(gRoutesMutex);
      auto it = routes().find(routeName(url));
      if (it != routes().end()) route = it->second;
    }
    if (!route) {
      answer = textAnswer(404, "not found\n");
    } else {
      answer = route(req, NSURL_Additions::parseURLQueryString(url->query()));
      if (!answer.data) answer.data = NSData::data();
      if (answer.text) {
        auto expanded = NSData_QvExtend::utf8DataByLocalizingTemplates(answer.data);
        if (!expanded) answer = textAnswer(500, "not UTF-8 text\n");
        else answer.data = expanded;
      }
    }
  }
  auto mime = answer.mimeType ? answer.mimeType : "application/json"_ns;
  auto type = answer.text ? mime->stringByAppendingString("; charset=utf-8"_ns) : mime;
  auto response = NSHTTPURLResponse::alloc()->initWithURL_statusCode_HTTPVersion_headerFields(
      url, answer.status, "HTTP/1.1"_ns,
      NSDictionary::of({{"Content-Type"_ns, type},
                        {"Content-Length"_ns, NSString::stringWithFormat("%lu", answer.data->length())}}));
  auto c = client();
  auto me = self();
  c->URLProtocol_didReceiveResponse(me, response);
  c->URLProtocol_didLoadData(me, answer.data);
  c->URLProtocolDidFinishLoading(me);
}

bool QvAppURLProtocol::isApplicationHandledURL(const Ref<NSURL>& url) {
  if (!url) return false;
  auto scheme = lower(url->scheme());
  if (!scheme) return false;
  static const char* web[] = {"http", "https", "file", "about"};
  bool isWeb = false;
  for (const char* s : web) isWeb = isWeb || scheme->utf8() == s;
  if (!isWeb) return true;
  // The App Store's web hosts open in the store app.
  auto host = lower(url->host());
  return host && (host->utf8() == "itunes.apple.com" || host->utf8() == "apps.apple.com");
}

namespace {
std::mutex gNoteProvidersMutex;
std::function<Ref<NSArray>()> gAllSummaries;
std::function<Ref<NSArray>(const Ref<NSString>&)> gReadingNotes;
}  // namespace

namespace {
std::mutex gStatsProviderMutex;
std::function<Ref<NSDictionary>()> gStatsProvider;
}  // namespace

void QvAppURLProtocol::setReadingStatsProvider(std::function<Ref<NSDictionary>()> provider) {
  std::lock_guard<std::mutex> lock(gStatsProviderMutex);
  gStatsProvider = std::move(provider);
}

Ref<NSDictionary> QvAppURLProtocol::getJsonForReadingStats() {
  std::function<Ref<NSDictionary>()> f;
  {
    std::lock_guard<std::mutex> lock(gStatsProviderMutex);
    f = gStatsProvider;
  }
  auto stats = f ? f() : nullptr;
  return stats ? stats : NSDictionary::dictionary();
}

void QvAppURLProtocol::setNoteProviders(std::function<Ref<NSArray>()> allSummaries,
                                        std::function<Ref<NSArray>(const Ref<NSString>&)> readingNotes) {
  std::lock_guard<std::mutex> lock(gNoteProvidersMutex);
  gAllSummaries = std::move(allSummaries);
  gReadingNotes = std::move(readingNotes);
}

Ref<NSArray> QvAppURLProtocol::getJsonForAllNoteSummary() {
  std::function<Ref<NSArray>()> f;
  {
    std::lock_guard<std::mutex> lock(gNoteProvidersMutex);
    f = gAllSummaries;
  }
  auto list = f ? f() : nullptr;
  return list ? list : NSArray::array();
}

Ref<NSArray> QvAppURLProtocol::getJsonForReadingNotes(const Ref<NSString>& bookID) {
  std::function<Ref<NSArray>(const Ref<NSString>&)> f;
  {
    std::lock_guard<std::mutex> lock(gNoteProvidersMutex);
    f = gReadingNotes;
  }
  auto list = f ? f(bookID) : nullptr;
  return list ? list : NSArray::array();
}

void QvAppURLProtocol::setCloudSpaceProviders(std::function<Ref<NSArray>()> list,
                                              std::function<Ref<NSDictionary>(const Ref<NSString>&)> saved) {
  std::lock_guard<std::mutex> lock(gCloudMutex);
  gCloudList = std::move(list);
  gCloudSaved = std::move(saved);
}

Ref<NSArray> QvAppURLProtocol::syncUpdateBooksOnCloudSpace() {
  std::function<Ref<NSArray>()> list;
  {
    std::lock_guard<std::mutex> lock(gCloudMutex);
    list = gCloudList;
  }
  auto entries = list ? list() : nullptr;
  if (!entries) return nullptr;
  std::map<std::u16string, Ref<NSDictionary>> byID;
  for (const id& o : *entries) {
    auto d = as<NSDictionary>(o);
    auto key = d ? as<NSString>(d->objectForKey("cloud_id"_ns)) : nullptr;
    if (key) byID[key->utf16()] = d;
  }
  std::lock_guard<std::mutex> lock(gCloudMutex);
  gCloudEntries = entries;
  gCloudByID = std::move(byID);
  gCloudStale = false;
  return entries;
}

void QvAppURLProtocol::forgetCloudBooks() {
  std::lock_guard<std::mutex> lock(gCloudMutex);
  gCloudEntries = nullptr;
  gCloudByID.clear();
  gCloudStale = true;
}

Ref<NSDictionary> QvAppURLProtocol::getCachedCloudBookInfo(const Ref<NSString>& cloudID) {
  if (!cloudID || cloudID->length() == 0) return nullptr;
  std::function<Ref<NSDictionary>(const Ref<NSString>&)> saved;
  {
    std::lock_guard<std::mutex> lock(gCloudMutex);
    if (!gCloudStale) {
      auto it = gCloudByID.find(cloudID->utf16());
      return it == gCloudByID.end() ? nullptr : it->second;
    }
    saved = gCloudSaved;
  }
  return saved ? saved(cloudID) : nullptr;
}

Ref<NSArray> QvAppURLProtocol::getJsonForCloudShelfBooks(const Ref<NSDictionary>&) {
  auto entries = syncUpdateBooksOnCloudSpace();
  return entries ? entries : NSArray::array();
}

void QvAppURLProtocol::asyncUpdateBooksOnCloudSpace(std::function<void(const Ref<NSArray>&)> block) {
  if (!block) return;
  Ref<NSArray> cached;
  {
    std::lock_guard<std::mutex> lock(gCloudMutex);
    if (!gCloudStale && gCloudRefreshes == 0) cached = gCloudEntries ? gCloudEntries : NSArray::array();
  }
  if (cached) return block(cached);
  ++gCloudRefreshes;
  // The listing blocks on the network: never on the main thread.
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [block] {
    auto entries = syncUpdateBooksOnCloudSpace();
    dispatch_async(dispatch_get_main_queue(), [block, entries] {
      --gCloudRefreshes;
      block(entries);
    });
  });
}

void QvAppURLProtocol::clearCloudBooksCache() {
  std::lock_guard<std::mutex> lock(gCloudMutex);
  gCloudStale = true;
}

bool QvAppURLProtocol::cloudBooksCacheIsStale() {
  std::lock_guard<std::mutex> lock(gCloudMutex);
  return gCloudStale;
}
