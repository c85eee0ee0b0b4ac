// The HTML block processor: pulls styled content piece by piece from a
// provider, groups inline pieces into paragraphs laid out by the complex
// block processor, places block-level objects itself, stacks both with their
// margins and paragraph spacing, and collects the result box by box.
//
// Other callers know some slots by other names: 3 SetSwitchValue,
// 4 SetMode, 5 SetVerticalMode, 6 SetSwitchBits, 7 SetRatio, 8 SetLength,
// 19 SetForceFirstLine, 22 MeasureDropCap, 23 LayoutPiece; some hand the
// provider's function before its context. The names and the argument order
// here hold; those callers adapt.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"
#include "Engine/LayoutForge/Complex/Header/HTMLBlockLayoutEnumerator.h"
#include "Engine/LayoutForge/Simple/Header/LayoutEnumerator.h"
#include "Engine/LayoutForge/Unicode/Header/LayoutBoundary.h"

class CComplexProcessor;
class ILigareFontEngine;

// Overwrites the record with the next piece and answers true, or answers
// false when the content is exhausted.
using LG_ContentReadFunc = bool (*)(void* context, LG_CONTENTPIECE& piece);

// LayoutBlock results.
enum : int32_t {
  LG_BLOCK_DONE = 1,         // everything fitted; the provider is exhausted
  LG_BLOCK_FULL = 2,         // the box is full; go on in the next box
  LG_BLOCK_STOPPED = 3,      // an object was placed in the flow; what follows waits
  LG_BLOCK_NOT_READY = 4,    // no provider, context, complex processor or boundary
  LG_BLOCK_UNPLACEABLE = 5,  // an object cannot be placed, not even scaled
  LG_BLOCK_NOTHING = 6,      // nothing was laid out
  LG_BLOCK_OUT_OF_MEMORY = 8,
};

// LayoutBlock's placeholders argument for a layout that reads only the
// lines, the atom count and the extent (it makes no elements): the text's
// items are counted and measured but not kept.
inline constexpr uint8_t LG_BLOCK_LINES_ONLY = 2;

class IHTMLBlockProcessor : public ILigarePart {
 public:
  virtual void SetBoundaryRect(const LG_BOX& box) = 0;
  // Null before the first layout.
  virtual IHTMLBlockLayoutEnumerator* GetEnumerator() = 0;
  virtual void Reserved() {}
  virtual void SetHyphenationMode(int32_t mode) = 0;
  virtual void SetPunctuationStyle(int32_t style) = 0;
  virtual void SetWritingMode(int32_t mode) = 0;
  // Restored after every paragraph.
  virtual void SetTypesetFlags(int32_t flags) = 0;
  virtual void SetCompressionRatio(double ratio) = 0;
  virtual void SetJustificationLimit(double limit) = 0;
  virtual ~IHTMLBlockProcessor() = default;
  // The processor keeps its own clone; the caller keeps the boundary.
  virtual void SetBoundary(const ILayoutBoundary* boundary) = 0;
  // LayoutBlock with the options (0, 1, 1) and no placeholders.
  virtual int32_t LayoutBlockDefault() = 0;
  // options: continuation, not-first, closed. With placeholders 1, one
  // empty item per laid-out atom and no line is recorded; with
  // LG_BLOCK_LINES_ONLY, the lines and no text items.
  virtual int32_t LayoutBlock(const uint8_t options[3], uint8_t placeholders) = 0;
  // LayoutBlock measuring only; the widest extent and the end extent.
  virtual int32_t MeasureBlock(const uint8_t options[3], uint8_t placeholders, double* widest,
                               double* endExtent) = 0;
  virtual void SetContentProvider(void* context, LG_ContentReadFunc read) = 0;
  // The tallest paragraph or object of the last layout call.
  virtual double GetUsedHeight() const = 0;
  virtual double GetLastFontSize() const = 0;
  virtual double GetLastLineHeightRatio() const = 0;
  // Set (the default): the first item of an empty result is placed even
  // when it does not fit.
  virtual void SetForceFirstItem(uint8_t force) = 0;
  virtual void SetBottomTolerance(double tolerance) = 0;
  virtual void SetFirstLineOfBlock(uint8_t first) = 0;
  // The size at which text in the letter fonts spans n lines of the body
  // fonts; 0 without a complex processor.
  virtual int32_t FitInitialLetterSize(const LG_FONTLIST& body, int32_t lines,
                                       const LG_FONTLIST& letter, const wchar_t* text, double* size,
                                       double ratio) = 0;
  // Lays one piece out as a line and repeats it across the box. The items
  // are allocated with malloc (the caller frees them); 1, or 0 on failure.
  virtual int32_t LayoutRepeated(const LG_BOX& box, const LG_CONTENTPIECE& piece, double* baseline,
                                 int32_t* count, LG_HTMLITEM** items) = 0;
};

