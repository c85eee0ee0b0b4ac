// The sync cycles with their start checks, the cloud-space cache, and the
// links between records and library books.
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Cloud/CloudShelfSupport.h"
#include "Classes/Cloud/Header/CloudShelfManager.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Platform/Net/Header/Reachability.h"

using namespace cloud_shelf;

namespace {

constexpr double kRetryDelay = 3;
constexpr double kWiFiInterval = 600;
constexpr double kCellularInterval = 3600;

double NowSeconds() { return NSDate::date()->timeIntervalSince1970(); }

NetworkStatus Network() { return Reachability::reachabilityForInternetConnection()->currentReachabilityStatus(); }

}  // namespace

// ------------------------------------------------------------ start checks

bool CloudShelfManager::canSyncWithCloudNow() const {
  auto bm = Library();
  if (bm && bm->isUpdatingPurchasedBooks()) return false;
  return ShelfPageState() == 0;
}

double CloudShelfManager::getSyncInterval() const {
  return Network() == ReachableViaWWAN ? kCellularInterval : kWiFiInterval;
}

bool CloudShelfManager::passesStartChecks(void (CloudShelfManager::*retry)()) {
  if (synchronizing_) return false;
  auto hub = Hub();
  if (!hub || !hub->isLoggedIn()) return false;
  auto account = hub->accountSetting();
  if (!account || !account->isVkAccount()) return false;
  if (Network() == NotReachable) return false;
  auto settings = hub->userSetting();
  if (!settings || !settings->autoSyncCloudShelf()) return false;
  if (!canSyncWithCloudNow()) {
    auto me = self();
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(kRetryDelay * NSEC_PER_SEC)),
                   dispatch_get_main_queue(), [me, retry] {
                     if (!me->synchronizing_) ((*me).*retry)();
                   });
    return false;
  }
  return true;
}

void CloudShelfManager::syncCloudShelf() {
  if (!passesStartChecks(&CloudShelfManager::syncCloudShelf)) return;
  if (synchronized_ && NowSeconds() - lastSyncTime_ < getSyncInterval()) return;
  startFullSync();
}

void CloudShelfManager::pushToCloudAndSyncIfFailed() {
  if (!passesStartChecks(&CloudShelfManager::pushToCloudAndSyncIfFailed)) return;
  startPushOnly();
}

void CloudShelfManager::notifyCloudShelfSyncStatusUpdated(NSInteger status) {
  auto me = self();
  dispatch_async(dispatch_get_main_queue(), [me, status] {
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        kSorvelCloudShelfSyncStatusUpdated, me, NSDictionary::of({{kCloudShelfSyncStatusKey, box(status)}}));
  });
}

void CloudShelfManager::failureReset() {
  synchronized_ = true;
  push_ = NSMutableDictionary::dictionary();
  pull_ = NSMutableDictionary::dictionary();
  saveCloudPullRequest();
  writePlist(push_, AccountManager::cloudShelfPushConfigFile());
  push_ = nullptr;
  pull_ = nullptr;
  initCloudPullRequest();
  synchronizing_ = false;
  notifyCloudShelfSyncStatusUpdated(2);
}

void CloudShelfManager::startFullSync() {
  synchronizing_ = true;
  notifyCloudShelfSyncStatusUpdated(0);
  auto me = self();
  sync_failed(
      [me](const Ref<NSDictionary>&) {
        me->synchronized_ = true;
        me->synchronizing_ = false;
        me->lastSyncTime_ = NowSeconds();
        if (auto bm = Library()) bm->clearEmptyGroups();
        me->notifyCloudShelfSyncStatusUpdated(1);
      },
      [me] { me->failureReset(); });
}

void CloudShelfManager::startPushOnly() {
  synchronizing_ = true;
  notifyCloudShelfSyncStatusUpdated(0);
  auto me = self();
  pushToCloud_failed(
      [me](bool pushed) {
        me->synchronized_ = true;
        me->synchronizing_ = false;
        if (pushed) me->lastSyncTime_ = NowSeconds();
        me->notifyCloudShelfSyncStatusUpdated(1);
      },
      [me](const Ref<NSError>& error) {
        if (error && (error->code() == 202 || error->code() == 209)) {
          // The service's shelf moved on: one full sync, still running.
          me->sync_failed(
              [me](const Ref<NSDictionary>&) {
                me->synchronized_ = true;
                me->synchronizing_ = false;
                me->lastSyncTime_ = NowSeconds();
                me->notifyCloudShelfSyncStatusUpdated(1);
              },
              [me] { me->failureReset(); });
          return;
        }
        me->failureReset();
      });
}

// ------------------------------------------------------------- the cycles

