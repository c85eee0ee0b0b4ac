// Keeps one book's reading progress and reading data in step with the
// service: progress download and upload, reading-data download and upload
// with the merge of the service's newer copy. Results go out as
// notifications and, for reading data, as the account's sync state.
//
// Main thread only. At most one progress upload and one reading-data upload
// per book are in flight; another book's exchanges are not held back.
#pragma once

#include <cstdint>
#include <vector>

#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Platform/Foundation/Header/Foundation.h"

class AccountManager;
class HTTPRequest;
class QVEvernoteHelper;

inline constexpr NSConstantString kProgressSyncBeginNotification{"kProgressSyncBeginNotification"};
inline constexpr NSConstantString kProgressSyncFinishNotification{"kProgressSyncFinishNotification"};
inline constexpr NSConstantString kProgressSyncFailNotification{"kProgressSyncFailNotification"};

// What the progress upload reads of the open book (the reader's data
// source answers these).
class SyncReadingSource {
 public:
  virtual ~SyncReadingSource() = default;
  virtual QVFlowPosition getSavedFlowPosition() const = 0;
  virtual Ref<QVBookWrapper> syncBookWrapper() const = 0;
  virtual Ref<NSString> getBookTitle() = 0;
  // 0 to 1.
  virtual double getPercentForFlowPosition(const QVFlowPosition& position) = 0;
};

class SyncManager : public NSObject {
  NS_CLASS(SyncManager, NSObject)
 public:
  // Request kinds of the table.
  static constexpr NSInteger kProgressUpload = 99;
  static constexpr NSInteger kReadingDataUpload = 199;
  // Answers larger than these are not the service's.
  static constexpr size_t kMaxProgressAnswerBytes = size_t{1} << 20;
  static constexpr size_t kMaxReadingDataAnswerBytes = size_t{64} << 20;
  // Uploads of one commit (each conflict merged and sent again) before it
  // gives up: two devices racing could otherwise loop.
  static constexpr int kMaxConflictPasses = 3;

  // Fills the account hub's slot.
  static void registerWithAccountManager();

  Ref<SyncManager> init();
  Ref<SyncManager> initWithAccountManager(const Ref<AccountManager>& hub);
  ~SyncManager() override;

  void updateProgress_currentPositon_ignoreDeviceID(const Ref<ReadingDataModel>& model, const QVFlowPosition& pos,
                                                    bool ignoreDeviceID);
  void commitProgressWithJson_dataSource(const Ref<ReadingDataModel>& model, SyncReadingSource* source);
  void updateReadingData(const Ref<ReadingDataModel>& model);
  void commitReadingData_dataSource_digestItems(const Ref<ReadingDataModel>& model, SyncReadingSource* source,
                                                const Ref<NSArray>& digestItems);

  // Requests in flight (tests).
  size_t pendingRequests() const { return requests_.size(); }
  bool hasPending(NSInteger kind, const Ref<NSString>& bookID) const;
  // The note-service export the last upload started (the user's setting
  // sends each uploaded book there), if any.
  const Ref<QVEvernoteHelper>& lastAutoExport() const { return lastAutoExport_; }

 private:
  struct Entry {
    Ref<HTTPRequest> request;
    Ref<ReadingDataModel> model;
    NSInteger kind = 0;
    std::string bookID;
  };
  void enter(const Ref<HTTPRequest>& r, const Ref<ReadingDataModel>& m, NSInteger kind);
  void leave(const HTTPRequest* r);
  void post(const Ref<NSString>& name, const Ref<ReadingDataModel>& model, bool withBook);
  void recordState(const Ref<NSString>& name);
  void readingDataFailed(const HTTPRequest* r, const Ref<ReadingDataModel>& m);
  // One pass of the upload; the book name is taken once, before the first.
  void commitReadingDataPass(const Ref<ReadingDataModel>& model, const Ref<NSString>& bookName,
                             const Ref<NSArray>& digestItems, int pass);
  void onUploadAnswer(const Ref<HTTPRequest>& r, const Ref<ReadingDataModel>& m, const Ref<NSString>& bookName,
                      const Ref<NSArray>& digestItems, int pass, uint64_t changeCount);
  void autoExportToNoteService(const Ref<ReadingDataModel>& model, const Ref<NSArray>& digestItems);

  Weak<AccountManager> hub_;
  std::vector<Entry> requests_;
  Ref<QVEvernoteHelper> lastAutoExport_;
};
