#pragma once
// The EPUB engine's book interface: the one object the host holds for an
// open book. Strings it returns stay owned by the book.
#include <cstdint>

#include "Engine/Epub/Package/Header/IQVETocPoint.h"
#include "Engine/Epub/Package/Header/QVEPackageTypes.h"
#include "Engine/Epub/Book/Header/IQVEPage.h"
#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Output/Header/QvOutputTypes.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"

class IQVEComicsFrame;
struct QVE_TYPESET_OPTION;
class IQVEResourceProviderFactory;

// One par of a chapter's media overlay; the strings are malloc'd.
struct QVE_MEDIAOVERLAY_PAR {
  float clipBegin;
  float clipEnd;
  wchar_t* textPath;
  wchar_t* textFragment;
  wchar_t* audioPath;
};

// Block groups of a chapter as its structure records them; arrays are
// array-new'd, null when their count is 0.
struct QVE_BLOCK_SUBGROUP {
  QV_FLOWPOSITION first;
  QV_FLOWPOSITION second;
  int32_t value;
  int32_t positionCount;
  QV_FLOWPOSITION* positions;
};

struct QVE_BLOCK_GROUP {
  QV_FLOWPOSITION first;
  QV_FLOWPOSITION second;
  QV_FLOWPOSITION third;
  QV_FLOWPOSITION fourth;
  int32_t subGroupCount;
  QVE_BLOCK_SUBGROUP* subGroups;
  int32_t positionCount;
  QV_FLOWPOSITION* positions;
};

// A parse request: the page, its content box, paged (0) or flow (1), and
// the spine index.
struct QVE_PARSER_OPTION {
  QV_BOX pageBox;
  QV_BOX paddingBox;
  int32_t typoMode = 0;
  int32_t pointWrap = 0;
  int64_t chapter = 0;
  // Not 0: the pages keep the elements laid out while they were cut (a
  // chapter's first pages), so that reading or drawing each page next does
  // not lay it out again. Costs memory until each page's elements are built
  // and freed; a page counter leaves it 0.
  int32_t keepElements = 0;
};

// A step pagination request: below 1 one page per call, 1 or more to the
// chapter's end. Step paginations are always paged.
struct QVE_INCREMENTAL_PARSE_OPTION {
  QV_BOX pageBox;
  QV_BOX paddingBox;
  int64_t chapter = 0;
  int64_t step = 0;
  // As QVE_PARSER_OPTION's: the pages this step makes keep their elements.
  int32_t keepElements = 0;
};

struct QVE_INCREMENTAL_PARSE_RESULT {
  uint8_t finished = 0;
  int64_t step = 0;
};

class IQVEBook {
 public:
  // Manifest id and resolved href of a spine item; null for a bad index or
  // an unopened book.
  virtual const wchar_t* GetChapterID(int32_t chapter) = 0;
  virtual const wchar_t* GetChapterHref(int32_t chapter) = 0;
  // The package metadata, built on the first call; null when not open.
  virtual const QVE_BOOKINFO* GetBookInfo() = 0;
  // Spine items; 0 when not open.
  virtual int32_t GetChapterCount() = 0;
  // Page kind of a spine item (1 reflowed, 2-7 full-screen kinds, 0 an
  // unknown value, a bad index or an unopened book).
  virtual int32_t GetChapterType(int32_t chapter) = 0;
  // The table of contents (EPUB 3 navigation, else NCX), built once and
  // owned by the book; null when not open, not prepared or absent.
  virtual IQVETocPoint* GetTocRoot() = 0;
  // Second opening step: reads the extension file, starts the book's font
  // engine and sizes the chapter table. 2201 without a package, 2040 when
  // the font engine cannot be had, 2041 when the factory gives no provider.
  virtual int32_t PrepareParseContent(IQVEResourceProviderFactory* provider) = 0;
  // Parses and paginates one chapter into pages (its old pages dropped):
  // 4 not open, 5 a flow option on a paged request, 3001 no such chapter.
  virtual int32_t ParseChapter(const QVE_PARSER_OPTION* option) = 0;
  // Page starts without pages; *positions (may be null) is array-new'd.
  virtual int32_t GetPageStartPositions(const QVE_PARSER_OPTION* option, uint64_t* count,
                                        QV_FLOWPOSITION** positions) = 0;
  virtual void FreePageStartPositions(QV_FLOWPOSITION* positions) = 0;
  // Ends the running pagination after its current page.
  virtual void StopParsing() = 0;
  virtual IQVEPage* GetPage(int64_t chapter, int64_t index) = 0;
  // Over the chapters that hold pages, in spine order.
  virtual IQVEPage* GetPageByBookIndex(int64_t index) = 0;
  virtual int64_t GetParsedPageCount() = 0;
  // 0 for a chapter never used (it is not created).
  virtual int64_t GetPageCountOfChapter(int64_t chapter) = 0;
  virtual int64_t GetPageIndexByPosition(const QV_FLOWPOSITION* position) = 0;
  virtual IQVEPage* GetPageAtPosition(const QV_FLOWPOSITION* position) = 0;
  // Pages go; structures stay.
  virtual void FreeChapterPages(int64_t chapter) = 0;
  virtual void FreeAllChapterPages() = 0;

