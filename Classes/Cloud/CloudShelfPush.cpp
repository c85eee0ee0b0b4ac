// Pushing the local shelf changes and reading times to the service.
#include "Classes/Cloud/CloudShelfSupport.h"
#include "Classes/Cloud/Header/CloudShelfManager.h"
#include "Classes/Server/Header/QVServerURL.h"

using namespace cloud_shelf;

namespace {

inline constexpr NSConstantString kErrorDomain{"ErrorDomain"};

Ref<NSMutableArray> ListIn(const Ref<NSMutableDictionary>& payload, const Ref<NSString>& member, const Ref<NSString>& type) {
  auto group = as<NSMutableDictionary>(payload->objectForKey(member));
  if (!group) {
    group = NSMutableDictionary::dictionary();
    payload->setObject_forKey(group, member);
  }
  auto list = as<NSMutableArray>(group->objectForKey(type));
  if (!list) {
    list = NSMutableArray::array();
    group->setObject_forKey(list, type);
  }
  return list;
}

bool SameValues(const Ref<NSDictionary>& now, const Ref<NSDictionary>& then) {
  if (!now || !then || now->count() != then->count()) return false;
  for (const auto& [k, v] : *then) {
    id x = now->objectForKey(k);
    if (!x || !x->isEqual(v)) return false;
  }
  return true;
}

}  // namespace

Ref<NSDictionary> CloudShelfManager::prepareCloudShelfDataForPushing() {
  sentShelf_.clear();
  if (!books_ || books_->count() == 0) return nullptr;
  auto payload = NSMutableDictionary::dictionary();
  for (const auto& [k, v] : *books_) {
    auto rec = as<NSMutableDictionary>(v);
    if (!(wholeNumberOr(rec, "DirtyFlag"_ns, 0) & kCloudDirtyPush)) continue;
    auto wire = getStringByOperation(wholeNumberOr(rec, "LastOperation"_ns, 0));
    // Nothing can ever send it: it loses its mark with the next push.
    sentShelf_.push_back({rec, as<NSDictionary>(rec->copy())});
    if (!wire) continue;
    ListIn(payload, wire, TypeKey(wholeNumberOr(rec, "BookType"_ns, 0)))->addObject(convertCloudShelfLocalToRaw(rec));
  }
  if (payload->count() == 0) return nullptr;
  payload->setObject_forKey(getBaseVersionForPushing(), "base"_ns);
  return payload;
}

Ref<NSDictionary> CloudShelfManager::getBaseVersionForPushing() const {
  auto base = NSMutableDictionary::dictionary();
  for (long long type : kTypes) {
    auto key = TypeKey(type);
    auto result = push_ ? as<NSDictionary>(push_->objectForKey(key)) : nullptr;
    base->setObject_forKey(NSString::stringWithFormat("%lld", result ? wholeNumberOr(result, "version"_ns, 0) : 0LL), key);
  }
  return base;
}

void CloudShelfManager::pushDataToCloud_failed(std::function<void(bool)> success, ErrorBlock failed) {
  auto payload = prepareCloudShelfDataForPushing();
  if (!payload) return success(false);
  auto me = self();
  implPushDataToCloud_withComplete(payload, [me, success, failed](const Ref<NSDictionary>& data, const Ref<NSError>& error) {
    if (!data) return failed(error);
    me->updateCloudPushResultByCloudResponse(data);
    me->resetCloudDirtyFlagsForShelf();
    success(true);
  });
}

void CloudShelfManager::implPushDataToCloud_withComplete(
    const Ref<NSDictionary>& payload, std::function<void(const Ref<NSDictionary>&, const Ref<NSError>&)> complete) {
  auto r = PostRequest(QVServerURL::sharedInstance()->cloudShelfSyncData(), payload);
  if (!r) return complete(nullptr, nullptr);
  Weak<HTTPRequest> weak = r;
  r->setCompletionBlock([weak, complete] {
    auto req = weak.lock();
    long long code = 0;
    bool parsed = false;
    id data = AnswerData(req, &code, &parsed);
    if (parsed && code != 0)
      return complete(nullptr, NSError::errorWithDomain_code_userInfo(kErrorDomain, code, nullptr));
    if (!parsed) return complete(nullptr, req ? req->error() : nullptr);
    complete(as<NSDictionary>(data), nullptr);
  });
  r->setFailedBlock([weak, complete] {
    auto req = weak.lock();
    // An answer of 400 or more carries the request's error; a transfer
    // that failed outright carries none.
    complete(nullptr, req && req->responseStatusCode() >= 400 ? req->error() : nullptr);
  });
  r->startAsynchronous();
}

void CloudShelfManager::updateCloudPushResultByCloudResponse(const Ref<NSDictionary>& data) {
  if (!push_) push_ = NSMutableDictionary::dictionary();
  for (long long type : kTypes) {
    auto key = TypeKey(type);
    auto result = data ? as<NSDictionary>(data->objectForKey(key)) : nullptr;
    if (result) push_->setObject_forKey(as<NSMutableDictionary>(MutableTree(result)), key);
  }
}

void CloudShelfManager::resetCloudDirtyFlagsForShelf() {
  // Only what was sent, and only where nothing changed since: an edit made
  // while the push was on its way is pushed next time.
  for (const Sent& s : sentShelf_) {
    if (!SameValues(s.record, s.state)) continue;
    long long flag = wholeNumberOr(s.record, "DirtyFlag"_ns, 0);
    if (flag & kCloudDirtyPush) s.record->setObject_forKey(box(flag & ~kCloudDirtyPush), "DirtyFlag"_ns);
  }
  sentShelf_.clear();
}

