// The library's side of the cloud shelf: books made from cloud-shelf
// records, the records applied to the books after a sync, the reading
// times the cloud knows, and the sign-out clean-up.
#include <cstdio>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Library/Header/BookFileProbe.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/LibraryDatabase.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"

namespace {

using NSDictionary_QvAnswer::textOf;

constexpr NSInteger kTypeStoreBook = 0;
constexpr NSInteger kTypeSerial = 1;
constexpr NSInteger kTypeCloudSpace = 3;
constexpr long long kCloudIndexBase = 100000;
inline constexpr NSConstantString kTempBookPrefix{"[Blox]"};

// Numbers or decimal texts; anything else is 0.
long long integerOf(const id& v) {
  if (auto n = as<NSNumber>(v)) return n->longLongValue();
  if (auto s = as<NSString>(v)) return std::strtoll(s->utf8().c_str(), nullptr, 10);
  return 0;
}

long long field(const Ref<NSDictionary>& rec, const char* key) {
  return rec ? integerOf(rec->objectForKey(NSString::fromUTF8(key))) : 0;
}

Ref<NSString> textField(const Ref<NSDictionary>& rec, const char* key) {
  return rec ? textOf(rec->objectForKey(NSString::fromUTF8(key))) : nullptr;
}

bool nonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }

bool downloaded(NSInteger status) { return status == kDownloadFinished || status == kDownloadUpdatable; }

Ref<BookManager> library() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->bookManager() : nullptr;
}

// An id usable as a book id: one file name as it stands.
bool usableBookID(const Ref<NSString>& bookID) {
  auto safe = BookManagerHost::fileNameForBookID(bookID);
  return safe && safe->isEqualToString(bookID) && !safe->isEqualToString("."_ns) &&
         !safe->isEqualToString(".."_ns);
}

// The purchased list names a book's file "epub" and its author "author", as
// the service sends them; older entries may hold the other names.
Ref<NSString> purchasedFileURL(const Ref<NSDictionary>& info) {
  auto u = textField(info, "epub");
  return u ? u : textField(info, "book_url");
}

Ref<NSString> purchasedAuthor(const Ref<NSDictionary>& info) {
  auto a = textField(info, "authors");
  return a ? a : textField(info, "author");
}

Ref<NSString> groupNameOf(const Ref<BookManager>& bm, long long groupID) {
  auto g = bm && groupID > 0 ? bm->bookGroupById(groupID) : nullptr;
  return g && g->groupName() ? g->groupName() : NSString::string();
}

}  // namespace

// ----------------------------------------------------------------- BookInfo

Ref<NSString> BookInfo::cloudShelfId() const { return nonEmpty(cloudId_) ? cloudId_ : bookID_; }

bool BookInfo::isOnCloudSpace() const {
  return (cloudStatus_ & (kCloudStatusCloudSpace | kCloudStatusPurchased)) != 0;
}

long long BookInfo::cloudBookIndex() const {
  return cloudData_ ? field(cloudData_, "Index") + kCloudIndexBase : -1;
}

Ref<BookInfo> BookInfo::initByCloudInfo(const Ref<NSDictionary>& record) {
  setCloudData(record);
  setCloudStatus(cloudStatus() | kCloudStatusCloudShelf);
  return self();
}

