// The table of server URLs of the active environment: 0 production, 1
// internal test, 2 staging, 3 a custom base URL. The roots of the first
// three and the paths the service does not fix (start images, store
// channels) are settings of the main bundle's Info.plist; the custom base is
// the user default "serverCustomURL", and the environment in use the user
// default "serverURLConfig", read when the table is first made.
//
// Every URL is a full text; apiRoot ends with "/", serviceRoot is the same
// root without it. A root that is not set (or a custom base that is no
// absolute http or https URL with a host) gives nil for every entry.
// Readable from any thread.
#pragma once

#include <memory>
#include <mutex>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Foundation/Header/NSURL.h"
#include "Platform/Net/Header/NSURLConnection.h"

inline constexpr NSConstantString kServerURLConfigKey{"serverURLConfig"};
inline constexpr NSConstantString kServerCustomURLKey{"serverCustomURL"};
// Info.plist: an array of the three roots, and a dictionary of paths.
inline constexpr NSConstantString kServerRootsInfoKey{"SorvelServerRoots"};
inline constexpr NSConstantString kServerPathsInfoKey{"SorvelServerPaths"};

class QVServerURL : public NSObject {
  NS_CLASS(QVServerURL, NSObject)
 public:
  static constexpr NSInteger kProduction = 0;
  static constexpr NSInteger kInternalTest = 1;
  static constexpr NSInteger kStaging = 2;
  static constexpr NSInteger kCustom = 3;

  static Ref<QVServerURL> sharedInstance();
  // Drops the shared table; the next sharedInstance reads the defaults
  // again (a relaunch in tests).
  static void resetSharedInstance();

  Ref<QVServerURL> init();
  // Fills the table for the environment (an unknown number counts as
  // production) and stores the choice in "serverURLConfig".
  void setActiveConfig(NSInteger config);
  NSInteger activeConfig() const;

  Ref<NSString> apiRoot() const;
  Ref<NSString> serviceRoot() const;
  Ref<NSString> storeServer() const;     // apiRoot + "store/v0/"
  // The store pages: the hybrid page prefix (the site root), the service
  // domain (the root's host, lower case; the store page cookies are
  // host-only on it) and the public web site that share links point to
  // (Info.plist "SorvelPublicSite", else the site root).
  Ref<NSString> homepagePrefix() const;
  Ref<NSString> serviceDomain() const;
  Ref<NSString> publicSite() const;
  Ref<NSString> exchangeBookId() const;  // storeServer + "lib/exchange_id"
  // The user's favourites and cart: serviceRoot + "/store/v0/user/favourite"
  // (and "/add", "/remove"), "/store/v0/user/cart" (and "/add", "/remove").
  Ref<NSString> storeFavouriteList() const;
  Ref<NSString> storeAddFavouriteBook() const;
  Ref<NSString> storeRemoveFavouriteBook() const;
  Ref<NSString> storeShoppingCartList() const;
  Ref<NSString> storeShoppingAddToCart() const;
  Ref<NSString> storeShoppingRemoveFromCart() const;
  Ref<NSString> storeHotSearch() const;  // storeServer + "ios/search/hot"
  Ref<NSString> storeQueryHint() const;  // storeServer + "ios/query/hint"
  Ref<NSString> discoveryBookQuery() const;  // storeServer + "lib/query"
  // The rating and comment endpoints: apiRoot + "discover/user/comment/
  // get_book" and "discover/user/comment/book/create"; the comment
  // service's prefix, serviceRoot + "/comment/v0/".
  Ref<NSString> discoveryBookComment() const;
  Ref<NSString> discoveryCommentCreate() const;
  Ref<NSString> commentServerPerfix() const;
  // The user-card service: the Info.plist path "userCard", an absolute
  // http(s) URL as it stands or a path under apiRoot; nil when unset.
  Ref<NSString> userCardAPI() const;
  Ref<NSString> startImageAPI() const;
  Ref<NSString> storeTab() const;        // apiRoot + "hs/v0/ios/tabs"
  Ref<NSString> storeTabForPad() const;  // apiRoot + "hs/v0/velpad/tabs"
  Ref<NSString> storeChannelURLWithName(const Ref<NSString>& name) const;
  Ref<NSString> socialPrefix() const;      // serviceRoot + "/sns/v0/friends/"
  // The social endpoints: serviceRoot + "/sns/v0/friends/", "/sns/v0/feeds/"
  // or "/sns/v0/book/feeds/" and the path; the message box's reminders.
  Ref<NSString> socialFeedPrefix() const;      // serviceRoot + "/sns/v0/feeds/"
  Ref<NSString> socialBookFeedPrefix() const;  // serviceRoot + "/sns/v0/book/feeds/"
  Ref<NSString> socialAddFriend() const;  // "add"
  Ref<NSString> socialRemoveFriend() const;  // "remove"
  Ref<NSString> socialAcceptFriend() const;  // "accept"
  Ref<NSString> socialRefuseFriend() const;  // "refuse"
  Ref<NSString> socialGetFriends() const;  // "follower/get"
  Ref<NSString> socialPublishNote() const;  // "note/publish"
  Ref<NSString> socialPublishFavourites() const;  // "favourite/publish"
  Ref<NSString> socialPublishReadStat() const;  // "readstat/publish"
  Ref<NSString> socialGetAuthority() const;  // "authority/get"
  Ref<NSString> socialFriendNotes() const;  // "note/list"
  Ref<NSString> socialFrinedBookNote() const;  // "note/get"
  Ref<NSString> socialFriendFavourites() const;  // "favourite/get"
  Ref<NSString> socialFriendReadStat() const;  // "readstat/get"
  Ref<NSString> friendSummary() const;  // "summary/get"
  Ref<NSString> friendGetFollowers() const;  // "follower/get"
  Ref<NSString> friendGetFollowings() const;  // "following/get"
  Ref<NSString> friendGetVips() const;  // "vip/list"
  Ref<NSString> friendGetVipRecommendations() const;  // "vip/recommend"
  Ref<NSString> friendVerifyVkId() const;  // "verify"
  Ref<NSString> friendFollow() const;  // "follow"
  Ref<NSString> friendUnfollow() const;  // "unfollow"
  Ref<NSString> feedOwn() const;  // feeds "own"
  Ref<NSString> feedGet() const;  // feeds "get"
  Ref<NSString> feedSummary() const;  // feeds "summary/get"
  Ref<NSString> feedTopComments() const;  // feeds "top_comments/get"
  Ref<NSString> feedReply() const;  // feeds "reply/get"
  Ref<NSString> feedVoterGet() const;  // feeds "voter/get"
  Ref<NSString> feedAdd() const;  // feeds "note/add"
  Ref<NSString> feedAddBook() const;  // feeds "book/add"
  Ref<NSString> feedGetWithBook() const;  // book feeds "get"
  Ref<NSString> messageBoxRemindAPI() const;  // serviceRoot + "/message/v0/box/remind"
  Ref<NSString> messageBoxCountAPI() const;   // ... + "/unread_count"
  Ref<NSString> pushServerPerfix() const;  // serviceRoot + "/push/v0"
  Ref<NSString> reportBug() const;         // serviceRoot + "/sync/report_bug/book"
  Ref<NSString> progressServerSorvel() const;
  Ref<NSString> progressServerLocal() const;
  Ref<NSString> readingDataServerSorvel() const;
  Ref<NSString> readingDataServerLocal() const;
  Ref<NSString> readingNoteSummaryServerSorvel() const;
  Ref<NSString> readingNoteSummaryServerLocal() const;
  // The account endpoints: apiRoot + "account/v0/" + register, login,
  // anonymous, logout, token.
  Ref<NSString> accountRegister() const;
  Ref<NSString> accountLogin() const;
  Ref<NSString> accountAnonymous() const;
  Ref<NSString> accountLogout() const;
  Ref<NSString> accountToken() const;
  // apiRoot + "account/v0/passport/login": a passport user name.
  Ref<NSString> accountPassportLogin() const;
  // apiRoot + "account/v0/passport/profile": the passport user's profile.
  Ref<NSString> accountPassportProfile() const;
  // The cloud shelf's sync endpoints: serviceRoot + "/sync/shelf",
  // "/sync/history", "/sync/group/history".
  Ref<NSString> cloudShelfSyncData() const;
  Ref<NSString> cloudShelfSyncHistory() const;
  Ref<NSString> cloudShelfGroupHistory() const;
  // serviceRoot + "/vkc/drv/v2": the passport's cloud file service.
  Ref<NSString> drvRoot() const;
  // Serials: the serial API root (storeServer + "fiction"), its detail
  // ("fiction/detail/ID"), the chapter link and the batch update check.
  Ref<NSString> ficationRoot() const;
  Ref<NSString> ficationDetail(const Ref<NSString>& fictionID) const;
  Ref<NSString> ficationLink() const;
  Ref<NSString> storeFictionBatchCheckUpdate() const;