Ref<NSDictionary> CloudShelfManager::prepareReadingHistoryForPushing() {
  sentHistory_.clear();
  if (!history_ || history_->count() == 0) return nullptr;
  auto payload = NSMutableDictionary::dictionary();
  for (const auto& [k, v] : *history_) {
    auto h = as<NSMutableDictionary>(v);
    if (wholeNumberOr(h, "dirty_flag"_ns, 0) != kCloudDirtyPush) continue;
    auto bookID = textOf(h, "book_id"_ns);
    if (!bookID) continue;
    sentHistory_.push_back({h, as<NSDictionary>(h->copy())});
    auto type = TypeKey(wholeNumberOr(h, "book_type"_ns, 0));
    if (wholeNumberOr(h, "operation"_ns, 0) < 3) {
      id t = h->objectForKey("client_read_time"_ns);
      ListIn(payload, "added"_ns, type)
          ->addObject(NSDictionary::of({{"book_id"_ns, bookID}, {"client_read_time"_ns, t ? t : box(0)}}));
    } else {
      ListIn(payload, "deleted"_ns, type)->addObject(bookID);
    }
  }
  return payload->count() ? payload : nullptr;
}

void CloudShelfManager::implPushReadingHistoriesToCloud_withComplete(
    const Ref<NSDictionary>& payload, std::function<void(bool, const Ref<NSError>&)> complete) {
  auto r = PostRequest(QVServerURL::sharedInstance()->cloudShelfSyncHistory(), payload);
  if (!r) return complete(false, nullptr);
  Weak<HTTPRequest> weak = r;
  r->setCompletionBlock([weak, complete] {
    auto req = weak.lock();
    long long code = 0;
    bool parsed = false;
    AnswerData(req, &code, &parsed);
    if (!parsed) return complete(false, req ? req->error() : nullptr);
    if (code == 0) return complete(true, nullptr);
    auto error = NSError::errorWithDomain_code_userInfo(kErrorDomain, code, nullptr);
    complete(code == 207, error);
  });
  r->setFailedBlock([weak, complete] {
    auto req = weak.lock();
    complete(false, req && req->responseStatusCode() >= 400 ? req->error() : nullptr);
  });
  r->startAsynchronous();
}

void CloudShelfManager::pushReadingHistoryToCloud_failed(std::function<void(bool)> success, std::function<void()> failed) {
  auto payload = prepareReadingHistoryForPushing();
  if (!payload) return success(false);
  auto me = self();
  implPushReadingHistoriesToCloud_withComplete(payload, [me, success, failed](bool ok, const Ref<NSError>&) {
    if (!ok) return failed();
    me->resetCloudDirtyFlagsForReadingHistories();
    success(true);
  });
}

void CloudShelfManager::resetCloudDirtyFlagsForReadingHistories() {
  for (const Sent& s : sentHistory_) {
    if (!SameValues(s.record, s.state)) continue;
    long long flag = wholeNumberOr(s.record, "dirty_flag"_ns, 0);
    if (flag & kCloudDirtyPush) s.record->setObject_forKey(box(flag & ~kCloudDirtyPush), "dirty_flag"_ns);
  }
  sentHistory_.clear();
}

Ref<NSDictionary> CloudShelfManager::getUngroupedNewBooksToPush() const {
  auto query = NSMutableDictionary::dictionary();
  if (!books_) return query;
  for (const auto& [k, v] : *books_) {
    auto rec = as<NSMutableDictionary>(v);
    if (!(wholeNumberOr(rec, "DirtyFlag"_ns, 0) & kCloudDirtyPush) || wholeNumberOr(rec, "LastOperation"_ns, 0) != 1) continue;
    if (NonEmpty(textOf(rec, "GroupId"_ns))) continue;
    auto cloudID = textOf(rec, "CloudBookId"_ns);
    if (!cloudID) continue;
    auto type = TypeKey(wholeNumberOr(rec, "BookType"_ns, 0));
    auto list = as<NSMutableArray>(query->objectForKey(type));
    if (!list) {
      list = NSMutableArray::array();
      query->setObject_forKey(list, type);
    }
    list->addObject(cloudID);
  }
  return query;
}

void CloudShelfManager::fetchGroupHistoryForNewBooks(std::function<void(bool)> complete) {
  auto query = getUngroupedNewBooksToPush();
  if (query->count() == 0) return complete(true);
  auto me = self();
  implFetchGroupHistories_withComplete(query, [me, complete](const Ref<NSDictionary>& data) {
    if (data) me->updateGroupsForLocalShelfBooks(data);
    complete(true);
  });
}

void CloudShelfManager::updateGroupsForLocalShelfBooks(const Ref<NSDictionary>& data) {
  for (long long type : kTypes) {
    auto list = data ? as<NSArray>(data->objectForKey(TypeKey(type))) : nullptr;
    for (const id& o : Each(list)) {
      auto item = as<NSDictionary>(o);
      auto rec = item ? getCloudBookById(as<NSString>(item->objectForKey("book_id"_ns))) : nullptr;
      auto group = item ? as<NSString>(item->objectForKey("group"_ns)) : nullptr;
      if (rec && group) rec->setObject_forKey(group, "GroupId"_ns);
    }
  }
}
