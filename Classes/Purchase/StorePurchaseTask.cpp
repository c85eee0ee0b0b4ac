#include "Classes/Purchase/Header/StorePurchaseTask.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Purchase/Header/DownloadManager.h"

Ref<StorePurchaseTask> StorePurchaseTask::initWithBookID_revision_contentType_title_coverURL_bookURL(
    const Ref<NSString>& bookID, const Ref<NSString>& revision, const Ref<NSString>& contentType,
    const Ref<NSString>& title, const Ref<NSString>& coverURL, const Ref<NSString>& bookURL) {
  NSObject::init();
  bookID_ = bookID;
  revision_ = revision;
  contentType_ = contentType;
  title_ = title;
  coverURL_ = coverURL;
  bookURL_ = bookURL;
  return self();
}

Ref<BookInfo> StorePurchaseTask::finishPurchase() {
  auto hub = AccountManager::sharedManager();
  auto lib = hub ? hub->bookManager() : nullptr;
  if (!lib || !bookID_ || bookID_->length() == 0) return nullptr;
  auto book = BookInfo::alloc()->init();
  book->setBookID(bookID_);
  book->setTitle(title_ ? title_ : NSString::string());
  book->setAuthor(NSString::string());
  book->setEditor(NSString::string());
  book->setCoverURL(coverURL_);
  book->setBookURL(bookURL_ ? bookURL_ : NSString::string());
  book->setOwner(NSString::string());
  book->setContentType(contentType_ ? contentType_ : NSString::string());
  book->setFormat(kBookFormatEPUB);
  book->setBookType(kBookTypeNormal);
  book->setDownloadStatus(kDownloadWaiting);
  book->setReadingProgress(-1);
  if (!lib->addStoreBookInfo(book)) return nullptr;
  if (auto queue = as<DownloadManager>(lib->downloadManager())) queue->addDownloadTaskByBookInfo(book);
  return book;
}

void StorePurchaseTask::completePurchase() {
  if (ended_) return;
  ended_ = true;
  finishPurchase();
  auto block = std::move(completionBlock_);
  cancelBlock_ = nullptr;
  completionBlock_ = nullptr;
  if (block) block();
}

void StorePurchaseTask::cancelPurchase() {
  if (ended_) return;
  ended_ = true;
  auto block = std::move(cancelBlock_);
  cancelBlock_ = nullptr;
  completionBlock_ = nullptr;
  if (block) block();
}

namespace {
std::mutex& StartedLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::vector<Ref<VelcoinPurchaseTask>>& Started() {
  static auto* v = new std::vector<Ref<VelcoinPurchaseTask>>;
  return *v;
}
}  // namespace

void VelcoinPurchaseTask::purchase() {
  std::lock_guard<std::mutex> hold(StartedLock());
  Started().push_back(std::static_pointer_cast<VelcoinPurchaseTask>(self()));
}

std::vector<Ref<VelcoinPurchaseTask>> VelcoinPurchaseTask::startedTasks() {
  std::lock_guard<std::mutex> hold(StartedLock());
  auto& all = Started();
  std::erase_if(all, [](const Ref<VelcoinPurchaseTask>& t) { return t->ended(); });
  return all;
}

void VelcoinPurchaseTask::clearStartedTasks() {
  std::lock_guard<std::mutex> hold(StartedLock());
  Started().clear();
}
