// The signed-in user's store-kept book lists: the favourites (wish list)
// and the shopping cart, each mirrored in a property-list file of the
// user's folder, reloaded from the service when older than 3000 s or on
// demand, edited on the device or through the service, and announced when
// they change ("PurchasedBooksListChangeNotification", then the list's own
// notice, always on the main thread, after the current work).
//
// The lists change on the main thread only: a reload run on another thread
// hands its answer to main and waits. A book's details are fetched on a
// worker (one at a time, so additions land in the order asked) and the
// record is added on main; a book's id goes into the details path
// percent-encoded. Files and answers are read with wrong types taken as
// absent: a list entry that is no dictionary is dropped, a "result" that is
// no number is no success, a "book_id" that is no text no id. Answers are
// capped at kMaxAnswerBytes. The library (BookManager) makes one of each
// for its user.
#pragma once

#include <functional>
#include <set>

#include "Classes/Library/Header/BookManager.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

class AccountManager;
class HTTPFormRequest;
class HTTPRequest;

inline constexpr NSConstantString FavoriteBooksListChangeNotification{"FavoriteBooksListChangeNotification"};
inline constexpr NSConstantString CartBooksListChangeNotification{"CartBooksListChangeNotification"};

class UserBookList : public NSObject, public UserBookListAccess {
  NS_CLASS(UserBookList, NSObject)
 public:
  static constexpr NSUInteger kMaxAnswerBytes = 1u << 20;
  static constexpr double kUpdateInterval = 3000;

  // Installs the library's makers of the favourites and the cart.
  static void registerWithBookManager();

  Ref<UserBookList> init();
  Ref<UserBookList> initWithLocalPath_remoteURL_updateInterval(const Ref<NSString>& localPath,
                                                               const Ref<NSString>& remoteURL, double interval);

  // Signed in: the file's records (none without a file), announced with
  // the count changed; signed out: empty.
  void load() override;
  void save();
  Ref<HTTPFormRequest> createFormDataRequestWith(const Ref<NSString>& url) const;
  // Reloads from remoteURL (signed in only). Asynchronous: ignored while
  // one runs; synchronous: blocks the caller, the list replaced on main.
  void forceUpdateListWithAsync(bool async) override;
  void updateListIfNeeded() override;
  // Blocking details request (not on the main thread): the store's record
  // or nil.
  Ref<NSMutableDictionary> getBookInfoByBookId(const Ref<NSString>& bookID) const;
  // The record's twelve kept keys, nil for nil.
  static Ref<NSMutableDictionary> validBookInfo(const Ref<NSDictionary>& record);
  // NO at once for an indexed id (or one being added); else the details
  // are fetched on a worker and, on main, the filtered record (or the
  // placeholder {"book_id": id}) appended; added then gets YES unless the
  // id was indexed meanwhile. The callers save and announce in added.
  bool addBookInfoByBookId(const Ref<NSString>& bookID, std::function<void(bool added)> added);
  bool addBookInfo(const Ref<NSDictionary>& record);
  bool removeBookByBookId(const Ref<NSString>& bookID);
  void onItemsChangeWithNotification_countChange(bool notify, bool countChange);
  virtual void notifyItemsChangeWithCount(const Ref<NSNumber>& countChange);
  // A finished reload (status, body); the base does nothing.
  virtual void onListRequestComplete(int status, const Ref<NSData>& body);
  virtual void onListRequestFailed() {}

  Ref<NSString> localPath() const { return localPath_; }
  Ref<NSString> remoteURL() const { return remoteURL_; }
  double updateInterval() const { return updateInterval_; }
  Ref<AccountManager> accountManager() const { return accountManager_.lock(); }
  Ref<NSMutableArray> list() const { return list_; }
  Ref<NSMutableDictionary> dictionary() const { return dictionary_; }
  Ref<NSDate> lastUpdateTime() const { return lastUpdateTime_; }
  bool updating() const { return updating_; }

  Ref<NSArray> listRecords() override;
  bool containsBookId(const Ref<NSString>& bookID) override;

  // How files and answers are read: the records of a property list (nil
  // unless an array); the "items" of a reload answer whose "result" is 0;
  // whether an answer is a JSON object with "result" 0; the "book" of a
  // details answer whose "result" is 0.
  static Ref<NSMutableArray> recordsOfPropertyList(const id& plist);
  static Ref<NSMutableArray> itemsOfListAnswer(const Ref<NSData>& body);
  static Ref<NSDictionary> answerObject(const Ref<NSData>& body);
  static Ref<NSNumber> resultOf(const Ref<NSDictionary>& answer);
  static Ref<NSMutableDictionary> bookOfDetailsAnswer(const Ref<NSData>& body);
  static Ref<NSString> bookIdOf(const Ref<NSDictionary>& record);