void BookInfo::updateDataByCloud(const Ref<NSDictionary>& record) {
  if (!record) return;
  setCloudData(record);
  cloudRefreshed_ = true;
  auto bm = library();
  auto cloudID = textField(record, "CloudBookId");
  if (field(record, "LastOperation") < 3) {
    cloudStatus_ |= kCloudStatusCloudShelf;
    switch (field(record, "BookType")) {
      case kTypeSerial:
        if (auto info = bm ? bm->getPurchasedFictionInfoForFictionID(cloudID) : nullptr) {
          cloudStatus_ |= kCloudStatusPurchased;
          bookType_ = kBookTypeFiction;
          if (auto t = textField(info, "title")) title_ = t;
          if (auto a = textField(info, "authors")) author_ = a;
          if (auto e = textField(info, "editors")) editor_ = e;
        }
        break;
      case kTypeCloudSpace:
        if (auto entry = QvAppURLProtocol::getCachedCloudBookInfo(cloudID)) {
          auto name = textField(entry, "name");
          if (name) format_ = fileFormatFromFilename(name);
          if (!nonEmpty(title_) && name)
            title_ = NSString_QvExtend::qvSanitizeFileName(NSString_QvExtend::qvFileNameWithoutExtension(name));
          cloudId_ = cloudID;
          cloudStatus_ |= kCloudStatusCloudSpace;
          if (auto storeID = textField(entry, "id")) cloudSpaceId_ = storeID;
        }
        break;
      default:
        if (auto info = bm ? bm->getPurchasedInfoForBookID(cloudID) : nullptr) {
          // A sample or recommended copy gives way to the bought book.
          if ((isTrialBook() || isRecommendedBook()) && downloaded(downloadStatus_)) {
            setDownloadStatus(kDownloadNotStarted);
            cloudStatus_ &= ~kCloudStatusLocalCopy;
            if (auto c = textField(info, "cover")) coverURL_ = c;
            if (auto u = purchasedFileURL(info)) bookURL_ = u;
            if (auto r = textField(info, "revision")) revision_ = r;
            if (auto o = textField(info, "owner")) owner_ = o;
          }
          if (auto t = textField(info, "title")) title_ = t;
          contentType_ = "full"_ns;
          cloudStatus_ |= kCloudStatusPurchased;
        }
        break;
    }
    return;
  }
  // Read after it was taken off: the book comes back on the shelf.
  auto when = as<NSDate>(record->objectForKey("LastOperationTime"_ns));
  if (auto mutableRecord = as<NSMutableDictionary>(record);
      mutableRecord && lastReadTime_ && (!when || when->compare(lastReadTime_) == NSOrderedAscending)) {
    mutableRecord->setObject_forKey(box(1), "LastOperation"_ns);
    mutableRecord->setObject_forKey(NSDate::date(), "LastOperationTime"_ns);
    mutableRecord->setObject_forKey(groupNameOf(bm, bookGroupId_), "GroupId"_ns);
    mutableRecord->setObject_forKey(box(3), "DirtyFlag"_ns);
  }
}

void BookInfo::updateLastReadTimeByCloud(const Ref<NSDate>& date) {
  bool same = (!date && !lastReadTime_) || (date && lastReadTime_ && date->isEqualToDate(lastReadTime_));
  lastReadTime_ = date;
  if (!same) cloudReadTimeChanged_ = true;
}

// -------------------------------------------------------------- BookManager

