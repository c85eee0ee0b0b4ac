#include "Classes/Server/Header/QVServerURL.h"

#include <cctype>

#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSCharacterSet.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"

namespace {

// Unreserved characters (RFC 3986 2.3): a channel name cannot add path
// segments or a query.
Ref<NSCharacterSet> unreserved() {
  static const Ref<NSCharacterSet> set = NSCharacterSet::characterSetWithCharactersInString(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"_ns);
  return set;
}

// "scheme://host[:port]" lower-cased, or "" for a URL that is no absolute
// http or https URL with a host, or that carries a user.
std::string originOf(const Ref<NSURL>& url) {
  if (!url || !url->scheme() || !url->host() || url->user()) return {};
  std::string scheme = url->scheme()->lowercaseString()->utf8();
  if (scheme != "http" && scheme != "https") return {};
  std::string host = url->host()->lowercaseString()->utf8();
  if (host.empty()) return {};
  long port = url->port() ? url->port()->integerValue() : (scheme == "https" ? 443 : 80);
  return scheme + "://" + host + ":" + std::to_string(port);
}

// The root as "scheme://host[:port]/path/" when it is a usable base URL.
Ref<NSString> normalizedRoot(const Ref<NSString>& text) {
  if (!text || text->length() == 0) return nullptr;
  auto url = NSURL::URLWithString(text);
  if (originOf(url).empty() || url->query() || url->fragment()) return nullptr;
  return text->hasSuffix("/"_ns) ? text : text->stringByAppendingString("/"_ns);
}

Ref<NSString> infoRoot(NSInteger config) {
  auto roots = as<NSArray>(NSBundle::mainBundle()->objectForInfoDictionaryKey(kServerRootsInfoKey));
  if (!roots || config < 0 || static_cast<NSUInteger>(config) >= roots->count()) return nullptr;
  return as<NSString>(roots->objectAtIndex(static_cast<NSUInteger>(config)));
}

Ref<NSString> infoPath(const char* name) {
  auto paths = as<NSDictionary>(NSBundle::mainBundle()->objectForInfoDictionaryKey(kServerPathsInfoKey));
  return paths ? as<NSString>(paths->objectForKey(NSString::fromUTF8(name))) : nullptr;
}

std::mutex gSharedMutex;
Ref<QVServerURL> gShared;

}  // namespace

struct QVServerURL::Table {
  Ref<NSString> apiRoot;      // ends with "/"
  Ref<NSString> serviceRoot;  // without it
  std::string origin;
  Ref<NSString> startImagePath, storeChannelPath, userCardPath;
};

Ref<QVServerURL> QVServerURL::sharedInstance() {
  std::lock_guard<std::mutex> lock(gSharedMutex);
  if (!gShared) gShared = QVServerURL::new_();
  return gShared;
}

void QVServerURL::resetSharedInstance() {
  std::lock_guard<std::mutex> lock(gSharedMutex);
  gShared = nullptr;
}

Ref<QVServerURL> QVServerURL::init() {
  NSInteger config = NSUserDefaults::standardUserDefaults()->integerForKey(kServerURLConfigKey);
  std::lock_guard<std::mutex> lock(mutex_);
  config_ = config;
  table_ = nullptr;
  return self();
}

void QVServerURL::setActiveConfig(NSInteger config) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = config;
    table_ = nullptr;
  }
  NSUserDefaults::standardUserDefaults()->setInteger_forKey(config, kServerURLConfigKey);
}

NSInteger QVServerURL::activeConfig() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_;
}

std::shared_ptr<const QVServerURL::Table> QVServerURL::table() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (table_) return table_;
  auto t = std::make_shared<Table>();
  NSInteger config = config_;
  Ref<NSString> root;
  if (config == kCustom)
    root = normalizedRoot(NSUserDefaults::standardUserDefaults()->stringForKey(kServerCustomURLKey));
  else
    root = normalizedRoot(infoRoot(config >= kProduction && config <= kStaging ? config : kProduction));
  if (root) {
    t->apiRoot = root;
    t->serviceRoot = root->substringToIndex(root->length() - 1);
    t->origin = originOf(NSURL::URLWithString(root));
  }
  t->startImagePath = infoPath("startImage");
  t->storeChannelPath = infoPath("storeChannel");
  t->userCardPath = infoPath("userCard");
  table_ = t;
  return t;
}

namespace {
Ref<NSString> append(const Ref<NSString>& base, const char* path) {
  return base ? base->stringByAppendingString(NSString::fromUTF8(path)) : nullptr;
}
}  // namespace

