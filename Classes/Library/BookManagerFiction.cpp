// The library's serial side: the serial's detail from the store.
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {
// A detail of thousands of chapters stays far below this.
constexpr NSUInteger kFictionAnswerMaxBytes = NSUInteger{16} << 20;
}  // namespace

Ref<NSDictionary> BookManager::getFictionInfo_start_end_count_freeOnly(const Ref<NSString>& fictionID, const id& start,
                                                                      const id& end, const id& count, bool freeOnly) {
  auto base = QVServerURL::sharedInstance()->ficationDetail(fictionID);
  if (!base) return nullptr;
  std::string query;
  auto add = [&](const char* key, const id& v) {
    auto n = as<NSNumber>(v);
    if (!n) return;
    query += (query.empty() ? "?" : "&") + std::string(key) + "=" + std::to_string(n->longLongValue());
  };
  add("start", start);
  add("end", end);
  add("count", count);
  if (freeOnly) query += query.empty() ? "?free=1" : "&free=1";
  auto url = NSURL::URLWithString(NSString::fromUTF8(base->utf8() + query));
  if (!url) return nullptr;
  auto request = HTTPRequest::requestWithURL(url);
  request->setNumberOfTimesToRetryOnTimeout(2);
  HTTPRequest_QVExtend::appendUserInfo(request);
  request->startSynchronous();
  auto body = request->responseData();
  if (request->error() || !body || body->length() > kFictionAnswerMaxBytes) return nullptr;
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, NSJSONReadingMutableContainers, nullptr));
}
