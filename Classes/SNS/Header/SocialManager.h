// The account's client of the service's social interface: friends and
// friend requests, the unread social messages and new followers, the
// user's summary, privacy and publishing switches, follows, feeds and the
// friends' reading data. The hub makes one at start and at every login
// change; a small state file per account ("Config/Friends.plist") keeps
// the counts, the newest request id, the new friends and the summary.
//
// Synchronous operations block for their requests and are meant for
// worker threads; each asynchronous one runs its request off the main
// thread and calls its handlers on the main thread. Changes to the state
// made by work on another thread are applied, saved and posted on the main
// thread. Answers are JSON objects of at most kMaxAnswerBytes; an HTTP
// status of 400 or more fails; "result" 0 (or none) is success. Values of
// the wrong type count as missing; user ids compare as texts, ids of
// numbers by their decimal text.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "Platform/Foundation/Header/Foundation.h"

class AccountManager;

inline constexpr NSConstantString kFriendsListRefreshed{"kFriendsListRefreshed"};
inline constexpr NSConstantString FriendBoxUnreadCountChange{"FriendBoxUnreadCountChange"};
inline constexpr NSConstantString kMySummaryUpdatedNotification{"kMySummaryUpdatedNotification"};
inline constexpr NSConstantString kSocialErrorDomain{"ErrorDomain"};

class SocialManager : public NSObject {
  NS_CLASS(SocialManager, NSObject)
 public:
  static constexpr size_t kMaxAnswerBytes = 4u << 20;
  using Block = std::function<void()>;
  using CodeBlock = std::function<void(NSInteger code)>;
  using ListBlock = std::function<void(const Ref<NSArray>&)>;
  using AnswerBlock = std::function<void(const Ref<NSDictionary>&)>;
  using ErrorBlock = std::function<void(const Ref<NSError>&)>;
  using ObjectBlock = std::function<void(const id&)>;

  // Fills the account hub's slot with a manager made for the hub, and
  // answers the store pages' commands "friend/add", "friend/ismine",
  // "friend/requestsent", "friend/requestreceived" ("friend_id"), and a
  // friend's "friend/favourites", "friend/notes" and "friend/booknotes"
  // ("book_id") of the in-app web API.
  static void registerWithAccountManager();
  // Seconds between checks, shared by every manager of the process (600 at
  // start; the service may lengthen it past a minute).
  static double checkInterval();
  static void setCheckInterval(double seconds);

  // Holds the hub weakly, loads the state, asks for the summary and checks.
  Ref<SocialManager> initWithAccountManager(const Ref<AccountManager>& hub);
  Ref<AccountManager> accountManager() const { return hub_.lock(); }

  void load();
  void save();
  // Restores the fields from a state file's dictionary (wrong types count
  // as missing).
  void applyState(const Ref<NSDictionary>& state);

  // How answers are read: a JSON object within kMaxAnswerBytes, else nil;
  // the records of a friend's notes; the voters of a feed item; the new
  // followers of type-11 messages.
  static Ref<NSDictionary> answerFromBody(const Ref<NSData>& body);
  static Ref<NSArray> friendNotesFromItems(const Ref<NSArray>& items);
  static Ref<NSArray> votersFrom(const Ref<NSArray>& useful, const Ref<NSArray>& vip, bool hasIcon);
  void applyNewFans(const Ref<NSArray>& messages);

  // ------------------------------------------------------------ friends
  void addFriend(const Ref<NSDictionary>& record);
  // -2 already a friend (or a request from that user just accepted), -1 no
  // readable answer, else the answer's "result" (0: the request went out).
  NSInteger addFriendWithUserId(const Ref<NSString>& userID);
  void acceptFriendRequestWithUserId_complate_failed(const Ref<NSString>& userID, Block complete, CodeBlock failed);
  void removeFriendWithUserId_complete_failed(const Ref<NSString>& userID, Block complete, Block failed);
  void refuseAllFriendRequestWithComplete_failed(Block complete, CodeBlock failed);
  void getFriendsWithFriendId_complate_failed(const Ref<NSString>& userID, ListBlock complete, CodeBlock failed);
  // The service keeps no friend list to refresh from: these send nothing.
  void forceRefreshFriends();
  void forceRefreshFriendsWithComplate_failed(Block complete, CodeBlock failed);
  void forceRefreshFriendsWithTimeStamp_complate_failed(int64_t timestamp, Block complete, CodeBlock failed);
  void refreshFriendIfNeeds();
  void processFriendsData();
  Ref<NSArray> needUserCardIds();

