// The cloud-space download queue, as far as it is built here: a recorder
// of what it is asked, so the screens that use it can be tested.
#pragma once

#include <string>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

class LocalBookDownloadManager : public NSObject {
  NS_CLASS(LocalBookDownloadManager, NSObject)
 public:
  void cancelDownloadForBook(const Ref<NSString>& bookID) { cancelled.push_back(bookID ? bookID->utf8() : ""); }
  void resumeDownloadForBook(const Ref<NSString>& bookID) { resumed.push_back(bookID ? bookID->utf8() : ""); }

  std::vector<std::string> cancelled, resumed;
};
