#include "Classes/Library/Header/BookManager.h"

#include <algorithm>
#include <mutex>

#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Library/LibraryDatabase.h"
#include "Classes/Library/LibraryFiles.h"

namespace {

std::mutex gMutex;
Ref<BookManagerHost> gHost;
Ref<BookFileProbe> gProbe;

bool isDownloaded(NSInteger status) {
  return status == kDownloadFinished || status == kDownloadUpdatable;
}

bool isDownloading(NSInteger status) {
  return status == kDownloadWaiting || status == kDownloadDownloading ||
         status == kDownloadSuspended;
}

// The sort index the shelf stored for a key, when the entry is a number.
bool storedOrder(const Ref<NSDictionary>& order, long long key, long long* out) {
  if (!order) return false;
  auto n = order->objectForKeyAs<NSNumber>(NSString::stringWithFormat("%lld", key));
  if (!n || n->isBool()) return false;
  if (n->isReal()) {
    double d = n->doubleValue();
    if (!(d >= -9.0e18 && d <= 9.0e18)) return false;
    *out = static_cast<long long>(d);
    return true;
  }
  *out = n->longLongValue();
  return true;
}

Ref<NSDictionary> readOrderFile(const Ref<NSString>& path) {
  if (!path) return nullptr;
  return as<NSDictionary>(NSPropertyListSerialization::propertyListWithContentsOfFile(path, nullptr));
}

}  // namespace

// ------------------------------------------------------------ process-wide

void BookManager::setHost(const Ref<BookManagerHost>& host) {
  std::lock_guard<std::mutex> lock(gMutex);
  gHost = host;
}

Ref<BookManagerHost> BookManager::host() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gHost) gHost = BookManagerHost::new_();
  return gHost;
}

void BookManager::setBookFileProbe(const Ref<BookFileProbe>& probe) {
  std::lock_guard<std::mutex> lock(gMutex);
  gProbe = probe;
}

Ref<BookFileProbe> BookManager::bookFileProbe() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gProbe;
}

void BookManager::registerMethods(NSMethodTable& t) {
  t.add("onCloudBooksRemoved:", &BookManager::onCloudBooksRemoved);
  t.add("hidePurchasedBooks:", &BookManager::hidePurchasedBooks);
  t.add("hidePurchasedFicitoinBooks:", &BookManager::hidePurchasedFicitoinBooks);
  t.add("onCloudShelfSyncDone:", &BookManager::onCloudShelfSyncDone);
  t.add("clearAllCloudOnlyBooks", &BookManager::clearAllCloudOnlyBooks);
  t.add("resetAllCloudShelfBooks", &BookManager::resetAllCloudShelfBooks);
  t.add("clearEmptyGroups", &BookManager::clearEmptyGroups);
}

// ------------------------------------------------------------------ set-up

Ref<BookManager> BookManager::init() {
  owner_ = host()->userEmailOrEmpty();
  if (!owner_) owner_ = NSString::string();
  books_ = NSMutableArray::array();
  groups_ = NSMutableArray::array();
  BookManagerDB::updateDatabase();
  initBookGroups();
  initBooks();
  loadPurchases();
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      self(), "onCloudBooksRemoved:", CloudSpaceBookHasBeenRemoved, nullptr);
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      self(), "onCloudShelfSyncDone:", kSorvelCloudShelfSyncDone, nullptr);
  if (auto made = fictionHooks().libraryMade) made(self());
  makeUserBookLists();
  return self();
}

BookManager::~BookManager() = default;

void BookManager::initBooks() {
  auto loaded = NSMutableArray::array();
  if (library_db::DatabaseUse db; db) {
    auto rs = db->executeQuery(nsstr(library_db::kBookSelectSQL), owner_);
    while (rs && rs->next()) loaded->addObject(library_db::readBook(rs));
  }
  auto order = readOrderFile(host()->coverSequencePath());
  for (const id& o : *loaded) {
    auto b = as<BookInfo>(o);
    long long v = 0;
    if (storedOrder(order, b->index(), &v)) b->setSortedIndex(v);
  }
  loaded->sortUsingComparator([](const id& a, const id& b) {
    long long x = as<BookInfo>(a)->sortedIndex(), y = as<BookInfo>(b)->sortedIndex();
    return x > y ? NSOrderedAscending : x < y ? NSOrderedDescending : NSOrderedSame;
  });
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  books_ = loaded;
  rebuildIndexLocked();
}

