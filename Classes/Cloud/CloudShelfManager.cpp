#include "Classes/Cloud/Header/CloudShelfManager.h"

#include <filesystem>

#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/Cloud/CloudShelfSupport.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Server/Header/VelkanPassport.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSPropertyList.h"

using namespace cloud_shelf;

namespace cloud_shelf {

id AnswerData(const Ref<HTTPRequest>& r, long long* code, bool* parsed) {
  *code = 0;
  *parsed = false;
  if (!r || r->responseStatusCode() >= 400) return nullptr;
  auto body = r->responseData();
  if (!body || body->length() > CloudShelfManager::kMaxAnswerBytes) return nullptr;
  auto json = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  if (!json) return nullptr;
  *parsed = true;
  if (id c = json->objectForKey("code"_ns); c && !hasWholeNumber(c, code)) *code = -1;
  if (*code != 0) return nullptr;
  return json->objectForKey("data"_ns);
}

namespace {
Ref<NSString> JsonText(const id& v) {
  auto data = NSJSONSerialization::dataWithJSONObject_options_error(v, 0, nullptr);
  return data ? NSString::alloc()->initWithData_encoding(data, NSUTF8StringEncoding) : nullptr;
}

}  // namespace

Ref<HTTPRequest> QueryRequest(const Ref<NSString>& endpoint, const id& query) {
  auto json = JsonText(query);
  auto value = NSString::fromUTF8(NSString_QvExtend::qvUnreservedEscaped(json));
  auto url = endpoint && json ? NSURL::URLWithString(NSString::stringWithFormat("%@?data=%@", endpoint, value))
                              : nullptr;
  if (!url) return nullptr;
  auto r = HTTPRequest::requestWithURL(url);
  r->setTimeOutSeconds(30);
  r->setNumberOfTimesToRetryOnTimeout(2);
  r->addRequestHeader_value("accept"_ns, "application/json"_ns);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  HTTPRequest_QVExtend::appendUserInfo(r);
  return r;
}

Ref<HTTPRequest> PostRequest(const Ref<NSString>& endpoint, const id& payload) {
  auto json = JsonText(payload);
  auto url = endpoint ? NSURL::URLWithString(endpoint) : nullptr;
  if (!url || !json) return nullptr;
  auto r = HTTPFormRequest::requestWithURL(url);
  r->setRequestMethod("POST"_ns);
  r->addPostValue_forKey(json, "data"_ns);
  r->setNumberOfTimesToRetryOnTimeout(2);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  HTTPRequest_QVExtend::appendUserInfo(r);
  return r;
}

id MutableTree(const id& v, int depth) {
  if (depth > 64) return nullptr;
  if (auto d = as<NSDictionary>(v)) {
    auto out = NSMutableDictionary::dictionaryWithCapacity(d->count());
    for (const auto& [k, x] : *d)
      if (auto c = MutableTree(x, depth + 1)) out->setObject_forKey(c, k);
    return out;
  }
  if (auto a = as<NSArray>(v)) {
    auto out = NSMutableArray::arrayWithCapacity(a->count());
    for (const id& x : *a)
      if (auto c = MutableTree(x, depth + 1)) out->addObject(c);
    return out;
  }
  return v;
}

}  // namespace cloud_shelf

namespace {

std::function<NSInteger()>& ShelfState() {
  static std::function<NSInteger()> answer;
  return answer;
}

}  // namespace

NSInteger cloud_shelf::ShelfPageState() { return ShelfState() ? ShelfState()() : 0; }

namespace {

Ref<NSMutableDictionary> ReadPlist(const Ref<NSString>& path) {
  if (!path) return nullptr;
  auto d = as<NSDictionary>(NSPropertyListSerialization::propertyListWithContentsOfFile(path, nullptr));
  return d ? as<NSMutableDictionary>(MutableTree(d)) : nullptr;
}

Ref<NSString> GroupName(long long groupID) {
  auto bm = Library();
  auto g = bm && groupID > 0 ? bm->bookGroupById(groupID) : nullptr;
  return g && g->groupName() ? g->groupName() : NSString::string();
}

// A pull state is three decimal texts; anything else gives a fresh one.
bool GoodPullState(const id& v) {
  auto d = as<NSDictionary>(v);
  long long x = 0;
  return d && hasWholeNumber(d->objectForKey("offset"_ns), &x) && hasWholeNumber(d->objectForKey("count"_ns), &x) &&
         hasWholeNumber(d->objectForKey("t"_ns), &x);
}

Ref<NSString> Decimal(long long v) { return NSString::stringWithFormat("%lld", v); }

}  // namespace

