// The account's inbox on the service: the unread counts of all kinds and of
// system messages, kept in "Config/MessageBox.plist" with the service's
// deletion threshold; a count check at most once a minute while signed in,
// pages of messages for the message centre, and a kind reported read up to
// the newest message of its loaded first page.
//
// The hub makes one box for its whole life; at a logout it calls
// resetMessageBox, which also forgets the newest ids, so one user's id
// never marks another's messages read. Answers are JSON objects of at most
// kMaxAnswerBytes; a value of the wrong type reads as absent. Main thread:
// every handler runs there.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/Foundation.h"

class AccountManager;

// Posted with the box as object whenever the counts change.
inline constexpr NSConstantString MessageBoxUnreadCountChange{"MessageBoxUnreadCountChange"};

class UserMessageBox : public NSObject {
  NS_CLASS(UserMessageBox, NSObject)
 public:
  static constexpr NSUInteger kMaxAnswerBytes = 1u << 20;
  // Type lists as the service takes them.
  static Ref<NSString> allTypes();     // "5,10,13,17,18,19"
  static Ref<NSString> systemTypes();  // "13"
  static Ref<NSString> otherTypes();   // "5,10,17,18,19"

  using AnswerBlock = std::function<void(const Ref<NSDictionary>& answer)>;
  using Block = std::function<void()>;

  // Fills the account hub's slot with a box made for the hub.
  static void registerWithAccountManager();
  static void registerMethods(NSMethodTable& t);

  // Holds the hub weakly, loads the file and checks at once.
  Ref<UserMessageBox> initWithAccountManager(const Ref<AccountManager>& hub);

  void loadFromConfig();
  void save();
  // Both counts to 0, the newest ids forgotten and the next check to now;
  // neither saves nor posts.
  void resetMessageBox();

  int64_t unreadMessageCount() const { return unreadMessageCount_; }
  int64_t unreadSystemCount() const { return unreadSystemCount_; }
  // Total less system, never below 0.
  int64_t unreadOtherCount() const;
  Ref<NSArray> allMessages() const { return messageList_; }
  Ref<NSString> latestMessageID() const { return latestMessageID_; }
  // Seconds since 1970.
  double nextUpdateTime() const { return nextUpdateTime_; }
  // The newest id remembered for a type list, or nil.
  Ref<NSString> latestMessageIDForTypes(const Ref<NSString>& types) const;

  // Checks when a user is signed in and the next check time has passed.
  void checkNewMessageIfNeeded();
  // Puts the next check a minute ahead, then asks when a user is signed in.
  void checkNewMessage();
  void readSystemMessage();
  void readOtherMessage();
  // Reports a type list read up to its remembered newest id (none: nothing).
  void readMessage(const Ref<NSString>& types);
  // One page from position start (1 the first); a first page remembers its
  // newest id. Every failure reaches failed.
  void fetchMessageWithMessageType_Start_count_complate_failed(const Ref<NSString>& types, int64_t start,
                                                              int64_t count, AnswerBlock complete, Block failed);

  // How an answer is read: the object, or nil for a status of 400 or more,
  // no answer, too long a body, no JSON object or a "result" other than 0.
  static Ref<NSDictionary> answerFrom(int status, const Ref<NSData>& body);
  // The file's dictionary read with types checked (for the loader).
  void applyConfig(const Ref<NSDictionary>& config);
  // What a count answer does to the box.
  void applyCountAnswer(const Ref<NSDictionary>& answer);

 private:
  bool signedIn() const;
  void postChange();
  void get(const Ref<NSString>& url, std::function<void(int, Ref<NSData>)> done);

  Weak<AccountManager> accountManager_;
  int64_t unreadMessageCount_ = 0;
  int64_t unreadSystemCount_ = 0;
  Ref<NSMutableArray> messageList_;
  Ref<NSString> latestMessageID_;
  double nextUpdateTime_ = 0;
  Ref<NSMutableDictionary> dictLatestMessageIDNew_;
};
