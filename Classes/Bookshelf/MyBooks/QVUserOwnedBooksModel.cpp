#include "Classes/Bookshelf/MyBooks/Header/QVUserOwnedBooksModel.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Readable/Header/NSDictionary_Readable.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Personal/OwnedBooks/Header/NSMutableDictionary_UserOwnerBooks.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"

namespace UOB = NSMutableDictionary_UserOwnerBooks;

namespace {

constexpr double kRetryDelay = 1.0;

Ref<UserSettings> settings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

// Wrong types read as absent: the keys the lists, sorts and cells read.
Ref<NSMutableDictionary> cleanCopy(const id& value) {
  auto record = as<NSDictionary>(value);
  if (!record) return nullptr;
  auto copy = as<NSMutableDictionary>(record->mutableCopy());
  for (const char* key : {"title", "type", "authors", "editors", "author", "editor", "cover"}) {
    auto k = NSString::fromUTF8(key);
    if (copy->objectForKey(k) && !as<NSString>(copy->objectForKey(k))) copy->removeObjectForKey(k);
  }
  if (copy->objectForKey("time"_ns) && !as<NSNumber>(copy->objectForKey("time"_ns)))
    copy->removeObjectForKey("time"_ns);
  if (id labels = copy->objectForKey("labels"_ns)) {
    auto list = as<NSArray>(labels);
    auto texts = NSMutableArray::array();
    if (list)
      for (const id& l : *list)
        if (as<NSString>(l)) texts->addObject(l);
    if (texts->count()) copy->setObject_forKey(texts, "labels"_ns);
    else copy->removeObjectForKey("labels"_ns);
  }
  return copy;
}

// Files one record under each of its main categories; a record without a
// title adds its id only.
void fileRecord(const Ref<NSMutableDictionary>& table, const Ref<NSMutableDictionary>& record,
                const Ref<NSString>& bookID) {
  auto title = as<NSString>(record->objectForKey("title"_ns));
  auto pairs = UOB::category(record);
  for (const auto& [mainKey, subValue] : *pairs) {
    auto main = as<NSString>(mainKey);
    auto sub = as<NSString>(subValue);
    if (!main || !sub) continue;
    if (title) {
      UOB::addMainCategory_subCategory_withBookTitle_withBookId(table, main, sub, title, bookID);
    } else {
      auto info = UOB::mainCategoryInfo(table, main);
      UOB::subBookNames(info);
      UOB::subCategoryBooks(UOB::subCategories(info), sub)->addObject(bookID);
    }
  }
}

}  // namespace

Ref<NSString> QVUserOwnedBooksModel::idText(const id& value) {
  if (auto s = as<NSString>(value)) return s;
  if (auto n = as<NSNumber>(value)) return n->stringValue();
  return nullptr;
}

Ref<QVUserOwnedBooksModel> QVUserOwnedBooksModel::init() {
  if (auto s = settings()) sortType_ = s->sortTypePurchased();
  return self();
}

Ref<NSMutableDictionary> QVUserOwnedBooksModel::createCategoryInfo() const {
  auto bookInfo = NSMutableDictionary::dictionary();
  auto publish = NSMutableDictionary::dictionary();
  auto fiction = NSMutableDictionary::dictionary();
  auto hub = AccountManager::sharedManager();
  auto library = hub ? hub->bookManager() : nullptr;
  if (library) {
    auto books = library->getPurchasedBooks();
    auto fictions = library->getPurchasedFictionBooks();
    if (books)
      for (const id& o : *books) {
        auto record = cleanCopy(o);
        if (!record) continue;
        auto bookID = idText(record->objectForKey("book_id"_ns));
        if (!bookID || !bookID->length() || library->isHiddenPurchasedBook(bookID)) continue;
        auto book = library->getBookInfoByBookID(bookID);
        const int status = book ? book->downloadStatus() : 0;
        record->setObject_forKey(NSNumber::numberWithBool(book && status == 6), "has_update"_ns);
        auto kind = as<NSString>(record->objectForKey("type"_ns));
        auto lower = kind ? kind->lowercaseString()->utf8() : std::string();
        const bool gift = kind && (!book || status == 0) && (lower == "gift" || lower == "redeem");
        record->setObject_forKey(NSNumber::numberWithBool(gift), "real_gift"_ns);
        // A later record of the same id replaces the earlier one.
        bookInfo->removeObjectForKey(bookID);
        bookInfo->setObject_forKey(record, bookID);
        fileRecord(publish, record, bookID);
      }
    if (fictions)
      for (const id& o : *fictions) {
        auto record = cleanCopy(o);
        if (!record) continue;
        auto fictionID = idText(record->objectForKey("fiction_id"_ns));
        if (!fictionID || !fictionID->length() || library->isHiddenPurchasedFictionBook(fictionID)) continue;
        record->setObject_forKey(NSNumber::numberWithBool(false), "has_update"_ns);
        record->setObject_forKey(NSNumber::numberWithBool(false), "real_gift"_ns);
        bookInfo->removeObjectForKey(fictionID);
        bookInfo->setObject_forKey(record, fictionID);
        fileRecord(fiction, record, fictionID);
      }
  }
  return NSMutableDictionary::of({{"book_info"_ns, bookInfo}, {"publish"_ns, publish}, {"fiction"_ns, fiction}});
}

