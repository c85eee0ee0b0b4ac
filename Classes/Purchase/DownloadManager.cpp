#include "Classes/Purchase/Header/DownloadManager.h"

#include "Classes/Server/Header/HTTPRequest_QVExtend.h"

#include <mutex>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Library/Header/AccountBookManagerHost.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/UIKit/Header/UIDevice.h"

namespace {

std::mutex gPromoterLock;
std::function<void()> gPromoter;

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

bool webURL(const Ref<NSString>& text) {
  auto url = text && text->length() ? NSURL::URLWithString(text) : nullptr;
  auto scheme = url ? url->scheme() : nullptr;
  if (!scheme || !url->host() || url->host()->length() == 0) return false;
  auto s = scheme->lowercaseString();
  return s->isEqualToString("http"_ns) || s->isEqualToString("https"_ns);
}

void removeIfThere(const Ref<NSString>& path) {
  auto fm = NSFileManager::defaultManager();
  if (path && fm->fileExistsAtPath(path)) fm->removeItemAtPath_error(path, nullptr);
}

long long fileSize(const Ref<NSString>& path) {
  auto attrs = path ? NSFileManager::defaultManager()->attributesOfItemAtPath_error(path, nullptr) : nullptr;
  auto n = attrs ? as<NSNumber>(attrs->objectForKey(NSFileSize)) : nullptr;
  return n ? n->longLongValue() : 0;
}

}  // namespace

void DownloadManager::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::bookManager, BookManager>([](const Ref<AccountManager>& hub) {
    BookManager::setHost(AccountBookManagerHost::alloc()->initWithAccountManager(hub));
    auto library = BookManager::new_();
    library->setDownloadManager(DownloadManager::alloc()->initWithBookManager(library));
    return library;
  });
}

void DownloadManager::setFontPromoter(std::function<void()> promoter) {
  std::lock_guard<std::mutex> hold(gPromoterLock);
  gPromoter = std::move(promoter);
}

Ref<DownloadManager> DownloadManager::initWithBookManager(const Ref<BookManager>& library) {
  NSObject::init();
  library_ = library;
  queuedBooks_ = NSMutableDictionary::dictionary();
  go();
  return std::static_pointer_cast<DownloadManager>(self());
}

DownloadManager::~DownloadManager() {
  if (!queuedBooks_) return;
  for (auto& t : tasks_) {
    t->request->setCompletionBlock(nullptr);
    t->request->setFailedBlock(nullptr);
    t->request->setDownloadProgressBlock(nullptr);
    t->request->cancel();
  }
  tasks_.clear();
  auto books = queuedBooks_->allValues();
  for (const id& o : *books) deleteTemporaryFileByBookInfo(as<BookInfo>(o));
}

// ----------------------------------------------------------------- paths

Ref<NSString> DownloadManager::generateBookPathByBookInfo(const Ref<BookInfo>& book) const {
  if (!book || !book->bookID() || book->bookID()->length() == 0) return nullptr;
  auto name = NSString::stringWithFormat("%@.%@", book->bookID(), book->filenameExt());
  // A name that leaves the folder is no download path.
  if (name->rangeOfString("/"_ns).location != NSNotFound) return nullptr;
  return Sandbox::confinedPath(NSTemporaryDirectory(), name);
}

Ref<NSString> DownloadManager::generateTemporaryBookPathByBookInfo(const Ref<BookInfo>& book) const {
  auto path = generateBookPathByBookInfo(book);
  return path ? path->stringByAppendingString(".download"_ns) : nullptr;
}

void DownloadManager::deleteTemporaryFile_andTemporayFile(const Ref<NSString>& path, const Ref<NSString>& temporary) {
  removeIfThere(path);
  removeIfThere(temporary);
}

void DownloadManager::deleteTemporaryFileByBookInfo(const Ref<BookInfo>& book) {
  deleteTemporaryFile_andTemporayFile(generateBookPathByBookInfo(book), generateTemporaryBookPathByBookInfo(book));
}

// ----------------------------------------------------------------- queue

Ref<BookInfo> DownloadManager::bookFor(long long index) const {
  auto lib = library_.lock();
  return lib ? lib->getBookinfoById(index) : nullptr;
}

Ref<NSArray> DownloadManager::bookInfos() const { return queuedBooks_ ? queuedBooks_->allValues() : NSArray::array(); }