 protected:
  bool signedIn() const;
  void replaceList(const Ref<NSMutableArray>& list) { list_ = list; }

 private:
  Ref<NSString> localPath_;
  Ref<NSString> remoteURL_;
  double updateInterval_ = kUpdateInterval;
  Weak<AccountManager> accountManager_;
  Ref<NSMutableArray> list_;
  Ref<NSMutableDictionary> dictionary_;
  Ref<NSDate> lastUpdateTime_;
  bool updating_ = false;
  std::set<std::string> adding_;
};

class UserFavouriteList : public UserBookList {
  NS_CLASS(UserFavouriteList, UserBookList)
 public:
  using AnswerBlock = std::function<void(const Ref<NSDictionary>& answer)>;
  using ErrorBlock = std::function<void(const Ref<NSError>& error)>;

  Ref<UserFavouriteList> init();
  long long countOfItems() const;
  Ref<NSMutableArray> getFavouriteBooks() const { return list(); }
  bool isFavourteBook(const Ref<NSString>& bookID);
  Ref<NSDictionary> getFavouriteInfoForBookId(const Ref<NSString>& bookID);
  // Through the service; on "result" 0 the local list follows (also
  // without a completion), then the completion gets the answer. Failures:
  // "ErrorDomain" with the answer's result or the HTTP status (0 without
  // an answer).
  void addFavouriteBook_complete_failed(const Ref<NSString>& bookID, AnswerBlock complete, ErrorBlock failed);
  void removeFavouriteBook_complete_failed(const Ref<NSString>& bookID, AnswerBlock complete, ErrorBlock failed);
  // Local edits, announced whatever the flag; always 0.
  long long addFavouriteBook_sendNotification(const Ref<NSString>& bookID, bool notify);
  long long removeFavouriteBook_sendNotification(const Ref<NSString>& bookID, bool notify);
  void onListRequestComplete(int status, const Ref<NSData>& body) override;
  void notifyItemsChangeWithCount(const Ref<NSNumber>& countChange) override;

 private:
  void edit(const Ref<NSString>& url, const Ref<NSString>& bookID, bool add, AnswerBlock complete, ErrorBlock failed);
};

class UserShoppingCart : public UserBookList {
  NS_CLASS(UserShoppingCart, UserBookList)
 public:
  using Block = std::function<void()>;
  using MessageBlock = std::function<void(const Ref<NSString>& message)>;

  Ref<UserShoppingCart> init();
  // Reads the file whatever the sign-in state; signed in, the anonymous
  // account's cart is sent to the service and, once taken, merged and its
  // file removed.
  void load() override;
  // The answer dictionary ({"result": status, "msg": status text} for an
  // answer that is no JSON object); nil when no HTTP answer came. Blocking.
  Ref<NSDictionary> addToShoppingCartSync(const Ref<NSArray>& bookIDs) const;
  Ref<NSDictionary> removeFromShoppingCartSync(const Ref<NSArray>& bookIDs) const;
  // On a worker; handlers on main. The failure gets the answer's "msg".
  void addToShoppingCartAsync_complete_failed(const Ref<NSArray>& bookIDs, Block complete, MessageBlock failed);
  void removeFromShoppingCartAsync_complete_failed(const Ref<NSArray>& bookIDs, Block complete, MessageBlock failed);
  long long countOfItems() const;
  long long countOfItemsCanBuy() const { return itemsCountCanBuy_; }
  Ref<NSMutableArray> getBooks() const { return list(); }
  bool isInShoppingCart(const Ref<NSString>& bookID);
  Ref<NSDictionary> getBookInfoForBookId(const Ref<NSString>& bookID);
  long long addBookInfo_sendNotification(const Ref<NSDictionary>& record, bool notify);
  long long addBook_sendNotification(const Ref<NSString>& bookID, bool notify);
  long long removeBook_sendNotification(const Ref<NSString>& bookID, bool notify);
  // Signed in through the service, else on the device alone.
  void addShoppingCartBook_complete_failed(const Ref<NSString>& bookID, Block complete, MessageBlock failed);
  void removeShoppingCartBook_complete_failed(const Ref<NSString>& bookID, Block complete, MessageBlock failed);
  void updateCountOfItmesCanBuy();
  void onListRequestComplete(int status, const Ref<NSData>& body) override;
  void notifyItemsChangeWithCount(const Ref<NSNumber>& countChange) override;

 private:
  Ref<NSDictionary> send(const Ref<NSString>& url, const Ref<NSArray>& bookIDs) const;
  void sendAsync(const Ref<NSString>& url, const Ref<NSArray>& bookIDs, Block complete, MessageBlock failed);
  void changed();
  long long itemsCountCanBuy_ = 0;
};
