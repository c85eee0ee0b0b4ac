// The client of the service's book scores and comments: the signed-in
// user's score of a book and a new score or comment (the store's discovery
// endpoints, with the anti-forgery pair), and the comment service's lists,
// votes and replies (QVServerURL::commentServerPerfix). The lists come back
// with "icons": user id -> user card of every author (UserCardManager).
//
// One per process, made by the hub; it holds no state but the weak hub and
// takes the account's cookies at every request. The synchronous operations
// block their thread; their async twins run on the default global queue
// and answer on the main queue. Answers are read up to kMaxAnswerBytes; a
// non-zero "result" becomes an "ErrorDomain" error of that code.
#pragma once

#include <functional>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

class AccountManager;

class SorvelCommentManager : public NSObject {
  NS_CLASS(SorvelCommentManager, NSObject)
 public:
  static constexpr NSUInteger kMaxAnswerBytes = 1u << 20;
  using TextBlock = std::function<void(const Ref<NSString>& answer)>;
  using DictionaryBlock = std::function<void(const Ref<NSDictionary>& answer)>;
  using ErrorBlock = std::function<void(const Ref<NSError>& error)>;

  // Fills the hub's comment slot.
  static void registerWithAccountManager();

  Ref<SorvelCommentManager> initWithAccountManager(const Ref<AccountManager>& hub);
  Ref<AccountManager> accountManager() const { return accountManager_.lock(); }

  // The user's score of the book, 0 for none or any failure; sends nothing
  // for the anonymous account.
  NSInteger getScoreByBookId(const Ref<NSString>& bookID);
  // The answer's text goes to completion (the caller reads "result").
  void addBookScore_forBookId_completion_failed(NSInteger score, const Ref<NSString>& bookID, TextBlock completion,
                                                ErrorBlock failed);
  void addCommentContent_title_andScore_forBookId_completion_failed(const Ref<NSString>& content,
                                                                    const Ref<NSString>& title, NSInteger score,
                                                                    const Ref<NSString>& bookID, TextBlock completion,
                                                                    ErrorBlock failed);

  Ref<NSDictionary> getUsefulCommentsWithStart_count_error(NSInteger start, NSInteger count, Ref<NSError>* error);
  Ref<NSDictionary> getUserInvolvedCommentsWithStart_count_error(NSInteger start, NSInteger count, Ref<NSError>* error);
  Ref<NSDictionary> voteCommentWithCommentId_bookId_error(const Ref<NSString>& commentID, const Ref<NSString>& bookID,
                                                          Ref<NSError>* error);
  Ref<NSDictionary> replyCommentWithCommentId_bookId_content_replyId_error(const Ref<NSString>& commentID,
                                                                           const Ref<NSString>& bookID,
                                                                           const Ref<NSString>& content,
                                                                           const Ref<NSString>& replyID,
                                                                           Ref<NSError>* error);
  Ref<NSDictionary> getReplisCommentId_bookId_startIndex_count_error(const Ref<NSString>& commentID,
                                                                     const Ref<NSString>& bookID, NSInteger start,
                                                                     NSInteger count, Ref<NSError>* error);

  void asyncGetUsefulCommentsWithStart_count_complete_failed(NSInteger start, NSInteger count, DictionaryBlock complete,
                                                             ErrorBlock failed);
  void asyncGetUserInvolvedCommentsWithStart_count_complete_failed(NSInteger start, NSInteger count,
                                                                   DictionaryBlock complete, ErrorBlock failed);
  void asyncVoteCommentWithCommentId_bookId_complete_failed(const Ref<NSString>& commentID, const Ref<NSString>& bookID,
                                                            DictionaryBlock complete, ErrorBlock failed);
  void asyncReplyCommentWithCommentId_bookId_content_replyId_complete_failed(
      const Ref<NSString>& commentID, const Ref<NSString>& bookID, const Ref<NSString>& content,
      const Ref<NSString>& replyID, DictionaryBlock complete, ErrorBlock failed);
  void asyncGetReplisCommentId_bookId_startIndex_count_complete_failed(const Ref<NSString>& commentID,
                                                                       const Ref<NSString>& bookID, NSInteger start,
                                                                       NSInteger count, DictionaryBlock complete,
                                                                       ErrorBlock failed);

  // How answers are read: the score of a score answer ("data"."rate", 0
  // for anything else), and the distinct authors (integer "user_id" above
  // 0) of a list answer's entries under listKey.
  static NSInteger scoreFromAnswer(const Ref<NSData>& body);
  static Ref<NSArray> authorIdsOf(const Ref<NSDictionary>& answer, const char* listKey);

 private:
  using Fields = std::vector<std::pair<const char*, Ref<NSString>>>;
  // A comment-service POST: the parsed object on "result" 0, else nil and
  // the error; with listKey, the answer gains "icons".
  Ref<NSDictionary> commentService(const char* operation, const Fields& fields, const char* listKey,
                                   Ref<NSError>* error);
  void async(std::function<Ref<NSDictionary>(Ref<NSError>*)> work, DictionaryBlock complete, ErrorBlock failed);
  void create(const Fields& fields, TextBlock completion, ErrorBlock failed);
  Weak<AccountManager> accountManager_;
};