void QVUserOwnedBooksModel::install(const Ref<NSMutableDictionary>& info) {
  if (dictBooks_) dictBooks_->removeAllObjects();
  dictBooks_ = info;
  books_ = UOB::allBooksSortedBy(dictBooks_, sortType_);
  if (searchKey_ && searchKey_->length()) updateSearchKey(searchKey_);
}

void QVUserOwnedBooksModel::asyncPurchasedBooks(std::function<void()> done) {
  auto me = self();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [me, done] {
    auto info = me->createCategoryInfo();
    dispatch_async(dispatch_get_main_queue(), [me, info, done] {
      me->install(info);
      if (done) done();
    });
  });
}

void QVUserOwnedBooksModel::refreshPurchasedBook(std::function<void(bool)> done) {
  auto library = AccountManager::sharedManager()->bookManager();
  if (!library) {
    if (done) dispatch_async(dispatch_get_main_queue(), [done] { done(false); });
    return;
  }
  auto me = self();
  // Wait for a refresh already running rather than be refused by it: a
  // refusal seen after that refresh has ended would read as a failure.
  if (library->isUpdatingPurchasedBooks()) {
    NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
        me, [me, done] { me->refreshPurchasedBook(done); }, kRetryDelay);
    return;
  }
  library->asynUpdatePurchaseList([me, done](bool ok) {
    if (ok) {
      me->refreshPurchasedFictionBook(done);
      return;
    }
    dispatch_async(dispatch_get_main_queue(), [me, done] {
      auto lib = AccountManager::sharedManager()->bookManager();
      if (lib && lib->isUpdatingPurchasedBooks())
        NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
            me, [me, done] { me->refreshPurchasedBook(done); }, kRetryDelay);
      else if (done)
        done(false);
    });
  });
}

void QVUserOwnedBooksModel::refreshPurchasedFictionBook(std::function<void(bool)> done) {
  auto library = AccountManager::sharedManager()->bookManager();
  if (!library) {
    if (done) dispatch_async(dispatch_get_main_queue(), [done] { done(false); });
    return;
  }
  auto me = self();
  if (library->isUpdatingPurchasedFictionBooks()) {
    NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
        me, [me, done] { me->refreshPurchasedFictionBook(done); }, kRetryDelay);
    return;
  }
  library->asynUpdatePurchaseFictionList([me, done](bool ok) {
    if (ok) {
      me->asyncPurchasedBooks([done] {
        if (done) done(true);
      });
      return;
    }
    dispatch_async(dispatch_get_main_queue(), [me, done] {
      auto lib = AccountManager::sharedManager()->bookManager();
      if (lib && lib->isUpdatingPurchasedFictionBooks())
        NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
            me, [me, done] { me->refreshPurchasedFictionBook(done); }, kRetryDelay);
      else if (done)
        done(false);
    });
  });
}

Ref<NSArray> QVUserOwnedBooksModel::filterArrayWithSearchText() const {
  if (!searchKey_ || !searchKey_->length()) return nullptr;
  auto out = NSMutableArray::array();
  if (!books_) return out;
  for (const id& o : *books_) {
    auto record = as<NSDictionary>(o);
    if (!record) continue;
    auto title = as<NSString>(record->objectForKey("title"_ns));
    if (title && title->length() && title->rangeOfString_options(searchKey_, NSCaseInsensitiveSearch).location != NSNotFound) {
      out->addObject(record);
      continue;
    }
    auto author = NSDictionary_Readable::getBookAuthorOrEditor(record);
    if (author && author->rangeOfString_options(searchKey_, NSCaseInsensitiveSearch).location != NSNotFound)
      out->addObject(record);
  }
  return out;
}

