// The account's cloud shelf: a mirror of which purchased books, serials and
// own uploaded books stand on the user's shelf on all devices, in which
// group, what was last done to each and when, and when each was last read.
// Local shelf events become records in the book database's CloudShelf
// table; a full sync pulls the service's shelf page by page with the
// reading history, merges both by millisecond times, reconciles them with
// the library and pushes what changed here against per-type base versions;
// a push-only cycle sends the local changes (and falls back to a full sync
// when the service says the base is stale).
//
// Records are modifiable dictionaries ("Index", "CloudBookId",
// "LocalBookId", "LastOperation", "LastOperationTime", "GroupId",
// "BookType", "DirtyFlag"), the same objects as the library books' cloud
// data. Book types 0 store book, 1 serial, 3 own uploaded book; operations
// 1 added, 2 regrouped, 3 removed by the user, 4 removed otherwise; dirty
// bits 1 row to write, 2 change to push. Times are signed 64-bit
// milliseconds since 1970, compared whole.
//
// Everything runs on the main thread except the table write, which runs on
// a background queue on copies of the records and hands its results back
// on the main queue.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/Foundation.h"

class BookInfo;

// Status of a cycle: user info {"current_status": 0 began, 1 ended, 2
// failed}; object the manager; always posted asynchronously on main.
inline constexpr NSConstantString kSorvelCloudShelfSyncStatusUpdated{"kSorvelCloudShelfSyncStatusUpdated"};
inline constexpr NSConstantString kCloudShelfSyncStatusKey{"current_status"};
// An uploaded book of the cloud space was put on the shelf and the library.
inline constexpr NSConstantString kSorvelCloudBookAddedToShelf{"kSorvelCloudBookAddedToShelf"};

constexpr NSInteger kCloudBookTypePurchased = 0;
constexpr NSInteger kCloudBookTypeFiction = 1;
constexpr NSInteger kCloudBookTypeCloudSpace = 3;
constexpr NSInteger kCloudOperationAdd = 1;
constexpr NSInteger kCloudOperationRegroup = 2;
constexpr NSInteger kCloudOperationDelete = 3;
constexpr NSInteger kCloudOperationRemoved = 4;
constexpr NSInteger kCloudDirtyWrite = 1;
constexpr NSInteger kCloudDirtyPush = 2;

class CloudShelfManager : public NSObject {
  NS_CLASS(CloudShelfManager, NSObject)
 public:
  // Makes one for the account hub's cloud-shelf slot, and installs the
  // cloud-space listing of the in-app web API.
  static void registerWithAccountManager();
  // Who answers the shelf page's state; a sync waits unless it is 0.
  static void setShelfStateAnswer(std::function<NSInteger()> answer);

  Ref<CloudShelfManager> init();
  ~CloudShelfManager() override;
  static void registerMethods(NSMethodTable& t);

  // ------------------------------------------------------------- helpers
  static Ref<NSDate> timeIntervalInMsToDate(long long ms);
  static long long dateToTimeIntervalInMs(const Ref<NSDate>& date);
  static int compareTime_andRight(const Ref<NSDate>& left, const Ref<NSDate>& right);
  static Ref<NSArray> supportedBookTypes();
  static Ref<NSString> getStringByOperation(NSInteger operation);
  static void createRequestForType_theDict(NSInteger type, const Ref<NSMutableDictionary>& dict);
  static NSInteger getCloudBookContentType(const Ref<BookInfo>& book);
  static Ref<NSDictionary> convertCloudShelfLocalToRaw(const Ref<NSDictionary>& record);
  // More than 90 days ago, or no date.
  static bool isOutOfDate(const Ref<NSDate>& date);

