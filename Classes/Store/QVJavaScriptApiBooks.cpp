// The bridge's book commands: a book's state, reading, downloading and the
// shelf, purchases and the balance, and a serial's details and chapters.
#include "Classes/Store/Header/QVJavaScriptApi.h"

#include <cmath>
#include <cstdint>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Store/QVJavaScriptApiSupport.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

using namespace qv_javascript_api;

namespace {

NSInteger gExpectedChapters = 0;

// A whole number is written without a fraction.
id Percent(double v) {
  if (v == std::floor(v)) return NSNumber::numberWithLongLong(static_cast<long long>(v));
  return NSNumber::numberWithDouble(v);
}

Ref<BookManager> Library() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->bookManager() : nullptr;
}

// An id from a page before it reaches the library, a folder or a URL.
Ref<NSString> PageID(const id& v) {
  auto s = QVModelMapper::textOf(v);
  return BookManager::isPlainStoreID(s) ? s : nullptr;
}

}  // namespace

// ----------------------------------------------------------------- books

namespace {

Ref<NSMutableDictionary> DownloadObject(const Ref<BookInfo>& book) {
  const NSInteger s = book->downloadStatus();
  const double fraction = book->totalBytes() > 0 ? static_cast<double>(book->loadedBytes()) / book->totalBytes() : 0;
  auto progress = Percent(fraction * 100);
  const char* state = nullptr;
  if (s == 1 || s == 2) state = "RUNNING";
  else if (s == 3 || s == 7) state = "PAUSED";
  else if (s == 4) state = "FAILED";
  else if (s == 5 || s == 6) return NSMutableDictionary::dictionaryWithDictionary(
      NSDictionary::of({{"state"_ns, "OK"_ns}, {"progress"_ns, "100"_ns}}));
  if (!state) return nullptr;
  return NSMutableDictionary::dictionaryWithDictionary(
      NSDictionary::of({{"state"_ns, NSString::fromUTF8(state)}, {"progress"_ns, progress}}));
}

}  // namespace

