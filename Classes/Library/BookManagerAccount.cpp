// The library as the account side sees it.
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/LibraryDatabase.h"

QVBookLibrary::BookFile BookManager::bookFileForBookID(const Ref<NSString>& bookID) {
  BookFile file;
  auto book = getBookInfoByBookID(bookID);
  if (!book) return file;
  file.bookID = book->bookID();
  if (book->isLocalBook()) {
    file.kind = BookFileKind::local;
    file.localFileName = book->bookURL();
  } else if (book->isFictionBook()) {
    file.kind = BookFileKind::fiction;
  } else {
    file.kind = BookFileKind::store;
    file.extension = book->filenameExt();
  }
  return file;
}

id BookManager::bookRecordForLibraryIndex(NSInteger index) {
  if (index <= 0) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const id& o : *books_)
    if (as<BookInfo>(o)->index() == index) return o;
  return nullptr;
}

NSInteger BookManager::libraryIndexOfBookRecord(const id& book) {
  auto b = as<BookInfo>(book);
  return b && b->index() > 0 ? static_cast<NSInteger>(b->index()) : -1;
}

NSInteger BookManager::downloadStatusOfBookRecord(const id& book) {
  auto b = as<BookInfo>(book);
  return b ? b->downloadStatus() : 0;
}

void BookManager::setLastReadTime_ofBookRecord(double seconds, const id& book) {
  if (auto b = as<BookInfo>(book))
    b->setLastReadTime(seconds > 0 ? NSDate::dateWithTimeIntervalSince1970(seconds) : nullptr);
}

NSInteger BookManager::purchasedBookCount() {
  auto books = getPurchasedBooks();
  auto fictions = getPurchasedFictionBooks();
  return static_cast<NSInteger>((books ? books->count() : 0) + (fictions ? fictions->count() : 0));
}

Ref<NSSet> BookManager::allBookIDs() {
  auto ids = NSMutableSet::set();
  library_db::DatabaseUse db;
  if (!db) return ids;
  auto rs = db->executeQuery("select BookID from BookInfo"_ns);
  while (rs && rs->next())
    if (auto s = rs->stringForColumnIndex(0); s && s->length()) ids->addObject(s);
  return ids;
}