class CHTMLBlockProcessor final : public IHTMLBlockProcessor {
 public:
  // A paragraph takes at most this many pieces; further ones start the next.
  static constexpr size_t kMaxParagraphPieces = 1u << 20;
  // LayoutRepeated hands out at most this many records.
  static constexpr int64_t kMaxRepeatedItems = 1 << 16;
  static constexpr int32_t kDefaultTypesetFlags = 61;

  explicit CHTMLBlockProcessor(const LG_BOX& box);
  ~CHTMLBlockProcessor() override;
  CHTMLBlockProcessor(const CHTMLBlockProcessor&) = delete;
  CHTMLBlockProcessor& operator=(const CHTMLBlockProcessor&) = delete;

  void SetBoundaryRect(const LG_BOX& box) override;
  IHTMLBlockLayoutEnumerator* GetEnumerator() override { return enumerator_.get(); }
  void SetHyphenationMode(int32_t mode) override;
  void SetPunctuationStyle(int32_t style) override;
  void SetWritingMode(int32_t mode) override;
  void SetTypesetFlags(int32_t flags) override;
  void SetCompressionRatio(double ratio) override;
  void SetJustificationLimit(double limit) override;
  void SetBoundary(const ILayoutBoundary* boundary) override;
  int32_t LayoutBlockDefault() override;
  int32_t LayoutBlock(const uint8_t options[3], uint8_t placeholders) override;
  int32_t MeasureBlock(const uint8_t options[3], uint8_t placeholders, double* widest,
                       double* endExtent) override;
  void SetContentProvider(void* context, LG_ContentReadFunc read) override {
    context_ = context;
    read_ = read;
  }
  double GetUsedHeight() const override { return usedHeight_; }
  double GetLastFontSize() const override { return lastFontSize_; }
  double GetLastLineHeightRatio() const override { return lastRatio_; }
  void SetForceFirstItem(uint8_t force) override { forceFirst_ = force != 0; }
  void SetBottomTolerance(double tolerance) override;
  void SetFirstLineOfBlock(uint8_t first) override;
  int32_t FitInitialLetterSize(const LG_FONTLIST& body, int32_t lines, const LG_FONTLIST& letter,
                               const wchar_t* text, double* size, double ratio) override;
  int32_t LayoutRepeated(const LG_BOX& box, const LG_CONTENTPIECE& piece, double* baseline,
                         int32_t* count, LG_HTMLITEM** items) override;

  // The engine is borrowed by the complex processor's decorator.
  void SetFontEngine(ILigareFontEngine* engine);
  CHTMLBlockLayoutEnumerator* GetHTMLEnumerator() { return enumerator_.get(); }
  CComplexProcessor* GetComplexProcessor() { return complex_.get(); }
  const ILayoutBoundary* GetWorkingBoundary() const { return working_.get(); }
  void GetTransform(double matrix[6]) const;
  int32_t GetTypesetFlags() const { return typesetFlags_; }
  // The record the provider fills.
  const LG_CONTENTPIECE& GetCurrentPiece() const { return current_; }

 private:
  void Rebuild();
  void ResetCall();
  bool Read();
  void EndPiece();
  int32_t Run(const uint8_t options[3], uint8_t placeholders);
  int32_t ParagraphStart(bool collected);
  // mode: LayoutBlock's placeholders argument.
  int32_t ParagraphStep(const uint8_t options[3], uint8_t mode);
  int32_t ObjectStep(const LG_CONTENTPIECE& piece, bool placeholders);

  std::unique_ptr<ILayoutBoundary> boundary_;
  std::unique_ptr<ILayoutBoundary> working_;
  int32_t writingMode_ = 0;
  double transform_[6] = {1, 0, 0, 1, 0, 0};
  int32_t typesetFlags_ = kDefaultTypesetFlags;
  double usedHeight_ = 0;
  double lastFontSize_ = 0;
  double lastRatio_ = 0;
  bool forceFirst_ = true;
  LG_CONTENTPIECE current_;
  std::vector<LG_CONTENTPIECE> pieces_;
  bool afterObject_ = false;
  bool stop_ = false;
  double penY_ = 0;
  double pending_ = 0;
  double lastObjectBottom_ = 0;
  double lastObjectMargin_ = 0;
  double startSize_ = 0;  // font size of the call's last paragraph start
  std::unique_ptr<CComplexProcessor> complex_;
  void* context_ = nullptr;
  LG_ContentReadFunc read_ = nullptr;
  std::unique_ptr<CHTMLBlockLayoutEnumerator> enumerator_;
  double widest_ = 0;
  double endExtent_ = 0;
};

// A processor for the box (0, 0, |X1 - X0|, |Y1 - Y0|) measuring through the
// engine (borrowed); the two middle values are not used. Null when the box
// or the engine is missing or memory runs out. The provider may be null
// and installed later.
IHTMLBlockProcessor* LG_CreateHTMLBlockProcessor(const LG_BOX* box, int32_t fontMode, int32_t dpi,
                                                 void* context, LG_ContentReadFunc read,
                                                 ILigareFontEngine* engine);
// 0 for null; else deletes the processor and answers 1.
int32_t LG_DestroyHTMLBlockProcessor(IHTMLBlockProcessor* processor);
