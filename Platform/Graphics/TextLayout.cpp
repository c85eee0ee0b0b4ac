#include "Platform/Graphics/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace graphics {
namespace {

// The face of text that names none, as the phone draws it.
constexpr const char* kDefaultFace = ".SystemUIFont";
// A line counts as fitting when its bottom is this close to the limit.
constexpr double kFitSlack = 1e-3;

bool Finite(double v) { return v > 0 && std::isfinite(v); }

guint16 Channel(double v) { return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

bool IsSpaceOrBreak(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void AddAttributes(PangoAttrList* list, const TextStyle& st, guint b0, guint b1,
                   std::map<std::pair<const FontFace*, double>, PangoFontDescription*>* descs) {
  std::shared_ptr<const FontFace> face = st.face ? st.face : ResolveFontName(kDefaultFace);
  if (face) {
    auto key = std::make_pair(face.get(), st.size);
    auto it = descs->find(key);
    if (it == descs->end()) it = descs->emplace(key, NewFontDescription(*face, st.size)).first;
    PangoAttribute* a = pango_attr_font_desc_new(it->second);
    a->start_index = b0;
    a->end_index = b1;
    pango_attr_list_insert(list, a);
  }
  auto add = [&](PangoAttribute* a) {
    a->start_index = b0;
    a->end_index = b1;
    pango_attr_list_insert(list, a);
  };
  if (st.hasColor) {
    add(pango_attr_foreground_new(Channel(st.rgba[0]), Channel(st.rgba[1]), Channel(st.rgba[2])));
    add(pango_attr_foreground_alpha_new(std::max<guint16>(1, Channel(st.rgba[3]))));
  }
  if (st.kern != 0) add(pango_attr_letter_spacing_new(static_cast<int>(std::lround(st.kern * PANGO_SCALE))));
  if (st.underline != 0) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (st.strikethrough != 0) add(pango_attr_strikethrough_new(TRUE));
}

}  // namespace

std::string Utf16ToUtf8(const std::u16string& s, std::vector<uint32_t>* u8ToU16, std::vector<uint32_t>* u16ToU8) {
  std::string out;
  out.reserve(s.size() * 3 / 2 + 1);
  if (u8ToU16) u8ToU16->clear();
  if (u16ToU8) u16ToU8->assign(s.size() + 1, 0);
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    uint32_t c = s[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    const size_t before = out.size();
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    if (u8ToU16)
      for (size_t b = before; b < out.size(); ++b) u8ToU16->push_back(static_cast<uint32_t>(at));
    if (u16ToU8)
      for (size_t u = at; u < i; ++u) (*u16ToU8)[u] = static_cast<uint32_t>(before);
  }
  if (u8ToU16) u8ToU16->push_back(static_cast<uint32_t>(s.size()));
  if (u16ToU8) (*u16ToU8)[s.size()] = static_cast<uint32_t>(out.size());
  return out;
}

std::shared_ptr<TextLayout> TextLayout::Make(const TextSpec& request, const LayoutOptions& opt) {
  std::shared_ptr<TextLayout> t(new TextLayout());
  const std::string utf8 = Utf16ToUtf8(request.text, &t->u8ToU16_, &t->u16ToU8_);
  t->textLength_ = request.text.size();
  // The thread's context leaves a paragraph's direction to its first
  // strong letter; one given is held by a context of that direction.
  const Direction direction = request.paragraph.direction;
  PangoLayout* layout = pango_layout_new(direction == Direction::kRightToLeft   ? ThreadPangoContext(PANGO_DIRECTION_RTL)
                                         : direction == Direction::kLeftToRight ? ThreadPangoContext(PANGO_DIRECTION_LTR)
                                                                                : ThreadPangoContext());
  t->layout_ = layout;
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));

