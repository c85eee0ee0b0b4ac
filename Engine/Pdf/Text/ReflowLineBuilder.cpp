#include "Engine/Pdf/Header/ReflowLineBuilder.h"

#include <algorithm>
#include <cmath>

#include "Engine/Kernel/Lang/Header/CharClass.h"

namespace {

bool IsEmptyBox(const QV_BOX& b) { return !(b.x0 < b.x1 && b.y0 > b.y1); }

bool Disjoint(const QV_BOX& a, const QV_BOX& b) {
  return a.x1 < b.x0 || b.x1 < a.x0 || a.y0 < b.y1 || b.y0 < a.y1;
}

void Unite(QV_BOX* into, const QV_BOX& b, bool* any) {
  if (!*any) {
    *into = b;
    *any = true;
    return;
  }
  into->x0 = std::min(into->x0, b.x0);
  into->y0 = std::max(into->y0, b.y0);
  into->x1 = std::max(into->x1, b.x1);
  into->y1 = std::min(into->y1, b.y1);
}

bool SameText(const uint32_t* a, const uint32_t* b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// The Latin ligatures (ff, fi, fl, ffi, ffl, long st, st) count as letters:
// a line starting with "\uFB02y" still needs its join space.
bool IsLetter(uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xFB00 && c <= 0xFB06);
}
bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

bool OnlySpaces(const std::vector<ReflowItem>& items, uint32_t first, uint32_t end) {
  for (uint32_t i = first; i < end && i < items.size(); ++i) {
    for (const uint32_t* t = items[i].text; t != nullptr && *t != 0; ++t) {
      if (*t != ' ' && *t != '\t' && *t != '\n') return false;
    }
  }
  return true;
}

// A list item's marker: a line that begins with one opens a paragraph even
// where its edges line up with the item before.
bool IsBullet(uint32_t c) {
  switch (c) {
    case 0x2022: case 0x2023: case 0x2043: case 0x25AA: case 0x25AB: case 0x25CF: case 0x25E6:
      return true;
    default:
      return false;
  }
}

bool BeginsWithBullet(const std::vector<ReflowItem>& items, const ReflowLine& line) {
  for (uint32_t i = line.first; i < line.end && i < items.size(); ++i) {
    if (IsEmptyBox(items[i].box)) continue;
    const uint32_t* t = items[i].text;
    while (t != nullptr && (*t == ' ' || *t == '\t')) ++t;
    return t != nullptr && IsBullet(*t);
  }
  return false;
}

uint32_t PageOf(uint64_t position) { return static_cast<uint32_t>(position & 0xffffffffu); }

}  // namespace

bool ReflowLineBuilder::NeedsSpaceBetween(const uint32_t* previous, const uint32_t* next) {
  if (previous == nullptr || next == nullptr || *previous == 0 || *next == 0) return false;
  const uint32_t* last = previous;
  while (last[1] != 0) ++last;
  const uint32_t b = *last;
  const uint32_t a = *next;
  if (IsLetter(b)) return IsLetter(a) || IsDigit(a);
  if (IsDigit(b)) return IsLetter(a);
  if (b < 0x80 && b != ' ' && b != '\t' && b != '\n' && b != '\r' &&
      IsAsciiSymbol(static_cast<wchar_t>(b))) {
    return IsLetter(a) || IsDigit(a);
  }
  return false;
}

void ReflowLineBuilder::Reset(bool clearItems) {
  lines_.clear();
  breaks_.clear();
  columns_.clear();
  paragraphs_.clear();
  preceding_.clear();
  repeats_.clear();
  groupsFound_ = false;
  if (clearItems) items_.clear();
  built_ = false;
}

void ReflowLineBuilder::Build() {
  if (built_) return;
  BuildLines();
  if (columnMode_) BuildColumns();
  BuildParagraphs();
  built_ = true;
}

void ReflowLineBuilder::MakeLine(uint32_t first, uint32_t end) {
  ReflowLine line;
  line.first = first;
  line.end = end;
  bool any = false;
  bool uniform = true;
  double size = -1;
  for (uint32_t i = first; i < end; ++i) {
    const ReflowItem& item = items_[i];
    if (IsEmptyBox(item.box)) continue;
    if (!any) {
      size = item.size;
    } else if (std::fabs(item.size - size) > 0.0001) {
      uniform = false;
    }
    Unite(&line.box, item.box, &any);
  }
  line.hasItems = any;
  line.uniformSize = any && uniform;
  line.size = size;
  lines_.push_back(line);
}

