#include "Classes/Personal/Header/UserBookList.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/Personal/Header/DiscoverManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Foundation/Header/NSLog.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

constexpr NSConstantString kErrorDomain{"ErrorDomain"};

// The details requests, one at a time, so additions keep their order.
const dispatch_queue_t& DetailsQueue() {
  static dispatch_queue_t q = dispatch_queue_create("sorvel.userbooklist.details", DISPATCH_QUEUE_SERIAL);
  return q;
}

void OnMain(const dispatch_block_t& block) {
  if (NSThread::isMainThread())
    block();
  else
    ns_dispatch::syncToMain(block);
}

Ref<NSError> Error(long long code) {
  return NSError::errorWithDomain_code_userInfo(kErrorDomain, static_cast<NSInteger>(code), nullptr);
}

bool IsZero(const Ref<NSNumber>& n) {
  if (!n) return false;
  const double v = n->doubleValue();
  return std::isfinite(v) && v == 0;
}

long long CodeOf(const Ref<NSNumber>& n, long long otherwise) {
  if (!n) return otherwise;
  const double v = n->doubleValue();
  if (!std::isfinite(v) || std::fabs(v) > 9e15) return otherwise;
  return static_cast<long long>(v);
}

Ref<NSMutableArray> IdsOf(const Ref<NSArray>& records) {
  auto ids = NSMutableArray::array();
  for (const id& o : *records)
    if (auto bookID = UserBookList::bookIdOf(as<NSDictionary>(o))) ids->addObject(bookID);
  return ids;
}

}  // namespace

// ------------------------------------------------------------- reading

Ref<NSString> UserBookList::bookIdOf(const Ref<NSDictionary>& record) {
  auto bookID = record ? as<NSString>(record->objectForKey("book_id"_ns)) : nullptr;
  return bookID && bookID->length() > 0 ? bookID : nullptr;
}

Ref<NSMutableArray> UserBookList::recordsOfPropertyList(const id& plist) {
  auto array = as<NSArray>(plist);
  if (!array) return nullptr;
  auto out = NSMutableArray::array();
  for (const id& o : *array)
    if (auto d = as<NSDictionary>(o)) out->addObject(d);
  return out;
}

Ref<NSDictionary> UserBookList::answerObject(const Ref<NSData>& body) {
  if (!body || body->length() > kMaxAnswerBytes) return nullptr;
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
}

Ref<NSNumber> UserBookList::resultOf(const Ref<NSDictionary>& answer) {
  auto n = answer ? as<NSNumber>(answer->objectForKey("result"_ns)) : nullptr;
  return n && !n->isBool() ? n : nullptr;
}

Ref<NSMutableArray> UserBookList::itemsOfListAnswer(const Ref<NSData>& body) {
  auto answer = answerObject(body);
  if (!IsZero(resultOf(answer))) return nullptr;
  auto items = recordsOfPropertyList(answer->objectForKey("items"_ns));
  return items ? items : NSMutableArray::array();
}

Ref<NSMutableDictionary> UserBookList::bookOfDetailsAnswer(const Ref<NSData>& body) {
  auto answer = answerObject(body);
  if (!IsZero(resultOf(answer))) return nullptr;
  auto book = as<NSDictionary>(answer->objectForKey("book"_ns));
  return book ? NSMutableDictionary::dictionaryWithDictionary(book) : nullptr;
}

Ref<NSMutableDictionary> UserBookList::validBookInfo(const Ref<NSDictionary>& record) {
  if (!record) return nullptr;
  auto out = NSMutableDictionary::dictionary();
  for (const char* key : {"book_id", "authors", "editors", "cover", "price", "new_price", "title", "platforms", "epub",
                          "revision", "kernel", "district"}) {
    auto k = NSString::fromUTF8(key);
    if (id v = record->objectForKey(k)) out->setObject_forKey(v, k);
  }
  return out;
}

// ------------------------------------------------------------ the base

