// Ruby: a short base text with its annotation set above (or below) it. Both
// run lists are laid out as single lines of glyph records, one over the
// other, and the narrower one is spread under the wider one. Lengths are
// doubles in layout units, y down, descents negative.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"
#include "Engine/LayoutForge/FontEngines/Header/InnerFontEngineDecorator.h"
#include "Engine/LayoutForge/Unicode/Header/LigareEnviroment.h"

// LayoutRuby results.
enum : int32_t {
  LG_RUBY_DONE = 1,
  LG_RUBY_NO_FONT = 3,
  LG_RUBY_NOT_RUBY = 4,
};

class RubyLayouter : public CLigareEnviroment {
 public:
  // Runs longer than this are cut: a gloss is a few characters.
  static constexpr size_t kMaxRunLength = 4096;
  // Lists with more runs are cut likewise.
  static constexpr int32_t kMaxRuns = 256;

  RubyLayouter() = default;

  // Borrowed; started here.
  void SetFontEngine(CInnerFontEngineDecorator* engine);
  void SetWritingMode(int32_t mode) { writingMode_ = mode; }
  void SetPunctuationStyle(int32_t style) { punctuationStyle_ = style; }

  // box: (0, 0, width, height). A non-zero flag leaves the narrower list
  // where it is. 1 done, 3 a run selects no font, 4 not a ruby piece.
  int32_t LayoutRuby(const LG_INLINEPIECE& piece, double box[4], int32_t flag);

  // The base glyphs and the annotation glyphs.
  const std::vector<LG_RUBYGLYPH>& GetBaseGlyphs() const { return lists_[0]; }
  const std::vector<LG_RUBYGLYPH>& GetAnnotationGlyphs() const { return lists_[1]; }
  double GetBaseline() const { return baseBaseline_; }
  double GetBaseAscent() const { return baseAscent_; }
  double GetBaseDescent() const { return baseDescent_; }

 private:
  struct ListMetrics {
    double ascent = 0, descent = 0, lineHeight = 0, lineHeightDescent = 0;
    double fontLineHeight = 0, fontDescent = 0;  // fonts only, objects left out
    double width = 0;
  };
  int32_t LayoutList(const LG_RUBYRUN* runs, int32_t count, std::vector<LG_RUBYGLYPH>* out,
                     ListMetrics* metrics);
  bool SelectRunFont(const LG_FONTLIST& list, uint32_t c, bool fromStart);
  int32_t SelectEntry(const LG_FONTLIST& list, int32_t i);
  void Align(std::vector<LG_RUBYGLYPH>* glyphs, double d) const;

  CInnerFontEngineDecorator* engine_ = nullptr;
  int32_t writingMode_ = 0;
  int32_t punctuationStyle_ = 1;
  int32_t alignment_ = 0;
  std::vector<LG_RUBYGLYPH> lists_[2];
  std::vector<uint32_t> text_;

  // The run's font.
  double fontSize_ = 0;
  bool kerning_ = false;
  bool verticalMetrics_ = false;
  double innerAscent_ = 0, innerDescent_ = 0, lineHeight_ = 0;
  // The list's entry of the run's font, or kInstalledFace for a face the
  // list does not name; font_ is that font.
  static constexpr int32_t kInstalledFace = -2;
  int32_t entry_ = -1;
  LG_FONTENTRY font_;
  int32_t previousWide_ = -1;

  double baseY_ = 0;
  double carriedDescent_ = 0;
  double widest_ = 0;
  double baseBaseline_ = 0, baseAscent_ = 0, baseDescent_ = 0;
  double tabWidth_ = 0;
};
