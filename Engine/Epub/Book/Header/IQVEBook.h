#pragma once
// The EPUB engine's book interface: the one object the host holds for an
// open book. Strings it returns stay owned by the book.
#include <cstdint>

#include "Engine/Epub/Package/Header/IQVETocPoint.h"
#include "Engine/Epub/Package/Header/QVEPackageTypes.h"
#include "Engine/Epub/Book/Header/IQVEPage.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"

class IQVEComicsFrame;
class IQVEResourceProviderFactory;

// A parse request: the page, its content box, paged (0) or flow (1), and
// the spine index.
struct QVE_PARSER_OPTION {
  QV_BOX pageBox;
  QV_BOX paddingBox;
  int32_t typoMode = 0;
  int32_t pointWrap = 0;
  int64_t chapter = 0;
};

// A step pagination request: below 1 one page per call, 1 or more to the
// chapter's end. Step paginations are always paged.
struct QVE_INCREMENTAL_PARSE_OPTION {
  QV_BOX pageBox;
  QV_BOX paddingBox;
  int64_t chapter = 0;
  int64_t step = 0;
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
  // Books are deleted only through QVE_CloseBook.
  virtual ~IQVEBook() = default;
};
