// The store download queue, as far as it is built here: a recorder of what
// it is asked, and the bytes of each running task that tests set, so the
// screens that show downloads can be tested.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

class BookInfo;

class DownloadManager : public NSObject {
  NS_CLASS(DownloadManager, NSObject)
 public:
  struct Progress {
    long long received = 0;
    long long total = 0;
  };
  void addDownloadTaskByBookInfo(const Ref<BookInfo>& book) { added.push_back(book); }
  void cancelDownloadTaskByBookInfo(const Ref<BookInfo>& book) { cancelled.push_back(book); }
  // The bytes of the book's task; zero when it has none.
  Progress progressForBookID(const Ref<NSString>& bookID) const {
    auto it = progress.find(bookID ? bookID->utf8() : "");
    return it == progress.end() ? Progress{} : it->second;
  }

  std::vector<Ref<BookInfo>> added, cancelled;
  std::map<std::string, Progress> progress;
};
