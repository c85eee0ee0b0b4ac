// Everything the user leaves in one book: bookmarks, digests, the reading
// position and progress, and the bookkeeping of the reading-data sync; kept
// in the book's "ReadingData.xml". One model per book, one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Classes/ReadingData/Header/BookmarkModel.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Platform/Data/Header/XMLDocument.h"

inline constexpr NSConstantString kNotifyBookmarkChange{"sorvel_notify_bookmark_change"};
inline constexpr NSConstantString kNotifyDigestAdd{"sorvel_notify_digest_add"};
inline constexpr NSConstantString kNotifyDigestRemove{"sorvel_notify_digest_remove"};
inline constexpr NSConstantString kNotifyDigestUpdate{"sorvel_notify_digest_update"};
inline constexpr NSConstantString kNotifyReadingDataSave{"svorel_notify_readingdata_save"};

// A reading-data file is outside input: larger files are not ours.
inline constexpr size_t kReadingDataMaxBytes = size_t{64} << 20;
// More records than any reader makes by hand.
inline constexpr size_t kReadingDataMaxRecords = 200000;
// Deletions remembered for the sync, newest kept.
inline constexpr size_t kReadingDataMaxTombstones = 10000;

namespace reading_file {
struct FileData;
}

// A record deleted here, kept so a merge does not bring it back.
struct ReadingDataTombstone {
  Ref<NSString> dataId;
  Ref<NSDate> time;
};

class ReadingDataModel : public NSObject {
  NS_CLASS(ReadingDataModel, NSObject)
 public:
  using Bookmarks = std::vector<Ref<BookmarkModel>>;
  using Digests = std::vector<Ref<DigestModel>>;

  Ref<ReadingDataModel> initWithPath(const Ref<NSString>& path);

  // ---- the file
  static Ref<NSString> latestDataModelVersion() { return "2.0"_ns; }
  // Loads the file at dataPath into this empty model, against the open book
  // (or none).
  void loadDataWithDocument_bookID_isSorvelBook(const Ref<QVBookWrapper>& wrapper,
                                                const Ref<NSString>& bookID, bool isSorvelBook);
  void loadDataWithoutDocument();
  // Parses the file into the parsed document.
  void loadDocument();
  bool loadDataFromDocumentV1_0();
  bool loadDataFromDocumentV1_1DiscardRefPos_delayUpdateRefpos(bool discard, bool delay);
  // With YES dataPath; with NO dataPath only when a file is there.
  Ref<NSString> dataFilePath(bool forWriting) const;
  // Writes the whole model; YES when the file was written (and only then
  // is the save announced).
  bool saveDocument();
  // The file as saveDocument writes it.
  Ref<NSData> documentData();
  // Where an unreadable file was moved before the save replaced it.
  const Ref<NSString>& keptUnreadablePath() const { return keptUnreadablePath_; }

  // "BookRevision"s of digits compare as numbers, others as text.
  static NSComparisonResult compareBookRevision_with(const Ref<NSString>& a, const Ref<NSString>& b);

  // ---- the book
  bool isSorvelStoreBook() const;
  bool shouldSyncProgress() const;
  bool shouldSyncNotes() const { return shouldSyncProgress(); }

  // ---- bookmarks
  void loadBookMark(const Ref<BookmarkModel>& bookmark);
  void addBookMark(const Ref<BookmarkModel>& bookmark);
  void deleteBookMarkByIndex(int64_t index);
  Ref<BookmarkModel> getBookMarkByIndex(int64_t index) const;
  void sortBookMarkByIndex();
  void notifyBookMarkChange();

  // ---- digests
  void loadDigest(const Ref<DigestModel>& digest);
  void addDigest(const Ref<DigestModel>& digest);
  void updateDigest(const Ref<DigestModel>& digest);
  bool existDigest(const Ref<DigestModel>& digest) const;
  int64_t digestColorIndexWithBeginPositon_endPosition(const QVFlowPosition& begin,
                                                       const QVFlowPosition& end) const;
  void deleteDigestByIndex(int64_t index);
  Ref<DigestModel> getDigestByIndex(int64_t index) const;
  void sortDigestByIndex();
  void notifyDigestChange();

  // ---- book revisions
  void applyRefContentUpdateWithBookWrapper(const Ref<QVBookWrapper>& wrapper);
  void updateBookmarkRefContent(const Ref<QVBookWrapper>& wrapper);
  void updateDigestRefContent(const Ref<QVBookWrapper>& wrapper);
  void applyPatchFromSrcRevision(const Ref<NSString>& srcRevision);

  // ---- export texts (pure)
  static Ref<NSString> digestExportMailSubjectWithTitle_author_editor(const Ref<NSString>& title,
                                                                    const Ref<NSString>& author,
                                                                    const Ref<NSString>& editor);
  static Ref<NSString> digestExportMailBody_title_author(const Ref<NSArray>& items,
                                                         const Ref<NSString>& title,
                                                         const Ref<NSString>& author);
  static Ref<NSString> digestExportEvernoteBody_title_author(const Ref<NSArray>& items,
                                                             const Ref<NSString>& title,
                                                             const Ref<NSString>& author);

