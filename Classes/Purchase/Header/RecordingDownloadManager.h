// A download queue for the tests of screens: it records what it is asked
// to add and cancel and sends nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Classes/Purchase/Header/DownloadManager.h"

class RecordingDownloadManager : public DownloadManager {
  NS_CLASS(RecordingDownloadManager, DownloadManager)
 public:
  void addDownloadTaskByBookInfo(const Ref<BookInfo>& book) override { added.push_back(book); }
  void cancelDownloadTaskByBookInfo(const Ref<BookInfo>& book) override { cancelled.push_back(book); }
  bool addTransferWithBookInfo(const Ref<BookInfo>& book) override {
    added.push_back(book);
    return true;
  }
  void cancelTransferWithBookInfo(const Ref<BookInfo>& book) override { cancelled.push_back(book); }
  std::vector<Ref<BookInfo>> added, cancelled;
};