void BookManager::initBookGroups() {
  auto loaded = NSMutableArray::array();
  if (library_db::DatabaseUse db; db) {
    auto rs = db->executeQuery(
        "select GroupID,GroupName,SortedIndex from BookGroup order by SortedIndex desc, GroupID desc"_ns);
    while (rs && rs->next()) loaded->addObject(library_db::readGroup(rs));
  }
  auto order = readOrderFile(host()->groupSequencePath());
  for (const id& o : *loaded) {
    auto g = as<BookGroup>(o);
    long long v = 0;
    if (storedOrder(order, g->bookGroupID(), &v)) g->setSortedIndex(v);
  }
  loaded->sortUsingComparator([](const id& a, const id& b) {
    long long x = as<BookGroup>(a)->sortedIndex(), y = as<BookGroup>(b)->sortedIndex();
    return x > y ? NSOrderedAscending : x < y ? NSOrderedDescending : NSOrderedSame;
  });
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  groups_ = loaded;
}

// Copies: imports, downloads and cloud removals change the lists off the
// main thread while callers walk them.
Ref<NSArray> BookManager::allBookInfos() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return NSArray::arrayWithArray(books_);
}

Ref<NSArray> BookManager::bookGroups() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return NSArray::arrayWithArray(groups_);
}

// ------------------------------------------------------------------ index

BookManager::Key BookManager::keyFor(const Ref<NSString>& bookID) {
  Key key;
  if (!bookID) return key;
  const auto& units = bookID->utf16();
  bool ascii = true;
  for (char16_t c : units) ascii = ascii && c < 0x80;
  if (!ascii) return bookID->stringByFoldingWithOptions_locale(NSCaseInsensitiveSearch, nullptr)->utf16();
  key.resize(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char16_t c = units[i];
    key[i] = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  }
  return key;
}

Ref<NSString> BookManager::idText(const id& bookID) {
  if (auto s = as<NSString>(bookID)) return s;
  if (auto n = as<NSNumber>(bookID)) return NSString::stringWithFormat("%ld", n->integerValue());
  return nullptr;
}

void BookManager::rebuildIndexLocked() {
  byID_.clear();
  byID_.reserve(books_->count() * 2);
  for (const id& o : *books_) {
    auto b = as<BookInfo>(o);
    if (b->bookID() && b->bookID()->length()) byID_.emplace(keyFor(b->bookID()), b);
  }
}

void BookManager::addToIndexLocked(const Ref<BookInfo>& book) {
  if (book->bookID() && book->bookID()->length()) byID_.emplace(keyFor(book->bookID()), book);
}

void BookManager::dropFromIndexLocked(const Ref<BookInfo>& book) {
  for (auto it = byID_.begin(); it != byID_.end(); ++it) {
    if (it->second != book) continue;
    Key key = it->first;
    byID_.erase(it);
    // Another record of the same id, if the library holds one, takes its place.
    for (const id& o : *books_) {
      auto other = as<BookInfo>(o);
      if (other != book && keyFor(other->bookID()) == key) {
        byID_.emplace(key, other);
        break;
      }
    }
    return;
  }
}

namespace {
std::mutex gInsertedHookMutex;
std::function<void(const Ref<BookInfo>&)> gInsertedHook;
}  // namespace

void BookManager::setBookInsertedHook(std::function<void(const Ref<BookInfo>& book)> hook) {
  std::lock_guard<std::mutex> lock(gInsertedHookMutex);
  gInsertedHook = std::move(hook);
}

void BookManager::insertBookLocked(const Ref<BookInfo>& book) {
  books_->insertObject_atIndex(book, 0);
  addToIndexLocked(book);
  std::function<void(const Ref<BookInfo>&)> hook;
  {
    std::lock_guard<std::mutex> lock(gInsertedHookMutex);
    hook = gInsertedHook;
  }
  if (hook) hook(book);
}