namespace {

// A file uploaded from here is known by its name while its local copy is
// there; a copy of another size is another file that shares the name.
bool IsUploadedCopy(const Ref<BookInfo>& book, const Ref<NSString>& name, long long size) {
  if (!name || !book->isLocalBook() || !book->bookURL() || !book->bookURL()->isEqualToString(name)) return false;
  if (book->downloadStatus() != kDownloadFinished && book->downloadStatus() != kDownloadUpdatable) return false;
  auto path = AccountManager::localBookDataFileForName(name);
  std::error_code ec;
  const auto bytes = path ? std::filesystem::file_size(path->utf8(), ec) : 0;
  return !ec && size >= 0 && bytes == static_cast<std::uintmax_t>(size);
}

}  // namespace

// ------------------------------------------------------------------ set-up

void CloudShelfManager::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::cloudShelfManager, CloudShelfManager>(
      [](const Ref<AccountManager>&) { return CloudShelfManager::alloc()->init(); });
  QvAppURLProtocol::setCloudSpaceProviders(
      [] () -> Ref<NSArray> {
        auto passport = VelkanPassport::defaultPassport();
        auto folder = passport->syncDrvBooksDirID();
        auto files = folder ? passport->syncDrvListFolder(folder) : nullptr;
        if (!files) return nullptr;
        auto entries = NSMutableArray::array();
        for (const id& o : *files) {
          auto f = as<NSDictionary>(o);
          auto type = as<NSString>(f->objectForKey("type"_ns));
          auto name = textOf(f, "name"_ns);
          if ((type && type->isEqualToString("dir"_ns)) || !NonEmpty(name) || !NonEmpty(textOf(f, "id"_ns))) continue;
          auto e = as<NSMutableDictionary>(f->mutableCopy());
          e->setObject_forKey(VelkanPassport::constructCloudId_withSHA1(name, textOf(f, "sha1"_ns)), "cloud_id"_ns);
          e->setObject_forKey(NSString::string(), "local_book_id"_ns);
          e->setObject_forKey(box(0), "download_status"_ns);
          e->setObject_forKey("notstarted"_ns, "status"_ns);
          e->setObject_forKey("off"_ns, "cloud_shelf_status"_ns);
          entries->addObject(e);
        }
        // The local states are the library's and the shelf's, read on main.
        auto decorate = [entries] {
          auto bm = Library();
          auto hub = Hub();
          auto shelf = hub ? hub->cloudShelfManager() : nullptr;
          auto books = bm ? bm->allBookInfos() : nullptr;
          // The listing says anew which books are in the cloud space.
          for (const id& b : Each(books)) {
            auto book = as<BookInfo>(b);
            book->setCloudStatus(book->cloudStatus() & ~kCloudStatusCloudSpace);
          }
          for (const id& o : *entries) {
            auto e = as<NSMutableDictionary>(o);
            auto storeID = textOf(e, "id"_ns), cloudID = textOf(e, "cloud_id"_ns), name = textOf(e, "name"_ns);
            const long long size = wholeNumberOr(e, "size"_ns, -1);
            for (const id& b : Each(books)) {
              auto book = as<BookInfo>(b);
              if ((book->cloudSpaceId() && book->cloudSpaceId()->isEqualToString(storeID)) ||
                  (book->cloudId() && book->cloudId()->isEqualToString(cloudID)) ||
                  IsUploadedCopy(book, name, size)) {
                book->setCloudStatus(book->cloudStatus() | kCloudStatusCloudSpace);
                book->setCloudSpaceId(storeID);
                book->setCloudId(cloudID);
                e->setObject_forKey(book->bookID(), "local_book_id"_ns);
                e->setObject_forKey(box(book->downloadStatus()), "download_status"_ns);
                static const char* names[] = {"notstarted", "waiting", "downloading", "paused", "failed",
                                              "downloaded", "update", "suspended"};
                NSInteger s = book->downloadStatus();
                e->setObject_forKey(NSString::fromUTF8(s >= 0 && s <= 7 ? names[s] : "notstarted"), "status"_ns);
                break;
              }
            }
            auto rec = shelf ? shelf->getCloudBookById(cloudID) : nullptr;
            if (rec && wholeNumberOr(rec, "LastOperation"_ns, 0) < 3) e->setObject_forKey("on"_ns, "cloud_shelf_status"_ns);
          }
        };
        if (NSThread::isMainThread())
          decorate();
        else
          dispatch_sync(dispatch_get_main_queue(), decorate);
        return entries;
      },
      [](const Ref<NSString>& cloudID) -> Ref<NSDictionary> {
        auto hub = Hub();
        auto shelf = hub ? hub->cloudShelfManager() : nullptr;
        return shelf ? shelf->getCachedCloudSpaceInfo(cloudID) : nullptr;
      });
}