namespace {

QvAppURLProtocol::Answer JsonAnswer(const Ref<NSDictionary>& body) {
  QvAppURLProtocol::Answer a;
  a.data = NSJSONSerialization::dataWithJSONObject_options_error(body, NSJSONWritingSortedKeys, nullptr);
  a.text = false;
  return a;
}

Ref<BookManager> Library() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->bookManager() : nullptr;
}

// The store pages' list commands: "book_id" names the book; each edit is
// made with the notice flag set and answers its result. The lists are
// read and changed on the main thread.
void RegisterWebRoutes() {
  using Route = std::function<Ref<NSDictionary>(const Ref<BookManager>&, const Ref<NSString>&)>;
  auto route = [](const char* name, bool needsID, Route body) {
    QvAppURLProtocol::registerRoute(NSString::fromUTF8(name), [needsID, body](const Ref<NSURLRequest>&,
                                                                             const Ref<NSDictionary>& q) {
      auto bookID = q ? as<NSString>(q->objectForKey("book_id"_ns)) : nullptr;
      Ref<NSDictionary> answer;
      OnMain([&] {
        auto library = Library();
        if (library && (!needsID || (bookID && bookID->length() > 0))) answer = body(library, bookID);
      });
      return JsonAnswer(answer ? answer : NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(1)}}));
    });
  };
  auto result = [](long long r) { return NSDictionary::of({{"result"_ns, NSNumber::numberWithLongLong(r)}}); };
  auto items = [](const Ref<NSArray>& a) {
    return NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)}, {"items"_ns, a}});
  };
  auto value = [](bool v) {
    return NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)}, {"value"_ns, NSNumber::numberWithBool(v)}});
  };
  auto favourites = [](const Ref<BookManager>& l) { return std::dynamic_pointer_cast<UserFavouriteList>(l->favouriteList()); };
  auto cart = [](const Ref<BookManager>& l) { return std::dynamic_pointer_cast<UserShoppingCart>(l->shoppingCart()); };
  route("store/favourite", false, [items](const Ref<BookManager>& l, const Ref<NSString>&) { return items(l->getFavouriteBooks()); });
  route("store/favourite/add", true, [favourites, result](const Ref<BookManager>& l, const Ref<NSString>& b) -> Ref<NSDictionary> {
    auto f = favourites(l);
    return f ? result(f->addFavouriteBook_sendNotification(b, true)) : nullptr;
  });
  route("store/favourite/remove", true, [favourites, result](const Ref<BookManager>& l, const Ref<NSString>& b) -> Ref<NSDictionary> {
    auto f = favourites(l);
    return f ? result(f->removeFavouriteBook_sendNotification(b, true)) : nullptr;
  });
  route("store/favourite/contains", true, [favourites, value](const Ref<BookManager>& l, const Ref<NSString>& b) -> Ref<NSDictionary> {
    auto f = favourites(l);
    return f ? value(f->isFavourteBook(b)) : nullptr;
  });
  route("store/cart", false, [cart, items](const Ref<BookManager>& l, const Ref<NSString>&) -> Ref<NSDictionary> {
    auto c = cart(l);
    return c ? items(c->listRecords()) : nullptr;
  });
  route("store/cart/fav", false, [items](const Ref<BookManager>& l, const Ref<NSString>&) { return items(l->getShoppingCartBooks()); });
  route("store/cart/add", true, [cart, result](const Ref<BookManager>& l, const Ref<NSString>& b) -> Ref<NSDictionary> {
    auto c = cart(l);
    return c ? result(c->addBook_sendNotification(b, true)) : nullptr;
  });
  route("store/cart/remove", true, [cart, result](const Ref<BookManager>& l, const Ref<NSString>& b) -> Ref<NSDictionary> {
    auto c = cart(l);
    return c ? result(c->removeBook_sendNotification(b, true)) : nullptr;
  });
  route("store/cart/contains", true, [cart, value](const Ref<BookManager>& l, const Ref<NSString>& b) -> Ref<NSDictionary> {
    auto c = cart(l);
    return c ? value(c->isInShoppingCart(b)) : nullptr;
  });
}

}  // namespace