  // Attributes: the runs, and the default style in the gaps.
  PangoAttrList* attrs = pango_attr_list_new();
  std::map<std::pair<const FontFace*, double>, PangoFontDescription*> descs;
  auto bytes = [&](size_t u16) { return t->u16ToU8_[std::min(u16, request.text.size())]; };
  size_t at = 0;
  const TextStyle plain;
  for (const TextRun& run : request.runs) {
    const size_t s = std::clamp(run.start, at, request.text.size());
    const size_t e = std::clamp(run.end, s, request.text.size());
    if (s > at) AddAttributes(attrs, plain, bytes(at), bytes(s), &descs);
    if (e > s) AddAttributes(attrs, run.style, bytes(s), bytes(e), &descs);
    at = std::max(at, e);
  }
  if (at < request.text.size() || request.text.empty()) AddAttributes(attrs, plain, bytes(at), bytes(request.text.size()), &descs);
  // The first run's font also sets the height of an empty text's line.
  if (!request.runs.empty() && request.text.empty()) AddAttributes(attrs, request.runs[0].style, 0, 0, &descs);
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  for (auto& d : descs) pango_font_description_free(d.second);

  const ParagraphSpec& p = request.paragraph;
  const bool truncating = p.lineBreak == LineBreak::kTruncateHead || p.lineBreak == LineBreak::kTruncateTail ||
                          p.lineBreak == LineBreak::kTruncateMiddle;
  const bool wraps = Finite(opt.width) && !opt.singleLine && !truncating && p.lineBreak != LineBreak::kClip;
  double head = p.headIndent;
  double avail = opt.width;
  if (Finite(opt.width)) {
    const double tail = p.tailIndent > 0 ? opt.width - p.tailIndent : -p.tailIndent;
    avail = std::max(1.0, opt.width - head - tail);
    pango_layout_set_width(layout, static_cast<int>(avail * PANGO_SCALE));
  }
  pango_layout_set_indent(layout, static_cast<int>((p.firstLineHeadIndent - p.headIndent) * PANGO_SCALE));
  if (opt.singleLine) pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_wrap(layout, p.lineBreak == LineBreak::kCharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  if (Finite(opt.width) && !wraps && !opt.singleLine) {
    // One line per paragraph, cut to the width.
    if (truncating) {
      pango_layout_set_ellipsize(layout, p.lineBreak == LineBreak::kTruncateHead     ? PANGO_ELLIPSIZE_START
                                         : p.lineBreak == LineBreak::kTruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                     : PANGO_ELLIPSIZE_END);
    } else {
      pango_layout_set_width(layout, -1);
    }
  }
  // A direction given holds for every paragraph; left and right stay the
  // page's sides, natural alignment follows the direction.
  if (direction != Direction::kNatural) {
    pango_layout_set_auto_dir(layout, FALSE);
    if (direction == Direction::kRightToLeft && (p.alignment == Align::kNatural || p.alignment == Align::kJustified))
      pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
  }
  switch (p.alignment) {
    case Align::kCenter:
      pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
      break;
    case Align::kRight:
      pango_layout_set_auto_dir(layout, FALSE);
      pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
      break;
    case Align::kJustified:
      pango_layout_set_justify(layout, TRUE);
      break;
    case Align::kLeft:
      pango_layout_set_auto_dir(layout, FALSE);
      break;
    case Align::kNatural:
      break;
  }

  auto collect = [&]() {
    t->lines_.clear();
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    int index = 0;
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(it, nullptr, &logical);
      TextLine L;
      L.pangoIndex = index++;
      const int b0 = line->start_index, b1 = line->start_index + line->length;
      L.start = t->u8ToU16_[b0];
      int visibleEnd = b1;
      // A paragraph's own break belongs to the line that ends it.
      if (b1 < static_cast<int>(utf8.size()) && (utf8[b1] == '\n' || utf8[b1] == '\r')) {
        int e = b1 + 1;
        if (utf8[b1] == '\r' && e < static_cast<int>(utf8.size()) && utf8[e] == '\n') ++e;
        visibleEnd = e;
        L.endsParagraph = true;
      }
      if (b1 >= static_cast<int>(utf8.size())) L.endsParagraph = true;
      L.length = t->u8ToU16_[visibleEnd] - L.start;
      PangoRectangle ink_unused, lineLogical;
      pango_layout_line_get_extents(line, &ink_unused, &lineLogical);
      L.ascent = -lineLogical.y / static_cast<double>(PANGO_SCALE);
      L.descent = (lineLogical.height + lineLogical.y) / static_cast<double>(PANGO_SCALE);
      L.widthWithTrailing = lineLogical.width / static_cast<double>(PANGO_SCALE);
      int lastInk = b1;
      while (lastInk > b0 && IsSpaceOrBreak(utf8[lastInk - 1])) --lastInk;
      if (lastInk == b1 || line->resolved_dir != PANGO_DIRECTION_LTR) {
        L.width = L.widthWithTrailing;
      } else {
        int x0 = 0, x1 = 0;
        pango_layout_line_index_to_x(line, b0, FALSE, &x0);
        pango_layout_line_index_to_x(line, lastInk, FALSE, &x1);
        L.width = lastInk == b0 ? 0 : std::abs(x1 - x0) / static_cast<double>(PANGO_SCALE);
      }
      L.x = logical.x / static_cast<double>(PANGO_SCALE) + head;
      // Leading: the largest line gap of the faces of the line's runs.
      double leading = 0;
      bool styled = false;
      for (const TextRun& run : request.runs) {
        if (run.end <= L.start || run.start >= L.start + std::max<size_t>(L.length, 1)) continue;
        const auto& face = run.style.face ? run.style.face : ResolveFontName(kDefaultFace);
        if (face) leading = std::max(leading, face->leading * run.style.size);
        styled = true;
      }
      if (!styled) {
        const auto face = ResolveFontName(kDefaultFace);
        if (face) leading = face->leading * plain.size;
      }
      L.leading = opt.fontLeading ? leading : 0;
      L.truncated = pango_layout_line_get_length(line) > 0 && pango_layout_is_ellipsized(layout) &&
                    t->lines_.size() + 1 == static_cast<size_t>(pango_layout_get_line_count(layout));
      t->lines_.push_back(L);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
  };

  auto place = [&]() {
    double top = 0, width = 0;
    for (size_t i = 0; i < t->lines_.size(); ++i) {
      TextLine& L = t->lines_[i];
      if (i > 0 && t->lines_[i - 1].endsParagraph) top += p.paragraphSpacingBefore;
      double h = L.ascent + L.descent + L.leading;
      if (p.lineHeightMultiple > 0) h *= p.lineHeightMultiple;
      if (p.minimumLineHeight > 0) h = std::max(h, p.minimumLineHeight);
      if (p.maximumLineHeight > 0) h = std::min(h, p.maximumLineHeight);
      L.baseline = top + h - L.descent - L.leading;
      top += h;
      if (i + 1 < t->lines_.size()) top += p.lineSpacing + (L.endsParagraph ? p.paragraphSpacing : 0);
      const bool first = i == 0 || t->lines_[i - 1].endsParagraph;
      width = std::max(width, L.width + (first ? p.firstLineHeadIndent : p.headIndent));
    }
    t->width_ = width;
    t->height_ = top;
  };

  collect();
  place();
  // Lines past the height or count limit are dropped; when text is cut, the
  // last kept line may end in an ellipsis.
  size_t keep = t->lines_.size();
  if (opt.maxLines > 0) keep = std::min(keep, static_cast<size_t>(opt.maxLines));
  if (Finite(opt.maxHeight)) {
    size_t fit = 0;
    while (fit < keep) {
      const TextLine& L = t->lines_[fit];
      if (L.baseline + L.descent > opt.maxHeight + kFitSlack) break;
      ++fit;
    }
    keep = fit;
  }
  if (keep < t->lines_.size()) {
    if (opt.truncateLast && wraps && keep > 0) {
      pango_layout_set_height(layout, -static_cast<int>(keep));
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      collect();
    }
    t->lines_.resize(std::min(keep, t->lines_.size()));
    place();
  }
  t->visible_ = t->lines_.empty() ? 0 : t->lines_.back().start + t->lines_.back().length;
  if (!t->lines_.empty() && t->lines_.back().truncated) t->visible_ = t->lines_.back().start + t->lines_.back().length;
  return t;
}

TextLayout::~TextLayout() {
  if (layout_ != nullptr) g_object_unref(layout_);
}

int TextLayout::unknownGlyphs() const { return pango_layout_get_unknown_glyphs_count(layout_); }

CGRectLike TextLayout::inkRect() const {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  for (const TextLine& L : lines_) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, L.pangoIndex);
    PangoRectangle ink;
    pango_layout_line_get_extents(line, &ink, nullptr);
    if (ink.width == 0 || ink.height == 0) continue;
    const double lx0 = L.x + ink.x / static_cast<double>(PANGO_SCALE);
    const double ly0 = L.baseline + ink.y / static_cast<double>(PANGO_SCALE);
    const double lx1 = lx0 + ink.width / static_cast<double>(PANGO_SCALE);
    const double ly1 = ly0 + ink.height / static_cast<double>(PANGO_SCALE);
    if (!any) {
      x0 = lx0, y0 = ly0, x1 = lx1, y1 = ly1;
      any = true;
    } else {
      x0 = std::min(x0, lx0), y0 = std::min(y0, ly0), x1 = std::max(x1, lx1), y1 = std::max(y1, ly1);
    }
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

void TextLayout::drawLine(cairo_t* cr, size_t i) const {
  if (i >= lines_.size()) return;
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, lines_[i].pangoIndex);
  if (line != nullptr) pango_cairo_show_layout_line(cr, line);
}