bool DownloadManager::isExcutingDownloadForBookInfo(const Ref<BookInfo>& book) const {
  if (!book) return false;
  for (const auto& t : tasks_)
    if (t->index == book->index() && t->running) return true;
  return false;
}

void DownloadManager::setMaxConcurrentTaskCount(NSInteger n) {
  maxRunning_ = n < 1 ? 1 : n;
  pump();
}

void DownloadManager::go() {
  going_ = true;
  pump();
}

void DownloadManager::setSuspended(bool suspended) {
  suspended_ = suspended;
  pump();
}

void DownloadManager::post(const Ref<NSString>& name, const Ref<NSDictionary>& info) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, self(), info);
}

void DownloadManager::store(const Ref<BookInfo>& book) {
  if (auto lib = library_.lock()) lib->updateBookByIndex(lib->getBookIndexByBookInfo(book));
}

bool DownloadManager::addTransferWithBookInfo(const Ref<BookInfo>& book) {
  if (!book || !webURL(book->bookURL()) || !generateBookPathByBookInfo(book)) return false;
  addDownloadTaskByBookInfo(book);
  return true;
}

void DownloadManager::cancelTransferWithBookInfo(const Ref<BookInfo>& book) {
  cancelDownloadTaskByBookInfo(book);
  deleteTemporaryFileByBookInfo(book);
  onRemovingBook(book);
}

void DownloadManager::addDownloadTaskByBookInfo(const Ref<BookInfo>& book) {
  if (!book || !queuedBooks_) return;
  // One request per book: two would write one file.
  for (const auto& t : tasks_)
    if (t->index == book->index()) return;
  book->setNeedsCancel(false);
  // A store record kept without a format by an earlier run is an EPUB: the
  // file needs its extension to be read and moved into place.
  if (book->format() == kBookFormatUnknown && !book->isLocalBook()) {
    book->setFormat(kBookFormatEPUB);
    store(book);
  }
  auto path = generateBookPathByBookInfo(book);
  auto url = webURL(book->bookURL()) ? NSURL::URLWithString(book->bookURL()) : nullptr;
  if (!path || !url) {
    // Nothing can be fetched: the book fails at once.
    onBookDownloadFailed(book);
    post(DownloadManagerDidFailedDownloadNotification, NSDictionary::of({{kDownloadBookInfoKey, book}}));
    return;
  }
  auto task = std::make_shared<Task>();
  task->index = book->index();
  auto request = HTTPRequest::requestWithURL(url);
  // A sold book's file goes only to its buyer, whom the service's cookies
  // name (they go to the service's origin only).
  HTTPRequest_QVExtend::appendUserInfo(request);
  request->setDownloadDestinationPath(path);
  request->setTemporaryFileDownloadPath(generateTemporaryBookPathByBookInfo(book));
  request->setAllowResumeForFileDownloads(true);
  request->setTag(static_cast<NSInteger>(book->index()));
  task->request = request;
  Weak<DownloadManager> weak = std::static_pointer_cast<DownloadManager>(self());
  std::weak_ptr<Task> wt = task;
  request->setStartedBlock([weak, wt] {
    if (auto me = weak.lock())
      if (auto t = wt.lock()) me->onStarted(t);
  });
  request->setDownloadProgressBlock([weak, wt](uint64_t received, int64_t expected) {
    if (auto me = weak.lock())
      if (auto t = wt.lock()) me->onProgress(t, received, expected);
  });
  request->setCompletionBlock([weak, wt] {
    if (auto me = weak.lock())
      if (auto t = wt.lock()) me->onFinished(t);
  });
  request->setFailedBlock([weak, wt] {
    if (auto me = weak.lock())
      if (auto t = wt.lock()) me->onFailed(t, nullptr);
  });
  book->setDownloadStatus(kDownloadWaiting);
  post(DownloadManagerWillAddDownloadToQueueNotification, NSDictionary::of({{kDownloadBookInfoKey, book}}));
  queuedBooks_->setObject_forKey(book, book->bookID());
  tasks_.push_back(task);
  if (book->numberOfFailed() == 0) {
    std::function<void()> promoter;
    {
      std::lock_guard<std::mutex> hold(gPromoterLock);
      promoter = gPromoter;
    }
    if (promoter) promoter();
  }
  pump();
}

void DownloadManager::pump() {
  if (!going_ || suspended_) return;
  NSInteger running = 0;
  for (const auto& t : tasks_) running += t->running;
  for (size_t i = 0; i < tasks_.size() && running < maxRunning_; ++i) {
    auto t = tasks_[i];
    if (t->running) continue;
    t->running = true;
    ++running;
    startTask(t);
  }
}

