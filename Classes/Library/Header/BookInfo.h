// The record of one book: a row of the book database plus the run-time
// state of its download, upload and cloud copies. The library keeps one
// record object per book, so records compare by identity.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

class UIImage;

// Book file formats.
constexpr NSInteger kBookFormatUnknown = 0;
constexpr NSInteger kBookFormatTXT = 1;
constexpr NSInteger kBookFormatPDF = 2;
constexpr NSInteger kBookFormatEPUB = 3;

// Book types.
constexpr NSInteger kBookTypeNormal = 1;
constexpr NSInteger kBookTypeFiction = 2;
constexpr NSInteger kBookTypeComic = 3;

// Download status.
constexpr NSInteger kDownloadNotStarted = 0;
constexpr NSInteger kDownloadWaiting = 1;
constexpr NSInteger kDownloadDownloading = 2;
constexpr NSInteger kDownloadPaused = 3;
constexpr NSInteger kDownloadFailed = 4;
constexpr NSInteger kDownloadFinished = 5;
constexpr NSInteger kDownloadUpdatable = 6;
constexpr NSInteger kDownloadSuspended = 7;

// Upload status (to the user's cloud space).
constexpr NSInteger kUploadWaiting = 0;
constexpr NSInteger kUploadUploading = 1;
constexpr NSInteger kUploadPaused = 2;
constexpr NSInteger kUploadFailed = 3;
constexpr NSInteger kUploadFinished = 4;
constexpr NSInteger kUploadSuspended = 5;
constexpr NSInteger kUploadNoTask = 6;

// Cloud status bits.
constexpr NSInteger kCloudStatusLocalCopy = 0x01;
constexpr NSInteger kCloudStatusCloudSpace = 0x02;
constexpr NSInteger kCloudStatusPurchased = 0x04;
constexpr NSInteger kCloudStatusCloudShelf = 0x10;

// Posted on the main queue when a book with a cloud-shelf record changed;
// user info "BookInfo" (the record) and "Operation" (the code).
inline constexpr NSConstantString kSorvelBookOperationNotification{
    "kSorvelBookOperationNotification"};
inline constexpr NSConstantString kBookOperationInfoKeyBookInfo{"BookInfo"};
inline constexpr NSConstantString kBookOperationInfoKeyOperation{"Operation"};

class BookInfo : public NSObject {
  NS_CLASS(BookInfo, NSObject)
 public:
  Ref<BookInfo> init();

  // The format of a file name or path by its extension, any case: 3 "epub",
  // 1 "txt", 2 "pdf", 0 anything else.
  static NSInteger fileFormatFromFilename(const Ref<NSString>& name);
  // "yyyy-MM-dd HH:mm:ss" in the device's time zone; nil for nil.
  static Ref<NSString> shortStringFromDate(const Ref<NSDate>& date);
  // That form read back; now for an empty or nil text, nil for other text.
  static Ref<NSDate> dateFromString(const Ref<NSString>& text);

  // The row id of the book database (0 before the record is stored).
  long long index() const { return index_; }
  void setIndex(long long v) { index_ = v; }
  Ref<NSString> bookID() const { return bookID_; }
  void setBookID(const Ref<NSString>& v) { bookID_ = v; }
  Ref<NSString> title() const { return title_; }
  void setTitle(const Ref<NSString>& v) { title_ = v; }
  Ref<NSString> author() const { return author_; }
  void setAuthor(const Ref<NSString>& v) { author_ = v; }
  Ref<NSString> editor() const { return editor_; }
  void setEditor(const Ref<NSString>& v) { editor_ = v; }
  // The book's file name (in Documents for a side-loaded book).
  Ref<NSString> bookURL() const { return bookURL_; }
  void setBookURL(const Ref<NSString>& v) { bookURL_ = v; }
  // The store's cover URL; nil when there is none.
  Ref<NSString> coverURL() const { return coverURL_; }
  void setCoverURL(const Ref<NSString>& v) { coverURL_ = v; }
  // The account a store book belongs to; empty for a side-loaded book.
  Ref<NSString> owner() const { return owner_; }
  void setOwner(const Ref<NSString>& v) { owner_ = v; }
  // "full", "trial" or "recommended" for a store book; empty when imported.
  Ref<NSString> contentType() const { return contentType_; }
  void setContentType(const Ref<NSString>& v) { contentType_ = v; }
  NSInteger format() const { return format_; }
  void setFormat(NSInteger v) { format_ = v; }
  NSInteger bookType() const { return bookType_; }
  void setBookType(NSInteger v) { bookType_ = v; }
  // 0: in no group.
  long long bookGroupId() const { return bookGroupId_; }
  void setBookGroupId(long long v) { bookGroupId_ = v; }
  // The larger comes first on the shelf.
  long long sortedIndex() const { return sortedIndex_; }
  void setSortedIndex(long long v) { sortedIndex_ = v; }
  NSInteger downloadStatus() const { return downloadStatus_; }
  // 5 and 6 also mark the local copy in the cloud status.
  void setDownloadStatus(NSInteger v);
  long long loadedBytes() const { return loadedBytes_; }
  void setLoadedBytes(long long v) { loadedBytes_ = v; }
  long long totalBytes() const { return totalBytes_; }
  void setTotalBytes(long long v) { totalBytes_ = v; }
  // 6 (no upload task) in a new record.
  NSInteger uploadStatus() const { return uploadStatus_; }
  void setUploadStatus(NSInteger v) { uploadStatus_ = v; }
  NSInteger cloudStatus() const { return cloudStatus_; }
  void setCloudStatus(NSInteger v) { cloudStatus_ = v; }
  // Per cent; negative (-1 in a new record) when never opened.
  NSInteger readingProgress() const { return readingProgress_; }
  void setReadingProgress(NSInteger v) { readingProgress_ = v; }
  NSInteger numberOfNewChapters() const { return numberOfNewChapters_; }
  void setNumberOfNewChapters(NSInteger v) { numberOfNewChapters_ = v; }
  bool notAutoUpload() const { return notAutoUpload_; }
  void setNotAutoUpload(bool v) { notAutoUpload_ = v; }
  bool needsCancel() const { return needsCancel_; }
  void setNeedsCancel(bool v) { needsCancel_ = v; }
  bool isVerticalWritingMode() const { return verticalWritingMode_; }
  void setVerticalWritingMode(bool v) { verticalWritingMode_ = v; }
  bool notOnShelf() const { return notOnShelf_; }
  void setNotOnShelf(bool v) { notOnShelf_ = v; }
  // When the book was last read, nil when it has not been.
  Ref<NSDate> lastReadTime() const { return lastReadTime_; }
  void setLastReadTime(const Ref<NSDate>& v) { lastReadTime_ = v; }
  // The cloud-shelf record of the book, nil when it has none.
  Ref<NSDictionary> cloudData() const { return cloudData_; }
  void setCloudData(const Ref<NSDictionary>& v) { cloudData_ = v; }
  // The id of the book's file in the user's cloud storage.
  Ref<NSString> cloudSpaceId() const { return cloudSpaceId_; }
  void setCloudSpaceId(const Ref<NSString>& v) { cloudSpaceId_ = v; }
  // Districts the book is sold in; empty: everywhere.
  Ref<NSArray> supportDistricts() const { return districts_; }
  void setSupportDistrictByString(const Ref<NSString>& newlineSeparated);
  Ref<NSString> supportDistrictString() const;

