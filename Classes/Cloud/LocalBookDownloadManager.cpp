#include "Classes/Cloud/Header/LocalBookDownloadManager.h"

#include <algorithm>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Cloud/Header/BloxWrapper.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {
inline constexpr NSConstantString kTempPrefix{"[Blox]"};

bool NonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }

// The record's status goes to the database on main: a download the app
// ends keeps "downloading" there, which the next launch queues again.
void Persist(const Ref<BookInfo>& book) {
  dispatch_async(dispatch_get_main_queue(), [book] {
    auto hub = AccountManager::sharedManager();
    if (auto lib = hub ? hub->bookManager() : nullptr) lib->updateBookInfo(book);
  });
}
}  // namespace

Ref<LocalBookDownloadInfo> LocalBookDownloadInfo::initWithBookInfo_storeID(const Ref<BookInfo>& book,
                                                                           const Ref<NSString>& storeID) {
  if (!book) return nullptr;
  // A cloud name such as "../x.epub" must not lead out of the folder.
  tempPath_ = AccountManager::localBookDownloadTempFileForName(book->bookURL());
  if (!tempPath_) return nullptr;
  bookInfo_ = book;
  storeID_ = NSString::stringWithString(storeID);
  NSFileManager::defaultManager()->removeItemAtPath_error(tempPath_, nullptr);
  return self();
}

Ref<NSString> LocalBookDownloadManager::tempBookIDFromStoreID(const Ref<NSString>& storeID) {
  if (!storeID) return nullptr;
  return Ref<NSString>(kTempPrefix)->stringByAppendingString(storeID);
}

Ref<NSString> LocalBookDownloadManager::storeIDFromTempBookID(const Ref<NSString>& bookID) {
  if (!bookID || !bookID->hasPrefix(kTempPrefix)) return nullptr;
  return bookID->substringFromIndex(Ref<NSString>(kTempPrefix)->length());
}

Ref<LocalBookDownloadManager> LocalBookDownloadManager::init() {
  queue_ = NSOperationQueue::alloc()->init();
  queue_->setMaxConcurrentOperationCount(2);
  queue_->setName("LocalBookDownload"_ns);
  Weak<LocalBookDownloadManager> weak = self();
  auto center = NSNotificationCenter::defaultCenter();
  observers_.push_back(center->addObserverForName_object_queue_usingBlock(
      kSorvelAccountLogoutFinishNotification, nullptr, NSOperationQueue::mainQueue(), [weak](const Ref<NSNotification>&) {
        if (auto me = weak.lock()) me->cancelAllFiles();
      }));
  observers_.push_back(center->addObserverForName_object_queue_usingBlock(
      UIApplicationWillTerminateNotification, nullptr, nullptr, [weak](const Ref<NSNotification>& n) {
        if (auto me = weak.lock()) me->applicationWillTerminateNotification(n);
      }));
  return self();
}

LocalBookDownloadManager::~LocalBookDownloadManager() {
  for (const id& o : observers_) NSNotificationCenter::defaultCenter()->removeObserver(o);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto& r : queueInfo_) r->dropped_ = true;
  if (queue_) queue_->cancelAllOperations();
}

Ref<BookManager> LocalBookDownloadManager::library() const {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->bookManager() : nullptr;
}

void LocalBookDownloadManager::post(const Ref<NSString>& name, const Ref<BookInfo>& book,
                                    const Ref<NSDictionary>& extra) {
  auto info = NSMutableDictionary::dictionary();
  if (book) info->setObject_forKey(book, kDownloadBookInfoKey);
  if (extra) info->addEntriesFromDictionary(extra);
  Ref<LocalBookDownloadManager> me = std::static_pointer_cast<LocalBookDownloadManager>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [me, name, info] {
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, me, info);
  });
}

Ref<LocalBookDownloadInfo> LocalBookDownloadManager::findLocked(const Ref<NSString>& bookID) const {
  if (!bookID) return nullptr;
  for (const auto& r : queueInfo_)
    if (r->bookInfo()->bookID() && r->bookInfo()->bookID()->isEqualToString(bookID)) return r;
  return nullptr;
}

