// The user's favourites and cart, made above the library and reached
// through it.
#include <mutex>

#include "Classes/Library/Header/BookManager.h"

namespace {

std::mutex& MakersMutex() {
  static std::mutex m;
  return m;
}
BookManager::UserBookListMakers& Makers() {
  static BookManager::UserBookListMakers makers;
  return makers;
}

Ref<UserBookListAccess> Access(const id& list) { return std::dynamic_pointer_cast<UserBookListAccess>(list); }

// Whether a record holds only its id: the device got no details for it.
bool HasPlaceholder(const Ref<NSArray>& records) {
  if (!records) return false;
  for (const id& o : *records)
    if (auto d = as<NSDictionary>(o); d && d->count() == 1) return true;
  return false;
}

Ref<NSArray> Records(const id& list) {
  auto a = Access(list);
  if (!a) return NSArray::array();
  auto records = a->listRecords();
  if (HasPlaceholder(records)) {
    a->forceUpdateListWithAsync(false);
    records = a->listRecords();
  }
  return records ? records : NSArray::array();
}

}  // namespace

void BookManager::setUserBookListMakers(UserBookListMakers makers) {
  std::lock_guard lock(MakersMutex());
  Makers() = std::move(makers);
}

void BookManager::makeUserBookLists() {
  UserBookListMakers makers;
  {
    std::lock_guard lock(MakersMutex());
    makers = Makers();
  }
  favouriteList_ = makers.favourites ? makers.favourites() : nullptr;
  shoppingCart_ = makers.cart ? makers.cart() : nullptr;
  if (auto a = Access(favouriteList_)) a->load();
  if (auto a = Access(shoppingCart_)) a->load();
}

void BookManager::updateUserBookListsIfNeeded() {
  if (auto a = Access(favouriteList_)) a->updateListIfNeeded();
  if (auto a = Access(shoppingCart_)) a->updateListIfNeeded();
}

void BookManager::forceUpdateUserBookLists() {
  if (auto a = Access(favouriteList_)) a->forceUpdateListWithAsync(true);
  if (auto a = Access(shoppingCart_)) a->forceUpdateListWithAsync(true);
}

Ref<NSArray> BookManager::getFavouriteBooks() { return Records(favouriteList_); }

Ref<NSArray> BookManager::getShoppingCartBooks() {
  auto favourites = Access(favouriteList_);
  auto out = NSMutableArray::array();
  // Held here: a range over *temporary would dangle.
  auto records = Records(shoppingCart_);
  for (const id& o : *records) {
    auto record = as<NSDictionary>(o);
    if (!record) continue;
    auto copy = NSMutableDictionary::dictionaryWithDictionary(record);
    auto bookID = as<NSString>(record->objectForKey("book_id"_ns));
    if (favourites && bookID && favourites->containsBookId(bookID))
      copy->setObject_forKey(NSNumber::numberWithBool(true), "favourted"_ns);
    out->addObject(copy);
  }
  return out;
}