Ref<NSString> QVServerURL::apiRoot() const { return table()->apiRoot; }
Ref<NSString> QVServerURL::serviceRoot() const { return table()->serviceRoot; }
Ref<NSString> QVServerURL::storeServer() const { return append(apiRoot(), "store/v0/"); }
Ref<NSString> QVServerURL::homepagePrefix() const { return apiRoot(); }
Ref<NSString> QVServerURL::serviceDomain() const {
  auto root = apiRoot();
  auto url = root ? NSURL::URLWithString(root) : nullptr;
  auto host = url ? url->host() : nullptr;
  return host ? host->lowercaseString() : nullptr;
}
Ref<NSString> QVServerURL::publicSite() const {
  auto site = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("SorvelPublicSite"_ns));
  if (site && site->length()) return site->hasSuffix("/"_ns) ? site : site->stringByAppendingString("/"_ns);
  return apiRoot();
}
Ref<NSString> QVServerURL::exchangeBookId() const { return append(storeServer(), "lib/exchange_id"); }
Ref<NSString> QVServerURL::storeFavouriteList() const { return append(serviceRoot(), "/store/v0/user/favourite"); }
Ref<NSString> QVServerURL::storeAddFavouriteBook() const { return append(storeFavouriteList(), "/add"); }
Ref<NSString> QVServerURL::storeRemoveFavouriteBook() const { return append(storeFavouriteList(), "/remove"); }
Ref<NSString> QVServerURL::storeShoppingCartList() const { return append(serviceRoot(), "/store/v0/user/cart"); }
Ref<NSString> QVServerURL::storeShoppingAddToCart() const { return append(storeShoppingCartList(), "/add"); }
Ref<NSString> QVServerURL::storeShoppingRemoveFromCart() const { return append(storeShoppingCartList(), "/remove"); }
Ref<NSString> QVServerURL::storeHotSearch() const { return append(storeServer(), "ios/search/hot"); }
Ref<NSString> QVServerURL::storeQueryHint() const { return append(storeServer(), "ios/query/hint"); }
Ref<NSString> QVServerURL::storeTab() const { return append(apiRoot(), "hs/v0/ios/tabs"); }
Ref<NSString> QVServerURL::storeTabForPad() const { return append(apiRoot(), "hs/v0/velpad/tabs"); }
Ref<NSString> QVServerURL::discoveryBookQuery() const { return append(storeServer(), "lib/query"); }
Ref<NSString> QVServerURL::discoveryBookComment() const { return append(apiRoot(), "discover/user/comment/get_book"); }
Ref<NSString> QVServerURL::discoveryCommentCreate() const {
  return append(apiRoot(), "discover/user/comment/book/create");
}
Ref<NSString> QVServerURL::commentServerPerfix() const { return append(serviceRoot(), "/comment/v0/"); }
Ref<NSString> QVServerURL::userCardAPI() const {
  auto t = table();
  if (!t->userCardPath || t->userCardPath->length() == 0) return nullptr;
  if (t->userCardPath->hasPrefix("http://"_ns) || t->userCardPath->hasPrefix("https://"_ns)) {
    auto url = NSURL::URLWithString(t->userCardPath);
    return url && url->host() ? t->userCardPath : nullptr;
  }
  return t->apiRoot ? t->apiRoot->stringByAppendingString(t->userCardPath) : nullptr;
}
Ref<NSString> QVServerURL::ficationRoot() const { return append(storeServer(), "fiction"); }
Ref<NSString> QVServerURL::ficationDetail(const Ref<NSString>& fictionID) const {
  if (!fictionID || fictionID->length() == 0) return nullptr;
  // The id is one path segment whatever it holds.
  std::string segment = "fiction/detail/";
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : fictionID->utf8()) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      segment.push_back(static_cast<char>(c));
    } else {
      segment.push_back('%');
      segment.push_back(hex[c >> 4]);
      segment.push_back(hex[c & 15]);
    }
  }
  return append(storeServer(), segment.c_str());
}
Ref<NSString> QVServerURL::ficationLink() const { return append(storeServer(), "fiction/link"); }
Ref<NSString> QVServerURL::storeFictionBatchCheckUpdate() const { return append(storeServer(), "fiction/check_update"); }

Ref<NSString> QVServerURL::startImageAPI() const {
  auto t = table();
  if (!t->apiRoot || !t->startImagePath) return nullptr;
  return t->apiRoot->stringByAppendingString(t->startImagePath);
}