  int64_t friendsCount() const;
  int64_t friendRequestReceivedCount() const;
  Ref<NSDictionary> getFriendByIndex(NSUInteger i) const;
  Ref<NSDictionary> getRequestSendByIndex(NSUInteger i) const;
  Ref<NSDictionary> getRequestReceivedByIndex(NSUInteger i) const;
  bool isFriendRequestSent(const Ref<NSString>& userID) const;
  bool isFrinedRequestReceived(const Ref<NSString>& userID) const;
  Ref<NSDictionary> getFriendByUserId(const Ref<NSString>& userID) const;
  bool isMyFriend(const Ref<NSString>& userID) const;

  // ------------------------------------------------------------ unread
  void checkUnreadMessagesIfNeed();
  void checkUnreadMessages();
  void checkUnreadMessages_withMessageId_complete(NSInteger type, const Ref<NSString>& messageID,
                                                  std::function<void(const Ref<NSString>&, int64_t)> complete);
  void fetchNewFans(int64_t count);
  void fetchMessageWithMessageType_Start_count_complate_failed(NSInteger type, NSInteger start, NSInteger count,
                                                               AnswerBlock complete, Block failed);
  void readAllForMessageType_andLatestMessageId_withComplete(NSInteger type, const Ref<NSString>& messageID,
                                                             std::function<void(bool)> complete);
  void readAllForFriendRequest();
  void readAllForFriendResponse();
  void resetNewFriendCount();
  void resetNewFriendRequestReceivedCount();
  bool friendHasBeenViewed(const Ref<NSString>& userID);
  void clearAllNewFriends();
  bool isNewFriend(const Ref<NSString>& userID) const;
  int64_t newFriendCount() const;
  int64_t newFriendRequestReceivedCount() const;
  void filterCachedNewFriends(const Ref<NSArray>& followers);

  // ------------------------------------------------------------ summary
  Ref<NSDictionary> friendSummary_error(const Ref<NSString>& userID, Ref<NSError>* error);
  void asyncFriendSummary_complete_failed(const Ref<NSString>& userID, AnswerBlock complete, ErrorBlock failed);
  void asyncMySummary_failed(AnswerBlock complete, ErrorBlock failed);
  void updateMySummary(const Ref<NSDictionary>& summary);
  Ref<NSDictionary> getMySummary();
  int64_t getMyFollowingCount() const;
  int64_t getMyFollowerCount() const;
  Ref<NSDictionary> updatePrivilege_publishPrivilege_error(NSUInteger kind, NSUInteger value, Ref<NSError>* error);
  void asyncUpdatePublishPrivilege_publishPrivilege_complete_failed(NSUInteger kind, NSUInteger value,
                                                                     AnswerBlock complete, ErrorBlock failed);
  void publishDigest_complete_failed(bool published, AnswerBlock complete, Block failed);
  void publishFavourite_complete_failed(bool published, AnswerBlock complete, Block failed);
  void updatePublishSettingWithComplete_failed(AnswerBlock complete, Block failed);
  bool digestsPublished() const;
  bool favouritePublished() const;
  static bool amIVkAccount();