Ref<LocalBookDownloadInfo> LocalBookDownloadManager::downloadInfoForBook(const Ref<NSString>& bookID) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return findLocked(bookID);
}

NSUInteger LocalBookDownloadManager::downloadTaskCount() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return queueInfo_.size();
}

Ref<NSArray> LocalBookDownloadManager::downloadTasks() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto out = NSMutableArray::array();
  for (const auto& r : queueInfo_) out->addObject(r);
  return out;
}

void LocalBookDownloadManager::enqueueLocked(const Ref<NSString>& bookID) {
  if (!queue_) return;
  Weak<LocalBookDownloadManager> weak = std::static_pointer_cast<LocalBookDownloadManager>(shared_from_this());
  auto id = NSString::stringWithString(bookID);
  queue_->addOperationWithBlock([weak, id] {
    if (auto me = weak.lock()) me->downloadFileForBookID(id);
  });
}

void LocalBookDownloadManager::enqueueRecordLocked(const Ref<LocalBookDownloadInfo>& info) {
  if (!queue_) return;
  Weak<LocalBookDownloadManager> weak = std::static_pointer_cast<LocalBookDownloadManager>(shared_from_this());
  queue_->addOperationWithBlock([weak, info] {
    if (auto me = weak.lock()) me->downloadFile(info);
  });
}

void LocalBookDownloadManager::addBookToDownloadQueueWithBookID_storeID(const Ref<NSString>& bookID,
                                                                        const Ref<NSString>& storeID) {
  if (!NonEmpty(bookID) || !NonEmpty(storeID)) return;
  auto lib = library();
  auto book = lib ? lib->getBookInfoByBookID(bookID) : nullptr;
  if (!book) return;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (findLocked(book->bookID())) return;
    auto r = LocalBookDownloadInfo::alloc()->initWithBookInfo_storeID(book, storeID);
    if (!r) return;
    queueInfo_.push_back(r);
    book->setDownloadStatus(kDownloadWaiting);
    enqueueLocked(book->bookID());
  }
  Persist(book);
  post(DownloadManagerWillAddDownloadToQueueNotification, book);
}

void LocalBookDownloadManager::downloadFileForBookID(const Ref<NSString>& bookID) {
  Ref<LocalBookDownloadInfo> r;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    r = findLocked(bookID);
    if (!r || r->bookInfo()->downloadStatus() == kDownloadPaused) return;
  }
  downloadFile(r);
}

void LocalBookDownloadManager::warnIfNeeded(const Ref<LocalBookDownloadInfo>& r, double total) {
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  if (!settings || !settings->shouldWarnDownloadLargeData(total > kLargeTransferBytes)) return;
  bool wifiOnly = settings->downloadWifiOnly();
  Weak<LocalBookDownloadManager> weak = std::static_pointer_cast<LocalBookDownloadManager>(shared_from_this());
  auto bookID = r->bookInfo()->bookID();
  dispatch_async(dispatch_get_main_queue(), [weak, bookID, wifiOnly] {
    auto title = wifiOnly ? NSLocalizedString("STRING_DOWNLOAD_HINT_NETWORK_CONDITION"_ns, nullptr)
                          : NSString::stringWithFormat(NSLocalizedString("STRING_DOWNLOAD_HINT_TITLE"_ns, nullptr),
                                                       NSString_QvExtend::stringWithReadbleFileSize(kLargeTransferBytes));
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
        title, NSLocalizedString("STRING_DOWNLOAD_HINT"_ns, nullptr),
        NSLocalizedString("STRING_DOWNLOAD_CONTINUE"_ns, nullptr),
        NSArray::of({NSLocalizedString("STRING_DOWNLOAD_CANCLE"_ns, nullptr)}),
        [weak, bookID](int32_t) {
          if (auto me = weak.lock()) me->pauseDownloadForBook(bookID);
        },
        nullptr);
  });
}

