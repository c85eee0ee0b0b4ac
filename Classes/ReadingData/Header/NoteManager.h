// The signed-in user's note summaries: per book with digests, how many
// digests and bookmarks, when they last changed here, the service's
// revision, title, author and cover. Two tables (store books and serials;
// local books), each kept as a property list in the account's folder,
// filled from the service and from every save of a reading-data file.
//
// Also the book's temporary reading data of the notes screens: deleting
// notes from it and committing it to the service.
//
// The tables are changed on the main thread only: a save announced on
// another thread is applied there.
#pragma once

#include <functional>
#include <mutex>

#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Platform/Foundation/Header/Foundation.h"

class AccountManager;
class QVEvernoteHelper;

inline constexpr NSConstantString kBookNoteListChangeNotification{"BookNoteListChangeNotification"};

class NoteManager : public NSObject {
  NS_CLASS(NoteManager, NSObject)
 public:
  using Block = std::function<void()>;
  using CommitBlock = std::function<void(bool)>;
  // Summary answers are small; more is not the service's.
  static constexpr size_t kMaxSummaryAnswerBytes = size_t{8} << 20;
  static constexpr size_t kMaxCommitAnswerBytes = size_t{64} << 20;
  static constexpr int kMaxCommitPasses = 3;

  // Fills the account hub's slot, and the in-app web API's note lists.
  static void registerWithAccountManager();

  Ref<NoteManager> init();
  Ref<NoteManager> initWithAccountManager(const Ref<AccountManager>& hub);
  ~NoteManager() override;

  // ---- tables
  void initNoteSummaryList();
  void clearNoteSummaryList();
  void saveNoteSummaryDict();
  void saveLocalNoteSummaryDict();
  void onNoteSummaryChange();
  void onNoteSummaryChangeWithNotification(bool notify);
  void onNoteSummaryChangeWithBookID_withNoteCount(const Ref<NSString>& bookID, NSInteger count);
  Ref<NSMutableDictionary> noteSummaryDict() const;
  Ref<NSMutableDictionary> localNoteSummaryDict() const;
  void setNoteSummaryDict(const Ref<NSMutableDictionary>& d);
  void setLocalNoteSummaryDict(const Ref<NSMutableDictionary>& d);

  // ---- refresh from the service
  void updateNoteSummaryWithCompletion(Block block);
  void internalUpdateNoteSummaryWithCompletion(Block block);
  void internalUpdateNoteSummaryWithURLString_withCompletion(const Ref<NSString>& url, Block block);
  void internalUpdateLocalNoteSummaryWithCompletion(Block block);
  bool updatingNoteSummary() const { return updatingNoteSummary_; }
  bool updatingLocalNoteSummary() const { return updatingLocalNoteSummary_; }

  // ---- lookups
  Ref<NSDictionary> getNoteSummaryDictWithBookID(const Ref<NSString>& bookID);
  Ref<NSArray> getNoteSummaryList();
  Ref<NSDictionary> getLocalNoteSummaryDictWithBookID(const Ref<NSString>& bookID);
  Ref<NSArray> getLocalNoteSummaryList();
  int64_t getLastSyncRevisionForBook(const Ref<NSString>& bookID);
  NSInteger getNotesCount();

  // ---- reading-data saves
  void onNotifyReadingDataSave(const Ref<NSNotification>& note);

  // ---- temporary reading data
  void checkCommitBookNoteForBookID_withCompletion(const Ref<NSDictionary>& summary, CommitBlock block);
  void checkCommitBookNoteForBookID(const Ref<NSDictionary>& summary);
  bool removeBookNotesForBookID_noteID(const Ref<NSString>& bookID, const Ref<NSString>& noteID);
  bool clearBookNotesForBookID(const Ref<NSString>& bookID);

  // The book's temporary reading data, loaded without a book; nil without
  // a path.
  static Ref<ReadingDataModel> loadTempReadingData(const Ref<NSString>& bookID);
  // The note records of the book's digests, the temporary reading data
  // made afresh first (a copy of the book's own file, the service's newer
  // data merged in; uncommitted changes are kept and merged into).
  static Ref<NSArray> readingNotesForBook(const Ref<NSString>& bookID);
  // All summaries, store books then local ones, latest change first.
  static Ref<NSArray> allNoteSummaries();
  // The note-service export the last commit started (the user's setting
  // sends each committed book there), if any.
  const Ref<QVEvernoteHelper>& lastAutoExport() const { return lastAutoExport_; }

 private:
  struct Saved {
    std::string bookID;
    size_t digests = 0, bookmarks = 0;
    int64_t revision = 0;
  };
  void applySave(const Saved& s);
  void summaryFetch(const Ref<NSString>& url, bool local, Block block);
  void commitPass(const Ref<ReadingDataModel>& model, const Ref<NSString>& bookID, const Ref<NSString>& bookName,
                  CommitBlock block, int pass);
  void autoExportToNoteService(const Ref<ReadingDataModel>& model, const Ref<NSString>& bookID,
                               const Ref<NSString>& bookName);

  Weak<AccountManager> hub_;
  bool updatingNoteSummary_ = false;
  bool updatingLocalNoteSummary_ = false;
  mutable std::mutex mutex_;
  Ref<NSMutableDictionary> noteSummaryDict_;
  Ref<NSMutableDictionary> localNoteSummaryDict_;
  id observer_;
  Ref<QVEvernoteHelper> lastAutoExport_;
};