long long BookManager::maxSortedIndexLocked() const {
  long long m = 0;
  for (const id& o : *books_) m = std::max(m, as<BookInfo>(o)->sortedIndex());
  return m;
}

// ---------------------------------------------------------------- lookups

Ref<BookInfo> BookManager::getBookInfoByBookID(const id& bookID) const {
  // The common case, a text, without making another reference to it.
  Ref<NSString> number;
  const NSString* text = dynamic_cast<const NSString*>(bookID.get());
  if (!text) {
    number = idText(bookID);
    text = number.get();
  }
  if (!text || text->length() == 0) return nullptr;
  const auto& units = text->utf16();
  thread_local Key key;
  bool ascii = true;
  key.resize(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char16_t c = units[i];
    ascii = ascii && c < 0x80;
    key[i] = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  }
  if (!ascii) key = keyFor(text->ref());
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = byID_.find(key);
  return it == byID_.end() ? nullptr : it->second;
}

Ref<BookInfo> BookManager::getBookInfoByFileName(const Ref<NSString>& fileName) const {
  if (!fileName) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const id& o : *books_) {
    auto b = as<BookInfo>(o);
    if (b->bookURL() && b->bookURL()->isEqualToString(fileName)) return b;
  }
  return nullptr;
}

Ref<BookInfo> BookManager::getBookInfoByCloudID(const Ref<NSString>& cloudID) const {
  if (!cloudID || !cloudID->length()) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const id& o : *books_) {
    auto b = as<BookInfo>(o);
    if (b->cloudId() && b->cloudId()->isEqualToString(cloudID)) return b;
  }
  return nullptr;
}

NSInteger BookManager::getBookIndexByBookInfo(const Ref<BookInfo>& book) const {
  if (!book) return -1;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  NSUInteger i = books_->indexOfObjectIdenticalTo(book);
  return i == NSNotFound ? -1 : static_cast<NSInteger>(i);
}

bool BookManager::updateBookByIndex(NSInteger position) {
  Ref<BookInfo> book;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (position < 0 || static_cast<NSUInteger>(position) >= books_->count()) return false;
    book = books_->objectAtIndexAs<BookInfo>(position);
  }
  return updateBookInfo(book);
}

bool BookManager::isLocalBook(const id& bookID) const {
  auto b = getBookInfoByBookID(bookID);
  return b && b->isLocalBook();
}

Ref<BookGroup> BookManager::bookGroupById(long long groupID) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const id& o : *groups_) {
    auto g = as<BookGroup>(o);
    if (g->bookGroupID() == groupID) return g;
  }
  return nullptr;
}

Ref<NSArray> BookManager::bookInfosByBookGroupId(long long groupID) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return books_->filteredArrayUsingBlock(
      [groupID](const id& o, NSUInteger) { return as<BookInfo>(o)->bookGroupId() == groupID; });
}

bool BookManager::hasGroupName(const Ref<NSString>& name) const {
  if (!name) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const id& o : *groups_) {
    auto n = as<BookGroup>(o)->groupName();
    if (n && n->caseInsensitiveCompare(name) == NSOrderedSame) return true;
  }
  return false;
}

// ----------------------------------------------------------------- groups

Ref<BookGroup> BookManager::createBookGroup(const Ref<NSString>& name) {
  long long rowID = 0;
  {
    library_db::DatabaseUse db;
    if (!db || !db->beginTransaction()) return nullptr;
    bool ok = db->executeUpdate("insert into BookGroup (GroupName) values (?)"_ns,
                                name ? name : NSString::string());
    rowID = ok ? db->lastInsertRowId() : 0;
    // The sort index is the row id from the start, in the row too, so the
    // order holds before the shelf writes its order file.
    ok = ok && db->executeUpdate("update BookGroup set SortedIndex=? where GroupID=?"_ns, rowID,
                                 rowID);
    if (!ok || !db->commit()) {
      db->rollback();
      return nullptr;
    }
  }
  auto group = BookGroup::new_();
  group->setBookGroupID(rowID);
  group->setSortedIndex(rowID);
  group->setGroupName(name ? name : NSString::string());
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  groups_->insertObject_atIndex(group, 0);
  return group;
}

