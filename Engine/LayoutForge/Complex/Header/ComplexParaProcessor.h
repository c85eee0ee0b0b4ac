// The paragraph layout of the complex block: breaks one paragraph of mixed
// pieces (text in several fonts, objects, supplementary characters, inline
// box borders) into lines inside a boundary. Every length inside counts in
// signed 32-bit 1/1024 units ("fixed"); boundary queries and handed-out
// records are doubles in layout units.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/LayoutForge/Complex/Header/ComplexBlockLayoutEnumerator.h"
#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"
#include "Engine/LayoutForge/Complex/Header/RubyLayouter.h"
#include "Engine/LayoutForge/FontEngines/Header/InnerFontEngineDecorator.h"
#include "Engine/LayoutForge/Unicode/Header/LayoutBoundary.h"

class CHyphenPatterns;

// Typeset flags.
enum : int32_t {
  LG_TYPESET_AUTOSPACE = 0x1,
  LG_TYPESET_COMPRESS = 0x4,
  LG_TYPESET_COMPRESS_LINE_START = 0x8,
  LG_TYPESET_KERNING = 0x10,
  LG_TYPESET_HYPHENATE = 0x20,
  LG_TYPESET_COMPRESS_LINE_END = 0x40,
};

// Alignments.
enum : int32_t { LG_ALIGN_START = 0, LG_ALIGN_END = 1, LG_ALIGN_CENTRE = 2, LG_ALIGN_JUSTIFY = 3 };

// LayoutParagraph results.
enum : int32_t {
  LG_PARA_DONE = 1,
  LG_PARA_FULL = 2,
  LG_PARA_CANNOT_START = 4,
};

// Option bits of LayoutParagraph (bytes 0, 1 and 2 of the option word).
enum : uint32_t {
  LG_PARA_FIRST_LINE_START = 0x1,
  LG_PARA_ENDS_HERE = 0x100,
  LG_PARA_NO_EMIT = 0x10000,
};

// One bit per character of the block text; positions past the end are clear.
struct LG_MARKS {
  const uint8_t* bits = nullptr;
  size_t count = 0;
  bool Has(size_t i) const { return i < count && ((bits[i >> 3] >> (i & 7)) & 1) != 0; }
};

// Saturating double to fixed conversion; NaN gives 0.
inline int32_t LG_ToFixed(double value) { return CInnerFontEngineDecorator::ToFixed(value); }
// Fixed to double, rounding toward minus infinity to whole units.
inline double LG_FromFixed(int64_t value) { return static_cast<double>(value >> 10); }

// The price of ending a line at a candidate: its penalty plus the squared
// misfit of its stretched width (1.2 times for a hyphenated end).
double LG_BreakCost(const LG_BREAKCANDIDATE& candidate);

// The formula engine as the paragraph layout drives it. It lives in a
// module above this one, which installs its factory.
class ILgFormulaLayout {
 public:
  virtual ~ILgFormulaLayout() = default;
  // False when the text is no formula (the tree is left empty).
  virtual bool Parse(const wchar_t* text) = 0;
  // Sizes and positions the parts; nothing for a size of 0 or less.
  virtual void Measure(ILigareFontEngine* engine, const LG_FONTLIST& fonts, double size) = 0;
  virtual void Scale(double factor) = 0;
  virtual double GetWidth() const = 0;
  virtual double GetAscent() const = 0;
  virtual double GetDescent() const = 0;  // negative
  // One cell per glyph or stroke point, placed from the formula's top-left
  // corner: x, y and the box; the pen flag in formulaFlags[0], the stroke
  // thickness (fixed) in offset. Answers how many were appended.
  virtual int32_t AppendCells(std::vector<LG_LAYOUTCELL>* cells) = 0;
};
using LG_FormulaLayoutFactory = ILgFormulaLayout* (*)();
// Paragraph processors made afterwards own a formula layout of the factory.
void LG_SetFormulaLayoutFactory(LG_FormulaLayoutFactory factory);

