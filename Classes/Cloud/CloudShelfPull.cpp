// Pulling the service's shelf and reading history, merging them with the
// local records, and reconciling the records with the library.
#include "Classes/Cloud/CloudShelfSupport.h"
#include "Classes/Cloud/Header/CloudShelfManager.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"

using namespace cloud_shelf;

namespace {

constexpr long long kHistoryPerType = 200;

Ref<NSDate> Now() { return NSDate::date(); }

// The record under the key, as the merge sees it.
Ref<NSMutableDictionary> Rec(const Ref<NSDictionary>& d, const id& key) {
  return d ? as<NSMutableDictionary>(d->objectForKey(key)) : nullptr;
}

}  // namespace

namespace {

// The purchased books, then the purchased serials; the first failure ends it.
void RefreshPurchasedLists(std::function<void(bool)> done) {
  auto bm = Library();
  if (!bm) return done(false);
  bm->asynUpdatePurchaseList([bm, done](bool books) {
    if (!books) return done(false);
    bm->asynUpdatePurchaseFictionList([done](bool fictions) { done(fictions); });
  });
}

}  // namespace

// ----------------------------------------------------------------- pulling

void CloudShelfManager::pullDataFromCloud_failed(RecordsBlock success, std::function<void()> failed) {
  if (!pullTimes_) pullTimes_ = NSMutableDictionary::dictionary();
  pullTimes_->removeAllObjects();
  QvAppURLProtocol::clearCloudBooksCache();
  auto me = self();
  RefreshPurchasedLists([me, success, failed](bool ok) {
    if (!ok) return failed();
    QvAppURLProtocol::clearCloudBooksCache();
    QvAppURLProtocol::asyncUpdateBooksOnCloudSpace([me, success, failed](const Ref<NSArray>& entries) {
      if (!entries) return failed();
      me->pullAllDataFromCloudShelf_withComplete(NSDictionary::dictionary(), success);
    });
  });
}

void CloudShelfManager::pullAllDataFromCloudShelf_withComplete(const Ref<NSDictionary>& gathered, RecordsBlock complete) {
  auto all = NSMutableDictionary::dictionaryWithDictionary(gathered ? gathered : NSDictionary::dictionary());
  pullPage(all, 0, std::move(complete));
}

void CloudShelfManager::pullPage(const Ref<NSMutableDictionary>& all, NSUInteger pages, RecordsBlock complete) {
  auto me = self();
  pullCloudShelf([me, all, pages, complete](const Ref<NSDictionary>& page) {
    if (!page) return complete(all);
    for (const auto& [k, v] : *page)
      if (all->count() < kMaxRecords || all->objectForKey(k)) all->setObject_forKey(v, k);
    // A page with no entries ends the paging: a service that keeps saying
    // "more" without sending any would loop for ever.
    if (me->lastPageEntries_ == 0 || pages + 1 >= kMaxPages || !me->hasMoreToPull()) return complete(all);
    me->pullPage(all, pages + 1, complete);
  });
}

void CloudShelfManager::pullCloudShelf(RecordsBlock complete) {
  auto r = QueryRequest(QVServerURL::sharedInstance()->cloudShelfSyncData(), pull_ ? pull_ : NSMutableDictionary::dictionary());
  if (!r) return complete(nullptr);
  auto me = self();
  Weak<HTTPRequest> weak = r;
  r->setCompletionBlock([me, weak, complete] {
    long long code = 0;
    bool parsed = false;
    id data = AnswerData(weak.lock(), &code, &parsed);
    complete(data ? me->convertCloudShelfRawToLocal(data) : nullptr);
  });
  r->setFailedBlock([complete] { complete(nullptr); });
  r->startAsynchronous();
}

