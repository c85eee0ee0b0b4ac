#include "Classes/Personal/Header/UserMessageBox.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

using NSDictionary_QvAnswer::Field;
using NSDictionary_QvAnswer::idTextOf;
using NSDictionary_QvAnswer::strictWholeNumberOf;

double Now() { return NSDate::date()->timeIntervalSince1970(); }


}  // namespace

Ref<NSString> UserMessageBox::allTypes() { return "5,10,13,17,18,19"_ns; }
Ref<NSString> UserMessageBox::systemTypes() { return NSString::stringWithFormat("%d", 13); }
Ref<NSString> UserMessageBox::otherTypes() { return NSString::stringWithFormat("%d,%d,%d,%d,%d", 5, 10, 17, 18, 19); }

void UserMessageBox::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::messageBox, UserMessageBox>(
      [](const Ref<AccountManager>& hub) { return UserMessageBox::alloc()->initWithAccountManager(hub); });
}

void UserMessageBox::registerMethods(NSMethodTable& t) { t.add("resetMessageBox", &UserMessageBox::resetMessageBox); }

Ref<UserMessageBox> UserMessageBox::initWithAccountManager(const Ref<AccountManager>& hub) {
  NSObject::init();
  dictLatestMessageIDNew_ = NSMutableDictionary::dictionary();
  messageList_ = NSMutableArray::array();
  accountManager_ = hub;
  loadFromConfig();
  checkNewMessage();
  return std::static_pointer_cast<UserMessageBox>(self());
}

bool UserMessageBox::signedIn() const {
  auto hub = accountManager_.lock();
  return hub && hub->isLoggedIn();
}

int64_t UserMessageBox::unreadOtherCount() const {
  const int64_t other = unreadMessageCount_ - unreadSystemCount_;
  return other > 0 ? other : 0;
}

Ref<NSString> UserMessageBox::latestMessageIDForTypes(const Ref<NSString>& types) const {
  return types ? as<NSString>(dictLatestMessageIDNew_->objectForKey(types)) : nullptr;
}

// ------------------------------------------------------------------ the file

void UserMessageBox::loadFromConfig() {
  auto hub = accountManager_.lock();
  auto path = hub ? hub->userMessageBoxFile() : nullptr;
  applyConfig(path ? as<NSDictionary>(NSPropertyListSerialization::propertyListWithContentsOfFile(path, nullptr))
                   : nullptr);
}

void UserMessageBox::applyConfig(const Ref<NSDictionary>& config) {
  messageList_ = NSMutableArray::array();
  latestMessageID_ = nullptr;
  unreadMessageCount_ = unreadSystemCount_ = 0;
  if (!config) return;
  if (auto list = as<NSArray>(config->objectForKey("messageList"_ns)))
    for (const id& m : *list)
      if (as<NSDictionary>(m)) messageList_->addObject(m);
  latestMessageID_ = as<NSString>(config->objectForKey("latestMessageID"_ns));
  long long v = 0;
  if (strictWholeNumberOf(config, "unreadMessageCount", &v) == Field::Read) unreadMessageCount_ = v;
  if (strictWholeNumberOf(config, "unreadMessageSystemCount", &v) == Field::Read) unreadSystemCount_ = v;
}

void UserMessageBox::save() {
  if (!latestMessageID_) latestMessageID_ = NSString::string();
  auto hub = accountManager_.lock();
  auto path = hub ? hub->userMessageBoxFile() : nullptr;
  if (!path) return;
  auto config = NSDictionary::of({{"latestMessageID"_ns, latestMessageID_},
                                  {"messageList"_ns, messageList_},
                                  {"unreadMessageCount"_ns, NSNumber::numberWithLongLong(unreadMessageCount_)},
                                  {"unreadMessageSystemCount"_ns, NSNumber::numberWithLongLong(unreadSystemCount_)}});
  QVUtility::createDirectoryForFile(path);
  config->writeToFile_atomically(path, true);
}

void UserMessageBox::resetMessageBox() {
  unreadMessageCount_ = unreadSystemCount_ = 0;
  dictLatestMessageIDNew_->removeAllObjects();
  nextUpdateTime_ = Now();
}

void UserMessageBox::postChange() {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(Ref<NSString>(MessageBoxUnreadCountChange),
                                                                     self());
}

// ---------------------------------------------------------------- requests

Ref<NSDictionary> UserMessageBox::answerFrom(int status, const Ref<NSData>& body) {
  if (status >= 400 || status <= 0 || !body || body->length() > kMaxAnswerBytes) return nullptr;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  // Its counts and codes are JSON numbers: a text is none.
  long long result = -1;
  if (strictWholeNumberOf(answer, "result", &result) != Field::Read || result != 0) return nullptr;
  return answer;
}

