// The book library of the signed-in user: every book record and shelf
// group, kept in memory in shelf order and stored in the device's book
// database. It holds the side-loaded books of the device and the store
// books of the account. Imports copy book files into Documents; a rescan
// picks up files dropped there and forgets books whose file went.
//
// Records are one object per book: lookups answer the library's own
// record, and a change to it is stored with updateBookInfo. Notifications
// may be posted from the thread that made the change.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Classes/Account/Header/QVBookLibrary.h"
#include "Classes/Library/Header/BookFileProbe.h"
#include "Classes/Library/Header/BookGroup.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManagerHost.h"
#include "Platform/Data/Header/SQLiteDatabase.h"

class UIImage;

// Books were added to or removed from the library (no object).
inline constexpr NSConstantString BookCountChangeNotification{"BookCountChangeNotification"};
inline constexpr NSConstantString CloudBookShelfUpdatedNotification{
    "CloudBookShelfUpdatedNotification"};
inline constexpr NSConstantString LocalBookShelfUpdatedNotification{
    "LocalBookShelfUpdatedNotification"};
// A purchased list changed; object the library, user info {"countchange"}.
inline constexpr NSConstantString PurchasedBooksListChangeNotification{
    "PurchasedBooksListChangeNotification"};
inline constexpr NSConstantString FictionBookAddedFinishNotification{
    "FictionBookAddedFinishNotification"};
inline constexpr NSConstantString FictionBookDetailInfoUpdatedNotification{
    "FictionBookDetailInfoUpdatedNotification"};
// The reading screen changed a record and the shelf reloads (no object).
inline constexpr NSConstantString BookShelfNeedReloadData{"BookShelfNeedReloadData"};
// Files of the user's cloud space were deleted; user info "removed_books",
// their cloud-storage ids. The library observes it.
inline constexpr NSConstantString CloudSpaceBookHasBeenRemoved{"CloudSpaceBookHasBeenRemoved"};
inline constexpr NSConstantString kRemovedBooksKey{"removed_books"};
inline constexpr NSConstantString kCountChangeKey{"countchange"};
// Posted by the cloud shelf when a cycle has saved everything (no object);
// the library applies the records then.
inline constexpr NSConstantString kSorvelCloudShelfSyncDone{"kSorvelCloudShelfSyncDone"};

// One of the user's store-kept book lists (favourites, cart), as the
// library drives it; the personal centre makes them.
class UserBookListAccess : public virtual NSProtocol {
 public:
  virtual void load() = 0;
  virtual void updateListIfNeeded() = 0;
  virtual void forceUpdateListWithAsync(bool async) = 0;
  // The records as they stand (a copy).
  virtual Ref<NSArray> listRecords() = 0;
  virtual bool containsBookId(const Ref<NSString>& bookID) = 0;
};

// What the library asks of a transfer queue when a book goes.
class BookTransferQueue : public virtual NSProtocol {
 public:
  virtual void cancelTransferWithBookInfo(const Ref<BookInfo>& book) = 0;
  // Queues the book's transfer; NO when the queue cannot take it.
  virtual bool addTransferWithBookInfo(const Ref<BookInfo>&) { return false; }
};

class BookManager : public NSObject, public QVBookLibrary {
  NS_CLASS(BookManager, NSObject)
 public:
  // Gives the account hub its library: each library it makes (at start and
  // on every login change) stands on the hub's account and folders.
  static void registerWithAccountManager();

  // Process-wide: the account side and the engine's file probe, installed
  // at start. Without a host the sandbox layout with nobody signed in
  // holds; without a probe ids are temporary and titles the file names.
  static void setHost(const Ref<BookManagerHost>& host);
  static Ref<BookManagerHost> host();
  static void setBookFileProbe(const Ref<BookFileProbe>& probe);
  static Ref<BookFileProbe> bookFileProbe();

  // Loads the library of the host's signed-in account.
  Ref<BookManager> init();
  ~BookManager() override;

  // ----------------------------------------------------------- lists
  // Every record in shelf order: a copy of the library's list, taken under
  // its lock.
  Ref<NSArray> allBookInfos() const;
  Ref<NSArray> bookGroups() const;
  // Reload the records and groups from the database and the shelf-order
  // files ("CoverSequence.plist", "GroupSequence.plist").
  void initBooks();
  void initBookGroups();

