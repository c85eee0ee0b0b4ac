// The book wrapper of an EPUB book or a serial fiction: one engine book and
// what the reader asks of it. Chapters are parsed on demand into a bounded
// set, pages handed out as QVEPageWrappers from a bounded list, and every
// engine call on the book and its pages is made under the wrapper's parse
// lock (an engine book is used by one thread at a time). Page wrappers
// handed out lose their engine page, rather than keep a freed one, when
// their chapter is cleared, a new layout starts or the book closes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/EngineBridge/Header/QVBookWrapper.h"

class FictionDetailInfo;
class IQVEBook;
class QVEPageWrapper;
struct QVETextContentInfo;

class QVEBookWrapper : public QVBookWrapper {
  NS_CLASS(QVEBookWrapper, QVBookWrapper)
 public:
  // Page wrappers kept, newest first.
  static constexpr size_t kMaxCachedPages = 13;
  // Parsed chapters beyond this are given back to the engine, all but the
  // reader's neighbourhood.
  static constexpr size_t kMaxCachedChapters = 12;

  QVEBookWrapper();
  ~QVEBookWrapper() override;
  // Only the adapter makes wrappers.
  Ref<NSObject> init() { return nullptr; }
  // Adopts the engine book (closed by DocKernelAdapter::closeBook).
  Ref<QVEBookWrapper> initWithHandle_isFictionBook(IQVEBook* book, bool fiction);
  // The chapter list a serial was opened with: its folder, ids and files.
  void setFictionChapters(const Ref<NSString>& folder, const Ref<NSArray>& chapterIDs,
                          const Ref<NSArray>& paths);

  // The record's text with the alternative texts of its inline images put
  // in where they stand (a localized stand-in for images without one);
  // nil for a null record.
  static Ref<NSString> mergeTextWithQVETextContentInfo(const QVETextContentInfo* info);

  // Null once closed.
  IQVEBook* bookHandle() const;
  bool isFictionBook() const;
  // The reading area of the last parse option, in pixels.
  CGRect pageBox() const;
  // Snapshots of the two lists, for the owner's diagnostics.
  std::vector<Ref<QVEPageWrapper>> cachedPages() const;
  std::vector<int64_t> cachedChapters() const;
  // The serial's chapters as opened; nil for a book that is no serial.
  Ref<FictionDetailInfo> localDetailInfo();

  // ---- typesetting
  void onClose() override;
  void setBodyFontSize(double size) override;
  // NO without a book; an empty name clears the charset's family.
  bool setBodyFontFamily_charset(const Ref<NSString>& family, int32_t charset) override;
  void setLineGap(double factor) override;
  void setParaSpacing(double factor) override;
  void setTabStop(double em) override;
  void setFirstLineIndent(double em) override;
  Ref<NSArray> resolveBookFontFamily() override;

  // ---- chapters and pages
  bool prepareParseContent() override;
  // Lays pages out in the option's reading area less the user's margins;
  // every chapter and page parsed before is given up.
  void setParseOption(const Ref<QVParseOption>& option) override;
  bool parseChapter(int64_t chapter) override;
  // The page count of a chapter paginated without keeping its pages; -1 on
  // failure.
  int64_t breakBookIntoPages(int64_t chapter) override;
  Ref<NSArray> startFlowPostionOfPage(int64_t chapter) override;
  Ref<QVPageWrapper> getPage_ofChapter(int64_t page, int64_t chapter) override;
  int64_t getPageCountOfChapter(int64_t chapter) override;
  QVFlowPosition getPositionByPageNumber_ofChapter(int64_t page, int64_t chapter) override;
  int64_t getPageNumberByPosition(const QVFlowPosition& position) override;
  // The reader no longer shows the page: its elements go when it lies more
  // than a page away from the current one.
  void freePageCache_ofChapter(int64_t page, int64_t chapter) override;
  void freeCaches() override;
  bool redirectChapter_withPath(const Ref<NSString>& chapterID, const Ref<NSString>& path) override;
  void clearChapterData(const Ref<NSString>& chapterID) override;

