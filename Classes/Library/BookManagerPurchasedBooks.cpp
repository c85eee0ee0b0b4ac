// Bought store books: the purchased list's side of a purchase, the record
// handed to the download queue, and the downloaded file accepted.
#include "Classes/Library/Header/BookManager.h"

namespace {

Ref<NSString> idOf(const id& value) {
  if (auto s = as<NSString>(value)) return s;
  if (auto n = as<NSNumber>(value)) return NSString::stringWithFormat("%lld", n->longLongValue());
  return nullptr;
}

bool wholeNumber(const std::u16string& s) {
  if (s.empty() || s.size() > 18) return false;
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

Ref<NSString> orEmpty(const Ref<NSString>& s) { return s ? s : NSString::string(); }

// The purchased list's entry of a bought book, in the store's field names.
Ref<NSMutableDictionary> entryFor(const Ref<BookInfo>& book) {
  auto e = NSMutableDictionary::dictionary();
  e->setObject_forKey(book->bookID(), "book_id"_ns);
  e->setObject_forKey(orEmpty(book->title()), "title"_ns);
  e->setObject_forKey(orEmpty(book->author()), "author"_ns);
  if (book->coverURL()) e->setObject_forKey(book->coverURL(), "cover"_ns);
  if (book->bookURL()) e->setObject_forKey(book->bookURL(), "epub"_ns);
  if (book->revision()) e->setObject_forKey(book->revision(), "revision"_ns);
  if (book->orderID()) e->setObject_forKey(book->orderID(), "order_id"_ns);
  e->setObject_forKey(box(static_cast<long long>(NSDate::date()->timeIntervalSince1970())), "time"_ns);
  return e;
}

}  // namespace

NSComparisonResult BookManager::compareRevision(const Ref<NSString>& a, const Ref<NSString>& b) {
  auto x = orEmpty(a), y = orEmpty(b);
  if (wholeNumber(x->utf16()) && wholeNumber(y->utf16())) {
    long long p = x->longLongValue(), q = y->longLongValue();
    return p < q ? NSOrderedAscending : p > q ? NSOrderedDescending : NSOrderedSame;
  }
  return x->caseInsensitiveCompare(y);
}

Ref<BookInfo> BookManager::getBookinfoById(long long index) const {
  if (index <= 0) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const id& o : *books_)
    if (auto b = as<BookInfo>(o); b->index() == index) return b;
  return nullptr;
}

long long BookManager::maxSortedIndex() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return maxSortedIndexLocked();
}

bool BookManager::hasNonLocalBook() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const id& o : *books_)
    if (!as<BookInfo>(o)->isLocalBook()) return true;
  return false;
}

bool BookManager::isDownloadedBook(const id& bookID) const {
  auto b = getBookInfoByBookID(bookID);
  return b && (b->downloadStatus() == kDownloadFinished || b->downloadStatus() == kDownloadUpdatable);
}

bool BookManager::isDownloadingOrDownloadedBook(const id& bookID) const {
  auto b = getBookInfoByBookID(bookID);
  return b && b->downloadStatus() != kDownloadNotStarted;
}

bool BookManager::isDownloadingOrDownloadedBook_revision_isTrial_isRecommended(const id& bookID,
                                                                              const Ref<NSString>& revision,
                                                                              bool* isTrial,
                                                                              bool* isRecommended) const {
  auto b = getBookInfoByBookID(bookID);
  if (isTrial) *isTrial = b && b->isTrialBook();
  if (isRecommended) *isRecommended = b && b->isRecommendedBook();
  if (!b) return false;
  NSInteger s = b->downloadStatus();
  if (s == kDownloadNotStarted || s == kDownloadPaused || s == kDownloadFailed) return false;
  auto held = b->revision() ? b->revision() : getPurchasedInfoForBookID_fieldName(bookID, "revision"_ns);
  return compareRevision(held, revision) == NSOrderedSame;
}

Ref<NSString> BookManager::getPurchasedInfoForBookID_fieldName(const id& bookID, const Ref<NSString>& field) const {
  auto record = getPurchasedInfoForBookID(bookID);
  return record && field ? idOf(record->objectForKey(field)) : nullptr;
}

Ref<NSString> BookManager::getPurchasedBookOrderID(const id& bookID) const {
  return getPurchasedInfoForBookID_fieldName(bookID, "order_id"_ns);
}

bool BookManager::addPurchasedBookToList_sendNotification(const Ref<BookInfo>& book, bool notify) {
  if (!book || !book->bookID() || book->bookID()->length() == 0 || book->isTrialBook() ||
      book->isRecommendedBook() || isPurchasedBook(book->bookID()))
    return false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto list = as<NSMutableArray>(purchasedBooks_->mutableCopy());
    list->addObject(entryFor(book));
    purchasedBooks_ = list;
  }
  if (notify) notifyPurchasedBookListChangeWithCount(true);
  savePurchases();
  return true;
}

