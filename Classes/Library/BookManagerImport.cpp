// Side-loaded books: imports into Documents, the Documents rescan and the
// upgrade of temporary ids.
#include <unordered_set>

#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Library/LibraryFiles.h"

namespace {

bool isTemporaryID(const Ref<NSString>& bookID) { return bookID && bookID->hasPrefix("["_ns); }

Ref<NSString> trimmedOrNil(const id& value) {
  auto s = as<NSString>(value);
  if (!s) return nullptr;
  s = s->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet());
  return s->length() ? s : nullptr;
}

bool isRegularFile(const Ref<NSString>& path) {
  bool dir = false;
  return NSFileManager::defaultManager()->fileExistsAtPath_isDirectory(path, &dir) && !dir;
}

}  // namespace

Ref<NSString> BookManager::probedBookID(const Ref<NSString>& path) {
  auto probe = bookFileProbe();
  auto bookID = probe ? probe->localBookIDForFile(path) : nullptr;
  return bookID && bookID->length() && !isTemporaryID(bookID) ? bookID : nullptr;
}

Ref<BookInfo> BookManager::makeLocalRecord(const Ref<NSString>& fileName, const Ref<NSString>& path,
                                           NSInteger format, const Ref<NSString>& bookID) {
  auto book = BookInfo::alloc()->init();
  book->setBookID(bookID ? bookID
                         : NSString::stringWithFormat("[%@", NSUUID::UUID()->UUIDString()));
  Ref<NSDictionary> meta;
  if (auto probe = bookFileProbe()) meta = probe->metadataForFile(path, format);
  auto title = meta ? trimmedOrNil(meta->objectForKey(kBookFileProbeTitleKey)) : nullptr;
  auto author = meta ? trimmedOrNil(meta->objectForKey(kBookFileProbeAuthorKey)) : nullptr;
  book->setTitle(title ? title : fileName->stringByDeletingPathExtension());
  book->setAuthor(author ? author : NSString::string());
  book->setEditor(NSString::string());
  book->setBookURL(fileName);
  book->setOwner(NSString::string());
  book->setContentType(NSString::string());
  book->setFormat(format);
  book->setBookType(kBookTypeNormal);
  book->setDownloadStatus(kDownloadFinished);
  book->setUploadStatus(kUploadNoTask);
  book->setReadingProgress(-1);
  return book;
}

bool BookManager::addLocalRecord(const Ref<BookInfo>& book) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    book->setSortedIndex(maxSortedIndexLocked() + 1);
  }
  if (!storeNewBook(book)) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  insertBookLocked(book);
  return true;
}

Ref<BookInfo> BookManager::importIntoDocuments(const Ref<NSString>& tempPath,
                                               const Ref<NSString>& fileName, NSInteger format,
                                               bool excludeFromBackup,
                                               const Ref<NSString>& bookID) {
  auto fm = NSFileManager::defaultManager();
  auto docs = host()->documentsDir();
  auto name = library_files::moveIntoFolderUnderFreeName(tempPath, docs, fileName);
  if (!name) return nullptr;
  auto path = docs->stringByAppendingPathComponent(name);
  if (excludeFromBackup)
    NSURL::fileURLWithPath(path)->setResourceValue_forKey_error(box(true),
                                                                NSURLIsExcludedFromBackupKey, nullptr);
  auto book = makeLocalRecord(name, path, format, bookID);
  if (!addLocalRecord(book)) {
    fm->removeItemAtPath_error(path, nullptr);
    return nullptr;
  }
  postBookCountChange();
  return book;
}

Ref<BookInfo> BookManager::importExternalFile_excludeFromBackup(const Ref<NSURL>& url, bool exclude) {
  if (!url || !url->isFileURL()) return nullptr;
  auto source = url->path();
  auto name = library_files::sanitizedFileName(source ? source->lastPathComponent() : nullptr);
  if (!name) return nullptr;
  NSInteger format = BookInfo::fileFormatFromFilename(name);
  if (format == kBookFormatUnknown || !isRegularFile(source)) return nullptr;
  auto bookID = probedBookID(source);
  if (bookID)
    if (auto held = getBookInfoByBookID(bookID)) return held;
  // Copied beside Documents first, so no half-written book is ever seen there.
  auto temp = library_files::temporaryPath(name->pathExtension());
  if (!library_files::copyFile(source, temp)) return nullptr;
  return importIntoDocuments(temp, name, format, exclude, bookID);
}

