// The cloud upload queue of imported books for the signed-in user: one
// record per book, at most two uploads at once on its own work queue
// through BloxWrapper, pause, resume, cancel, suspend on background expiry,
// kept across restarts in UploadList.plist (one file for the device), and
// notices on the main queue. One transfer runs per book at a time.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/Library/Header/BookManager.h"
#include "Platform/Foundation/Header/Foundation.h"

class AccountManager;

inline constexpr NSConstantString kCloudShelfUploadChange{"CloudShelfUploadChange"};
inline constexpr NSConstantString kCloudShelfUploadedFile{"CloudShelfUploadedFile"};
inline constexpr NSConstantString kCloudShelfUploadingProgress{"CloudShelfUploadingProgress"};

class LocalBookUploadInfo : public NSObject {
  NS_CLASS(LocalBookUploadInfo, NSObject)
 public:
  // Nil for a book the library does not hold or that is not imported.
  Ref<LocalBookUploadInfo> initWithBookID_bookManager(const Ref<NSString>& bookID, const Ref<BookManager>& library);
  Ref<NSString> bookID() const { return bookID_; }
  Ref<NSString> filename() const { return filename_; }
  int32_t status() const { return status_.load(); }
  void setStatus(int32_t s) { status_.store(s); }
  double currentSize() const { return currentSize_.load(); }
  double totalSize() const { return totalSize_.load(); }
  double speed() const { return speed_.load(); }
  void setProgress(double current, double total, double speed) {
    currentSize_ = current;
    totalSize_ = total;
    speed_ = speed;
  }

 private:
  Ref<NSString> bookID_, filename_;
  Ref<BookInfo> book_;
  std::atomic<int32_t> status_{0};
  std::atomic<double> currentSize_{0}, totalSize_{0}, speed_{0};
  friend class LocalBookUploadManager;
};

class LocalBookUploadManager : public NSObject, public BookTransferQueue {
  NS_CLASS(LocalBookUploadManager, NSObject)
 public:
  Ref<LocalBookUploadManager> initWithAccountManager_bookManager(const Ref<AccountManager>& hub,
                                                                 const Ref<BookManager>& library);
  ~LocalBookUploadManager() override;

  void addBookToUploadQueue(const Ref<NSString>& bookID) { addBookToUploadQueue_paused(bookID, false); }
  virtual void addBookToUploadQueue_paused(const Ref<NSString>& bookID, bool paused);
  virtual void pauseUploadForBook(const Ref<NSString>& bookID);
  virtual void resumeUploadForBook(const Ref<NSString>& bookID);
  virtual void cancelUploadForBook(const Ref<NSString>& bookID);
  virtual void suspendAllTasks();
  virtual void resumeAllSuspendedTasks();
  virtual void cancelAllFiles();
  NSUInteger uploadTaskCount() const;
  Ref<NSArray> uploadTasks() const;
  bool hasBook(const Ref<NSString>& bookID) const;
  Ref<LocalBookUploadInfo> uploadInfoForBook(const Ref<NSString>& bookID) const;
  // Runs one upload on the calling thread (the queue's operations).
  void uploadFileForBookID(const Ref<NSString>& bookID);
  void saveToConfig();
  void loadFromConfigWithBookManager(const Ref<BookManager>& library);
  // Operations queued or running.
  NSUInteger operationCount() const { return queue_ ? queue_->operationCount() : 0; }
  // Waits for every queued and running upload (tests, shut-down).
  void waitUntilIdle();

  // BookTransferQueue: the library's removals and automatic uploads.
  void cancelTransferWithBookInfo(const Ref<BookInfo>& book) override;
  bool addTransferWithBookInfo(const Ref<BookInfo>& book) override;

  static constexpr double kLargeTransferBytes = 52428800;
  static constexpr double kProgressNoticeSeconds = 1;

 private:
  void enqueueLocked(const Ref<NSString>& bookID);
  void post(const Ref<NSString>& name, const Ref<NSDictionary>& info);
  void postChange(bool finished);
  void postFile(const Ref<LocalBookUploadInfo>& info, const Ref<NSString>& storeID);
  void warnIfNeeded(const Ref<LocalBookUploadInfo>& info, double total);

  mutable std::recursive_mutex mutex_;
  Ref<NSOperationQueue> queue_;
  std::vector<Ref<LocalBookUploadInfo>> queueInfo_;  // in the order added
  std::vector<std::string> running_;
  Weak<AccountManager> accountManager_;
  Weak<BookManager> library_;
  id logoutObserver_;
};

// Progress notices of all uploads share one last-post time (seconds on the
// run loop's clock).
double LocalBookUploadLastProgressPost();