bool BookManager::addPurchasedBookToDownloadQueue_showBookShelf(const Ref<BookInfo>& book, bool) {
  if (!book || !book->bookID() || book->bookID()->length() == 0) return false;
  if (!book->isTrialBook() && !book->isRecommendedBook()) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto list = as<NSMutableArray>(purchasedBooks_->mutableCopy());
    auto entry = entryFor(book);
    bool found = false;
    for (NSUInteger i = 0; i < list->count(); ++i) {
      auto old = as<NSDictionary>(list->objectAtIndex(i));
      auto oldID = idOf(old->objectForKey("book_id"_ns));
      if (!oldID || oldID->caseInsensitiveCompare(book->bookID()) != NSOrderedSame) continue;
      auto merged = as<NSMutableDictionary>(old->mutableCopy());
      merged->addEntriesFromDictionary(entry);
      // The purchase keeps the time it was made.
      if (auto t = old->objectForKey("time"_ns)) merged->setObject_forKey(t, "time"_ns);
      list->replaceObjectAtIndex_withObject(i, merged);
      found = true;
      break;
    }
    if (!found) list->addObject(entry);
    purchasedBooks_ = list;
    auto hidden = as<NSMutableSet>(hiddenBooks_->mutableCopy());
    hidden->removeObject(book->bookID()->lowercaseString());
    hiddenBooks_ = hidden;
  }
  savePurchases();

  auto record = getBookInfoByBookID(book->bookID());
  if (record && record != book) {
    // The bought copy takes the sample's place whole: its format names the
    // downloaded file, and nothing of the sample's file is kept.
    if (book->format() != kBookFormatUnknown) record->setFormat(book->format());
    else if (record->format() == kBookFormatUnknown) record->setFormat(kBookFormatEPUB);
    record->setEditor(book->editor() ? book->editor() : NSString::string());
    record->setLoadedBytes(0);
    record->setTotalBytes(0);
    record->setNumberOfFailed(0);
    record->setNotOnShelf(false);
    record->setRevision(book->revision());
    record->setDownloadStatus(kDownloadNotStarted);
    record->setContentType(book->contentType());
    record->setTitle(orEmpty(book->title()));
    record->setAuthor(orEmpty(book->author()));
    record->setCoverURL(book->coverURL());
    record->setBookURL(orEmpty(book->bookURL()));
    record->setOrderID(book->orderID());
    record->setChannelName(book->channelName());
    record->setOwner(orEmpty(book->owner()));
    record->setIsUpgradeDownload(book->isUpgradeDownload());
    record->setIsPaidBook(book->isPaidBook());
    record->setIsFreeBook(book->isFreeBook());
    record->setSupportDistrictByString(book->supportDistrictString());
    if (!updateBookInfo(record)) return false;
  } else if (!record) {
    if (book->format() == kBookFormatUnknown) book->setFormat(kBookFormatEPUB);
    if (!book->editor()) book->setEditor(NSString::string());
    if (!addStoreBookInfo(book)) return false;
    record = book;
  } else if (!updateBookInfo(record)) {
    return false;
  }
  auto queue = as<BookTransferQueue>(downloadManager_);
  if (!queue || !queue->addTransferWithBookInfo(record)) return false;
  notifyPurchasedBookListChangeWithCount(true);
  return true;
}

Ref<NSString> BookManager::updateBookInfo_byBookWrapper(const Ref<BookInfo>& book, const Ref<NSString>& filePath) {
  auto probe = bookFileProbe();
  if (!book || !filePath || !probe) return NSString::string();
  auto meta = probe->metadataForFile(filePath, book->format());
  if (!meta) return NSString::string();
  auto bookID = book->bookID();
  if (!bookID || bookID->length() == 0) {
    bookID = probe->localBookIDForFile(filePath);
    if (!bookID || bookID->length() == 0) return NSString::string();
    book->setBookID(bookID);
  }
  auto ws = NSCharacterSet::whitespaceAndNewlineCharacterSet();
  if (auto title = meta->objectForKeyAs<NSString>(kBookFileProbeTitleKey); title && title->length())
    book->setTitle(title->stringByTrimmingCharactersInSet(ws));
  if (auto author = meta->objectForKeyAs<NSString>(kBookFileProbeAuthorKey); author && author->length())
    book->setAuthor(author);
  book->setDownloadStatus(kDownloadFinished);
  if (auto attrs = NSFileManager::defaultManager()->attributesOfItemAtPath_error(filePath, nullptr))
    if (auto size = as<NSNumber>(attrs->objectForKey(NSFileSize))) book->setTotalBytes(size->longLongValue());
  notifyPurchasedBookListChangeWithCount(false);
  return bookID;
}