void UserBookList::registerWithBookManager() {
  BookManager::setUserBookListMakers(
      {[]() -> id { return UserFavouriteList::alloc()->init(); }, []() -> id { return UserShoppingCart::alloc()->init(); }});
  RegisterWebRoutes();
}

Ref<UserBookList> UserBookList::init() {
  accountManager_ = AccountManager::sharedManager();
  list_ = NSMutableArray::array();
  dictionary_ = NSMutableDictionary::dictionary();
  return self();
}

Ref<UserBookList> UserBookList::initWithLocalPath_remoteURL_updateInterval(const Ref<NSString>& localPath,
                                                                           const Ref<NSString>& remoteURL,
                                                                           double interval) {
  UserBookList::init();
  localPath_ = localPath;
  remoteURL_ = remoteURL;
  updateInterval_ = interval;
  return self();
}

bool UserBookList::signedIn() const {
  auto hub = accountManager_.lock();
  return hub && hub->isLoggedIn();
}

void UserBookList::load() {
  if (signedIn()) {
    auto plist = localPath_ ? NSPropertyListSerialization::propertyListWithContentsOfFile(localPath_, nullptr) : nullptr;
    auto records = recordsOfPropertyList(plist);
    list_ = records ? records : NSMutableArray::array();
    onItemsChangeWithNotification_countChange(true, true);
  } else {
    list_ = NSMutableArray::array();
    dictionary_ = NSMutableDictionary::dictionary();
  }
}

void UserBookList::save() {
  if (!list_) list_ = NSMutableArray::array();
  if (!localPath_) return;
  QVUtility::createDirectoryForFile(localPath_);
  const bool ok = NSPropertyListSerialization::writePropertyList_toFile(list_, localPath_, nullptr);
  NSLog("save %d", ok ? 1 : 0);
}

Ref<HTTPFormRequest> UserBookList::createFormDataRequestWith(const Ref<NSString>& url) const {
  auto u = url ? NSURL::URLWithString(url) : nullptr;
  if (!u) return nullptr;
  auto r = HTTPFormRequest::requestWithURL(u);
  r->setRequestMethod("POST"_ns);
  r->addRequestHeader_value("accept"_ns, "application/json"_ns);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  HTTPRequest_QVExtend::appendUserInfo(r);
  return r;
}

void UserBookList::forceUpdateListWithAsync(bool async) {
  if (async && updating_) return;
  if (!signedIn()) return;
  auto r = createFormDataRequestWith(remoteURL_);
  if (!r) return;
  if (async) {
    updating_ = true;
    Weak<UserBookList> weak = self();
    Weak<HTTPRequest> weakRequest = r;
    r->setCompletionBlock([weak, weakRequest] {
      auto me = weak.lock();
      auto req = weakRequest.lock();
      if (!me || !req) return;
      me->onListRequestComplete(req->responseStatusCode(), req->responseData());
      me->updating_ = false;
      me->lastUpdateTime_ = NSDate::date();
    });
    r->setFailedBlock([weak] {
      auto me = weak.lock();
      if (!me) return;
      me->onListRequestFailed();
      me->updating_ = false;
    });
    r->startAsynchronous();
    return;
  }
  r->startSynchronous();
  auto me = self();
  const int status = r->responseStatusCode();
  auto body = r->responseData();
  const bool answered = !r->error();
  OnMain([me, answered, status, body] {
    if (answered) {
      me->onListRequestComplete(status, body);
      me->lastUpdateTime_ = NSDate::date();
    }
    me->updating_ = false;
  });
}

void UserBookList::updateListIfNeeded() {
  if (!lastUpdateTime_ || -lastUpdateTime_->timeIntervalSinceNow() > updateInterval_) forceUpdateListWithAsync(true);
}

void UserBookList::onListRequestComplete(int, const Ref<NSData>&) {}

