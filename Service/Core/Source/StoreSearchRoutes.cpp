#include "Service/Core/Header/StoreSearchRoutes.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Service/Core/Source/RouteGuard.h"

namespace StoreSearchRoutes {
namespace {

// The pages write much markup; the short name keeps it readable.
constexpr auto Html = route_guard::HtmlEscaped;

using route_guard::JsonText;

constexpr const char* kHot = "hot";
constexpr const char* kTitle = "title";

std::mutex gQueriesMutex;
std::map<const ServiceCore*, std::vector<std::string>>& Queries() {
  static auto* m = new std::map<const ServiceCore*, std::vector<std::string>>();
  return *m;
}

void KeepQuery(const ServiceCore* service, const std::string& query) {
  std::lock_guard<std::mutex> hold(gQueriesMutex);
  auto& list = Queries()[service];
  list.push_back(query.substr(0, kMaxKeywordBytes * 3));
  if (list.size() > kKeptHintQueries) list.erase(list.begin());
}

std::string StringOf(const id& o) {
  auto t = as<NSString>(o);
  return t ? t->utf8() : std::string();
}

std::vector<std::string> Authors(const Ref<NSDictionary>& record) {
  std::vector<std::string> out;
  if (auto list = as<NSArray>(record->objectForKey("author_name"_ns)))
    for (const id& a : *list)
      if (auto name = as<NSString>(a)) out.push_back(name->utf8());
  return out;
}

bool Holds(const std::string& text, const std::string& needle) {
  return !needle.empty() && folded(text).find(needle) != std::string::npos;
}

bool Matches(const Ref<NSDictionary>& record, const std::string& needle) {
  if (Holds(StringOf(record->objectForKey("title"_ns)), needle)) return true;
  for (const auto& a : Authors(record))
    if (Holds(a, needle)) return true;
  return false;
}

std::string OriginOf(const LocalHTTPRequest& r) { return "http://" + r.header("host"); }

// The catalog books a keyword finds, as the result page draws them.
Ref<NSArray> Results(ServiceCore& service, const std::string& origin, const std::string& keyword) {
  auto items = NSMutableArray::array();
  const std::string needle = folded(keyword);
  if (needle.empty() || keyword.size() > kMaxKeywordBytes) return items;
  const auto records = StoreBookRoutes::catalogRecords(service, origin);
  for (const id& o : *records) {
    auto record = as<NSDictionary>(o);
    if (!record || !Matches(record, needle)) continue;
    std::string author;
    for (const auto& a : Authors(record)) author += (author.empty() ? "" : ", ") + a;
    auto item = NSMutableDictionary::dictionary();
    for (const char* k : {"id", "title", "cover"})
      item->setObject_forKey(
          NSString::fromUTF8(StringOf(record->objectForKey(NSString::fromUTF8(k)))),
          NSString::fromUTF8(k));
    item->setObject_forKey(NSString::fromUTF8(author), "author"_ns);
    items->addObject(item);
    if (items->count() == kMaxResults) break;
  }
  return items;
}

// Data for a script block: nothing in it can close the block.
std::string ScriptJson(const id& object) { return route_guard::EscapedJSON(JsonText(object)); }

std::string Field(const Ref<NSDictionary>& d, const char* key) {
  auto v = as<NSString>(d->objectForKey(NSString::fromUTF8(key)));
  return v ? v->utf8() : std::string();
}

// The head line and the books, drawn the same way by the page's script.
std::string HeadMarkup(const std::string& keyword, size_t count) {
  return Html(std::to_string(count) + " \u2014 \u201c" + keyword + "\u201d");
}

// What a search that found nothing says, in the page's language, with the
// hints' words to try instead (each searches again when tapped).
struct NoneTexts {
  std::string before, after, tryWords;
};
NoneTexts NoneOf(bool western) {
  if (western) return {"Nothing found for \u201c", "\u201d.", "Try: "};
  return {"没有找到与\u201c", "\u201d相关的书。", "试试："};
}

std::string NoneMarkup(const std::string& keyword, const std::vector<std::string>& hints,
                       bool western) {
  const NoneTexts t = NoneOf(western);
  std::string html = "<div id=\"none\">" + Html(t.before + keyword + t.after) + "</div>";
  if (hints.empty()) return html;
  html += "<div id=\"hints\">" + Html(t.tryWords);
  for (const auto& h : hints)
    html += "<span class=\"hint\" data-word=\"" + Html(h) + "\">" + Html(h) + "</span>";
  return html + "</div>";
}

std::string ListMarkup(const Ref<NSArray>& items) {
  std::string html;
  for (const id& o : *items) {
    auto b = as<NSDictionary>(o);
    if (!b) continue;
    const std::string cover = Field(b, "cover");
    html += "<div class=\"book\" data-id=\"" + Html(Field(b, "id")) + "\" data-title=\"" +
            Html(Field(b, "title")) + "\">";
    if (cover.rfind("http://", 0) == 0 || cover.rfind("https://", 0) == 0)
      html += "<img src=\"" + Html(cover) + "\">";
    html += "<div class=\"title\">" + Html(Field(b, "title")) + "</div><div class=\"author\">" +
            Html(Field(b, "author")) + "</div></div>";
  }
  return html;
}

// The result page: the books of its keyword, drawn again by its script
// from the search answer for the keyword of a "search" event.
std::string ResultPage(const std::string& keyword, const Ref<NSArray>& items, bool pad,
                       bool western, const std::vector<std::string>& hints) {
  const NoneTexts none = NoneOf(western);
  return std::string(
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width\"><title>") +
         Html(keyword) +
         "</title><style>"
         "body{margin:0;font-family:sans-serif;background:#fff;color:#333}"
         "#head{padding:12px 16px;font-size:13px;color:#999;background:#f4f4f4;border-bottom:1px "
         "solid #e6e6e6}"
         ".book{display:block;height:88px;padding:12px 16px;border-bottom:1px solid #eee;" +
         (pad ? "padding:16px 24px;" : "") +
         "}"
         ".book img{float:left;width:60px;height:84px;margin-right:14px;border:1px solid #ddd}"
         ".title{font-size:16px;color:#222;margin:8px 0 6px}"
         ".author{font-size:13px;color:#888}"
         "#none{padding:40px 16px 12px;text-align:center;color:#999;font-size:14px}"
         "#hints{padding:0 16px 24px;text-align:center;color:#999;font-size:14px}"
         ".hint{color:#2f5d8a;margin:0 6px}"
         "</style></head><body><div id=\"head\">" +
         HeadMarkup(keyword, items->count()) + "</div><div id=\"list\">" +
         (items->count() ? ListMarkup(items) : NoneMarkup(keyword, hints, western)) +
         "</div>"
         "<script src=\"/__sorvel_appapi/_hybrid_api.js\"></script><script>(function () {"
         "var head = document.getElementById('head'), list = document.getElementById('list');"
         "function esc(s) { return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;')"
         ".replace(/>/g, '&gt;').replace(/\"/g, '&quot;'); }"
         "function draw(keyword, items) {"
         "  head.innerHTML = esc(items.length + ' \\u2014 \\u201c' + keyword + '\\u201d');"
         "  var html = '';"
         "  for (var i = 0; i < items.length; i++) { var b = items[i];"
         "    html += '<div class=\"book\" data-id=\"' + esc(b.id) + '\" data-title=\"' + "
         "esc(b.title) + '\">' + (/^https?:\\/\\//.test(b.cover) ? '<img src=\"' + esc(b.cover) + "
         "'\">' : '') +"
         "      '<div class=\"title\">' + esc(b.title) + '</div><div class=\"author\">' + "
         "esc(b.author) + '</div></div>'; }"
         "  list.innerHTML = html;"
         "  window.shownKeyword = keyword; wire();"
         "  if (!items.length) none(keyword); }"
         "var texts = " +
         ScriptJson(NSArray::of({NSString::fromUTF8(none.before), NSString::fromUTF8(none.after),
                                 NSString::fromUTF8(none.tryWords)})) +
         ";"
         "function none(keyword) {"
         "  list.innerHTML = '<div id=\"none\">' + esc(texts[0] + keyword + texts[1]) + '</div>';"
         "  var x = new XMLHttpRequest();"
         "  x.onload = function () { var a; try { a = JSON.parse(x.responseText); } catch (e) { "
         "return; }"
         "    if (!a || !(a.items instanceof Array) || !a.items.length || window.shownKeyword !== "
         "keyword) return;"
         "    var html = '<div id=\"hints\">' + esc(texts[2]);"
         "    for (var i = 0; i < a.items.length; i++)"
         "      html += '<span class=\"hint\" data-word=\"' + esc(a.items[i]) + '\">' + "
         "esc(a.items[i]) + '</span>';"
         "    list.innerHTML += html + '</div>'; wire(); };"
         "  x.open('GET', '/store/v0/ios/query/hint?s=' + encodeURIComponent(keyword)); x.send(); }"
         // Answers may come back out of order: only the last search asked is drawn.
         "var asked = 0;"
         "function search(keyword) { var x = new XMLHttpRequest(), n = ++asked;"
         "  x.onload = function () { if (n !== asked) return;"
         "    var a; try { a = JSON.parse(x.responseText); } catch (e) { return; }"
         "    if (a && a.result === 0 && a.items instanceof Array) draw(keyword, a.items); };"
         "  x.open('GET', '/store/v0/ios/search?s=' + encodeURIComponent(keyword)); x.send(); }"
         "function wire() {"
         "  var words = document.querySelectorAll('[data-word]');"
         "  for (var j = 0; j < words.length; j++) (function (e) { if (e.wired) return; e.wired = "
         "true;"
         "    e.addEventListener('click', function () { search(e.getAttribute('data-word')); }); "
         "})(words[j]);"
         "  var all = document.querySelectorAll('[data-id]');"
         "  for (var i = 0; i < all.length; i++) (function (e) { e.addEventListener('click', "
         "function () {"
         "    if (window.Qv) Qv.open(JSON.stringify({url: '" +
         std::string(pad ? "/hd/" : "/hs/") +
         "book/0?source=1&source_id=' + e.getAttribute('data-id'),"
         "      title: e.getAttribute('data-title')})); });"
         "  })(all[i]); }"
         "window.shownKeyword = " +
         ScriptJson(NSArray::of({NSString::fromUTF8(keyword)})) +
         "[0];"
         "window['com.sorvel.fiction.handleMessage'] = function (m) {"
         "  if (!m || m.type !== 'event' || m.msgid !== 'search' || typeof m.data !== 'string') "
         "return;"
         "  search(m.data); };"
         "wire();"
         "if (window.Qv) Qv.setListener('search');"
         "})();</script></body></html>";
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
                        NSString::fromUTF8(kind), NSNumber::numberWithLongLong(pos++),
                        NSString::fromUTF8(w));
  });
}