void CloudShelfManager::sync_failed(RecordsBlock success, std::function<void()> failed) {
  auto me = self();
  if (auto bm = Library()) bm->validateBooksReadingTime();
  lastSyncStatus_ = 0;
  resetCloudPullRequest();
  pullDataFromCloud_failed(
      [me, success, failed](const Ref<NSDictionary>& pulled) {
        me->pullReadingHistoryFromCloud_failed(
            [me, pulled, success, failed](const Ref<NSDictionary>& history) {
              if (me->loadFromDB()->count() > 0 || !pulled || pulled->count() == 0) me->syncWithBookManager();
              if (!me->mergeCloudDataWithLocalCache(pulled) || !me->mergeCloudReadingHistoryWithLocalCache(history))
                return failed();
              me->syncWithBookManager();
              me->fetchGroupHistoryForNewBooks([me, success, failed](bool) {
                me->pushDataToCloud_failed(
                    [me, success, failed](bool) {
                      me->saveCloudShelfToDB([me, success, failed](bool written) {
                        if (!written) return failed();
                        me->saveCloudPushResult();
                        me->saveCloudPullRequest();
                        me->updateCloudSpaceCache();
                        me->pushReadingHistoryToCloud_failed(
                            [me, success, failed](bool) {
                              if (!me->saveReadingHistory()) return failed();
                              me->synchronized_ = true;
                              NSNotificationCenter::defaultCenter()->postNotificationName_object(
                                  kSorvelCloudShelfSyncDone, nullptr);
                              success(me->books_);
                            },
                            failed);
                      });
                    },
                    [failed](const Ref<NSError>&) { failed(); });
              });
            },
            failed);
      },
      failed);
}

void CloudShelfManager::pushToCloud_failed(std::function<void(bool)> success, ErrorBlock failed) {
  auto me = self();
  syncWithBookManager();
  pushDataToCloud_failed(
      [me, success, failed](bool shelfPushed) {
        me->saveCloudShelfToDB([me, shelfPushed, success, failed](bool written) {
          if (!written) return failed(nullptr);
          me->saveCloudPushResult();
          me->saveCloudPullRequest();
          me->updateCloudSpaceCache();
          me->pushReadingHistoryToCloud_failed(
              [me, shelfPushed, success, failed](bool historyPushed) {
                if (!me->saveReadingHistory()) return failed(nullptr);
                me->synchronized_ = true;
                NSNotificationCenter::defaultCenter()->postNotificationName_object(kSorvelCloudShelfSyncDone,
                                                                                   nullptr);
                success(shelfPushed || historyPushed);
              },
              [failed] { failed(nullptr); });
        });
      },
      failed);
}

// ------------------------------------------------------ cloud-space cache

void CloudShelfManager::updateCloudSpaceCache() {
  if (!spaceCache_) spaceCache_ = NSMutableDictionary::dictionary();
  bool changed = false;
  auto seen = NSMutableSet::set();
  for (const auto& [k, v] : Entries(books_)) {
    auto rec = as<NSDictionary>(v);
    if (wholeNumberOr(rec, "LastOperation"_ns, 0) > 2 || wholeNumberOr(rec, "BookType"_ns, 0) != kCloudBookTypeCloudSpace) continue;
    auto cloudID = textOf(rec, "CloudBookId"_ns);
    auto entry = cloudID ? QvAppURLProtocol::getCachedCloudBookInfo(cloudID) : nullptr;
    if (!entry) continue;
    auto mine = as<NSMutableDictionary>(spaceCache_->objectForKey(cloudID));
    if (mine) {
      if (mine != entry) mine->setDictionary(entry);
    } else {
      spaceCache_->setObject_forKey(as<NSMutableDictionary>(MutableTree(entry)), cloudID);
      changed = true;
    }
    seen->addObject(cloudID);
  }
  for (const auto& [k, v] : Entries(spaceCache_)) {
    if (seen->containsObject(k)) continue;
    spaceCache_->removeObjectForKey(k);
    changed = true;
  }
  if (changed) saveCloudSpaceCache();
}

// ---------------------------------------------------------------- linking

void CloudShelfManager::attachWithLocalBooks() {
  if (!books_ || books_->count() == 0) return;
  auto hub = Hub();
  auto settings = hub ? hub->userSetting() : nullptr;
  bool autoSync = !settings || settings->autoSyncCloudShelf();
  auto bm = Library();
  if (!bm) return;
  auto index = NSMutableDictionary::dictionary();
  for (const id& o : Each(bm->allBookInfos())) {
    auto b = as<BookInfo>(o);
    if (auto key = b->cloudShelfId()) index->setObject_forKey(b, key);
  }
  auto collected = NSMutableArray::array();
  for (const auto& [k, v] : Entries(books_)) {
    auto rec = as<NSMutableDictionary>(v);
    auto cloudID = textOf(rec, "CloudBookId"_ns);
    if (auto b = cloudID ? as<BookInfo>(index->objectForKey(cloudID)) : nullptr) {
      b->updateDataByCloud(rec);
      continue;
    }
    if (!autoSync) continue;
    auto local = textOf(rec, "LocalBookId"_ns);
    if (auto b = local ? as<BookInfo>(index->objectForKey(local)) : nullptr) {
      b->updateDataByCloud(rec);
      continue;
    }
    long long op = wholeNumberOr(rec, "LastOperation"_ns, 0);
    if (op == 1 || op == 2)
      if (auto b = bm->addBookByCloudInfo(rec)) collected->addObject(b);
  }
  if (collected->count()) bm->insertBooks(collected);
}