void CloudShelfManager::setShelfStateAnswer(std::function<NSInteger()> answer) { ShelfState() = std::move(answer); }

void CloudShelfManager::registerMethods(NSMethodTable& t) {
  t.add("onLocalBookOperated:", &CloudShelfManager::onLocalBookOperated);
  t.add("onReadingHistoryRemoved:", &CloudShelfManager::onReadingHistoryRemoved);
  t.add("onRecentBookAdded:", &CloudShelfManager::onRecentBookAdded);
  t.add("resetCloudManager", &CloudShelfManager::resetCloudManager);
  t.add("saveLocalBookId:", &CloudShelfManager::saveLocalBookId);
  t.add("onLocalBooksOperated:withOperation:", &CloudShelfManager::localBooksOperatedByName);
}

Ref<CloudShelfManager> CloudShelfManager::init() {
  synchronized_ = false;
  initCloudPullRequest();
  loadFromDB();
  loadReadingHistory();
  loadCloudSpaceCache();
  connectNotificationCentre();
  lastSyncTime_ = 0;
  synchronizing_ = false;
  lastSyncStatus_ = 0;
  return self();
}

// The centre holds observers weakly: a freed manager is never called.
CloudShelfManager::~CloudShelfManager() = default;

// ----------------------------------------------------------------- helpers

Ref<NSDate> CloudShelfManager::timeIntervalInMsToDate(long long ms) {
  return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(ms) / 1000.0);
}

long long CloudShelfManager::dateToTimeIntervalInMs(const Ref<NSDate>& date) {
  if (!date) return 0;
  double ms = date->timeIntervalSince1970() * 1000.0;
  // A date made from whole milliseconds gives them back: the seconds of
  // such a date lie a rounding error either side of the exact value.
  constexpr double kSlack = 1e-3;
  return static_cast<long long>(ms >= 0 ? ms + kSlack : ms - kSlack);
}

int CloudShelfManager::compareTime_andRight(const Ref<NSDate>& left, const Ref<NSDate>& right) {
  long long a = dateToTimeIntervalInMs(left), b = dateToTimeIntervalInMs(right);
  return a < b ? -1 : a > b ? 1 : 0;
}

Ref<NSArray> CloudShelfManager::supportedBookTypes() { return NSArray::of({box(0), box(1), box(3)}); }

Ref<NSString> CloudShelfManager::getStringByOperation(NSInteger operation) {
  if (operation == 1 || operation == 2) return "update_group"_ns;
  if (operation == 3 || operation == 4) return "delete_from_shelf"_ns;
  return nullptr;
}

void CloudShelfManager::createRequestForType_theDict(NSInteger type, const Ref<NSMutableDictionary>& dict) {
  if (!dict) return;
  dict->setObject_forKey(NSMutableDictionary::of({{"offset"_ns, "0"_ns}, {"count"_ns, "50"_ns}, {"t"_ns, "0"_ns}}),
                         TypeKey(type));
}

NSInteger CloudShelfManager::getCloudBookContentType(const Ref<BookInfo>& book) {
  if (book && (book->cloudStatus() & kCloudStatusPurchased))
    return book->isFictionBook() ? kCloudBookTypeFiction : kCloudBookTypePurchased;
  return kCloudBookTypeCloudSpace;
}