void TextLayout::draw(cairo_t* cr, double x, double y) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    cairo_move_to(cr, x + lines_[i].x, y + lines_[i].baseline);
    drawLine(cr, i);
  }
}

double TextLayout::rangeWidth(size_t i, size_t from, size_t to) const {
  if (i >= lines_.size() || to <= from) return 0;
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, lines_[i].pangoIndex);
  int* ranges = nullptr;
  int n = 0;
  pango_layout_line_get_x_ranges(line, static_cast<int>(u16ToU8_[std::min(from, textLength_)]),
                                 static_cast<int>(u16ToU8_[std::min(to, textLength_)]), &ranges, &n);
  double w = 0;
  for (int k = 0; k < n; ++k) w += (ranges[2 * k + 1] - ranges[2 * k]) / static_cast<double>(PANGO_SCALE);
  g_free(ranges);
  return w;
}

std::vector<size_t> TextLayout::cutPoints(size_t i) const {
  std::vector<size_t> out;
  if (i >= lines_.size()) return out;
  const TextLine& L = lines_[i];
  int n = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout_, &n);
  // Log attributes are per character; walk the line's bytes char by char.
  const char* text = pango_layout_get_text(layout_);
  const size_t b0 = u16ToU8_[L.start], b1 = u16ToU8_[std::min(L.start + L.length, textLength_)];
  int charIndex = static_cast<int>(g_utf8_pointer_to_offset(text, text + b0));
  for (const char* p = text + b0;; p = g_utf8_next_char(p), ++charIndex) {
    const size_t b = static_cast<size_t>(p - text);
    if (b >= b1) {
      out.push_back(u8ToU16_[b1]);
      break;
    }
    if (charIndex < n && attrs[charIndex].is_cursor_position) out.push_back(u8ToU16_[b]);
  }
  return out;
}

