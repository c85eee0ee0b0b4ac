#include "Classes/Fiction/Header/FictionChapterUpdatedChecker.h"

#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Fiction/Header/FictionDownloadManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

constexpr double kCheckInterval = 3600.0;

namespace Answer = NSDictionary_QvAnswer;

// A time as the request sends it: whole seconds plainly, a fraction as it is.
std::string plainNumber(double t) {
  if (t == std::floor(t) && std::fabs(t) < 1e18) return std::to_string(static_cast<long long>(t));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", t);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

Ref<FictionChapterUpdatedChecker> checkerOf(const Ref<BookManager>& books) {
  return books ? as<FictionChapterUpdatedChecker>(books->fictionChapterUpdatedChecker()) : nullptr;
}

Ref<BookManager> currentLibrary() {
  auto m = AccountManager::sharedManager();
  return m ? m->bookManager() : nullptr;
}

}  // namespace

void FictionChapterUpdatedChecker::registerWithBookManager() {
  BookManager::FictionHooks hooks;
  hooks.libraryMade = [](const Ref<BookManager>& books) {
    books->setFictionDownloadManager(FictionDownloadManager::alloc()->init());
    books->setFictionChapterUpdatedChecker(FictionChapterUpdatedChecker::alloc()->initWithBookManager(books));
  };
  hooks.setUpdateTime = [](const Ref<NSString>& fiction, double time) {
    if (auto c = checkerOf(currentLibrary())) c->setUpdateTime_forFiction(time, fiction);
  };
  hooks.removeUpdateTime = [](const Ref<NSString>& fiction) {
    if (auto c = checkerOf(currentLibrary())) c->removeFiction(fiction);
  };
  hooks.bookRemoved = [](const Ref<NSString>& bookID) {
    auto m = AccountManager::sharedManager();
    if (auto list = m ? m->fictionAutoPaySetting() : nullptr) list->removeFiction(bookID);
  };
  BookManager::setFictionHooks(std::move(hooks));
  // The bought serials' refresh is followed by the chapter check.
  BookManager::setFictionUpdateCheckStarter([](const Ref<BookManager>& books) {
    if (auto c = checkerOf(books)) c->startCheckIfNeed();
  });
}

Ref<FictionChapterUpdatedChecker> FictionChapterUpdatedChecker::initWithBookManager(const Ref<BookManager>& books) {
  bookManger_ = books;
  updateTimeDict_ = NSMutableDictionary::dictionary();
  load();
  return self();
}

void FictionChapterUpdatedChecker::load() {
  auto file = AccountManager::fictionUpdateTimeFile();
  if (auto stored = file ? as<NSDictionary>(NSPropertyListSerialization::propertyListWithContentsOfFile(file, nullptr)) : nullptr)
    for (const auto& [k, v] : *stored)
      if (as<NSString>(k) && as<NSNumber>(v)) updateTimeDict_->setObject_forKey(v, k);
  auto books = bookManger_.lock();
  if (!books) return;
  bool changed = false;
  auto all = books->allBookInfos();
  for (const id& o : *all) {
    auto b = as<BookInfo>(o);
    if (!b || !b->isFictionBook() || b->downloadStatus() != 5 || !b->bookID()) continue;
    auto folder = AccountManager::fictionDataPath(b->bookID());
    auto data = folder ? NSData::dataWithContentsOfFile(folder->stringByAppendingPathComponent("detail.json"_ns)) : nullptr;
    auto detail = data && data->length() <= (NSUInteger{16} << 20)
                      ? as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr))
                      : nullptr;
    auto item = detail ? detail->objectForKeyAs<NSDictionary>("item"_ns) : nullptr;
    if (!item) continue;
    const long long u = Answer::wholeNumberOr(item, "updated", 0);
    auto entry = updateTimeDict_->objectForKey(b->bookID());
    long long known = 0;
    Answer::hasWholeNumber(entry, &known);
    if (!entry || known < u) {
      updateTimeDict_->setObject_forKey(NSNumber::numberWithLongLong(u), b->bookID());
      changed = true;
    }
  }
  if (changed) save();
}

void FictionChapterUpdatedChecker::save() {
  auto file = AccountManager::fictionUpdateTimeFile();
  if (!file) return;
  NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
      file->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
  NSPropertyListSerialization::writePropertyList_toFile(updateTimeDict_, file, nullptr);
}

void FictionChapterUpdatedChecker::setUpdateTime_forFiction(double time, const Ref<NSString>& fiction) {
  if (!fiction || fiction->length() == 0) return;
  updateTimeDict_->setObject_forKey(NSNumber::numberWithDouble(time), fiction);
  save();
}

void FictionChapterUpdatedChecker::removeFiction(const Ref<NSString>& fiction) {
  if (!fiction || !updateTimeDict_->objectForKey(fiction)) return;
  updateTimeDict_->removeObjectForKey(fiction);
  save();
}

void FictionChapterUpdatedChecker::tell(const Ref<NSDictionary>& outcome) {
  if (completionBlock_) completionBlock_(outcome);
}

void FictionChapterUpdatedChecker::startCheckIfNeed() {
  if (NSDate::date()->timeIntervalSince1970() - lastUpdateTime_ > kCheckInterval) forceStartCheck();
}