std::string Answer(const std::vector<std::string>& items) {
  auto list = NSMutableArray::array();
  for (const auto& w : items) list->addObject(NSString::fromUTF8(w));
  auto body = NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)}, {"items"_ns, list}});
  auto data =
      NSJSONSerialization::dataWithJSONObject_options_error(body, NSJSONWritingSortedKeys, nullptr);
  return data ? std::string(static_cast<const char*>(data->bytes()), data->length())
              : "{\"result\":1}";
}

}  // namespace

void install(ServiceCore& service) {
  service.addMigration("store_search_words", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE store_search_words (kind TEXT NOT NULL, pos INTEGER NOT NULL, word TEXT NOT "
        "NULL,"
        " PRIMARY KEY (kind, pos));"_ns);
  });
  ServiceCore* s = &service;
  {
    std::lock_guard<std::mutex> hold(gQueriesMutex);
    Queries().erase(s);
  }
  service.route("GET", "/store/v0/ios/search/hot",
                [s](const LocalHTTPRequest&, LocalHTTPResponse& out) {
                  out.contentType = "application/json; charset=utf-8";
                  out.body = Answer(Words(*s, kHot));
                });
  service.route("GET", "/store/v0/ios/query/hint",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  out.contentType = "application/json; charset=utf-8";
                  std::string query;
                  for (const auto& [k, v] : r.params)
                    query += (query.empty() ? "" : "&") + k + "=" + v;
                  KeepQuery(s, query);
                  out.body = Answer(hintsFor(*s, r.param("s")));
                });
  service.route(
      "GET", "/store/v0/ios/search", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        out.contentType = "application/json; charset=utf-8";
        out.body =
            JsonText(NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)},
                                       {"items"_ns, Results(*s, OriginOf(r), r.param("s"))}}));
      });
  // The keyword is the rest of the path, "/" and all: the server has
  // already unescaped it.
  for (const char* pattern : {"/(hs|hd)/store/search/(.+)", "/(hs|hd)/search/(.+)"})
    service.route("GET", pattern, [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      if (r.matches.size() < 2 || r.matches[1].size() > kMaxKeywordBytes) {
        out.status = 404;
        return;
      }
      const std::string& keyword = r.matches[1];
      out.contentType = "text/html; charset=utf-8";
      auto items = Results(*s, OriginOf(r), keyword);
      const bool western = AccountRoutes::requestCookie(r, "is_western") == "true";
      out.body = ResultPage(keyword, items, r.matches[0] == "hd", western,
                            items->count() ? std::vector<std::string>{} : hintsFor(*s, keyword));
    });
}