Ref<NSMutableDictionary> UserBookList::getBookInfoByBookId(const Ref<NSString>& bookID) const {
  auto root = QVServerURL::sharedInstance()->storeServer();
  if (!root || !bookID) return nullptr;
  auto url = NSURL::URLWithString(
      NSString::stringWithFormat("%@ios/book/%@", root, DiscoverManager::escapedComponent(bookID)));
  if (!url) return nullptr;
  auto r = HTTPRequest::requestWithURL(url);
  r->setRequestMethod("GET"_ns);
  r->setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
  r->setPersistentConnectionTimeoutSeconds(30);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  HTTPRequest_QVExtend::appendUserInfo(r);
  r->startSynchronous();
  if (r->error() || r->responseStatusCode() >= 400) return nullptr;
  return bookOfDetailsAnswer(r->responseData());
}

bool UserBookList::addBookInfoByBookId(const Ref<NSString>& bookID, std::function<void(bool)> added) {
  if (!bookID || bookID->length() == 0 || containsBookId(bookID) || adding_.count(bookID->utf8())) return false;
  adding_.insert(bookID->utf8());
  auto me = self();
  dispatch_async(DetailsQueue(), [me, bookID, added] {
    auto details = me->getBookInfoByBookId(bookID);
    dispatch_async(dispatch_get_main_queue(), [me, bookID, added, details] {
      me->adding_.erase(bookID->utf8());
      bool ok = false;
      if (!me->containsBookId(bookID)) {
        if (!me->list_) me->list_ = NSMutableArray::array();
        auto record = validBookInfo(details);
        // The id asked stands, whatever the details say of it.
        if (!record || record->count() == 0) record = NSMutableDictionary::dictionary();
        record->setObject_forKey(bookID, "book_id"_ns);
        me->list_->addObject(record);
        ok = true;
      }
      if (added) added(ok);
    });
  });
  return true;
}

bool UserBookList::addBookInfo(const Ref<NSDictionary>& record) {
  auto bookID = bookIdOf(record);
  if (!bookID || containsBookId(bookID)) return false;
  if (!list_) list_ = NSMutableArray::array();
  auto filtered = validBookInfo(record);
  list_->addObject(filtered && filtered->count() > 0 ? id(filtered) : id(NSDictionary::of({{"book_id"_ns, bookID}})));
  return true;
}

bool UserBookList::removeBookByBookId(const Ref<NSString>& bookID) {
  auto indexed = bookID ? as<NSDictionary>(dictionary_->objectForKey(bookID)) : nullptr;
  if (!indexed || !list_) return false;
  list_->removeObject(indexed);
  return true;
}

void UserBookList::onItemsChangeWithNotification_countChange(bool notify, bool countChange) {
  auto index = NSMutableDictionary::dictionaryWithCapacity(list_ ? list_->count() : 0);
  if (list_)
    for (const id& o : *list_)
      if (auto bookID = bookIdOf(as<NSDictionary>(o))) index->setObject_forKey(o, bookID);
  dictionary_ = index;
  if (!notify) return;
  auto me = self();
  auto flag = NSNumber::numberWithBool(countChange);
  dispatch_async(dispatch_get_main_queue(), [me, flag] { me->notifyItemsChangeWithCount(flag); });
}

void UserBookList::notifyItemsChangeWithCount(const Ref<NSNumber>& countChange) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      PurchasedBooksListChangeNotification, self(), NSDictionary::of({{kCountChangeKey, countChange}}));
}

Ref<NSArray> UserBookList::listRecords() { return list_ ? NSArray::arrayWithArray(list_) : NSArray::array(); }

bool UserBookList::containsBookId(const Ref<NSString>& bookID) {
  return bookID && dictionary_ && dictionary_->objectForKey(bookID) != nullptr;
}

// ---------------------------------------------------------- favourites

Ref<UserFavouriteList> UserFavouriteList::init() {
  auto hub = AccountManager::sharedManager();
  initWithLocalPath_remoteURL_updateInterval(hub ? hub->userFavouriteBookFile() : nullptr,
                                             QVServerURL::sharedInstance()->storeFavouriteList(), kUpdateInterval);
  return self();
}

