// What the block and paragraph fuzz harnesses share: the kit started once,
// and a formula stand-in as wide as half an em per character of its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

inline void StartFuzzKit() {
  static bool started = false;
  if (started) return;
  started = true;
#ifdef SORVEL_RESOURCE_ROOT
  LG_Initialize(L"" SORVEL_RESOURCE_ROOT);
#else
  LG_Initialize(nullptr);
#endif
}

// Reads at most `cap` characters; with `stroke` it adds a closing stroke
// cell and marks every other glyph.
class FuzzStandInFormula : public ILgFormulaLayout {
 public:
  FuzzStandInFormula(size_t cap, bool stroke) : cap_(cap), stroke_(stroke) {}
  bool Parse(const wchar_t* text) override {
    length_ = 0;
    while (text[length_] != 0 && length_ < cap_) ++length_;
    return length_ > 0;
  }
  void Measure(ILigareFontEngine*, const LG_FONTLIST&, double size) override {
    size_ = size > 0 ? size : 0;
  }
  void Scale(double factor) override { size_ *= factor; }
  double GetWidth() const override { return size_ * static_cast<double>(length_) / 2; }
  double GetAscent() const override { return size_; }
  double GetDescent() const override { return -size_ / 3; }
  int32_t AppendCells(std::vector<LG_LAYOUTCELL>* cells) override {
    const size_t count = length_ + (stroke_ ? 1 : 0);
    for (size_t i = 0; i < count; ++i) {
      LG_LAYOUTCELL c;
      c.character = 'x';
      c.fontSize = size_;
      c.x = LG_ToFixed(size_ * static_cast<double>(i) / 2);
      c.y = LG_ToFixed(size_);
      if (stroke_) {
        c.kind = i == length_ ? 14 : 0;
        c.formulaFlags[0] = i & 1;
        c.offset = 1024;
      }
      cells->push_back(c);
    }
    return static_cast<int32_t>(count);
  }

 private:
  size_t cap_;
  bool stroke_;
  size_t length_ = 0;
  double size_ = 0;
};