  // --------------------------------------------------------- lookups
  // A text or number id, compared without regard to case.
  Ref<BookInfo> getBookInfoByBookID(const id& bookID) const;
  Ref<BookInfo> getBookInfoByFileName(const Ref<NSString>& fileName) const;
  // The record of a cloud-space file by its cloud id (exact); nil for an
  // empty id.
  Ref<BookInfo> getBookInfoByCloudID(const Ref<NSString>& cloudID) const;
  // The record's position in allBookInfos, -1 when absent.
  NSInteger getBookIndexByBookInfo(const Ref<BookInfo>& book) const;
  // Stores the record at that position; NO for a position outside the list.
  bool updateBookByIndex(NSInteger position);
  // A record exists for the id and it is a side-loaded book.
  bool isLocalBook(const id& bookID) const;
  Ref<BookGroup> bookGroupById(long long groupID) const;
  Ref<NSArray> bookInfosByBookGroupId(long long groupID) const;
  bool hasGroupName(const Ref<NSString>& name) const;

  // ---------------------------------------------------------- groups
  // A new group first in bookGroups; nil when it cannot be stored.
  Ref<BookGroup> createBookGroup(const Ref<NSString>& name);
  bool updateBookGroup(const Ref<BookGroup>& group);
  // Its books keep their group id.
  bool removeBookGroup(const Ref<BookGroup>& group);
  // YES removes every book of the group; NO moves each into no group.
  bool removeBookGroup_andDeleteBooks(const Ref<BookGroup>& group, bool deleteBooks);
  // Stores group id and sort index of every BookInfo among the items,
  // stopping at the first failed write. db: an open database whose monitor
  // the caller holds, or nil.
  bool updateBookGroup_withDatabase(const Ref<NSArray>& items, const Ref<SQLiteDatabase>& db);
  // A negative sort index leaves the record's unchanged.
  bool updateBookGroupID_sortedIndex_byBookIndex_withDatabase(long long groupID,
                                                              long long sortedIndex,
                                                              long long bookIndex,
                                                              const Ref<SQLiteDatabase>& db);

  // --------------------------------------------------------- records
  // Stores every column of a record of the library.
  bool updateBookInfo(const Ref<BookInfo>& book);
  bool removeBook(const Ref<BookInfo>& book);
  bool removeBook_withNotify_withDatabase(const Ref<BookInfo>& book, bool notify,
                                          const Ref<SQLiteDatabase>& db);
  // The book stays, not downloaded; its files go.
  bool deleteLocalFileWithBookInfo(const Ref<BookInfo>& book);
  // Writes the book's cover file: its own picture, else the format's cover
  // with the title. NO when nothing was written.
  bool generateBookCoverWithBookInfo(const Ref<BookInfo>& book);

  // --------------------------------------------------------- imports
  // Copies a book file into Documents under a free name and records it;
  // nil for a file that is no book. A file whose id the library holds
  // answers that record.
  Ref<BookInfo> importExternalFile_excludeFromBackup(const Ref<NSURL>& url, bool exclude);
  Ref<BookInfo> importExternalData_fileName(const Ref<NSData>& data, const Ref<NSString>& name);
  void rescanDocumentsDir();
  // Gives books recorded under temporary ids their permanent ids.
  void upgradeLocalBookIDs();

