#include "Classes/Account/Header/SearchWords.h"

#include <string>

#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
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
  return NSString::fromUTF8(NSString_QvExtend::qvUnreservedEscaped(text));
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

WordTables::WordTables(Kind kind, Ref<NSArray> history, Ref<NSArray> hotWords)
    : kind_(kind), history_(history ? std::move(history) : NSArray::array()),
      hotWords_(hotWords ? std::move(hotWords) : NSArray::array()) {}

WordTables WordTables::of(const Ref<UITableView>& tv, const Ref<UITableView>& historyTable,
                          const Ref<UITableView>& hotAndHistoryTable, Ref<NSArray> history, Ref<NSArray> hotWords) {
  Kind kind = Kind::kHotWords;
  if (tv && tv == historyTable) kind = Kind::kHistory;
  else if (tv && tv == hotAndHistoryTable) kind = Kind::kHotAndHistory;
  return WordTables(kind, std::move(history), std::move(hotWords));
}

NSInteger WordTables::sections() const {
  return kind_ == Kind::kHotAndHistory && history_->count() > 0 ? 2 : 1;
}

bool WordTables::isHistory(NSInteger section) const {
  if (kind_ == Kind::kHistory) return true;
  return kind_ == Kind::kHotAndHistory && history_->count() > 0 && section == 0;
}

NSInteger WordTables::rows(NSInteger section) const {
  return static_cast<NSInteger>((isHistory(section) ? history_ : hotWords_)->count());
}

Ref<NSString> WordTables::word(const Ref<NSIndexPath>& p) const {
  if (!p) return nullptr;
  const auto& list = isHistory(p->section()) ? history_ : hotWords_;
  if (p->row() < 0 || static_cast<NSUInteger>(p->row()) >= list->count()) return nullptr;
  return as<NSString>(list->objectAtIndex(static_cast<NSUInteger>(p->row())));
}

Ref<NSString> WordTables::shown(const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) const {
  auto cell = tv && p ? tv->cellForRowAtIndexPath(p) : nullptr;
  return cell && cell->textLabel()->text() ? cell->textLabel()->text() : word(p);
}

Ref<NSString> WordTables::chosen(const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) const {
  auto text = shown(tv, p);
  return text ? NSString_QvExtend::stringByTrimmingWhitespaces(text) : nullptr;
}

}  // namespace SearchWords