void UserMessageBox::get(const Ref<NSString>& url, std::function<void(int, Ref<NSData>)> done) {
  auto u = url ? NSURL::URLWithString(url) : nullptr;
  if (!u) {
    dispatch_async(dispatch_get_main_queue(), [done] { done(0, nullptr); });
    return;
  }
  auto r = HTTPRequest::requestWithURL(u);
  r->setRequestMethod("GET"_ns);
  r->addRequestHeader_value("accept"_ns, "application/json"_ns);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  r->setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
  r->setPersistentConnectionTimeoutSeconds(30);
  HTTPRequest_QVExtend::appendUserInfo(r);
  Weak<HTTPRequest> weak = r;
  r->setCompletionBlock([weak, done] {
    auto req = weak.lock();
    done(req ? req->responseStatusCode() : 0, req ? req->responseData() : nullptr);
  });
  r->setFailedBlock([done] { done(0, nullptr); });
  r->startAsynchronous();
}

void UserMessageBox::checkNewMessageIfNeeded() {
  if (signedIn() && Now() > nextUpdateTime_) checkNewMessage();
}

void UserMessageBox::checkNewMessage() {
  // The next check is a minute away whatever comes of this one.
  nextUpdateTime_ = Now() + 60;
  if (!signedIn()) return;
  auto base = QVServerURL::sharedInstance()->messageBoxCountAPI();
  auto url = base ? NSString::stringWithFormat("%@?message_type=%@", base, allTypes()) : nullptr;
  Weak<UserMessageBox> weak = std::static_pointer_cast<UserMessageBox>(self());
  get(url, [weak](int status, Ref<NSData> body) {
    auto me = weak.lock();
    auto answer = answerFrom(status, body);
    if (me && answer) me->applyCountAnswer(answer);
  });
}

void UserMessageBox::applyCountAnswer(const Ref<NSDictionary>& answer) {
  bool changed = false;
  long long count = 0;
  if (strictWholeNumberOf(answer, "count", &count) == Field::Read && count != unreadMessageCount_) {
    unreadMessageCount_ = count;
    long long system = 0;
    if (auto detailed = as<NSDictionary>(answer->objectForKey("detailed_count"_ns)))
      if (strictWholeNumberOf(detailed, systemTypes(), &system) != Field::Read) system = 0;
    unreadSystemCount_ = system;
    postChange();
    changed = true;
  }
  auto threshold = as<NSString>(answer->objectForKey("deletion_threshold"_ns));
  if (threshold && !(latestMessageID_ && latestMessageID_->isEqualToString(threshold))) {
    messageList_->removeAllObjects();
    latestMessageID_ = threshold;
    save();
  } else if (changed) {
    save();
  }
}

void UserMessageBox::readSystemMessage() {
  if (!signedIn() || unreadSystemCount_ == 0) return;
  const int64_t rest = unreadMessageCount_ - unreadSystemCount_;
  unreadMessageCount_ = rest > 0 ? rest : 0;
  unreadSystemCount_ = 0;
  save();
  readMessage(systemTypes());
  postChange();
}

void UserMessageBox::readOtherMessage() {
  if (!signedIn() || unreadMessageCount_ == unreadSystemCount_) return;
  unreadMessageCount_ = unreadSystemCount_ > 0 ? unreadSystemCount_ : 0;
  save();
  readMessage(otherTypes());
  postChange();
}

void UserMessageBox::readMessage(const Ref<NSString>& types) {
  auto newest = latestMessageIDForTypes(types);
  auto base = QVServerURL::sharedInstance()->messageBoxCountAPI();
  auto url = base ? NSURL::URLWithString(base) : nullptr;
  if (!newest || newest->length() == 0 || !url) return;
  auto r = HTTPFormRequest::requestWithURL(url);
  r->setRequestMethod("POST"_ns);
  r->addRequestHeader_value("accept"_ns, "application/json"_ns);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  r->setNumberOfTimesToRetryOnTimeout(2);
  r->addPostValue_forKey(newest, "deletion_threshold"_ns);
  r->addPostValue_forKey(types, "message_type"_ns);
  HTTPRequest_QVExtend::appendUserInfo(r);
  // The answer is not acted on.
  r->startAsynchronous();
}

void UserMessageBox::fetchMessageWithMessageType_Start_count_complate_failed(const Ref<NSString>& types,
                                                                           int64_t start, int64_t count,
                                                                           AnswerBlock complete, Block failed) {
  auto base = QVServerURL::sharedInstance()->messageBoxRemindAPI();
  auto url = base && types ? NSString::stringWithFormat("%@?message_type=%@&start=%ld&count=%ld", base, types,
                                                        static_cast<long>(start), static_cast<long>(count))
                           : nullptr;
  Weak<UserMessageBox> weak = std::static_pointer_cast<UserMessageBox>(self());
  get(url, [weak, types, start, complete, failed](int status, Ref<NSData> body) {
    auto answer = answerFrom(status, body);
    if (!answer) {
      if (failed) failed();
      return;
    }
    auto me = weak.lock();
    if (me && start == 1)
      if (auto messages = as<NSArray>(answer->objectForKey("messages"_ns)); messages && messages->count() > 0)
        if (auto first = as<NSDictionary>(messages->objectAtIndex(0))) {
          id mid = first->objectForKey("message_id"_ns);
          Ref<NSString> text = idTextOf(mid);
          if (text && text->length() > 0) me->dictLatestMessageIDNew_->setObject_forKey(text, types);
        }
    if (complete) complete(answer);
  });
}
