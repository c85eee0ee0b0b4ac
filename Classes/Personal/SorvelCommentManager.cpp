#include "Classes/Personal/Header/SorvelCommentManager.h"

#include <set>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/UserCard/Header/UserCardManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

Ref<NSString> Or(const Ref<NSString>& s) { return s ? s : NSString::string(); }

namespace Answer = NSDictionary_QvAnswer;

Ref<HTTPFormRequest> FormRequest(const Ref<NSString>& url) {
  auto u = url ? NSURL::URLWithString(url) : nullptr;
  if (!u) return nullptr;
  auto r = HTTPFormRequest::requestWithURL(u);
  r->setRequestMethod("POST"_ns);
  r->addRequestHeader_value("accept"_ns, "application/json"_ns);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  return r;
}

void AddCsrf(const Ref<HTTPFormRequest>& r) {
  auto csrf = QVUtility::genCsrfCode();
  for (const char* key : {"_t", "_c"}) {
    auto v = csrf->objectForKey(NSString::fromUTF8(key));
    if (auto text = Answer::idTextOf(v)) r->addPostValue_forKey(text, NSString::fromUTF8(key));
  }
}

Ref<NSDictionary> Parsed(const Ref<HTTPRequest>& r) {
  auto body = r->responseData();
  if (!body || body->length() > SorvelCommentManager::kMaxAnswerBytes) return nullptr;
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
}

Ref<NSString> Number(NSInteger n) { return NSString::stringWithFormat("%ld", static_cast<long>(n)); }

}  // namespace

void SorvelCommentManager::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::commentManager, SorvelCommentManager>(
      [](const Ref<AccountManager>& hub) { return SorvelCommentManager::alloc()->initWithAccountManager(hub); });
}

Ref<SorvelCommentManager> SorvelCommentManager::initWithAccountManager(const Ref<AccountManager>& hub) {
  accountManager_ = hub;
  return self();
}

// ------------------------------------------------------------------ scores

NSInteger SorvelCommentManager::getScoreByBookId(const Ref<NSString>& bookID) {
  auto hub = accountManager();
  auto settings = hub ? hub->accountSetting() : nullptr;
  if (!settings || !settings->userEmailOrNil() || settings->isAnonymous()) return 0;
  auto r = FormRequest(QVServerURL::sharedInstance()->discoveryBookComment());
  if (!r) return 0;
  r->addPostValue_forKey(Or(bookID), "book_id"_ns);
  AddCsrf(r);
  HTTPRequest_QVExtend::appendUserInfo(r);
  r->startSynchronous();
  if (r->error()) return 0;
  return scoreFromAnswer(r->responseData());
}

NSInteger SorvelCommentManager::scoreFromAnswer(const Ref<NSData>& body) {
  if (!body || body->length() > kMaxAnswerBytes) return 0;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  auto data = answer ? as<NSDictionary>(answer->objectForKey("data"_ns)) : nullptr;
  if (!data) return 0;
  const long long rate = Answer::wholeNumberOr(data, "rate", 0);
  return rate > 0 && rate < 1000 ? static_cast<NSInteger>(rate) : 0;
}

Ref<NSArray> SorvelCommentManager::authorIdsOf(const Ref<NSDictionary>& answer, const char* listKey) {
  auto ids = NSMutableArray::array();
  std::set<long long> seen;
  auto list = answer ? as<NSArray>(answer->objectForKey(NSString::fromUTF8(listKey))) : nullptr;
  if (!list) return ids;
  for (const id& o : *list) {
    auto entry = as<NSDictionary>(o);
    if (!entry) continue;
    const long long user = Answer::wholeNumberOr(entry, "user_id", 0);
    if (user > 0 && seen.insert(user).second) ids->addObject(NSString::stringWithFormat("%lld", user));
  }
  return ids;
}

void SorvelCommentManager::create(const Fields& fields, TextBlock completion, ErrorBlock failed) {
  auto r = FormRequest(QVServerURL::sharedInstance()->discoveryCommentCreate());
  if (!r) {
    dispatch_async(dispatch_get_main_queue(), [failed] {
      if (failed) failed(nullptr);
    });
    return;
  }
  for (const auto& [key, value] : fields) r->addPostValue_forKey(Or(value), NSString::fromUTF8(key));
  AddCsrf(r);
  HTTPRequest_QVExtend::appendUserInfo(r);
  Weak<HTTPRequest> weak = r;
  r->setCompletionBlock([weak, completion] {
    auto req = weak.lock();
    if (!completion) return;
    auto body = req ? req->responseData() : nullptr;
    Ref<NSString> text;
    if (body && body->length() <= kMaxAnswerBytes) text = NSString::alloc()->initWithData_encoding(body, NSUTF8StringEncoding);
    completion(text ? text : NSString::string());
  });
  r->setFailedBlock([weak, failed] {
    auto req = weak.lock();
    if (failed) failed(req ? req->error() : nullptr);
  });
  r->startAsynchronous();
}

