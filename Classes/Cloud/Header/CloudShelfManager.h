// The cloud shelf, as far as it is built here: a recorder of the syncs,
// pushes and attaches it is asked for, with the two questions the shelf
// screen reads, so the screens that drive it can be tested.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/Foundation.h"

class CloudShelfManager : public NSObject {
  NS_CLASS(CloudShelfManager, NSObject)
 public:
  // Makes one for the account hub's cloud-shelf slot.
  static void registerWithAccountManager();

  // Who answers the shelf page's state; a sync waits unless it is 0.
  static void setShelfStateAnswer(std::function<NSInteger()> answer);

  void syncCloudShelf() { ++syncs; }
  void pushToCloudAndSyncIfFailed() { ++pushes; }
  void attachWithLocalBooks() { ++attaches; }
  bool synchronizedAtLeastOnce() const { return synchronized; }
  bool canSyncWithCloudNow() const;

  int syncs = 0, pushes = 0, attaches = 0;
  bool synchronized = false;
};
