#pragma once
// The EPUB book object behind IQVEBook.
#include <cstdint>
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

  // The chapter, created on first use; null for a bad index or before
  // PrepareParseContent.
  QVEChapter* GetChapter(int32_t chapter);
  bool ShouldStopParsing() const { return stop_.load(std::memory_order_relaxed); }
  IQVFontEngineLite* GetFontEngine() const { return fontEngine_.get(); }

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
  std::unique_ptr<IQVFontEngineLite> fontEngine_;
  // Sized once by PrepareParseContent; entries are read without the lock.
  std::unique_ptr<std::vector<std::atomic<QVEChapter*>>> chapters_;
  std::mutex chapterMutex_;
  std::atomic<bool> stop_{false};
  // One slot per frame of the comics thread, filled when its chapter is
  // parsed; sized once by PrepareParseContent.
  std::vector<std::unique_ptr<IQVEComicsFrame>> frames_;
  bool framesSized_ = false;
};
