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
