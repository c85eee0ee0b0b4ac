#pragma once
// The EPUB book object behind IQVEBook.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Epub/Book/Header/QVEChapter.h"
#include "Engine/Epub/Css/Header/QVECSSStyleSheetCache.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Epub/Package/Header/QVESmilReader.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Output/Header/QvOutputTypes.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/Epub/Base/Header/QVESettings.h"

// The values every chapter copies into its paginator at each parse.
struct QVELayoutValues {
  double bodyFontSize = 16;
  double lineGap = 1.12;
  double paraSpacing = 1.0;
  double tabStop = 2.0;
  double firstLineIndent = 0.0;
  bool useBookTextColor = true;
  QVARGB textColor{255, 0, 0, 0};
  QVE_TYPESET_OPTION typesetOption{1, 0, 0.6, -1.0, 1, 1};
  // The reader's body font by charset.
  std::map<uint32_t, std::wstring> bodyFonts;
  // From the last parse request.
  QV_BOX pageBox;
  QV_BOX paddingBox;
  int32_t typoMode = 0;
  int32_t pointWrap = 0;
  void* layoutHook = nullptr;
  // How far the chapters' pages reached, carried from chapter to chapter.
  mutable QVEPageReachHint pageReach;
};


class QVEBook : public IQVEBook {
 public:
  explicit QVEBook(const wchar_t* workingDirectory);
  // A serial-fiction book built from the host's descriptions; it exists
  // (with no chapters) also when building its package failed.
  QVEBook(const wchar_t* path, int32_t archiveKind, const wchar_t* workingDirectory,
          int32_t serialFlag, const QVE_FICTION_TOCINFO* toc, const char* tocText,
          const QVE_FICTION_EXTINFO* ext);
  ~QVEBook() override;
  QVEBook(const QVEBook&) = delete;
  QVEBook& operator=(const QVEBook&) = delete;

  // 5 for an empty path; resets the layout defaults; 0 when already open;
  // else the package's opening code.
  int32_t Open(const wchar_t* path, int32_t archiveKind);

  const wchar_t* GetChapterID(int32_t chapter) override;
  const wchar_t* GetChapterHref(int32_t chapter) override;
  const QVE_BOOKINFO* GetBookInfo() override;
  int32_t GetChapterCount() override;
  int32_t GetChapterType(int32_t chapter) override;
  IQVETocPoint* GetTocRoot() override;
  int32_t PrepareParseContent(IQVEResourceProviderFactory* provider) override;
  int32_t ParseChapter(const QVE_PARSER_OPTION* option) override;
  int32_t GetPageStartPositions(const QVE_PARSER_OPTION* option, uint64_t* count,
                                QV_FLOWPOSITION** positions) override;
  void FreePageStartPositions(QV_FLOWPOSITION* positions) override { delete[] positions; }
  void StopParsing() override { stop_.store(true, std::memory_order_relaxed); }
  IQVEPage* GetPage(int64_t chapter, int64_t index) override;
  IQVEPage* GetPageByBookIndex(int64_t index) override;
  int64_t GetParsedPageCount() override;
  int64_t GetPageCountOfChapter(int64_t chapter) override;
  int64_t GetPageIndexByPosition(const QV_FLOWPOSITION* position) override;
  IQVEPage* GetPageAtPosition(const QV_FLOWPOSITION* position) override;
  void FreeChapterPages(int64_t chapter) override;
  void FreeAllChapterPages() override;