class CComplexParaProcessor {
 public:
  // Paragraphs longer than this are refused (4): the block text of a chapter
  // never comes near it, and every per-character array stays below 2^26.
  static constexpr size_t kMaxParagraphLength = 1u << 24;

  CComplexParaProcessor();
  ~CComplexParaProcessor();
  CComplexParaProcessor(const CComplexParaProcessor&) = delete;
  CComplexParaProcessor& operator=(const CComplexParaProcessor&) = delete;

  // Binding an engine forgets which fonts served which characters.
  void SetFontEngine(CInnerFontEngineDecorator* engine) {
    engine_ = engine;
    ruby_.SetFontEngine(engine);
    memoGeneration_ = NewMemoGeneration();
  }
  void SetWritingMode(int32_t mode) {
    writingMode_ = mode;
    ruby_.SetWritingMode(mode);
  }
  void SetPunctuationStyle(int32_t style) {
    punctuationStyle_ = style;
    ruby_.SetPunctuationStyle(style);
  }
  // Replaces the formula layout (null: formula pieces cannot be laid out).
  void SetFormulaLayout(std::unique_ptr<ILgFormulaLayout> formula) {
    formula_ = std::move(formula);
  }
  // Forgets the boxes still open from earlier lines.
  void ClearPendingBoxes() { pending_.clear(); }
  void SetEnumerator(CComplexBlockLayoutEnumerator* enumerator) { enumerator_ = enumerator; }
  // The override counts for the next paragraph only.
  void SetParagraphStyle(const LG_PARAGRAPH_STYLE& style);
  void SetCompressionRatio(double ratio) { compressionRatio = ratio < 1 ? ratio : 1; }
  // The decorated boxes of the paragraph (borrowed), for box-border pieces.
  void SetInlineBoxes(const LG_INLINEBOX* boxes, int32_t count) {
    boxes_ = boxes;
    boxCount_ = boxes ? count : 0;
  }

  // pieces: pieceCount records; offsets: pieceCount + 1 block offsets, the
  // last one the end of the block text. text: the paragraph's length
  // characters, starting at block offset paragraphStart. Marks are indexed by
  // block offset. 1 done, 2 box full, 4 cannot start.
  int32_t LayoutParagraph(const LG_INLINEPIECE* pieces, int32_t pieceCount, const uint32_t* offsets,
                          int32_t paragraphStart, const wchar_t* text, size_t length,
                          const char* language, const LG_MARKS& noBreak,
                          const LG_MARKS& fixedSpacing, const LG_MARKS& isolation,
                          uint32_t options);

  // The size at which text, in the letter font list, spans n lines of the
  // body font list with line-height ratio r.
  bool FitInitialLetterSize(const LG_FONTLIST& body, int32_t n, const LG_FONTLIST& letter,
                            const wchar_t* text, double* size, double r);

  // Steps of a layout, public for the block processor and tests.
  bool SelectFontForChar(const LG_FONTLIST& list, uint32_t c);
  bool EnterPieceAt(int32_t index, bool* changed, bool* italicEnded);
  void CollectCells();
  void AppendCell(uint32_t c, int32_t advance, int32_t ink, int32_t maximum, int32_t natural,
                  bool centred);
  double GetPunctuationInk(uint32_t c, bool* centred);
  // The places the line from lineStart may end, the chosen one first; the
  // hyphenated ones only where a hyphen could be chosen (all: everyHyphen).
  void FindBreakCandidates(int32_t lineStart, int32_t y, std::vector<LG_BREAKCANDIDATE>* out);
  bool PrepareHyphenCell(int32_t position, int32_t x);
  void TakeLineCells(int32_t lineStart);
  void AlignLine(bool firstLine, bool lastLine);
  void MarkJustificationPoints();
  void EmitLine();
  void EmitInlineBoxDecorations(const LG_LAYOUTCELL& cell, int32_t baseline, bool continuing,
                                int32_t lineStartX, int32_t lineRight);
  void EmitRubyItems(const LG_LAYOUTCELL& cell, const LG_RUBYGLYPH* glyphs, size_t count);
  void EmitFormulaItems(const LG_LAYOUTCELL& cell, const LG_LAYOUTCELL* parts, size_t count);
  // The glyphs line cell `at` draws instead of its character.
  void AttachGlyphs(size_t at, LG_LAYOUTITEM* item);

