// The account's discovery counters (wish list, favourites, read books,
// recommendations) and the read-books list's requests.
//
// The counters refresh from the service on forceAsyncDiscoverCount (the
// two list counts and the recommendation count answer 0 at once, without
// a request, while signed out) and the read count from the reading
// statistics on every "ReadingStatsChange"; each new value is announced on
// the main thread. Every POST carries the anti-forgery pair "_t"/"_c", the
// header "accept: application/json" and the account's cookies. Answers are
// JSON objects of at most kMaxAnswerBytes with an HTTP status below 400;
// a member of the wrong type counts as missing. Ids in a path keep only
// the unreserved characters of RFC 3986 (the rest percent-encoded), so an
// id cannot reshape the request. Main thread.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

class AccountManager;

inline constexpr NSConstantString DiscoverUserFavCountChangedNotification{"DiscoverUserFavCountChangedNotification"};
inline constexpr NSConstantString DiscoverUserRecommendCountChangedNotification{
    "DiscoverUserRecommendCountChangedNotification"};
inline constexpr NSConstantString DiscoverUserReadedCountChangedNotification{
    "DiscoverUserReadedCountChangedNotification"};

class DiscoverManager : public NSObject {
  NS_CLASS(DiscoverManager, NSObject)
 public:
  static constexpr NSUInteger kMaxAnswerBytes = 1u << 20;

  using CountBlock = std::function<void(NSInteger count)>;
  using ObjectBlock = std::function<void(const Ref<NSDictionary>& answer)>;
  using BoolBlock = std::function<void(bool ok)>;

  // Fills the account hub's discovery slot.
  static void registerWithAccountManager();
  static void registerMethods(NSMethodTable& t);

  Ref<DiscoverManager> initWithAccountManager(const Ref<AccountManager>& hub);
  ~DiscoverManager() override;

  void forceAsyncDiscoverCount();
  void asyncDiscoverCount_withComplete(NSUInteger type, CountBlock complete);
  void asyncRecommendCountWithComplete(CountBlock complete);
  void asyncReadedCount();
  void asyncGetReadedBookWithTimeStamp_completion(double timestamp, ObjectBlock completion);
  void asyncDeleteReadedBookWithId_completion(const Ref<NSString>& bookID, BoolBlock completion);
  void asyncGetBookUrlWithId_completion(const Ref<NSString>& bookID, ObjectBlock completion);
  void onNotifyReadingStatsChange(const Ref<NSNotification>& notification);

  long long wishCount() const { return discoverWishCount_; }
  long long favCount() const { return discoverFavCount_; }
  long long readedCount() const { return discountReadedCount_ > 0 ? discountReadedCount_ : 0; }
  long long recommendCount() const { return discountRecommendCount_; }
  Ref<AccountManager> accountManager() const { return accountManager_.lock(); }

  // How answers are read (status, body): the count of "total" when "result"
  // is 0 or missing, else 0; the answer when "result" is 0 or missing (or,
  // with resultRequired, only when it is 0); whether "result" is 0 or missing.
  static NSInteger countFromAnswer(int status, const Ref<NSData>& body);
  static Ref<NSDictionary> objectFromAnswer(int status, const Ref<NSData>& body, bool resultRequired);
  static bool successFromAnswer(int status, const Ref<NSData>& body);
  // The text with everything but RFC 3986's unreserved characters
  // percent-encoded (UTF-8).
  static Ref<NSString> escapedComponent(const Ref<NSString>& text);

 private:
  void post(const Ref<NSString>& path, const Ref<NSDictionary>& fields, std::function<void(int, Ref<NSData>)> done);
  long long discoverWishCount_ = 0;
  long long discoverFavCount_ = 0;
  long long discountReadedCount_ = -1;
  long long discountRecommendCount_ = 0;
  Weak<AccountManager> accountManager_;
};
