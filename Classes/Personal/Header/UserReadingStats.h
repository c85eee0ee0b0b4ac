// The signed-in account's reading statistics: local counters fed while the
// user reads (new books, pages, seconds, finished books, seconds per hour
// number) and the history the service computes from the uploads.
//
// The hour number is the device's seconds since 1970 / 3600, rounded half
// away from zero. Finished hours (never the running one) of at least 1 s
// are uploaded as key hour x 36 (POST apiRoot + "sync/readstat/upload"),
// then the history is downloaded ("sync/readstat/get") and merged: the
// counters restart, the hours not yet sent stay. The upload's mark is
// written at once and honoured by the next load, so a relaunch before the
// merge sends no hour twice. Both requests carry the
// anti-forgery pair and the account's cookies; answers are JSON objects of
// at most kMaxAnswerBytes. Everything is kept in the account's
// "Config/ReadStats.plist", written whole and atomically; a member of the
// wrong type reads as absent, non-finite or negative seconds as 0.
//
// Every member is read and written under the object's lock, so the
// statistics screen's background queue may read while the main thread
// counts; readers get copies. Requests start and answer on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSObject.h"

class AccountManager;

// Posted (object: the statistics) after a downloaded history was taken in.
inline constexpr NSConstantString kReadingStatsChangeNotification{"ReadingStatsChange"};
// Posted at the end of every upload-and-download cycle, whatever its outcome.
inline constexpr NSConstantString kAsyncReadingStatsHistoryDataFinishNotification{
    "AsyncReadingStatsHistoryDataFinishNotification"};

class UserReadingStats : public NSObject {
  NS_CLASS(UserReadingStats, NSObject)
 public:
  static constexpr size_t kMaxAnswerBytes = 1u << 20;
  // Older than this since the last answer, a trigger uploads again.
  static constexpr double kCommitInterval = 3600;

  // Fills the account hub's slot (a new instance per login), has the
  // library count inserted books and the in-app web API read the current
  // account's figures.
  static void registerWithAccountManager();

  UserReadingStats();
  ~UserReadingStats() override;
  Ref<UserReadingStats> init();
  Ref<UserReadingStats> initWithAccountManager(const Ref<AccountManager>& hub);
  Ref<AccountManager> accountManager() const;

  // The hour number of a time (seconds since 1970).
  static long long hourNumber(double secondsSince1970);

  void addNewBook(const Ref<NSString>& bookID);
  void completeReadBook(const Ref<NSString>& bookID);
  void completeReadBook(const std::string& bookID) { completeReadBook(NSString::fromUTF8(bookID)); }
  // A library record (BookInfo) into "new_books" / "new_completed_books".
  void addBookInfo_toNewBooks(const id& bookInfo);
  void addReadTime(double seconds);
  void addReadPage();
  double newReadTime() const;
  // Takes off what a progress upload reported; time read meanwhile stays.
  void resetReadTime(double reported);
  void resetReadTime();
  bool save();

  void checkCommitDataIfNeeded();
  void asyncReadingStat();
  void checkCommitData();
  void commitLocalDataWithCompletion(std::function<void(bool ok)> completion);
  void asyncHistoryData();
  void parseHistoryData(const Ref<NSDictionary>& history);

  long long totalReadingBooks() const;
  long long totalCompletedBooks() const;
  long long totalDays() const;
  long long totalReadingSeconds() const;
  long long rankingRatio() const;
  Ref<NSString> rankingRatioString() const;
  static Ref<NSString> rankingRatioStringFor(long long ratio);
  // 24 numbers: reading by hour of the day, shifted by the clocks' difference.
  Ref<NSArray> timeDistribution() const;
  void notifyStatsChange();
  void notifyAsyncHistoryDataFinish();

  // Copies of the state.
  Ref<NSDictionary> historyData() const;
  Ref<NSDictionary> localData() const;
  double historyTimeDelta() const;
  double lastUpdateTime() const;
  // The local seconds per hour number.
  std::map<long long, double> distribution() const;
  std::vector<std::string> completedBooks() const;
  std::vector<std::string> newBooks() const;
  long long newReadPages() const;
  // Seconds counted by addReadTime since creation (not reset by merges).
  double readTime() const;
  // How often the file was written, and the triggers asked.
  int saveCount() const;
  int commitChecks() const;
  // Sets "read_books" of the history (a test of the count's followers).
  void setTotalReadingBooks(long long books);

  // The upload dictionary for hour H (key text of hour x 36 -> seconds text).
  Ref<NSDictionary> uploadDistributionBefore(long long hour) const;
  // A stored "localData" made fresh (the current unsent hours carried in).
  Ref<NSMutableDictionary> convertLocalData(const Ref<NSDictionary>& stored) const;

 private:
  void loadFromConfig();
  bool saveLocked();
  Ref<NSString> statsFile() const;
  void post(const Ref<NSString>& path, std::function<void(int status, Ref<NSData> body, bool answered)> done,
            const Ref<NSDictionary>& fields);
  long long integerOfHistory(const char* key) const;

  mutable std::recursive_mutex mutex_;
  Weak<AccountManager> accountManager_;
  Ref<NSDictionary> historyData_;
  struct Counters;
  std::unique_ptr<Counters> local_;
  double historyTimeDelta_ = 0;
  double lastUpdateTime_ = 0;
  double readTime_ = 0;
  int saves_ = 0;
  int commitChecks_ = 0;
};