  // Scripts and directions (ParaScripts.cpp): the paragraph's bidirectional
  // levels and its shaped clusters, worked out once per paragraph; the line
  // after alignment put in visual order.
  void PrepareScripts(const char* language);
  void ReorderLine();
  // The font-list entry i, or the installed face added for characters no
  // entry has (i from kFallbackBase on); null for neither.
  const LG_FONTENTRY* EntryAt(const LG_FONTLIST& list, int32_t i) const;
  // An installed face that has c, as an entry index, or -1.
  int32_t FallbackEntry(const LG_FONTLIST& list, uint32_t c);
  static constexpr int32_t kFallbackBase = LG_FONTLIST::kMaxEntries;

  // Results read back after a call.
  const LG_LINEBREAK& GetCurrentLine() const { return line_; }
  int32_t GetCurrentLineStart() const { return lineStart_; }
  const std::vector<LG_LAYOUTCELL>& GetCells() const { return cells_; }
  const std::vector<LG_LAYOUTCELL>& GetLineCells() const { return lineCells_; }
  const std::vector<uint8_t>& GetBreakFlags() const { return flags_; }
  // Empty when every character runs left to right.
  const std::vector<uint8_t>& GetLevels() const { return levels_; }
  bool IsRightToLeft() const { return rtl_; }
  // The glyphs of the paragraph's shaped clusters (x from the cluster's left
  // edge, fixed).
  struct ShapedGlyph {
    uint32_t glyph;
    int32_t x;
    int32_t y;  // down
  };
  const std::vector<ShapedGlyph>& GetShapedGlyphs() const { return shapedGlyphs_; }
  const std::vector<uint32_t>& GetText() const { return text_; }
  const std::vector<LG_RUBYGLYPH>& GetRubyGlyphs() const { return rubyGlyphs_; }
  const std::vector<LG_LAYOUTCELL>& GetFormulaParts() const { return formulaParts_; }
  RubyLayouter& GetRubyLayouter() { return ruby_; }
  int32_t GetPunctuationStyle() const { return punctuationStyle_; }
  const CHyphenPatterns* GetHyphenator() const { return hyphenator_; }
  double GetEm() const { return em; }
  int32_t GetMinimumWidth() const { return minWidth_; }
  // The widest line and the end of the last line of the last call (fixed).
  int32_t GetWidestLine() const { return widestLine_; }
  int32_t GetLastLineEnd() const { return lastLineEnd_; }
  int32_t GetMaximumWidth() const { return maxWidth_; }
  // The height the paragraph took: last top + ascent - descent - raise - top.
  int64_t GetParagraphBottom() const;
  // Called with every placed line after alignment (until emission is there,
  // the only way to watch lines go by).
  std::function<void(const CComplexParaProcessor&)> lineObserver;

  // Settings the block processor writes.
  ILayoutBoundary* boundary = nullptr;
  int32_t top = 0;  // fixed
  int32_t alignment = LG_ALIGN_START;
  int32_t typesetFlags = 0;
  double lineHeightRatio = 1;
  double firstLineIndent = 0;
  bool trimLeadingBlanks = true;
  bool forceFirstLine = false;
  bool leadingCheck = false;
  double bottomTolerance = 0;
  double compressionRatio = 0.6;
  double justificationLimit = -1;
  int32_t hyphenationMode = 0;
  // Hyphens are looked for only where one could win a line's end; set, in
  // every word near it (the same lines, more work: a check of the former).
  bool everyHyphen = false;
  bool measuring = false;
  LG_FONTLIST fontList;
  double em = 0;  // 0: take the next paragraph's font list

