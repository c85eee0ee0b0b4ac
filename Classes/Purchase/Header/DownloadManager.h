// The store download queue of one library: downloads the book files of
// bought store books with resume and retries, hands each finished file to
// the library, which accepts it, and tells the screens through five
// notifications (object: the queue). Everything runs on the main thread.
//
// A book is known by its record's bookID in bookInfos and its request by
// the record's row index, through which a request finds its book again
// (a book removed meanwhile is not found and its files go).
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/DownloadNotifications.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Net/Header/HTTPRequest.h"

class BookInfo;

// Info.plist: the salt the event collector checks download reports with.
inline constexpr NSConstantString kDownloadReportSaltInfoKey{"SorvelDownloadReportSalt"};

class DownloadManager : public NSObject, public BookTransferQueue {
  NS_CLASS(DownloadManager, NSObject)
 public:
  static constexpr long long kLargeDownloadBytes = 52428800;  // larger asks first off Wi-Fi
  static constexpr long long kMaxFailures = 5;
  static constexpr double kRetryDelay = 10;

  // Every library the account hub makes gets its own queue (call after
  // BookManager::registerWithAccountManager).
  static void registerWithAccountManager();
  // Offers the fonts a book may want (the shell installs it).
  static void setFontPromoter(std::function<void()> promoter);

  // The queue of the library (held weakly); a plain new_ has none and
  // finds no book.
  Ref<DownloadManager> initWithBookManager(const Ref<BookManager>& library);
  ~DownloadManager() override;

  virtual void addDownloadTaskByBookInfo(const Ref<BookInfo>& book);
  virtual void cancelDownloadTaskByBookInfo(const Ref<BookInfo>& book);
  void deleteTemporaryFileByBookInfo(const Ref<BookInfo>& book);
  static void deleteTemporaryFile_andTemporayFile(const Ref<NSString>& path, const Ref<NSString>& temporary);
  void onRemovingBook(const Ref<BookInfo>& book);
  void cancelAllTasks();
  void suspendAllTasks();
  void resumeAllSuspendedTasks();
  bool isExcutingDownloadForBookInfo(const Ref<BookInfo>& book) const;
  Ref<NSArray> bookInfos() const;
  // "<tmp>/<bookID>.<ext>" and that + ".download"; nil for an id that is
  // no plain file name.
  Ref<NSString> generateBookPathByBookInfo(const Ref<BookInfo>& book) const;
  Ref<NSString> generateTemporaryBookPathByBookInfo(const Ref<BookInfo>& book) const;
  NSInteger maxConcurrentTaskCount() const { return maxRunning_; }
  void setMaxConcurrentTaskCount(NSInteger n);
  void go();
  void setSuspended(bool suspended);

  // At launch: every store book whose download was running when the app
  // last ended is queued again (its partial file continues).
  void resumeDownloadsAtLaunch();

  // The library's transfer queue.
  bool addTransferWithBookInfo(const Ref<BookInfo>& book) override;
  void cancelTransferWithBookInfo(const Ref<BookInfo>& book) override;

  // The download report's twelve members (tests read them).
  Ref<NSDictionary> downloadReport(const Ref<BookInfo>& book, bool isFinish) const;
  static NSInteger channelCode(const Ref<NSString>& channelName);

 private:
  struct Task {
    Ref<HTTPRequest> request;
    long long index = 0;
    bool started = false;
    bool running = false;
    bool warned = false;
    uint64_t lastReceived = 0;
  };
  Ref<BookInfo> bookFor(long long index) const;
  void pump();
  void startTask(const std::shared_ptr<Task>& task);
  void onStarted(const std::shared_ptr<Task>& task);
  void onProgress(const std::shared_ptr<Task>& task, uint64_t received, int64_t expected);
  void onFinished(const std::shared_ptr<Task>& task);
  void onFailed(const std::shared_ptr<Task>& task, const Ref<NSError>& cancelError);
  void drop(const std::shared_ptr<Task>& task);
  bool onBookDownloadFinished(const Ref<BookInfo>& book, const Ref<NSString>& path);
  void onBookDownloadStarted(const Ref<BookInfo>& book);
  void onBookDownloadFailed(const Ref<BookInfo>& book);
  void reportDownloadLog_isFinish(const Ref<BookInfo>& book, bool isFinish);
  void post(const Ref<NSString>& name, const Ref<NSDictionary>& info);
  void store(const Ref<BookInfo>& book);
  void warnLargeDownload(const Ref<BookInfo>& book, int64_t expected);

  Weak<BookManager> library_;
  Ref<NSMutableDictionary> queuedBooks_;
  std::vector<std::shared_ptr<Task>> tasks_;  // waiting and running, oldest first
  NSInteger maxRunning_ = 4;
  bool going_ = false, suspended_ = false;
};