bool BookManager::updateBookGroup(const Ref<BookGroup>& group) {
  if (!group) return false;
  library_db::DatabaseUse db;
  if (!db) return false;
  bool ok = db->executeUpdate("update BookGroup set GroupName=?,SortedIndex=? where GroupID=?"_ns,
                              group->groupName() ? group->groupName() : NSString::string(),
                              group->sortedIndex(), group->bookGroupID());
  return ok && db->changes() > 0;
}

bool BookManager::removeGroupRow(const Ref<BookGroup>& group) {
  library_db::DatabaseUse db;
  if (!db) return false;
  return db->executeUpdate("delete from BookGroup where GroupID=?"_ns, group->bookGroupID());
}

bool BookManager::removeBookGroup(const Ref<BookGroup>& group) {
  if (!group) return false;
  if (!removeGroupRow(group)) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  bool removed = false;
  for (NSUInteger i = groups_->count(); i-- > 0;) {
    auto g = groups_->objectAtIndexAs<BookGroup>(i);
    if (g == group || g->bookGroupID() == group->bookGroupID()) {
      groups_->removeObjectAtIndex(i);
      removed = true;
    }
  }
  return removed;
}

bool BookManager::removeBookGroup_andDeleteBooks(const Ref<BookGroup>& group, bool deleteBooks) {
  if (!group) return false;
  auto books = bookInfosByBookGroupId(group->bookGroupID());
  if (deleteBooks) {
    for (const id& o : *books)
      if (!removeBook(as<BookInfo>(o))) return false;  // the group stays with what is left
  } else {
    for (const id& o : *books)
      if (!updateBookGroupID_sortedIndex_byBookIndex_withDatabase(0, 0, as<BookInfo>(o)->index(),
                                                                  nullptr))
        return false;
  }
  return removeBookGroup(group);
}

bool BookManager::updateBookGroup_withDatabase(const Ref<NSArray>& items,
                                               const Ref<SQLiteDatabase>& given) {
  if (!items) return true;
  auto write = [&](const Ref<SQLiteDatabase>& db) {
    for (const id& o : *items) {
      auto b = as<BookInfo>(o);
      if (!b) continue;
      if (!db->executeUpdate("update BookInfo set GroupID=?,SortedIndex=? where ID=?"_ns,
                             b->bookGroupId(), b->sortedIndex(), b->index()))
        return false;
    }
    return true;
  };
  if (given) return write(given);
  library_db::DatabaseUse db;
  if (!db) return false;
  // One transaction for speed; the writes before a failure are kept.
  bool began = db->beginTransaction();
  bool ok = write(db.db());
  if (began && !db->commit()) {
    db->rollback();
    ok = false;
  }
  return ok;
}

bool BookManager::updateBookGroupID_sortedIndex_byBookIndex_withDatabase(
    long long groupID, long long sortedIndex, long long bookIndex,
    const Ref<SQLiteDatabase>& given) {
  Ref<BookInfo> book;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const id& o : *books_) {
      auto b = as<BookInfo>(o);
      if (b->index() == bookIndex) {
        book = b;
        break;
      }
    }
  }
  if (!book) return false;
  book->setBookGroupId(groupID);
  if (sortedIndex >= 0) book->setSortedIndex(sortedIndex);
  library_db::DatabaseUse db(given);
  if (!db) return false;
  return db->executeUpdate("update BookInfo set GroupID=?,SortedIndex=? where ID=?"_ns, groupID,
                           book->sortedIndex(), bookIndex);
}

// ---------------------------------------------------------------- records

bool BookManager::writeBook(const Ref<SQLiteDatabase>& db, const Ref<BookInfo>& book) {
  auto values = library_db::bookValues(book);
  values.emplace_back(book->index());
  return db->executeUpdate_withArgumentsInVector(nsstr(library_db::kBookUpdateSQL), values) &&
         db->changes() > 0;
}

bool BookManager::updateBookInfo(const Ref<BookInfo>& book) {
  if (!book || book->index() <= 0) return false;
  bool ok;
  {
    library_db::DatabaseUse db;
    ok = db && writeBook(db.db(), book);
  }
  // A caller may have changed the id: keep the index in step.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (books_->indexOfObjectIdenticalTo(book) != NSNotFound) {
    auto it = byID_.find(keyFor(book->bookID()));
    if (it == byID_.end() || it->second != book) rebuildIndexLocked();
  }
  return ok;
}