Ref<NSDictionary> CloudShelfManager::convertCloudShelfLocalToRaw(const Ref<NSDictionary>& record) {
  auto out = NSMutableDictionary::dictionary();
  auto cloudID = textOf(record, "CloudBookId"_ns);
  out->setObject_forKey(cloudID ? cloudID : NSString::string(), "book_id"_ns);
  out->setObject_forKey(Decimal(dateToTimeIntervalInMs(as<NSDate>(record->objectForKey("LastOperationTime"_ns)))),
                        "client_change_time"_ns);
  if (auto g = textOf(record, "GroupId"_ns)) out->setObject_forKey(g, "group"_ns);
  return out;
}

bool CloudShelfManager::isOutOfDate(const Ref<NSDate>& date) {
  return !date || -date->timeIntervalSinceNow() > 7776000.0;
}

// ------------------------------------------------------------ pull state

void CloudShelfManager::initCloudPushResult() {
  if (push_) return;
  push_ = ReadPlist(AccountManager::cloudShelfPushConfigFile());
  if (!push_) push_ = NSMutableDictionary::dictionary();
  // A type's result is an object; anything else is no result.
  for (const auto& [k, v] : Entries(push_))
    if (!isKind<NSDictionary>(v)) push_->removeObjectForKey(k);
}

void CloudShelfManager::initCloudPullRequest() {
  initCloudPushResult();
  if (pull_) return;
  auto file = ReadPlist(AccountManager::cloudShelfPullConfigFile());
  if (file) {
    for (const auto& [k, v] : Entries(file))
      if (!GoodPullState(v)) file->removeObjectForKey(k);
  }
  if (file && file->count() > 0) {
    pull_ = file;
    resetCloudPullRequest();
  } else {
    pull_ = NSMutableDictionary::dictionary();
    for (long long t : kTypes) createRequestForType_theDict(t, pull_);
  }
  updatePullRequestByPushResult();
}

void CloudShelfManager::resetCloudPullRequest() {
  if (!pull_) return;
  for (const auto& [k, v] : Entries(pull_)) {
    auto state = as<NSMutableDictionary>(v);
    state->setObject_forKey("0"_ns, "offset"_ns);
    state->setObject_forKey("50"_ns, "count"_ns);
  }
  if (!pull_->objectForKey("1"_ns)) createRequestForType_theDict(1, pull_);
}

void CloudShelfManager::updatePullRequestByPushResult() {
  if (!pull_ || !push_) return;
  for (const auto& [k, v] : Entries(pull_)) {
    auto result = as<NSDictionary>(push_->objectForKey(k));
    long long server = 0, t = 0;
    if (!result || !hasWholeNumber(result->objectForKey("server_change_time"_ns), &server)) continue;
    auto state = as<NSMutableDictionary>(v);
    if (!hasWholeNumber(state->objectForKey("t"_ns), &t)) t = 0;
    if (t < server) state->setObject_forKey(Decimal(server), "t"_ns);
  }
}

bool CloudShelfManager::hasMoreToPull() const {
  if (!pull_) return false;
  for (const auto& [k, v] : *pull_)
    if (wholeNumberOr(as<NSDictionary>(v), "count"_ns, 0) > 0) return true;
  return false;
}

void CloudShelfManager::writePlist(const Ref<NSDictionary>& dict, const Ref<NSString>& path) const {
  if (!dict || !path) return;
  NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
      path->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
  dict->writeToFile_atomically(path, true);
}

void CloudShelfManager::saveCloudPullRequest() { writePlist(pull_, AccountManager::cloudShelfPullConfigFile()); }

void CloudShelfManager::saveCloudPushResult() {
  if (!push_) return;
  writePlist(push_, AccountManager::cloudShelfPushConfigFile());
  updatePullRequestByPushResult();
}

void CloudShelfManager::saveCloudSpaceCache() { writePlist(spaceCache_, AccountManager::cloudShelfSpaceCacheFile()); }

void CloudShelfManager::loadReadingHistory() {
  history_ = ReadPlist(AccountManager::readingHistoryConfigFile());
  if (!history_) history_ = NSMutableDictionary::dictionary();
  for (const auto& [k, v] : Entries(history_))
    if (!isKind<NSDictionary>(v) || !NonEmpty(textOf(as<NSDictionary>(v), "book_id"_ns))) history_->removeObjectForKey(k);
}