  // ------------------------------------------------------ records, files
  Ref<NSMutableDictionary> loadFromDB();
  void saveCloudShelfToDB(std::function<void(bool)> completion);
  bool saveOperationToBook(const Ref<NSMutableDictionary>& record);
  void resetCloudManager();
  void initCloudPullRequest();
  void initCloudPushResult();
  void resetCloudPullRequest();
  void updatePullRequestByPushResult();
  bool hasMoreToPull() const;
  void saveCloudPullRequest();
  void saveCloudPushResult();
  void saveCloudSpaceCache();
  void loadReadingHistory();
  void loadCloudSpaceCache();
  bool saveReadingHistory();
  Ref<NSMutableDictionary> insertBookToCloudShelf(const Ref<BookInfo>& book);
  void removeBookFromCloudShelf(const Ref<NSMutableDictionary>& record);
  void updateCloudBookByLocalBookInfo_byLocalBook(const Ref<NSMutableDictionary>& record, const Ref<BookInfo>& book);
  void connectNotificationCentre();
  void onLocalBookOperated(const Ref<NSNotification>& note);
  void onReadingHistoryRemoved(const Ref<NSNotification>& note);
  void onRecentBookAdded(const Ref<NSNotification>& note);
  void onLocalBooksOperated_withOperation(const Ref<NSArray>& books, NSInteger operation);

  // ------------------------------------------------------- pull, merge
  using RecordsBlock = std::function<void(const Ref<NSDictionary>&)>;
  using DataBlock = std::function<void(const Ref<NSDictionary>&)>;
  void pullDataFromCloud_failed(RecordsBlock success, std::function<void()> failed);
  void pullAllDataFromCloudShelf_withComplete(const Ref<NSDictionary>& gathered, RecordsBlock complete);
  void pullCloudShelf(RecordsBlock complete);
  // Records keyed by cloud book id; nil for no data.
  Ref<NSDictionary> convertCloudShelfRawToLocal(const id& data);
  void updateCloudPullRequest_withCount_hasMore_withServerTime(long long type, long long count, bool more,
                                                               double serverTime);
  void pullReadingHistoryFromCloud_failed(DataBlock success, std::function<void()> failed);
  void pullReadingHistory(DataBlock complete);
  void implFetchGroupHistories_withComplete(const Ref<NSDictionary>& query, DataBlock complete);
  bool mergeCloudDataWithLocalCache(const Ref<NSDictionary>& pulled);
  bool mergeCloudReadingHistoryWithLocalCache(const Ref<NSDictionary>& data);
  void syncWithBookManager();
  void syncReadingHistoryWithLocalBook(const Ref<BookInfo>& book);

  // --------------------------------------------------------------- push
  using ErrorBlock = std::function<void(const Ref<NSError>&)>;
  void pushDataToCloud_failed(std::function<void(bool)> success, ErrorBlock failed);
  void pushReadingHistoryToCloud_failed(std::function<void(bool)> success, std::function<void()> failed);
  void fetchGroupHistoryForNewBooks(std::function<void(bool)> complete);
  Ref<NSDictionary> prepareCloudShelfDataForPushing();
  Ref<NSDictionary> getBaseVersionForPushing() const;
  void implPushDataToCloud_withComplete(const Ref<NSDictionary>& payload,
                                        std::function<void(const Ref<NSDictionary>&, const Ref<NSError>&)> complete);
  void updateCloudPushResultByCloudResponse(const Ref<NSDictionary>& data);
  void resetCloudDirtyFlagsForShelf();
  Ref<NSDictionary> prepareReadingHistoryForPushing();
  void implPushReadingHistoriesToCloud_withComplete(const Ref<NSDictionary>& payload,
                                                    std::function<void(bool, const Ref<NSError>&)> complete);
  void resetCloudDirtyFlagsForReadingHistories();
  Ref<NSDictionary> getUngroupedNewBooksToPush() const;
  void updateGroupsForLocalShelfBooks(const Ref<NSDictionary>& data);

