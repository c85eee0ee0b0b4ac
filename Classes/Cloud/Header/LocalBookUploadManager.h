// The cloud-space upload queue, as far as it is built here: a recorder of
// the books it is asked to queue.
#pragma once

#include <string>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

inline constexpr NSConstantString kCloudShelfUploadChange{"CloudShelfUploadChange"};
inline constexpr NSConstantString kCloudShelfUploadedFile{"CloudShelfUploadedFile"};
inline constexpr NSConstantString kCloudShelfUploadingProgress{"CloudShelfUploadingProgress"};

class LocalBookUploadManager : public NSObject {
  NS_CLASS(LocalBookUploadManager, NSObject)
 public:
  struct Queued {
    std::string bookID;
    bool paused = false;
  };
  void addBookToUploadQueue_paused(const Ref<NSString>& bookID, bool paused) {
    queued.push_back({bookID ? bookID->utf8() : "", paused});
  }
  std::vector<Queued> queued;
};