void CloudShelfManager::loadCloudSpaceCache() {
  spaceCache_ = ReadPlist(AccountManager::cloudShelfSpaceCacheFile());
  if (!spaceCache_) return;
  for (const auto& [k, v] : Entries(spaceCache_))
    if (!isKind<NSDictionary>(v)) spaceCache_->removeObjectForKey(k);
}

bool CloudShelfManager::saveReadingHistory() {
  if (!history_) return true;
  for (const auto& [k, v] : Entries(history_))
    if (wholeNumberOr(as<NSDictionary>(v), "operation"_ns, 0) > 2) history_->removeObjectForKey(k);
  writePlist(history_, AccountManager::readingHistoryConfigFile());
  return true;
}

// ------------------------------------------------------------------ table

Ref<NSMutableDictionary> CloudShelfManager::loadFromDB() {
  if (books_) return books_;
  books_ = NSMutableDictionary::dictionary();
  InDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("select * from CloudShelf"_ns);
    while (rs && rs->next()) {
      if (rs->columnIsNull("CloudBookId"_ns)) continue;
      auto rec = NSMutableDictionary::dictionary();
      rec->setObject_forKey(box(rs->longLongIntForColumn("ID"_ns)), "Index"_ns);
      auto cloudID = rs->stringForColumn("CloudBookId"_ns);
      rec->setObject_forKey(cloudID, "CloudBookId"_ns);
      if (!rs->columnIsNull("LocalBookId"_ns)) rec->setObject_forKey(rs->stringForColumn("LocalBookId"_ns), "LocalBookId"_ns);
      rec->setObject_forKey(box(rs->longLongIntForColumn("LastOperation"_ns)), "LastOperation"_ns);
      rec->setObject_forKey(rs->dateForColumn("LastOperationTime"_ns), "LastOperationTime"_ns);
      auto group = rs->columnIsNull("GroupId"_ns) ? NSString::string() : rs->stringForColumn("GroupId"_ns);
      rec->setObject_forKey(group, "GroupId"_ns);
      rec->setObject_forKey(box(rs->longLongIntForColumn("BookType"_ns)), "BookType"_ns);
      rec->setObject_forKey(box(rs->longLongIntForColumn("DirtyFlag"_ns)), "DirtyFlag"_ns);
      books_->setObject_forKey(rec, cloudID);
    }
    if (rs) rs->close();
  });
  return books_;
}

namespace {

// The seven columns of a row, in the table's order.
std::vector<SQLiteArg> RowValues(const Ref<NSDictionary>& rec, long long flags) {
  auto local = textOf(rec, "LocalBookId"_ns);
  auto group = textOf(rec, "GroupId"_ns);
  auto when = as<NSDate>(rec->objectForKey("LastOperationTime"_ns));
  return {textOf(rec, "CloudBookId"_ns),
          local ? SQLiteArg(local) : SQLiteArg(nullptr),
          wholeNumberOr(rec, "LastOperation"_ns, 0),
          when ? SQLiteArg(when->timeIntervalSince1970()) : SQLiteArg(nullptr),
          group ? SQLiteArg(group) : SQLiteArg(nullptr),
          wholeNumberOr(rec, "BookType"_ns, 0),
          flags};
}

const char* const kInsertSQL =
    "insert into CloudShelf (CloudBookId,LocalBookId,LastOperation,LastOperationTime,GroupId,BookType,DirtyFlag) "
    "values (?,?,?,?,?,?,?)";
const char* const kUpdateSQL =
    "update CloudShelf set CloudBookId=?,LocalBookId=?,LastOperation=?,LastOperationTime=?,GroupId=?,BookType=?,"
    "DirtyFlag=? where ID=?";

// The state a record had when it was copied for the write or the push.
Ref<NSDictionary> StateOf(const Ref<NSDictionary>& rec) {
  return as<NSDictionary>(rec->copy());
}

bool Unchanged(const Ref<NSDictionary>& rec, const Ref<NSDictionary>& state) {
  for (auto key : {"LastOperation", "LastOperationTime", "GroupId", "DirtyFlag", "LocalBookId", "dirty_flag",
                   "operation", "client_read_time"}) {
    auto k = NSString::fromUTF8(key);
    id a = rec->objectForKey(k), b = state->objectForKey(k);
    if (!a && !b) continue;
    if (!a || !b || !a->isEqual(b)) return false;
  }
  return true;
}

}  // namespace