  // Whether the URL is on the active environment's origin (scheme, host
  // and port alike): only there do the app's cookies and web API belong.
  bool isServerURL(const Ref<NSURL>& url) const;
  // A web view's load to refuse: a POST to this origin asked while a page of
  // another origin is shown (a foreign form aimed at the service, which
  // would carry the reader's cookies). shown is the view's request when
  // asked; the app's own load is that request itself.
  bool isForeignPostToServer(const Ref<NSURLRequest>& request, const Ref<NSURLRequest>& shown) const;

  // A public environment (production or staging), not a test one.
  bool isOnlineServer() const;
  // Store payment endpoints under storeServer.
  Ref<NSString> storeCreateOrder() const;  // "order/create"
  Ref<NSString> storeVerifyIAP() const;    // "payment/iap_verify"
  Ref<NSString> rechargeTiers() const;     // "payment/iap/tiers"
  Ref<NSString> rechargeBalance() const;   // "payment/ios/assets"
  Ref<NSString> rechargeWithIOS6Receipt() const;  // "payment/iap/recharge6"
  Ref<NSString> rechargeWithIOS7Receipt() const;  // "payment/iap/recharge7"
  Ref<NSString> rechargeBillCheck() const;        // "payment/iap/bill_check"
  Ref<NSString> storeCreateFictionOrder() const;  // "payment/fiction/create"
  // apiRoot + "hs/user/assets": the balance-detail page.
  Ref<NSString> velcoinDetail() const;
  // serviceRoot + "/store/v0/coupon/list".
  Ref<NSString> storeCouponList() const;
  // The event collector: serviceRoot + "/v0/collect".
  Ref<NSString> logAPI() const;

 private:
  struct Table;
  std::shared_ptr<const Table> table() const;
  mutable std::mutex mutex_;
  mutable std::shared_ptr<const Table> table_;  // made on first use
  NSInteger config_ = kProduction;
};
