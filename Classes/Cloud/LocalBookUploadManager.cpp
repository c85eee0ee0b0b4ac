#include "Classes/Cloud/Header/LocalBookUploadManager.h"

#include <algorithm>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Cloud/Header/BloxWrapper.h"
#include "Classes/Cloud/CloudQueueSupport.h"
#include "Classes/Server/Header/VelkanPassport.h"

namespace {

std::atomic<double> gLastProgressPost{-1e18};

Ref<NSString> Str(const Ref<NSString>& s) { return s ? s : NSString::string(); }

}  // namespace

double LocalBookUploadLastProgressPost() { return gLastProgressPost.load(); }

Ref<LocalBookUploadInfo> LocalBookUploadInfo::initWithBookID_bookManager(const Ref<NSString>& bookID,
                                                                         const Ref<BookManager>& library) {
  auto book = library && bookID ? library->getBookInfoByBookID(bookID) : nullptr;
  if (!book || !book->isLocalBook()) return nullptr;
  bookID_ = NSString::stringWithString(bookID);
  filename_ = Str(book->bookURL());
  book_ = book;
  book->setUploadStatus(kUploadWaiting);
  auto path = AccountManager::localBookDataFileForName(filename_);
  totalSize_ = static_cast<double>(cloud_queue::FileSize(path));
  return self();
}

Ref<LocalBookUploadManager> LocalBookUploadManager::initWithAccountManager_bookManager(
    const Ref<AccountManager>& hub, const Ref<BookManager>& library) {
  queue_ = NSOperationQueue::alloc()->init();
  queue_->setMaxConcurrentOperationCount(2);
  queue_->setName("LocalBookUpload"_ns);
  accountManager_ = hub;
  library_ = library;
  Weak<LocalBookUploadManager> weak = self();
  logoutObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kSorvelAccountLogoutFinishNotification, nullptr, NSOperationQueue::mainQueue(), [weak](const Ref<NSNotification>&) {
        if (auto me = weak.lock()) me->cancelAllFiles();
      });
  if (hub && hub->isLoggedIn() && hub->accountSetting() && hub->accountSetting()->isVkAccount())
    loadFromConfigWithBookManager(library);
  return self();
}

LocalBookUploadManager::~LocalBookUploadManager() {
  if (logoutObserver_) NSNotificationCenter::defaultCenter()->removeObserver(logoutObserver_);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto& r : queueInfo_) r->setStatus(kUploadPaused);
  if (queue_) queue_->cancelAllOperations();
}

void LocalBookUploadManager::post(const Ref<NSString>& name, const Ref<NSDictionary>& info) {
  Ref<LocalBookUploadManager> me = std::static_pointer_cast<LocalBookUploadManager>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [me, name, info] {
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, me, info);
  });
}

void LocalBookUploadManager::postChange(bool finished) {
  post(kCloudShelfUploadChange, NSDictionary::of({{"TotalCountChange"_ns, box(finished)}}));
}

void LocalBookUploadManager::postFile(const Ref<LocalBookUploadInfo>& r, const Ref<NSString>& storeID) {
  post(kCloudShelfUploadedFile, NSDictionary::of({{"book_id"_ns, r->bookID()},
                                                  {"id"_ns, Str(storeID)},
                                                  {"name"_ns, r->filename()},
                                                  {"size"_ns, box(r->totalSize())},
                                                  {"status"_ns, box(static_cast<int>(r->status()))}}));
}

Ref<LocalBookUploadInfo> LocalBookUploadManager::uploadInfoForBook(const Ref<NSString>& bookID) const {
  if (!bookID) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const auto& r : queueInfo_)
    if (r->bookID()->isEqualToString(bookID)) return r;
  return nullptr;
}

bool LocalBookUploadManager::hasBook(const Ref<NSString>& bookID) const { return uploadInfoForBook(bookID) != nullptr; }

NSUInteger LocalBookUploadManager::uploadTaskCount() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return queueInfo_.size();
}

Ref<NSArray> LocalBookUploadManager::uploadTasks() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto out = NSMutableArray::array();
  for (const auto& r : queueInfo_) out->addObject(r);
  return out;
}

void LocalBookUploadManager::enqueueLocked(const Ref<NSString>& bookID) {
  if (!queue_) return;
  Weak<LocalBookUploadManager> weak = std::static_pointer_cast<LocalBookUploadManager>(shared_from_this());
  auto id = NSString::stringWithString(bookID);
  queue_->addOperationWithBlock([weak, id] {
    if (auto me = weak.lock()) me->uploadFileForBookID(id);
  });
}