Ref<BookInfo> BookManager::addBookByCloudInfo(const Ref<NSDictionary>& record) {
  auto cloudID = textField(record, "CloudBookId");
  if (!nonEmpty(cloudID)) return nullptr;
  auto b = BookInfo::alloc()->init()->initByCloudInfo(record);
  // The next flush puts it into its group.
  b->setCloudDataRefreshed(true);
  b->setDownloadStatus(kDownloadNotStarted);
  b->setEditor(NSString::string());
  switch (field(record, "BookType")) {
    case kTypeStoreBook: {
      auto info = getPurchasedInfoForBookID(cloudID);
      if (!info || !usableBookID(cloudID)) return nullptr;
      b->setBookID(cloudID);
      auto t = textField(info, "title");
      b->setTitle(t ? t : NSString::string());
      auto a = purchasedAuthor(info);
      b->setAuthor(a ? a : NSString::string());
      b->setCoverURL(textField(info, "cover"));
      auto u = purchasedFileURL(info);
      b->setBookURL(u ? u : NSString::string());
      b->setRevision(textField(info, "revision"));
      b->setFormat(kBookFormatEPUB);
      b->setContentType("full"_ns);
      b->setOwner(owner_);
      b->setCloudStatus(b->cloudStatus() | kCloudStatusPurchased);
      return b;
    }
    case kTypeSerial: {
      auto info = getPurchasedFictionInfoForFictionID(cloudID);
      if (!info || !usableBookID(cloudID)) return nullptr;
      b->setBookID(cloudID);
      auto t = textField(info, "title");
      b->setTitle(t ? t : NSString::string());
      auto a = textField(info, "authors");
      b->setAuthor(a ? a : NSString::string());
      b->setCoverURL(textField(info, "cover"));
      b->setBookURL(NSString::string());
      b->setBookType(kBookTypeFiction);
      b->setContentType("fiction"_ns);
      b->setOwner(owner_);
      b->setCloudStatus(b->cloudStatus() | kCloudStatusPurchased);
      return b;
    }
    case kTypeCloudSpace: {
      auto entry = QvAppURLProtocol::getCachedCloudBookInfo(cloudID);
      auto storeID = textField(entry, "id");
      auto name = NSString_QvExtend::qvSanitizeFileName(textField(entry, "name"));
      if (!nonEmpty(storeID) || !nonEmpty(name)) return nullptr;
      auto bookID = Ref<NSString>(kTempBookPrefix)->stringByAppendingString(storeID);
      if (!usableBookID(bookID)) return nullptr;
      b->setBookID(bookID);
      auto title = NSString_QvExtend::qvFileNameWithoutExtension(name);
      b->setTitle(nonEmpty(title) ? title : name);
      b->setAuthor(NSString::string());
      b->setBookURL(name);
      b->setFormat(BookInfo::fileFormatFromFilename(name));
      b->setContentType(NSString::string());
      b->setOwner(NSString::string());
      b->setCloudId(cloudID);
      b->setCloudSpaceId(storeID);
      b->setCloudStatus(b->cloudStatus() | kCloudStatusCloudSpace);
      return b;
    }
    default:
      return nullptr;
  }
}

bool BookManager::insertBooks(const Ref<NSArray>& books) {
  if (!books || books->count() == 0) return true;
  auto added = NSMutableArray::array();
  {
    library_db::DatabaseUse db;
    if (!db || !db->beginTransaction()) return false;
    long long next = maxSortedIndex();
    for (const id& o : *books) {
      auto b = as<BookInfo>(o);
      if (!b || !nonEmpty(b->bookID()) || getBookInfoByBookID(b->bookID())) continue;
      b->setSortedIndex(++next);
      long long row = library_db::insertBook(db.db(), b);
      if (row <= 0) {
        db->rollback();
        return false;
      }
      b->setIndex(row);
      added->addObject(b);
    }
    if (!db->commit()) {
      db->rollback();
      return false;
    }
  }
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const id& o : *added) insertBookLocked(as<BookInfo>(o));
  }
  for (const id& o : *added) host()->cloudShelfBookStored(as<BookInfo>(o));
  if (added->count()) postBookCountChange();
  return true;
}

bool BookManager::insertOrUpdateBook_withBookID(const Ref<BookInfo>& book, const Ref<NSString>& bookID) {
  if (!book || !nonEmpty(bookID)) return false;
  auto existing = getBookInfoByBookID(bookID);
  bool ok;
  if (existing) {
    book->setIndex(existing->index());
    {
      library_db::DatabaseUse db;
      ok = db && writeBook(db.db(), book);
    }
    if (ok && existing != book) {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      NSUInteger i = books_->indexOfObjectIdenticalTo(existing);
      if (i != NSNotFound) books_->replaceObjectAtIndex_withObject(i, book);
      rebuildIndexLocked();
    }
  } else {
    book->setSortedIndex(maxSortedIndex() + 1);
    ok = storeNewBook(book);
    if (ok) {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      insertBookLocked(book);
    }
  }
  if (!ok) return false;
  host()->cloudShelfBookStored(book);
  postBookCountChange();
  return true;
}

