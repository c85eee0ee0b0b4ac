// The process-wide cache of user cards: a user id's card from the user-card
// service (its own keys, "userId", "nickName", "velchatIcon" and others)
// with "user_id", "nick" and "icon" added. Cards are kept kCardLifetime
// seconds; fetchUserCards_error answers the cached ones and asks the
// service for the rest, kBatch ids a request (GET <userCardAPI>?ids=a,b,
// each id percent-encoded; answer {"result": "ok", "data": {"list": [...]}}
// of at most kMaxAnswerBytes). A card without a "userId" is dropped. Any
// thread; the cache has its own lock.
#pragma once

#include <functional>
#include <map>
#include <mutex>

#include "Platform/Foundation/Header/Foundation.h"

class UserCardManager : public NSObject {
  NS_CLASS(UserCardManager, NSObject)
 public:
  static constexpr NSUInteger kBatch = 20;
  static constexpr NSTimeInterval kCardLifetime = 3600;
  static constexpr NSUInteger kMaxAnswerBytes = 1u << 20;

  using CardsBlock = std::function<void(const Ref<NSArray>& cards)>;
  using ErrorBlock = std::function<void(const Ref<NSError>& error)>;

  static Ref<UserCardManager> sharedManager();
  // Fills the account hub's user-card slot with the shared cache.
  static void registerWithAccountManager();

  // Cards of the ids (texts or numbers), cached first, in the order found;
  // a failed batch fills *error and the cards gathered so far are answered.
  Ref<NSArray> fetchUserCards_error(const Ref<NSArray>& userIDs, Ref<NSError>* error);
  // The same on the cache's serial queue; the handlers run on the main queue.
  void fetchUserCards_complete_failed(const Ref<NSArray>& userIDs, CardsBlock complete, ErrorBlock failed);
  // The cached card, or nil; sends nothing.
  Ref<NSDictionary> getUserCardByUserId(const Ref<NSString>& userID);
  void removeCacheByUserId(const Ref<NSString>& userID);

  // How one answer is read: its cards, each with the added keys; nil for
  // an answer that is no success.
  static Ref<NSArray> cardsFromAnswer(int status, const Ref<NSData>& body);

 private:
  struct Entry {
    Ref<NSDictionary> card;
    double fetched = 0;
  };
  void dropOverdue(double now);
  std::mutex mutex_;
  std::map<std::string, Entry> cache_;
};