void ReflowLineBuilder::BuildLines() {
  const auto n = static_cast<uint32_t>(items_.size());
  uint32_t start = 0;
  int64_t pending = -1;
  bool seen = false;
  double top = 0, bottom = 0, latestX0 = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const QV_BOX& b = items_[i].box;
    if (IsEmptyBox(b)) {
      if (pending < 0) pending = i;
      continue;
    }
    if (seen) {
      const double g = std::max(b.y0 - b.y1, items_[i].size);
      // Glyph boxes are taller than the line pitch, so the next line of a
      // paragraph overlaps this one a little: a run lower down that shares
      // less than half the smaller height is on a line of its own.
      const double overlap = std::min(top, b.y0) - std::max(bottom, b.y1);
      const double smaller = std::min(top - bottom, b.y0 - b.y1);
      const bool below = b.y0 < top && b.y1 < bottom && overlap < 0.5 * smaller;
      const bool newLine =
          b.x0 < latestX0 || top < b.y1 - 0.2 * g || bottom > b.y0 + 0.05 * g || below;
      if (newLine) {
        if (pending >= 0) {
          if (static_cast<uint32_t>(pending) > start)
            MakeLine(start, static_cast<uint32_t>(pending));
          MakeLine(static_cast<uint32_t>(pending), i);
        } else {
          MakeLine(start, i);
        }
        start = i;
        top = b.y0;
        bottom = b.y1;
      } else {
        top = std::max(top, b.y0);
        bottom = std::min(bottom, b.y1);
      }
    } else {
      top = b.y0;
      bottom = b.y1;
      seen = true;
    }
    latestX0 = b.x0;
    pending = -1;
  }
  if (start < n) MakeLine(start, n);
}

void ReflowLineBuilder::BuildColumns() {
  for (const ReflowLine& line : lines_) {
    if (!line.hasItems || line.first >= items_.size()) continue;
    const uint32_t page = PageOf(items_[line.first].position);
    auto found = columns_.find(page);
    bool any = found != columns_.end();
    QV_BOX box = any ? found->second : QV_BOX();
    Unite(&box, line.box, &any);
    columns_[page] = box;
  }
}

void ReflowLineBuilder::BuildParagraphs() {
  const ReflowLine* p = nullptr;
  bool breakNext = false;
  uint32_t runStart = 0;
  QV_BOX runBox;
  bool runAny = false;
  bool open = false;
  for (const ReflowLine& c : lines_) {
    if (!c.hasItems) continue;
    if (p == nullptr) {
      runStart = c.first;
      open = true;
      runAny = false;
      Unite(&runBox, c.box, &runAny);
      p = &c;
      continue;
    }
    const double h = p->box.y0 - p->box.y1;
    const double hc = c.box.y0 - c.box.y1;
    const double m = std::min(h, hc);
    bool fresh = false;
    bool askBreak = false;
    if (breakNext) {
      fresh = true;
    } else if (c.box.y0 > p->box.y0 || c.box.y1 > p->box.y1) {
      const double centre = (p->box.y0 + p->box.y1) / 2;
      const bool straddles = c.box.y0 > centre && c.box.y1 < centre;
      fresh = !(straddles && std::fabs(c.box.x0 - p->box.x1) < m);
    } else {
      const double gap =
          std::fabs((p->box.y0 + p->box.y1) / 2 - (c.box.y0 + c.box.y1) / 2) - (h + hc) / 2;
      if (gap >= 1.5 * m) {
        fresh = true;
      } else if (mode_ == 1 && p->uniformSize && c.uniformSize && std::fabs(p->size - c.size) > 2) {
        fresh = true;
      } else {
        const double t = 1.5 * hc;
        auto column = columnMode_ && c.first < items_.size()
                          ? columns_.find(PageOf(items_[c.first].position))
                          : columns_.end();
        if (column != columns_.end()) {
          fresh = std::fabs(p->box.x1 - column->second.x1) > h ||
                  std::fabs(c.box.x0 - column->second.x0) > t;
        } else {
          const bool S = std::fabs(c.box.x0 - p->box.x0) < t;
          const bool E = std::fabs(c.box.x1 - p->box.x1) < t;
          if (S && E) {
            fresh = false;
          } else if (S && !E && c.box.x1 < p->box.x1) {
            askBreak = true;
          } else if (E && c.box.x0 < p->box.x0) {
            fresh = false;
          } else {
            fresh = c.box.x0 >= p->box.x0 || c.box.x1 > p->box.x1;
          }
        }
      }
    }
    if (!fresh && BeginsWithBullet(items_, c)) fresh = true;
    breakNext = askBreak;
    if (fresh && open && !OnlySpaces(items_, runStart, c.first)) {
      ReflowParagraph para;
      para.range = static_cast<uint64_t>(runStart) | (static_cast<uint64_t>(c.first) << 32);
      para.box = runAny ? runBox : QV_BOX();
      paragraphs_.push_back(para);
      runStart = c.first;
      runAny = false;
    }
    Unite(&runBox, c.box, &runAny);
    p = &c;
  }
  if (open) {
    const uint32_t end = lines_.back().end;
    ReflowParagraph para;
    para.range = static_cast<uint64_t>(runStart) | (static_cast<uint64_t>(end) << 32);
    para.box = runAny ? runBox : QV_BOX();
    paragraphs_.push_back(para);
  }
}