bool BookManager::storeNewBook(const Ref<BookInfo>& book) {
  library_db::DatabaseUse db;
  if (!db) return false;
  long long row = library_db::insertBook(db.db(), book);
  if (row <= 0) return false;
  book->setIndex(row);
  return true;
}

Ref<NSString> BookManager::contentFilePath(const Ref<BookInfo>& book) const {
  if (book->isLocalBook()) return library_files::documentsFile(host(), book->bookURL());
  return host()->bookDataFile(book->bookID(), book->filenameExt());
}

void BookManager::deleteBookFiles(const Ref<BookInfo>& book, bool contentFile) {
  auto h = host();
  auto fm = NSFileManager::defaultManager();
  auto remove = [&](const Ref<NSString>& path) {
    if (path && path->length()) fm->removeItemAtPath_error(path, nullptr);
  };
  if (contentFile) remove(contentFilePath(book));
  remove(h->bookDataDir(book->bookID()));
  remove(h->userBookConfigDir(book->bookID()));
  if (auto temps = h->temporaryFilesForBook(book->bookID()))
    for (const id& p : *temps) remove(as<NSString>(p));
  h->bookFilesDeleted(book);
}

bool BookManager::removeBook(const Ref<BookInfo>& book) {
  return removeBook_withNotify_withDatabase(book, true, nullptr);
}

bool BookManager::removeBook_withNotify_withDatabase(const Ref<BookInfo>& book, bool notify,
                                                     const Ref<SQLiteDatabase>& given) {
  if (!book) return false;
  // A running transfer stops first, so it writes no file after the removal.
  if (isDownloading(book->downloadStatus())) {
    auto queue = as<BookTransferQueue>(book->isLocalBook() ? localDownloadManager_ : downloadManager_);
    if (queue) queue->cancelTransferWithBookInfo(book);
    book->setNeedsCancel(true);
  }
  if (book->uploadStatus() == kUploadWaiting || book->uploadStatus() == kUploadUploading) {
    if (auto queue = as<BookTransferQueue>(localUploadManager_)) queue->cancelTransferWithBookInfo(book);
    book->setNeedsCancel(true);
  }

  bool hasCopy = (book->cloudStatus() & kCloudStatusLocalCopy) || isDownloaded(book->downloadStatus());
  if (!hasCopy && book->index() <= 0) {
    auto h = host();
    if (auto temps = h->temporaryFilesForBook(book->bookID()))
      for (const id& p : *temps)
        NSFileManager::defaultManager()->removeItemAtPath_error(as<NSString>(p), nullptr);
  } else {
    if (book->index() > 0) {
      library_db::DatabaseUse db(given);
      if (!db) return false;
      // Nothing else goes when the row stays: the book would come back
      // without its files.
      if (!db->executeUpdate("delete from BookInfo where ID = ?"_ns, book->index())) return false;
    }
    deleteBookFiles(book, true);
    host()->bookRemoved(book);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    NSUInteger i = books_->indexOfObjectIdenticalTo(book);
    if (i != NSNotFound) {
      dropFromIndexLocked(book);
      books_->removeObjectAtIndex(i);
    }
  }
  host()->bookRemovedFromRecentBooks(book);
  host()->bookRemovedFromSearchIndex(book->bookID());
  {
    auto hooks = fictionHooks();
    if (hooks.bookRemoved) hooks.bookRemoved(book->bookID());
    if (book->isFictionBook() && hooks.removeUpdateTime) hooks.removeUpdateTime(book->bookID());
  }
  if (notify) {
    notifyPurchasedBookListChangeWithCount(true);
    postBookCountChange();
  }
  return true;
}

bool BookManager::deleteLocalFileWithBookInfo(const Ref<BookInfo>& book) {
  if (!book) return false;
  NSInteger oldStatus = book->downloadStatus(), oldCloud = book->cloudStatus();
  book->setDownloadStatus(kDownloadNotStarted);
  // The copy goes, so the cloud status no longer says there is one.
  book->setCloudStatus(oldCloud & ~kCloudStatusLocalCopy);
  if (!updateBookInfo(book)) {
    book->setDownloadStatus(oldStatus);
    book->setCloudStatus(oldCloud);
    return false;
  }
  deleteBookFiles(book, true);
  host()->bookRemovedFromSearchIndex(book->bookID());
  if (auto remove = fictionHooks().removeUpdateTime; remove && book->isFictionBook()) remove(book->bookID());
  return true;
}

