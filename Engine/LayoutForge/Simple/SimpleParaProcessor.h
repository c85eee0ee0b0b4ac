// Fills the lines of one plain-text paragraph for the block processor:
// measuring, CJK spacing, kerning and punctuation squeezing, the choice of
// each line's break (with hyphenation), alignment and justification, and the
// records of the enumerator. Lengths inside are fixed point, 1/1024 pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/LayoutForge/Simple/SimpleLayoutTypes.h"

class CHyphenPatterns;
class CInnerFontEngineDecorator;
class CSimpleBlockLayoutEnumerator;

class CSimpleParaProcessor {
 public:
  CSimpleParaProcessor() = default;
  virtual ~CSimpleParaProcessor() = default;
  CSimpleParaProcessor(const CSimpleParaProcessor&) = delete;
  CSimpleParaProcessor& operator=(const CSimpleParaProcessor&) = delete;

  void SetBox(const LG_BOX& box) { box_ = box; }
  void SetAlignment(int32_t alignment) { alignment_ = alignment; }
  void SetTypesetFlags(uint32_t flags) { flags_ = flags; }
  void SetJustifyLimit(double limit) { justifyLimit_ = limit; }
  void SetFontSize(double size) { fontSize_ = size; }
  double GetFontSize() const { return fontSize_; }
  void SetLineGap(double gap) { lineGap_ = gap; }
  void SetTabWidth(double em) { tabWidth_ = em; }
  void SetFirstLineIndent(double em) { indent_ = em; }
  void SetWritingMode(int32_t mode) { vertical_ = mode == 1; }
  void SetPunctuationStyle(int32_t style) { punctStyle_ = style; }
  void SetHyphenationMode(int32_t mode) { hyphenMode_ = mode; }
  void SetFirstLineMayOverflow(bool allowed) { mayOverflow_ = allowed; }
  void SetEngine(CInnerFontEngineDecorator* engine) { engine_ = engine; }
  void SetEnumerator(CSimpleBlockLayoutEnumerator* enumerator) { enumerator_ = enumerator; }
  void SetFonts(const LgFontSlot& western, const LgFontSlot& eastAsian) {
    slots_[0] = western;
    slots_[1] = eastAsian;
  }

  // 1 all placed, 2 the box is full (the rest remains), 3 a font could not
  // be selected, 4 settings refused.
  int32_t LayoutParagraph(const wchar_t* text, size_t length, const char* language, bool indent,
                          bool countOnly);
  // The narrowest and widest width of the paragraph in whole pixels; 1 or 0.
  int32_t MeasureParagraph(const wchar_t* text, size_t length, const char* language, bool indent,
                           double* minWidth, double* maxWidth);

  // Top of the last line plus the line height, in whole pixels.
  double GetBottom() const;
  double GetLineHeight() const { return static_cast<double>(lineHeight_ >> 10); }
  double GetLastBaseline() const { return static_cast<double>(lastBaseline_ >> 10); }
  // Lines placed by the last LayoutParagraph.
  size_t GetLinesPlaced() const { return linesPlaced_; }

 private:
  struct Item {
    uint32_t code;
    uint32_t props;
    uint8_t visible;
    uint8_t inserted;
    uint8_t breakBefore;
    uint8_t rotated;
    uint8_t slot;
    int64_t x;
    int64_t baseline;
    int64_t f;  // advance used for placement
    int64_t g;  // squeezed advance
    int64_t h;  // advance it may be stretched back to
    int64_t e;  // the font's own advance
    int64_t lineHeight;
    int32_t vAdvance;  // vertical text: the inner engine's advance, ascent, descent
    int32_t vAscent;
    int32_t vDescent;
    int32_t m[4];  // glyph width, height, bearing x, bearing y (vertical punctuation)
  };
  struct Candidate {
    size_t end;
    int64_t width;
    int64_t stretched;
    bool hyphenated;
    bool noBreak;
  };

  int32_t Prepare(const wchar_t* text, size_t length, const char* language, bool measuring);
  bool SelectSlot(int slot);
  // Measures from character `from`, the pen at x; false when nothing was
  // measured.
  bool Measure(size_t from, int64_t x, bool stopAtWidth, bool indentBlanks);
  void MakeItem(size_t k, int64_t* x, bool zeroWidth);
  size_t ChooseBreak(size_t lineStart, bool* hyphenated);
  bool HyphenAllowedAt(size_t position);
  void FinishLine(bool firstLine, bool lastLine, int64_t baseline);
  void EmitLine(int64_t baseline);
  bool IsCentredGlyph(const Item& item);

  // settings
  LG_BOX box_{};
  int32_t alignment_ = 0;
  uint32_t flags_ = 0;
  double justifyLimit_ = -1.0;
  double fontSize_ = -1.0;
  double lineGap_ = -1.0;
  double tabWidth_ = -1.0;
  double indent_ = -1.0;
  bool vertical_ = false;
  int32_t punctStyle_ = 0;
  int32_t hyphenMode_ = 0;
  bool mayOverflow_ = false;
  // Slots 0 and 1 are the caller's; 3 holds the installed face that serves
  // a character neither of them has.
  static constexpr int kInstalledSlot = 3;
  LgFontSlot slots_[4];
  // Switches to a font that has c when the selected one lacks it.
  void SelectFaceFor(uint32_t c, int slot);
  CInnerFontEngineDecorator* engine_ = nullptr;
  CSimpleBlockLayoutEnumerator* enumerator_ = nullptr;

  // per paragraph
  int64_t X0_ = 0, X1_ = 0, Y0_ = 0, Y1_ = 0;
  int64_t width_ = 0;  // X1 - X0
  std::vector<uint32_t> text_;
  std::vector<uint8_t> breaks_;  // 1: no break after the character
  std::vector<char> actions_;
  std::vector<Item> items_;
  std::vector<Item> line_;
  std::vector<Candidate> candidates_;
  int selectedSlot_ = -1;
  bool selectedHasKerning_ = false;
  int64_t maxAscent_ = 0;
  int64_t minDescent_ = 0;
  int64_t lineHeight_ = 0;
  int64_t lastBaseline_ = 0;
  size_t linesPlaced_ = 0;
  bool lineGapSet_ = false;
  double lineGapUsed_ = 1.0;
  double tabUsed_ = 0;
  const CHyphenPatterns* patterns_ = nullptr;
  bool hyphenOn_ = false;
  Item hyphen_{};
  size_t hyphenWordStart_ = SIZE_MAX;  // the word whose points are cached
  std::vector<uint8_t> hyphenPoints_;
  std::u32string hyphenWord_;
};