Ref<NSDictionary> CloudShelfManager::convertCloudShelfRawToLocal(const id& raw) {
  auto data = as<NSDictionary>(raw);
  if (!data) return nullptr;
  auto out = NSMutableDictionary::dictionary();
  lastPageEntries_ = 0;
  for (long long type : kTypes) {
    auto key = TypeKey(type);
    auto member = as<NSDictionary>(data->objectForKey(key));
    auto list = member ? as<NSArray>(member->objectForKey("books"_ns)) : nullptr;
    double largest = 0;
    long long received = 0;
    for (const id& o : Each(list)) {
      ++received;
      auto e = as<NSDictionary>(o);
      if (!e) continue;
      long long server = 0, client = 0, status = 0;
      if (hasWholeNumber(e->objectForKey("server_change_time"_ns), &server) && server > largest) largest = static_cast<double>(server);
      auto cloudID = as<NSString>(e->objectForKey("book_id"_ns));
      if (!NonEmpty(cloudID) || !hasWholeNumber(e->objectForKey("client_change_time"_ns), &client)) continue;
      if (id s = e->objectForKey("status"_ns); s && !hasWholeNumber(s, &status)) continue;
      id g = e->objectForKey("group"_ns);
      if (g && !isKind<NSString>(g)) continue;
      if (out->count() >= kMaxRecords) continue;
      out->setObject_forKey(NSMutableDictionary::of({{"Index"_ns, box(-1)},
                                                     {"CloudBookId"_ns, cloudID},
                                                     {"LastOperation"_ns, box(status == 1 ? 3 : 1)},
                                                     {"LastOperationTime"_ns, timeIntervalInMsToDate(client)},
                                                     {"GroupId"_ns, g ? as<NSString>(g) : NSString::string()},
                                                     {"BookType"_ns, box(type)}}),
                            cloudID);
    }
    bool more = false;
    if (auto m = member ? as<NSNumber>(member->objectForKey("more"_ns)) : nullptr) more = m->boolValue();
    lastPageEntries_ += received;
    updateCloudPullRequest_withCount_hasMore_withServerTime(type, received, more, largest);
    long long version = 0;
    if (push_ && (!member || hasWholeNumber(member->objectForKey("version"_ns), &version))) {
      auto stored = as<NSDictionary>(push_->objectForKey(key));
      if (!stored) {
        push_->setObject_forKey(NSMutableDictionary::of({{"version"_ns, box(version)}}), key);
      } else if (wholeNumberOr(stored, "version"_ns, 0) < version) {
        auto raised = as<NSMutableDictionary>(stored->mutableCopy());
        raised->setObject_forKey(box(version), "version"_ns);
        push_->setObject_forKey(raised, key);
      }
    }
  }
  updatePullRequestByPushResult();
  return out;
}

void CloudShelfManager::updateCloudPullRequest_withCount_hasMore_withServerTime(long long type, long long count,
                                                                                bool more, double serverTime) {
  auto key = TypeKey(type);
  auto state = pull_ ? as<NSMutableDictionary>(pull_->objectForKey(key)) : nullptr;
  if (!state) return;
  state->setObject_forKey(NSString::stringWithFormat("%lld", wholeNumberOr(state, "offset"_ns, 0) + count), "offset"_ns);
  state->setObject_forKey(more ? "50"_ns : "0"_ns, "count"_ns);
  if (!pullTimes_) pullTimes_ = NSMutableDictionary::dictionary();
  if (!pullTimes_->objectForKey(key)) pullTimes_->setObject_forKey(box(wholeNumberOr(state, "t"_ns, 0)), key);
  long long s = std::isfinite(serverTime) && serverTime < 9.2e18 && serverTime > -9.2e18 ? static_cast<long long>(serverTime) : 0;
  long long m = wholeNumberOr(pullTimes_, key, 0);
  if (!more) state->setObject_forKey(NSString::stringWithFormat("%lld", std::max(s, m)), "t"_ns);
  if (s >= m) pullTimes_->setObject_forKey(box(s), key);
}

void CloudShelfManager::pullReadingHistoryFromCloud_failed(DataBlock success, std::function<void()> failed) {
  pullReadingHistory([success, failed](const Ref<NSDictionary>& data) {
    if (data)
      success(data);
    else
      failed();
  });
}

void CloudShelfManager::pullReadingHistory(DataBlock complete) {
  auto query = NSDictionary::of({{"0"_ns, box(kHistoryPerType)}, {"1"_ns, box(kHistoryPerType)}, {"3"_ns, box(kHistoryPerType)}});
  auto r = QueryRequest(QVServerURL::sharedInstance()->cloudShelfSyncHistory(), query);
  if (!r) return complete(nullptr);
  Weak<HTTPRequest> weak = r;
  r->setCompletionBlock([weak, complete] {
    long long code = 0;
    bool parsed = false;
    complete(as<NSDictionary>(AnswerData(weak.lock(), &code, &parsed)));
  });
  r->setFailedBlock([complete] { complete(nullptr); });
  r->startAsynchronous();
}

void CloudShelfManager::implFetchGroupHistories_withComplete(const Ref<NSDictionary>& query, DataBlock complete) {
  auto r = QueryRequest(QVServerURL::sharedInstance()->cloudShelfGroupHistory(), query);
  if (!r) return complete(nullptr);
  Weak<HTTPRequest> weak = r;
  r->setCompletionBlock([weak, complete] {
    long long code = 0;
    bool parsed = false;
    complete(as<NSDictionary>(AnswerData(weak.lock(), &code, &parsed)));
  });
  r->setFailedBlock([complete] { complete(nullptr); });
  r->startAsynchronous();
}