void LocalBookDownloadManager::downloadFile(const Ref<LocalBookDownloadInfo>& r) {
  if (!r) return;
  auto book = r->bookInfo();
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // One transfer per book: a second operation leaves it to the running one.
    for (const auto& x : running_)
      if (x->bookInfo() == book) return;
    if (r->dropped_) return;
    running_.push_back(r);
    book->setDownloadStatus(kDownloadDownloading);
    book->setCloudSpaceId(r->storeID());
    book->setNeedsCancel(false);
  }
  Persist(book);
  post(DownloadManagerDidStartDownloadNotification, book);
  bool first = true;
  double lastNotice = -1e18;
  bool ok = BloxWrapper::sharedBlox()->downloadFileWithID_toPath_progressBlock_cancelBlock(
      r->storeID(), r->tempPath(),
      [this, r, book, &first, &lastNotice](double done, double total, double speed) {
        if (first) {
          first = false;
          warnIfNeeded(r, total);
        }
        r->currentSize_ = done;
        r->totalSize_ = total;
        r->speed_ = speed;
        book->setTotalBytes(static_cast<long long>(total));
        book->setLoadedBytes(static_cast<long long>(done));
        // A gap between notices instead of a sleep inside the transfer.
        double now = RunLoop::main().now();
        if (done < total && now - lastNotice < kNoticeGapSeconds) return;
        lastNotice = now;
        post(DownloadManagerDidReceiveBytesNotification, book,
             NSDictionary::of({{kDownloadReceiveBytesKey, box(done)},
                               {kDownloadLoadedBytesKey, box(done)},
                               {kDownloadTotalBytesKey, box(total)}}));
      },
      [r, book] {
        return r->dropped_.load() || book->downloadStatus() == kDownloadPaused ||
               (book->needsCancel() && book->downloadStatus() == kDownloadNotStarted);
      });
  bool requeue = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    running_.erase(std::find(running_.begin(), running_.end(), r));
    if (!ok && !r->dropped_ && book->downloadStatus() == kDownloadWaiting &&
        std::find(queueInfo_.begin(), queueInfo_.end(), r) != queueInfo_.end())
      requeue = true;  // resumed while it was stopping: it goes again
    if (requeue) enqueueRecordLocked(r);
  }
  if (requeue) return;
  if (ok && !r->dropped_) {
    book->setDownloadStatus(kDownloadFinished);
    Ref<LocalBookDownloadManager> me = std::static_pointer_cast<LocalBookDownloadManager>(shared_from_this());
    dispatch_async(dispatch_get_main_queue(), [me, r, book] {
      Ref<BookInfo> done;
      {
        std::lock_guard<std::recursive_mutex> lock(me->mutex_);
        auto it = std::find(me->queueInfo_.begin(), me->queueInfo_.end(), r);
        if (it != me->queueInfo_.end()) me->queueInfo_.erase(it);
        auto bookID = book->bookID();
        if (auto lib = me->library()) done = lib->updateLocalBookInfoAfterDownload(bookID);
      }
      if (done) me->post(DownloadManagerDidFinishDownloadNotification, done);
    });
    return;
  }
  if (r->dropped_) {
    NSFileManager::defaultManager()->removeItemAtPath_error(r->tempPath(), nullptr);
    return;
  }
  if (book->downloadStatus() != kDownloadPaused && !book->needsCancel()) book->setDownloadStatus(kDownloadFailed);
  if (!book->needsCancel()) {
    Persist(book);
    post(DownloadManagerDidFailedDownloadNotification, book);
  }
}

void LocalBookDownloadManager::pauseDownloadForBook(const Ref<NSString>& bookID) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto r = findLocked(bookID);
  if (!r) return;
  r->bookInfo()->setDownloadStatus(kDownloadPaused);
  post(DownloadManagerDidFailedDownloadNotification, r->bookInfo());
}

void LocalBookDownloadManager::resumeDownloadForBook(const Ref<NSString>& bookID) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (auto r = findLocked(bookID)) {
      r->bookInfo()->setDownloadStatus(kDownloadWaiting);
      enqueueLocked(bookID);
      post(DownloadManagerDidFailedDownloadNotification, r->bookInfo());
      return;
    }
  }
  auto lib = library();
  auto book = lib ? lib->getBookInfoByBookID(bookID) : nullptr;
  if (book) addBookToDownloadQueueWithBookID_storeID(book->bookID(), book->cloudSpaceId());
}