void LocalBookUploadManager::addBookToUploadQueue_paused(const Ref<NSString>& bookID, bool paused) {
  if (!bookID || bookID->length() == 0) return;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (hasBook(bookID)) return;
    auto hub = accountManager_.lock();
    auto library = hub ? hub->bookManager() : library_.lock();
    auto record = LocalBookUploadInfo::alloc()->initWithBookID_bookManager(bookID, library);
    if (!record) return;
    queueInfo_.push_back(record);
    if (paused) {
      record->setStatus(kUploadPaused);
      if (record->book_) record->book_->setUploadStatus(kUploadPaused);
    } else {
      enqueueLocked(bookID);
    }
  }
  postChange(false);
  saveToConfig();
}

void LocalBookUploadManager::pauseUploadForBook(const Ref<NSString>& bookID) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto r = uploadInfoForBook(bookID);
    if (!r) return;
    r->setStatus(kUploadPaused);
    if (r->book_) r->book_->setUploadStatus(kUploadPaused);
  }
  saveToConfig();
}

void LocalBookUploadManager::resumeUploadForBook(const Ref<NSString>& bookID) {
  bool queued = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (auto r = uploadInfoForBook(bookID)) {
      r->setStatus(kUploadWaiting);
      if (r->book_) r->book_->setUploadStatus(kUploadWaiting);
      enqueueLocked(bookID);
      queued = true;
    }
  }
  if (queued)
    saveToConfig();
  else
    addBookToUploadQueue_paused(bookID, false);
}

void LocalBookUploadManager::cancelUploadForBook(const Ref<NSString>& bookID) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto r = uploadInfoForBook(bookID);
    if (!r) return;
    r->setStatus(kUploadPaused);
    if (r->book_) r->book_->setUploadStatus(kUploadNoTask);
    postFile(r, nullptr);
    queueInfo_.erase(std::find(queueInfo_.begin(), queueInfo_.end(), r));
  }
  postChange(false);
  saveToConfig();
}

void LocalBookUploadManager::suspendAllTasks() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& r : queueInfo_)
      if (r->status() == kUploadWaiting || r->status() == kUploadUploading) r->setStatus(kUploadSuspended);
    if (queue_) queue_->cancelAllOperations();
  }
  saveToConfig();
}

void LocalBookUploadManager::resumeAllSuspendedTasks() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& r : queueInfo_)
      if (r->status() == kUploadSuspended) {
        r->setStatus(kUploadWaiting);
        enqueueLocked(r->bookID());
      }
  }
  saveToConfig();
}

void LocalBookUploadManager::cancelAllFiles() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& r : queueInfo_) {
      r->setStatus(kUploadPaused);
      if (r->book_) r->book_->setUploadStatus(kUploadNoTask);
    }
    queueInfo_.clear();
    if (queue_) queue_->cancelAllOperations();
  }
  postChange(false);
  saveToConfig();
}

void LocalBookUploadManager::cancelTransferWithBookInfo(const Ref<BookInfo>& book) {
  if (book) cancelUploadForBook(book->bookID());
}

bool LocalBookUploadManager::addTransferWithBookInfo(const Ref<BookInfo>& book) {
  if (!book) return false;
  addBookToUploadQueue_paused(book->bookID(), false);
  return hasBook(book->bookID());
}

void LocalBookUploadManager::warnIfNeeded(const Ref<LocalBookUploadInfo>& r, double total) {
  auto hub = accountManager_.lock();
  auto settings = hub ? hub->userSetting() : nullptr;
  if (!settings || !settings->shouldWarnDownloadLargeData(total > kLargeTransferBytes)) return;
  bool wifiOnly = settings->downloadWifiOnly();
  Weak<LocalBookUploadManager> weak = std::static_pointer_cast<LocalBookUploadManager>(shared_from_this());
  auto bookID = r->bookID();
  dispatch_async(dispatch_get_main_queue(), [weak, bookID, wifiOnly] {
    auto title = wifiOnly ? NSLocalizedString("STRING_DOWNLOAD_HINT_NETWORK_CONDITION"_ns, nullptr)
                          : NSString::stringWithFormat(NSLocalizedString("STRING_DOWNLOAD_HINT_TITLE"_ns, nullptr),
                                                       NSString_QvExtend::stringWithReadbleFileSize(kLargeTransferBytes));
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
        title, NSLocalizedString("STRING_UPLOAD_HINT"_ns, nullptr), NSLocalizedString("STRING_UPLOAD_CONTINUE"_ns, nullptr),
        NSArray::of({NSLocalizedString("STRING_UPLOAD_CANCLE"_ns, nullptr)}),
        [weak, bookID](int32_t) {
          if (auto me = weak.lock()) me->pauseUploadForBook(bookID);
        },
        nullptr);
  });
}

