// The client of the parent company's passport and cloud file service. What
// stands so far is the one client of the process and the cached id of the
// cloud storage's Books folder, which a logout forgets.
#pragma once

#include <mutex>

#include "Platform/Foundation/Header/Foundation.h"

class VelkanPassport : public NSObject {
  NS_CLASS(VelkanPassport, NSObject)
 public:
  static Ref<VelkanPassport> defaultPassport();

  // The cached id of the cloud Books folder, nil until it is known.
  Ref<NSString> cloudRootId() const;
  void setCloudRootId(const Ref<NSString>& folderID);
  void clearCloudRootId();

 private:
  mutable std::mutex mutex_;
  Ref<NSString> cloudRootId_;
};