  // -------------------------------------------------------------- cycle
  // Virtual so the shelf screens' tests can stand in a recorder.
  virtual void syncCloudShelf();
  virtual void pushToCloudAndSyncIfFailed();
  virtual void attachWithLocalBooks();
  virtual bool synchronizedAtLeastOnce() const { return synchronized_; }
  bool canSyncWithCloudNow() const;
  double getSyncInterval() const;
  void sync_failed(RecordsBlock success, std::function<void()> failed);
  void pushToCloud_failed(std::function<void(bool)> success, ErrorBlock failed);
  void notifyCloudShelfSyncStatusUpdated(NSInteger status);
  void updateCloudSpaceCache();
  Ref<NSDictionary> getCachedCloudSpaceInfo(const Ref<NSString>& cloudID) const;
  Ref<NSMutableDictionary> getCloudBookById(const Ref<NSString>& cloudID) const;
  void addCloudBookToShelf(const Ref<NSString>& cloudID);
  bool saveLocalBookId(const Ref<BookInfo>& book);

  // ---------------------------------------------------------- properties
  Ref<NSMutableDictionary> books() const { return books_; }
  Ref<NSMutableDictionary> cloudPullRequest() const { return pull_; }
  void setCloudPullRequest(const Ref<NSMutableDictionary>& v) { pull_ = v; }
  Ref<NSMutableDictionary> cloudPushResult() const { return push_; }
  void setCloudPushResult(const Ref<NSMutableDictionary>& v) { push_ = v; }
  Ref<NSMutableDictionary> cloudReadingHistory() const { return history_; }
  void setCloudReadingHistory(const Ref<NSMutableDictionary>& v) { history_ = v; }
  Ref<NSMutableDictionary> cloudSpaceDataCache() const { return spaceCache_; }
  void setCloudSpaceDataCache(const Ref<NSMutableDictionary>& v) { spaceCache_ = v; }
  Ref<NSMutableDictionary> temporyPullTimeCache() const { return pullTimes_; }
  void setTemporyPullTimeCache(const Ref<NSMutableDictionary>& v) { pullTimes_ = v; }
  bool isSynchronizing() const { return synchronizing_; }
  void setIsSynchronizing(bool v) { synchronizing_ = v; }
  double lastSyncTime() const { return lastSyncTime_; }
  void setLastSyncTime(double v) { lastSyncTime_ = v; }
  NSInteger lastSyncStatus() const { return lastSyncStatus_; }

  // Caps on what the service may send.
  static constexpr size_t kMaxAnswerBytes = size_t{16} << 20;
  static constexpr NSUInteger kMaxRecords = 100000;
  static constexpr NSUInteger kMaxPages = 10000;

 protected:
  void setSynchronized(bool v) { synchronized_ = v; }

 private:
  void localBooksOperatedByName(const Ref<NSArray>& books, const Ref<NSNumber>& operation) {
    onLocalBooksOperated_withOperation(books, operation ? operation->integerValue() : 0);
  }
  void startFullSync();
  void startPushOnly();
  bool passesStartChecks(void (CloudShelfManager::*retry)());
  void failureReset();
  void writePlist(const Ref<NSDictionary>& dict, const Ref<NSString>& path) const;
  void pullPage(const Ref<NSMutableDictionary>& gathered, NSUInteger pages, RecordsBlock complete);

  Ref<NSMutableDictionary> books_;
  Ref<NSMutableDictionary> pull_;
  Ref<NSMutableDictionary> push_;
  Ref<NSMutableDictionary> history_;
  Ref<NSMutableDictionary> spaceCache_;
  Ref<NSMutableDictionary> pullTimes_;
  // What the last push sent: records (history records) with their state
  // then, so that only those unchanged since lose their push mark.
  struct Sent {
    Ref<NSMutableDictionary> record;
    Ref<NSDictionary> state;
  };
  std::vector<Sent> sentShelf_, sentHistory_;
  long long lastPageEntries_ = 0;  // entries of every type on the last page
  bool synchronizing_ = false;
  bool synchronized_ = false;
  NSInteger lastSyncStatus_ = 0;
  double lastSyncTime_ = 0;
};