void BookManager::postBookCountChange() {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(BookCountChangeNotification,
                                                                     nullptr);
}

// ---------------------------------------------------------- cloud space

void BookManager::onCloudBooksRemoved(const Ref<NSNotification>& note) {
  auto ids = note ? as<NSArray>(note->userInfo() ? note->userInfo()->objectForKey(kRemovedBooksKey)
                                                 : nullptr)
                  : nullptr;
  if (!ids || ids->count() == 0) return;
  auto removedIDs = NSMutableSet::set();
  for (const id& o : *ids)
    if (auto t = idText(o)) removedIDs->addObject(t);
  Weak<BookManager> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, removedIDs] {
    auto me = weak.lock();
    if (!me) return;
    auto gone = NSMutableArray::array();
    auto shelved = NSMutableArray::array();
    auto books = as<NSArray>(me->allBookInfos()->copy());
    for (const id& o : *books) {
      auto b = as<BookInfo>(o);
      if (!b->isLocalBook() || !b->cloudSpaceId() || !removedIDs->containsObject(b->cloudSpaceId()))
        continue;
      bool onShelf = b->cloudStatus() & kCloudStatusCloudShelf;
      b->setUploadStatus(kUploadNoTask);
      b->setCloudStatus(b->cloudStatus() & ~(kCloudStatusCloudSpace | kCloudStatusCloudShelf));
      if (!isDownloaded(b->downloadStatus())) gone->addObject(b);
      if (onShelf) shelved->addObject(b);
    }
    if (gone->count()) {
      if (library_db::DatabaseUse db; db)
        for (const id& o : *gone)
          me->removeBook_withNotify_withDatabase(as<BookInfo>(o), false, db.db());
      NSNotificationCenter::defaultCenter()->postNotificationName_object(
          LocalBookShelfUpdatedNotification, me);
    }
    if (shelved->count()) host()->localBooksOperated(shelved, 4);
  });
}

// ---------------------------------------------------------------- serials

bool BookManager::addStoreBookInfo(const Ref<BookInfo>& book) {
  if (!book || !book->bookID() || book->bookID()->length() == 0 || getBookInfoByBookID(book->bookID())) return false;
  if (!addLocalRecord(book)) return false;
  postBookCountChange();
  return true;
}

void BookManager::addFictionFromUserGuide_withCompletion(const Ref<NSDictionary>& entry,
                                                         std::function<void(bool)> completion) {
  auto text = [&entry](const char* key) -> Ref<NSString> {
    auto v = entry ? entry->objectForKey(NSString::fromUTF8(key)) : nullptr;
    if (auto s = as<NSString>(v)) return s;
    if (auto n = as<NSNumber>(v)) return n->stringValue();
    return nullptr;
  };
  bool added = false;
  if (auto fictionID = text("fiction_id"); fictionID && fictionID->length()) {
    auto book = BookInfo::alloc()->init();
    book->setBookID(fictionID);
    auto title = text("title");
    book->setTitle(title ? title : NSString::string());
    auto authors = text("authors");
    book->setAuthor(authors ? authors : NSString::string());
    book->setEditor(NSString::string());
    book->setCoverURL(text("cover"));
    book->setBookURL(NSString::string());
    book->setOwner(NSString::string());
    book->setContentType("fiction"_ns);
    book->setBookType(kBookTypeFiction);
    book->setDownloadStatus(0);
    book->setUploadStatus(kUploadNoTask);
    book->setReadingProgress(-1);
    added = addStoreBookInfo(book);
    // A new serial is checked for chapters from the start.
    if (auto set = fictionHooks().setUpdateTime; added && set) set(fictionID, 0);
  }
  if (!completion) return;
  if (NSThread::isMainThread())
    completion(added);
  else
    dispatch_async(dispatch_get_main_queue(), [completion, added] { completion(added); });
}