  bool supportDistrict(const Ref<NSString>& district) const;
  bool isFictionBook() const { return bookType_ == kBookTypeFiction; }
  bool isLocalBook() const;
  bool isLocalBookOnly() const;
  bool isTrialBook() const;
  bool isRecommendedBook() const;
  bool isCloudOnly() const;
  bool usingDefaultCover() const;
  bool canUpload() const;
  // "txt", "pdf", "epub", or "" by format.
  Ref<NSString> filenameExt() const;
  // The author, else the editor, else "".
  Ref<NSString> authorForSort() const;
  // "m" on a tablet, "t" on a phone; "m" for a recommended book offline.
  Ref<NSString> getCoverSpec() const;
  // The bundle picture of the format's cover.
  Ref<UIImage> defaultCover() const;
  // Filter 1: only books with download status 1 to 6; any other: all.
  bool satisfy(NSInteger statusFilter) const;
  bool matchKeyword(const Ref<NSString>& keyword) const;
  // Announces a shelf operation of a book with a cloud-shelf record.
  void recordOperation(NSInteger operation);

  Ref<NSString> description() const override;

  // What a store purchase and its download carry; kept in memory only (the
  // purchased list holds the revision and order of a bought book).
  Ref<NSString> revision() const { return revision_; }
  void setRevision(const Ref<NSString>& v) { revision_ = v; }
  Ref<NSString> orderID() const { return orderID_; }
  void setOrderID(const Ref<NSString>& v) { orderID_ = v; }
  Ref<NSString> channelName() const { return channelName_; }
  void setChannelName(const Ref<NSString>& v) { channelName_ = v; }
  bool isUpgradeDownload() const { return upgradeDownload_; }
  void setIsUpgradeDownload(bool v) { upgradeDownload_ = v; }
  bool isPaidBook() const { return paidBook_; }
  void setIsPaidBook(bool v) { paidBook_ = v; }
  bool isFreeBook() const { return freeBook_; }
  void setIsFreeBook(bool v) { freeBook_ = v; }
  // Failed attempts in a row of the download; 5 stops retries.
  long long numberOfFailed() const { return numberOfFailed_; }
  void setNumberOfFailed(long long v) { numberOfFailed_ = v; }
  bool isCancelled() const { return cancelled_; }
  void setIsCancelled(bool v) { cancelled_ = v; }
  // The download continues a partial file.
  bool isResumeDownload() const { return resumeDownload_; }
  void setIsResumeDownload(bool v) { resumeDownload_ = v; }

 private:
  Ref<NSString> revision_, orderID_, channelName_;
  bool upgradeDownload_ = false, paidBook_ = false, freeBook_ = false;
  long long numberOfFailed_ = 0;
  bool cancelled_ = false, resumeDownload_ = false;
  long long index_ = 0;
  Ref<NSString> bookID_;
  Ref<NSString> title_;
  Ref<NSString> author_;
  Ref<NSString> editor_;
  Ref<NSString> bookURL_;
  Ref<NSString> coverURL_;
  Ref<NSString> owner_;
  Ref<NSString> contentType_;
  NSInteger format_ = kBookFormatUnknown;
  NSInteger bookType_ = kBookTypeNormal;
  long long bookGroupId_ = 0;
  long long sortedIndex_ = 0;
  NSInteger downloadStatus_ = kDownloadNotStarted;
  long long loadedBytes_ = 0;
  long long totalBytes_ = 0;
  NSInteger uploadStatus_ = kUploadNoTask;
  NSInteger cloudStatus_ = 0;
  NSInteger readingProgress_ = -1;
  NSInteger numberOfNewChapters_ = 0;
  bool notAutoUpload_ = false;
  bool needsCancel_ = false;
  bool verticalWritingMode_ = false;
  bool notOnShelf_ = false;
  Ref<NSDate> lastReadTime_;
  Ref<NSDictionary> cloudData_;
  Ref<NSString> cloudSpaceId_;
  Ref<NSArray> districts_;
};