Ref<NSString> QVServerURL::storeChannelURLWithName(const Ref<NSString>& name) const {
  auto t = table();
  if (!t->apiRoot || !t->storeChannelPath || !name || name->length() == 0) return nullptr;
  auto escaped = name->stringByAddingPercentEncodingWithAllowedCharacters(unreserved());
  if (!escaped) return nullptr;
  return t->apiRoot->stringByAppendingString(t->storeChannelPath)->stringByAppendingString(escaped);
}

Ref<NSString> QVServerURL::socialPrefix() const { return append(serviceRoot(), "/sns/v0/friends/"); }
Ref<NSString> QVServerURL::socialFeedPrefix() const { return append(serviceRoot(), "/sns/v0/feeds/"); }
Ref<NSString> QVServerURL::socialBookFeedPrefix() const { return append(serviceRoot(), "/sns/v0/book/feeds/"); }
Ref<NSString> QVServerURL::socialAddFriend() const { return append(socialPrefix(), "add"); }
Ref<NSString> QVServerURL::socialRemoveFriend() const { return append(socialPrefix(), "remove"); }
Ref<NSString> QVServerURL::socialAcceptFriend() const { return append(socialPrefix(), "accept"); }
Ref<NSString> QVServerURL::socialRefuseFriend() const { return append(socialPrefix(), "refuse"); }
Ref<NSString> QVServerURL::socialGetFriends() const { return append(socialPrefix(), "follower/get"); }
Ref<NSString> QVServerURL::socialPublishNote() const { return append(socialPrefix(), "note/publish"); }
Ref<NSString> QVServerURL::socialPublishFavourites() const { return append(socialPrefix(), "favourite/publish"); }
Ref<NSString> QVServerURL::socialPublishReadStat() const { return append(socialPrefix(), "readstat/publish"); }
Ref<NSString> QVServerURL::socialGetAuthority() const { return append(socialPrefix(), "authority/get"); }
Ref<NSString> QVServerURL::socialFriendNotes() const { return append(socialPrefix(), "note/list"); }
Ref<NSString> QVServerURL::socialFrinedBookNote() const { return append(socialPrefix(), "note/get"); }
Ref<NSString> QVServerURL::socialFriendFavourites() const { return append(socialPrefix(), "favourite/get"); }
Ref<NSString> QVServerURL::socialFriendReadStat() const { return append(socialPrefix(), "readstat/get"); }
Ref<NSString> QVServerURL::friendSummary() const { return append(socialPrefix(), "summary/get"); }
Ref<NSString> QVServerURL::friendGetFollowers() const { return append(socialPrefix(), "follower/get"); }
Ref<NSString> QVServerURL::friendGetFollowings() const { return append(socialPrefix(), "following/get"); }
Ref<NSString> QVServerURL::friendGetVips() const { return append(socialPrefix(), "vip/list"); }
Ref<NSString> QVServerURL::friendGetVipRecommendations() const { return append(socialPrefix(), "vip/recommend"); }
Ref<NSString> QVServerURL::friendVerifyVkId() const { return append(socialPrefix(), "verify"); }
Ref<NSString> QVServerURL::friendFollow() const { return append(socialPrefix(), "follow"); }
Ref<NSString> QVServerURL::friendUnfollow() const { return append(socialPrefix(), "unfollow"); }
Ref<NSString> QVServerURL::feedOwn() const { return append(socialFeedPrefix(), "own"); }
Ref<NSString> QVServerURL::feedGet() const { return append(socialFeedPrefix(), "get"); }
Ref<NSString> QVServerURL::feedSummary() const { return append(socialFeedPrefix(), "summary/get"); }
Ref<NSString> QVServerURL::feedTopComments() const { return append(socialFeedPrefix(), "top_comments/get"); }
Ref<NSString> QVServerURL::feedReply() const { return append(socialFeedPrefix(), "reply/get"); }
Ref<NSString> QVServerURL::feedVoterGet() const { return append(socialFeedPrefix(), "voter/get"); }
Ref<NSString> QVServerURL::feedAdd() const { return append(socialFeedPrefix(), "note/add"); }
Ref<NSString> QVServerURL::feedAddBook() const { return append(socialFeedPrefix(), "book/add"); }
Ref<NSString> QVServerURL::feedGetWithBook() const { return append(socialBookFeedPrefix(), "get"); }
Ref<NSString> QVServerURL::messageBoxRemindAPI() const { return append(serviceRoot(), "/message/v0/box/remind"); }
Ref<NSString> QVServerURL::messageBoxCountAPI() const { return append(serviceRoot(), "/message/v0/box/remind/unread_count"); }
Ref<NSString> QVServerURL::pushServerPerfix() const { return append(serviceRoot(), "/push/v0"); }
Ref<NSString> QVServerURL::reportBug() const { return append(serviceRoot(), "/sync/report_bug/book"); }
Ref<NSString> QVServerURL::progressServerSorvel() const {
  return append(serviceRoot(), "/sync/sorvel/progress_j");
}
Ref<NSString> QVServerURL::progressServerLocal() const {
  return append(serviceRoot(), "/sync/local/progress_j");
}
Ref<NSString> QVServerURL::readingDataServerSorvel() const { return append(serviceRoot(), "/sync/sorvel/note"); }
Ref<NSString> QVServerURL::readingDataServerLocal() const { return append(serviceRoot(), "/sync/local/note"); }
Ref<NSString> QVServerURL::readingNoteSummaryServerSorvel() const {
  return append(serviceRoot(), "/sync/sorvel/note_summary");
}
Ref<NSString> QVServerURL::readingNoteSummaryServerLocal() const {
  return append(serviceRoot(), "/sync/local/note_summary");
}
Ref<NSString> QVServerURL::accountRegister() const { return append(apiRoot(), "account/v0/register"); }
Ref<NSString> QVServerURL::accountLogin() const { return append(apiRoot(), "account/v0/login"); }
Ref<NSString> QVServerURL::accountPassportLogin() const { return append(apiRoot(), "account/v0/passport/login"); }
Ref<NSString> QVServerURL::accountPassportProfile() const {
  return append(apiRoot(), "account/v0/passport/profile");
}
Ref<NSString> QVServerURL::cloudShelfSyncData() const { return append(serviceRoot(), "/sync/shelf"); }
Ref<NSString> QVServerURL::cloudShelfSyncHistory() const { return append(serviceRoot(), "/sync/history"); }
Ref<NSString> QVServerURL::cloudShelfGroupHistory() const { return append(serviceRoot(), "/sync/group/history"); }
Ref<NSString> QVServerURL::drvRoot() const { return append(serviceRoot(), "/vkc/drv/v2"); }
Ref<NSString> QVServerURL::accountAnonymous() const { return append(apiRoot(), "account/v0/anonymous"); }
Ref<NSString> QVServerURL::accountLogout() const { return append(apiRoot(), "account/v0/logout"); }
Ref<NSString> QVServerURL::accountToken() const { return append(apiRoot(), "account/v0/token"); }

