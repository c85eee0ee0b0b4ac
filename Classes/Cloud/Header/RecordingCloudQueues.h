// Cloud-space queues for the tests of screens: they record what they are
// asked and transfer nothing.
#pragma once

#include <string>
#include <vector>

#include "Classes/Cloud/Header/LocalBookDownloadManager.h"
#include "Classes/Cloud/Header/LocalBookUploadManager.h"

class RecordingLocalBookDownloadManager : public LocalBookDownloadManager {
  NS_CLASS(RecordingLocalBookDownloadManager, LocalBookDownloadManager)
 public:
  void cancelDownloadForBook(const Ref<NSString>& bookID) override { cancelled.push_back(bookID ? bookID->utf8() : ""); }
  void resumeDownloadForBook(const Ref<NSString>& bookID) override { resumed.push_back(bookID ? bookID->utf8() : ""); }
  std::vector<std::string> cancelled, resumed;
};

class RecordingLocalBookUploadManager : public LocalBookUploadManager {
  NS_CLASS(RecordingLocalBookUploadManager, LocalBookUploadManager)
 public:
  struct Queued {
    std::string bookID;
    bool paused = false;
  };
  void addBookToUploadQueue_paused(const Ref<NSString>& bookID, bool paused) override {
    queued.push_back({bookID ? bookID->utf8() : "", paused});
  }
  std::vector<Queued> queued;
};