// ----------------------------------------------------------------- merging

bool CloudShelfManager::mergeCloudDataWithLocalCache(const Ref<NSDictionary>& pulled) {
  loadFromDB();
  auto snapshot = as<NSDictionary>(books_->copy());
  for (const auto& [key, value] : Entries(pulled)) {
    auto remote = as<NSDictionary>(value);
    if (!remote) continue;
    auto local = Rec(snapshot, key);
    if (local) {
      int order = compareTime_andRight(as<NSDate>(remote->objectForKey("LastOperationTime"_ns)),
                                       as<NSDate>(local->objectForKey("LastOperationTime"_ns)));
      if (order > 0) {
        local->setObject_forKey(remote->objectForKey("LastOperation"_ns), "LastOperation"_ns);
        local->setObject_forKey(remote->objectForKey("LastOperationTime"_ns), "LastOperationTime"_ns);
        id g = remote->objectForKey("GroupId"_ns);
        local->setObject_forKey(g ? g : NSString::string(), "GroupId"_ns);
        local->setObject_forKey(box(wholeNumberOr(local, "DirtyFlag"_ns, 0) | kCloudDirtyWrite), "DirtyFlag"_ns);
        lastSyncStatus_ = 1;
      } else if (order < 0) {
        local->setObject_forKey(box(wholeNumberOr(local, "DirtyFlag"_ns, 0) | kCloudDirtyPush), "DirtyFlag"_ns);
      }
    } else if (wholeNumberOr(remote, "LastOperation"_ns, 0) < 3) {
      auto copy = as<NSMutableDictionary>(remote->mutableCopy());
      copy->setObject_forKey(box(kCloudDirtyWrite), "DirtyFlag"_ns);
      books_->setObject_forKey(copy, key);
      lastSyncStatus_ = 1;
    }
  }
  return true;
}

bool CloudShelfManager::mergeCloudReadingHistoryWithLocalCache(const Ref<NSDictionary>& data) {
  if (!history_) history_ = NSMutableDictionary::dictionary();
  auto seen = NSMutableSet::set();
  // Types whose answer was cut at its limit: their older books may just not
  // be listed, so their absence says nothing.
  auto full = NSMutableSet::set();
  for (long long type : kTypes) {
    auto list = data ? as<NSArray>(data->objectForKey(TypeKey(type))) : nullptr;
    if (list && static_cast<long long>(list->count()) >= kHistoryPerType) full->addObject(box(type));
    for (const id& o : Each(list)) {
      auto e = as<NSDictionary>(o);
      auto bookID = e ? as<NSString>(e->objectForKey("book_id"_ns)) : nullptr;
      double w = 0;
      if (!NonEmpty(bookID) || !hasReal(e->objectForKey("client_read_time"_ns), &w)) continue;
      seen->addObject(bookID);
      auto local = Rec(history_, bookID);
      if (local) {
        double c = 0;
        hasReal(local->objectForKey("client_read_time"_ns), &c);
        if (w > c) {
          local->setObject_forKey(box(w), "client_read_time"_ns);
          local->setObject_forKey(box(1), "operation"_ns);
          local->setObject_forKey(box(1), "dirty_flag"_ns);
        } else if (w < c) {
          local->setObject_forKey(box(2), "dirty_flag"_ns);
        } else {
          local->setObject_forKey(box(0), "dirty_flag"_ns);
        }
      } else if (history_->count() < kMaxRecords) {
        history_->setObject_forKey(NSMutableDictionary::of({{"book_id"_ns, bookID},
                                                            {"client_read_time"_ns, box(w)},
                                                            {"book_type"_ns, box(type)},
                                                            {"operation"_ns, box(1)},
                                                            {"dirty_flag"_ns, box(1)}}),
                                   bookID);
      }
    }
  }
  for (const auto& [key, value] : Entries(history_)) {
    auto h = as<NSMutableDictionary>(value);
    auto bookID = textOf(h, "book_id"_ns);
    if (!bookID || seen->containsObject(bookID)) continue;
    long long flag = wholeNumberOr(h, "dirty_flag"_ns, 0);
    if (flag != 0 && flag != 1) continue;
    if (full->containsObject(box(wholeNumberOr(h, "book_type"_ns, 0)))) continue;
    h->setObject_forKey(box(3), "operation"_ns);
    h->setObject_forKey(box(dateToTimeIntervalInMs(Now())), "client_read_time"_ns);
    h->setObject_forKey(box(1), "dirty_flag"_ns);
  }
  return true;
}

