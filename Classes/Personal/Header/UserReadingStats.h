// The account's reading-time statistics, counted in memory. Committing
// them to the service lands with the personal centre.
#pragma once

#include <mutex>

#include "Platform/Foundation/Header/NSObject.h"

class UserReadingStats : public NSObject {
  NS_CLASS(UserReadingStats, NSObject)
 public:
  // Fills the account hub's slot with fresh statistics.
  static void registerWithAccountManager();

  void addReadTime(double seconds);
  double readTime() const;
  bool save();
  int saveCount() const;
  void checkCommitDataIfNeeded();
  int commitChecks() const;

 private:
  mutable std::mutex mutex_;
  double readTime_ = 0;
  int saves_ = 0;
  int commitChecks_ = 0;
};
