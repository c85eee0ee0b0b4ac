// The cloud-space download queue of the signed-in user: one record per
// book (the library's record and the file's store id), at most two
// downloads at once on its own work queue through BloxWrapper into
// tmp/LocalDownloadTemp, then the library completes the book. The store
// queue's notice names; not saved: a book on its way carries the
// temporary id "[Blox]<store id>", from which the app queues it again at
// the next launch. One transfer runs per book at a time.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/DownloadNotifications.h"
#include "Platform/Foundation/Header/Foundation.h"

class LocalBookDownloadInfo : public NSObject {
  NS_CLASS(LocalBookDownloadInfo, NSObject)
 public:
  // Keeps both and deletes what an earlier attempt left at the temporary
  // file; nil when the book's name does not stay inside that folder.
  Ref<LocalBookDownloadInfo> initWithBookInfo_storeID(const Ref<BookInfo>& book, const Ref<NSString>& storeID);
  Ref<BookInfo> bookInfo() const { return bookInfo_; }
  Ref<NSString> storeID() const { return storeID_; }
  double currentSize() const { return currentSize_.load(); }
  double totalSize() const { return totalSize_.load(); }
  double speed() const { return speed_.load(); }
  Ref<NSString> tempPath() const { return tempPath_; }

 private:
  Ref<BookInfo> bookInfo_;
  Ref<NSString> storeID_, tempPath_;
  std::atomic<double> currentSize_{0}, totalSize_{0}, speed_{0};
  std::atomic<bool> dropped_{false};  // logout: the running transfer ends
  friend class LocalBookDownloadManager;
};

class LocalBookDownloadManager : public NSObject, public BookTransferQueue {
  NS_CLASS(LocalBookDownloadManager, NSObject)
 public:
  Ref<LocalBookDownloadManager> init();
  ~LocalBookDownloadManager() override;

  static Ref<NSString> tempBookIDFromStoreID(const Ref<NSString>& storeID);
  static Ref<NSString> storeIDFromTempBookID(const Ref<NSString>& bookID);

  virtual void addBookToDownloadQueueWithBookID_storeID(const Ref<NSString>& bookID, const Ref<NSString>& storeID);
  virtual void pauseDownloadForBook(const Ref<NSString>& bookID);
  virtual void resumeDownloadForBook(const Ref<NSString>& bookID);
  virtual void cancelDownloadForBook(const Ref<NSString>& bookID);
  void pauseDownloadByStoreID(const Ref<NSString>& storeID);
  void resumeDownloadByStoreID(const Ref<NSString>& storeID);
  void cancelDownloadByStoreID(const Ref<NSString>& storeID);
  virtual void suspendAllTasks();
  virtual void resumeAllSuspendedTasks();
  virtual void cancelAllFiles();
  NSUInteger downloadTaskCount() const;
  Ref<NSArray> downloadTasks() const;
  Ref<LocalBookDownloadInfo> downloadInfoForBook(const Ref<NSString>& bookID) const;
  void downloadFileForBookID(const Ref<NSString>& bookID);
  void downloadFile(const Ref<LocalBookDownloadInfo>& info);
  void applicationWillTerminateNotification(const Ref<NSNotification>& note);
  // Operations queued or running.
  NSUInteger operationCount() const { return queue_ ? queue_->operationCount() : 0; }
  // Waits for every queued and running download (tests, shut-down).
  void waitUntilIdle();

  // BookTransferQueue: the library's removals.
  void cancelTransferWithBookInfo(const Ref<BookInfo>& book) override;
  bool addTransferWithBookInfo(const Ref<BookInfo>& book) override;

  // Byte notices of one download are at least this far apart (the last
  // always goes).
  static constexpr double kNoticeGapSeconds = 0.01;
  static constexpr double kLargeTransferBytes = 52428800;

 private:
  Ref<LocalBookDownloadInfo> findLocked(const Ref<NSString>& bookID) const;
  void enqueueLocked(const Ref<NSString>& bookID);
  void enqueueRecordLocked(const Ref<LocalBookDownloadInfo>& info);
  void post(const Ref<NSString>& name, const Ref<BookInfo>& book, const Ref<NSDictionary>& extra = nullptr);
  void warnIfNeeded(const Ref<LocalBookDownloadInfo>& info, double total);
  Ref<BookManager> library() const;

  mutable std::recursive_mutex mutex_;
  Ref<NSOperationQueue> queue_;
  std::vector<Ref<LocalBookDownloadInfo>> queueInfo_;  // in the order added
  std::vector<Ref<LocalBookDownloadInfo>> running_;
  std::vector<id> observers_;
};