void FictionChapterUpdatedChecker::forceStartCheck() {
  // A check already under way is joined, not started twice.
  if (updating_ && request_) return;
  updating_ = true;
  stoped_ = false;
  std::string ids, times;
  for (const auto& [k, v] : *updateTimeDict_) {
    auto key = as<NSString>(k);
    if (!key) continue;
    ids += (ids.empty() ? "" : ",") + key->utf8();
    double t = 0;
    Answer::hasReal(v, &t);
    times += (times.empty() ? "" : ",") + plainNumber(t);
  }
  if (ids.empty()) {
    updating_ = false;
    tell(NSDictionary::of({{"result"_ns, box(1)}}));
    return;
  }
  updateItemCount_ = 0;
  currentUpdateItemIndex_ = 0;
  auto link = QVServerURL::sharedInstance()->storeFictionBatchCheckUpdate();
  auto url = link ? NSURL::URLWithString(link) : nullptr;
  if (!url) {
    updating_ = false;
    tell(NSDictionary::of({{"result"_ns, box(1)}}));
    return;
  }
  auto request = HTTPFormRequest::requestWithURL(url);
  request->setRequestMethod("POST"_ns);
  request->setPostValue_forKey(NSString::fromUTF8(ids), "id"_ns);
  request->setPostValue_forKey(NSString::fromUTF8(times), "t"_ns);
  request->setNumberOfTimesToRetryOnTimeout(2);
  HTTPRequest_QVExtend::appendUserInfo(request);
  Weak<FictionChapterUpdatedChecker> weak = self();
  Weak<HTTPRequest> weakRequest = request;
  request->setCompletionBlock([weak, weakRequest] {
    auto me = weak.lock();
    auto r = weakRequest.lock();
    if (!me || !r) return;
    me->request_ = nullptr;
    me->onAnswer(r->responseData());
  });
  request->setFailedBlock([weak, weakRequest] {
    auto me = weak.lock();
    auto r = weakRequest.lock();
    if (!me || !r) return;
    me->request_ = nullptr;
    me->updating_ = false;
    auto error = r->error() ? r->error() : NSError::errorWithDomain_code_userInfo(""_ns, 0, nullptr);
    me->tell(NSDictionary::of({{"error"_ns, error}, {"result"_ns, box(static_cast<long long>(error->code()))}}));
    me->progressBlock_ = nullptr;
  });
  request_ = request;
  request->startAsynchronous();
}

Ref<NSDictionary> FictionChapterUpdatedChecker::parseAnswer(const Ref<NSData>& body) {
  auto answer = body && body->length() <= kAnswerMaxBytes
                    ? as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr))
                    : nullptr;
  if (Answer::resultOf(answer) != 0) return NSDictionary::of({{"result"_ns, box(1)}});
  auto out = NSMutableDictionary::dictionary();
  out->setObject_forKey(box(0), "result"_ns);
  // A time or an id past 64 bits is refused, not cast.
  if (long long time = 0; Answer::hasWholeNumber(answer, "time", &time))
    out->setObject_forKey(NSNumber::numberWithLongLong(time), "time"_ns);
  auto items = NSMutableArray::array();
  if (auto list = answer->objectForKeyAs<NSArray>("items"_ns))
    for (const id& o : *list)
      if (auto itemID = Answer::idTextOf(o)) items->addObject(itemID);
  out->setObject_forKey(items, "items"_ns);
  return out;
}

void FictionChapterUpdatedChecker::onAnswer(const Ref<NSData>& body) {
  auto answer = parseAnswer(body);
  if (Answer::resultOf(answer) != 0) {
    updating_ = false;
    tell(answer);
    return;
  }
  auto time = answer->objectForKey("time"_ns);
  double known = 0;
  lastUpdateTime_ = Answer::hasReal(time, &known) ? known : NSDate::date()->timeIntervalSince1970();
  auto items = answer->objectForKeyAs<NSArray>("items"_ns);
  auto keys = updateTimeDict_->allKeys();
  for (const id& k : *keys) {
    auto key = as<NSString>(k);
    bool named = false;
    for (const id& o : *items) named = named || as<NSString>(o)->isEqualToString(key);
    if (!named) updateTimeDict_->setObject_forKey(NSNumber::numberWithDouble(lastUpdateTime_), key);
  }
  save();
  if (items->count() > 0) {
    needUpdateItems_ = items;
    updateItemCount_ = static_cast<int64_t>(items->count());
    updateNextItem();
  } else {
    updating_ = false;
    tell(NSDictionary::of({{"result"_ns, box(0)}}));
    progressBlock_ = nullptr;
  }
}

void FictionChapterUpdatedChecker::updateNextItem() {
  auto books = bookManger_.lock();
  if (!stoped_ && books && currentUpdateItemIndex_ != updateItemCount_) {
    auto fiction = as<NSString>(needUpdateItems_->objectAtIndex(static_cast<NSUInteger>(currentUpdateItemIndex_)));
    ++currentUpdateItemIndex_;
    Weak<FictionChapterUpdatedChecker> weak = self();
    books->updateFictionDetailInfoWithFictionId_updateTime_complection(
        fiction, static_cast<int64_t>(lastUpdateTime_), [weak] {
          auto me = weak.lock();
          if (!me) return;
          if (me->progressBlock_) me->progressBlock_();
          me->updateNextItem();
        });
    return;
  }
  updating_ = false;
  save();
  tell(NSDictionary::of({{"result"_ns, box(0)}}));
  completionBlock_ = nullptr;
  progressBlock_ = nullptr;
}

void FictionChapterUpdatedChecker::forceStop() {
  if (updating_) stoped_ = true;
}