  // ------------------------------------------------------- purchases
  // The lists stored for the account (refreshed from the store elsewhere).
  Ref<NSArray> getPurchasedBooks() const;
  Ref<NSArray> getPurchasedFictionBooks() const;
  bool isPurchasedBook(const id& bookID) const;
  bool isHiddenPurchasedBook(const id& bookID) const;
  bool isHiddenPurchasedFictionBook(const id& fictionID) const;
  bool isUpdatingPurchasedBooks() const { return updatingBooks_; }
  bool isUpdatingPurchasedFictionBooks() const { return updatingFictions_; }
  Ref<NSDictionary> getPurchasedInfoForBookID(const id& bookID) const;
  Ref<NSDictionary> getPurchasedFictionInfoForFictionID(const id& fictionID) const;
  // Chapter nil: the serial has a purchase record.
  bool isPurchasedChapter_withBookId(const id& chapterID, const id& fictionID) const;
  void notifyPurchasedBookListChangeWithCount(bool countChanged);
  void clearPurchasedBooksList();
  // Where the account's purchased lists are kept; nil without an account.
  Ref<NSString> purchasedListPath() const;
  // Refresh a purchased list from the store: purchases after the latest
  // stored time (the whole list once the last whole refresh is a day old),
  // page by page; each stored page is saved, announced and reported YES.
  // NO at once while that list refreshes or nobody is signed in, and when a
  // request fails or answers no "result" 0. Blocks run on the main thread.
  void asynUpdatePurchaseList(std::function<void(bool)> block);
  void asynUpdatePurchaseFictionList(std::function<void(bool)> block);
  // The serials list refreshed, then the chapter update check started.
  void updatePurchasedFictionBooksList();
  // What starts the serials' chapter update check (installed by the serial
  // side, which sits above the library).
  static void setFictionUpdateCheckStarter(std::function<void(const Ref<BookManager>&)> starter);
  // Asks the store to hide purchases; on its "result" 0 the ids join the
  // hidden set of their kind (saved) and the block gets YES, else NO. The
  // block runs on the main thread.
  void asyncHidePurchaseBooks_isFiction_withCompletion(const Ref<NSArray>& ids, bool isFiction,
                                                       std::function<void(bool)> completion);
  // The account hub's calls: hide without a completion.
  void hidePurchasedBooks(const Ref<NSArray>& ids);
  void hidePurchasedFicitoinBooks(const Ref<NSArray>& ids);
  // Answers of the store larger than this are refused.
  static constexpr size_t kPurchaseListMaxBytes = size_t{8} << 20;
  // The records under the key of a list answer whose "result" is 0 (none
  // under the key: an empty list); nil for any other answer.
  static Ref<NSArray> purchasedListAnswer(const Ref<NSData>& body, const Ref<NSString>& key);

  // --------------------------------------------------- bought store books
  // The record whose row id is the index, else nil.
  Ref<BookInfo> getBookinfoById(long long index) const;
  long long maxSortedIndex() const;
  // A book that is not a local import is in the library.
  bool hasNonLocalBook() const;
  bool isDownloadedBook(const id& bookID) const;              // status 5 or 6
  bool isDownloadingOrDownloadedBook(const id& bookID) const;  // any status but 0
  // The record is downloading or downloaded (status not 0, 3 or 4) at that
  // revision; the flags tell whether it is a sample or a recommended copy.
  bool isDownloadingOrDownloadedBook_revision_isTrial_isRecommended(const id& bookID,
                                                                   const Ref<NSString>& revision,
                                                                   bool* isTrial, bool* isRecommended) const;
  // Revisions compare as numbers when both are whole numbers ("10" after
  // "9"), else as text ignoring case.
  static NSComparisonResult compareRevision(const Ref<NSString>& a, const Ref<NSString>& b);
  Ref<NSString> getPurchasedBookOrderID(const id& bookID) const;
  Ref<NSString> getPurchasedInfoForBookID_fieldName(const id& bookID, const Ref<NSString>& field) const;
  // A bought book (not a sample or recommended copy) recorded in the
  // purchased list and revealed; the record inserted (or the library's
  // record of the id updated from it) and queued. NO when it cannot be
  // stored or queued.
  bool addPurchasedBookToDownloadQueue_showBookShelf(const Ref<BookInfo>& book, bool showBookShelf);
  // A bought book not yet in the purchased list joins it (saved).
  bool addPurchasedBookToList_sendNotification(const Ref<BookInfo>& book, bool notify);
  // Accepts a downloaded file for the record: the file opens through the
  // probe; the record takes its title and author and status 5, and keeps
  // its id (a record without one takes the file's). "" when refused.
  Ref<NSString> updateBookInfo_byBookWrapper(const Ref<BookInfo>& book, const Ref<NSString>& filePath);