void LocalBookDownloadManager::cancelDownloadForBook(const Ref<NSString>& bookID) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto r = findLocked(bookID);
  if (!r || !r->bookInfo()) return;
  r->bookInfo()->setDownloadStatus(kDownloadPaused);
  queueInfo_.erase(std::find(queueInfo_.begin(), queueInfo_.end(), r));
  post(DownloadManagerDidFailedDownloadNotification, r->bookInfo());
}

void LocalBookDownloadManager::pauseDownloadByStoreID(const Ref<NSString>& storeID) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto& r : queueInfo_)
    if (storeID && r->storeID()->isEqualToString(storeID)) {
      r->bookInfo()->setDownloadStatus(kDownloadPaused);
      post(DownloadManagerDidFailedDownloadNotification, r->bookInfo());
      return;
    }
}

void LocalBookDownloadManager::resumeDownloadByStoreID(const Ref<NSString>& storeID) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto& r : queueInfo_)
    if (storeID && r->storeID()->isEqualToString(storeID)) {
      r->bookInfo()->setDownloadStatus(kDownloadWaiting);
      enqueueRecordLocked(r);
      post(DownloadManagerDidFailedDownloadNotification, r->bookInfo());
      return;
    }
}

void LocalBookDownloadManager::cancelDownloadByStoreID(const Ref<NSString>& storeID) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto it = queueInfo_.begin(); it != queueInfo_.end(); ++it)
    if (storeID && (*it)->storeID()->isEqualToString(storeID)) {
      auto r = *it;
      r->bookInfo()->setDownloadStatus(kDownloadPaused);
      queueInfo_.erase(it);
      post(DownloadManagerDidFailedDownloadNotification, r->bookInfo());
      return;
    }
}

void LocalBookDownloadManager::suspendAllTasks() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto& r : queueInfo_) {
    NSInteger s = r->bookInfo()->downloadStatus();
    if (s == kDownloadWaiting || s == kDownloadDownloading) r->bookInfo()->setDownloadStatus(kDownloadSuspended);
  }
  if (queue_) queue_->cancelAllOperations();
}

void LocalBookDownloadManager::resumeAllSuspendedTasks() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto& r : queueInfo_)
    if (r->bookInfo()->downloadStatus() == kDownloadSuspended) {
      r->bookInfo()->setDownloadStatus(kDownloadWaiting);
      enqueueLocked(r->bookInfo()->bookID());
    }
}

void LocalBookDownloadManager::applicationWillTerminateNotification(const Ref<NSNotification>&) {
  resumeAllSuspendedTasks();
}

void LocalBookDownloadManager::cancelAllFiles() {
  std::vector<Ref<LocalBookDownloadInfo>> dropped;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    dropped.swap(queueInfo_);
    for (auto& r : dropped) {
      r->dropped_ = true;
      r->bookInfo()->setDownloadStatus(kDownloadFailed);
    }
    if (queue_) queue_->cancelAllOperations();
  }
  auto lib = library();
  for (auto& r : dropped) {
    // Running ones remove their file when they end.
    NSFileManager::defaultManager()->removeItemAtPath_error(r->tempPath(), nullptr);
    if (lib) lib->removeBook_withNotify_withDatabase(r->bookInfo(), false, nullptr);
  }
}

void LocalBookDownloadManager::cancelTransferWithBookInfo(const Ref<BookInfo>& book) {
  if (book) cancelDownloadForBook(book->bookID());
}

bool LocalBookDownloadManager::addTransferWithBookInfo(const Ref<BookInfo>& book) {
  if (!book) return false;
  addBookToDownloadQueueWithBookID_storeID(book->bookID(), book->cloudSpaceId());
  return downloadInfoForBook(book->bookID()) != nullptr;
}

void LocalBookDownloadManager::waitUntilIdle() {
  if (queue_) queue_->waitUntilAllOperationsAreFinished();
}