void DownloadManager::startTask(const std::shared_ptr<Task>& task) {
  auto book = bookFor(task->index);
  if (book && !book->isResumeDownload() && fileSize(task->request->temporaryFileDownloadPath()) > 0)
    book->setIsResumeDownload(true);
  task->request->startAsynchronous();
}

void DownloadManager::drop(const std::shared_ptr<Task>& task) {
  std::erase(tasks_, task);
  pump();
}

void DownloadManager::onStarted(const std::shared_ptr<Task>& task) {
  auto book = bookFor(task->index);
  if (!book) return;
  task->started = true;
  onBookDownloadStarted(book);
  post(DownloadManagerDidStartDownloadNotification, NSDictionary::of({{kDownloadBookInfoKey, book}}));
}

void DownloadManager::onBookDownloadStarted(const Ref<BookInfo>& book) {
  book->setDownloadStatus(kDownloadDownloading);
  store(book);
  if (!book->isResumeDownload()) reportDownloadLog_isFinish(book, false);
}

void DownloadManager::warnLargeDownload(const Ref<BookInfo>& book, int64_t expected) {
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  if (!settings || !settings->shouldWarnDownloadLargeData(expected > kLargeDownloadBytes)) return;
  auto title = settings->downloadWifiOnly()
                   ? L("STRING_DOWNLOAD_HINT_NETWORK_CONDITION")
                   : NSString::stringWithFormat(L("STRING_DOWNLOAD_HINT_TITLE"),
                                                NSString_QvExtend::stringWithReadbleFileSize(kLargeDownloadBytes));
  Weak<DownloadManager> weak = std::static_pointer_cast<DownloadManager>(self());
  Weak<BookInfo> weakBook = book;
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      title, L("STRING_DOWNLOAD_HINT"), L("STRING_DOWNLOAD_CONTINUE"), NSArray::of({L("STRING_DOWNLOAD_CANCLE")}),
      [weak, weakBook](int32_t) {
        auto me = weak.lock();
        auto b = weakBook.lock();
        if (me && b) me->cancelDownloadTaskByBookInfo(b);
      },
      nullptr);
}

void DownloadManager::onProgress(const std::shared_ptr<Task>& task, uint64_t received, int64_t expected) {
  if (!task->warned) {
    task->warned = true;
    if (auto book = bookFor(task->index)) warnLargeDownload(book, expected);
  }
  uint64_t step = received > task->lastReceived ? received - task->lastReceived : 0;
  task->lastReceived = received;
  auto book = bookFor(task->index);
  if (!book) return;
  book->setNumberOfFailed(0);
  // Bytes kept from an earlier attempt count: a resumed book ends at 100 %.
  book->setLoadedBytes(static_cast<long long>(received));
  book->setTotalBytes(expected > 0 ? expected : 0);
  book->setDownloadStatus(kDownloadDownloading);
  post(DownloadManagerDidReceiveBytesNotification,
       NSDictionary::of({{kDownloadBookInfoKey, book},
                         {kDownloadReceiveBytesKey, box(static_cast<unsigned long long>(step))},
                         {kDownloadLoadedBytesKey, box(static_cast<unsigned long long>(received))},
                         {kDownloadTotalBytesKey, box(static_cast<unsigned long long>(expected > 0 ? expected : 0))}}));
}

void DownloadManager::onFinished(const std::shared_ptr<Task>& task) {
  auto request = task->request;
  drop(task);
  auto book = bookFor(task->index);
  if (!book) {
    deleteTemporaryFile_andTemporayFile(request->downloadDestinationPath(), request->temporaryFileDownloadPath());
    return;
  }
  if (onBookDownloadFinished(book, request->downloadDestinationPath()))
    post(DownloadManagerDidFinishDownloadNotification, NSDictionary::of({{kDownloadBookInfoKey, book}}));
}

