// The app's object for one open book of any format. The base keeps what all
// formats share (file, local id, password, resolution, the reader's current
// page, the last line gap) and answers every format operation neutrally;
// each format's wrapper overrides what its engine can do. Wrappers are made
// only by DocKernelAdapter and closed only by DocKernelAdapter::closeBook.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Classes/EngineBridge/Header/QVFlowPosition.h"
#include "Classes/EngineBridge/Header/QVProperty.h"
#include "Classes/EngineBridge/Header/ReadingIndex.h"
#include "Platform/Foundation/Header/Foundation.h"

class QVELinkInfo;
class QVETextSnippet;
class QVPageWrapper;
class QVStreamWrapper;
class QVTocPointWrapper;
class UIColor;
class UIImage;

// The layout request the reader builds before each pagination.
class QVParseOption : public NSObject {
  NS_CLASS(QVParseOption, NSObject)
  // The reading area in device pixels.
  QV_PROPERTY(CGRect, pageBox, setPageBox, CGRectZero)
  QV_PROPERTY(uint64_t, dpi, setDpi, 0)
  QV_PROPERTY(uint64_t, ptMode, setPtMode, 0)
  QV_PROPERTY(uint64_t, chapter, setChapter, 0)
  QV_COPY_PROPERTY(ptFilePath, setPtFilePath)
};

// The metadata every format answers; each fills what its engine knows.
class QVEBookMetaData : public NSObject {
  NS_CLASS(QVEBookMetaData, NSObject)
  QV_COPY_PROPERTY(title, setTitle)
  QV_COPY_PROPERTY(language, setLanguage)
  QV_COPY_PROPERTY(subject, setSubject)
  QV_COPY_PROPERTY(creator, setCreator)
  QV_COPY_PROPERTY(author, setAuthor)
  QV_COPY_PROPERTY(editor, setEditor)
  QV_COPY_PROPERTY(publisher, setPublisher)
  QV_COPY_PROPERTY(identifier, setIdentifier)
  QV_COPY_PROPERTY(identifierID, setIdentifierID)
  QV_COPY_PROPERTY(identifierSchema, setIdentifierSchema)
  QV_COPY_PROPERTY(bookDescription, setBookDescription)
  QV_COPY_PROPERTY(coverage, setCoverage)
  QV_COPY_PROPERTY(source, setSource)
  QV_COPY_PROPERTY(date, setDate)
  QV_COPY_PROPERTY(rights, setRights)
  QV_COPY_PROPERTY(contributor, setContributor)
  QV_COPY_PROPERTY(type, setType)
  QV_COPY_PROPERTY(format, setFormat)
  QV_COPY_PROPERTY(relation, setRelation)
  QV_COPY_PROPERTY(builder, setBuilder)
  QV_COPY_PROPERTY(builderVersion, setBuilderVersion)
};

// Which engine's close function frees a wrapper's book.
enum class QVBookEngine { kNone, kEpub, kText, kPdf };

class QVBookWrapper : public NSObject {
  NS_CLASS(QVBookWrapper, NSObject)
 public:
  using FoundBlock = std::function<void(const Ref<NSArray>& results)>;
  using ErrorBlock = std::function<void(int32_t code)>;

  // Only the format classes can be made: the base answers nil.
  Ref<QVBookWrapper> initWithHandle(void* handle);
  Ref<QVBookWrapper> initWithHandle_andPassword(void* handle, const Ref<NSString>& password);

  // ---- shared state
  // Stores the path and reads the file's size (0 when it cannot be read).
  void setFilePathAndUpdateSize(const Ref<NSString>& path);
  Ref<NSString> bookFilePath() const;
  void setBookFilePath(const Ref<NSString>& path);
  uint64_t bookFileSize() const;
  // The title trimmed; when nothing is left, the file (or folder) name
  // without its extension.
  Ref<NSString> normalizedBookTitle(const Ref<NSString>& title) const;
  // Computed from the file on first request; a failure is not kept, so the
  // next request tries again.
  Ref<NSString> getLocalBookID();
  void setLocalBookID(const Ref<NSString>& bookID);
  bool needPassword() const;
  Ref<NSString> password() const;
  Ref<NSString> readPassword() const { return password(); }
  double getLineGap() const;
  uint64_t deviceDPI() const;
  void setDeviceDPI(uint64_t dpi);
  // The reader's current page, read by the page caches from other threads.
  ReadingIndex cachedPageIndex() const;
  void setCachedPageIndex(const ReadingIndex& index);

