#include "Classes/Server/Header/QvAppURLProtocol.h"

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

Ref<NSArray> QvAppURLProtocol::syncUpdateBooksOnCloudSpace() { return nullptr; }

Ref<NSArray> QvAppURLProtocol::getJsonForCloudShelfBooks(const Ref<NSDictionary>&) {
  auto entries = syncUpdateBooksOnCloudSpace();
  return entries ? entries : NSArray::array();
}

void QvAppURLProtocol::asyncUpdateBooksOnCloudSpace(std::function<void(const Ref<NSArray>&)> block) {
  if (!block) return;
  RunLoop::main().post([block] { block(syncUpdateBooksOnCloudSpace()); });
}

void QvAppURLProtocol::clearCloudBooksCache() {
  std::lock_guard<std::mutex> lock(gCloudMutex);
  gCloudStale = true;
}

bool QvAppURLProtocol::cloudBooksCacheIsStale() {
  std::lock_guard<std::mutex> lock(gCloudMutex);
  return gCloudStale;
}
