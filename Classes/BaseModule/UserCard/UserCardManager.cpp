#include "Classes/BaseModule/UserCard/Header/UserCardManager.h"

#include <cmath>
#include <set>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

std::mutex gSharedMutex;
Ref<UserCardManager> gShared;

// An id as text: a string, or a whole number; anything else has none.
std::string IdText(const id& o) {
  if (auto s = as<NSString>(o)) return s->utf8();
  if (auto n = as<NSNumber>(o); n && !n->isBool()) {
    const double v = n->doubleValue();
    if (!std::isfinite(v) || std::trunc(v) != v) return "";
    return n->isReal() ? std::to_string(static_cast<long long>(v)) : std::to_string(n->longLongValue());
  }
  return "";
}

Ref<NSString> StringOr(const id& o) {
  auto s = as<NSString>(o);
  return s ? s : NSString::string();
}

Ref<NSError> CardError(NSInteger code) {
  return NSError::errorWithDomain_code_userInfo("ErrorDomain"_ns, code, nullptr);
}

dispatch_queue_t CardQueue() {
  static dispatch_queue_t q = dispatch_queue_create("com.sorvel.usercards", nullptr);
  return q;
}

}  // namespace

Ref<UserCardManager> UserCardManager::sharedManager() {
  std::lock_guard lock(gSharedMutex);
  if (!gShared) gShared = UserCardManager::new_();
  return gShared;
}

void UserCardManager::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::userCardManager, UserCardManager>(
      [](const Ref<AccountManager>&) { return UserCardManager::sharedManager(); });
}

Ref<NSArray> UserCardManager::cardsFromAnswer(int status, const Ref<NSData>& body) {
  if (status >= 400 || status <= 0 || !body || body->length() > kMaxAnswerBytes) return nullptr;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  if (!answer) return nullptr;
  auto result = as<NSString>(answer->objectForKey("result"_ns));
  if (!result || result->utf8() != "ok") return nullptr;
  auto data = as<NSDictionary>(answer->objectForKey("data"_ns));
  auto list = data ? as<NSArray>(data->objectForKey("list"_ns)) : nullptr;
  auto cards = NSMutableArray::array();
  if (!list) return cards;
  for (const id& o : *list) {
    auto card = as<NSDictionary>(o);
    if (!card) continue;
    const std::string user = IdText(card->objectForKey("userId"_ns));
    if (user.empty()) continue;
    auto made = NSMutableDictionary::dictionaryWithDictionary(card);
    made->setObject_forKey(NSString::fromUTF8(user), "user_id"_ns);
    made->setObject_forKey(StringOr(card->objectForKey("nickName"_ns)), "nick"_ns);
    made->setObject_forKey(StringOr(card->objectForKey("velchatIcon"_ns)), "icon"_ns);
    cards->addObject(made);
  }
  return cards;
}

void UserCardManager::dropOverdue(double now) {
  for (auto it = cache_.begin(); it != cache_.end();) {
    // A clock set back counts as overdue too.
    if (now - it->second.fetched > kCardLifetime || now < it->second.fetched)
      it = cache_.erase(it);
    else
      ++it;
  }
}

Ref<NSArray> UserCardManager::fetchUserCards_error(const Ref<NSArray>& userIDs, Ref<NSError>* error) {
  auto cards = NSMutableArray::array();
  if (!userIDs || userIDs->count() == 0) return cards;
  const double now = NSDate::date()->timeIntervalSince1970();
  std::vector<std::string> missing;
  {
    std::lock_guard lock(mutex_);
    dropOverdue(now);
    std::set<std::string> seen;
    for (const id& o : *userIDs) {
      const std::string user = IdText(o);
      if (user.empty() || !seen.insert(user).second) continue;
      auto it = cache_.find(user);
      if (it != cache_.end())
        cards->addObject(it->second.card);
      else
        missing.push_back(user);
    }
  }
  if (missing.empty()) return cards;
  auto api = QVServerURL::sharedInstance()->userCardAPI();
  if (!api) {
    NSSetError(error, CardError(-1));
    return cards;
  }
  for (size_t start = 0; start < missing.size(); start += kBatch) {
    std::string ids;
    for (size_t i = start; i < missing.size() && i < start + kBatch; ++i) {
      if (!ids.empty()) ids += ',';
      ids += NSString_QvExtend::qvUnreservedEscaped(NSString::fromUTF8(missing[i]));
    }
    const std::string sep = api->utf8().find('?') == std::string::npos ? "?" : "&";
    auto url = NSURL::URLWithString(NSString::fromUTF8(api->utf8() + sep + "ids=" + ids));
    if (!url) {
      NSSetError(error, CardError(-1));
      return cards;
    }
    auto r = HTTPRequest::requestWithURL(url);
    r->setRequestMethod("GET"_ns);
    r->addRequestHeader_value("accept"_ns, "application/json"_ns);
    r->startSynchronous();
    auto got = cardsFromAnswer(r->responseStatusCode(), r->responseData());
    if (!got) {
      NSSetError(error, r->error() ? r->error() : CardError(r->responseStatusCode() > 0 ? r->responseStatusCode() : -1));
      return cards;
    }
    std::lock_guard lock(mutex_);
    for (const id& o : *got) {
      auto card = as<NSDictionary>(o);
      const std::string user = IdText(card->objectForKey("user_id"_ns));
      cache_[user] = Entry{card, now};
      cards->addObject(card);
    }
  }
  return cards;
}

void UserCardManager::fetchUserCards_complete_failed(const Ref<NSArray>& userIDs, CardsBlock complete,
                                                     ErrorBlock failed) {
  auto me = std::static_pointer_cast<UserCardManager>(self());
  dispatch_async(CardQueue(), [me, userIDs, complete, failed] {
    Ref<NSError> error;
    auto cards = me->fetchUserCards_error(userIDs, &error);
    dispatch_async(dispatch_get_main_queue(), [cards, error, complete, failed] {
      if (error && failed)
        failed(error);
      else if (!error && complete)
        complete(cards);
    });
  });
}

Ref<NSDictionary> UserCardManager::getUserCardByUserId(const Ref<NSString>& userID) {
  if (!userID) return nullptr;
  std::lock_guard lock(mutex_);
  auto it = cache_.find(userID->utf8());
  return it == cache_.end() ? nullptr : it->second.card;
}

void UserCardManager::removeCacheByUserId(const Ref<NSString>& userID) {
  if (!userID) return;
  std::lock_guard lock(mutex_);
  cache_.erase(userID->utf8());
}