long long UserFavouriteList::countOfItems() const { return list() ? static_cast<long long>(list()->count()) : 0; }

bool UserFavouriteList::isFavourteBook(const Ref<NSString>& bookID) { return containsBookId(bookID); }

Ref<NSDictionary> UserFavouriteList::getFavouriteInfoForBookId(const Ref<NSString>& bookID) {
  return bookID ? as<NSDictionary>(dictionary()->objectForKey(bookID)) : nullptr;
}

long long UserFavouriteList::addFavouriteBook_sendNotification(const Ref<NSString>& bookID, bool) {
  auto me = self();
  addBookInfoByBookId(bookID, [me](bool added) {
    if (!added) return;
    me->save();
    me->onItemsChangeWithNotification_countChange(true, false);
  });
  return 0;
}

long long UserFavouriteList::removeFavouriteBook_sendNotification(const Ref<NSString>& bookID, bool) {
  if (removeBookByBookId(bookID)) {
    save();
    onItemsChangeWithNotification_countChange(true, false);
  }
  return 0;
}

void UserFavouriteList::edit(const Ref<NSString>& url, const Ref<NSString>& bookID, bool add, AnswerBlock complete,
                             ErrorBlock failed) {
  auto r = createFormDataRequestWith(url);
  if (!r) {
    if (failed) dispatch_async(dispatch_get_main_queue(), [failed] { failed(Error(0)); });
    return;
  }
  r->addPostValue_forKey(bookID ? bookID : NSString::string(), "item"_ns);
  auto me = self();
  Weak<HTTPRequest> weak = r;
  r->setCompletionBlock([me, weak, bookID, add, complete, failed] {
    auto req = weak.lock();
    const int status = req ? req->responseStatusCode() : 0;
    auto answer = req && status < 400 ? answerObject(req->responseData()) : nullptr;
    if (!answer) {
      if (failed) failed(Error(status));
      return;
    }
    auto result = resultOf(answer);
    if (!IsZero(result)) {
      if (failed) failed(Error(CodeOf(result, status)));
      return;
    }
    if (add)
      me->addFavouriteBook_sendNotification(bookID, true);
    else
      me->removeFavouriteBook_sendNotification(bookID, true);
    if (complete) complete(answer);
  });
  r->setFailedBlock([weak, failed] {
    auto req = weak.lock();
    if (failed) failed(Error(req ? req->responseStatusCode() : 0));
  });
  r->startAsynchronous();
}

void UserFavouriteList::addFavouriteBook_complete_failed(const Ref<NSString>& bookID, AnswerBlock complete,
                                                         ErrorBlock failed) {
  edit(QVServerURL::sharedInstance()->storeAddFavouriteBook(), bookID, true, complete, failed);
}

void UserFavouriteList::removeFavouriteBook_complete_failed(const Ref<NSString>& bookID, AnswerBlock complete,
                                                            ErrorBlock failed) {
  edit(QVServerURL::sharedInstance()->storeRemoveFavouriteBook(), bookID, false, complete, failed);
}

void UserFavouriteList::onListRequestComplete(int, const Ref<NSData>& body) {
  auto items = itemsOfListAnswer(body);
  if (!items) return;
  replaceList(items);
  onItemsChangeWithNotification_countChange(false, false);
  save();
}

void UserFavouriteList::notifyItemsChangeWithCount(const Ref<NSNumber>& countChange) {
  UserBookList::notifyItemsChangeWithCount(countChange);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(FavoriteBooksListChangeNotification, self());
}

// ----------------------------------------------------------------- cart

Ref<UserShoppingCart> UserShoppingCart::init() {
  auto hub = AccountManager::sharedManager();
  initWithLocalPath_remoteURL_updateInterval(hub ? hub->userShoppingCartFile() : nullptr,
                                             QVServerURL::sharedInstance()->storeShoppingCartList(), kUpdateInterval);
  return self();
}

long long UserShoppingCart::countOfItems() const { return list() ? static_cast<long long>(list()->count()) : 0; }