  // ---------------------------------------------------------- serials
  // Fetches the serial's detail from the store in the background, stores
  // it as the serial's "detail.json" and records the serial as downloaded;
  // the block gets YES on the main thread once the record is stored.
  void addFiction_withCompletion(const Ref<NSString>& fictionID,
                                 std::function<void(bool)> completion);
  // The same, done in the calling thread, which it blocks (one try of at
  // most kSyncAddFictionTimeout seconds); YES once the record is stored.
  static constexpr NSTimeInterval kSyncAddFictionTimeout = 15;
  bool syncAddFictionBookID(const Ref<NSString>& fictionID);
  // A recommended serial from the first-run guide ({"fiction_id", "title",
  // "authors", "cover"}) recorded as a serial not yet downloaded; the block
  // gets NO for an entry without an id or a serial the library holds.
  void addFictionFromUserGuide_withCompletion(const Ref<NSDictionary>& entry, std::function<void(bool)> completion);
  // Records a store book that is not on the device yet, first on the shelf.
  bool addStoreBookInfo(const Ref<BookInfo>& book);
  // The serial's detail from the store, read synchronously (blocks the
  // caller); nil without a JSON object answer. start, end and count nil:
  // the whole list.
  Ref<NSDictionary> getFictionInfo_start_end_count_freeOnly(const Ref<NSString>& fictionID, const id& start,
                                                           const id& end, const id& count, bool freeOnly);
  // Records bought chapters (ids read as whole numbers) or the whole
  // serial in the purchased list and posts "FictionPurchasedFinishNotification"
  // ({"fictionId"}, and "chapterIds" for chapters).
  void addPurchasedChapters_withBookId(const Ref<NSArray>& chapterIDs, const Ref<NSString>& fictionID);
  void addPurchasedEntireFictionBook(const Ref<NSString>& fictionID);
  // "a-b,c" of the chapter numbers, runs joined.
  static Ref<NSString> paidRangesText(const std::vector<long long>& chapters);
  // The chapter numbers such a text names (malformed items skipped; a run
  // past 100000 chapters is no run).
  static std::vector<long long> paidChaptersOfText(const Ref<NSString>& paid);
  // The serial side above the library (the chapter queue, the checker and
  // the auto-pay list), reached through these hooks; each may be unset.
  struct FictionHooks {
    std::function<void(const Ref<BookManager>&)> libraryMade;
    std::function<void(const Ref<NSString>& fictionID, double time)> setUpdateTime;
    std::function<void(const Ref<NSString>& fictionID)> removeUpdateTime;
    std::function<void(const Ref<NSString>& bookID)> bookRemoved;
  };
  static void setFictionHooks(FictionHooks hooks);
  // Told of every record the library inserts (the reading statistics count
  // new books), with the library's lock held: it must not call back.
  static void setBookInsertedHook(std::function<void(const Ref<BookInfo>& book)> hook);
  static FictionHooks fictionHooks();
  // Refreshes the stored detail of a serial in the library from the store
  // (in the background): a newer one counts the new chapters, replaces
  // "detail.json", stores the later time and posts
  // "FictionBookDetailInfoUpdatedNotification"; the completion runs once, on
  // the main thread.
  void updateFictionDetailInfoWithFictionId_updateTime_complection(const Ref<NSString>& fictionID, int64_t updateTime,
                                                                   std::function<void()> completion);
  void updateFictionDetailInfoWithFictionId(const Ref<NSString>& fictionID);

  // ------------------------------------------------------------ store
  // The store's record of a book: GET of the store root + "ios/book/ID?toc=0"
  // with the session's cookies, answered on the main thread. The completion
  // gets the whole answer when it is a JSON object whose "result" is 0 (the
  // record under "book"), the failure block every other answer, a failed
  // request or an id that is not a plain store id; exactly one runs.
  using StoreAnswerBlock = std::function<void(const Ref<NSDictionary>&)>;
  void getBookByBookId_completionBlock_failedBlock(const Ref<NSString>& bookID, StoreAnswerBlock completion,
                                                   std::function<void()> failed) const;
  // What a share of a book lacks: the store's record with its content text
  // (a serial's record with its summary and "fiction_id"), answered on the
  // main thread; a book of the device's own library, or an id the library
  // has no record of, fails at once (on the next turn).
  using BookContentBlock = std::function<void(const Ref<NSDictionary>& record, const Ref<NSString>& content)>;
  void downloadBookContentWithBookId_withCompletion_failedBlock(const Ref<NSString>& bookID, BookContentBlock completion,
                                                                std::function<void()> failed);
  // A cover picture by its address, answered on the main thread.
  void downloadBookCover_withComplete_withFail(const Ref<NSString>& url, std::function<void(const Ref<UIImage>&)> complete,
                                               std::function<void()> failed);
  // The service's id of a store book: a blocking GET of exchangeBookId with
  // "?source_id=ID&source=1" (the id percent-encoded); the answer's "id"
  // when its "result" is 0, else nil. Not on the main thread.
  Ref<NSString> getIdByBookId(const Ref<NSString>& bookID) const;
  // The same lookup with "?source_id=ID" alone; the completion hears the id
  // only when there is one. Blocks the calling thread: not on main.
  void exchangedBookId_withCompletion(const Ref<NSString>& bookID,
                                      std::function<void(const Ref<NSString>&)> completion) const;
  // The store record's "related" books (an empty list when it has none),
  // or the failure block, as getBookByBookId answers.
  void getRelatedBooksByBookId_completionBlock_failedBlock(const Ref<NSString>& bookID,
                                                           std::function<void(const Ref<NSArray>&)> completion,
                                                           std::function<void()> failed) const;
  // The answer of that request read as the completion would get it; nil
  // for anything else (also over kStoreAnswerMaxBytes).
  static Ref<NSDictionary> storeBookAnswer(const Ref<NSData>& body);
  static constexpr size_t kStoreAnswerMaxBytes = size_t{1} << 20;
  // Store ids are 1 to 128 letters, digits, "-" and "_": anything else
  // would change the path or folder an id goes into.
  static bool isPlainStoreID(const Ref<NSString>& s);

