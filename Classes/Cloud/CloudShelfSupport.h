// Inside the cloud shelf: reading record fields and answers, and the
// library and settings of the signed-in account.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace cloud_shelf {

inline std::vector<id> Each(const Ref<NSArray>& a) {
  std::vector<id> out;
  if (a)
    for (NSUInteger i = 0; i < a->count(); ++i) out.push_back(a->objectAtIndex(i));
  return out;
}

inline std::vector<std::pair<id, id>> Entries(const Ref<NSDictionary>& d) {
  std::vector<std::pair<id, id>> out;
  if (d)
    for (const auto& e : *d) out.push_back(e);
  return out;
}

// Fields of records and answers, read by the app's one reader.
using NSDictionary_QvAnswer::hasReal;
using NSDictionary_QvAnswer::hasWholeNumber;
using NSDictionary_QvAnswer::textOf;
using NSDictionary_QvAnswer::wholeNumberOr;

inline bool NonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }

inline Ref<NSString> TypeKey(long long type) { return NSString::stringWithFormat("%lld", type); }

inline constexpr long long kTypes[] = {0, 1, 3};

inline Ref<AccountManager> Hub() { return AccountManager::sharedManager(); }
inline Ref<BookManager> Library() {
  auto hub = Hub();
  return hub ? hub->bookManager() : nullptr;
}

// The "data" of a JSON answer {"code": 0, "data"}, under the size cap; nil
// otherwise. code gets the answer's code when there was one.
id AnswerData(const Ref<HTTPRequest>& request, long long* code, bool* parsed);

// A GET of the endpoint with "?data=" and the JSON of the query.
Ref<HTTPRequest> QueryRequest(const Ref<NSString>& endpoint, const id& query);
// A POST of the endpoint with the form field "data", the JSON of payload.
Ref<HTTPRequest> PostRequest(const Ref<NSString>& endpoint, const id& payload);

// Runs f on the book database under its monitor (the one lock all of its
// SQL takes); false when there is no database.
template <class F>
bool InDatabase(F&& f) {
  auto db = BookManagerDB::getDatabaseObject();
  if (!db) return false;
  NSSynchronized lock(db);
  if (!db->isOpen() && !db->open()) return false;
  f(db);
  return true;
}

// The shelf page's state as its answer gives it; 0 without a shelf page.
NSInteger ShelfPageState();

// A modifiable deep copy of a property-list value (dictionaries and arrays).
id MutableTree(const id& v, int depth = 0);

}  // namespace cloud_shelf