id QVJavaScriptApi::queryBook(const id& bookIDValue) {
  auto result = NSMutableDictionary::dictionary();
  auto bookID = PageID(bookIDValue);
  auto lib = Library();
  if (!bookID || !lib) return JSONText(result);
  auto book = lib->getBookInfoByBookID(bookID);
  // Chapters of the serial download this page follows: complete, still
  // under way (with its progress), or none.
  auto serialStep = [this](Ref<NSMutableDictionary> download, const Ref<BookInfo>& record) -> Ref<NSMutableDictionary> {
    auto ids = chapterIDs();
    const NSInteger n = static_cast<NSInteger>(ids->count());
    // Nothing is under way: a poll changes nothing.
    if (n == 0 && gExpectedChapters <= 0) return nullptr;
    auto answers = CurrentAnswers();
    NSInteger f = nDownloadFailCount_;
    for (const id& c : *ids)
      if (answers.chapterFileExist && answers.chapterFileExist(bookID_, as<NSString>(c))) ++f;
    if (f < n) {
      if (!download) download = NSMutableDictionary::dictionary();
      download->setObject_forKey("RUNNING"_ns, "state"_ns);
      download->setObject_forKey(Percent(static_cast<double>(f) * 100 / n), "progress"_ns);
      return download;
    }
    if (f == n) {
      gExpectedChapters = 0;
      auto list = NSArray::arrayWithArray(ids);
      NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
          kReadingDownloadFictionChaptersFinished, nullptr, NSDictionary::of({{"chapterIDs"_ns, list}}));
      if (record) {
        record->setNotOnShelf(false);
        if (auto l = Library()) l->updateBookInfo(record);
      }
      ids->removeAllObjects();
    }
    return nullptr;
  };
  if (book) {
    const NSInteger s = book->downloadStatus();
    auto download = DownloadObject(book);
    if (book->isFictionBook()) download = serialStep(download, book);
    if (download) result->setObject_forKey(download, "download"_ns);
    auto shelf = NSMutableDictionary::dictionary();
    const char* state = (s == 1 || s == 2) ? "PULLING" : (s == 5 || s == 6) ? "NORMAL" : "CLOUDONLY";
    if (book->isFictionBook() && gExpectedChapters > 0) state = "PULLING";
    shelf->setObject_forKey(NSString::fromUTF8(state), "bookState"_ns);
    const char* type = book->isTrialBook() || book->isRecommendedBook() ? "TRIAL"
                       : book->isFictionBook()                          ? "SERIAL"
                                                                        : "NORMAL";
    shelf->setObject_forKey(NSString::fromUTF8(type), "bookType"_ns);
    result->setObject_forKey(shelf, "shelf"_ns);
  } else if (gExpectedChapters > 0) {
    if (auto download = serialStep(nullptr, nullptr)) result->setObject_forKey(download, "download"_ns);
    result->setObject_forKey(NSDictionary::of({{"bookState"_ns, gExpectedChapters > 0 ? "PULLING"_ns : "NORMAL"_ns},
                                               {"bookType"_ns, "SERIAL"_ns}}),
                             "shelf"_ns);
  }
  if (auto purchase = lib->getPurchasedInfoForBookID(bookID)) {
    auto purchased = NSMutableDictionary::dictionary();
    if (auto revision = QVModelMapper::textOf(purchase->objectForKey("revision"_ns))) purchased->setObject_forKey(revision, "revision"_ns);
    // Seconds that no 64-bit count of milliseconds holds read as none.
    constexpr int64_t kMaxSeconds = INT64_MAX / 1000;
    int64_t time = 0;
    if (!QVModelMapper::integerOf(purchase->objectForKey("time"_ns), &time) || time > kMaxSeconds || time < -kMaxSeconds)
      time = 0;
    purchased->setObject_forKey(NSNumber::numberWithLongLong(time * 1000), "date"_ns);
    result->setObject_forKey(purchased, "purchased"_ns);
  }
  return JSONText(result);
}

void QVJavaScriptApi::readBook(const id& json) {
  auto model = QVModelMapper::modelOfClass<WebModel>(as<NSString>(json));
  if (auto host = delegate()) host->javaScriptApi_readBook(self(), as<NSString>(json));
  notifyData_forMessageId(Result(1), model ? model->msgid() : nullptr);
}

void QVJavaScriptApi::downloadBook(const id& json) {
  auto host = delegate();
  auto model = QVModelMapper::modelOfClass<DownloadBookModel>(as<NSString>(json));
  auto msgid = model ? model->msgid() : nullptr;
  auto bookID = model ? model->bookUuid() : nullptr;
  if (!host || !BookManager::isPlainStoreID(bookID)) return notifyData_forMessageId(Result(1), msgid);
  Weak<QVJavaScriptApi> weak = self();
  auto answered = std::make_shared<bool>(false);
  host->javaScriptApi_getBook_withCompletion(self(), bookID, [weak, msgid, answered](bool obtained) {
    if (*answered) return;
    *answered = true;
    if (auto me = weak.lock()) me->notifyData_forMessageId(Result(obtained ? 0 : 1), msgid);
  });
}

id QVJavaScriptApi::addBookToBookshelf(const id& json) {
  auto host = delegate();
  if (!host) return Number(0);
  auto model = QVModelMapper::modelOfClass<AddBookToShelfModel>(as<NSString>(json));
  if (!model || !BookManager::isPlainStoreID(model->source_id())) return Number(0);
  auto me = self();
  host->javaScriptApi_showProgress(me, true);
  const bool added = host->javaScriptApi_addBookToShelf(me, as<NSString>(json));
  host->javaScriptApi_showProgress(me, false);
  return Number(added ? 1 : 0);
}