  // --------------------------------------------------- user book lists
  // The favourites list and the cart of the library's user, each made by
  // the maker installed (nil without one) and loaded when the library is
  // made; the lists reach the rest of the app through here.
  struct UserBookListMakers {
    std::function<id()> favourites;
    std::function<id()> cart;
  };
  static void setUserBookListMakers(UserBookListMakers makers);
  id favouriteList() const { return favouriteList_; }
  id shoppingCart() const { return shoppingCart_; }
  // Both lists reloaded when due, or now (asynchronously).
  void updateUserBookListsIfNeeded();
  void forceUpdateUserBookLists();
  // The favourites, and copies of the cart's records, those that are
  // favourites with "favourted" true. A list holding a placeholder (a
  // record of one key) is reloaded synchronously first.
  Ref<NSArray> getFavouriteBooks();
  Ref<NSArray> getShoppingCartBooks();

  // ----------------------------------------------------------- queues
  // Transfer queues; nil until their managers are installed.
  id downloadManager() const { return downloadManager_; }
  void setDownloadManager(const id& q) { downloadManager_ = q; }
  id localDownloadManager() const { return localDownloadManager_; }
  void setLocalDownloadManager(const id& q) { localDownloadManager_ = q; }
  id localUploadManager() const { return localUploadManager_; }
  void setLocalUploadManager(const id& q) { localUploadManager_ = q; }
  // The serial chapter queue and the new-chapter checker (Classes/Fiction's).
  id fictionDownloadManager() const { return fictionDownloadManager_; }
  void setFictionDownloadManager(const id& q) { fictionDownloadManager_ = q; }
  id fictionChapterUpdatedChecker() const { return fictionChecker_; }
  void setFictionChapterUpdatedChecker(const id& c) { fictionChecker_ = c; }

  // ------------------------------------------- what the account side asks
  BookFile bookFileForBookID(const Ref<NSString>& bookID) override;
  id bookRecordForLibraryIndex(NSInteger index) override;
  NSInteger libraryIndexOfBookRecord(const id& book) override;
  NSInteger downloadStatusOfBookRecord(const id& book) override;
  void setLastReadTime_ofBookRecord(double secondsSince1970, const id& book) override;
  // Every id any row names, whoever owns it.
  Ref<NSSet> allBookIDs() override;
  NSInteger purchasedBookCount() override;

  // Observer of CloudSpaceBookHasBeenRemoved.
  void onCloudBooksRemoved(const Ref<NSNotification>& note);
  static void registerMethods(NSMethodTable& t);

