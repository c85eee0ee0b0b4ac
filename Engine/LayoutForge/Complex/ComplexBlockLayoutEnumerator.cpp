#include "Engine/LayoutForge/Complex/Header/ComplexBlockLayoutEnumerator.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

#include "Engine/LayoutForge/Complex/BlockExtent.h"

void CComplexBlockLayoutEnumerator::Reset() {
  notStarted_ = true;
  current_ = 0;
  atom_ = 0;
  counted_ = 0;
}

void CComplexBlockLayoutEnumerator::Clear() {
  items_.clear();
  lines_.clear();
  glyphs_.clear();
  atomCount_ = 0;
  unkept_ = lgextent::Unkept{};
}

void CComplexBlockLayoutEnumerator::GetTransform(double matrix[6]) const {
  std::copy(transform_, transform_ + 6, matrix);
}

void CComplexBlockLayoutEnumerator::SetTransform(const double matrix[6]) {
  std::copy(matrix, matrix + 6, transform_);
}

namespace {

// Items that stand for an atom of their own: not an inserted hyphen, not a
// formula part (which shares its formula's) and no box decoration.
bool HasOwnAtom(const LG_LAYOUTITEM& item) {
  return !item.inserted && !item.partFlags[2] && item.kind != LG_ITEM_BOX_BORDER &&
         item.kind != LG_ITEM_BOX_BACKGROUND;
}

// Inserted items and formula parts belong to the atom before them.
bool SharesAtom(const LG_LAYOUTITEM& item) { return item.inserted || item.partFlags[2]; }

}  // namespace

bool CComplexBlockLayoutEnumerator::MoveNext() {
  if (notStarted_) {
    notStarted_ = false;
    return !items_.empty();
  }
  if (current_ >= items_.size()) return false;
  if (HasOwnAtom(items_[current_])) ++counted_;
  ++current_;
  if (current_ >= items_.size()) return false;
  atom_ = SharesAtom(items_[current_]) && counted_ > 0 ? counted_ - 1 : counted_;
  return true;
}

void CComplexBlockLayoutEnumerator::GetCurrent(LG_LAYOUTITEM* item) const {
  if (item != nullptr && current_ < items_.size()) *item = items_[current_];
}

bool CComplexBlockLayoutEnumerator::RenderCurrentGlyph(LG_GLYPH_BITMAP* bitmap, int32_t* x,
                                                       int32_t* y) {
  if (bitmap == nullptr || x == nullptr || y == nullptr || engine_ == nullptr) return false;
  if (current_ >= items_.size()) return false;
  const LG_LAYOUTITEM item = items_[current_];
  if ((item.kind != LG_PIECE_TEXT && item.kind != LG_PIECE_SUPPLEMENTARY) ||
      item.fontKind != LG_FONTREF_PATH) {
    return false;
  }
  if (!engine_->SelectFont(item.fontFamily, item.italic ? LG_SLANT_ITALIC : LG_SLANT_REGULAR,
                           item.bold ? LG_WEIGHT_BOLD : LG_WEIGHT_REGULAR, item.fontSize)) {
    return false;
  }
  static const double kSideways[4] = {0, -1, 1, 0};
  const uint32_t code = static_cast<uint32_t>(
      item.kind == LG_PIECE_SUPPLEMENTARY ? item.codePoint : item.character);
  int32_t left = 0;
  int32_t top = 0;
  if (!engine_->RenderGlyph(code, item.rotated[0] != 0 ? kSideways : nullptr, bitmap, &left,
                            &top)) {
    return false;
  }
  *x = left;
  *y = -top;
  return true;
}

bool CComplexBlockLayoutEnumerator::MoveNextLine() {
  if (notStarted_) {
    notStarted_ = false;
    return !items_.empty();
  }
  for (const LG_LAYOUTLINE& line : lines_) {
    if (line.firstAtom <= atom_) continue;
    // The line's first item: the first whose atom is the line's first one
    // (box decorations of the line come before its glyphs and count).
    int32_t counted = counted_;
    for (size_t i = current_; i < items_.size(); ++i) {
      const LG_LAYOUTITEM& item = items_[i];
      const int32_t atom = SharesAtom(item) && counted > 0 ? counted - 1 : counted;
      if (atom >= line.firstAtom && !SharesAtom(item)) {
        current_ = i;
        counted_ = counted;
        atom_ = line.firstAtom;
        return true;
      }
      if (HasOwnAtom(item)) ++counted;
    }
    return false;
  }
  return false;
}

void CComplexBlockLayoutEnumerator::GetCurrentLine(LG_LAYOUTLINE* line) const {
  if (line == nullptr) return;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].firstAtom > atom_) break;
    if (i + 1 == lines_.size() || lines_[i + 1].firstAtom > atom_) {
      *line = lines_[i];
      return;
    }
  }
}

void CComplexBlockLayoutEnumerator::GetExtent(double extent[4]) const {
  std::copy(extent_, extent_ + 4, extent);
}

void CComplexBlockLayoutEnumerator::AddUnkept(const LG_LAYOUTITEM& item) {
  unkept_.Add(item.box);
}

bool CComplexBlockLayoutEnumerator::AddItem(const LG_LAYOUTITEM& item) {
  if (!keepItems_) {
    AddUnkept(item);
    return true;
  }
  return lgextent::Append(items_, item, extent_, GetItemCount() == 0 && lines_.empty(),
                          item.box[0], item.box[1], item.box[2], item.box[3]);
}

LG_LAYOUTITEM* CComplexBlockLayoutEnumerator::NewItem() {
  // Copied from a ready record: value-initialising one in place compiles to
  // a slow string store, once per glyph.
  static const LG_LAYOUTITEM kFresh{};
  // Not kept: the one record is filled again each time; only its box is
  // read, and the item's maker sets all of that.
  if (!keepItems_) return &scratch_;
  try {
    items_.push_back(kFresh);
    return &items_.back();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void CComplexBlockLayoutEnumerator::CommitItem() {
  if (!keepItems_) {
    AddUnkept(scratch_);
    return;
  }
  const LG_LAYOUTITEM& item = items_.back();
  lgextent::Grow(extent_, items_.size() == 1 && lines_.empty(), item.box[0], item.box[1],
                 item.box[2], item.box[3]);
}

bool CComplexBlockLayoutEnumerator::AddLine(const LG_LAYOUTLINE& line) {
  const bool first = (!keepItems_ || GetItemCount() == 0) && lines_.empty();
  return lgextent::Append(lines_, line, extent_, first, line.left, line.baseline - line.ascent,
                          line.right, line.baseline - line.descent);
}

int32_t CComplexBlockLayoutEnumerator::AddGlyphs(const LG_GLYPHPOS* glyphs, int32_t count) {
  const size_t at = glyphs_.size();
  if (count <= 0 || !glyphs || !keepItems_) return static_cast<int32_t>(at);
  if (at + static_cast<size_t>(count) > static_cast<size_t>(INT32_MAX)) return -1;
  try {
    glyphs_.insert(glyphs_.end(), glyphs, glyphs + count);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return static_cast<int32_t>(at);
}