void QVJavaScriptApi::updatePurchasedInfo(const id& json) {
  auto model = QVModelMapper::modelOfClass<UpdatePurchasedInfo>(as<NSString>(json));
  auto msgid = model ? model->msgid() : nullptr;
  auto lib = Library();
  if (!model || !lib) return notifyData_forMessageId(Result(1), msgid);
  auto me = self();
  // A serial's purchase: the list refreshed, whatever the outcome.
  if (model->fictionId())
    return lib->asynUpdatePurchaseFictionList([me, msgid](bool) { me->notifyData_forMessageId(Result(0), msgid); });
  auto bookID = model->bookUuid();
  lib->asynUpdatePurchaseList([me, msgid, bookID](bool refreshed) {
    auto l = Library();
    const bool bought = refreshed && l && BookManager::isPlainStoreID(bookID) && l->isPurchasedBook(bookID);
    me->notifyData_forMessageId(Result(bought ? 0 : 1), msgid);
  });
}

id QVJavaScriptApi::getFictionPurchasedStatus(const id& serialIDValue) {
  auto status = NSMutableDictionary::dictionary();
  status->setObject_forKey(Number(0), "code"_ns);
  auto serialID = PageID(serialIDValue);
  auto lib = Library();
  if (auto record = serialID && lib ? lib->getPurchasedFictionInfoForFictionID(serialID) : nullptr) {
    if (id entire = record->objectForKey("entire"_ns)) status->setObject_forKey(entire, "entire"_ns);
    if (id paid = record->objectForKey("paid"_ns)) status->setObject_forKey(paid, "paid"_ns);
  }
  return JSONText(status);
}

// ---------------------------------------------------------- purchase

void QVJavaScriptApi::pay(const id& json) {
  auto model = QVModelMapper::modelOfClass<WebModel>(as<NSString>(json));
  notifyData_forMessageId(Result(1), model ? model->msgid() : nullptr);
}

namespace {

// The balance record as a page reads it: its entries and their total.
Ref<NSDictionary> BalanceAnswer(const Ref<RechargeModel>& record) {
  auto entries = NSMutableArray::array();
  for (const auto& v : record->data) {
    auto entry = NSMutableDictionary::dictionary();
    entry->setObject_forKey(NSNumber::numberWithLongLong(v->total), "total"_ns);
    entry->setObject_forKey(NSNumber::numberWithLongLong(v->expire_time), "expire_time"_ns);
    entry->setObject_forKey(NSNumber::numberWithLongLong(v->type), "type"_ns);
    entry->setObject_forKey(NSNumber::numberWithLongLong(v->used), "used"_ns);
    if (v->user_id) entry->setObject_forKey(v->user_id, "user_id"_ns);
    entries->addObject(entry);
  }
  return NSDictionary::of({{"data"_ns, entries}, {"balance"_ns, NSNumber::numberWithLongLong(record->allBalance())}});
}

}  // namespace

void QVJavaScriptApi::balance(const id& json) {
  auto model = QVModelMapper::modelOfClass<WebModel>(as<NSString>(json));
  auto msgid = model ? model->msgid() : nullptr;
  auto hub = AccountManager::sharedManager();
  auto recharge = hub ? hub->rechargeManager() : nullptr;
  if (!recharge) return notifyData_forMessageId(Result(0), msgid);
  // The read blocks on the network; only the main thread touches the bridge.
  Weak<QVJavaScriptApi> weak = self();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, recharge, msgid] {
    auto record = recharge->syncBalance();
    dispatch_async(dispatch_get_main_queue(), [weak, record, msgid] {
      auto me = weak.lock();
      if (!me) return;
      // Without entries there is no balance to tell.
      if (!record || record->data.empty()) return me->notifyData_forMessageId(Result(0), msgid);
      me->notifyData_forMessageId(BalanceAnswer(record), msgid);
    });
  });
}

