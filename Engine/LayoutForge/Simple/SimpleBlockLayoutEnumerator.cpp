#include "Engine/LayoutForge/Simple/SimpleBlockLayoutEnumerator.h"

#include <algorithm>

void CSimpleBlockLayoutEnumerator::Reset() {
  started_ = false;
  cursor_ = 0;
  charIndex_ = 0;
}

void CSimpleBlockLayoutEnumerator::Clear() {
  records_.clear();
  lines_.clear();
  count_ = 0;
  Reset();
}

void CSimpleBlockLayoutEnumerator::GetTransform(double matrix[6]) const {
  std::copy(transform_, transform_ + 6, matrix);
}

void CSimpleBlockLayoutEnumerator::SetTransform(const double matrix[6]) {
  std::copy(matrix, matrix + 6, transform_);
}

void CSimpleBlockLayoutEnumerator::SetRenderFonts(ILigareFontEngine* engine, double westernSize,
                                                  const std::wstring& western,
                                                  const std::wstring& eastAsian) {
  engine_ = engine;
  westernSize_ = westernSize;
  names_[0] = western;
  names_[1] = eastAsian;
}

int32_t CSimpleBlockLayoutEnumerator::MoveNext() {
  if (!started_) {
    started_ = true;
    cursor_ = 0;
    return records_.empty() ? 0 : 1;
  }
  if (cursor_ + 1 >= records_.size()) return 0;
  ++cursor_;
  if (!records_[cursor_].inserted) ++charIndex_;
  return 1;
}

void CSimpleBlockLayoutEnumerator::GetCurrent(LG_SIMPLE_CHAR* record) const {
  if (record == nullptr || cursor_ >= records_.size()) return;
  *record = records_[cursor_];
}

int32_t CSimpleBlockLayoutEnumerator::RenderCurrent(LG_GLYPH_BITMAP* bitmap, int32_t* left,
                                                    int32_t* top) {
  if (bitmap == nullptr || left == nullptr || top == nullptr || engine_ == nullptr ||
      names_[0].empty() || names_[1].empty() || cursor_ >= records_.size()) {
    return 0;
  }
  const LG_SIMPLE_CHAR& r = records_[cursor_];
  const int slot = r.fontSlot == 1 ? 1 : 0;
  if (!engine_->SelectFont(names_[slot].c_str(), 1, 1, westernSize_)) return 0;
  static constexpr double kQuarterTurn[4] = {0, -1, 1, 0};
  int32_t l = 0, t = 0;
  if (!engine_->RenderGlyph(static_cast<uint32_t>(r.code), r.rotated ? kQuarterTurn : nullptr,
                            bitmap, &l, &t)) {
    return 0;
  }
  *left = l;
  *top = -t;
  return 1;
}

int32_t CSimpleBlockLayoutEnumerator::MoveToNextLine() {
  if (!started_) return MoveNext();
  auto next = std::upper_bound(
      lines_.begin(), lines_.end(), charIndex_,
      [](int32_t index, const LG_SIMPLE_LINE& line) { return index < line.firstChar; });
  if (next == lines_.end()) return 0;
  cursor_ = static_cast<size_t>(std::max(next->firstRecord, 0));
  charIndex_ = next->firstChar;
  return 1;
}

void CSimpleBlockLayoutEnumerator::FindByPosition(LG_SIMPLE_LINE* line) const {
  if (line == nullptr || lines_.empty()) return;
  auto next = std::upper_bound(
      lines_.begin(), lines_.end(), charIndex_,
      [](int32_t index, const LG_SIMPLE_LINE& l) { return index < l.firstChar; });
  if (next == lines_.begin()) return;
  *line = *(next - 1);
}
