#include "Service/Core/Header/StorePageRoutes.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/DiscoverRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Service/Core/Header/UserListRoutes.h"
#include "Service/Core/Source/RouteGuard.h"

namespace StorePageRoutes {
namespace {

// The pages write much markup; the short name keeps it readable.
constexpr auto Html = route_guard::HtmlEscaped;

// A cookie value decoded once; the app encodes the reader's name twice.
std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

// A JSON value safe inside a script element: no markup characters or
// single quotes left bare (it never goes into an attribute).
std::string Js(const id& value) {
  auto data = NSJSONSerialization::dataWithJSONObject_options_error(
      value ? value : NSNull::null(), NSJSONWritingSortedKeys | NSJSONWritingFragmentsAllowed,
      nullptr);
  return route_guard::EscapedJSON(
      data ? std::string_view(static_cast<const char*>(data->bytes()), data->length()) : "null",
      true);
}
std::string Js(const std::string& s) { return Js(NSString::fromUTF8(s)); }

std::string Field(const Ref<NSDictionary>& book, const char* key) {
  auto v = book ? book->objectForKey(NSString::fromUTF8(key)) : nullptr;
  if (auto s = as<NSString>(v)) return s->utf8();
  if (auto n = as<NSNumber>(v)) return n->stringValue()->utf8();
  return {};
}

Ref<NSDictionary> JsonObjectOf(const std::string& text) {
  auto data = NSData::dataWithBytes_length(text.data(), text.size());
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
}

// A book's price is in currency units, as the purchase tasks read it.
double Price(const Ref<NSDictionary>& book) {
  auto n = book ? as<NSNumber>(book->objectForKey("price"_ns)) : nullptr;
  const double units = n ? n->doubleValue() : 0;
  return std::isfinite(units) && units > 0 ? units : 0;
}

struct Page {
  bool western = false, pad = false, signedIn = false;
  std::string name, token;
  const char* t(const char* zh, const char* en) const { return western ? en : zh; }
  std::string price(const Ref<NSDictionary>& book) const {
    const long long cents = std::llround(Price(book) * 100);
    if (cents <= 0) return t("免费", "Free");
    char buf[32];
    std::snprintf(buf, sizeof buf, "\xC2\xA5%lld.%02lld", cents / 100, cents % 100);
    return buf;
  }
};

Page PageOf(const LocalHTTPRequest& r, bool pad) {
  Page p;
  p.pad = pad;
  p.western = AccountRoutes::requestCookie(r, "is_western") == "true";
  // The app encodes the name twice; the cookie reader undoes the first.
  p.name = PercentDecode(AccountRoutes::requestCookie(r, "user_name"));
  p.signedIn = !AccountRoutes::requestCookie(r, "token").empty();
  p.token = AccountRoutes::requestCookie(r, "token");
  return p;
}

const char* kStyle = R"CSS(
body { margin: 0; padding: 0; background-color: #f4f1ea; color: #333333; font-size: 14px; }
.hero { background-color: #2f5d8a; color: #ffffff; padding: 14px 16px 12px 16px; }
.hero h1 { font-size: 21px; margin: 0; font-weight: bold; }
.hero p { font-size: 13px; margin: 4px 0 0 0; color: #dbe6f1; }
.sec { background-color: #ffffff; margin: 8px 0 0 0; padding: 10px 10px 12px 10px; }
.sec h2 { font-size: 16px; margin: 0 0 8px 0; padding: 0 0 0 8px; border-left: 4px solid #d9653b; }
table.strip { width: 100%; border-collapse: collapse; }
table.strip td { text-align: center; padding: 8px 2px; font-size: 14px; color: #2f5d8a;
  background-color: #eef3f8; border: 2px solid #ffffff; }
table.grid { width: 100%; border-collapse: collapse; }
table.grid td { vertical-align: top; text-align: center; padding: 4px 2px 8px 2px; }
img.cover { width: 86px; height: 120px; border: 1px solid #d8d2c4; }
img.big { width: 110px; height: 154px; border: 1px solid #d8d2c4; }
img.small { width: 54px; height: 76px; border: 1px solid #d8d2c4; }
.plain { width: 86px; height: 120px; background-color: #c8a46a; color: #ffffff; font-size: 13px;
  margin: 0 auto; padding: 0 4px; text-align: center; }
.plain.big { width: 110px; height: 154px; font-size: 15px; }
.plain.small { width: 54px; height: 76px; font-size: 10px; padding: 0 2px; }
.bt { font-size: 13px; font-weight: bold; color: #222222; margin: 4px 0 0 0; }
.au { font-size: 11px; color: #8a8a8a; margin: 2px 0 0 0; }
.pr { font-size: 12px; color: #d9653b; margin: 2px 0 0 0; }
.sum { font-size: 13px; color: #555555; margin: 6px 0 0 0; }
table.row { width: 100%; border-collapse: collapse; }
table.row td { vertical-align: top; padding: 6px 4px; border-bottom: 1px solid #eeeae0; }
table.buttons { width: 100%; border-collapse: collapse; }
table.buttons td { text-align: center; padding: 9px 2px; font-size: 14px; color: #ffffff;
  background-color: #2f5d8a; border: 3px solid #ffffff; }
table.buttons td.main { background-color: #d9653b; }
table.buttons td.soft { background-color: #e9eef4; color: #2f5d8a; }
.state { font-size: 12px; color: #2f7a4a; margin: 6px 0 0 0; }
.reply { font-size: 13px; color: #444444; padding: 6px 0; border-bottom: 1px solid #eeeae0; }
.foot { font-size: 11px; color: #a39e92; text-align: center; padding: 14px 0 18px 0; }
)CSS";

// What every page's script starts with: the bridge, guarded (a page seen
// outside the app has none), and the openers.
const char* kScript = R"JS(
function hasQv() { return typeof window.Qv == 'object'; }
function openPage(url, title) {
  if (hasQv()) Qv.open(JSON.stringify({url: url, title: title}));
}
// Books and channels are under the pages' root, wherever the page is.
function openBook(id, title) { openPage(pageRoot + 'book/0?source=1&source_id=' + id, title); }
function openChannel(name, title) { openPage(pageRoot + 'channel/' + name, title); }
// A serial opens once its first chapter is on the device.
function readSerial(id, first) {
  if (!hasQv()) return;
  if (first) Qv.downloadSerialChapters(JSON.stringify({bookUuid: id, chapters: [first]}));
  var tries = 0;
  (function poll() {
    var q = {};
    try { q = JSON.parse(Qv.queryBook(id) || '{}'); } catch (e) { q = {}; }
    if ((q.download || (q.shelf && q.shelf.bookState == 'PULLING')) && ++tries < 100) { setTimeout(poll, 200); return; }
    Qv.readBook(JSON.stringify({msgid: 'read', params: {fictionId: id}}));
  })();
}
function toast(text) { if (hasQv()) Qv.showToast(text); }
var handlers = {};
window['com.sorvel.fiction.handleMessage'] = function(m) {
  var f = handlers[m.msgid] || handlers[m.type];
  if (f) f(m.data, m);
};
)JS";

std::string Head(const Page& p, const std::string& title) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + Html(title) +
         "</title><style>" + kStyle +
         "</style><script src=\"/__sorvel_appapi/_hybrid_api.js\"></script><script>var pageRoot = "
         "'" +
         (p.pad ? "/hd/" : "/hs/") + "';" + kScript + "</script></head><body" +
         std::string(p.pad ? " class=\"pad\"" : "") + ">";
}

std::string Cover(const Ref<NSDictionary>& book, const char* cls) {
  const std::string cover = Field(book, "cover");
  if (!cover.empty())
    return "<img class=\"" + std::string(cls) + "\" src=\"" + Html(cover) + "\" alt=\"\">";
  return "<div class=\"plain " + std::string(cls) + "\"><br>" + Html(Field(book, "title")) +
         "</div>";
}

// What a tap on an element does is in its data attributes, wired by the
// script at the end of every page: a book, a channel, a page or a function.
std::string OpenCall(const Ref<NSDictionary>& book) {
  return "data-book=\"" + Html(Field(book, "id")) + "\" data-title=\"" +
         Html(Field(book, "title")) + "\"";
}
std::string Tap(const char* fn) { return std::string("data-fn=\"") + fn + "\""; }
std::string PageTap(const std::string& path, const std::string& title) {
  return "data-page=\"" + Html(path) + "\" data-title=\"" + Html(title) + "\"";
}

std::string Grid(const Page& p, const Ref<NSArray>& books) {
  const NSUInteger columns = p.pad ? 6 : 3;
  std::string out = "<table class=\"grid\">";
  for (NSUInteger i = 0; i < books->count(); i += columns) {
    out += "<tr>";
    for (NSUInteger j = i; j < i + columns; ++j) {
      auto b = j < books->count() ? as<NSDictionary>(books->objectAtIndex(j)) : nullptr;
      const std::string width = " width=\"" + std::to_string(100 / columns) + "%\"";
      if (!b) {
        out += "<td" + width + "></td>";
        continue;
      }
      out += "<td" + width + " id=\"book-" + Html(Field(b, "id")) + "\" " + OpenCall(b) + ">" +
             Cover(b, "cover") + "<div class=\"bt\">" + Html(Field(b, "title")) +
             "</div><div class=\"au\">" + Html(Field(b, "authors")) + "</div><div class=\"pr\">" +
             Html(p.price(b)) + "</div></td>";
    }
    out += "</tr>";
  }
  return out + "</table>";
}

std::string Rows(const Page& p, const Ref<NSArray>& books, bool withSummary) {
  std::string out = "<table class=\"row\">";
  for (const id& o : *books) {
    auto b = as<NSDictionary>(o);
    if (!b) continue;
    std::string summary = Field(b, "summary");
    if (summary.size() > 240) summary = summary.substr(0, 240) + "...";
    out +=
        "<tr id=\"book-" + Html(Field(b, "id")) + "\" " + OpenCall(b) + "><td width=\"64\">" +
        Cover(b, "small") + "</td><td><div class=\"bt\">" + Html(Field(b, "title")) +
        "</div><div class=\"au\">" + Html(Field(b, "authors")) + "</div><div class=\"pr\">" +
        Html(p.price(b)) + "</div>" +
        (withSummary && !summary.empty() ? "<div class=\"sum\">" + Html(summary) + "</div>" : "") +
        "</td></tr>";
  }
  return out + "</table>";
}

const char* kWiring = R"JS(
(function() {
  var all = document.querySelectorAll('[data-book], [data-page], [data-fn], [data-serial]');
  for (var i = 0; i < all.length; i++) (function(e) {
    e.addEventListener('click', function() {
      var book = e.getAttribute('data-book'), page = e.getAttribute('data-page'), fn = e.getAttribute('data-fn');
      var serial = e.getAttribute('data-serial');
      if (serial) readSerial(serial, e.getAttribute('data-first'));
      else if (book) openBook(book, e.getAttribute('data-title'));
      else if (page) openPage(page, e.getAttribute('data-title'));
      else if (fn && typeof window[fn] == 'function') window[fn]();
    });
  })(all[i]);
})();
)JS";

std::string Foot(const Page& p) {
  return std::string("<div class=\"foot\">") +
         p.t("Sorvel 书城 · 本地书库", "Sorvel Store · local catalog") + "</div><script>" +
         kWiring + "</script></body></html>";
}

// The serials on sale, each row opening the serial to read (at its first
// chapter, which is free).
std::string Serials(ServiceCore& s, const Page& p) {
  std::string rows;
  for (const auto& fictionID : SerialRoutes::serialIDs(s)) {
    auto answer = JsonObjectOf(SerialRoutes::detail(s, fictionID));
    auto item = answer ? as<NSDictionary>(answer->objectForKey("item"_ns)) : nullptr;
    if (!item) continue;
    auto count = as<NSNumber>(item->objectForKey("chapter_count"_ns));
    auto toc = as<NSArray>(item->objectForKey("toc"_ns));
    auto first = toc && toc->count() ? as<NSDictionary>(toc->objectAtIndex(0)) : nullptr;
    const std::string chapters = std::to_string(count ? count->longLongValue() : 0);
    rows += "<tr id=\"serial-" + Html(fictionID) + "\" data-serial=\"" + Html(fictionID) +
            "\" data-first=\"" + Html(Field(first, "chapter_id")) + "\"><td width=\"64\">" +
            Cover(item, "small") + "</td><td><div class=\"bt\">" + Html(Field(item, "title")) +
            "</div><div class=\"au\">" +
            (p.western ? chapters + " chapters, the first free"
                       : "共 " + chapters + " 章，第一章免费") +
            "</div></td></tr>";
  }
  if (rows.empty()) return {};
  return std::string("<div class=\"sec\" id=\"serials\"><h2>") + p.t("连载", "Serials") +
         "</h2><table class=\"row\">" + rows + "</table></div>";
}

std::string Market(ServiceCore& s, const LocalHTTPRequest& r, bool pad) {
  const Page p = PageOf(r, pad);
  auto books = StoreBookRoutes::catalogRecords(s, "http://" + r.header("host"));
  std::string html = Head(p, p.t("书城", "Store"));
  const std::string hello = p.name.empty() ? p.t("欢迎来到书城", "Welcome to the store")
                                           : std::string(p.t("你好，", "Hello, ")) + p.name;
  html += "<div class=\"hero\"><h1>" + std::string(p.t("Sorvel 书城", "Sorvel Store")) +
          "</h1><p id=\"hello\">" + Html(hello) + "</p></div>";
  html += std::string("<div class=\"sec\"><table class=\"strip\"><tr>") +
          "<td width=\"33%\" id=\"ch-free\" " + PageTap("channel/free", p.t("免费", "Free")) + ">" +
          p.t("免费", "Free") + "</td><td width=\"33%\" id=\"ch-new\" " +
          PageTap("channel/new", p.t("新书", "New")) + ">" + p.t("新书", "New") +
          "</td><td width=\"33%\" id=\"ch-all\" " + Tap("openChannels") + ">" +
          p.t("频道", "Channels") + "</td></tr></table></div>";
  if (p.signedIn)
    html += std::string("<div class=\"sec\" id=\"personal\"><h2>") + p.t("我的", "Mine") +
            "</h2><table class=\"strip\"><tr><td width=\"50%\" " +
            PageTap("channel/purchased", p.t("已购", "Bought")) + ">" + p.t("已购", "Bought") +
            "</td><td width=\"50%\" " + PageTap("user/wish", p.t("想读", "Wish list")) + ">" +
            p.t("想读", "Wish list") + "</td></tr></table></div>";
  if (books->count()) {
    auto first = as<NSDictionary>(books->objectAtIndex(0));
    std::string summary = Field(first, "summary");
    if (summary.size() > 200) summary = summary.substr(0, 200) + "...";
    html += std::string("<div class=\"sec\"><h2>") + p.t("编辑推荐", "Editors' pick") +
            "</h2><table class=\"row\"><tr id=\"featured\" " + OpenCall(first) +
            "><td width=\"120\">" + Cover(first, "big") + "</td><td><div class=\"bt\">" +
            Html(Field(first, "title")) + "</div><div class=\"au\">" +
            Html(Field(first, "authors")) + "</div><div class=\"pr\">" + Html(p.price(first)) +
            "</div><div class=\"sum\">" + Html(summary) + "</div></td></tr></table></div>";
  }
  html += std::string("<div class=\"sec\"><h2>") + p.t("全部图书", "All books") + "</h2>" +
          Grid(p, books) + "</div>";
  html += Serials(s, p);
  html += std::string(
              "<script>function openChannels() { if (hasQv()) "
              "Qv.openMultiPages(JSON.stringify({data: [") +
          "{url: 'channel/free', title: " + Js(p.t("免费", "Free")) +
          "}, {url: 'channel/new', title: " + Js(p.t("新书", "New")) +
          "}, {url: 'channel/all', title: " + Js(p.t("全部", "All")) +
          "}], position: 0})); }</script>";
  return html + Foot(p);
}

std::string Feed(ServiceCore& s, const LocalHTTPRequest& r, bool pad) {
  const Page p = PageOf(r, pad);
  auto books = StoreBookRoutes::catalogRecords(s, "http://" + r.header("host"));
  auto newest = NSMutableArray::array();
  for (NSUInteger i = books->count(); i-- > 0 && newest->count() < 12;)
    newest->addObject(books->objectAtIndex(i));
  std::string html = Head(p, p.t("发现", "Discover"));
  html += "<div class=\"hero\"><h1>" + std::string(p.t("发现", "Discover")) + "</h1><p>" +
          p.t("读者们正在读的书", "What readers are reading") + "</p></div>";
  html += std::string("<div class=\"sec\"><h2>") + p.t("读者推荐", "Readers recommend") + "</h2>" +
          Rows(p, newest, true) + "</div>";
  return html + Foot(p);
}

std::string Channel(ServiceCore& s, const LocalHTTPRequest& r, bool pad, const std::string& name) {
  const Page p = PageOf(r, pad);
  const bool bought = name == "purchased";
  const std::string title = name == "free"  ? p.t("免费好书", "Free books")
                            : name == "new" ? p.t("新书上架", "New arrivals")
                            : bought        ? p.t("已购图书", "Bought books")
                                            : p.t("全部图书", "All books");
  std::string html = Head(p, title);
  html += "<div class=\"sec\"><h2>" + Html(title) + "</h2>";
  auto note = [&](const char* zh, const char* en) {
    return html + "<p class=\"sum\" id=\"empty\">" + p.t(zh, en) + "</p></div>" + Foot(p);
  };
  // The bought shelf is the buyer's own: nobody's without a session.
  const std::string buyer = bought ? PurchaseRoutes::buyerAccount(s, r) : "";
  if (bought && buyer.empty())
    return note("登录后就能看到这里的书。", "Sign in to see your books here.");
  auto books = StoreBookRoutes::catalogRecords(s, "http://" + r.header("host"));
  auto chosen = NSMutableArray::array();
  for (NSUInteger i = 0; i < books->count(); ++i) {
    auto b = as<NSDictionary>(books->objectAtIndex(i));
    if (name == "free" && Price(b) > 0) continue;
    if (name == "new" && i + 6 < books->count()) continue;
    if (bought && !PurchaseRoutes::holdsBook(s, buyer, Field(b, "id"))) continue;
    chosen->addObject(b);
  }
  if (!chosen->count())
    return bought ? note("还没有买过书。", "No books bought yet.")
                  : note("这里还没有书。", "No books here yet.");
  return html + Rows(p, chosen, false) + "</div>" + Foot(p);
}

// What the book page knows of the reader's copy: sold to them (or free),
// offered for sale, and the sample a reader who has not bought it may read.
struct Copy {
  bool forSale = false, owned = false;
  std::string sample;
};

std::string Stars(int score) {
  std::string out;
  for (int i = 1; i <= 5; ++i) out += i <= score ? "\xE2\x98\x85" : "\xE2\x98\x86";
  return out;
}

std::string ReviewMarkup(const DiscoverRoutes::Review& r) {
  return "<div class=\"reply\"><span class=\"pr\">" + Stars(r.score) + "</span>" +
         (r.title.empty() ? "" : " <b>" + Html(r.title) + "</b>") + "<br>" + Html(r.content) +
         "</div>";
}

std::string Detail(ServiceCore& s, const Page& p, const Ref<NSDictionary>& b, const Copy& copy) {
  const std::string id = Field(b, "id");
  // A reader reads what is theirs (bought or free) or the sample; a book
  // with neither is only bought or shelved.
  const bool readable = copy.owned || Price(b) <= 0 || !copy.sample.empty();
  std::string html = Head(p, Field(b, "title"));
  html += "<div class=\"sec\"><table class=\"row\"><tr><td width=\"120\">" + Cover(b, "big") +
          "</td><td><div class=\"bt\" id=\"title\">" + Html(Field(b, "title")) +
          "</div><div class=\"au\">" + Html(Field(b, "authors")) +
          "</div><div class=\"pr\" id=\"price\">" + Html(p.price(b)) +
          "</div><div class=\"state\" id=\"state\"></div><div class=\"state\" "
          "id=\"wallet\"></div></td></tr></table>";
  const std::string width = readable ? "33%" : "50%";
  html +=
      std::string("<table class=\"buttons\"><tr>") + "<td width=\"" + width +
      "\" class=\"main\" id=\"download\" " + Tap(copy.forSale ? "buy" : "download") + ">" +
      (copy.forSale ? std::string(p.t("购买 ", "Buy ")) + p.price(b)
                    : std::string(p.t("下载", "Download"))) +
      "</td><td width=\"" + width + "\" id=\"shelf\" " + Tap("shelve") + ">" +
      p.t("加入书架", "To shelf") + "</td>" +
      (readable
           ? std::string("<td width=\"33%\" id=\"read\" ") + Tap("readNow") + ">" +
                 (copy.owned || Price(b) <= 0 ? p.t("阅读", "Read") : p.t("试读", "Read sample")) +
                 "</td>"
           : std::string()) +
      "</tr></table><table class=\"buttons\"><tr><td width=\"33%\" class=\"soft\" id=\"share\" " +
      Tap("share") + ">" + p.t("分享", "Share") +
      "</td><td width=\"33%\" class=\"soft\" id=\"review\" " + Tap("review") + ">" +
      p.t("写书评", "Review") + "</td><td width=\"33%\" class=\"soft\" id=\"recommend\" " +
      Tap("recommend") + ">" + p.t("推荐", "Recommend") + "</td></tr></table>";
  if (p.signedIn)
    html +=
        std::string("<table class=\"buttons\"><tr><td width=\"50%\" class=\"soft\" id=\"wish\" ") +
        Tap("wish") + ">" + p.t("想读", "Want to read") +
        "</td><td width=\"50%\" class=\"soft\" id=\"cart\" " + Tap("toCart") + ">" +
        p.t("加入购物车", "Add to cart") + "</td></tr></table>";
  html += "</div>";
  const std::string summary = Field(b, "summary");
  html += std::string("<div class=\"sec\"><h2>") + p.t("内容简介", "About the book") +
          "</h2><div class=\"sum\">" +
          Html(summary.empty() ? p.t("暂无简介。", "No summary yet.") : summary) + "</div></div>";
  std::string reviews;
  for (const auto& r : DiscoverRoutes::reviews(s, id, 20)) reviews += ReviewMarkup(r);
  html +=
      std::string("<div class=\"sec\" id=\"reviews\"><h2>") + p.t("书评", "Reviews") +
      "</h2><div id=\"review-list\">" +
      (reviews.empty()
           ? std::string("<p class=\"sum\" id=\"no-reviews\">") +
                 p.t("还没有书评，来写第一篇吧。", "No reviews yet. Write the first one.") + "</p>"
           : reviews) +
      "</div></div>";
  html += std::string("<div class=\"sec\"><h2>") + p.t("读者回复", "Replies") +
          "</h2><div id=\"replies\"></div><table class=\"buttons\"><tr><td class=\"soft\" "
          "id=\"reply\" " +
          Tap("reply") + ">" + p.t("回复", "Reply") + "</td></tr></table></div>";
  // The shelf record's sample: the whole book once it is the reader's,
  // else the sample, never the file of a book not bought.
  const std::string trial = copy.owned || Price(b) <= 0 ? Field(b, "epub") : copy.sample;
  auto shelfRecord = NSDictionary::of({{"source"_ns, NSNumber::numberWithInt(1)},
                                       {"source_id"_ns, NSString::fromUTF8(id)},
                                       {"title"_ns, NSString::fromUTF8(Field(b, "title"))},
                                       {"authors"_ns, NSString::fromUTF8(Field(b, "authors"))},
                                       {"cover"_ns, NSString::fromUTF8(Field(b, "cover"))},
                                       {"revision"_ns, NSString::fromUTF8(Field(b, "revision"))},
                                       {"trial"_ns, NSString::fromUTF8(trial)},
                                       {"price"_ns, NSNumber::numberWithDouble(Price(b))}});
  html +=
      "<script>var bookID = " + Js(id) + "; var book = " + Js(shelfRecord) +
      "; var cost = " + std::to_string(std::llround(Price(b) * 100)) +
      "; var forSale = " + (copy.forSale ? "true" : "false") + "; var reviewKey = " +
      Js(p.token.empty() ? std::string() : DiscoverRoutes::reviewFormKey(s, p.token)) +
      "; var downloadText = " + Js(NSString::fromUTF8(p.t("下载", "Download"))) + "; var texts = " +
      Js(NSDictionary::of(
          {{"normal"_ns,
            NSString::fromUTF8(p.t("已在书架上，可以阅读", "On your shelf, ready to read"))},
           {"sample"_ns,
            NSString::fromUTF8(p.t("试读本已在书架上", "The sample is on your shelf"))},
           {"read"_ns, NSString::fromUTF8(p.t("阅读", "Read"))},
           {"buyTitle"_ns, NSString::fromUTF8(p.t("用阅豆购买", "Buy with reading coins"))},
           {"price"_ns, NSString::fromUTF8(p.t("价格：", "Price: "))},
           {"balance"_ns, NSString::fromUTF8(p.t("余额：", "Balance: "))},
           {"unit"_ns, NSString::fromUTF8(p.t("阅豆", " coins"))},
           {"buy"_ns, NSString::fromUTF8(p.t("购买", "Buy"))},
           {"cancel"_ns, NSString::fromUTF8(p.t("取消", "Cancel"))},
           {"pulling"_ns, NSString::fromUTF8(p.t("正在下载…", "Downloading..."))},
           {"none"_ns, NSString::fromUTF8(p.t("还没有下载", "Not downloaded yet"))},
           {"added"_ns, NSString::fromUTF8(p.t("已加入书架", "Added to your shelf"))},
           {"failed"_ns,
            NSString::fromUTF8(p.t("没有成功，请再试一次", "That did not work, try again"))},
           {"signIn"_ns, NSString::fromUTF8(p.t("登录后才能写书评", "Sign in to write a review"))},
           {"reviewed"_ns, NSString::fromUTF8(p.t("书评已发表", "Your review is published"))},
           {"wished"_ns, NSString::fromUTF8(p.t("已加入想读", "Added to your wish list"))},
           {"carted"_ns, NSString::fromUTF8(p.t("已加入购物车", "Added to your cart"))},
           {"hint"_ns, NSString::fromUTF8(p.t("说点什么吧", "Say something"))},
           {"send"_ns, NSString::fromUTF8(p.t("发送", "Send"))}})) +
      ";" + R"JS(
function copyOf() {
  var q = {};
  try { q = JSON.parse(Qv.queryBook(bookID) || '{}'); } catch (e) { q = {}; }
  return q;
}
// A download under way (a finished or failed one stays in the answer: a
// poll on it alone would run on for minutes).
function inFlight(q) {
  return (q.download && q.download.state == 'RUNNING') || (q.shelf && q.shelf.bookState == 'PULLING');
}
function showState() {
  if (!hasQv()) return;
  var q = copyOf();
  var s = q.shelf ? q.shelf.bookState : '', sample = q.shelf && q.shelf.bookType == 'TRIAL';
  document.getElementById('state').innerHTML = s == 'NORMAL' ? (sample ? texts.sample : texts.normal)
      : s == 'PULLING' ? texts.pulling : texts.none;
  // The whole book on the device: there is nothing left to download.
  if (s == 'NORMAL' && !sample && !forSale) {
    var button = document.getElementById('download');
    button.innerHTML = texts.read;
    button.setAttribute('data-fn', 'readNow');
    // One button reads it: the third one goes, the other two share its room.
    var read = document.getElementById('read');
    if (read) {
      read.parentNode.removeChild(read);
      button.setAttribute('width', '50%');
      document.getElementById('shelf').setAttribute('width', '50%');
    }
  }
}
function download() {
  if (hasQv()) Qv.downloadBook(JSON.stringify({msgid: 'download', params: {bookUuid: bookID}}));
}
// The page follows the download to its end, so the book is offered for
// reading once it is on the device.
function followDownload() {
  var tries = 0;
  (function poll() {
    showState();
    var q = copyOf();
    if (inFlight(q) && ++tries < 1200) setTimeout(poll, 500);
  })();
}
handlers['download'] = function(data) { if (!data || data.result != 0) toast(texts.failed); followDownload(); };
// Buying: the balance, a top-up through the App Store for what it lacks,
// the order paid from the balance, the purchased list, then the download.
function buy() { if (hasQv()) Qv.balance(JSON.stringify({msgid: 'balance'})); }
handlers['balance'] = function(data) {
  var have = data && typeof data.balance == 'number' ? data.balance : 0;
  if (have >= cost) confirmOrder(have);
  else Qv.recharge(JSON.stringify({msgid: 'topup', params: {value: cost - have}}));
};
// Paid from the balance: the reader confirms the price against it first (a
// top-up was confirmed on the App Store's sheet).
function coins(hundredths) { return (hundredths / 100).toFixed(2) + texts.unit; }
function confirmOrder(have) {
  Qv.confirm(JSON.stringify({msgid: 'confirm', confirm: texts.buy, params: {title: texts.buyTitle,
      prompt: book.title + '\n' + texts.price + coins(cost) + '    ' + texts.balance + coins(have), cancel: texts.cancel}}));
}
handlers['confirm'] = function(data) { if (data && data.operation == 1) order(); };
// The app shows its progress while it answers a top-up; the page hides it.
// No result is a sheet the reader closed (a failure has the app's own
// alert): nothing to say then.
handlers['topup'] = function(data) {
  Qv.showProgress(JSON.stringify({params: {show: 0}}));
  if (data && data.result == 0) order();
  else if (!data || data.result != 2) toast(texts.failed);
};
function order() {
  var x = new XMLHttpRequest();
  x.onload = function() {
    var a = {};
    try { a = JSON.parse(x.responseText); } catch (e) { a = {}; }
    if (a.result != 0 && a.result != 10008) return toast(texts.failed);
    if (typeof a.balance == 'number') document.getElementById('wallet').innerHTML = texts.balance + coins(a.balance);
    forSale = false;
    var button = document.getElementById('download');
    button.innerHTML = downloadText;
    button.setAttribute('data-fn', 'download');
    // Bought: what the third button reads is the whole book now.
    var read = document.getElementById('read');
    if (read) read.innerHTML = texts.read;
    Qv.updatePurchasedInfo(JSON.stringify({msgid: 'bought', params: {book: {bookUuid: bookID, orderUuid: a.order_uuid}}}));
  };
  x.onerror = function() { toast(texts.failed); };
  x.open('POST', '/store/v0/order/create');
  x.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');
  // Paid from the wallet the balance was read from: the app keeps which one.
  var sandbox = Qv.isSandBox() == 1;
  x.send('book_uuid=' + encodeURIComponent(bookID) + '&price=' + cost + '&payment_name=' +
      (sandbox ? 'DC_SANDBOX' : 'DC') + '&sandbox=' + (sandbox ? 1 : 0));
}
handlers['bought'] = function() { download(); };
function shelve() {
  if (!hasQv()) return;
  toast(Qv.addBookToBookshelf(JSON.stringify(book)) == 1 ? texts.added : texts.failed);
  showState();
}
// Reading opens the copy on the device; without one the app fetches it
// first (the whole book when it is the reader's, else the sample) and the
// page opens it once it has come.
function openToRead() { Qv.readBook(JSON.stringify({msgid: 'read', params: {bookUuid: bookID}})); }
function readNow() {
  if (!hasQv()) return;
  var q = copyOf();
  if (q.shelf && q.shelf.bookState == 'NORMAL') return openToRead();
  Qv.downloadBook(JSON.stringify({msgid: 'fetch', params: {bookUuid: bookID}}));
}
handlers['fetch'] = function() {
  var tries = 0;
  (function poll() {
    var q = copyOf(), s = q.shelf ? q.shelf.bookState : '';
    if (s == 'NORMAL') { showState(); return openToRead(); }
    if (inFlight(q) && ++tries < 150) { setTimeout(poll, 200); return; }
    toast(texts.failed);
    showState();
  })();
};
function share() {
  if (hasQv()) Qv.share(JSON.stringify({msgid: 'share', params: {title: book.title, summary: book.authors,
      url: location.href, book_ids: bookID}}));
}
function review() {
  if (!hasQv()) return;
  if (!reviewKey) return toast(texts.signIn);
  Qv.publishComment(JSON.stringify({msgid: 'review', params: {book_id: bookID, header: book.title, showTitle: true}}));
}
function stars(n) { var s = ''; for (var i = 1; i <= 5; i++) s += i <= n ? '\u2605' : '\u2606'; return s; }
function showReview(score, title, content) {
  var d = document.createElement('div');
  d.className = 'reply';
  var head = document.createElement('span');
  head.className = 'pr';
  head.appendChild(document.createTextNode(stars(score)));
  d.appendChild(head);
  if (title) {
    var b = document.createElement('b');
    b.appendChild(document.createTextNode(' ' + title));
    d.appendChild(b);
  }
  d.appendChild(document.createElement('br'));
  d.appendChild(document.createTextNode(content));
  var list = document.getElementById('review-list'), none = document.getElementById('no-reviews');
  if (none) list.removeChild(none);
  list.insertBefore(d, list.firstChild);
}
// The composer hands back what the reader wrote; the page posts it and
// shows it once stored, or the service's reason.
handlers['review'] = function(data) {
  if (!data || !data.operation) return;
  var x = new XMLHttpRequest();
  x.onload = function() {
    var a = {};
    try { a = JSON.parse(x.responseText); } catch (e) { a = {}; }
    if (a.result != 0) return toast(a.msg || texts.failed);
    showReview(data.score, data.title || '', data.content || '');
    toast(texts.reviewed);
  };
  x.onerror = function() { toast(texts.failed); };
  x.open('POST', '/store/v0/review/add');
  x.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');
  x.send('book_id=' + encodeURIComponent(bookID) + '&score=' + encodeURIComponent(data.score) +
      '&title=' + encodeURIComponent(data.title || '') + '&content=' + encodeURIComponent(data.content || '') +
      '&key=' + encodeURIComponent(reviewKey));
};
// The wish list and the cart: the service's list first, then the app's
// copy of it, so its counters follow.
function listAdd(list, done) {
  var x = new XMLHttpRequest();
  x.onload = function() {
    var a = {};
    try { a = JSON.parse(x.responseText); } catch (e) { a = {}; }
    if (a.result != 0) return toast(a.msg && list == 'cart' ? a.msg : texts.failed);
    toast(done);
    var app = new XMLHttpRequest();
    app.open('GET', '/__sorvel_appapi/store/' + list + '/add?book_id=' + encodeURIComponent(bookID));
    app.send();
  };
  x.onerror = function() { toast(texts.failed); };
  x.open('POST', '/store/v0/user/' + list + '/add');
  x.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');
  x.send('item=' + encodeURIComponent(bookID));
}
function wish() { listAdd('favourite', texts.wished); }
function toCart() { listAdd('cart', texts.carted); }
function recommend() { if (hasQv()) Qv.beginEditFeed(JSON.stringify({book_id: bookID, title: book.title})); }
function reply() {
  if (hasQv()) Qv.openInputView(JSON.stringify({msgid: 'reply', params: {hint: texts.hint, inputted: '', confirm: texts.send}}));
}
handlers['reply'] = function(data) {
  if (!data || data.operation != 1) return;
  var d = document.createElement('div');
  d.className = 'reply';
  d.appendChild(document.createTextNode(data.text));
  document.getElementById('replies').appendChild(d);
};
if (hasQv()) { Qv.setListener('wakeUp'); }
handlers['wakeUp'] = function() { showState(); };
showState();
)JS" + "</script>";
  return html + Foot(p);
}

// The feeds a reader collected (seeded as a list of feed ids) or every
// reader's book recommendations, newest first: each its book and words.
struct FeedRow {
  std::string user, bookID, words;
};

std::vector<FeedRow> Feeds(ServiceCore& s, const std::vector<std::string>& only, bool all) {
  std::vector<FeedRow> out;
  s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto row = [&](const Ref<SQLiteResultSet>& rs) {
      FeedRow f;
      const long long feedID = rs->longLongIntForColumnIndex(0);
      if (auto u = rs->stringForColumnIndex(1)) f.user = u->utf8();
      if (auto b = rs->stringForColumnIndex(2)) f.bookID = b->utf8();
      auto words = db->executeQuery(
          "SELECT value FROM social_feed_fields WHERE feed_id = ? AND name IN ('content', 'text', "
          "'summary')"
          " ORDER BY name LIMIT 1"_ns,
          NSNumber::numberWithLongLong(feedID));
      if (words && words->next())
        if (auto w = words->stringForColumnIndex(0)) f.words = w->utf8();
      out.push_back(std::move(f));
    };
    if (all) {
      auto rs = db->executeQuery(
          "SELECT id, user_id, book_id FROM social_feeds WHERE type = 2 AND book_id != '' ORDER BY id DESC LIMIT 50"_ns);
      while (rs && rs->next()) row(rs);
      return;
    }
    for (const auto& feedID : only) {
      auto rs = db->executeQuery("SELECT id, user_id, book_id FROM social_feeds WHERE id = ?"_ns,
                                 NSString::fromUTF8(feedID));
      if (rs && rs->next()) row(rs);
    }
  });
  return out;
}

// The signed-in reader's own pages: the wish list (the books marked
// 想读), the cart, the collected book lists and the recommended ones.
std::string UserPage(ServiceCore& s, const LocalHTTPRequest& r, bool pad, const std::string& kind) {
  const Page p = PageOf(r, pad);
  const std::string origin = "http://" + r.header("host");
  const bool wishList = kind == "wish", cart = kind == "cart", collected = kind == "feed_collect";
  const std::string title = wishList    ? p.t("想读的书", "Want to read")
                            : cart      ? p.t("购物车", "Cart")
                            : collected ? p.t("收藏的书单", "Collected book lists")
                                        : p.t("推荐书单", "Recommended book lists");
  // Opened from the app's menus, the page names itself in the top bar.
  std::string html = Head(p, title) + "<script>if (hasQv()) Qv.setTitle(" + Js(title) +
                     ");</script>" + "<div class=\"sec\"><h2>" + Html(title) + "</h2>";
  auto empty = [&](const char* zh, const char* en) {
    return std::string("<p class=\"sum\" id=\"empty\">") + p.t(zh, en) + "</p>";
  };
  const std::string user = AccountRoutes::signedInUser(s, r);
  if (user.empty() && kind != "feed")
    return html + empty("登录后就能看到这里的书。", "Sign in to see your books here.") + "</div>" +
           Foot(p);
  if (wishList || cart) {
    auto books = NSMutableArray::array();
    double total = 0;
    for (const auto& bookID : UserListRoutes::items(s, user, wishList ? "favourite" : "cart"))
      if (auto b = StoreBookRoutes::catalogRecord(s, bookID, origin)) {
        books->addObject(b);
        total += Price(b);
      }
    if (!books->count()) {
      html += wishList
                  ? empty("还没有想读的书。在书的页面点“想读”，它就会出现在这里。",
                          "No books yet. Tap \"Want to read\" on a book's page to keep it here.")
                  : empty("购物车是空的。", "Your cart is empty.");
    } else {
      html += "<div id=\"books\">" + Rows(p, books, false) + "</div>";
      if (cart) {
        auto priced = NSDictionary::of({{"price"_ns, NSNumber::numberWithDouble(total)}});
        html += "<div class=\"pr\" id=\"total\">" + std::string(p.t("合计：", "Total: ")) +
                Html(p.price(priced)) + "</div>";
      }
    }
    return html + "</div>" + Foot(p);
  }
  const auto feeds =
      Feeds(s, collected ? UserListRoutes::items(s, user, "feed") : std::vector<std::string>{},
            !collected);
  std::string rows;
  for (const auto& f : feeds) {
    auto b = StoreBookRoutes::catalogRecord(s, f.bookID, origin);
    if (!b) continue;
    rows +=
        "<tr id=\"book-" + Html(f.bookID) + "\" " + OpenCall(b) + "><td width=\"64\">" +
        Cover(b, "small") + "</td><td><div class=\"bt\">" + Html(Field(b, "title")) +
        "</div><div class=\"au\">" + Html(Field(b, "authors")) + "</div>" +
        (f.words.empty() ? "" : "<div class=\"sum\">" + Html(f.words.substr(0, 240)) + "</div>") +
        "</td></tr>";
  }
  html += rows.empty() ? (collected ? empty("还没有收藏的书单。", "No collected book lists yet.")
                                    : empty("还没有人推荐书单。", "No book lists recommended yet."))
                       : "<table class=\"row\" id=\"books\">" + rows + "</table>";
  return html + "</div>" + Foot(p);
}

void Serve(LocalHTTPResponse& out, std::string html) {
  out.contentType = "text/html; charset=utf-8";
  out.body = std::move(html);
}

}  // namespace

void install(ServiceCore& service) {
  ServiceCore* s = &service;
  service.route("GET", "/h([sd])/market", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    Serve(out, Market(*s, r, !r.matches.empty() && r.matches[0] == "d"));
  });
  service.route("GET", "/h([sd])/feed", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    Serve(out, Feed(*s, r, !r.matches.empty() && r.matches[0] == "d"));
  });
  service.route("GET", "/h([sd])/user/(wish|cart|feed_collect|feed)",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  if (r.matches.size() < 2) return;
                  Serve(out, UserPage(*s, r, r.matches[0] == "d", r.matches[1]));
                });
  service.route("GET", "/h([sd])/channel/([A-Za-z0-9_-]+)",
                [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  if (r.matches.size() < 2) return;
                  Serve(out, Channel(*s, r, r.matches[0] == "d", r.matches[1]));
                });
  service.route("GET", "/h([sd])/book/0", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    const Page p = PageOf(r, !r.matches.empty() && r.matches[0] == "d");
    const std::string bookID = r.param("source_id");
    auto book = bookID.size() <= 128
                    ? StoreBookRoutes::catalogRecord(*s, bookID, "http://" + r.header("host"))
                    : nullptr;
    // A book the catalog lacks is a page of its own: the web view shows an
    // error status as a failed load.
    if (!book) {
      Serve(out, Head(p, p.t("没有这本书", "No such book")) + "<div class=\"sec\"><h2>" +
                     p.t("没有这本书", "No such book") + "</h2></div>" + Foot(p));
      return;
    }
    // The buyer's own copy: a priced book not yet bought is offered for sale,
    // when there is a file to hand over once paid.
    const std::string buyer = PurchaseRoutes::buyerAccount(*s, r);
    std::string order;
    const bool owned = !buyer.empty() && PurchaseRoutes::hasBookPurchase(*s, buyer, bookID, &order);
    const bool deliverable = !Field(PurchaseRoutes::catalogBook(*s, bookID), "epub").empty();
    Copy copy;
    copy.owned = owned;
    copy.forSale = Price(book) > 0 && !owned && deliverable;
    copy.sample = Field(book, "trial");
    Serve(out, Detail(*s, p, book, copy));
  });
}

}  // namespace StorePageRoutes