  // ---- book information
  int64_t getChapterCount() override;
  Ref<QVEBookMetaData> getBookInfo() override;
  Ref<NSString> getBookID() override;
  bool isSorvelBook() override;
  Ref<NSString> getResourceID() override;
  Ref<NSString> getBookRevision() override;
  bool supportChapterOffset() override { return true; }
  Ref<NSString> getFormatVersion() override;
  int64_t getWritingMode() override;
  int64_t getPageProgressionDirection() override;
  int64_t getTextDirection() override;
  int64_t getDisplayMode() override;
  Ref<UIImage> getBookCover() override;
  Ref<NSString> getBookMainFont() override;
  Ref<QVTocPointWrapper> getTocRoot() override;
  bool supportBuildTocRoot() override { return false; }
  Ref<NSString> getChapterIDByIndex(int64_t index) override;
  int64_t getChapterIndexById(const Ref<NSString>& chapterID) override;
  int64_t getChapterTypeByIndex(int64_t index) override;
  int64_t getComicFrameCount() override;
  // A wrapper over the frame (its chapter parsed first); nil for a frame
  // not in the book.
  id getComicFrame(int64_t index) override;
  bool isComicChapter(int64_t chapter) override;

  // ---- text, search, positions, revisions, media
  Ref<NSString> getTextFromPosition_toPosition(const QVFlowPosition& start,
                                               const QVFlowPosition& end) override;
  Ref<NSArray> findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
      const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount,
      int64_t maxChapter, QVFlowPosition* next) override;
  int64_t findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
      const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount,
      QVFlowPosition* next, const FoundBlock& success, const ErrorBlock& error) override;
  Ref<QVETextSnippet> getFoundTextSnippetAt_withText_andEllipsis_andSnippetLength(
      const QVFlowPosition& hit, const Ref<NSString>& keyword, const Ref<NSString>& ellipsis,
      int64_t length) override;
  Ref<QVChapterOffset> getChapterOffsetByFlowPosition(const QVFlowPosition& position) override;
  QVFlowPosition getFlowPositionByChapterOffset(const Ref<QVChapterOffset>& offset) override;
  QVFlowPosition getFlowPositionByChapterIndex_anchorName(int64_t chapter,
                                                          const Ref<NSString>& anchor) override;
  QVFlowPosition getFlowPositionByLink(const Ref<QVELinkInfo>& link) override;
  bool updateOffsetWithSrcRevision_destRevision_chapterOffset_deleted_missingPatch(
      const Ref<NSString>& src, const Ref<NSString>& dest, const Ref<QVChapterOffset>& offset,
      bool* deleted, bool* missingPatch) override;
  bool
  updateRefContentWithChapterID_srcText_findStartPos_resultStartPos_resultEndPos_resultStartOffset_resultEndOffset_deleted_found(
      const Ref<NSString>& chapterID, const Ref<NSString>& text, const QVFlowPosition& searchStart,
      QVFlowPosition* startPos, QVFlowPosition* endPos, const Ref<QVChapterOffset>& startOffset,
      const Ref<QVChapterOffset>& endOffset, bool* deleted, bool* found) override;
  void releasePathches() override;
  bool hasMediaOverlay() override;
  Ref<NSArray> getChapterMediaOverlayParInfo(int64_t chapter) override;
  Ref<QVStreamWrapper> getChapterMedia_withUrl(int64_t chapter, const Ref<NSString>& url) override;
  Ref<UIColor> getMediaOverlayActiveColor() override;
  // Copies a zipped resource of the book into the file; with unzip, unpacks
  // it into a folder of the temporary directory named after the book and
  // answers its "index.html"; nil otherwise or on failure.
  Ref<NSString> extractFilesWithUrl_to_unzip(const Ref<NSString>& url, const Ref<NSString>& file,
                                             bool unzip);

 private:
  struct State;
  IQVEBook* lockedBook() const;
  void setChapterParsed(int64_t chapter);
  void clearCachedChaptersIfNecessary();
  void clearCachedChapters();
  void cachePage(const Ref<QVEPageWrapper>& page);
  Ref<QVEPageWrapper> getCachedPageWithFlowPosition(const QVFlowPosition& position) const;
  // Page wrappers handed out over the chapter (or all) lose their engine
  // pages; called before the engine frees them.
  void forgetHandedPages(int64_t chapter);
  void forgetAllHandedPages();
  bool chapterIsCached(int64_t chapter) const;
  std::unique_ptr<State> state_;
};