void CloudShelfManager::saveCloudShelfToDB(std::function<void(bool)> completion) {
  if (!books_ || books_->count() == 0) {
    if (completion) completion(true);
    return;
  }
  // Copies of the records to write, made here; the live records are only
  // touched again on main, and only where nothing changed meanwhile.
  struct Job {
    Ref<NSMutableDictionary> record;
    Ref<NSDictionary> copy;
    long long row = 0;
    bool done = false;
  };
  auto jobs = std::make_shared<std::vector<Job>>();
  for (const auto& [k, v] : *books_) {
    auto rec = as<NSMutableDictionary>(v);
    if (rec && (wholeNumberOr(rec, "DirtyFlag"_ns, 0) & kCloudDirtyWrite)) jobs->push_back({rec, StateOf(rec)});
  }
  auto me = self();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, jobs, completion] {
    bool ok = true;
    bool opened = InDatabase([&](const Ref<SQLiteDatabase>& db) {
        db->beginTransaction();
        for (Job& j : *jobs) {
          long long op = wholeNumberOr(j.copy, "LastOperation"_ns, 0), index = wholeNumberOr(j.copy, "Index"_ns, -1);
          long long flags = wholeNumberOr(j.copy, "DirtyFlag"_ns, 0) & ~kCloudDirtyWrite;
          if (index < 0 && op < 3) {
            ok = db->executeUpdate_withArgumentsInVector(NSString::fromUTF8(kInsertSQL), RowValues(j.copy, flags));
            if (ok) j.row = db->lastInsertRowId();
          } else if (index >= 0 && op < 3) {
            auto values = RowValues(j.copy, flags);
            values.emplace_back(index);
            ok = db->executeUpdate_withArgumentsInVector(NSString::fromUTF8(kUpdateSQL), values);
          } else if (index >= 0) {
            ok = db->executeUpdate("delete from CloudShelf where ID = ?"_ns, index);
          }
          if (!ok) break;
          j.done = true;
        }
        db->commit();
      });
    bool result = opened && ok;
    dispatch_async(dispatch_get_main_queue(), [me, jobs, result, completion] {
      for (const Job& j : *jobs) {
        if (!j.done) continue;
        auto rec = j.record;
        long long op = wholeNumberOr(j.copy, "LastOperation"_ns, 0);
        bool same = Unchanged(rec, j.copy);
        auto key = textOf(j.copy, "CloudBookId"_ns);
        if (op >= 3) {
          // The row is gone: a record changed since goes in again later.
          if (same) {
            if (key && me->books_ && me->books_->objectForKey(key) == rec) me->books_->removeObjectForKey(key);
          } else {
            rec->setObject_forKey(box(-1), "Index"_ns);
          }
          continue;
        }
        if (j.row > 0) rec->setObject_forKey(box(j.row), "Index"_ns);
        if (same) rec->setObject_forKey(box(wholeNumberOr(j.copy, "DirtyFlag"_ns, 0) & ~kCloudDirtyWrite), "DirtyFlag"_ns);
      }
      if (completion) completion(result);
    });
  });
}

bool CloudShelfManager::saveOperationToBook(const Ref<NSMutableDictionary>& record) {
  if (!record) return false;
  bool ok = false;
  InDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto when = as<NSDate>(record->objectForKey("LastOperationTime"_ns));
    auto group = textOf(record, "GroupId"_ns);
    ok = db->executeUpdate("update CloudShelf set LastOperation=?,LastOperationTime=?,DirtyFlag=?,GroupId=? where ID=?"_ns,
                           wholeNumberOr(record, "LastOperation"_ns, 0), when ? SQLiteArg(when->timeIntervalSince1970()) : SQLiteArg(nullptr),
                           wholeNumberOr(record, "DirtyFlag"_ns, 0), group ? SQLiteArg(group) : SQLiteArg(nullptr),
                           wholeNumberOr(record, "Index"_ns, -1));
  });
  return ok;
}