bool BookManager::moveCloudBook_toGroupNamed_withDatabase(const Ref<BookInfo>& book, const Ref<NSString>& name,
                                                          const Ref<SQLiteDatabase>& db) {
  if (!book) return false;
  long long groupID = 0;
  if (nonEmpty(name)) {
    Ref<BookGroup> group;
    auto groupsHeld = bookGroups();
    for (const id& o : *groupsHeld) {
      auto g = as<BookGroup>(o);
      if (g->groupName() && g->groupName()->isEqualToString(name)) {
        group = g;
        break;
      }
    }
    if (!group) group = createBookGroup(name);
    if (!group) return false;
    groupID = group->bookGroupID();
  }
  if (book->bookGroupId() == groupID) return true;
  book->setBookGroupId(groupID);
  return book->index() <= 0 || updateBookGroupID_sortedIndex_byBookIndex_withDatabase(groupID, -1, book->index(), db);
}

void BookManager::removeCloudOnlyBook(const Ref<BookInfo>& book) {
  if (!book) return;
  if (downloaded(book->downloadStatus()) || (book->cloudStatus() & kCloudStatusLocalCopy)) {
    book->setCloudData(nullptr);
    book->setCloudStatus(book->cloudStatus() & ~kCloudStatusCloudShelf);
    return;
  }
  removeBook_withNotify_withDatabase(book, false, nullptr);
}

void BookManager::flushDirtyBooks() {
  auto books = allBookInfos();
  bool removed = false;
  bool autoSync = host()->autoSyncCloudShelf();
  {
    library_db::DatabaseUse db;
    for (const id& o : *books) {
      auto b = as<BookInfo>(o);
      auto rec = b->cloudData();
      if (b->cloudDataRefreshed()) {
        b->setCloudDataRefreshed(false);
        long long op = field(rec, "LastOperation");
        if (op == 1 || op == 2) {
          if (autoSync) moveCloudBook_toGroupNamed_withDatabase(b, textField(rec, "GroupId"), db ? db.db() : nullptr);
        } else if (op == 3) {
          removed = removeBook_withNotify_withDatabase(b, false, db ? db.db() : nullptr) || removed;
        } else if (op == 4) {
          removeCloudOnlyBook(b);
          removed = true;
        }
      } else if (rec && field(rec, "LastOperation") == 4) {
        removeCloudOnlyBook(b);
        removed = true;
      }
    }
    for (const id& o : *books) {
      auto b = as<BookInfo>(o);
      if (!b->cloudReadTimeChanged()) continue;
      b->setCloudReadTimeChanged(false);
      if (db) updateBookReadingTime_withDatabase(b, db.db());
    }
  }
  if (removed) postBookCountChange();
  NSNotificationCenter::defaultCenter()->postNotificationName_object(CloudBookShelfUpdatedNotification, nullptr);
}

void BookManager::onCloudShelfSyncDone(const Ref<NSNotification>&) {
  flushDirtyBooks();
  auto queue = as<BookTransferQueue>(localUploadManager_);
  if (!queue) return;
  auto books = allBookInfos();
  for (const id& o : *books)
    if (auto b = as<BookInfo>(o); b && b->canUpload()) queue->addTransferWithBookInfo(b);
}