namespace {
std::vector<SQLiteArg> Row(const Ref<NSDictionary>& rec) {
  auto local = textOf(rec, "LocalBookId"_ns);
  auto when = as<NSDate>(rec->objectForKey("LastOperationTime"_ns));
  return {textOf(rec, "CloudBookId"_ns),
          local ? SQLiteArg(local) : SQLiteArg(nullptr),
          wholeNumberOr(rec, "LastOperation"_ns, 0),
          when ? SQLiteArg(when->timeIntervalSince1970()) : SQLiteArg(nullptr),
          textOf(rec, "GroupId"_ns) ? SQLiteArg(textOf(rec, "GroupId"_ns)) : SQLiteArg(nullptr),
          wholeNumberOr(rec, "BookType"_ns, 0),
          wholeNumberOr(rec, "DirtyFlag"_ns, 0)};
}
const char* const kInsert =
    "insert into CloudShelf (CloudBookId,LocalBookId,LastOperation,LastOperationTime,GroupId,BookType,DirtyFlag) "
    "values (?,?,?,?,?,?,?)";
const char* const kUpdate =
    "update CloudShelf set CloudBookId=?,LocalBookId=?,LastOperation=?,LastOperationTime=?,GroupId=?,BookType=?,"
    "DirtyFlag=? where ID=?";
}  // namespace

void CloudShelfManager::addCloudBookToShelf(const Ref<NSString>& cloudID) {
  if (!NonEmpty(cloudID)) return;
  loadFromDB();
  if (books_->objectForKey(cloudID)) return;
  auto entry = QvAppURLProtocol::getCachedCloudBookInfo(cloudID);
  auto storeID = textOf(entry, "id"_ns);
  if (!entry || !NonEmpty(storeID)) return;
  auto rec = NSMutableDictionary::of({{"Index"_ns, box(-1)},
                                      {"LocalBookId"_ns, storeID},
                                      {"CloudBookId"_ns, cloudID},
                                      {"LastOperation"_ns, box(1)},
                                      {"LastOperationTime"_ns, NSDate::date()},
                                      {"GroupId"_ns, NSString::string()},
                                      {"BookType"_ns, box(kCloudBookTypeCloudSpace)},
                                      {"DirtyFlag"_ns, box(3)}});
  bool ok = false;
  InDatabase([&](const Ref<SQLiteDatabase>& db) {
    ok = db->executeUpdate_withArgumentsInVector(NSString::fromUTF8(kInsert), Row(rec));
    if (ok) rec->setObject_forKey(box(db->lastInsertRowId()), "Index"_ns);
  });
  if (!ok) return;
  books_->setObject_forKey(rec, cloudID);
  if (auto bm = Library())
    if (auto book = bm->addBookByCloudInfo(rec)) bm->insertOrUpdateBook_withBookID(book, book->bookID());
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kSorvelCloudBookAddedToShelf, nullptr);
}

bool CloudShelfManager::saveLocalBookId(const Ref<BookInfo>& book) {
  if (!book) return false;
  loadFromDB();
  auto key = book->cloudShelfId();
  auto rec = getCloudBookById(key);
  if (!rec && book->isOnCloudSpace()) rec = insertBookToCloudShelf(book);
  if (!book->cloudData() && rec) book->setCloudData(rec);
  if (!rec) return false;
  if (book->bookID()) rec->setObject_forKey(book->bookID(), "LocalBookId"_ns);
  if (wholeNumberOr(rec, "LastOperation"_ns, 0) >= 3) {
    rec->setObject_forKey(box(1), "LastOperation"_ns);
    rec->setObject_forKey(NSDate::date(), "LastOperationTime"_ns);
    rec->setObject_forKey(box(wholeNumberOr(rec, "DirtyFlag"_ns, 0) | kCloudDirtyPush), "DirtyFlag"_ns);
  }
  bool ok = false;
  InDatabase([&](const Ref<SQLiteDatabase>& db) {
    long long index = wholeNumberOr(rec, "Index"_ns, -1);
    if (index < 0) {
      ok = db->executeUpdate_withArgumentsInVector(NSString::fromUTF8(kInsert), Row(rec));
      if (ok) rec->setObject_forKey(box(db->lastInsertRowId()), "Index"_ns);
    } else {
      // The whole row: a re-add must survive a restart, not only the id.
      auto values = Row(rec);
      values.emplace_back(index);
      ok = db->executeUpdate_withArgumentsInVector(NSString::fromUTF8(kUpdate), values);
    }
  });
  if (ok) book->setCloudStatus(book->cloudStatus() | kCloudStatusCloudShelf);
  return ok;
}