  // The engine book, null once closed (or for a base object).
  virtual void* getHandle() const;
  QVBookEngine engineKind() const;

  // ---- format operations, neutral here
  // Called by DocKernelAdapter::closeBook before the engine book goes.
  virtual void onClose() {}
  virtual void setBodyFontSize(double) {}
  virtual bool setBodyFontFamily_charset(const Ref<NSString>& family, int32_t charset);
  virtual void setLineGap(double) {}
  virtual void setParaSpacing(double) {}
  virtual void setTabStop(double) {}
  virtual void setFirstLineIndent(double) {}
  virtual Ref<NSArray> resolveBookFontFamily() { return nullptr; }
  virtual bool prepareParseContent() { return false; }
  virtual void setParseOption(const Ref<QVParseOption>&) {}
  virtual void setParseOption_pageCrop_pageCropMirror(const Ref<QVParseOption>& option, CGRect crop,
                                                      bool mirror);
  virtual bool parseChapter(int64_t) { return false; }
  // parseChapter, then the chapter's page count.
  virtual int64_t breakBookIntoPages(int64_t chapter);
  virtual Ref<NSArray> startFlowPostionOfPage(int64_t) { return nullptr; }
  virtual bool redirectChapter_withPath(const Ref<NSString>&, const Ref<NSString>&) { return false; }
  virtual void clearChapterData(const Ref<NSString>&) {}
  virtual Ref<QVEBookMetaData> getBookInfo() { return QVEBookMetaData::new_(); }
  virtual Ref<NSString> getResourceID() { return nullptr; }
  virtual Ref<NSString> getBookID() { return nullptr; }
  virtual Ref<NSString> getBookRevision() { return nullptr; }
  virtual bool isSorvelBook() { return false; }
  virtual bool supportChapterOffset() { return false; }
  virtual Ref<NSString> getFormatVersion() { return nullptr; }
  virtual int64_t getWritingMode() { return 0; }
  // 1 when the pages follow each other from right to left.
  virtual int64_t getPageProgressionDirection() { return getWritingMode() == 1 ? 1 : 0; }
  // The direction the book gives its text: 0 left to right, 1 right to
  // left, -1 none (each title then runs in its first strong letter's).
  virtual int64_t getTextDirection() { return -1; }
  virtual int64_t getDisplayMode() { return 0; }
  virtual Ref<UIImage> getBookCover();
  virtual int64_t getChapterCount() { return 0; }
  virtual Ref<QVPageWrapper> getPage_ofChapter(int64_t page, int64_t chapter);
  virtual Ref<QVPageWrapper> getPageFromPosition(const QVFlowPosition& position);
  virtual int64_t getPageCountOfChapter(int64_t) { return 0; }
  virtual void releaseAllPages() {}
  virtual void freePageCache_ofChapter(int64_t, int64_t) {}
  virtual void freeCaches() {}
  virtual Ref<NSString> getBookMainFont() { return nullptr; }
  virtual Ref<QVTocPointWrapper> getTocRoot();
  virtual bool supportBuildTocRoot() { return false; }
  virtual bool rebuildTocRoot() { return false; }
  virtual bool resetToc() { return false; }
  virtual Ref<NSString> getChapterIDByIndex(int64_t) { return nullptr; }
  virtual int64_t getChapterIndexById(const Ref<NSString>&) { return -1; }
  virtual int64_t getChapterTypeByIndex(int64_t) { return 1; }
  virtual Ref<NSArray> findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
      const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount,
      int64_t maxChapter, QVFlowPosition* next);
  virtual int64_t findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
      const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount,
      QVFlowPosition* next, const FoundBlock& success, const ErrorBlock& error);
  virtual Ref<QVETextSnippet> getFoundTextSnippetAt_withText_andEllipsis_andSnippetLength(
      const QVFlowPosition& hit, const Ref<NSString>& keyword, const Ref<NSString>& ellipsis,
      int64_t length);
  virtual Ref<NSString> getTextFromPosition_toPosition(const QVFlowPosition&,
                                                       const QVFlowPosition&) {
    return nullptr;
  }
  virtual QVFlowPosition getPositionByPageNumber_ofChapter(int64_t, int64_t) {
    return QVFlowPositionNone();
  }
  virtual int64_t getPageNumberByPosition(const QVFlowPosition&) { return 0; }
  virtual Ref<QVChapterOffset> getChapterOffsetByFlowPosition(const QVFlowPosition&) {
    return QVChapterOffset::new_();
  }
  virtual QVFlowPosition getFlowPositionByChapterOffset(const Ref<QVChapterOffset>&) {
    return QVFlowPositionNone();
  }
  virtual QVFlowPosition getFlowPositionByChapterIndex_anchorName(int64_t, const Ref<NSString>&) {
    return QVFlowPositionNone();
  }
  virtual QVFlowPosition getFlowPositionByLink(const Ref<QVELinkInfo>&) {
    return QVFlowPositionNone();
  }
  // Outputs untouched.
  virtual bool updateOffsetWithSrcRevision_destRevision_chapterOffset_deleted_missingPatch(
      const Ref<NSString>& src, const Ref<NSString>& dest, const Ref<QVChapterOffset>& offset,
      bool* deleted, bool* missingPatch);
  virtual bool
  updateRefContentWithChapterID_srcText_findStartPos_resultStartPos_resultEndPos_resultStartOffset_resultEndOffset_deleted_found(
      const Ref<NSString>& chapterID, const Ref<NSString>& text, const QVFlowPosition& searchStart,
      QVFlowPosition* startPos, QVFlowPosition* endPos, const Ref<QVChapterOffset>& startOffset,
      const Ref<QVChapterOffset>& endOffset, bool* deleted, bool* found);
  virtual void releasePathches() {}
  virtual int64_t getComicFrameCount() { return 0; }
  virtual id getComicFrame(int64_t) { return nullptr; }
  virtual bool isComicChapter(int64_t) { return false; }
  virtual bool isImageSegmentReflow() { return false; }
  virtual bool hasMediaOverlay() { return false; }
  virtual Ref<NSArray> getChapterMediaOverlayParInfo(int64_t) { return nullptr; }
  virtual Ref<QVStreamWrapper> getChapterMedia_withUrl(int64_t chapter, const Ref<NSString>& url);
  virtual Ref<UIColor> getMediaOverlayActiveColor();
  virtual double getDefaultAspectRatio() { return 0; }

 protected:
  // For the format classes: the book this wrapper owns and the engine whose
  // close function frees it.
  void adoptEngineHandle(QVBookEngine engine, void* handle);
  void setNeedPassword(bool need);
  void setPassword(const Ref<NSString>& password);
  // What setLineGap passed to the engine last.
  void rememberLineGap(double gap);

 private:
  friend class DocKernelAdapter;
  // Hands the book over for closing; the wrapper holds none after it.
  void* takeEngineHandle(QVBookEngine* engine);

  mutable std::mutex mutex_;
  QVBookEngine engine_ = QVBookEngine::kNone;
  void* handle_ = nullptr;
  Ref<NSString> localBookID_;
  Ref<NSString> bookFilePath_;
  uint64_t bookFileSize_ = 0;
  bool needPassword_ = false;
  Ref<NSString> password_;
  double lineGap_ = 0;
  uint64_t deviceDPI_ = 0;
  ReadingIndex cachedPageIndex_;
};

// QVBookWrapper(ReadingStyle): the user's reading style and Chinese body
// font applied to any wrapper.
namespace QVBookWrapper_ReadingStyle {
// Line gap, paragraph spacing and first-line indent of the user's style,
// and the engines' use of the book's own style sheets.
void setReadingStyle(const Ref<QVBookWrapper>& book);
// The body font for simplified Chinese: the user's choice (YES) or the
// app's default Chinese font (NO); the format's answer.
bool resetBodyFontFamily(const Ref<QVBookWrapper>& book, bool userFont);
}  // namespace QVBookWrapper_ReadingStyle