void ReflowLineBuilder::ComputeBreaks(int32_t kind) {
  size_t para = 0;
  for (const ReflowLine& line : lines_) {
    if (!line.hasItems) continue;
    while (para < paragraphs_.size() &&
           static_cast<uint32_t>(paragraphs_[para].range >> 32) < line.end) {
      ++para;
    }
    for (uint32_t i = line.first; i + 1 < line.end; ++i) {
      const ReflowItem& a = items_[i];
      const ReflowItem& b = items_[i + 1];
      if (kind == 1) {
        if (NeedsSpaceBetween(a.text, b.text) && b.box.x0 >= a.box.x1 + 0.1 * a.size) {
          breaks_.push_back(i);
        }
      } else if (b.box.x0 >= a.box.x1 + 0.2 * (a.box.y0 - a.box.y1)) {
        breaks_.push_back(i);
      }
    }
    const bool endsParagraph = para < paragraphs_.size() &&
                               static_cast<uint32_t>(paragraphs_[para].range >> 32) == line.end;
    if (!endsParagraph && kind == 1 && line.end < items_.size() && line.end > line.first &&
        NeedsSpaceBetween(items_[line.end - 1].text, items_[line.end].text)) {
      breaks_.push_back(line.end - 1);
    }
  }
}

void ReflowLineBuilder::FindRepeatedGroups() {
  std::vector<ReflowRange> groups;
  const auto n = static_cast<uint32_t>(items_.size());
  for (uint32_t i = 0; i < n; ++i) {
    if (items_[i].marked == 0) continue;
    if (!groups.empty()) groups.back().second = i;
    groups.push_back({i, n});
  }
  for (size_t g = 0; g + 1 < groups.size(); ++g) {
    const ReflowRange a = groups[g];
    const ReflowRange b = groups[g + 1];
    if (a.second - a.first != b.second - b.first) continue;
    bool repeat = true;
    for (uint32_t k = 0; repeat && k < a.second - a.first; ++k) {
      const ReflowItem& x = items_[a.first + k];
      const ReflowItem& y = items_[b.first + k];
      if (!SameText(x.text, y.text)) {
        repeat = false;
        break;
      }
      QV_BOX bx(std::ceil(x.box.x0), x.box.y0, std::floor(x.box.x1), x.box.y1);
      QV_BOX by(std::ceil(y.box.x0), y.box.y0, std::floor(y.box.x1), y.box.y1);
      if (Disjoint(bx, by)) {
        repeat = false;
        break;
      }
      const double widest = std::max(bx.x1 - bx.x0, by.x1 - by.x0);
      if (std::fabs(std::trunc(bx.x0 - by.x0)) > 0.15 * widest) repeat = false;
    }
    if (repeat) {
      repeats_.push_back(b);
      preceding_.push_back(a);
    }
  }
}

bool ReflowLineBuilder::TakeParagraphs(std::vector<ReflowParagraph>* out) {
  Build();
  if (out != nullptr) *out = paragraphs_;
  return !paragraphs_.empty();
}

bool ReflowLineBuilder::TakeBreaks(std::vector<uint32_t>* out, int32_t kind) {
  Build();
  if (breaks_.empty() && !lines_.empty()) ComputeBreaks(kind);
  if (out != nullptr) *out = breaks_;
  return !breaks_.empty();
}

bool ReflowLineBuilder::GetItem(uint32_t index, uint64_t* position, int32_t* charIndex) const {
  if (!built_ || position == nullptr || index >= items_.size()) return false;
  *position = items_[index].position;
  if (charIndex != nullptr) *charIndex = items_[index].charIndex;
  return true;
}

bool ReflowLineBuilder::TakeGroupRanges(std::vector<ReflowRange>* out) {
  if (out == nullptr || items_.empty()) return false;
  if (!groupsFound_) {
    FindRepeatedGroups();
    groupsFound_ = true;
  }
  *out = repeats_;
  return !out->empty();
}

bool ReflowLineBuilder::TakePrecedingRanges(std::vector<ReflowRange>* out) {
  if (out == nullptr || items_.empty()) return false;
  if (!groupsFound_) {
    FindRepeatedGroups();
    groupsFound_ = true;
  }
  *out = preceding_;
  return !out->empty();
}