void SorvelCommentManager::addBookScore_forBookId_completion_failed(NSInteger score, const Ref<NSString>& bookID,
                                                                    TextBlock completion, ErrorBlock failed) {
  create({{"book_id", bookID}, {"rate", Number(score)}}, std::move(completion), std::move(failed));
}

void SorvelCommentManager::addCommentContent_title_andScore_forBookId_completion_failed(
    const Ref<NSString>& content, const Ref<NSString>& title, NSInteger score, const Ref<NSString>& bookID,
    TextBlock completion, ErrorBlock failed) {
  create({{"book_id", bookID}, {"content", content}, {"title", title}, {"rate", Number(score)}}, std::move(completion),
         std::move(failed));
}

// ----------------------------------------------------------- comment lists

Ref<NSDictionary> SorvelCommentManager::commentService(const char* operation, const Fields& fields,
                                                       const char* listKey, Ref<NSError>* error) {
  auto prefix = QVServerURL::sharedInstance()->commentServerPerfix();
  auto r = FormRequest(prefix ? prefix->stringByAppendingString(NSString::fromUTF8(operation)) : nullptr);
  if (!r) return nullptr;
  for (const auto& [key, value] : fields) r->addPostValue_forKey(Or(value), NSString::fromUTF8(key));
  HTTPRequest_QVExtend::appendUserInfo(r);
  r->startSynchronous();
  if (r->error() || r->responseStatusCode() >= 400) {
    NSSetError(error, r->error());
    return nullptr;
  }
  auto answer = Parsed(r);
  if (!answer) {
    NSSetError(error, r->error());
    return nullptr;
  }
  // An answer without a result is no success.
  const long long result = Answer::resultOf(answer);
  if (result != 0) {
    NSSetError(error, NSError::errorWithDomain_code_userInfo("ErrorDomain"_ns, static_cast<NSInteger>(result), nullptr));
    return nullptr;
  }
  if (!listKey) return answer;
  // One card fetch for every distinct author.
  auto ids = authorIdsOf(answer, listKey);
  auto icons = NSMutableDictionary::dictionary();
  if (ids->count()) {
    auto cards = UserCardManager::sharedManager()->fetchUserCards_error(ids, nullptr);
    for (const id& o : *cards) {
      auto card = as<NSDictionary>(o);
      auto key = card ? Answer::idTextOf(card, "userId") : nullptr;
      if (key) icons->setObject_forKey(card, key);
    }
  }
  auto out = NSMutableDictionary::dictionaryWithDictionary(answer);
  out->setObject_forKey(icons, "icons"_ns);
  return out;
}

Ref<NSDictionary> SorvelCommentManager::getUsefulCommentsWithStart_count_error(NSInteger start, NSInteger count,
                                                                                Ref<NSError>* error) {
  return commentService("get_useful_comments", {{"start_index", Number(start)}, {"count", Number(count)}}, "comments",
                        error);
}

Ref<NSDictionary> SorvelCommentManager::getUserInvolvedCommentsWithStart_count_error(NSInteger start, NSInteger count,
                                                                                      Ref<NSError>* error) {
  return commentService("get_user_involved_comments", {{"start_index", Number(start)}, {"count", Number(count)}},
                        "comments", error);
}

Ref<NSDictionary> SorvelCommentManager::voteCommentWithCommentId_bookId_error(const Ref<NSString>& commentID,
                                                                              const Ref<NSString>& bookID,
                                                                              Ref<NSError>* error) {
  return commentService("vote_comment", {{"comment_id", commentID}, {"book_id", bookID}, {"useful", "1"_ns}}, nullptr,
                        error);
}