bool DownloadManager::onBookDownloadFinished(const Ref<BookInfo>& book, const Ref<NSString>& path) {
  auto lib = library_.lock();
  auto bookID = lib ? lib->updateBookInfo_byBookWrapper(book, path) : nullptr;
  auto finalPath = bookID && bookID->length() ? BookManager::host()->bookDataFile(bookID, book->filenameExt()) : nullptr;
  if (!finalPath) {
    onBookDownloadFailed(book);
    post(DownloadManagerDidFailedDownloadNotification, NSDictionary::of({{kDownloadBookInfoKey, book}}));
    return false;
  }
  store(book);
  QVUtility::createDirectoryForFile(finalPath);
  removeIfThere(finalPath);
  auto fm = NSFileManager::defaultManager();
  if (!fm->moveItemAtPath_toPath_error(path, finalPath, nullptr)) {
    // A file that did not reach its place is no download.
    book->setDownloadStatus(kDownloadFailed);
    store(book);
    post(DownloadManagerDidFailedDownloadNotification, NSDictionary::of({{kDownloadBookInfoKey, book}}));
    return false;
  }
  if (!book->isLocalBook()) reportDownloadLog_isFinish(book, true);
  return true;
}

void DownloadManager::onFailed(const std::shared_ptr<Task>& task, const Ref<NSError>& cancelError) {
  auto request = task->request;
  drop(task);
  auto book = bookFor(task->index);
  if (!book) {
    deleteTemporaryFile_andTemporayFile(request->downloadDestinationPath(), request->temporaryFileDownloadPath());
    return;
  }
  // A suspended book waits for resumeAllSuspendedTasks.
  if (book->downloadStatus() == kDownloadSuspended) return;
  if (book->numberOfFailed() >= kMaxFailures) {
    onBookDownloadFailed(book);
    auto info = NSMutableDictionary::dictionary();
    info->setObject_forKey(book, kDownloadBookInfoKey);
    auto error = request->error() ? request->error() : cancelError;
    if (error) info->setObject_forKey(error, kDownloadErrorKey);
    post(DownloadManagerDidFailedDownloadNotification, info);
    return;
  }
  book->setNumberOfFailed(book->numberOfFailed() + 1);
  Weak<DownloadManager> weak = std::static_pointer_cast<DownloadManager>(self());
  RunLoop::main().schedule(kRetryDelay, [weak, book] {
    if (auto me = weak.lock()) me->addDownloadTaskByBookInfo(book);
  });
}

void DownloadManager::onBookDownloadFailed(const Ref<BookInfo>& book) {
  book->setDownloadStatus(book->isCancelled() ? kDownloadPaused : kDownloadFailed);
  book->setNumberOfFailed(0);
  if (book->needsCancel()) book->setDownloadStatus(kDownloadNotStarted);
  store(book);
}

// ---------------------------------------------------------------- cancel

void DownloadManager::cancelDownloadTaskByBookInfo(const Ref<BookInfo>& book) {
  if (!book) return;
  for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
    auto t = *it;
    if (t->index != book->index()) continue;
    book->setIsCancelled(true);
    book->setNumberOfFailed(kMaxFailures);
    if (t->running) {
      // Ends through the failure path, without a retry.
      t->request->cancel();
      onFailed(t, NSError::errorWithDomain_code_description(NSURLErrorDomain, NSURLErrorCancelled,
                                                            "the download was cancelled"_ns));
    } else {
      tasks_.erase(it);
      onBookDownloadFailed(book);
      post(DownloadManagerDidFailedDownloadNotification, NSDictionary::of({{kDownloadBookInfoKey, book}}));
    }
    return;
  }
  book->setIsCancelled(true);
  book->setNumberOfFailed(kMaxFailures);
  book->setDownloadStatus(kDownloadNotStarted);
}

void DownloadManager::onRemovingBook(const Ref<BookInfo>& book) {
  if (book && book->bookID() && queuedBooks_) queuedBooks_->removeObjectForKey(book->bookID());
}

void DownloadManager::cancelAllTasks() {
  auto books = bookInfos();
  for (const id& o : *books) as<BookInfo>(o)->setNumberOfFailed(kMaxFailures);
  auto running = tasks_;
  tasks_.clear();
  for (auto& t : running) {
    t->request->setFailedBlock(nullptr);
    t->request->cancel();
  }
  for (const id& o : *books) deleteTemporaryFileByBookInfo(as<BookInfo>(o));
}

void DownloadManager::suspendAllTasks() {
  auto books = bookInfos();
  for (const id& o : *books) {
    auto b = as<BookInfo>(o);
    if (b->downloadStatus() == kDownloadWaiting || b->downloadStatus() == kDownloadDownloading) {
      b->setDownloadStatus(kDownloadSuspended);
      store(b);
    }
  }
  auto all = tasks_;
  tasks_.clear();
  for (auto& t : all) {
    t->request->setFailedBlock(nullptr);
    t->request->setCompletionBlock(nullptr);
    t->request->cancel();
  }
}