void setHotWords(ServiceCore& service, const std::vector<std::string>& words) {
  SetWords(service, kHot, words);
}
void setStoreTitles(ServiceCore& service, const std::vector<std::string>& titles) {
  SetWords(service, kTitle, titles);
}

std::vector<std::string> hintsFor(ServiceCore& service, const std::string& text) {
  std::vector<std::string> out;
  const std::string needle = folded(text);
  if (needle.empty() || text.size() > kMaxKeywordBytes) return out;
  auto take = [&](const std::string& t) {
    if (out.size() < kMaxHints && Holds(t, needle) &&
        std::find(out.begin(), out.end(), t) == out.end())
      out.push_back(t);
  };
  for (const auto& t : Words(service, kTitle)) take(t);
  const auto records = StoreBookRoutes::catalogRecords(service, "");
  for (const id& o : *records) {
    auto record = as<NSDictionary>(o);
    if (!record) continue;
    take(StringOf(record->objectForKey("title"_ns)));
    for (const auto& a : Authors(record)) take(a);
  }
  return out;
}

std::vector<std::string> hintQueries(ServiceCore& service) {
  std::lock_guard<std::mutex> hold(gQueriesMutex);
  auto it = Queries().find(&service);
  return it == Queries().end() ? std::vector<std::string>() : it->second;
}

std::string folded(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80 && (c <= ' ' || (c >= '!' && c <= '/') || (c >= ':' && c <= '@') ||
                     (c >= '[' && c <= '`') || (c >= '{' && c <= 0x7f)))
      continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  }
  return out;
}

}  // namespace StoreSearchRoutes
