// The complex block processor: inline pieces (text runs, line breaks, inline
// objects, ruby, formulas, inline-box borders) become one paragraph text
// with its marks, cut at line feeds and laid paragraph after paragraph by the
// paragraph layout into the block's enumerator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/LayoutForge/Complex/Header/ComplexBlockLayoutEnumerator.h"
#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"
#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"
#include "Engine/LayoutForge/FontEngines/Header/InnerFontEngineDecorator.h"
#include "Engine/LayoutForge/Simple/Header/LayoutEnumerator.h"
#include "Engine/LayoutForge/Unicode/Header/LayoutBoundary.h"

// Layout results beyond the paragraph layout's 1, 2 and 4.
enum : int32_t { LG_BLOCK_EMPTY = 6 };

class IComplexBlockProcessor : public ILigarePart {
 public:
  virtual void SetBoundaryRect(const LG_BOX& box) = 0;
  virtual CComplexBlockLayoutEnumerator* GetEnumerator() = 0;
  virtual void Reserved() {}
  virtual void SetHyphenationMode(int32_t mode) = 0;
  virtual void SetPunctuationStyle(int32_t style) = 0;
  virtual void SetWritingMode(int32_t mode) = 0;
  virtual void SetTypesetFlags(int32_t flags) = 0;
  virtual void SetCompressionRatio(double ratio) = 0;
  virtual void SetJustificationLimit(double limit) = 0;
  virtual ~IComplexBlockProcessor() = default;
  // LayoutText with the options (0, 1, 1).
  virtual int32_t LayoutTextDefault(const LG_INLINEPIECE* pieces, int32_t count) = 0;
  // options: not-first, not-first again (the block goes on), closed.
  // paragraphFlags bit 0: lay out without emitting, only move down.
  virtual int32_t LayoutText(const LG_INLINEPIECE* pieces, int32_t count, const uint8_t options[3],
                             int32_t paragraphFlags, uint8_t firstLineOfBlock) = 0;
  // 1 when the glyph was rendered; x and y place its top-left corner.
  virtual int32_t RenderGlyph(uint32_t character, const wchar_t* fontName, uint8_t italic,
                              uint8_t bold, uint8_t vertical, LG_GLYPH_BITMAP* bitmap, int32_t* x,
                              int32_t* y, double size) = 0;
};

class CComplexProcessor final : public IComplexBlockProcessor {
 public:
  // A block text (or a piece list) longer than these is refused (4).
  static constexpr size_t kMaxTextLength = CComplexParaProcessor::kMaxParagraphLength;
  static constexpr size_t kMaxPieces = 1u << 20;
  // Boxes of a paragraph beyond this many are not drawn.
  static constexpr int32_t kMaxInlineBoxes = 1 << 16;

  CComplexProcessor();
  ~CComplexProcessor() override;
  CComplexProcessor(const CComplexProcessor&) = delete;
  CComplexProcessor& operator=(const CComplexProcessor&) = delete;

  void SetBoundaryRect(const LG_BOX& box) override;
  CComplexBlockLayoutEnumerator* GetEnumerator() override { return &enumerator_; }
  void SetHyphenationMode(int32_t mode) override { para_.hyphenationMode = mode; }
  void SetPunctuationStyle(int32_t style) override { para_.SetPunctuationStyle(style); }
  void SetWritingMode(int32_t mode) override;
  void SetTypesetFlags(int32_t flags) override { para_.typesetFlags = flags; }
  void SetCompressionRatio(double ratio) override { para_.SetCompressionRatio(ratio); }
  void SetJustificationLimit(double limit) override { para_.justificationLimit = limit; }
  int32_t LayoutTextDefault(const LG_INLINEPIECE* pieces, int32_t count) override;
  int32_t LayoutText(const LG_INLINEPIECE* pieces, int32_t count, const uint8_t options[3],
                     int32_t paragraphFlags, uint8_t firstLineOfBlock) override;
  int32_t RenderGlyph(uint32_t character, const wchar_t* fontName, uint8_t italic, uint8_t bold,
                      uint8_t vertical, LG_GLYPH_BITMAP* bitmap, int32_t* x, int32_t* y,
                      double size) override;