void DownloadManager::resumeDownloadsAtLaunch() {
  auto lib = library_.lock();
  auto books = lib ? lib->allBookInfos() : NSArray::array();
  for (const id& o : *books) {
    auto b = as<BookInfo>(o);
    if (b->isLocalBook() || b->isFictionBook()) continue;
    NSInteger s = b->downloadStatus();
    if (s == kDownloadWaiting || s == kDownloadDownloading || s == kDownloadSuspended) addDownloadTaskByBookInfo(b);
  }
}

void DownloadManager::resumeAllSuspendedTasks() {
  auto books = bookInfos();
  for (const id& o : *books)
    if (auto b = as<BookInfo>(o); b->downloadStatus() == kDownloadSuspended) addDownloadTaskByBookInfo(b);
}

// ---------------------------------------------------------------- report

NSInteger DownloadManager::channelCode(const Ref<NSString>& channelName) {
  static const std::pair<const char*, NSInteger> kChannels[] = {
      {"search", 1},          {"recommend", 101}, {"discount", 201}, {"rank", 301},  {"category", 401},
      {"review_timeline", 1001}, {"favorite", 1002}, {"personal", 1003}, {"feeds", 1004},
  };
  if (!channelName) return 0;
  std::string name = channelName->utf8();
  for (const auto& [n, code] : kChannels)
    if (name == n) return code;
  return 0;
}

Ref<NSDictionary> DownloadManager::downloadReport(const Ref<BookInfo>& book, bool isFinish) const {
  NSInteger kind = 0;
  if (!book->contentType() || book->contentType()->length() == 0) kind = 100;
  else if (book->isTrialBook() || book->isRecommendedBook()) kind = 3;
  else if (book->isUpgradeDownload()) kind = 99;
  else if (book->isFreeBook()) kind = 1;
  else if (book->isPaidBook()) kind = 2;
  auto title = book->title() ? book->title()->stringByTrimmingCharactersInSet(
                                   NSCharacterSet::whitespaceAndNewlineCharacterSet())
                             : NSString::string();
  auto hub = AccountManager::sharedManager();
  auto account = hub ? hub->accountSetting() : nullptr;
  auto user = account ? account->userEmailOrEmpty() : nullptr;
  auto version = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"_ns));
  long long seconds = static_cast<long long>(NSDate::date()->timeIntervalSince1970());
  return NSDictionary::of({
      {"t"_ns, "download"_ns},
      {"v"_ns, box(1)},
      {"k"_ns, version ? version : NSString::string()},
      {"d"_ns, box(UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad ? 100 : 1)},
      {"s"_ns, box(isFinish ? 1 : 0)},
      {"c"_ns, box(static_cast<long long>(channelCode(book->channelName())))},
      {"r"_ns, NSString::string()},
      {"o"_ns, box(static_cast<long long>(kind))},
      {"b"_ns, title},
      {"bi"_ns, book->bookID() ? book->bookID() : NSString::string()},
      {"x"_ns, box(seconds * 1000)},
      {"u"_ns, user ? user : NSString::string()},
  });
}

void DownloadManager::reportDownloadLog_isFinish(const Ref<BookInfo>& book, bool isFinish) {
  auto root = QVServerURL::sharedInstance()->logAPI();
  // The device's setting, else the bundle's.
  auto salt = NSUserDefaults::standardUserDefaults()->stringForKey(kDownloadReportSaltInfoKey);
  if (!salt) salt = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey(kDownloadReportSaltInfoKey));
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(downloadReport(book, isFinish), 0, nullptr);
  if (!root || !json) return;
  auto text = NSString::alloc()->initWithData_encoding(json, NSUTF8StringEncoding);
  auto sign = NSString_QvExtend::qvMD5String(text->stringByAppendingString(salt ? salt : NSString::string()));
  auto url = NSURL::URLWithString(NSString::stringWithFormat("%@?sign=%@", root, sign));
  if (!url) return;
  auto request = HTTPRequest::requestWithURL(url);
  request->setRequestMethod("POST"_ns);
  request->addRequestHeader_value("Content-Type"_ns, "application/json; charset=utf-8"_ns);
  request->setPostBody(json);
  request->startAsynchronous();
}
