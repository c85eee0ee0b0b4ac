// Layout: every node measures its children, places them inside its box and
// keeps its own glyphs or strokes; the root's list is collected in one walk.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Engine/LayoutForge/Formula/Header/Formula.h"
#include "Engine/LayoutForge/Unicode/Header/LineBreak.h"

namespace {

bool IsEastAsian(uint32_t c) { return (LG_CHAR_PROPS[c & 0xFFFF] & LGCP_EAST_ASIAN) != 0; }

bool ItalicUnderAuto(uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x3B1 && c <= 0x3C9) ||
         c == 0x3D1 || c == 0x3D5 || c == 0x3D6 || c == 0x220A;
}

int32_t ToFixed(double v) {
  const double scaled = v * 1024.0;
  if (!(scaled == scaled)) return 0;
  if (scaled >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (scaled <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(scaled);
}

FormulaContext Sized(const FormulaContext& c, double factor) {
  FormulaContext out = c;
  out.size = c.size * factor;
  // Scripts, fractions' parts and radicands are in text style again.
  if (factor < 1) out.display = 0;
  return out;
}

bool IsBigOperator(uint32_t c) {
  switch (c) {
    case 0x2211: case 0x220F: case 0x2210: case 0x222B: case 0x222C: case 0x222D:
    case 0x222E: case 0x222F: case 0x2230: case 0x22C0: case 0x22C1: case 0x22C2:
    case 0x22C3: case 0x2A00: case 0x2A01: case 0x2A02: case 0x2A04: case 0x2A06:
      return true;
    default:
      return false;
  }
}

// Display operators of a text font without a math face: about the height
// the TeX Gyre faces give them.
constexpr double kDisplayOperatorFallback = 1.3;

}  // namespace

// ---- FormulaNode

void FormulaNode::Reset() {
  ClearLayout();
  children_.clear();
  context_ = FormulaContext{};
  parsed_ = false;
}

void FormulaNode::Place(const FormulaContext& context) {
  if (!parsed_) return;
  context_ = context;
  for (auto& child : children_) {
    if (child) child->Place(context);
  }
}

void FormulaNode::Measure() { BeginMeasure(); }

void FormulaNode::ClearLayout() {
  for (auto& child : children_) {
    if (child) child->ClearLayout();
  }
  items_.clear();
  placed_.clear();
  width_ = ascent_ = descent_ = 0;
}

bool FormulaNode::BeginMeasure() {
  if (!parsed_) return false;
  ClearLayout();
  if (context_.engine == nullptr || !(context_.size > 0)) return false;
  SetEngineSize();
  return true;
}

void FormulaNode::SetEngineSize() const { context_.engine->SetFontSize(context_.size); }

double FormulaNode::Axis() const {
  LG_GLYPH_METRICS m{};
  m.horiBearingY = 1.0;
  SetEngineSize();
  context_.engine->GetGlyphMetrics('-', &m);
  return m.horiBearingY - m.height / 2;
}

void FormulaNode::AddPoint(int32_t kind, double x, double y, double thickness, uint8_t pen) {
  FormulaDrawItem item{};
  item.kind = kind;
  item.originX = x;
  item.originY = y;
  item.thickness = thickness;
  item.pen = pen;
  items_.push_back(item);
}

void FormulaNode::AddLine(std::initializer_list<std::pair<double, double>> points,
                          double thickness) {
  uint8_t pen = 0;
  for (const auto& [x, y] : points) {
    AddPoint(FORMULA_ITEM_LINE, x, y, thickness, pen);
    pen = 1;
  }
}

void FormulaNode::AddCurve(double x0, double y0, double x1, double y1, double x2, double y2,
                           double x3, double y3, double thickness) {
  AddPoint(FORMULA_ITEM_CURVE, x0, y0, thickness, 0);
  AddPoint(FORMULA_ITEM_CURVE, x1, y1, thickness, 1);
  AddPoint(FORMULA_ITEM_CURVE, x2, y2, thickness, 1);
  AddPoint(FORMULA_ITEM_CURVE, x3, y3, thickness, 1);
}

namespace {

void AppendMoved(const std::vector<FormulaDrawItem>& items, size_t from, size_t to,
                 std::vector<FormulaDrawItem>* out, double dx, double dy) {
  for (size_t i = from; i < to; ++i) {
    FormulaDrawItem item = items[i];
    item.left += dx;
    item.right += dx;
    item.top += dy;
    item.bottom += dy;
    item.originX += dx;
    item.originY += dy;
    out->push_back(item);
  }
}

}  // namespace

void FormulaNode::AppendItems(std::vector<FormulaDrawItem>* out, double dx, double dy) const {
  for (const Placed& p : placed_) p.node->AppendItems(out, dx + p.x, dy + p.y);
  AppendMoved(items_, 0, items_.size(), out, dx, dy);
}

// ---- FormulaText

void FormulaText::Place(const FormulaContext& context) {
  if (!parsed_) return;
  context_ = context;
  if (style_ != 0) context_.style = style_;
}

bool FormulaText::ChooseFont(uint32_t c) {
  fontIndex_ = 0;
  const LG_FONTLIST* set = context_.fontSet;
  if (set == nullptr || set->count <= 0) return false;
  const uint32_t n = static_cast<uint32_t>(std::min(set->count, LG_FONTLIST::kMaxEntries));
  ILigareFontEngine* engine = context_.engine;
  auto select = [&](const LG_FONTENTRY& e) -> bool {
    switch (e.kind) {
      case LG_FONTREF_FAMILY:
        return engine->SelectFontFamily(e.family, set->style, set->weight, set->size) != 0;
      case LG_FONTREF_PATH:
        return engine->SelectFont(e.family, set->style, set->weight, set->size) != 0;
      case LG_FONTREF_DATA:
        return engine->SelectFontData(e.data, set->style, set->weight, set->size) != 0;
      default:
        return false;
    }
  };
  for (uint32_t i = 0; i < n; ++i) {
    fontIndex_ = i;
    if (!select(set->entries[i])) continue;
    if (c == 0x0D || c == 0x0A) return true;
    if (std::fabs(engine->GetCharWidth(c)) >= 0.0001) return true;
  }
  fontIndex_ = n - 1;
  return false;
}

double FormulaText::LeadingSpace() const {
  if (text_.empty() || !symbols_->IsSpaced(text_.front())) return 0;
  return operatorSpacing_ * context_.size;
}

double FormulaText::TrailingSpace() const {
  if (text_.empty() || !symbols_->IsSpaced(text_.back())) return 0;
  return operatorSpacing_ * context_.size;
}

bool FormulaText::MeasureDisplayOperator() {
  if (!context_.display || text_.size() != 1 || !IsBigOperator(text_[0])) return false;
  ILigareFontEngine* engine = context_.engine;
  const LG_FONTLIST* set = context_.fontSet;
  const uint32_t c = text_[0];
  const double em = context_.size;
  const double textAscent = engine->GetAscent() * context_.ascentFactor;
  const double textDescent = engine->GetDescent() * context_.descentFactor;
  const double axis = Axis();
  const std::shared_ptr<const FormulaMathFace> face = LG_FormulaMathFace();
  LG_FONTENTRY font{};
  const int32_t slant = set ? set->style : 1, weight = set ? set->weight : 1;
  bool fromFace = false;
  if (face && engine->SelectFont(face->path.c_str(), slant, weight, em) != 0) {
    engine->SetFontSize(em);
    fromFace = std::fabs(engine->GetCharWidth(c)) >= 0.0001;
    if (fromFace) {
      font.kind = LG_FONTREF_PATH;
      font.family = face->path.c_str();
    }
  }
  if (!fromFace) {
    ChooseFont(c);
    if (set != nullptr && set->count > 0 &&
        fontIndex_ < static_cast<uint32_t>(std::min(set->count, LG_FONTLIST::kMaxEntries)))
      font = set->entries[fontIndex_];
  }
  SetEngineSize();
  // The glyph's ink; a font that tells none stands for the font's height.
  LG_GLYPH_METRICS m{};
  if (engine->GetGlyphMetrics(c, &m) == 0 || !(m.height > 0)) {
    m.horiBearingY = engine->GetAscent();
    m.height = engine->GetAscent() - engine->GetDescent();
  }
  const double want = (fromFace ? face->DisplayHeight(c) : kDisplayOperatorFallback) * em;
  const double k = m.height > 0 && want > m.height ? want / m.height : 1.0;
  const double size = em * k;
  engine->SetFontSize(size);
  LG_GLYPH_METRICS big{};
  big.horiBearingY = m.horiBearingY * k;
  big.height = m.height * k;
  const double advance = engine->GetCharWidth(c);
  // The ink's middle on the axis: the baseline moves by shift.
  const double shift = axis - (big.horiBearingY - big.height / 2);
  ascent_ = std::max(textAscent, big.horiBearingY + shift);
  descent_ = std::min(textDescent, big.horiBearingY - big.height + shift);
  FormulaDrawItem item{};
  item.kind = FORMULA_ITEM_GLYPH;
  item.code = c;
  item.font = font;
  item.size = size;
  item.left = 0;
  item.top = 0;
  item.right = advance;
  item.bottom = ascent_ - descent_;
  item.originX = 0;
  item.originY = ascent_ - shift;
  item.italic = 0;
  item.bold = context_.bold;
  items_.push_back(item);
  width_ = advance;
  // The text's own font again for what follows.
  ChooseFont('a');
  SetEngineSize();
  return true;
}

void FormulaText::Measure() {
  if (!BeginMeasure()) return;
  if (MeasureDisplayOperator()) return;
  ILigareFontEngine* engine = context_.engine;
  const double em = context_.size;
  ascent_ = engine->GetAscent() * context_.ascentFactor;
  descent_ = engine->GetDescent() * context_.descentFactor;
  const double s = operatorSpacing_ * em;
  LG_FONTENTRY noFont{};
  double x = 0;
  bool prevItalic = false;
  for (size_t i = 0; i < text_.size(); ++i) {
    const uint32_t c = text_[i];
    const bool eastAsian = IsEastAsian(c);
    if (eastAsian) {
      ChooseFont(c);
      SetEngineSize();
    }
    double a = engine->GetCharWidth(c);
    if (c == 0x20) a /= 2;
    const bool spaced = symbols_->IsSpaced(c);
    if (i > 0) {
      if (spaced) x += s;
      double dx = 0, dy = 0;
      if (engine->GetKerning(text_[i - 1], c, &dx, &dy) != 0) x += dx;
    }
    const bool italic = context_.style == 2 || (context_.style == 0 && ItalicUnderAuto(c));
    const double left = prevItalic && !italic ? x + em / 16 : x;
    FormulaDrawItem item{};
    item.kind = FORMULA_ITEM_GLYPH;
    item.code = c;
    const LG_FONTLIST* set = context_.fontSet;
    item.font = set != nullptr && set->count > 0 &&
                        fontIndex_ < static_cast<uint32_t>(std::min(set->count, LG_FONTLIST::kMaxEntries))
                    ? set->entries[fontIndex_]
                    : noFont;
    item.size = em;
    item.left = left;
    item.top = 0;
    item.right = left + a;
    item.bottom = ascent_ - descent_;
    item.originX = left;
    item.originY = spaced ? ascent_ - em / 16 : ascent_;
    item.italic = italic ? 1 : 0;
    item.bold = context_.bold;
    items_.push_back(item);
    x = left + a;
    if (spaced && i + 1 < text_.size()) x += s;
    prevItalic = italic;
    if (eastAsian) {
      ChooseFont('a');
      SetEngineSize();
    }
  }
  width_ = x;
}

// ---- FormulaLinear

void FormulaLinear::Measure() {
  if (!BeginMeasure()) return;
  for (auto& child : children_) {
    child->Measure();
    ascent_ = std::max(ascent_, child->Ascent());
    descent_ = std::min(descent_, child->Descent());
  }
  double x = 0;
  const FormulaNode* prev = nullptr;
  for (auto& child : children_) {
    if (prev != nullptr) {
      double gap =
          prev->Type() == FORMULA_TEXT ? static_cast<const FormulaText*>(prev)->TrailingSpace() : 0;
      if (child->Type() == FORMULA_TEXT) {
        gap = std::max(gap, static_cast<const FormulaText*>(child.get())->LeadingSpace());
      }
      x += gap;
    }
    PlaceChild(child.get(), x, ascent_ - child->Ascent());
    x += child->Width();
    prev = child.get();
  }
  width_ = x;
}

// ---- FormulaSupSub

void FormulaSupSub::Place(const FormulaContext& context) {
  if (!parsed_) return;
  context_ = context;
  if (children_[0]) children_[0]->Place(context);
  if (children_[1]) children_[1]->Place(Sized(context, superScale_));
  if (children_[2]) children_[2]->Place(Sized(context, subScale_));
}

void FormulaSupSub::Measure() {
  if (!BeginMeasure()) return;
  ILigareFontEngine* engine = context_.engine;
  const double em = context_.size;
  ascent_ = engine->GetAscent() * context_.ascentFactor;
  descent_ = engine->GetDescent() * context_.descentFactor;
  FormulaNode* base = children_[0].get();
  FormulaNode* sup = children_[1].get();
  FormulaNode* sub = children_[2].get();
  double d = 0;
  if (base != nullptr) {
    base->Measure();
    ascent_ = std::max(ascent_, base->Ascent());
    descent_ = std::min(descent_, base->Descent());
    if (!limits_ && base->Type() == FORMULA_TEXT &&
        static_cast<const FormulaText*>(base)->EndsItalic()) {
      d = em / 16;
    }
  }
  if (sup != nullptr) {
    sup->Measure();
    ascent_ += sup->Height() * raise_;
  }
  if (sub != nullptr) {
    sub->Measure();
    descent_ -= sub->Height() * drop_;
  }
  const double bw = base ? base->Width() : 0;
  const double supW = sup ? sup->Width() : 0;
  const double subW = sub ? sub->Width() : 0;
  if (!limits_) {
    width_ = bw + std::max(d + supW, subW);
  } else {
    width_ = std::max({bw, supW, subW});
  }
  const double h = Height();
  if (!limits_) {
    if (base) PlaceChild(base, 0, ascent_ - base->Ascent());
    if (sup) PlaceChild(sup, bw + d, 0);
    if (sub) PlaceChild(sub, bw, h - sub->Height());
  } else {
    if (base) PlaceChild(base, (width_ - bw) / 2, ascent_ - base->Ascent());
    if (sup) PlaceChild(sup, (width_ - supW) / 2, 0);
    if (sub) PlaceChild(sub, (width_ - subW) / 2, h - sub->Height());
  }
  if (base != nullptr && base->Type() == FORMULA_TEXT &&
      static_cast<const FormulaText*>(base)->IsOperatorName()) {
    width_ += em / 4;
  }
}

// ---- FormulaFrac

void FormulaFrac::Place(const FormulaContext& context) {
  if (!parsed_) return;
  context_ = context;
  for (auto& child : children_) child->Place(Sized(context, childScale_));
}

void FormulaFrac::Measure() {
  if (!BeginMeasure()) return;
  const double em = context_.size;
  const double g = em / 16;
  const double c = Axis() + g;
  FormulaNode* num = children_[0].get();
  FormulaNode* den = children_[1].get();
  num->Measure();
  den->Measure();
  ascent_ = c + g + num->Height();
  descent_ = c - (g + den->Height());
  width_ = std::max(num->Width(), den->Width()) + em / 2;
  PlaceChild(num, (width_ - num->Width()) / 2, 0);
  PlaceChild(den, (width_ - den->Width()) / 2, Height() - den->Height());
  AddLine({{em / 8, ascent_ - c}, {width_ - em / 8, ascent_ - c}}, em / 24);
}

// ---- FormulaArray

void FormulaArray::Measure() {
  if (!BeginMeasure()) return;
  ILigareFontEngine* engine = context_.engine;
  const double em = context_.size;
  const double r = em / 16;
  const double c = Axis() + r;
  const double sep = em * columnSeparation_;
  for (Column& col : columns_) {
    for (size_t row = 0; row < col.cells.size() && row < rows_.size(); ++row) {
      FormulaLinear* cell = col.cells[row];
      cell->Measure();
      SetEngineSize();
      const double strutA = engine->GetAscent() * context_.ascentFactor * rowStretch_;
      const double strutD = engine->GetDescent() * context_.descentFactor * rowStretch_;
      rows_[row].first = std::max({rows_[row].first, strutA, cell->Ascent()});
      rows_[row].second = std::min({rows_[row].second, strutD, cell->Descent()});
      col.width = std::max(col.width, cell->Width());
    }
  }
  double total = r * (static_cast<double>(rows_.size()) - 1);
  for (const auto& row : rows_) total += row.first - row.second;
  ascent_ = c + total / 2;
  descent_ = c - total / 2;
  double x = 0;
  for (const Column& col : columns_) {
    x += sep;
    double y = 0;
    for (size_t row = 0; row < col.cells.size() && row < rows_.size(); ++row) {
      const FormulaLinear* cell = col.cells[row];
      const double free = col.width - cell->Width();
      const double dx = col.align == 0 ? 0 : col.align == 1 ? free / 2 : free;
      PlaceChild(cell, x + dx, y + rows_[row].first - cell->Ascent());
      y += r + rows_[row].first - rows_[row].second;
    }
    x += sep + col.width;
  }
  width_ = x;
}

// ---- FormulaLeftRight

void FormulaLeftRight::Delimiter(uint32_t c, double x0, double x1, double h, double t) {
  const double xm = (x0 + x1) / 2, w = x1 - x0, k = w / 3, q = h / 3;
  switch (c) {
    case '(':
      AddCurve(x1, 0, x0 + k, q, x0 + k, h - q, x1, h, t);
      break;
    case ')':
      AddCurve(x0, 0, x1 - k, q, x1 - k, h - q, x0, h, t);
      break;
    case '[':
      AddLine({{x1, 0}, {xm, 0}, {xm, h}, {x1, h}}, t);
      break;
    case ']':
      AddLine({{x0, 0}, {xm, 0}, {xm, h}, {x0, h}}, t);
      break;
    case '/':
      AddLine({{x1, 0}, {x0, h}}, t);
      break;
    case '\\':
      AddLine({{x0, 0}, {x1, h}}, t);
      break;
    case '<':
      AddLine({{x1, 0}, {x0, h / 2}, {x1, h}}, t);
      break;
    case '>':
      AddLine({{x0, 0}, {x1, h / 2}, {x0, h}}, t);
      break;
    case '|':
      AddLine({{xm, 0}, {xm, h}}, t);
      break;
    case '{':
    case '}': {
      // The closing brace is the opening one mirrored.
      const double a = c == '{' ? x0 : x1, b = c == '{' ? x1 : x0;
      const double m = h / 2;
      AddCurve(b, 0, xm, k, xm, 2 * k, xm, w, t);
      AddLine({{xm, w}, {xm, m - w}}, t);
      AddCurve(xm, m - w, xm, m - 2 * k, xm, m - k, a, m, t);
      AddCurve(a, m, xm, m + k, xm, m + 2 * k, xm, m + w, t);
      AddLine({{xm, m + w}, {xm, h - w}}, t);
      AddCurve(xm, h - w, xm, h - 2 * k, xm, h - k, b, h, t);
      break;
    }
    default:
      break;
  }
}

void FormulaLeftRight::Measure() {
  if (!BeginMeasure()) return;
  ILigareFontEngine* engine = context_.engine;
  const double em = context_.size;
  const double t = em / 24;
  const double c = Axis() + em / 16;
  SetEngineSize();
  const double fh =
      engine->GetAscent() * context_.ascentFactor - engine->GetDescent() * context_.descentFactor;
  const double leftAdvance = engine->GetCharWidth(left_);
  const double rightAdvance = engine->GetCharWidth(right_);
  FormulaNode* body = children_[0].get();
  body->Measure();
  const double e = std::max(body->Ascent() - c, c - body->Descent());
  ascent_ = c + t + e;
  descent_ = c - (t + e);
  const double h = Height();
  // A font without height gives no ratio: the delimiters take the widest.
  auto delimiterWidth = [&](double advance) {
    if (!(fh > 0)) return em / 2;
    return std::min(advance * 0.5 * h / fh, em / 2);
  };
  double x = 0;
  if (left_ != '.') {
    const double w = delimiterWidth(leftAdvance);
    Delimiter(left_, 0, w, h, t);
    x = w;
  }
  leftItems_ = items_.size();
  PlaceChild(body, x, ascent_ - body->Ascent());
  x += body->Width();
  if (right_ != '.') {
    const double w = delimiterWidth(rightAdvance);
    Delimiter(right_, x, x + w, h, t);
    x += w;
  }
  width_ = x;
}

void FormulaLeftRight::AppendItems(std::vector<FormulaDrawItem>* out, double dx, double dy) const {
  const size_t split = std::min(leftItems_, items_.size());
  AppendMoved(items_, 0, split, out, dx, dy);
  for (const Placed& p : placed_) p.node->AppendItems(out, dx + p.x, dy + p.y);
  AppendMoved(items_, split, items_.size(), out, dx, dy);
}

// ---- FormulaSqrt

void FormulaSqrt::Place(const FormulaContext& context) {
  if (!parsed_) return;
  context_ = context;
  children_[0]->Place(context);
  if (children_[1]) children_[1]->Place(Sized(context, indexScale_));
}

void FormulaSqrt::Measure() {
  if (!BeginMeasure()) return;
  const double em = context_.size;
  const double g = em / 16, b = em / 8, h = em / 2, s1 = 0.4 * h, s2 = 0.4 * s1;
  const double w0 = h + s1 + s2;
  const double desc = context_.engine->GetDescent();
  FormulaNode* radicand = children_[0].get();
  FormulaNode* index = children_[1].get();
  double iw = 0;
  if (index != nullptr) {
    index->Measure();
    iw = index->Width();
  }
  radicand->Measure();
  ascent_ = radicand->Ascent() + 2 * g;
  descent_ = radicand->Descent();
  double x0 = b + w0;
  if (index != nullptr) {
    const double v = std::max(0.618 * w0 - iw, 0.0);
    PlaceChild(index, b + v, g);
    x0 = iw + 0.382 * w0 + b + v;
  }
  PlaceChild(radicand, x0, 2 * g);
  width_ = x0 + 2 * b + radicand->Width();
  const double z = 0.382 * desc + Height() - g;
  AddLine({{width_ - b, g},
           {x0, g},
           {x0 - h, z + g},
           {x0 - h - s1, z + g - 0.4 * z},
           {x0 - h - s1 - s2, z + g - 0.4 * z + 0.08 * z}},
          em / 24);
}

// ---- FormulaOver

void FormulaOver::Measure() {
  if (!BeginMeasure()) return;
  const double u = context_.size / 24;
  FormulaNode* body = children_[0].get();
  body->Measure();
  ascent_ = body->Ascent() + 5 * u;
  descent_ = body->Descent();
  width_ = body->Width();
  PlaceChild(body, 0, 5 * u);
  double x0 = u, x1 = width_ - u;
  if (width_ <= 2 * u) {
    x0 = 0;
    x1 = width_;
  }
  const double k = (x1 - x0) / 3;
  const double m = std::min(5 * u, k);
  switch (kind_) {
    case 0:
      AddLine({{x0, 2.5 * u}, {x1, 2.5 * u}}, u);
      break;
    case 1:
      AddLine({{x1, 5 * u}, {x0, 5 * u}, {x0 + m, 0}}, u);
      break;
    case 2:
      AddLine({{x0, 5 * u}, {x1, 5 * u}, {x1 - m, 0}}, u);
      break;
    case 3:
      AddLine({{x0, 5 * u}, {(x0 + x1) / 2, 0}, {x1, 5 * u}}, u);
      break;
    case 4:
      AddCurve(x0, 5 * u, x0 + k, 0, x1 - k, 0, x1, 5 * u, u);
      break;
    default:
      break;
  }
}

// ---- FormulaArrow

void FormulaArrow::Place(const FormulaContext& context) {
  if (!parsed_) return;
  context_ = context;
  for (auto& child : children_) child->Place(Sized(context, childScale_));
}

void FormulaArrow::Measure() {
  if (!BeginMeasure()) return;
  const double em = context_.size;
  const double a = Axis();
  const double G = em / 16 + em / 12;
  FormulaNode* above = children_[0].get();
  FormulaNode* below = children_[1].get();
  above->Measure();
  below->Measure();
  ascent_ = a + G + above->Height();
  descent_ = a - (G + below->Height());
  width_ = std::max(above->Width(), below->Width()) + em + em / 4;
  PlaceChild(above, (width_ - above->Width()) / 2, 0);
  PlaceChild(below, (width_ - below->Width()) / 2, Height() - below->Height());
  const double x0 = em / 8, x1 = width_ - em / 8, y = ascent_ - a, s = em / 12, c = em / 8;
  const double t = em / 24;
  auto leftHead = [&] { AddLine({{x0 + 2 * c, y - 2 * s}, {x0, y}, {x0 + 2 * c, y + 2 * s}}, t); };
  auto rightHead = [&] { AddLine({{x1 - 2 * c, y - 2 * s}, {x1, y}, {x1 - 2 * c, y + 2 * s}}, t); };
  auto leftDouble = [&] {
    AddLine({{x0 + 3 * c, y - 3 * s}, {x0, y}, {x0 + 3 * c, y + 3 * s}}, t);
  };
  auto rightDouble = [&] {
    AddLine({{x1 - 3 * c, y - 3 * s}, {x1, y}, {x1 - 3 * c, y + 3 * s}}, t);
  };
  switch (kind_) {
    case 0:
      AddLine({{x0, y - s}, {x1, y - s}}, t);
      AddLine({{x0, y + s}, {x1, y + s}}, t);
      break;
    case 1:
      AddLine({{x0, y}, {x1, y}}, t);
      leftHead();
      break;
    case 2:
      AddLine({{x0 + c, y - s}, {x1, y - s}}, t);
      AddLine({{x0 + c, y + s}, {x1, y + s}}, t);
      leftDouble();
      break;
    case 3:
      AddLine({{x0, y}, {x1, y}}, t);
      rightHead();
      break;
    case 4:
      AddLine({{x0, y - s}, {x1 - c, y - s}}, t);
      AddLine({{x0, y + s}, {x1 - c, y + s}}, t);
      rightDouble();
      break;
    case 5:
      AddLine({{x0, y}, {x1, y}}, t);
      leftHead();
      rightHead();
      break;
    case 6:
      AddLine({{x0 + c, y - s}, {x1 - c, y - s}}, t);
      AddLine({{x0 + c, y + s}, {x1 - c, y + s}}, t);
      leftDouble();
      rightDouble();
      break;
    case 7:
      AddLine({{x1, y - s}, {x0, y - s}, {x0 + 2 * c, y - 3 * s}}, t);
      AddLine({{x0, y + s}, {x1, y + s}, {x1 - 2 * c, y + 3 * s}}, t);
      break;
    case 8:
      AddLine({{x0, y - s}, {x1, y - s}, {x1 - 2 * c, y - 3 * s}}, t);
      AddLine({{x1, y + s}, {x0, y + s}, {x0 + 2 * c, y + 3 * s}}, t);
      break;
    default:
      break;
  }
}

// ---- FormulaStyle

void FormulaStyle::Place(const FormulaContext& context) {
  if (!parsed_) return;
  context_ = context;
  FormulaContext inner = context;
  if (display_) {
    inner.display = 1;
  } else {
    if (style_ != 0) inner.style = style_;
    inner.bold = bold_;
  }
  children_[0]->Place(inner);
}

void FormulaStyle::Measure() {
  if (!BeginMeasure()) return;
  FormulaNode* body = children_[0].get();
  body->Measure();
  width_ = body->Width();
  ascent_ = body->Ascent();
  descent_ = body->Descent();
  PlaceChild(body, 0, 0);
}

// ---- FormulaProcessor

void FormulaProcessor::Place(ILigareFontEngine* engine, const LG_FONTLIST* fontSet, double size) {
  if (!root_ || engine == nullptr || !(size > 0)) return;
  FormulaContext context;
  context.engine = engine;
  context.size = size;
  context.fontSet = fontSet;
  root_->Place(context);
}

void FormulaProcessor::Measure() {
  items_.clear();
  width_ = ascent_ = descent_ = 0;
  if (!root_) return;
  root_->Measure();
  width_ = root_->Width();
  ascent_ = root_->Ascent();
  descent_ = root_->Descent();
  root_->AppendItems(&items_, 0, 0);
}

void FormulaProcessor::Scale(double factor) {
  width_ *= factor;
  ascent_ *= factor;
  descent_ *= factor;
  for (FormulaDrawItem& item : items_) {
    item.size *= factor;
    item.left *= factor;
    item.top *= factor;
    item.right *= factor;
    item.bottom *= factor;
    item.originX *= factor;
    item.originY *= factor;
    item.thickness *= factor;
    if (item.thickness == 0) item.thickness = 1.0;
  }
}

int32_t FormulaProcessor::GetItems(std::vector<LG_LAYOUTCELL>* out) const {
  if (out == nullptr || !root_) return 0;
  for (const FormulaDrawItem& item : items_) {
    LG_LAYOUTCELL c;
    c.character = static_cast<int32_t>(item.code);
    c.fontKind = item.font.kind;
    c.fontFamily = item.font.family;
    c.fontData = item.font.data;
    c.hasCJK = item.font.hasCJK;
    c.wide = IsEastAsian(item.code) ? 1 : 0;
    const uint32_t k = item.code;
    c.visible = (k == 0x0A || k == 0x0D || k == 0x09 || k == 0x20 || k == 0x3000) ? 0 : 1;
    c.x = ToFixed(item.originX);
    c.y = ToFixed(item.originY);
    c.kind = item.kind;
    c.objectBox[0] = item.left;
    c.objectBox[1] = item.top;
    c.objectBox[2] = item.right;
    c.objectBox[3] = item.bottom;
    c.fontSize = item.size;
    c.offset = ToFixed(item.thickness);
    c.formulaFlags[0] = item.pen;
    c.italic = item.italic;
    c.bold = item.bold;
    out->push_back(c);
  }
  return static_cast<int32_t>(items_.size());
}

namespace {
ILgFormulaLayout* MakeFormulaLayout() { return new FormulaParagraphLayout; }
}  // namespace

void LG_InstallFormulaLayout() { LG_SetFormulaLayoutFactory(&MakeFormulaLayout); }