void LocalBookUploadManager::uploadFileForBookID(const Ref<NSString>& bookID) {
  Ref<LocalBookUploadInfo> r;
  std::string key = bookID ? bookID->utf8() : "";
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    r = uploadInfoForBook(bookID);
    if (!r || r->status() == kUploadPaused || r->status() == kUploadSuspended) return;
    // One transfer per book: a second operation leaves it to the running one.
    if (std::find(running_.begin(), running_.end(), key) != running_.end()) return;
    running_.push_back(key);
    r->setStatus(kUploadUploading);
    if (r->book_) r->book_->setUploadStatus(kUploadUploading);
    // Announced under the lock: a pause coming in between would make the
    // start's notice say "paused".
    postFile(r, nullptr);
  }
  auto path = AccountManager::localBookDataFileForName(r->filename());
  bool first = true;
  Weak<LocalBookUploadManager> weak = std::static_pointer_cast<LocalBookUploadManager>(shared_from_this());
  Ref<NSString> storeID;
  bool ok = path && BloxWrapper::sharedBlox()->uploadFileAtPath_progressBlock_cancelBlock_storeID(
                        path,
                        [this, r, weak, &first](double current, double total, double speed) {
                          auto me = weak.lock();
                          if (!me) return;
                          if (first) {
                            first = false;
                            warnIfNeeded(r, total);
                          }
                          r->setProgress(current, total, speed);
                          double now = RunLoop::main().now();
                          double last = gLastProgressPost.load();
                          if (now - last >= kProgressNoticeSeconds &&
                              gLastProgressPost.compare_exchange_strong(last, now))
                            post(kCloudShelfUploadingProgress,
                                 NSDictionary::of({{"book_id"_ns, r->bookID()},
                                                   {"id"_ns, NSString::string()},
                                                   {"name"_ns, r->filename()},
                                                   {"size"_ns, box(r->totalSize())},
                                                   {"current_size"_ns, box(r->currentSize())},
                                                   {"speed"_ns, box(r->speed())}}));
                        },
                        [r] { return r->status() == kUploadPaused; }, &storeID);
  bool requeue = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    running_.erase(std::find(running_.begin(), running_.end(), key));
    bool inTable = std::find(queueInfo_.begin(), queueInfo_.end(), r) != queueInfo_.end();
    if (ok) {
      r->setStatus(kUploadFinished);
      if (r->book_) {
        r->book_->setUploadStatus(kUploadFinished);
        // The library hears of the new cloud copy at the next cloud-space refresh.
      }
      if (inTable) queueInfo_.erase(std::find(queueInfo_.begin(), queueInfo_.end(), r));
    } else {
      if (r->status() != kUploadPaused && r->status() != kUploadSuspended) {
        // Resumed while it was stopping: it goes again.
        if (r->status() == kUploadWaiting && inTable) requeue = true;
        else r->setStatus(kUploadFailed);
      }
      if (r->book_ && r->status() == kUploadFailed) r->book_->setUploadStatus(kUploadFailed);
    }
    if (requeue) {
      enqueueLocked(bookID);
    } else {
      // The end's notice carries the status it ended with.
      postChange(ok);
      postFile(r, ok ? Str(storeID) : nullptr);
    }
  }
  if (requeue) return;
  saveToConfig();
}

void LocalBookUploadManager::saveToConfig() {
  auto saved = NSMutableDictionary::dictionary();
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const auto& r : queueInfo_)
      saved->setObject_forKey(NSDictionary::of({{"status"_ns, box(static_cast<int>(r->status()))}}), r->bookID());
  }
  auto path = AccountManager::uploadListFile();
  if (!path) return;
  QVUtility::createDirectoryForFile(path);
  saved->writeToFile_atomically(path, true);
}

void LocalBookUploadManager::loadFromConfigWithBookManager(const Ref<BookManager>& library) {
  auto saved = cloud_queue::ReadUploadList(AccountManager::uploadListFile());
  if (!saved) return;
  Weak<LocalBookUploadManager> weak = std::static_pointer_cast<LocalBookUploadManager>(shared_from_this());
  Weak<BookManager> weakLibrary = library;
  VelkanPassport::defaultPassport()->asyncDrvBooksDirID([weak, weakLibrary, saved](const Ref<NSString>&) {
    auto me = weak.lock();
    auto lib = weakLibrary.lock();
    if (!me || !lib) return;
    {
      std::lock_guard<std::recursive_mutex> lock(me->mutex_);
      for (const auto& [bookID, status] : *saved) {
        if (me->hasBook(bookID)) return;  // restored already: nothing posted
        auto r = LocalBookUploadInfo::alloc()->initWithBookID_bookManager(bookID, lib);
        if (!r) continue;
        if (status == kUploadWaiting || status == kUploadUploading || status == kUploadSuspended) {
          r->setStatus(kUploadWaiting);
          me->queueInfo_.push_back(r);
          me->enqueueLocked(bookID);
        } else if (status == kUploadPaused || status == kUploadFailed) {
          r->setStatus(static_cast<int32_t>(status));
          if (r->book_) r->book_->setUploadStatus(status);
          me->queueInfo_.push_back(r);
        } else if (r->book_) {
          r->book_->setUploadStatus(kUploadNoTask);
        }
      }
    }
    me->postChange(false);
  });
}

void LocalBookUploadManager::waitUntilIdle() {
  if (queue_) queue_->waitUntilAllOperationsAreFinished();
}