Ref<NSDictionary> SorvelCommentManager::replyCommentWithCommentId_bookId_content_replyId_error(
    const Ref<NSString>& commentID, const Ref<NSString>& bookID, const Ref<NSString>& content,
    const Ref<NSString>& replyID, Ref<NSError>* error) {
  Fields fields{{"book_id", bookID}, {"comment_id", commentID}, {"content", content}};
  if (replyID && replyID->length() > 0) fields.push_back({"reply_to", replyID});
  return commentService("add_comment_reply", fields, nullptr, error);
}

Ref<NSDictionary> SorvelCommentManager::getReplisCommentId_bookId_startIndex_count_error(
    const Ref<NSString>& commentID, const Ref<NSString>& bookID, NSInteger start, NSInteger count, Ref<NSError>* error) {
  return commentService("get_reply",
                        {{"book_id", bookID}, {"comment_id", commentID}, {"start_index", Number(start)},
                         {"count", Number(count)}},
                        "reply", error);
}

// ------------------------------------------------------------ async twins

void SorvelCommentManager::async(std::function<Ref<NSDictionary>(Ref<NSError>*)> work, DictionaryBlock complete,
                                 ErrorBlock failed) {
  auto me = self();
  dispatch_async(dispatch_get_global_queue(0, 0), [me, work, complete, failed] {
    Ref<NSError> error;
    auto answer = work(&error);
    dispatch_async(dispatch_get_main_queue(), [answer, error, complete, failed] {
      if (answer) {
        if (complete) complete(answer);
      } else if (failed) {
        failed(error);
      }
    });
  });
}

void SorvelCommentManager::asyncGetUsefulCommentsWithStart_count_complete_failed(NSInteger start, NSInteger count,
                                                                                 DictionaryBlock complete,
                                                                                 ErrorBlock failed) {
  Weak<SorvelCommentManager> weak = self();
  async([weak, start, count](Ref<NSError>* e) -> Ref<NSDictionary> {
    auto me = weak.lock();
    return me ? me->getUsefulCommentsWithStart_count_error(start, count, e) : nullptr;
  }, std::move(complete), std::move(failed));
}

void SorvelCommentManager::asyncGetUserInvolvedCommentsWithStart_count_complete_failed(NSInteger start,
                                                                                       NSInteger count,
                                                                                       DictionaryBlock complete,
                                                                                       ErrorBlock failed) {
  Weak<SorvelCommentManager> weak = self();
  async([weak, start, count](Ref<NSError>* e) -> Ref<NSDictionary> {
    auto me = weak.lock();
    return me ? me->getUserInvolvedCommentsWithStart_count_error(start, count, e) : nullptr;
  }, std::move(complete), std::move(failed));
}

void SorvelCommentManager::asyncVoteCommentWithCommentId_bookId_complete_failed(const Ref<NSString>& commentID,
                                                                                const Ref<NSString>& bookID,
                                                                                DictionaryBlock complete,
                                                                                ErrorBlock failed) {
  Weak<SorvelCommentManager> weak = self();
  async([weak, commentID, bookID](Ref<NSError>* e) -> Ref<NSDictionary> {
    auto me = weak.lock();
    return me ? me->voteCommentWithCommentId_bookId_error(commentID, bookID, e) : nullptr;
  }, std::move(complete), std::move(failed));
}

void SorvelCommentManager::asyncReplyCommentWithCommentId_bookId_content_replyId_complete_failed(
    const Ref<NSString>& commentID, const Ref<NSString>& bookID, const Ref<NSString>& content,
    const Ref<NSString>& replyID, DictionaryBlock complete, ErrorBlock failed) {
  Weak<SorvelCommentManager> weak = self();
  async([weak, commentID, bookID, content, replyID](Ref<NSError>* e) -> Ref<NSDictionary> {
    auto me = weak.lock();
    return me ? me->replyCommentWithCommentId_bookId_content_replyId_error(commentID, bookID, content, replyID, e)
              : nullptr;
  }, std::move(complete), std::move(failed));
}

void SorvelCommentManager::asyncGetReplisCommentId_bookId_startIndex_count_complete_failed(
    const Ref<NSString>& commentID, const Ref<NSString>& bookID, NSInteger start, NSInteger count,
    DictionaryBlock complete, ErrorBlock failed) {
  Weak<SorvelCommentManager> weak = self();
  async([weak, commentID, bookID, start, count](Ref<NSError>* e) -> Ref<NSDictionary> {
    auto me = weak.lock();
    return me ? me->getReplisCommentId_bookId_startIndex_count_error(commentID, bookID, start, count, e) : nullptr;
  }, std::move(complete), std::move(failed));
}