Ref<BookInfo> BookManager::updateLocalBookInfoAfterDownload(const Ref<NSString>& bookID) {
  auto book = getBookInfoByBookID(bookID);
  if (!book || !book->isLocalBook()) return nullptr;
  auto fm = NSFileManager::defaultManager();
  auto temp = AccountManager::localBookDownloadTempFileForName(book->bookURL());
  auto dest = AccountManager::localBookDataFileForName(book->bookURL());
  if (!temp || !fm->fileExistsAtPath(temp)) return nullptr;
  NSInteger format = BookInfo::fileFormatFromFilename(book->bookURL());
  if (format == kBookFormatUnknown || !dest) {
    fm->removeItemAtPath_error(temp, nullptr);
    return nullptr;
  }
  Ref<NSDictionary> meta;
  if (auto probe = bookFileProbe()) {
    meta = probe->metadataForFile(temp, format);
    if (!meta) {
      fm->removeItemAtPath_error(temp, nullptr);
      removeBook(book);
      postBookCountChange();
      return nullptr;
    }
  }
  auto probed = probedBookID(temp);
  // The user chose to replace a same-named copy: it goes now that the whole
  // new file is here, and the new file takes its place.
  Ref<BookInfo> replaced;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const id& o : *books_)
      if (auto b = as<BookInfo>(o); b && b != book && b->bookURL() && b->bookURL()->isEqualToString(book->bookURL()))
        replaced = b;
  }
  if (replaced) removeBook(replaced);
  if (::rename(temp->utf8().c_str(), dest->utf8().c_str()) != 0) {
    fm->removeItemAtPath_error(temp, nullptr);
    return nullptr;
  }
  auto title = meta ? textOf(meta->objectForKey(kBookFileProbeTitleKey)) : nullptr;
  auto author = meta ? textOf(meta->objectForKey(kBookFileProbeAuthorKey)) : nullptr;
  if (nonEmpty(title)) book->setTitle(title);
  if (nonEmpty(author)) book->setAuthor(author);
  // The file's own id, unless another record holds it.
  if (probed && !getBookInfoByBookID(probed)) book->setBookID(probed);
  book->setFormat(format);
  book->setDownloadStatus(kDownloadFinished);
  book->setCloudStatus(book->cloudStatus() | kCloudStatusLocalCopy);
  auto attrs = fm->attributesOfItemAtPath_error(dest, nullptr);
  auto size = attrs ? as<NSNumber>(attrs->objectForKey(NSFileSize)) : nullptr;
  if (size) {
    book->setTotalBytes(size->longLongValue());
    book->setLoadedBytes(size->longLongValue());
  }
  bool ok;
  {
    library_db::DatabaseUse db;
    ok = db && writeBook(db.db(), book);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    rebuildIndexLocked();
  }
  postBookCountChange();
  return ok ? book : nullptr;
}

void BookManager::addLocalBookToDownloadQueue_storeID_cloudID(const Ref<NSString>& fileName,
                                                              const Ref<NSString>& storeID,
                                                              const Ref<NSString>& cloudID) {
  // A cloud name such as "../x.epub" must not lead out of Documents, and a
  // book's file is a plain name there.
  auto name = fileName;
  if (!nonEmpty(name) || !nonEmpty(storeID) || !AccountManager::localBookDataFileForName(name) ||
      !NSString_QvExtend::qvSanitizeFileName(name)->isEqualToString(name))
    return;
  auto bookID = Ref<NSString>(kTempBookPrefix)->stringByAppendingString(storeID);
  if (!usableBookID(bookID)) return;
  Weak<BookManager> weak = self();
  auto start = [weak, name, storeID, cloudID, bookID] {
    auto me = weak.lock();
    auto queue = me ? as<BookTransferQueue>(me->localDownloadManager_) : nullptr;
    if (!queue) return;
    auto book = me->getBookInfoByBookID(bookID);
    if (!book) {
      auto b = BookInfo::alloc()->init();
      b->setBookID(bookID);
      auto title = NSString_QvExtend::qvFileNameWithoutExtension(name);
      b->setTitle(nonEmpty(title) ? title : name);
      b->setAuthor(NSString::string());
      b->setEditor(NSString::string());
      b->setBookURL(name);
      b->setFormat(BookInfo::fileFormatFromFilename(name));
      b->setContentType(NSString::string());
      b->setOwner(NSString::string());
      b->setCloudId(cloudID);
      b->setCloudSpaceId(storeID);
      b->setCloudStatus(b->cloudStatus() | kCloudStatusCloudSpace);
      b->setDownloadStatus(kDownloadNotStarted);
      if (!me->insertBooks(NSArray::of({b}))) return;
      book = me->getBookInfoByBookID(bookID);
    }
    if (book) queue->addTransferWithBookInfo(book);
  };
  auto existing = getBookInfoByFileName(name);
  auto path = AccountManager::localBookDataFileForName(name);
  if (existing && !(existing->bookID() && existing->bookID()->isEqualToString(bookID)) &&
      NSFileManager::defaultManager()->fileExistsAtPath(path)) {
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
        NSString::stringWithFormat(NSLocalizedString("STRING_CLOUD_BOOK_REPLACE_TITLE"_ns, nullptr), name),
        NSLocalizedString("STRING_CLOUD_BOOK_REPLACE_MESSAGE"_ns, nullptr), NSLocalizedString("STRING_CANCEL"_ns, nullptr),
        NSArray::of({NSLocalizedString("STRING_CLOUD_BOOK_REPLACE"_ns, nullptr)}), [start](int32_t) { start(); },
        nullptr);
    return;
  }
  start();
}

