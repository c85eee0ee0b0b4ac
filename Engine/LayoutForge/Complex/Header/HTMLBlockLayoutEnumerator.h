// The HTML block's result: every item (glyph, inline-box decoration, block
// object) and line of the last layout call, with the block's transform and
// extent. Items carry flow positions, so a caller can tell where a box ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/LayoutForge/Complex/BlockExtent.h"
#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"
#include "Engine/LayoutForge/Simple/Header/LayoutEnumerator.h"

// One laid-out item; glyph and decoration fields come from the paragraph
// layout's LG_LAYOUTITEM. A block object's item keeps everything zero except
// position, kind, visible, the two scales, the box and the colour alphas.
struct LG_HTMLITEM {
  int64_t position = 0;  // flow position of the atom
  uint8_t inserted = 0;  // the hyphen added at a line end
  int32_t kind = 0;
  uint8_t visible = 0;
  int32_t character = 0;
  double originX = 0;
  double baselineY = 0;
  int32_t value = 0;  // the glyph of a vertical form
  double scaleX = 1;
  uint8_t partFlags[3] = {};  // two formula or ruby flags; [2] shares the atom before it
  double scale = 1;
  double shift = 0;
  uint8_t flag = 0;
  uint8_t bold = 0;
  uint8_t italic = 0;
  double box[4] = {};  // left, top, right, bottom
  int32_t rotated[2] = {};
  int32_t fontKind = 0;
  const wchar_t* fontFamily = nullptr;
  uint8_t fontHasCJK = 0;
  LG_COLOR background;
  LG_BORDER borders[4];  // left, right, top, bottom
  double radii[8] = {};
  // Kept from the paragraph layout so a renderer needs no second lookup.
  double fontSize = 0;
  int32_t codePoint = 0;  // supplementary characters (kind 13)
  // Glyphs drawn instead of the character (LG_LAYOUTITEM's), from the
  // enumerator's glyph list; -1: the character is drawn.
  int32_t glyphStart = -1;
  int32_t glyphCount = 0;
  uint8_t level = 0;  // bidirectional embedding level
};

struct LG_HTMLLINE {
  int64_t position = 0;  // flow position of the line's first atom
  int32_t atomCount = 0;
  int32_t itemCount = 0;
  double left = 0;
  double right = 0;
  double baseline = 0;
  double top = 0;
  double bottom = 0;
  int64_t reserved = 0;
};

class IHTMLBlockLayoutEnumerator : public ILayoutEnumerator {
 public:
  virtual int32_t GetItemCount() const = 0;
  // The first call after Reset does not advance.
  virtual bool MoveNext() = 0;
  virtual void GetCurrent(LG_HTMLITEM* item) const = 0;
  // The current item where it is kept (valid until the items change), so
  // a walk need not copy each; null where there is none to lend.
  virtual const LG_HTMLITEM* PeekCurrent() const { return nullptr; }
  virtual int32_t GetLineCount() const = 0;
  // To the first item of the next line; false past the last line.
  virtual bool MoveNextLine() = 0;
  // The line that holds the current item; left alone when none does.
  virtual void GetCurrentLine(LG_HTMLLINE* line) const = 0;
  // The lowest line bottom (at least 0) minus the content top.
  virtual double GetContentHeight() const = 0;
  virtual double GetMaxLineWidth() const = 0;
  // left, top, right, bottom
  virtual void GetExtent(double extent[4]) const = 0;
  // The transform that turns the block to an orientation (0 to 3, quarter
  // turns) from the rotation of its own transform; no translation.
  virtual void GetRotationTransform(int32_t orientation, double matrix[6]) const = 0;
  // The item's glyphs (count of them from start), or null when the range
  // is not the enumerator's.
  virtual const LG_GLYPHPOS* GetGlyphs(int32_t start, int32_t count) const {
    (void)start;
    (void)count;
    return nullptr;
  }
};

class CHTMLBlockLayoutEnumerator final : public IHTMLBlockLayoutEnumerator {
 public:
  CHTMLBlockLayoutEnumerator() = default;

  void Reset() override;
  // Also rewinds the walk, so a new result is never read from a stale place.
  void Clear() override;
  void GetTransform(double matrix[6]) const override;
  int32_t GetCount() const override { return atomCount_; }
  int32_t GetItemCount() const override {
    return static_cast<int32_t>(items_.size()) + unkept_;
  }
  bool MoveNext() override;
  void GetCurrent(LG_HTMLITEM* item) const override;
  const LG_HTMLITEM* PeekCurrent() const override {
    return index_ >= 0 && index_ < static_cast<int32_t>(items_.size())
               ? &items_[static_cast<size_t>(index_)]
               : nullptr;
  }
  int32_t GetLineCount() const override { return static_cast<int32_t>(lines_.size()); }
  bool MoveNextLine() override;
  void GetCurrentLine(LG_HTMLLINE* line) const override;
  double GetContentHeight() const override;
  double GetMaxLineWidth() const override;
  void GetExtent(double extent[4]) const override;
  void GetRotationTransform(int32_t orientation, double matrix[6]) const override;
  const LG_GLYPHPOS* GetGlyphs(int32_t start, int32_t count) const override;
  // Appends glyphs; the index of the first, or -1 when memory runs out.
  int32_t AddGlyphs(const LG_GLYPHPOS* glyphs, int32_t count);

  // False when memory runs out (nothing appended then).
  bool AddItem(const LG_HTMLITEM& item);
  // AddItem without a copy: a default item at the end, or null when memory
  // runs out; fill it, then CommitItem grows the extent by its box.
  LG_HTMLITEM* NewItem();
  void CommitItem();
  bool AddLine(const LG_HTMLLINE& line);
  // Items laid out but not kept (a layout that reads only the lines): they
  // count, and grow the extent as the same items added one by one would.
  void AddUnkeptItems(const lgextent::Unkept& items);
  void SetCount(int32_t n) { atomCount_ = n; }
  void SetTransform(const double matrix[6]);
  int32_t GetRotation() const { return rotation_; }
  int32_t GetCurrentIndex() const { return index_; }
  const std::vector<LG_HTMLITEM>& GetItems() const { return items_; }
  const std::vector<LG_HTMLLINE>& GetLines() const { return lines_; }
  std::vector<LG_HTMLITEM>& MutableItems() { return items_; }

  double contentTop = 0;

 private:
  // The line whose item range holds the index, or -1.
  int32_t LineOf(int32_t index) const;

  bool notStarted_ = true;
  std::vector<LG_HTMLITEM> items_;
  std::vector<LG_HTMLLINE> lines_;
  std::vector<LG_GLYPHPOS> glyphs_;
  int32_t index_ = -1;
  int32_t atomCount_ = 0;
  double transform_[6] = {1, 0, 0, 1, 0, 0};
  int32_t rotation_ = 0;
  double extent_[4] = {};
  int32_t unkept_ = 0;
};
