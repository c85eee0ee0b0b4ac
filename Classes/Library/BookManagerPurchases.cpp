// The account's purchased lists as stored on the device: store books and
// serials bought, and the purchases the user hid. The store refresh writes
// the file; the library reads it at load.
#include "Classes/Library/Header/BookManager.h"

namespace {

inline constexpr NSConstantString kBooksKey{"books"};
inline constexpr NSConstantString kFictionsKey{"fictions"};
inline constexpr NSConstantString kHiddenBooksKey{"hidden_books"};
inline constexpr NSConstantString kHiddenFictionsKey{"hidden_fictions"};

Ref<NSString> idOf(const id& value) {
  if (auto s = as<NSString>(value)) return s;
  if (auto n = as<NSNumber>(value)) return NSString::stringWithFormat("%ld", n->integerValue());
  return nullptr;
}

bool sameID(const id& a, const Ref<NSString>& b) {
  auto s = idOf(a);
  return s && b && s->caseInsensitiveCompare(b) == NSOrderedSame;
}

Ref<NSArray> recordsIn(const Ref<NSDictionary>& file, const Ref<NSString>& key) {
  auto out = NSMutableArray::array();
  if (auto list = file ? file->objectForKeyAs<NSArray>(key) : nullptr)
    for (const id& o : *list)
      if (isKind<NSDictionary>(o)) out->addObject(o);
  return out;
}

Ref<NSSet> idsIn(const Ref<NSDictionary>& file, const Ref<NSString>& key) {
  auto out = NSMutableSet::set();
  if (auto list = file ? file->objectForKeyAs<NSArray>(key) : nullptr)
    for (const id& o : *list)
      if (auto s = idOf(o)) out->addObject(s->lowercaseString());
  return out;
}

Ref<NSDictionary> find(const Ref<NSArray>& records, const Ref<NSString>& key,
                       const Ref<NSString>& wanted) {
  if (!records || !wanted) return nullptr;
  for (const id& o : *records) {
    auto d = as<NSDictionary>(o);
    if (sameID(d->objectForKey(key), wanted)) return d;
  }
  return nullptr;
}

// Whether a chapter number lies in a paid-chapter text such as "1-5,8".
bool inPaidRanges(const Ref<NSString>& paid, long long chapter) {
  if (!paid) return false;
  auto items = paid->componentsSeparatedByString(","_ns);
  for (const id& o : *items) {
    const std::u16string& t = as<NSString>(o)->utf16();
    if (t.empty()) continue;
    size_t dash = t.find(u'-');
    auto digits = [](const std::u16string& s, size_t from, size_t to, long long* out) {
      if (from >= to || to - from > 18) return false;
      long long v = 0;
      for (size_t i = from; i < to; ++i) {
        if (s[i] < u'0' || s[i] > u'9') return false;
        v = v * 10 + (s[i] - u'0');
      }
      *out = v;
      return true;
    };
    long long a = 0, b = 0;
    if (dash == std::u16string::npos) {
      if (digits(t, 0, t.size(), &a) && a == chapter) return true;
    } else if (digits(t, 0, dash, &a) && digits(t, dash + 1, t.size(), &b)) {
      if (b >= a && chapter >= a && chapter <= b) return true;
    }
  }
  return false;
}

}  // namespace

Ref<NSString> BookManager::purchasedListPath() const {
  auto dir = host()->userDataDir();
  return dir ? dir->stringByAppendingPathComponent("PurchasedBooks.plist"_ns) : nullptr;
}

void BookManager::loadPurchases() {
  auto path = purchasedListPath();
  auto file = path ? as<NSDictionary>(
                         NSPropertyListSerialization::propertyListWithContentsOfFile(path, nullptr))
                   : nullptr;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  purchasedBooks_ = recordsIn(file, kBooksKey);
  purchasedFictions_ = recordsIn(file, kFictionsKey);
  hiddenBooks_ = idsIn(file, kHiddenBooksKey);
  hiddenFictions_ = idsIn(file, kHiddenFictionsKey);
  auto when = [&](const char* key) {
    auto n = file ? as<NSNumber>(file->objectForKey(NSString::fromUTF8(key))) : nullptr;
    return n ? n->doubleValue() : 0.0;
  };
  booksRefreshedAt_ = when("books_refreshed");
  fictionsRefreshedAt_ = when("fictions_refreshed");
}

Ref<NSArray> BookManager::getPurchasedBooks() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return purchasedBooks_;
}

Ref<NSArray> BookManager::getPurchasedFictionBooks() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto out = NSMutableArray::arrayWithCapacity(purchasedFictions_->count());
  for (const id& o : *purchasedFictions_) {
    auto copy = as<NSMutableDictionary>(o->mutableCopy());
    copy->removeObjectForKey("rangeListOfPaid"_ns);
    out->addObject(copy);
  }
  return out;
}

bool BookManager::isPurchasedBook(const id& bookID) const {
  return getPurchasedInfoForBookID(bookID) != nullptr;
}

Ref<NSDictionary> BookManager::getPurchasedInfoForBookID(const id& bookID) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return find(purchasedBooks_, "book_id"_ns, idOf(bookID));
}

Ref<NSDictionary> BookManager::getPurchasedFictionInfoForFictionID(const id& fictionID) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return find(purchasedFictions_, "fiction_id"_ns, idOf(fictionID));
}

bool BookManager::isHiddenPurchasedBook(const id& bookID) const {
  auto s = idOf(bookID);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return s && hiddenBooks_->containsObject(s->lowercaseString());
}

bool BookManager::isHiddenPurchasedFictionBook(const id& fictionID) const {
  auto s = idOf(fictionID);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return s && hiddenFictions_->containsObject(s->lowercaseString());
}

bool BookManager::isPurchasedChapter_withBookId(const id& chapterID, const id& fictionID) const {
  auto record = getPurchasedFictionInfoForFictionID(fictionID);
  if (!record) return false;
  if (!chapterID) return true;
  if (auto entire = record->objectForKeyAs<NSNumber>("entire"_ns); entire && entire->boolValue())
    return true;
  if (auto entire = record->objectForKeyAs<NSString>("entire"_ns); entire && entire->boolValue())
    return true;
  auto chapter = idOf(chapterID);
  if (!chapter || chapter->length() == 0) return false;
  return inPaidRanges(record->objectForKeyAs<NSString>("paid"_ns), chapter->longLongValue());
}

void BookManager::notifyPurchasedBookListChangeWithCount(bool countChanged) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      PurchasedBooksListChangeNotification, self(),
      NSDictionary::of({{kCountChangeKey, box(countChanged)}}));
}

void BookManager::clearPurchasedBooksList() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  purchasedBooks_ = NSArray::array();
  purchasedFictions_ = NSArray::array();
  booksRefreshedAt_ = fictionsRefreshedAt_ = 0;
}