bool UserShoppingCart::isInShoppingCart(const Ref<NSString>& bookID) { return containsBookId(bookID); }

Ref<NSDictionary> UserShoppingCart::getBookInfoForBookId(const Ref<NSString>& bookID) {
  return bookID ? as<NSDictionary>(dictionary()->objectForKey(bookID)) : nullptr;
}

void UserShoppingCart::updateCountOfItmesCanBuy() {
  long long n = 0;
  if (list())
    for (const id& o : *list()) {
      auto record = as<NSDictionary>(o);
      if (!record) continue;
      auto platforms = record->objectForKey("platforms"_ns);
      if (!platforms) {
        ++n;
        continue;
      }
      // A value of the wrong type names no platform: as absent.
      auto text = as<NSString>(platforms);
      if (!text || NSString_QvExtend::containsText_ignoreCase(text, "android"_ns, true)) ++n;
    }
  itemsCountCanBuy_ = n;
}

void UserShoppingCart::changed() {
  updateCountOfItmesCanBuy();
  save();
  onItemsChangeWithNotification_countChange(true, false);
}

void UserShoppingCart::load() {
  auto plist = localPath() ? NSPropertyListSerialization::propertyListWithContentsOfFile(localPath(), nullptr) : nullptr;
  auto records = recordsOfPropertyList(plist);
  replaceList(records ? records : NSMutableArray::array());
  updateCountOfItmesCanBuy();
  onItemsChangeWithNotification_countChange(true, false);
  if (!signedIn()) return;
  auto anonymousFile = AccountManager::anonymousUserShoppingCartFile();
  if (!anonymousFile || (localPath() && anonymousFile->isEqualToString(localPath()))) return;
  auto anonymous = recordsOfPropertyList(NSPropertyListSerialization::propertyListWithContentsOfFile(anonymousFile, nullptr));
  if (!anonymous || anonymous->count() == 0) return;
  auto ids = IdsOf(anonymous);
  if (ids->count() == 0) return;
  auto me = self();
  addToShoppingCartAsync_complete_failed(
      ids,
      [me, anonymous, anonymousFile] {
        for (const id& o : *anonymous) {
          auto record = as<NSDictionary>(o);
          auto bookID = bookIdOf(record);
          if (bookID && !me->containsBookId(bookID)) {
            me->list()->addObject(record);
            // Indexed as it goes, so a twice-listed id joins once.
            me->dictionary()->setObject_forKey(record, bookID);
          }
        }
        me->updateCountOfItmesCanBuy();
        me->save();
        NSFileManager::defaultManager()->removeItemAtPath_error(anonymousFile, nullptr);
        me->onItemsChangeWithNotification_countChange(true, false);
      },
      nullptr);
}

Ref<NSDictionary> UserShoppingCart::send(const Ref<NSString>& url, const Ref<NSArray>& bookIDs) const {
  auto r = createFormDataRequestWith(url);
  if (!r) return nullptr;
  if (bookIDs)
    for (const id& o : *bookIDs)
      if (auto bookID = as<NSString>(o)) r->addPostValue_forKey(bookID, "item"_ns);
  r->startSynchronous();
  // No HTTP answer at all; an error status still answers.
  if (r->responseStatusCode() <= 0) return nullptr;
  if (auto answer = r->responseStatusCode() < 400 ? answerObject(r->responseData()) : nullptr) return answer;
  auto text = r->responseStatusMessage();
  return NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(r->responseStatusCode())},
                           {"msg"_ns, text ? text : NSString::string()}});
}

Ref<NSDictionary> UserShoppingCart::addToShoppingCartSync(const Ref<NSArray>& bookIDs) const {
  return send(QVServerURL::sharedInstance()->storeShoppingAddToCart(), bookIDs);
}

Ref<NSDictionary> UserShoppingCart::removeFromShoppingCartSync(const Ref<NSArray>& bookIDs) const {
  return send(QVServerURL::sharedInstance()->storeShoppingRemoveFromCart(), bookIDs);
}

