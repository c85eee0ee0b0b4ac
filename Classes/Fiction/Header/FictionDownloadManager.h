// The serial chapter download queue: asks the store for a chapter's file
// link, downloads the file into the temporary folder through at most four
// transfers at once, retries a failed transfer five times 3 s apart and
// tells each step by notification. The library's side moves a finished
// file into the serial's folder (moveFinishedChapter).
//
// The queue and its chapters live on the main thread; queuing from another
// thread hands over to it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Foundation/Header/NSURL.h"
#include "Platform/Net/Header/HTTPRequest.h"

inline constexpr NSConstantString FictionChapterWillAddDownloadToQueueNotification{"FictionChapterWillAddDownloadToQueueNotification"};
inline constexpr NSConstantString FictionChapterDidStartDownloadNotification{"FictionChapterDidStartDownloadNotification"};
inline constexpr NSConstantString FictionChapterDidFinishDownloadNotification{"FictionChapterDidFinishDownloadNotification"};
inline constexpr NSConstantString FictionChapterDidFailedDownloadNotification{"FictionChapterDidFailedDownloadNotification"};
inline constexpr NSConstantString FictionChapterGetUrlFailedNotification{"FictionChapterGetUrlFailedNotification"};

class FictionChapterDownloadInfo : public NSObject {
  NS_CLASS(FictionChapterDownloadInfo, NSObject)
 public:
  static Ref<FictionChapterDownloadInfo> fictionChapterDownloadInfoWithFictionId_chapterId_url(
      const Ref<NSString>& fictionId, const Ref<NSString>& chapterId, const Ref<NSURL>& url);
  Ref<FictionChapterDownloadInfo> initWithFictionId_chapterId_url(const Ref<NSString>& fictionId,
                                                                  const Ref<NSString>& chapterId, const Ref<NSURL>& url);
  Ref<NSString> fictionId() const { return fictionId_; }
  Ref<NSString> chapterId() const { return chapterId_; }
  Ref<NSURL> url() const { return url_; }
  Ref<NSString> savePath() const { return savePath_; }
  void setSavePath(const Ref<NSString>& p) { savePath_ = p; }
  int64_t numberOfFailed() const { return numberOfFailed_; }
  void setNumberOfFailed(int64_t n) { numberOfFailed_ = n; }
  int64_t totalBytes() const { return totalBytes_; }
  int64_t loadedBytes() const { return loadedBytes_; }
  // "_<serial>_<chapter>", the chapter's key and temporary file name.
  Ref<NSString> key() const;

 private:
  Ref<NSString> fictionId_, chapterId_, savePath_;
  Ref<NSURL> url_;
  int64_t numberOfFailed_ = 0, totalBytes_ = 0, loadedBytes_ = 0;
};

class FictionDownloadManager : public NSObject {
  NS_CLASS(FictionDownloadManager, NSObject)
 public:
  Ref<FictionDownloadManager> init();
  ~FictionDownloadManager() override;

  // The store's chapter-link answer ("result", "url", "msg"), blocking the
  // caller; a missing or refused answer also posts the get-URL failure.
  Ref<NSDictionary> syncGetChapterUrlWithFictionId_chapterId(const Ref<NSString>& fictionId,
                                                             const Ref<NSString>& chapterId);
  // The link answer as read: a JSON object under the cap, else nil.
  static Ref<NSDictionary> chapterLinkAnswer(const Ref<NSData>& body);
  // A link answer that gives a chapter file's address: "result" 0 (or none)
  // and "url" a web address.
  static Ref<NSURL> chapterURLOfAnswer(const Ref<NSDictionary>& answer);
  void asyncGetChapterUrlWithFictionId_chapterId_completion(const Ref<NSString>& fictionId,
                                                            const Ref<NSString>& chapterId,
                                                            std::function<void(const Ref<NSDictionary>&)> completion);

  // One transfer per chapter: a chapter already queued is left alone.
  void addDownloadTaskWithDownloadInfo(const Ref<FictionChapterDownloadInfo>& info);
  void cancelDownloadTaskWithDownloadInfo(const Ref<FictionChapterDownloadInfo>& info);
  void cancelAllTasks();
  bool isExcutingDownloadForDownInfo(const Ref<FictionChapterDownloadInfo>& info) const;
  Ref<NSArray> downloadInfos() const;
  Ref<FictionChapterDownloadInfo> downloadInfoForFictionId_chapterId(const Ref<NSString>& fictionId,
                                                                     const Ref<NSString>& chapterId) const;
  Ref<FictionChapterDownloadInfo> downloadInfoForUrl(const Ref<NSURL>& url) const;
  // nil for a key that names no file in the temporary folder.
  static Ref<NSString> generateChapterPathByDownloadInfo(const Ref<FictionChapterDownloadInfo>& info);
  static Ref<NSString> generateTemporaryChapterPathByDownloadInfo(const Ref<FictionChapterDownloadInfo>& info);
  static void deleteTemporaryFile_andTemporayFile(const Ref<NSString>& path, const Ref<NSString>& temporary);
  static void deleteTemporaryFileByDownloadInfo(const Ref<FictionChapterDownloadInfo>& info);

  NSInteger maxConcurrentTaskCount() const { return width_; }
  void setMaxConcurrentTaskCount(NSInteger n) { width_ = n < 1 ? 1 : n; pump(); }
  void go() { setSuspended(false); }
  void setSuspended(bool s) { suspended_ = s; pump(); }

  // The library's side of a finished chapter: the file moves into the
  // serial's folder under the chapter id when it is a chapter file (starts
  // with "QVZA") under the cap. NO leaves the serial's folder unchanged.
  static bool moveFinishedChapter(const Ref<FictionChapterDownloadInfo>& info);
  static constexpr NSUInteger kChapterFileMaxBytes = NSUInteger{32} << 20;

 private:
  struct Task {
    Ref<HTTPRequest> request;
    Ref<NSString> key;
    bool started = false;
  };
  void onMain(std::function<void()> fn);
  void pump();
  void requestStarted(const Ref<HTTPRequest>& r);
  void requestFinished(const Ref<HTTPRequest>& r);
  void requestFailed(const Ref<HTTPRequest>& r);
  void drop(const Ref<HTTPRequest>& r);
  void post(const NSConstantString& name, const Ref<NSDictionary>& info);

  Ref<NSMutableDictionary> queuedChapters_;  // key -> info
  std::deque<Task> waiting_;
  std::vector<Task> running_;
  NSInteger width_ = 4;
  bool suspended_ = false;
  id finishObserver_;
};