bool QVServerURL::isServerURL(const Ref<NSURL>& url) const {
  auto t = table();
  if (t->origin.empty()) return false;
  return originOf(url) == t->origin;
}

bool QVServerURL::isForeignPostToServer(const Ref<NSURLRequest>& request, const Ref<NSURLRequest>& shown) const {
  if (!request || !shown || shown == request) return false;
  auto method = request->HTTPMethod();
  if (!method || method->uppercaseString()->utf8() != "POST") return false;
  return isServerURL(request->URL()) && !isServerURL(shown->URL());
}

bool QVServerURL::isOnlineServer() const {
  // An unknown choice counts as production.
  NSInteger c = activeConfig();
  return c != kInternalTest && c != kCustom;
}
Ref<NSString> QVServerURL::storeCreateOrder() const { return append(storeServer(), "order/create"); }
Ref<NSString> QVServerURL::storeVerifyIAP() const { return append(storeServer(), "payment/iap_verify"); }
Ref<NSString> QVServerURL::rechargeTiers() const { return append(storeServer(), "payment/iap/tiers"); }
Ref<NSString> QVServerURL::rechargeBalance() const { return append(storeServer(), "payment/ios/assets"); }
Ref<NSString> QVServerURL::rechargeWithIOS6Receipt() const { return append(storeServer(), "payment/iap/recharge6"); }
Ref<NSString> QVServerURL::rechargeWithIOS7Receipt() const { return append(storeServer(), "payment/iap/recharge7"); }
Ref<NSString> QVServerURL::rechargeBillCheck() const { return append(storeServer(), "payment/iap/bill_check"); }
Ref<NSString> QVServerURL::storeCreateFictionOrder() const { return append(storeServer(), "payment/fiction/create"); }
Ref<NSString> QVServerURL::velcoinDetail() const { return append(apiRoot(), "hs/user/assets"); }
Ref<NSString> QVServerURL::storeCouponList() const {
  auto root = serviceRoot();
  return root ? root->stringByAppendingString("/store/v0/coupon/list"_ns) : nullptr;
}
Ref<NSString> QVServerURL::logAPI() const {
  auto root = serviceRoot();
  return root ? root->stringByAppendingString("/v0/collect"_ns) : nullptr;
}