  // ---- sync (defined with the sync payloads)
  Ref<NSMutableDictionary> dictionaryForSyncProgress(const Ref<RefContent>& ref);
  Ref<NSString> xmlStringForSyncReadingData();
  void mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision_save(
      const Ref<XMLElement>& element, int64_t revision, const Ref<NSString>& srcRevision,
      const Ref<NSString>& dstRevision, bool save);
  void mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision(
      const Ref<XMLElement>& element, int64_t revision, const Ref<NSString>& srcRevision,
      const Ref<NSString>& dstRevision);
  void loadDocumentWithXMLString(const Ref<NSString>& text);
  // Dates as the file and the sync write them ("yyyy-MM-ddTHH:mm:ss", this
  // device's zone, whole seconds); empty for nil.
  std::string writtenDate(const Ref<NSDate>& date) const;
  Ref<NSDate> dateFromWrittenText(const std::string& text) const;

  // ---- deletions and changes, for the per-record merge
  const std::vector<ReadingDataTombstone>& deletedRecords() const { return tombstones_; }
  // Remembers a deleted record's id (nil or empty ids are not kept).
  void recordDeletion(const Ref<NSString>& dataId, const Ref<NSDate>& time = nullptr);
  // Counts every change of the records; an upload clears modified only
  // when the count is still the one it started from.
  uint64_t changeCount() const { return changeCount_; }
  bool clearModifiedIfUnchangedSince(uint64_t count);

  // ---- fields
  bool modified() const { return modified_; }
  void setModified(bool v) { modified_ = v; }
  bool isSorvelBook() const { return isSorvelBook_; }
  void setIsSorvelBook(bool v) { isSorvelBook_ = v; }
  bool firstOpen() const { return firstOpen_; }
  void setFirstOpen(bool v) { firstOpen_ = v; }
  bool canUpdateRefPos() const { return canUpdateRefPos_; }
  void setCanUpdateRefPos(bool v) { canUpdateRefPos_ = v; }
  int32_t readingProgress() const { return readingProgress_; }
  void setReadingProgress(int32_t v) { readingProgress_ = v; }
  const Ref<NSDateFormatter>& dateFormatter() const { return dateFormatter_; }
  int64_t syncRevision() const { return syncRevision_; }
  void setSyncRevision(int64_t v) { syncRevision_ = v; }
  const Ref<NSString>& bookRevision() const { return bookRevision_; }
  void setBookRevision(const Ref<NSString>& v) { bookRevision_ = v; }
  const Ref<NSString>& kernelVersion() const { return kernelVersion_; }
  void setKernelVersion(const Ref<NSString>& v) { kernelVersion_ = v; }
  Bookmarks& bookMarks() { return bookMarks_; }
  const Bookmarks& bookMarks() const { return bookMarks_; }
  void setBookMarks(Bookmarks v) { bookMarks_ = std::move(v); ++changeCount_; }
  Digests& digests() { return digests_; }
  const Digests& digests() const { return digests_; }
  void setDigests(Digests v) { digests_ = std::move(v); ++changeCount_; }
  Ref<QVBookWrapper> bookWrapper() const { return bookWrapper_.lock(); }
  void setBookWrapper(const Ref<QVBookWrapper>& w) { bookWrapper_ = w; }
  const Ref<NSString>& bookID() const { return bookID_; }
  void setBookID(const Ref<NSString>& v) { bookID_ = v; }
  const Ref<XMLDocument>& parsedDocument() const { return document_; }
  void setParsedDocument(const Ref<XMLDocument>& d) { document_ = d; }
  const Ref<NSString>& dataPath() const { return dataPath_; }
  void setDataPath(const Ref<NSString>& v);
  const Ref<RefContent>& curRefPos() const { return curRefPos_; }
  void setCurRefPos(const Ref<RefContent>& v) { curRefPos_ = v; }
  QVFlowPosition curPos() const { return curPos_; }
  void setCurPos(const QVFlowPosition& v) { curPos_ = v; }

 private:
  // Gives a record an id of its own when its stored one is empty or held by
  // an earlier record; answers whether it did.
  bool takeUniqueId(const Ref<BaseDataModel>& record, std::unordered_set<std::u16string>* seen);
  void postNote(const Ref<NSString>& name, const id& object);
  // NO when an unreadable file is there and could not be moved.
  bool keepUnreadableFileAside();
  Ref<NSDate> dateFromText(const std::optional<std::string_view>& text) const;
  // The records of a read file, by its version's rules.
  bool loadRecordsV1_0(const reading_file::FileData& file);
  bool loadRecordsV1_1(const reading_file::FileData& file, bool discard, bool delay);

  bool modified_ = false;
  bool isSorvelBook_ = false;
  bool firstOpen_ = false;
  bool canUpdateRefPos_ = false;
  int32_t readingProgress_ = 0;
  Ref<NSDateFormatter> dateFormatter_;
  Ref<NSTimeZone> dateZone_;  // the formatter's, read once
  int64_t syncRevision_ = 0;
  Ref<NSString> bookRevision_;
  Ref<NSString> kernelVersion_;
  Bookmarks bookMarks_;
  Digests digests_;
  std::weak_ptr<QVBookWrapper> bookWrapper_;
  Ref<NSString> bookID_;
  Ref<XMLDocument> document_;
  Ref<NSString> dataPath_;
  Ref<RefContent> curRefPos_;
  QVFlowPosition curPos_{};
  std::vector<ReadingDataTombstone> tombstones_;
  uint64_t changeCount_ = 0;
  // The file on disk could not be read: it is kept aside before a save.
  bool fileUnreadable_ = false;
  Ref<NSString> keptUnreadablePath_;
};