Ref<BookInfo> BookManager::importExternalData_fileName(const Ref<NSData>& data,
                                                       const Ref<NSString>& fileName) {
  if (!data) return nullptr;
  auto name = library_files::sanitizedFileName(fileName);
  if (!name) return nullptr;
  NSInteger format = BookInfo::fileFormatFromFilename(name);
  if (format == kBookFormatUnknown) return nullptr;
  auto temp = library_files::temporaryPath(name->pathExtension());
  if (!data->writeToFile_atomically(temp, true)) return nullptr;
  auto bookID = probedBookID(temp);
  if (bookID) {
    if (auto held = getBookInfoByBookID(bookID)) {
      NSFileManager::defaultManager()->removeItemAtPath_error(temp, nullptr);
      return held;
    }
  }
  return importIntoDocuments(temp, name, format, false, bookID);
}

void BookManager::rescanDocumentsDir() {
  auto h = host();
  auto docs = h->documentsDir();
  auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath_error(docs, nullptr);
  if (!names) names = NSArray::array();

  std::unordered_set<std::u16string> present;
  for (const id& o : *names) present.insert(as<NSString>(o)->utf16());
  std::unordered_set<std::u16string> held;
  auto books = as<NSArray>(allBookInfos()->copy());
  for (const id& o : *books) {
    auto b = as<BookInfo>(o);
    if (b->isLocalBook() && b->bookURL()) held.insert(b->bookURL()->utf16());
  }

  bool changed = false;
  for (const id& o : *names) {
    auto name = as<NSString>(o);
    if (name->hasPrefix("."_ns) || held.count(name->utf16())) continue;
    NSInteger format = BookInfo::fileFormatFromFilename(name);
    if (format == kBookFormatUnknown) continue;
    auto path = docs->stringByAppendingPathComponent(name);
    if (!isRegularFile(path)) continue;
    auto bookID = probedBookID(path);
    if (bookID && getBookInfoByBookID(bookID)) continue;  // another copy of a book it has
    auto book = makeLocalRecord(name, path, format, bookID);
    if (addLocalRecord(book)) changed = true;
  }

  // A downloaded side-loaded book whose file left Documents is forgotten.
  for (const id& o : *books) {
    auto b = as<BookInfo>(o);
    if (!b->isLocalBook() || !b->bookURL() || b->bookURL()->length() == 0) continue;
    if (b->downloadStatus() != kDownloadFinished && b->downloadStatus() != kDownloadUpdatable)
      continue;
    if (present.count(b->bookURL()->utf16())) continue;
    auto path = library_files::documentsFile(h, b->bookURL());
    if (!path || NSFileManager::defaultManager()->fileExistsAtPath(path)) continue;
    if (removeBook_withNotify_withDatabase(b, false, nullptr)) changed = true;
  }
  if (changed) postBookCountChange();
}

void BookManager::upgradeLocalBookIDs() {
  if (!bookFileProbe()) return;
  auto h = host();
  auto fm = NSFileManager::defaultManager();
  auto books = as<NSArray>(allBookInfos()->copy());
  for (const id& o : *books) {
    auto b = as<BookInfo>(o);
    if (!b->isLocalBook() || !isTemporaryID(b->bookID())) continue;
    auto path = library_files::documentsFile(h, b->bookURL());
    if (!path || !isRegularFile(path)) continue;
    auto newID = probedBookID(path);
    if (!newID || getBookInfoByBookID(newID)) continue;
    auto oldID = b->bookID();
    // The book's folders follow its id; a folder already there for the new
    // id is left as it is.
    std::vector<std::pair<Ref<NSString>, Ref<NSString>>> moved;
    for (auto dirs : {std::make_pair(h->bookDataDir(oldID), h->bookDataDir(newID)),
                      std::make_pair(h->userBookConfigDir(oldID), h->userBookConfigDir(newID))}) {
      if (!dirs.first || !dirs.second || !fm->fileExistsAtPath(dirs.first) ||
          fm->fileExistsAtPath(dirs.second))
        continue;
      fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
          dirs.second->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
      if (fm->moveItemAtPath_toPath_error(dirs.first, dirs.second, nullptr)) moved.push_back(dirs);
    }
    b->setBookID(newID);
    if (!updateBookInfo(b)) {
      b->setBookID(oldID);
      for (auto& m : moved) fm->moveItemAtPath_toPath_error(m.second, m.first, nullptr);
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      rebuildIndexLocked();
    }
  }
}