void BookManager::clearAllCloudOnlyBooks() {
  bool removed = false;
  auto booksHeld = allBookInfos();
  for (const id& o : *booksHeld) {
    auto b = as<BookInfo>(o);
    if ((b->cloudStatus() & kCloudStatusCloudShelf) && !downloaded(b->downloadStatus()) &&
        !(b->cloudStatus() & kCloudStatusLocalCopy))
      removed = removeBook_withNotify_withDatabase(b, false, nullptr) || removed;
  }
  if (removed) postBookCountChange();
}

void BookManager::resetAllCloudShelfBooks() {
  auto booksHeld = allBookInfos();
  for (const id& o : *booksHeld) {
    auto b = as<BookInfo>(o);
    b->setCloudData(nullptr);
    b->setCloudStatus(b->cloudStatus() & ~kCloudStatusCloudShelf);
  }
}

void BookManager::clearEmptyGroups() {
  auto books = allBookInfos();
  auto groupsHeld = bookGroups();
  for (const id& o : *groupsHeld) {
    auto g = as<BookGroup>(o);
    bool used = false;
    for (const id& b : *books) used = used || as<BookInfo>(b)->bookGroupId() == g->bookGroupID();
    if (!used) removeBookGroup(g);
  }
}

bool BookManager::updateBookReadingTime_withDatabase(const Ref<BookInfo>& book, const Ref<SQLiteDatabase>& given) {
  if (!book || book->index() <= 0) return false;
  library_db::DatabaseUse db(given);
  if (!db) return false;
  auto t = book->lastReadTime();
  return db->executeUpdate("update BookInfo set ReadingTime=? where ID=?"_ns,
                           t ? SQLiteArg(t->timeIntervalSince1970()) : SQLiteArg(nullptr), book->index());
}

void BookManager::validateBooksReadingTime() {
  auto now = NSDate::date();
  auto changed = NSMutableArray::array();
  auto booksHeld = allBookInfos();
  for (const id& o : *booksHeld) {
    auto b = as<BookInfo>(o);
    if (b->readingProgress() < 0 || b->lastReadTime()) continue;
    NSInteger place = host()->recentBookPosition(b);
    b->setLastReadTime(place >= 0 ? now->dateByAddingTimeInterval(-60.0 * place)
                                  : now->dateByAddingTimeInterval(-720.0 * 86400));
    changed->addObject(b);
  }
  if (changed->count() == 0) return;
  library_db::DatabaseUse db;
  if (!db || !db->beginTransaction()) return;
  for (const id& o : *changed) updateBookReadingTime_withDatabase(as<BookInfo>(o), db.db());
  db->commit();
}