void CloudShelfManager::resetCloudManager() {
  InDatabase([](const Ref<SQLiteDatabase>& db) { db->executeUpdate("delete from CloudShelf"_ns); });
  if (books_) {
    for (const auto& [k, v] : *books_) as<NSMutableDictionary>(v)->setObject_forKey(box(4), "LastOperation"_ns);
    books_->removeAllObjects();
  }
  if (history_) history_->removeAllObjects();
  saveReadingHistory();
  loadReadingHistory();
  push_ = NSMutableDictionary::dictionary();
  pull_ = NSMutableDictionary::dictionary();
  saveCloudPushResult();
  saveCloudPullRequest();
  push_ = nullptr;
  pull_ = nullptr;
  initCloudPullRequest();
  // The next account sees nothing of this one's cloud space.
  spaceCache_ = nullptr;
  NSFileManager::defaultManager()->removeItemAtPath_error(AccountManager::cloudShelfSpaceCacheFile(), nullptr);
  QvAppURLProtocol::forgetCloudBooks();
  synchronized_ = false;
}

// --------------------------------------------------------------- records

Ref<NSMutableDictionary> CloudShelfManager::insertBookToCloudShelf(const Ref<BookInfo>& book) {
  if (!book) return nullptr;
  loadFromDB();
  auto rec = NSMutableDictionary::dictionary();
  rec->setObject_forKey(box(-1), "Index"_ns);
  if (book->bookID()) rec->setObject_forKey(book->bookID(), "LocalBookId"_ns);
  auto cloudID = book->cloudShelfId();
  if (!NonEmpty(cloudID)) return nullptr;
  rec->setObject_forKey(cloudID, "CloudBookId"_ns);
  rec->setObject_forKey(box(1), "LastOperation"_ns);
  rec->setObject_forKey(NSDate::date(), "LastOperationTime"_ns);
  rec->setObject_forKey(GroupName(book->bookGroupId()), "GroupId"_ns);
  rec->setObject_forKey(box(getCloudBookContentType(book)), "BookType"_ns);
  rec->setObject_forKey(box(3), "DirtyFlag"_ns);
  books_->setObject_forKey(rec, cloudID);
  book->setCloudData(rec);
  return rec;
}

void CloudShelfManager::removeBookFromCloudShelf(const Ref<NSMutableDictionary>& record) {
  if (!record) return;
  record->setObject_forKey(box(4), "LastOperation"_ns);
  record->setObject_forKey(NSDate::date(), "LastOperationTime"_ns);
  record->setObject_forKey(box(3), "DirtyFlag"_ns);
}

void CloudShelfManager::updateCloudBookByLocalBookInfo_byLocalBook(const Ref<NSMutableDictionary>& record,
                                                                   const Ref<BookInfo>& book) {
  if (!record || !book || record->objectForKey("LocalBookId"_ns)) return;
  if (book->bookID()) record->setObject_forKey(book->bookID(), "LocalBookId"_ns);
  record->setObject_forKey(box(wholeNumberOr(record, "DirtyFlag"_ns, 0) | kCloudDirtyWrite), "DirtyFlag"_ns);
}

// ---------------------------------------------------------------- events

void CloudShelfManager::connectNotificationCentre() {
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver_selector_name_object(self(), "onLocalBookOperated:", kSorvelBookOperationNotification, nullptr);
  center->addObserver_selector_name_object(self(), "onReadingHistoryRemoved:", kSorvelRecentBookRemoved, nullptr);
  center->addObserver_selector_name_object(self(), "onRecentBookAdded:", kSorvelRecentBookAdded, nullptr);
}

namespace {
void OperateRecord(const Ref<NSMutableDictionary>& rec, const Ref<BookInfo>& book, NSInteger operation) {
  rec->setObject_forKey(box(operation), "LastOperation"_ns);
  rec->setObject_forKey(NSDate::date(), "LastOperationTime"_ns);
  rec->setObject_forKey(box(3), "DirtyFlag"_ns);
  if (book->bookGroupId() >= 0) rec->setObject_forKey(GroupName(book->bookGroupId()), "GroupId"_ns);
}

// The shelf's tables are main-thread state: a notice posted elsewhere is
// handled there.
bool OnMain(const Ref<CloudShelfManager>& me, void (CloudShelfManager::*handler)(const Ref<NSNotification>&),
            const Ref<NSNotification>& note) {
  if (NSThread::isMainThread()) return true;
  dispatch_async(dispatch_get_main_queue(), [me, handler, note] { ((*me).*handler)(note); });
  return false;
}
}  // namespace