void UserShoppingCart::sendAsync(const Ref<NSString>& url, const Ref<NSArray>& bookIDs, Block complete,
                                 MessageBlock failed) {
  auto me = self();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, url, bookIDs, complete, failed] {
    auto answer = me->send(url, bookIDs);
    dispatch_async(dispatch_get_main_queue(), [answer, complete, failed] {
      if (!answer) {
        if (failed) failed(nullptr);
        return;
      }
      if (!IsZero(resultOf(answer))) {
        if (failed) failed(as<NSString>(answer->objectForKey("msg"_ns)));
        return;
      }
      if (complete) complete();
    });
  });
}

void UserShoppingCart::addToShoppingCartAsync_complete_failed(const Ref<NSArray>& bookIDs, Block complete,
                                                              MessageBlock failed) {
  sendAsync(QVServerURL::sharedInstance()->storeShoppingAddToCart(), bookIDs, complete, failed);
}

void UserShoppingCart::removeFromShoppingCartAsync_complete_failed(const Ref<NSArray>& bookIDs, Block complete,
                                                                   MessageBlock failed) {
  sendAsync(QVServerURL::sharedInstance()->storeShoppingRemoveFromCart(), bookIDs, complete, failed);
}

long long UserShoppingCart::addBookInfo_sendNotification(const Ref<NSDictionary>& record, bool) {
  if (addBookInfo(record)) changed();
  return 0;
}

long long UserShoppingCart::addBook_sendNotification(const Ref<NSString>& bookID, bool) {
  auto me = self();
  addBookInfoByBookId(bookID, [me](bool added) {
    if (added) me->changed();
  });
  return 0;
}

long long UserShoppingCart::removeBook_sendNotification(const Ref<NSString>& bookID, bool) {
  if (removeBookByBookId(bookID)) changed();
  return 0;
}

void UserShoppingCart::addShoppingCartBook_complete_failed(const Ref<NSString>& bookID, Block complete,
                                                           MessageBlock failed) {
  auto me = self();
  auto local = [me, bookID, complete, failed](bool reportPresent) {
    const bool started = me->addBookInfoByBookId(bookID, [me, complete, failed, reportPresent](bool added) {
      if (added) {
        me->changed();
        if (complete) complete();
      } else if (reportPresent) {
        if (failed) failed(nullptr);
      } else if (complete) {
        complete();
      }
    });
    if (!started) {
      if (reportPresent) {
        if (failed) failed(nullptr);
      } else if (complete) {
        complete();
      }
    }
  };
  if (!signedIn()) {
    local(true);
    return;
  }
  addToShoppingCartAsync_complete_failed(NSArray::of({bookID ? bookID : NSString::string()}),
                                         [local] { local(false); }, failed);
}

void UserShoppingCart::removeShoppingCartBook_complete_failed(const Ref<NSString>& bookID, Block complete,
                                                              MessageBlock failed) {
  auto me = self();
  if (!signedIn()) {
    if (me->removeBookByBookId(bookID)) {
      me->changed();
      if (complete) complete();
    } else if (failed) {
      failed(nullptr);
    }
    return;
  }
  removeFromShoppingCartAsync_complete_failed(
      NSArray::of({bookID ? bookID : NSString::string()}),
      [me, bookID, complete] {
        if (me->removeBookByBookId(bookID)) me->changed();
        if (complete) complete();
      },
      failed);
}

void UserShoppingCart::onListRequestComplete(int, const Ref<NSData>& body) {
  auto items = itemsOfListAnswer(body);
  if (!items) return;
  replaceList(items);
  const long long before = itemsCountCanBuy_;
  updateCountOfItmesCanBuy();
  const bool changedCount = before != itemsCountCanBuy_;
  onItemsChangeWithNotification_countChange(changedCount, changedCount);
  save();
}

void UserShoppingCart::notifyItemsChangeWithCount(const Ref<NSNumber>& countChange) {
  UserBookList::notifyItemsChangeWithCount(countChange);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(CartBooksListChangeNotification, self());
}