  // --- Metadata, resources, search, text and images ---
  // Families of the book's @font-face rules, first seen first; malloc'd.
  // 4 not open, 6 null output, 8 no memory.
  virtual int32_t GetBookFontFamilies(wchar_t*** families, int32_t* count) = 0;
  virtual void FreeBookFontFamilies(wchar_t** families, int32_t count) = 0;
  // A stored offset carried across revision patches; 2027 without an
  // extension record.
  virtual int32_t UpdateOffsetWithRevision(const wchar_t* srcRevision, const wchar_t* destRevision,
                                           const wchar_t* chapterId, int64_t offset,
                                           int64_t* newOffset, bool* deleted) = 0;
  virtual void ReleasePatches() = 0;
  // Package strings, owned by the book; null when absent or not open.
  virtual const wchar_t* GetBookID() = 0;
  virtual const wchar_t* GetResourceID() = 0;
  virtual const wchar_t* GetBookRevision() = 0;
  virtual const wchar_t* GetStudioVersion() = 0;
  virtual const wchar_t* GetStudioVersionCopy() = 0;
  virtual const wchar_t* GetBodyFontName() = 0;
  // 1 (both 0) when not open.
  virtual int32_t GetFormatVersion(int32_t* major, int32_t* minor) = 0;
  // 0 unknown, 1 full book, 2 trial edition.
  virtual int32_t GetBookContentType() = 0;
  // 0 horizontal-tb, 1 vertical-rl, 2 vertical-lr.
  virtual int32_t GetWritingMode() = 0;
  // 0 pages progress left to right, 1 right to left (also for horizontal
  // right-to-left books, whose writing mode stays 0).
  virtual int32_t GetPageProgressionDirection() = 0;
  // The direction the package gives its text (its title and chapter names
  // included): 0 left to right, 1 right to left, -1 none given.
  virtual int32_t GetTextDirection() = 0;
  virtual QVE_DISPLAY_OPTIONS GetDisplayOptions() = 0;
  // Read once and kept; null when the book has none (tried again next time).
  virtual const QVE_COVERINFO* GetCoverImage() = 0;
  virtual bool IsOnlineLinearBook() = 0;
  // Bytes of the chapter file as stored (fromArchive) or as read; -1 on failure.
  virtual int64_t GetChapterSize(int32_t chapter, bool fromArchive) = 0;
  // 0 found, 1 no such anchor, 3001 no chapter.
  virtual int32_t GetAnchorPosition(int32_t chapter, const wchar_t* id,
                                    QV_FLOWPOSITION* position) = 0;
  virtual int32_t GetAnchorRange(int32_t chapter, const wchar_t* id, QV_FLOWPOSITION* start,
                                 QV_FLOWPOSITION* end) = 0;
  // A stream the caller owns: 4 not open, 2027 not prepared, 5, 6.
  virtual int32_t OpenResourceStream(const wchar_t* path, IQvStream** stream) = 0;
  virtual bool HasMediaOverlay() = 0;
  // The colour of the book's media active class; false when no sheet sets one.
  virtual bool GetMediaOverlayActiveColor(QVARGB* color) = 0;
  virtual void FreeMediaOverlayPars(QVE_MEDIAOVERLAY_PAR* pars, int32_t count) = 0;
  virtual void CloseMediaResource(QVEMediaResource** media) = 0;
  // Online linear books only (else 4); malloc'd copies.
  virtual int32_t GetManifestItemPaths(wchar_t*** paths, int32_t* count) = 0;
  virtual void FreeManifestItemPaths(wchar_t** paths, int32_t count) = 0;
  // QVEResourceClass of a manifest path; -1 when not open.
  virtual int32_t GetResourceClass(const wchar_t* path) = 0;
  virtual int32_t GetResourceLinks(const wchar_t* path, wchar_t** webLink,
                                   wchar_t** lowQualityLink, wchar_t** linearMeta) = 0;
  virtual void FreeResourceLinks(wchar_t* webLink, wchar_t* lowQualityLink,
                                 wchar_t* linearMeta) = 0;
  // Case-insensitive matches from the start position on, as malloc'd
  // (start, end) pairs; maxCount < 0 has no limit. The book search goes on
  // through the later chapters until maxCount is reached.
  virtual int32_t FindTextInBook(const QV_FLOWPOSITION* start, const wchar_t* text,
                                 int32_t maxCount, QV_FLOWPOSITION** results,
                                 int32_t* count) = 0;
  virtual int32_t FindTextInChapter(const QV_FLOWPOSITION* start, const wchar_t* text,
                                    int32_t maxCount, QV_FLOWPOSITION** results,
                                    int32_t* count) = 0;
  virtual void FreeFindResults(QV_FLOWPOSITION* results) = 0;
  // The text around a match, at most length characters and an ellipsis on
  // each side where text was left out. The buffer must hold length + twice
  // the ellipsis + 1 characters; length < 1 gives 5.
  virtual int32_t GetFoundTextSnippet(const QV_FLOWPOSITION* position, const wchar_t* found,
                                      const wchar_t* ellipsis, int32_t length, wchar_t* buffer,
                                      int32_t* matchStart, int32_t* matchEnd) = 0;
  // Strings freed with FreeString: 0 made, 1 none.
  virtual int32_t GetChapterText(int32_t chapter, wchar_t** text) = 0;
  virtual int32_t GetTextBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                 wchar_t** text) = 0;
  virtual int32_t GetHTMLBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                 wchar_t** html) = 0;
  virtual void FreeString(wchar_t* text) = 0;
  virtual int32_t GetTextContentInfo(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                     QVETextContentInfo* info) = 0;
  virtual void FreeTextContentInfo(QVETextContentInfo* info) = 0;
  // 3: EPUB.
  virtual int32_t GetBookFormat() = 0;
  // Pixel size from the image's header, cached per path: 0, 1 unreadable.
  virtual int32_t GetImageSize(const wchar_t* path, uint32_t* width, uint32_t* height) = 0;
  // The source box of an image resource into the destination box of the
  // bitmap; width and height give the image's size (both 0: its header's).
  virtual int32_t DrawImage(const wchar_t* path, QV_BITMAP* bitmap, const QV_BOX* source,
                            const QV_BOX* dest, uint32_t width, uint32_t height) = 0;
  virtual int32_t GetChapterBlockGroups(int32_t chapter, QVE_BLOCK_GROUP** groups,
                                        int32_t* count) = 0;
  virtual void FreeChapterBlockGroups(QVE_BLOCK_GROUP* groups, int32_t count) = 0;
  // The node registered at exactly the position: 0 filled, 1 none.
  virtual int32_t GetNodeInfoAtPosition(const QV_FLOWPOSITION* position, QVENodeInfo* info) = 0;
  virtual void FreeNodeInfo(QVENodeInfo* info) = 0;

  // Layout values, read at the next parse of each chapter.
  virtual void SetBodyFontSize(double size) = 0;
  virtual void SetLineGap(double factor) = 0;
  virtual void SetParaSpacing(double factor) = 0;
  virtual void SetTabStop(double em) = 0;
  virtual void SetFirstLineIndent(double em) = 0;
  virtual void SetBodyFontFamily(uint32_t charset, const wchar_t* family) = 0;

  // --- Step pagination, flows and comics frames ---
  // Appends the next pages of a chapter: 5 for step 0 or a bad chapter, 1
  // for a comics chapter; a finished chapter answers 0 with step 0 until
  // its pages are freed.
  virtual int32_t ParseChapterIncrementally(const QVE_INCREMENTAL_PARSE_OPTION* option,
                                            QVE_INCREMENTAL_PARSE_RESULT* result) = 0;
  // Height of a chapter laid out as one flow; 0 otherwise.
  virtual double GetChapterScrollHeight(int64_t chapter) = 0;
  // The page of a scrolling flow (typoMode 1, pointWrap 1) at a height.
  virtual IQVEPage* GetPageAtScrollOffset(int32_t chapter, double offset) = 0;
  // Frames of the package's comics thread; a frame object exists once its
  // chapter was parsed and is owned by the book.
  virtual int32_t GetComicFrameCount() = 0;
  virtual IQVEComicsFrame* GetComicFrame(int64_t index) = 0;
  virtual bool IsComicChapter(int32_t chapter) = 0;
  virtual int32_t GetComicFrameChapterIndex(int64_t frame) = 0;
  virtual void FreeAllComicFrames() = 0;
  virtual void FreeChapterComicFrames(int32_t chapter) = 0;
  // --- Chapter offsets, lookups, excerpts, overlays and settings ---
  // Chapter offsets are byte offsets into the chapter file after a leading
  // byte-order mark, so stored places survive changes of layout. 3001 no
  // chapter, 2228 no structure, 5 a reversed range, 6 a null output.
  virtual int32_t GetChapterTextRange(int32_t chapter, int64_t* first, int64_t* last) = 0;
  virtual int32_t FlowPositionToChapterOffset(const QV_FLOWPOSITION* position, int32_t* chapter,
                                              int64_t* offset) = 0;
  virtual int32_t ChapterOffsetToFlowPosition(int32_t chapter, int64_t offset,
                                              QV_FLOWPOSITION* position) = 0;
  virtual int32_t FlowRangeToChapterOffsets(const QV_FLOWPOSITION* start,
                                            const QV_FLOWPOSITION* end, int32_t* startChapter,
                                            int64_t* startOffset, int32_t* endChapter,
                                            int64_t* endOffset) = 0;
  virtual int32_t ChapterOffsetsToFlowRange(int32_t startChapter, int64_t startOffset,
                                            int32_t endChapter, int64_t endOffset,
                                            QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) = 0;
  // Finds a stored excerpt of a chapter again from searchStart on. A
  // chapter id no longer in the spine answers 0 with *deleted true.
  virtual int32_t UpdateRefContent(const wchar_t* chapterId, const wchar_t* text,
                                   const QV_FLOWPOSITION* searchStart, QV_FLOWPOSITION* start,
                                   QV_FLOWPOSITION* end, int64_t* startOffset,
                                   int64_t* endOffset, bool* deleted, bool* found) = 0;
  // Spine index or -1.
  virtual int32_t GetChapterIndexByID(const wchar_t* id) = 0;
  virtual int32_t GetChapterIndexByHref(const wchar_t* href) = 0;
  // Points a manifest item at another file (serial chapters downloaded
  // after opening); option is unused.
  virtual int32_t RedirectChapter(const wchar_t* id, const wchar_t* path, int32_t option) = 0;
  // -1 not open; 0 unless the package names a first chapter to show.
  virtual int32_t GetFirstShowChapterIndex() = 0;
  virtual bool IsParagraphEnd(const QV_FLOWPOSITION* position) = 0;
  // Builds the chapter's structure only: 3001, 2227.
  virtual int32_t ParseChapterStructure(int32_t chapter) = 0;
  // Frames, pages, structure and overlay go; the chapter object stays.
  virtual void ClearChapterData(int32_t chapter) = 0;
  // The chapter's overlay as records freed by FreeMediaOverlayPars: the
  // count, 0 (output untouched) without one.
  virtual int32_t GetMediaOverlayPars(int32_t chapter, QVE_MEDIAOVERLAY_PAR** pars) = 0;
  // An audio file the chapter's overlay names; closed by CloseMediaResource.
  virtual bool OpenMediaResource(int32_t chapter, const wchar_t* path,
                                 QVEMediaResource** media) = 0;
  virtual void SetTextColor(const QVARGB* color) = 0;
  virtual void UseBookTextColor() = 0;
  virtual void SetTypesetOption(const QVE_TYPESET_OPTION* option) = 0;
  // Stored and handed to every chapter's paginator; not read otherwise.
  virtual void SetLayoutHook(void* hook) = 0;

  // Books are deleted only through QVE_CloseBook.
  virtual ~IQVEBook() = default;
};
