// The account's reading-time statistics, counted in memory. Committing
// them to the service lands with the personal centre.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSObject.h"

// Posted (object: the statistics) when the statistics changed.
inline constexpr NSConstantString kReadingStatsChangeNotification{"ReadingStatsChange"};

class UserReadingStats : public NSObject {
  NS_CLASS(UserReadingStats, NSObject)
 public:
  // Fills the account hub's slot with fresh statistics.
  static void registerWithAccountManager();

  void addReadTime(double seconds);
  double readTime() const;
  // Seconds read and not yet reported to the service.
  double newReadTime() const;
  // The reported seconds are taken off; what was read meanwhile stays.
  void resetReadTime(double reported);
  // A book read to its end; each id counts once.
  void completeReadBook(const std::string& bookId);
  std::vector<std::string> completedBooks() const;
  bool save();
  int saveCount() const;
  void checkCommitDataIfNeeded();
  int commitChecks() const;
  // The "read_books" of the last downloaded history (0 when none); the
  // history download sets it.
  long long totalReadingBooks() const;
  void setTotalReadingBooks(long long books);
  // Posts kReadingStatsChangeNotification with these statistics.
  void notifyStatsChange();

 private:
  mutable std::mutex mutex_;
  double readTime_ = 0;
  double reported_ = 0;
  int saves_ = 0;
  std::vector<std::string> completed_;
  int commitChecks_ = 0;
  long long totalReadingBooks_ = 0;
};