void QVUserOwnedBooksModel::setSearchKey(const Ref<NSString>& key) {
  searchKey_ = key ? as<NSString>(key->copy()) : nullptr;
}

void QVUserOwnedBooksModel::updateSearchKey(const Ref<NSString>& key) {
  setSearchKey(key);
  searchBooks_ = filterArrayWithSearchText();
}

void QVUserOwnedBooksModel::setSortType(NSInteger type) {
  if (type == sortType_) return;
  sortType_ = type;
  if (type == kSortByCategory) return;
  if (dictBooks_) books_ = UOB::allBooksSortedBy(dictBooks_, sortType_);
}

bool QVUserOwnedBooksModel::isCategoryMode() const {
  auto s = settings();
  return s && s->sortTypePurchased() == kSortByCategory;
}

bool QVUserOwnedBooksModel::searchMode() const { return searchKey_ && searchKey_->length() > 0; }

NSInteger QVUserOwnedBooksModel::bookCount() const {
  auto list = searchMode() ? searchBooks_ : books_;
  return list ? static_cast<NSInteger>(list->count()) : 0;
}

Ref<NSArray> QVUserOwnedBooksModel::mainCategories(bool fiction) const {
  return dictBooks_ ? UOB::mainCategories(dictBooks_, fiction) : nullptr;
}

NSInteger QVUserOwnedBooksModel::itemCountInSection(NSInteger section) const {
  const bool search = searchMode();
  const bool category = isCategoryMode();
  Ref<NSArray> list;
  switch (section) {
    case 0:
    case 1:
      if (category && !search) list = mainCategories(section == 1);
      break;
    case 2:
      if (!search && !category) list = books_;
      break;
    case 3:
      if (search) list = searchBooks_;
      break;
    default:
      break;
  }
  return list ? static_cast<NSInteger>(list->count()) : 0;
}

id QVUserOwnedBooksModel::itemInfoForIndexPath(const Ref<NSIndexPath>& indexPath) const {
  if (!indexPath) return nullptr;
  const NSInteger section = indexPath->section();
  const NSInteger row = indexPath->row();
  if (section == 0 || section == 1) {
    auto item = NSMutableDictionary::dictionary();
    auto mains = mainCategories(section == 1);
    if (!mains || row < 0 || row >= static_cast<NSInteger>(mains->count())) return item;
    auto name = as<NSString>(mains->objectAtIndex(row));
    if (name && name->length()) item->setObject_forKey(name, "category"_ns);
    auto names = UOB::bookNamesForMainCategory_isFiction(dictBooks_, name, section == 1);
    if (names && names->count()) item->setObject_forKey(names, "booknames"_ns);
    return item;
  }
  Ref<NSArray> list = section == 2 ? books_ : section == 3 ? searchBooks_ : nullptr;
  if (!list || row < 0 || row >= static_cast<NSInteger>(list->count())) return nullptr;
  return list->objectAtIndex(row);
}

Ref<NSString> QVUserOwnedBooksModel::headerTitleForIndexPath(const Ref<NSIndexPath>& indexPath) const {
  if (!indexPath) return nullptr;
  if (indexPath->section() == 0) return NSLocalizedString("STRING_PERSONAL_BOOKS_TITLE"_ns, nullptr);
  if (indexPath->section() == 1) return NSLocalizedString("STRING_PERSONAL_FICTION_TITLE"_ns, nullptr);
  return nullptr;
}

Ref<NSArray> QVUserOwnedBooksModel::subCategoriesForMainCategory_isFiction(const Ref<NSString>& main,
                                                                          bool fiction) const {
  if (!dictBooks_ || !main) return nullptr;
  return UOB::subCategoriesForMainCategory_isFiction(dictBooks_, main, fiction);
}

Ref<NSArray> QVUserOwnedBooksModel::bookIdsForMainCategory_subCategory_isFiction(const Ref<NSString>& main,
                                                                                const Ref<NSString>& sub,
                                                                                bool fiction) const {
  if (!dictBooks_ || !main || !sub) return nullptr;
  return UOB::bookIdsForMainCategory_subCategory_isFiction(dictBooks_, main, sub, fiction);
}

Ref<NSDictionary> QVUserOwnedBooksModel::bookInfoForBookId(const Ref<NSString>& bookID) const {
  if (!dictBooks_ || !bookID) return nullptr;
  return as<NSDictionary>(UOB::bookInfoForBookId(dictBooks_, bookID));
}