void QVJavaScriptApi::recharge(const id& json) {
  auto host = delegate();
  auto model = QVModelMapper::modelOfClass<WebRechargeModel>(as<NSString>(json));
  if (!host || !model) return;
  auto msgid = model->msgid();
  Weak<QVJavaScriptApi> weak = self();
  host->javaScriptApi_recharge_withCompletion(self(), static_cast<NSInteger>(model->value()),
                                              [weak, msgid](const Ref<NSDictionary>& answer) {
                                                auto me = weak.lock();
                                                if (!me) return;
                                                if (auto h = me->delegate()) h->javaScriptApi_showProgress(me, true);
                                                me->notifyData_forMessageId(answer ? answer : Result(2), msgid);
                                              });
}

// ---------------------------------------------------------------- serials

Ref<NSMutableArray> QVJavaScriptApi::chapterIDs() {
  if (!chapterIDs_) chapterIDs_ = NSMutableArray::array();
  return chapterIDs_;
}

NSInteger QVJavaScriptApi::expectedChapterCount() { return gExpectedChapters; }
void QVJavaScriptApi::setExpectedChapterCount(NSInteger n) { gExpectedChapters = n; }

void QVJavaScriptApi::querySerialDetail(const id& json) {
  auto command = ParseCommand(json);
  auto params = Params(command);
  auto msgid = MessageID(command);
  auto serialID = params ? PageID(params->objectForKey("bookUuid"_ns)) : nullptr;
  auto answers = CurrentAnswers();
  if (!serialID || !answers.serialDetail) return notifyData_forMessageId(Result(1), msgid);
  const bool refetch = !bookID_ || !bookID_->isEqualToString(serialID);
  bookID_ = serialID;
  auto detail = answers.serialDetail(serialID, refetch);
  if (!detail) return notifyData_forMessageId(Result(1), msgid);
  auto object = NSMutableDictionary::dictionaryWithDictionary(detail);
  object->setObject_forKey(serialID, "bookUuid"_ns);
  notifySimpleData_forMessageId(JSONText(object), msgid);
}

void QVJavaScriptApi::downloadSerialChapters(const id& json) {
  auto command = ParseCommand(json);
  auto serialID = command ? PageID(command->objectForKey("bookUuid"_ns)) : nullptr;
  auto list = command ? as<NSArray>(command->objectForKey("chapters"_ns)) : nullptr;
  auto lib = Library();
  if (!serialID || !list || !lib) return;
  auto ids = chapterIDs();
  ids->removeAllObjects();
  nDownloadFailCount_ = 0;
  for (const id& c : *list)
    if (auto chapter = PageID(c)) ids->addObject(chapter);
  bookID_ = serialID;
  gExpectedChapters = static_cast<NSInteger>(ids->count());
  Weak<QVJavaScriptApi> weak = self();
  auto download = [weak, serialID] {
    auto me = weak.lock();
    auto answers = CurrentAnswers();
    if (me && answers.downloadChapters) answers.downloadChapters(serialID, NSArray::arrayWithArray(me->chapterIDs()));
  };
  if (lib->isLocalBook(serialID)) {
    if (ids->count()) download();
    return;
  }
  lib->addFiction_withCompletion(serialID, [download](bool) { download(); });
}

void QVJavaScriptApi::updateChapterInfo(const id& json) {
  auto command = ParseCommand(json);
  auto params = Params(command);
  auto msgid = MessageID(command);
  auto serialID = params ? PageID(params->objectForKey("bookUuid"_ns)) : nullptr;
  Weak<QVJavaScriptApi> weak = self();
  auto answer = [weak, msgid] {
    if (auto me = weak.lock())
      me->notifyData_forMessageId(NSDictionary::of({{"result"_ns, Number(0)}, {"operation"_ns, Number(0)}}), msgid);
  };
  auto answers = CurrentAnswers();
  if (serialID && answers.refreshSerial) return answers.refreshSerial(serialID, answer);
  answer();
}