void CloudShelfManager::onLocalBookOperated(const Ref<NSNotification>& note) {
  if (!OnMain(self(), &CloudShelfManager::onLocalBookOperated, note)) return;
  auto hub = Hub();
  auto settings = hub ? hub->userSetting() : nullptr;
  if (!settings || !settings->autoSyncCloudShelf()) return;
  auto info = note ? note->userInfo() : nullptr;
  auto book = info ? as<BookInfo>(info->objectForKey(kBookOperationInfoKeyBookInfo)) : nullptr;
  long long operation = wholeNumberOr(info, kBookOperationInfoKeyOperation, 0);
  auto rec = book ? getCloudBookById(book->cloudShelfId()) : nullptr;
  if (!rec) return;
  OperateRecord(rec, book, operation);
  saveOperationToBook(rec);
}

void CloudShelfManager::onLocalBooksOperated_withOperation(const Ref<NSArray>& list, NSInteger operation) {
  for (const id& o : Each(list)) {
    auto book = as<BookInfo>(o);
    auto rec = book ? getCloudBookById(book->cloudShelfId()) : nullptr;
    if (!rec) continue;
    OperateRecord(rec, book, operation);
    saveOperationToBook(rec);
  }
}

void CloudShelfManager::onReadingHistoryRemoved(const Ref<NSNotification>& note) {
  if (!OnMain(self(), &CloudShelfManager::onReadingHistoryRemoved, note)) return;
  auto info = note ? note->userInfo() : nullptr;
  auto book = info ? as<BookInfo>(info->objectForKey("book"_ns)) : nullptr;
  auto key = book ? book->cloudShelfId() : nullptr;
  auto h = key && history_ ? as<NSMutableDictionary>(history_->objectForKey(key)) : nullptr;
  if (!h) return;
  h->setObject_forKey(box(3), "operation"_ns);
  h->setObject_forKey(box(dateToTimeIntervalInMs(NSDate::date())), "client_read_time"_ns);
  h->setObject_forKey(box(2), "dirty_flag"_ns);
}

void CloudShelfManager::onRecentBookAdded(const Ref<NSNotification>& note) {
  if (!OnMain(self(), &CloudShelfManager::onRecentBookAdded, note)) return;
  auto info = note ? note->userInfo() : nullptr;
  auto book = info ? as<BookInfo>(info->objectForKey("book"_ns)) : nullptr;
  if (!book) return;
  auto when = as<NSDate>(info->objectForKey("time"_ns));
  if (when) book->setLastReadTime(when);
  if (auto bm = Library()) bm->updateBookReadingTime_withDatabase(book, nullptr);
  auto key = book->cloudShelfId();
  if (!book->cloudData() || !NonEmpty(key)) return;
  if (!history_) history_ = NSMutableDictionary::dictionary();
  if (history_->objectForKey(key)) return;
  auto rec = getCloudBookById(key);
  long long op = wholeNumberOr(rec, "LastOperation"_ns, 0);
  if (!rec || (op != 1 && op != 2)) return;
  history_->setObject_forKey(
      NSMutableDictionary::of({{"book_id"_ns, key},
                               {"client_read_time"_ns, box(dateToTimeIntervalInMs(book->lastReadTime()))},
                               {"book_type"_ns, box(getCloudBookContentType(book))},
                               {"dirty_flag"_ns, box(2)},
                               {"operation"_ns, box(1)}}),
      key);
}

Ref<NSMutableDictionary> CloudShelfManager::getCloudBookById(const Ref<NSString>& cloudID) const {
  if (!cloudID || !books_) return nullptr;
  return as<NSMutableDictionary>(books_->objectForKey(cloudID));
}

Ref<NSDictionary> CloudShelfManager::getCachedCloudSpaceInfo(const Ref<NSString>& cloudID) const {
  if (!cloudID || !spaceCache_) return nullptr;
  return as<NSDictionary>(spaceCache_->objectForKey(cloudID));
}