 private:
  bool PrepareParagraph(const char* language, const LG_MARKS& noBreak);
  void FirstLineStart();
  bool SetMetrics(const LG_INLINEPIECE& piece);
  // Fills a freshly made item (all fields at their defaults).
  void MakeItem(const LG_LAYOUTCELL& cell, LG_LAYOUTITEM* item);
  void Measure(uint32_t options);
  int32_t SelectEntry(const LG_FONTLIST& list, int32_t i);
  uint32_t CharAt(size_t i) const { return i < text_.size() ? text_[i] : 0; }
  bool PreviousIsolated(int32_t i) const {
    return i > 0 && isolation_.Has(static_cast<size_t>(paragraphStart_) + i - 1);
  }

  // What the script pass found for one character.
  struct ShapedChar {
    int32_t advance = 0;      // fixed: its share of its cluster's advance
    int32_t glyphStart = -1;  // into shapedGlyphs_; -1 not shaped
    int32_t glyphCount = 0;   // on the cluster's first character
    int32_t clusterLength = 1;
    int32_t entry = -1;  // the font entry its run was shaped in
    bool clusterEnd = true;
  };
  bool ShapeRun(size_t start, size_t end, int32_t piece, int32_t entry, uint8_t level,
                uint32_t script, const char* language);
  void ComputeLevels();
  void MergeEmptyClusters(const std::vector<LG_SHAPED_GLYPH>& glyphs);

  std::vector<uint8_t> levels_;
  bool rtl_ = false;
  uint8_t direction_ = LG_DIRECTION_AUTO;
  std::vector<ShapedChar> shaped_;  // empty: nothing in the paragraph is shaped
  std::vector<ShapedGlyph> shapedGlyphs_;
  std::vector<LG_SHAPED_GLYPH> shapeScratch_;
  std::vector<LG_GLYPHPOS> glyphScratch_;
  struct GlyphGroup {
    uint32_t cluster;
    size_t begin, end;  // glyphs of the shaped run
  };
  std::vector<GlyphGroup> groups_;
  std::vector<LG_FONTENTRY> fallbacks_;
  struct FallbackMemo {
    uint32_t script = 0;
    int32_t style = 0, weight = 0;
    int32_t entry = -1;
  };
  std::vector<FallbackMemo> fallbackMemo_;
  bool missing_ = false;  // the last font selection found no face with the character
  bool ChooseFontForChar(const LG_FONTLIST& list, uint32_t c);
  uint64_t ListKey(const LG_FONTLIST& list);
  struct CharMemo {
    uint64_t key = 0;
    uint64_t generation = 0;  // 0: empty
    uint32_t c = 0;
    int32_t entry = -1;
    bool missing = false;
  };
  // Generations are never reused in the process, so a table a processor
  // had before answers nothing to the next one.
  static uint64_t NewMemoGeneration();
  uint64_t memoGeneration_ = NewMemoGeneration();
  // Room for the characters of a CJK book in common use. The tables are
  // kept per thread from one processor to the next: a page's layout makes
  // its own processors, and filling a fresh table for each cost more than
  // the lookups it saved.
  static constexpr size_t kCharMemo = 8192;
  static std::vector<CharMemo> TakeMemoTable();
  static void GiveMemoTable(std::vector<CharMemo>* table);
  // Null once the thread is ending.
  static std::vector<std::vector<CharMemo>>* SpareMemoTables();
  std::vector<CharMemo> charMemo_;
  const LG_FONTLIST* keyedList_ = nullptr;
  uint64_t listKey_ = 0;
  // The band of the line being placed, for mirroring right-to-left lines.
  int32_t lineLeft_ = 0, lineRight_ = 0;
  std::vector<int32_t> visual_;
  std::vector<uint8_t> lineLevels_;