  // ------------------------------------------------------ cloud shelf
  // A new cloud-only book from a cloud-shelf record (not yet stored); nil
  // when no purchased list or the cloud-space list knows the book.
  Ref<BookInfo> addBookByCloudInfo(const Ref<NSDictionary>& record);
  // Stores the books in one transaction, first on the shelf; YES on success.
  bool insertBooks(const Ref<NSArray>& books);
  // Updates the record of the same id, or inserts the book.
  bool insertOrUpdateBook_withBookID(const Ref<BookInfo>& book, const Ref<NSString>& bookID);
  // Applies the cloud records of the refreshed books (group moves,
  // removals), writes the reading times the cloud changed, then posts
  // CloudBookShelfUpdatedNotification.
  void flushDirtyBooks();
  // Observer of the cloud shelf's sync-done notice: flushDirtyBooks, then
  // every book that canUpload goes to the local upload queue.
  void onCloudShelfSyncDone(const Ref<NSNotification>& note);
  // A cloud-space download has landed at the book's temporary file: the
  // file is probed; a book that parses takes the file's id, title and
  // author and its file moves into Documents (over a same-named file, which
  // yields only to the whole new one); one that does not parse goes with
  // its file. The record, or nil.
  Ref<BookInfo> updateLocalBookInfoAfterDownload(const Ref<NSString>& bookID);
  // A file of the cloud space (its name, store id and cloud id) into the
  // library as "[Blox]<store id>" and onto the cloud-space download queue;
  // over a same-named copy on the device only when the user chooses to
  // replace it (the copy goes when the whole new file has landed).
  void addLocalBookToDownloadQueue_storeID_cloudID(const Ref<NSString>& fileName, const Ref<NSString>& storeID,
                                                   const Ref<NSString>& cloudID);
  // The book into the group of that name (made when missing; "" means no
  // group). db as for updateBookGroup_withDatabase.
  bool moveCloudBook_toGroupNamed_withDatabase(const Ref<BookInfo>& book, const Ref<NSString>& name,
                                               const Ref<SQLiteDatabase>& db);
  // A cloud-only book leaves; one whose file is on the device loses only
  // its cloud data.
  void removeCloudOnlyBook(const Ref<BookInfo>& book);
  // On sign-out: cloud-only books go, every book loses its cloud-shelf
  // mark, empty groups go.
  void clearAllCloudOnlyBooks();
  void resetAllCloudShelfBooks();
  void clearEmptyGroups();
  // Writes the book's reading time to its row.
  bool updateBookReadingTime_withDatabase(const Ref<BookInfo>& book, const Ref<SQLiteDatabase>& db);
  // Opened books without a reading time get one (by their place among the
  // recent books) and are written in one transaction.
  void validateBooksReadingTime();

 private:
  Ref<NSString> exchangedId(const Ref<NSString>& bookID, bool withSource) const;
  using Key = std::u16string;
  static Key keyFor(const Ref<NSString>& bookID);
  static Ref<NSString> idText(const id& bookID);
  void rebuildIndexLocked();
  void makeUserBookLists();
  void addToIndexLocked(const Ref<BookInfo>& book);
  void dropFromIndexLocked(const Ref<BookInfo>& book);
  void insertBookLocked(const Ref<BookInfo>& book);
  long long maxSortedIndexLocked() const;
  Ref<NSString> contentFilePath(const Ref<BookInfo>& book) const;
  void deleteBookFiles(const Ref<BookInfo>& book, bool contentFile);
  bool storeNewBook(const Ref<BookInfo>& book);
  bool writeBook(const Ref<SQLiteDatabase>& db, const Ref<BookInfo>& book);
  bool removeGroupRow(const Ref<BookGroup>& group);
  static Ref<NSString> probedBookID(const Ref<NSString>& path);
  static Ref<BookInfo> makeLocalRecord(const Ref<NSString>& fileName, const Ref<NSString>& path,
                                       NSInteger format, const Ref<NSString>& bookID);
  bool addLocalRecord(const Ref<BookInfo>& book);
  Ref<BookInfo> importIntoDocuments(const Ref<NSString>& tempPath, const Ref<NSString>& fileName,
                                    NSInteger format, bool excludeFromBackup,
                                    const Ref<NSString>& bookID);
  void loadPurchases();
  void postBookCountChange();
  void storePurchasedFiction(const Ref<NSDictionary>& record);
  // Fetches the serial's detail, writes its "detail.json" and inserts or
  // updates its record as downloaded; blocks. A time-out of 0: the request's.
  bool storeFiction(const Ref<NSString>& fictionID, NSTimeInterval timeout, int retries);

  mutable std::recursive_mutex mutex_;  // the lists and the id index
  Ref<NSMutableArray> books_;
  Ref<NSMutableArray> groups_;
  std::unordered_map<Key, Ref<BookInfo>> byID_;
  Ref<NSString> owner_;

  Ref<NSArray> purchasedBooks_;
  Ref<NSArray> purchasedFictions_;
  Ref<NSSet> hiddenBooks_;
  Ref<NSSet> hiddenFictions_;
  bool updatingBooks_ = false;
  bool updatingFictions_ = false;
  double booksRefreshedAt_ = 0;     // the last whole refresh, seconds since 1970
  double fictionsRefreshedAt_ = 0;
  void refreshPurchases(bool fiction, long long since, bool whole, bool reported,
                        std::function<void(bool)> block);
  bool savePurchases();

  id downloadManager_;
  id favouriteList_;
  id shoppingCart_;
  id localDownloadManager_;
  id localUploadManager_;
  id fictionDownloadManager_;
  id fictionChecker_;
};