  bool followFriend_error(const Ref<NSString>& userID, Ref<NSError>* error);
  bool unfollowFriend_error(const Ref<NSString>& userID, Ref<NSError>* error);
  void asyncFollowFriend_complete_failed(const Ref<NSString>& userID, Block complete, ErrorBlock failed);
  void asyncUnfollowFriend_complete_failed(const Ref<NSString>& userID, Block complete, ErrorBlock failed);
  void asyncFollowFriends_complete_failed(const Ref<NSArray>& userIDs, Block complete, ErrorBlock failed);
  Ref<NSDictionary> friendFollwing_maxId_count_error(const Ref<NSString>& userID, const Ref<NSString>& maxID,
                                                     NSInteger count, Ref<NSError>* error);
  Ref<NSDictionary> friendFollwer_maxId_count_error(const Ref<NSString>& userID, const Ref<NSString>& maxID,
                                                    NSInteger count, Ref<NSError>* error);
  void asyncfriendFollwing_maxId_count_complete_failed(const Ref<NSString>& userID, const Ref<NSString>& maxID,
                                                       NSInteger count, AnswerBlock complete, ErrorBlock failed);
  void asyncfriendFollower_maxId_count_complete_failed(const Ref<NSString>& userID, const Ref<NSString>& maxID,
                                                       NSInteger count, AnswerBlock complete, ErrorBlock failed);
  // The first argument is the paging id.
  Ref<NSDictionary> vipsWithError_count_error(const Ref<NSString>& maxID, NSInteger count, Ref<NSError>* error);
  Ref<NSDictionary> vipsRecommendationsWithError_count_error(const Ref<NSString>& maxID, NSInteger count,
                                                             Ref<NSError>* error);
  void asyncVipsWithComplete_count_complete_failed(const Ref<NSString>& maxID, NSInteger count, AnswerBlock complete,
                                                   ErrorBlock failed);
  void asyncVipsRecommendationsComplete_count_complete_failed(const Ref<NSString>& maxID, NSInteger count,
                                                              AnswerBlock complete, ErrorBlock failed);

  // ------------------------------------------------------------ feeds
  Ref<NSDictionary> feedsWithStartId_count_error(const Ref<NSString>& startID, NSInteger count, Ref<NSError>* error);
  Ref<NSDictionary> feedsWithFriendId_startId_count_error(const Ref<NSString>& userID, const Ref<NSString>& startID,
                                                          NSInteger count, Ref<NSError>* error);
  Ref<NSDictionary> feedsWithFriendId_startId_count_startFromNext_error(const Ref<NSString>& userID,
                                                                        const Ref<NSString>& startID, NSInteger count,
                                                                        bool startFromNext, Ref<NSError>* error);
  Ref<NSDictionary> feedsWithBookId_feedType_orderType_startId_count_error(const Ref<NSString>& bookID,
                                                                           uint32_t feedType, uint32_t orderType,
                                                                           const Ref<NSString>& startID,
                                                                           NSInteger count, Ref<NSError>* error);
  Ref<NSDictionary> topCommentsWithStartId_count_error(const Ref<NSString>& startID, NSInteger count,
                                                       Ref<NSError>* error);
  Ref<NSDictionary> feedReplyWithFeedId_startId_count_error(const Ref<NSString>& feedID, const Ref<NSString>& startID,
                                                            NSInteger count, Ref<NSError>* error);
  Ref<NSArray> feedVoterWithFeedId_hasIcon_error(const Ref<NSString>& feedID, bool hasIcon, Ref<NSError>* error);
  void asyncFeedsWithStartId_count_complete_failed(const Ref<NSString>& startID, NSInteger count, ObjectBlock complete,
                                                   ErrorBlock failed);
  void asyncFeedsWithFriendId_startId_count_complete_failed(const Ref<NSString>& userID, const Ref<NSString>& startID,
                                                            NSInteger count, ObjectBlock complete, ErrorBlock failed);
  void asyncFeedsWithBookId_feedType_orderType_startId_count_complete_failed(const Ref<NSString>& bookID,
                                                                             uint32_t feedType, uint32_t orderType,
                                                                             const Ref<NSString>& startID,
                                                                             NSInteger count, ObjectBlock complete,
                                                                             ErrorBlock failed);
  void asyncFeedWithFeedId_userId_complete_failed(const Ref<NSString>& feedID, const Ref<NSString>& userID,
                                                  ObjectBlock complete, ErrorBlock failed);
  void asyncTopCommentsWithStartId_count_complete_failed(const Ref<NSString>& startID, NSInteger count,
                                                         ObjectBlock complete, ErrorBlock failed);
  void asyncFeedReplyWithFeedId_startId_count_complete_failed(const Ref<NSString>& feedID, const Ref<NSString>& startID,
                                                              NSInteger count, ObjectBlock complete, ErrorBlock failed);
  void asyncFeedVoterWithFeedId_hasIcon_complete_failed(const Ref<NSString>& feedID, bool hasIcon, ObjectBlock complete,
                                                        ErrorBlock failed);
  // The users' cards of a list, by user id (the hub's card cache).
  static Ref<NSDictionary> userIconsForList_userIdKey(const Ref<NSArray>& list, const Ref<NSString>& key);
  static Ref<NSDictionary> userIconsForList_userIdKey_toUserIdKey(const Ref<NSArray>& list, const Ref<NSString>& key,
                                                                  const Ref<NSString>& toKey);
  // Tests: how the cards of ids are fetched instead of the user-card
  // cache; none: the cache.
  using CardFetcher = std::function<Ref<NSArray>(const Ref<NSArray>& ids)>;
  static void setCardFetcher(CardFetcher fetch);