int TextLayout::glyphCount(size_t i) const {
  if (i >= lines_.size()) return 0;
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, lines_[i].pangoIndex);
  int n = 0;
  for (GSList* r = line->runs; r != nullptr; r = r->next) n += static_cast<PangoGlyphItem*>(r->data)->glyphs->num_glyphs;
  return n;
}

CGRectLike TextLayout::lineInk(size_t i) const {
  if (i >= lines_.size()) return {};
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, lines_[i].pangoIndex);
  PangoRectangle ink;
  pango_layout_line_get_extents(line, &ink, nullptr);
  const double k = PANGO_SCALE;
  return {ink.x / k, ink.y / k, ink.width / k, ink.height / k};
}

size_t TextLayout::offsetAt(size_t i, double x) const {
  if (i >= lines_.size()) return textLength_;
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, lines_[i].pangoIndex);
  int index = 0, trailing = 0;
  pango_layout_line_x_to_index(line, static_cast<int>(std::lround(x * PANGO_SCALE)), &index, &trailing);
  const size_t u = u8ToU16_[std::min<size_t>(index, u8ToU16_.size() - 1)];
  return trailing > 0 ? std::min(u + 1, textLength_) : u;
}

double TextLayout::xOf(size_t i, size_t offset) const {
  if (i >= lines_.size()) return 0;
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, lines_[i].pangoIndex);
  int x = 0;
  pango_layout_line_index_to_x(line, static_cast<int>(u16ToU8_[std::min(offset, textLength_)]), FALSE, &x);
  return x / static_cast<double>(PANGO_SCALE);
}

}  // namespace graphics