// ------------------------------------------------------------- reconciling

void CloudShelfManager::syncWithBookManager() {
  if (!history_) history_ = NSMutableDictionary::dictionary();
  loadFromDB();
  auto bm = Library();
  if (!bm) return;
  auto matched = NSMutableSet::set();
  for (const id& o : Each(bm->allBookInfos())) {
    auto book = as<BookInfo>(o);
    auto key = book->cloudShelfId();
    if (!NonEmpty(key)) continue;
    auto rec = getCloudBookById(key);
    // A bought book the lists learnt of since the library loaded is one;
    // its cloud status is not stored, and without this it would be taken
    // off the shelf on every device.
    if (!book->isOnCloudSpace() && !book->isLocalBook() && !book->isTrialBook() && !book->isRecommendedBook() &&
        (book->isFictionBook() ? bm->getPurchasedFictionInfoForFictionID(key) != nullptr
                               : bm->getPurchasedInfoForBookID(key) != nullptr))
      book->setCloudStatus(book->cloudStatus() | kCloudStatusPurchased);
    if (book->isOnCloudSpace()) {
      if (rec) {
        if (wholeNumberOr(rec, "DirtyFlag"_ns, 0) & kCloudDirtyWrite) book->updateDataByCloud(rec);
        updateCloudBookByLocalBookInfo_byLocalBook(rec, book);
      } else {
        rec = insertBookToCloudShelf(book);
      }
      if (rec) matched->addObject(key);
    } else if (rec) {
      if (!book->isTrialBook() && !book->isRecommendedBook()) removeBookFromCloudShelf(rec);
      book->updateDataByCloud(rec);
      matched->addObject(key);
    }
    syncReadingHistoryWithLocalBook(book);
  }
  auto collected = NSMutableArray::array();
  for (const auto& [key, value] : Entries(books_)) {
    if (matched->containsObject(key)) continue;
    auto rec = as<NSMutableDictionary>(value);
    if (wholeNumberOr(rec, "LastOperation"_ns, 0) < 3) {
      if (auto book = bm->addBookByCloudInfo(rec)) {
        syncReadingHistoryWithLocalBook(book);
        lastSyncStatus_ = 1;
        collected->addObject(book);
      }
      // A book no list knows yet waits: a list that lags must not take the
      // book off the shelf on every device.
    }
    if (wholeNumberOr(rec, "LastOperation"_ns, 0) > 2) {
      if (auto h = Rec(history_, key)) {
        h->setObject_forKey(box(4), "operation"_ns);
        h->setObject_forKey(box(dateToTimeIntervalInMs(Now())), "client_read_time"_ns);
        h->setObject_forKey(box(2), "dirty_flag"_ns);
      }
    }
  }
  if (collected->count()) bm->insertBooks(collected);
}

void CloudShelfManager::syncReadingHistoryWithLocalBook(const Ref<BookInfo>& book) {
  auto key = book ? book->cloudShelfId() : nullptr;
  auto h = NonEmpty(key) ? Rec(history_, key) : nullptr;
  if (!h) return;
  auto rec = getCloudBookById(key);
  if (rec && wholeNumberOr(rec, "LastOperation"_ns, 0) < 3) {
    long long ms = 0;
    double real = 0;
    if (hasReal(h->objectForKey("client_read_time"_ns), &real) && std::abs(real) < 9.2e18) ms = static_cast<long long>(real);
    auto c = timeIntervalInMsToDate(ms);
    auto last = book->lastReadTime();
    long long op = wholeNumberOr(h, "operation"_ns, 0);
    if (last) {
      int order = compareTime_andRight(c, last);
      if (order > 0) {
        book->updateLastReadTimeByCloud(op > 2 ? nullptr : c);
      } else if (order < 0) {
        h->setObject_forKey(box(dateToTimeIntervalInMs(last)), "client_read_time"_ns);
        h->setObject_forKey(box(1), "operation"_ns);
        h->setObject_forKey(box(2), "dirty_flag"_ns);
      }
    } else if (op != 3) {
      book->updateLastReadTimeByCloud(c);
    }
    return;
  }
  h->setObject_forKey(box(4), "operation"_ns);
  h->setObject_forKey(box(dateToTimeIntervalInMs(Now())), "client_read_time"_ns);
  h->setObject_forKey(box(2), "dirty_flag"_ns);
}