  Ref<NSArray> getFriendNotes(const Ref<NSString>& userID);
  Ref<NSDictionary> getFriendNote_bookId(const Ref<NSString>& userID, const Ref<NSString>& bookID);
  Ref<NSArray> friendReadStat_withError(const Ref<NSString>& userID, Ref<NSError>* error);
  Ref<NSArray> friendFavourites_withError(const Ref<NSString>& userID, Ref<NSError>* error);
  Ref<NSDictionary> friendFeedsSummary_withError(const Ref<NSString>& userID, Ref<NSError>* error);
  Ref<NSArray> verifyVkIds_error(const Ref<NSArray>& ids, Ref<NSError>* error);

  // ------------------------------------------------------------ state
  int64_t timestamp() const;
  double nextUpdateTime() const;
  int64_t friendRequestMessageCount() const;
  Ref<NSString> latestFriendRequestMessageID() const;
  Ref<NSDictionary> mySummary() const;
  Ref<NSDate> lastUpdated() const;
  Ref<NSDictionary> dictNewFriends() const;
  Ref<NSArray> friendData() const;
  // Unread checks started (each sends one request).
  int requestCount() const;

 private:
  struct Reply {
    int status = 0;
    Ref<NSDictionary> json;
    bool transport = false;
    int64_t result() const;
  };
  Reply request(const Ref<NSString>& url, const std::vector<std::pair<std::string, std::string>>& fields, bool post,
                bool jsonAccept, int retries) const;
  static void fill(const Reply& r, Ref<NSError>* error);
  Ref<NSDictionary> ask(const Ref<NSString>& url, const std::vector<std::pair<std::string, std::string>>& fields,
                        bool jsonAccept, Ref<NSError>* error) const;
  Ref<NSDictionary> feedAnswer(const Ref<NSString>& url, const std::vector<std::pair<std::string, std::string>>& fields,
                               const char* listKey, const char* key, const char* toKey, Ref<NSError>* error) const;
  bool signedIn() const;
  Ref<NSString> myID() const;
  void onMain(std::function<void()> work);
  template <class R>
  void async(std::function<R(SocialManager&, Ref<NSError>*)> work, std::function<void(const R&)> complete,
             ErrorBlock failed);
  Ref<NSDictionary> stateDictionary() const;

  mutable std::recursive_mutex mutex_;
  Weak<AccountManager> hub_;
  Ref<NSMutableArray> friendData_, friends_, requestsSent_, requestsReceived_;
  Ref<NSMutableDictionary> dictNewFriends_, dictFriends_, mySummary_;
  int64_t timestamp_ = 0, friendRequestMessageCount_ = 0, friendResponseMessageCount_ = 0;
  int64_t newFriendRequestReceivedCount_ = 0;
  double nextUpdateTime_ = 0;
  Ref<NSString> latestFriendRequestMessageID_, latestFriendResponseMessageID_;
  Ref<NSDate> lastUpdated_;
  bool digestsPublished_ = false, favouritePublished_ = false;
  int requests_ = 0;
};