  // The engine is borrowed by the processor's own decorator.
  void SetFontEngine(ILigareFontEngine* engine);
  // A boundary the owner keeps (borrowed), in place of the owned rectangle.
  void SetBoundary(ILayoutBoundary* boundary) { boundary_ = boundary; }
  void SetTop(double top) { top_ = top; }
  void SetForceFirst(bool force) { forceFirst_ = force; }
  void SetFirstLineOfBlock(uint8_t first) { para_.leadingCheck = first != 0; }
  void SetBottomTolerance(double tolerance) { para_.bottomTolerance = tolerance; }
  void SetMeasureOnly(uint8_t measure) { para_.measuring = measure != 0; }
  // The boxes are borrowed until EndParagraph.
  void SetParagraphStyle(const LG_PARAGRAPH_STYLE& style, const LG_INLINEBOX* boxes, int32_t count);
  void SetParagraphFonts(const LG_FONTLIST& fonts);
  void EndParagraph();
  // options: not-first, not-first again, closed.
  int32_t LayoutPieces(const std::vector<LG_CONTENTPIECE>& pieces, const uint8_t options[3]);
  double GetHeight() const { return y_ - top_; }
  bool FitInitialLetterSize(const LG_FONTLIST& body, int32_t lines, const LG_FONTLIST& letter,
                            const wchar_t* text, double* size, double ratio);

  // Read back by the owner and tests.
  CComplexParaProcessor& GetParaProcessor() { return para_; }
  const std::vector<LG_INLINEPIECE>& GetPieces() const { return pieces_; }
  const std::wstring& GetText() const { return text_; }
  const std::vector<uint32_t>& GetOffsets() const { return offsets_; }
  bool HasNoBreakMark(size_t i) const { return Bit(noBreak_, i); }
  bool HasFixedSpacingMark(size_t i) const { return Bit(fixedSpacing_, i); }
  bool HasIsolationMark(size_t i) const { return Bit(isolation_, i); }
  const ILayoutBoundary* GetWorkingBoundary() const { return working_.get(); }
  double GetLastFontSize() const { return lastFontSize_; }
  double GetLastLineHeightRatio() const { return lastRatio_; }
  double GetWidest() const { return widest_; }
  double GetEndExtent() const { return endExtent_; }
  CInnerFontEngineDecorator* GetDecorator() { return decorator_.get(); }

 private:
  struct BoxFlags {
    int32_t box;
    bool noBreak;
    bool spacing;
  };
  static bool Bit(const std::vector<uint8_t>& v, size_t i) {
    return (i >> 3) < v.size() && ((v[i >> 3] >> (i & 7)) & 1) != 0;
  }
  static void SetBit(std::vector<uint8_t>* v, size_t i, bool on);
  void ResetPieces();
  void CheckFonts(LG_FONTLIST* fonts);
  wchar_t* CopyText(const wchar_t* text, size_t length);
  // Appends the item's characters and marks; false past the text cap.
  bool AddItem(LG_INLINEPIECE item, const wchar_t* text, size_t length, bool arrayInput);
  int32_t Run(const uint8_t options[3], uint32_t paragraphFlags);
  int32_t LayoutOne(size_t start, size_t end, bool notFirst, bool closed, uint32_t paragraphFlags);

  ILayoutBoundary* boundary_ = nullptr;
  std::unique_ptr<CRectBoundary> owned_;
  std::unique_ptr<ILayoutBoundary> working_;
  double top_ = 0;
  std::unique_ptr<CInnerFontEngineDecorator> decorator_;
  std::wstring text_;
  std::vector<uint8_t> noBreak_, fixedSpacing_, isolation_;
  CComplexBlockLayoutEnumerator enumerator_;
  CComplexParaProcessor para_;
  bool forceFirst_ = false;
  std::vector<LG_INLINEPIECE> pieces_;
  std::vector<std::unique_ptr<wchar_t[]>> texts_;
  std::vector<std::unique_ptr<LG_RUBYRUN[]>> runs_;
  std::vector<uint32_t> offsets_;
  std::vector<BoxFlags> open_;  // flags of the open boxes, innermost last
  double y_ = 0;
  double lastFontSize_ = 0;
  double lastRatio_ = 1;
  int32_t writingMode_ = 0;
  double widest_ = 0;
  double endExtent_ = 0;
  const LG_INLINEBOX* boxes_ = nullptr;
  int32_t boxCount_ = 0;
  bool fixedPitch_ = false;
  // The last font list checked, and what the check found.
  LG_FONTLIST checked_;
  bool hasChecked_ = false;
};
