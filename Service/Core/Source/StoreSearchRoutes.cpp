#include "Service/Core/Header/StoreSearchRoutes.h"

#include <algorithm>
#include <cctype>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/ServiceCore.h"

namespace StoreSearchRoutes {
namespace {

constexpr const char* kHot = "hot";
constexpr const char* kTitle = "title";

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> Words(ServiceCore& service, const char* kind) {
  std::vector<std::string> out;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT word FROM store_search_words WHERE kind = ? ORDER BY pos"_ns,
                               NSString::fromUTF8(kind));
    while (rs && rs->next())
      if (auto w = rs->stringForColumnIndex(0)) out.push_back(w->utf8());
  });
  return out;
}

void SetWords(ServiceCore& service, const char* kind, const std::vector<std::string>& words) {
  service.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool*) {
    db->executeUpdate("DELETE FROM store_search_words WHERE kind = ?"_ns, NSString::fromUTF8(kind));
    long long pos = 0;
    for (const auto& w : words)
      db->executeUpdate("INSERT INTO store_search_words (kind, pos, word) VALUES (?, ?, ?)"_ns,
                        NSString::fromUTF8(kind), NSNumber::numberWithLongLong(pos++), NSString::fromUTF8(w));
  });
}

std::string Answer(const std::vector<std::string>& items) {
  auto list = NSMutableArray::array();
  for (const auto& w : items) list->addObject(NSString::fromUTF8(w));
  auto body = NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)}, {"items"_ns, list}});
  auto data = NSJSONSerialization::dataWithJSONObject_options_error(body, NSJSONWritingSortedKeys, nullptr);
  return data ? std::string(static_cast<const char*>(data->bytes()), data->length()) : "{\"result\":1}";
}

}  // namespace

void install(ServiceCore& service) {
  service.addMigration([](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE store_search_words (kind TEXT NOT NULL, pos INTEGER NOT NULL, word TEXT NOT NULL,"
        " PRIMARY KEY (kind, pos));"_ns);
  });
  ServiceCore* s = &service;
  service.route("GET", "/store/v0/ios/search/hot", [s](const LocalHTTPRequest&, LocalHTTPResponse& out) {
    out.contentType = "application/json; charset=utf-8";
    out.body = Answer(Words(*s, kHot));
  });
  service.route("GET", "/store/v0/ios/query/hint", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    out.contentType = "application/json; charset=utf-8";
    out.body = Answer(hintsFor(*s, r.param("s")));
  });
}

void setHotWords(ServiceCore& service, const std::vector<std::string>& words) { SetWords(service, kHot, words); }
void setStoreTitles(ServiceCore& service, const std::vector<std::string>& titles) {
  SetWords(service, kTitle, titles);
}

std::vector<std::string> hintsFor(ServiceCore& service, const std::string& text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  const std::string needle = Lower(text);
  for (const auto& t : Words(service, kTitle)) {
    if (Lower(t).find(needle) == std::string::npos) continue;
    out.push_back(t);
    if (out.size() == kMaxHints) break;
  }
  return out;
}

}  // namespace StoreSearchRoutes
