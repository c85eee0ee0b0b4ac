// The complex block's result: the items and lines of the last layout run,
// walked item by item or line by line. Atoms are the paragraph positions the
// layout consumed; an inserted item (the hyphen of a hyphenated line end)
// stands for none, so lines and items relate through the atom index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/LayoutForge/Complex/BlockExtent.h"
#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"
#include "Engine/LayoutForge/Simple/Header/LayoutEnumerator.h"

class IComplexBlockLayoutEnumerator : public ILayoutEnumerator {
 public:
  virtual bool MoveNext() = 0;
  // Only after a MoveNext or MoveNextLine that answered true.
  virtual void GetCurrent(LG_LAYOUTITEM* item) const = 0;
  // Renders the current glyph item (kinds 0 and 13 of font kind 1) into the
  // buffer; x and y place its top-left corner from the pen (y down).
  virtual bool RenderCurrentGlyph(LG_GLYPH_BITMAP* bitmap, int32_t* x, int32_t* y) = 0;
  virtual bool MoveNextLine() = 0;
  // The line of the current atom; left unchanged when there is none.
  virtual void GetCurrentLine(LG_LAYOUTLINE* line) const = 0;
  // left, top, right, bottom
  virtual void GetExtent(double extent[4]) const = 0;
};

class CComplexBlockLayoutEnumerator final : public IComplexBlockLayoutEnumerator {
 public:
  CComplexBlockLayoutEnumerator() = default;

  void Reset() override;
  void Clear() override;
  void GetTransform(double matrix[6]) const override;
  int32_t GetCount() const override { return atomCount_; }
  bool MoveNext() override;
  void GetCurrent(LG_LAYOUTITEM* item) const override;
  bool RenderCurrentGlyph(LG_GLYPH_BITMAP* bitmap, int32_t* x, int32_t* y) override;
  bool MoveNextLine() override;
  void GetCurrentLine(LG_LAYOUTLINE* line) const override;
  void GetExtent(double extent[4]) const override;

  void SetTransform(const double matrix[6]);
  // Borrowed; used only by RenderCurrentGlyph.
  void SetFontEngine(ILigareFontEngine* engine) { engine_ = engine; }
  // False when memory runs out (nothing appended then).
  bool AddItem(const LG_LAYOUTITEM& item);
  // AddItem without a copy: a default item at the end, or null when memory
  // runs out; fill it, then CommitItem grows the extent by its box.
  LG_LAYOUTITEM* NewItem();
  void CommitItem();
  bool AddLine(const LG_LAYOUTLINE& line);
  void AddAtoms(int32_t n) { atomCount_ += n; }
  int32_t GetItemCount() const { return static_cast<int32_t>(items_.size()) + unkept_.count; }
  // Cleared: items are counted and their boxes measured, but not kept (for
  // a caller that reads only the lines), and the extent covers the lines
  // alone (the items' boxes are in GetUnkept). Stays until set again.
  void SetKeepItems(bool keep) { keepItems_ = keep; }
  // The items not kept since the last Clear.
  const lgextent::Unkept& GetUnkept() const { return unkept_; }
  int32_t GetLineCount() const { return static_cast<int32_t>(lines_.size()); }
  int32_t GetCurrentAtom() const { return atom_; }
  const std::vector<LG_LAYOUTITEM>& GetItems() const { return items_; }
  const std::vector<LG_LAYOUTLINE>& GetLines() const { return lines_; }
  // The glyphs items draw instead of their characters.
  const std::vector<LG_GLYPHPOS>& GetGlyphs() const { return glyphs_; }
  // Appends glyphs; the index of the first, or -1 when memory runs out.
  int32_t AddGlyphs(const LG_GLYPHPOS* glyphs, int32_t count);

 private:
  bool notStarted_ = true;
  std::vector<LG_LAYOUTITEM> items_;
  std::vector<LG_LAYOUTLINE> lines_;
  std::vector<LG_GLYPHPOS> glyphs_;
  size_t current_ = 0;
  int32_t atom_ = -1;
  int32_t counted_ = 0;  // items before the current one that have an atom of their own
  int32_t atomCount_ = 0;
  double transform_[6] = {1, 0, 0, 1, 0, 0};
  double extent_[4] = {};
  ILigareFontEngine* engine_ = nullptr;
  bool keepItems_ = true;
  lgextent::Unkept unkept_;
  LG_LAYOUTITEM scratch_;  // NewItem's record while items are not kept

  void AddUnkept(const LG_LAYOUTITEM& item);
};
