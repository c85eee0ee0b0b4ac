// Follows the chapter the reader shows in an open serial: for a serial on
// the account's auto-pay list it asks the delegate to buy the chapter, or
// the one after it, as the reader reaches it; for every serial it fetches
// up to five chapters ahead, one link request at a time on its own queue,
// and tells the delegate which chapters to reload once a batch is in.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Classes/Fiction/Header/FictionDownloadManager.h"
#include "Classes/Fiction/Header/ReadingFictionModel.h"

class FictionAutoPayAndDownManager;

class FictionAutoPayAndDownManagerDelegate : public virtual NSProtocol {
 public:
  virtual void fictionAutoPayAndDownManager_reloadChapterIds_chapterIndexes(const Ref<FictionAutoPayAndDownManager>&,
                                                                          const Ref<NSArray>& chapterIds,
                                                                          const Ref<NSArray>& chapterIndexes) = 0;
  virtual void fictionAutoPayAndDownManager_autoPayFictionChapter_totalPrice(const Ref<FictionAutoPayAndDownManager>&,
                                                                           const Ref<NSArray>& chapterIds,
                                                                           int64_t totalPrice) = 0;
  virtual void downloadStartInFictionAutoPayAndDownManager(const Ref<FictionAutoPayAndDownManager>&) = 0;
  virtual void downloadFinishedInFictionAutoPayAndDownManager(const Ref<FictionAutoPayAndDownManager>&) = 0;
};

class FictionAutoPayAndDownManager : public NSObject {
  NS_CLASS(FictionAutoPayAndDownManager, NSObject)
 public:
  Ref<FictionAutoPayAndDownManager> initWithFictionModel(const Ref<ReadingFictionModel>& model);
  ~FictionAutoPayAndDownManager() override;

  const Ref<ReadingFictionModel>& fictionModel() const { return model_; }
  const Ref<ReadingFictionModel>& dataSource() const { return model_; }
  void setDataSource(const Ref<ReadingFictionModel>& m) { model_ = m; }
  id delegate() const { return delegate_.lock(); }
  void setDelegate(const id& d) { delegate_ = d; }
  // The queue the library's chapter downloads run on; the library's own
  // when unset.
  void setDownloadManager(const Ref<FictionDownloadManager>& q) { downloads_ = q; }

  // Main thread.
  void setCurChapterIndex(int64_t index);
  int64_t curChapterIndex() const { return curChapterIndex_; }
  void checkNextChapter();
  void checkNeedDownloadChapter(int64_t index);
  void checkNeedDownloadChapter_downloadCount(int64_t index, int64_t count);
  void checkNeedDownloadChapters(const Ref<NSArray>& chapterIds);
  void downloadChapter_withCompletion(int64_t index, std::function<void(bool, const Ref<NSString>&)> completion);
  // On the manager's queue.
  void downloadChapter_chapterCount_failed(const Ref<NSString>& chapterId, int64_t count,
                                           std::function<void(const Ref<NSString>&)> failed);
  void chapterDownloadFailed(const Ref<NSString>& chapterId);
  void checkFictionChapterDownloadStatus();
  void onFictionDownloadFailed(const Ref<NSNotification>& n);
  void onFictionDownloadFinish(const Ref<NSNotification>& n);
  // Chapter id (in lower case) -> 0 requested, 1 arrived; the queue's only.
  std::map<std::u16string, int> downloadChapterStates() const;

 private:
  Ref<FictionAutoPayAndDownManagerDelegate> typedDelegate() const;
  bool autoPay() const;
  void askToPay(int64_t index, const Ref<NSString>& chapterId, int64_t price);
  Ref<FictionDownloadManager> downloads() const;

  dispatch_queue_t queue_;
  int64_t curChapterIndex_ = -1;
  std::pair<int64_t, int64_t> askedFor_{-2, -2};  // current chapter, chapter asked
  Weak<NSObject> delegate_;
  Ref<ReadingFictionModel> model_;
  Ref<FictionDownloadManager> downloads_;
  struct Entry {
    Ref<NSString> chapterId;
    int status = 0;
    Ref<FictionChapterDownloadInfo> info;
  };
  std::map<std::u16string, Entry> entries_;  // on the queue only
  std::vector<id> observers_;
};