  CInnerFontEngineDecorator* engine_ = nullptr;
  CComplexBlockLayoutEnumerator* enumerator_ = nullptr;
  int32_t writingMode_ = 0;
  int32_t punctuationStyle_ = 1;
  LG_PARAGRAPH_STYLE override_;
  bool overridePending_ = false;
  bool fixedPitch_ = false;
  bool fullFontExtent_ = false;  // the font's own ascent and descent, unclamped
  bool naturalSpaces_ = false;   // word spaces never shrink to fill a line
  int32_t pitch_ = 0;

  const LG_INLINEBOX* boxes_ = nullptr;
  int32_t boxCount_ = 0;
  const LG_INLINEPIECE* pieces_ = nullptr;
  int32_t pieceCount_ = 0;
  const uint32_t* offsets_ = nullptr;
  int32_t piece_ = -1;
  int32_t paragraphStart_ = 0;
  LG_MARKS fixedSpacing_;
  LG_MARKS isolation_;
  std::vector<uint32_t> text_;
  std::vector<uint8_t> flags_;

  std::vector<LG_LAYOUTCELL> cells_;
  int32_t index_ = 0;
  int64_t x_ = 0;
  std::vector<LG_LAYOUTCELL> lineCells_;
  std::vector<LG_BREAKCANDIDATE> candidates_;

  // Current metrics (fixed).
  int32_t ascent_ = 0, descent_ = 0, lineAscent_ = 0, lineDescent_ = 0, extAscent_ = 0,
          extDescent_ = 0;
  double fontSize_ = 0;
  double letterSpacing_ = 0;
  int32_t minWidth_ = 0;
  int32_t maxWidth_ = 0;
  int32_t widestLine_ = 0;
  int32_t lastLineEnd_ = 0;

  const CHyphenPatterns* hyphenator_ = nullptr;
  bool hyphenationAvailable_ = false;
  LG_LAYOUTCELL hyphen_;
  std::vector<uint8_t> hyphenPoints_;
  std::u32string word_;

  LG_LINEBREAK line_;
  int32_t lineStart_ = 0;
  int32_t carry_ = 0;
  bool wide_ = false;
  int32_t entry_ = -1;
  bool lastEntry_ = false;
  int32_t rubyCells_ = 0;
  int32_t formulaCells_ = 0;
  int32_t boxCells_ = 0;
  int32_t lineRubyGlyphs_ = 0;
  int32_t lineFormulaParts_ = 0;
  RubyLayouter ruby_;
  std::vector<LG_RUBYGLYPH> rubyGlyphs_;  // of the cells collected for the line
  std::unique_ptr<ILgFormulaLayout> formula_;
  std::vector<LG_LAYOUTCELL> formulaParts_;
  std::vector<LG_LAYOUTCELL> pending_;  // begin cells of boxes open from earlier lines
  bool metricsStale_ = true;
  bool overflow_ = false;     // a length left the fixed-point range
  double objectBox_[4] = {};  // the current object's box, scaled to fit
  // The fields a cell takes from its piece, font entry and metrics, kept
  // while those stay the same so each character only fills its own.
  struct CellTemplateKey {
    const LG_INLINEPIECE* piece = nullptr;
    int32_t entry = -1;
    bool wide = false;
    int32_t metrics[6] = {};
    double fontSize = 0;
    double objectBox[4] = {};
    bool operator==(const CellTemplateKey&) const = default;
  };
  CellTemplateKey cellKey_;
  LG_LAYOUTCELL cellTemplate_;
  bool cellTemplateValid_ = false;
  // The last selection made, answered again without asking the engine.
  struct Selection {
    int32_t kind = -1;
    const void* reference = nullptr;
    int32_t style = 0, weight = 0;
    double size = 0;
    int32_t result = 0;
  } selection_;
};
