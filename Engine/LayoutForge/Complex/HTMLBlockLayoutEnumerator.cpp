#include "Engine/LayoutForge/Complex/Header/HTMLBlockLayoutEnumerator.h"

#include <algorithm>
#include <climits>
#include <new>

#include "Engine/LayoutForge/Complex/BlockExtent.h"

void CHTMLBlockLayoutEnumerator::Reset() {
  notStarted_ = true;
  index_ = 0;
}

void CHTMLBlockLayoutEnumerator::Clear() {
  items_.clear();
  lines_.clear();
  glyphs_.clear();
  atomCount_ = 0;
  unkept_ = 0;
  Reset();
}

void CHTMLBlockLayoutEnumerator::GetTransform(double matrix[6]) const {
  std::copy(transform_, transform_ + 6, matrix);
}

void CHTMLBlockLayoutEnumerator::SetTransform(const double matrix[6]) {
  std::copy(matrix, matrix + 6, transform_);
  const double a = matrix[0], b = matrix[1];
  if (a > 0) {
    rotation_ = 0;
  } else if (a < 0) {
    rotation_ = 180;
  } else {
    rotation_ = b > 0 ? 90 : 270;
  }
}

void CHTMLBlockLayoutEnumerator::GetRotationTransform(int32_t orientation, double matrix[6]) const {
  const int32_t angle = orientation >= 0 && orientation <= 3
                            ? (orientation * 90 + 360 - rotation_) % 360
                            : (360 - rotation_) % 360;
  static const double kTurns[4][6] = {
      {1, 0, 0, 1, 0, 0}, {0, 1, -1, 0, 0, 0}, {-1, 0, 0, -1, 0, 0}, {0, -1, 1, 0, 0, 0}};
  const double* m = kTurns[0];
  if (angle == 90) m = kTurns[1];
  if (angle == 180) m = kTurns[2];
  if (angle == 270) m = kTurns[3];
  std::copy(m, m + 6, matrix);
}

bool CHTMLBlockLayoutEnumerator::MoveNext() {
  if (notStarted_) {
    notStarted_ = false;
    if (index_ < 0) index_ = 0;
    return !items_.empty();
  }
  if (index_ >= static_cast<int32_t>(items_.size())) return false;
  ++index_;
  return index_ < static_cast<int32_t>(items_.size());
}

void CHTMLBlockLayoutEnumerator::GetCurrent(LG_HTMLITEM* item) const {
  if (item != nullptr && index_ >= 0 && index_ < static_cast<int32_t>(items_.size())) {
    *item = items_[static_cast<size_t>(index_)];
  }
}

int32_t CHTMLBlockLayoutEnumerator::LineOf(int32_t index) const {
  if (index < 0) return -1;
  int64_t first = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const int64_t end = first + std::max(lines_[i].itemCount, 0);
    if (index < end) return static_cast<int32_t>(i);
    first = end;
  }
  return -1;
}

bool CHTMLBlockLayoutEnumerator::MoveNextLine() {
  if (notStarted_) {
    notStarted_ = false;
    if (index_ < 0) index_ = 0;
    return GetItemCount() > 0;
  }
  const int32_t line = LineOf(index_);
  if (line < 0 || line + 1 >= static_cast<int32_t>(lines_.size())) return false;
  int64_t first = 0;
  for (int32_t i = 0; i <= line; ++i)
    first += std::max(lines_[static_cast<size_t>(i)].itemCount, 0);
  index_ = static_cast<int32_t>(std::min<int64_t>(first, INT32_MAX));
  return true;
}

void CHTMLBlockLayoutEnumerator::GetCurrentLine(LG_HTMLLINE* line) const {
  if (line == nullptr) return;
  const int32_t i = LineOf(index_);
  if (i >= 0) *line = lines_[static_cast<size_t>(i)];
}

double CHTMLBlockLayoutEnumerator::GetContentHeight() const {
  if (lines_.empty()) return 0;
  double bottom = 0;
  for (const LG_HTMLLINE& line : lines_) bottom = std::max(bottom, line.bottom);
  return bottom - contentTop;
}

double CHTMLBlockLayoutEnumerator::GetMaxLineWidth() const {
  if (lines_.empty()) return 0;
  double widest = lines_.front().right - lines_.front().left;
  for (const LG_HTMLLINE& line : lines_) widest = std::max(widest, line.right - line.left);
  return widest;
}

void CHTMLBlockLayoutEnumerator::GetExtent(double extent[4]) const {
  std::copy(extent_, extent_ + 4, extent);
}

bool CHTMLBlockLayoutEnumerator::AddItem(const LG_HTMLITEM& item) {
  return lgextent::Append(items_, item, extent_, GetItemCount() == 0 && lines_.empty(),
                          item.box[0], item.box[1], item.box[2], item.box[3]);
}

void CHTMLBlockLayoutEnumerator::AddUnkeptItems(const lgextent::Unkept& items) {
  if (items.count <= 0) return;
  if (GetItemCount() == 0 && lines_.empty())
    lgextent::Grow(extent_, true, items.first[0], items.first[1], items.first[2], items.first[3]);
  if (items.merged) lgextent::Merge(extent_, items.box);
  unkept_ += items.count;
}

LG_HTMLITEM* CHTMLBlockLayoutEnumerator::NewItem() {
  // Copied from a ready record: value-initialising one in place compiles to
  // a slow string store, once per glyph.
  static const LG_HTMLITEM kFresh{};
  try {
    items_.push_back(kFresh);
    return &items_.back();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void CHTMLBlockLayoutEnumerator::CommitItem() {
  const LG_HTMLITEM& item = items_.back();
  lgextent::Grow(extent_, GetItemCount() == 1 && lines_.empty(), item.box[0], item.box[1],
                 item.box[2], item.box[3]);
}

bool CHTMLBlockLayoutEnumerator::AddLine(const LG_HTMLLINE& line) {
  return lgextent::Append(lines_, line, extent_, GetItemCount() == 0 && lines_.empty(), line.left,
                          line.top, line.right, line.bottom);
}

const LG_GLYPHPOS* CHTMLBlockLayoutEnumerator::GetGlyphs(int32_t start, int32_t count) const {
  if (start < 0 || count < 0 || static_cast<size_t>(start) + static_cast<size_t>(count) > glyphs_.size())
    return nullptr;
  return glyphs_.data() + start;
}

int32_t CHTMLBlockLayoutEnumerator::AddGlyphs(const LG_GLYPHPOS* glyphs, int32_t count) {
  const size_t at = glyphs_.size();
  if (count <= 0 || !glyphs) return static_cast<int32_t>(at);
  if (at + static_cast<size_t>(count) > static_cast<size_t>(INT32_MAX)) return -1;
  try {
    glyphs_.insert(glyphs_.end(), glyphs, glyphs + count);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return static_cast<int32_t>(at);
}
