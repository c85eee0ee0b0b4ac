#include "Classes/Account/Header/SearchWords.h"

#include <string>

#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"

namespace SearchWords {

Ref<NSArray> fromAnswer(const Ref<NSData>& body) {
  if (!body || body->length() == 0 || body->length() > kMaxAnswerBytes) return nullptr;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  if (!answer) return nullptr;
  auto result = as<NSNumber>(answer->objectForKey("result"_ns));
  if (!result || result->doubleValue() != 0) return nullptr;
  auto items = as<NSArray>(answer->objectForKey("items"_ns));
  if (!items) return nullptr;
  auto words = NSMutableArray::array();
  for (const id& item : *items)
    if (auto w = as<NSString>(item)) words->addObject(w);
  return words;
}

Ref<NSArray> fromAnswer(int status, const Ref<NSData>& body) {
  if (status <= 0 || status >= 400) return nullptr;
  return fromAnswer(body);
}

Ref<NSString> percentEncoded(const Ref<NSString>& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text ? text->utf8() : std::string()) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return NSString::fromUTF8(out);
}

namespace {

Ref<HTTPRequest> Made(const Ref<NSURL>& url, Done done) {
  if (!url) return nullptr;
  auto request = HTTPRequest::requestWithURL(url);
  HTTPRequest_QVExtend::appendUserInfo(request);
  Weak<HTTPRequest> weak = request;
  request->setCompletionBlock([weak, done] {
    if (auto r = weak.lock()) done(fromAnswer(r->responseStatusCode(), r->responseData()));
  });
  request->setFailedBlock([done] { done(nullptr); });
  return request;
}

}  // namespace

Ref<HTTPRequest> hotWordsRequest(Done done) {
  auto root = QVServerURL::sharedInstance()->storeHotSearch();
  return Made(root ? NSURL::URLWithString(root) : nullptr, std::move(done));
}

Ref<HTTPRequest> hintsRequest(const Ref<NSString>& text, Done done) {
  auto root = QVServerURL::sharedInstance()->storeQueryHint();
  auto url = root ? NSURL::URLWithString(NSString::stringWithFormat("%@?s=%@&b=1&f=1", root, percentEncoded(text)))
                  : nullptr;
  return Made(url, std::move(done));
}

Ref<NSArray> history(const Ref<UserSettings>& settings) {
  auto h = settings ? settings->searchHistory() : nullptr;
  return h ? h : NSArray::array();
}

}  // namespace SearchWords