  // --- Metadata, resources, search, text and images (QVEBookQueries.cpp) ---
  int32_t GetBookFontFamilies(wchar_t*** families, int32_t* count) override;
  void FreeBookFontFamilies(wchar_t** families, int32_t count) override;
  int32_t UpdateOffsetWithRevision(const wchar_t* srcRevision, const wchar_t* destRevision,
                                   const wchar_t* chapterId, int64_t offset, int64_t* newOffset,
                                   bool* deleted) override;
  void ReleasePatches() override;
  const wchar_t* GetBookID() override;
  const wchar_t* GetResourceID() override;
  const wchar_t* GetBookRevision() override;
  const wchar_t* GetStudioVersion() override;
  const wchar_t* GetStudioVersionCopy() override { return GetStudioVersion(); }
  const wchar_t* GetBodyFontName() override;
  int32_t GetFormatVersion(int32_t* major, int32_t* minor) override;
  int32_t GetBookContentType() override;
  int32_t GetWritingMode() override;
  int32_t GetPageProgressionDirection() override;
  int32_t GetTextDirection() override;
  QVE_DISPLAY_OPTIONS GetDisplayOptions() override;
  const QVE_COVERINFO* GetCoverImage() override;
  bool IsOnlineLinearBook() override;
  int64_t GetChapterSize(int32_t chapter, bool fromArchive) override;
  int32_t GetAnchorPosition(int32_t chapter, const wchar_t* id, QV_FLOWPOSITION* position) override;
  int32_t GetAnchorRange(int32_t chapter, const wchar_t* id, QV_FLOWPOSITION* start,
                         QV_FLOWPOSITION* end) override;
  int32_t OpenResourceStream(const wchar_t* path, IQvStream** stream) override;
  bool HasMediaOverlay() override;
  bool GetMediaOverlayActiveColor(QVARGB* color) override;
  void FreeMediaOverlayPars(QVE_MEDIAOVERLAY_PAR* pars, int32_t count) override;
  void CloseMediaResource(QVEMediaResource** media) override;
  int32_t GetManifestItemPaths(wchar_t*** paths, int32_t* count) override;
  void FreeManifestItemPaths(wchar_t** paths, int32_t count) override;
  int32_t GetResourceClass(const wchar_t* path) override;
  int32_t GetResourceLinks(const wchar_t* path, wchar_t** webLink, wchar_t** lowQualityLink,
                           wchar_t** linearMeta) override;
  void FreeResourceLinks(wchar_t* webLink, wchar_t* lowQualityLink, wchar_t* linearMeta) override;
  int32_t FindTextInBook(const QV_FLOWPOSITION* start, const wchar_t* text, int32_t maxCount,
                         QV_FLOWPOSITION** results, int32_t* count) override;
  int32_t FindTextInChapter(const QV_FLOWPOSITION* start, const wchar_t* text, int32_t maxCount,
                            QV_FLOWPOSITION** results, int32_t* count) override;
  void FreeFindResults(QV_FLOWPOSITION* results) override;
  int32_t GetFoundTextSnippet(const QV_FLOWPOSITION* position, const wchar_t* found,
                              const wchar_t* ellipsis, int32_t length, wchar_t* buffer,
                              int32_t* matchStart, int32_t* matchEnd) override;
  int32_t GetChapterText(int32_t chapter, wchar_t** text) override;
  int32_t GetTextBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                         wchar_t** text) override;
  int32_t GetHTMLBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                         wchar_t** html) override;
  void FreeString(wchar_t* text) override;
  int32_t GetTextContentInfo(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                             QVETextContentInfo* info) override;
  void FreeTextContentInfo(QVETextContentInfo* info) override;
  int32_t GetBookFormat() override { return 3; }
  int32_t GetImageSize(const wchar_t* path, uint32_t* width, uint32_t* height) override;
  int32_t DrawImage(const wchar_t* path, QV_BITMAP* bitmap, const QV_BOX* source,
                    const QV_BOX* dest, uint32_t width, uint32_t height) override;
  int32_t GetChapterBlockGroups(int32_t chapter, QVE_BLOCK_GROUP** groups,
                                int32_t* count) override;
  void FreeChapterBlockGroups(QVE_BLOCK_GROUP* groups, int32_t count) override;
  int32_t GetNodeInfoAtPosition(const QV_FLOWPOSITION* position, QVENodeInfo* info) override;
  void FreeNodeInfo(QVENodeInfo* info) override;

  // The book's parsed sheet for a manifest href, parsed once and cached;
  // null for an empty href or a sheet that cannot be read.
  QVECSSStyleSheet* LoadStyleSheet(const UnicodeString& href);
  // A chapter's overlay list as the records handed to the host: count, or
  // 0 with *pars untouched for an empty list.
  static int32_t CopyMediaOverlayPars(const std::vector<QVEMediaOverlayEntry>& list,
                                      QVE_MEDIAOVERLAY_PAR** pars);

  void SetBodyFontSize(double size) override { layout_.bodyFontSize = size; }
  void SetLineGap(double factor) override { layout_.lineGap = factor; }
  void SetParaSpacing(double factor) override { layout_.paraSpacing = factor; }
  void SetTabStop(double em) override { layout_.tabStop = em; }
  void SetFirstLineIndent(double em) override { layout_.firstLineIndent = em; }
  // The reader's body font for a charset (0 Latin, 128 Japanese, ...).
  void SetBodyFontFamily(uint32_t charset, const wchar_t* family) override;

  // --- Step pagination, flows and comics frames ---
  int32_t ParseChapterIncrementally(const QVE_INCREMENTAL_PARSE_OPTION* option,
                                    QVE_INCREMENTAL_PARSE_RESULT* result) override;
  double GetChapterScrollHeight(int64_t chapter) override;
  IQVEPage* GetPageAtScrollOffset(int32_t chapter, double offset) override;
  int32_t GetComicFrameCount() override;
  IQVEComicsFrame* GetComicFrame(int64_t index) override;
  bool IsComicChapter(int32_t chapter) override;
  int32_t GetComicFrameChapterIndex(int64_t frame) override;
  void FreeAllComicFrames() override;
  void FreeChapterComicFrames(int32_t chapter) override;

  // --- Chapter offsets, lookups, excerpts, overlays and settings
  // (QVEBookPositions.cpp) ---
  int32_t GetChapterTextRange(int32_t chapter, int64_t* first, int64_t* last) override;
  int32_t FlowPositionToChapterOffset(const QV_FLOWPOSITION* position, int32_t* chapter,
                                      int64_t* offset) override;
  int32_t ChapterOffsetToFlowPosition(int32_t chapter, int64_t offset,
                                      QV_FLOWPOSITION* position) override;
  int32_t FlowRangeToChapterOffsets(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                    int32_t* startChapter, int64_t* startOffset,
                                    int32_t* endChapter, int64_t* endOffset) override;
  int32_t ChapterOffsetsToFlowRange(int32_t startChapter, int64_t startOffset, int32_t endChapter,
                                    int64_t endOffset, QV_FLOWPOSITION* start,
                                    QV_FLOWPOSITION* end) override;
  int32_t UpdateRefContent(const wchar_t* chapterId, const wchar_t* text,
                           const QV_FLOWPOSITION* searchStart, QV_FLOWPOSITION* start,
                           QV_FLOWPOSITION* end, int64_t* startOffset, int64_t* endOffset,
                           bool* deleted, bool* found) override;
  int32_t GetChapterIndexByID(const wchar_t* id) override;
  int32_t GetChapterIndexByHref(const wchar_t* href) override;
  int32_t RedirectChapter(const wchar_t* id, const wchar_t* path, int32_t option) override;
  int32_t GetFirstShowChapterIndex() override;
  bool IsParagraphEnd(const QV_FLOWPOSITION* position) override;
  int32_t ParseChapterStructure(int32_t chapter) override;
  void ClearChapterData(int32_t chapter) override;
  int32_t GetMediaOverlayPars(int32_t chapter, QVE_MEDIAOVERLAY_PAR** pars) override;
  bool OpenMediaResource(int32_t chapter, const wchar_t* path, QVEMediaResource** media) override;
  void SetTextColor(const QVARGB* color) override;
  void UseBookTextColor() override { layout_.useBookTextColor = true; }
  void SetTypesetOption(const QVE_TYPESET_OPTION* option) override;
  void SetLayoutHook(void* hook) override { layout_.layoutHook = hook; }

  // The chapter, created on first use; null for a bad index or before
  // PrepareParseContent.
  QVEChapter* GetChapter(int32_t chapter);
  bool ShouldStopParsing() const { return stop_.load(std::memory_order_relaxed); }
  IQVFontEngineLite* GetFontEngine() const { return fontEngine_.get(); }
  QVEPreBlockWidthCache* GetPreBlockWidthCache() { return &preBlocks_; }

  // The package level, null until opened.
  QVEBaseBook* GetBaseBook() const { return baseBook_.get(); }
  const QVELayoutValues& GetLayoutValues() const { return layout_; }
  const UnicodeString& GetWorkingDirectory() const { return workingDirectory_; }

 private:
  void ResetLayoutDefaults();
  // 0, or 5 for a flow request that is not one.
  int32_t StoreRequest(const QVE_PARSER_OPTION& option);

  std::vector<std::atomic<QVEChapter*>>* Table() { return chapters_.get(); }

  UnicodeString workingDirectory_;
  std::unique_ptr<QVEBaseBook> baseBook_;
  QVELayoutValues layout_;
  QVECSSStyleSheetCache sheets_;
  QVEPreBlockWidthCache preBlocks_;
  // What the chapters' paginators point at.
  QVEPreBlockWidthCache* preBlockSlot_ = &preBlocks_;
  std::unique_ptr<IQVFontEngineLite> fontEngine_;
  // Read once; the host reads it while the book is open.
  struct CoverFree {
    void operator()(QVE_COVERINFO* cover) const {
      if (cover) std::free(cover->data);
      delete cover;
    }
  };
  std::unique_ptr<QVE_COVERINFO, CoverFree> cover_;
  std::mutex coverMutex_;
  // Sized once by PrepareParseContent; entries are read without the lock.
  std::unique_ptr<std::vector<std::atomic<QVEChapter*>>> chapters_;
  std::mutex chapterMutex_;
  std::atomic<bool> stop_{false};
  // One slot per frame of the comics thread, filled when its chapter is
  // parsed; sized once by PrepareParseContent.
  std::vector<std::unique_ptr<IQVEComicsFrame>> frames_;
  bool framesSized_ = false;
};
