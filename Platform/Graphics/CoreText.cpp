#include "Platform/Graphics/Header/CoreText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Graphics/AttributedText.h"
#include "Platform/Graphics/FontSystem.h"

using graphics::LayoutOptions;
using graphics::TextLayout;

namespace {

// Below this a width or height means "no constraint".
constexpr double kUnbounded = 1e7;
constexpr double kFitSlack = 1e-6;

bool Bounded(double v) { return v > 0 && std::isfinite(v) && v < kUnbounded; }

}  // namespace

// ---- fonts ---------------------------------------------------------------------------

CTFontRef CTFontCreateWithName(const Ref<NSString>& name, CGFloat size, const CGAffineTransform*) {
  if (auto f = UIFont::fontWithName_size(name, size)) return f;
  auto sys = UIFont::systemFontOfSize(size);
  return sys;
}
bool CTFontManagerRegisterFontsForURL(const Ref<NSURL>& url, int, Ref<NSError>* error) {
  auto path = url && url->isFileURL() ? url->path() : nullptr;
  bool ok = path && graphics::AddFontFile(path->utf8());
  if (!ok && error) *error = NSError::errorWithDomain_code_userInfo("CTFontManagerErrorDomain"_ns, 105, nullptr);
  return ok;
}

CGFloat CTFontGetSize(const CTFontRef& f) { return f ? f->pointSize() : 0; }
CGFloat CTFontGetAscent(const CTFontRef& f) { return f ? f->ascender() : 0; }
CGFloat CTFontGetDescent(const CTFontRef& f) { return f ? -f->descender() : 0; }
CGFloat CTFontGetLeading(const CTFontRef& f) { return f ? f->leading() : 0; }
CGFloat CTFontGetCapHeight(const CTFontRef& f) { return f ? f->capHeight() : 0; }
CGFloat CTFontGetXHeight(const CTFontRef& f) { return f ? f->xHeight() : 0; }
Ref<NSString> CTFontCopyPostScriptName(const CTFontRef& f) { return f ? f->fontName() : nullptr; }
Ref<NSString> CTFontCopyFamilyName(const CTFontRef& f) { return f ? f->familyName() : nullptr; }

// ---- paragraph styles -----------------------------------------------------------------

CTParagraphStyleRef CTParagraphStyleCreate(const CTParagraphStyleSetting* settings, size_t count) {
  auto s = NSMutableParagraphStyle::alloc();
  for (size_t i = 0; settings != nullptr && i < count; ++i) {
    const CTParagraphStyleSetting& st = settings[i];
    if (st.value == nullptr) continue;
    auto real = [&](void (NSMutableParagraphStyle::*set)(CGFloat)) {
      if (st.valueSize == sizeof(CGFloat)) {
        CGFloat v;
        std::memcpy(&v, st.value, sizeof v);
        ((*s).*set)(v);
      }
    };
    switch (st.spec) {
      case kCTParagraphStyleSpecifierAlignment:
        if (st.valueSize == sizeof(CTTextAlignment)) {
          // CoreText numbers right and centre the other way round.
          static const NSTextAlignment map[] = {NSTextAlignmentLeft, NSTextAlignmentRight, NSTextAlignmentCenter,
                                                NSTextAlignmentJustified, NSTextAlignmentNatural};
          const uint8_t v = *static_cast<const uint8_t*>(st.value);
          if (v < 5) s->setAlignment(map[v]);
        }
        break;
      case kCTParagraphStyleSpecifierLineBreakMode:
        if (st.valueSize == sizeof(CTLineBreakMode)) {
          const uint8_t v = *static_cast<const uint8_t*>(st.value);
          if (v < 6) s->setLineBreakMode(static_cast<NSLineBreakMode>(v));
        }
        break;
      case kCTParagraphStyleSpecifierFirstLineHeadIndent:
        real(&NSMutableParagraphStyle::setFirstLineHeadIndent);
        break;
      case kCTParagraphStyleSpecifierHeadIndent:
        real(&NSMutableParagraphStyle::setHeadIndent);
        break;
      case kCTParagraphStyleSpecifierTailIndent:
        real(&NSMutableParagraphStyle::setTailIndent);
        break;
      case kCTParagraphStyleSpecifierLineHeightMultiple:
        real(&NSMutableParagraphStyle::setLineHeightMultiple);
        break;
      case kCTParagraphStyleSpecifierMaximumLineHeight:
        real(&NSMutableParagraphStyle::setMaximumLineHeight);
        break;
      case kCTParagraphStyleSpecifierMinimumLineHeight:
        real(&NSMutableParagraphStyle::setMinimumLineHeight);
        break;
      case kCTParagraphStyleSpecifierLineSpacing:
      case kCTParagraphStyleSpecifierMinimumLineSpacing:
      case kCTParagraphStyleSpecifierLineSpacingAdjustment:
        real(&NSMutableParagraphStyle::setLineSpacing);
        break;
      case kCTParagraphStyleSpecifierParagraphSpacing:
        real(&NSMutableParagraphStyle::setParagraphSpacing);
        break;
      case kCTParagraphStyleSpecifierParagraphSpacingBefore:
        real(&NSMutableParagraphStyle::setParagraphSpacingBefore);
        break;
      default:
        break;
    }
  }
  return s;
}

// ---- lines ---------------------------------------------------------------------------------

Ref<CTLine> CTLine::make(std::shared_ptr<const TextLayout> layout, size_t index, const Ref<NSAttributedString>& text,
                         CFIndex offset) {
  auto l = CTLine::alloc();
  l->layout_ = std::move(layout);
  l->index_ = index;
  l->text_ = text;
  l->offset_ = offset;
  return l;
}

CFRange CTLine::range() const {
  if (index_ >= layout_->lines().size()) return {offset_, 0};
  const auto& L = layout_->lines()[index_];
  return {offset_ + static_cast<CFIndex>(L.start), static_cast<CFIndex>(L.length)};
}

Ref<NSAttributedString> CTLine::text() const {
  if (index_ >= layout_->lines().size()) return NSAttributedString::alloc()->initWithString(NSString::string());
  const auto& L = layout_->lines()[index_];
  return text_->attributedSubstringFromRange(NSMakeRange(L.start, L.length));
}

double CTLine::width() const {
  return index_ < layout_->lines().size() ? layout_->lines()[index_].widthWithTrailing : 0;
}

CTLineRef CTLineCreateWithAttributedString(const Ref<NSAttributedString>& string) {
  if (!string) return nullptr;
  graphics::TextSpec spec = graphics::SpecFromAttributed(*string);
  // One line whatever the text holds: breaks show as nothing.
  for (char16_t& c : spec.text)
    if (c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029) c = 0x200B;
  spec.paragraph.lineBreak = graphics::LineBreak::kClip;
  LayoutOptions o;
  o.maxLines = 1;
  return CTLine::make(TextLayout::Make(spec, o), 0, string, 0);
}

CTLineRef CTLineCreateTruncatedLine(const CTLineRef& line, double width, CTLineTruncationType type,
                                    const CTLineRef& token) {
  if (!line || !std::isfinite(width)) return nullptr;
  if (line->width() <= width + kFitSlack)
    return CTLine::make(line->layoutPtr(), line->index(), line->layoutText(), line->offset());
  const double tw = token ? token->width() : 0;
  if (tw > width + kFitSlack) return nullptr;
  const TextLayout& t = line->layout();
  const size_t i = line->index();
  const auto& L = t.lines()[i];
  const std::vector<size_t> cuts = t.cutPoints(i);
  const size_t s0 = L.start, s1 = L.start + L.length;
  const double budget = width - tw;
  // The longest head (or tail) whose glyphs fit; widths grow with length.
  auto longestHead = [&](double room) {
    size_t best = s0;
    for (size_t c : cuts)
      if (t.rangeWidth(i, s0, c) <= room + kFitSlack) best = std::max(best, c);
    return best;
  };
  auto longestTail = [&](double room) {
    size_t best = s1;
    for (size_t c : cuts)
      if (t.rangeWidth(i, c, s1) <= room + kFitSlack) best = std::min(best, c);
    return best;
  };
  auto text = line->text();  // offsets below are relative to s0
  auto out = NSMutableAttributedString::alloc()->init();
  auto piece = [&](size_t a, size_t b) { return text->attributedSubstringFromRange(NSMakeRange(a - s0, b - a)); };
  auto tokenText = token ? token->text() : nullptr;
  switch (type) {
    case kCTLineTruncationStart: {
      if (tokenText) out->appendAttributedString(tokenText);
      out->appendAttributedString(piece(longestTail(budget), s1));
      break;
    }
    case kCTLineTruncationMiddle: {
      const size_t head = longestHead(budget / 2);
      const double used = t.rangeWidth(i, s0, head);
      out->appendAttributedString(piece(s0, head));
      if (tokenText) out->appendAttributedString(tokenText);
      out->appendAttributedString(piece(std::max(head, longestTail(budget - used)), s1));
      break;
    }
    default: {
      out->appendAttributedString(piece(s0, longestHead(budget)));
      if (tokenText) out->appendAttributedString(tokenText);
      break;
    }
  }
  return CTLineCreateWithAttributedString(out);
}

CFRange CTLineGetStringRange(const CTLineRef& line) { return line ? line->range() : CFRange{}; }

double CTLineGetTypographicBounds(const CTLineRef& line, CGFloat* ascent, CGFloat* descent, CGFloat* leading) {
  if (!line || line->index() >= line->layout().lines().size()) {
    if (ascent) *ascent = 0;
    if (descent) *descent = 0;
    if (leading) *leading = 0;
    return 0;
  }
  const auto& L = line->layout().lines()[line->index()];
  if (ascent) *ascent = L.ascent;
  if (descent) *descent = L.descent;
  if (leading) *leading = L.leading;
  return L.widthWithTrailing;
}

double CTLineGetTrailingWhitespaceWidth(const CTLineRef& line) {
  if (!line || line->index() >= line->layout().lines().size()) return 0;
  const auto& L = line->layout().lines()[line->index()];
  return std::max(0.0, L.widthWithTrailing - L.width);
}

CFIndex CTLineGetGlyphCount(const CTLineRef& line) { return line ? line->layout().glyphCount(line->index()) : 0; }

CGFloat CTLineGetOffsetForStringIndex(const CTLineRef& line, CFIndex index, CGFloat* secondary) {
  if (!line) return 0;
  const CFIndex local =
      std::clamp<CFIndex>(index - line->offset(), 0, static_cast<CFIndex>(line->layout().textLength()));
  const double x = line->layout().xOf(line->index(), static_cast<size_t>(local));
  if (secondary) *secondary = x;
  return x;
}

CFIndex CTLineGetStringIndexForPosition(const CTLineRef& line, CGPoint position) {
  if (!line || line->layout().lines().empty()) return -1;
  return line->offset() + static_cast<CFIndex>(line->layout().offsetAt(line->index(), position.x));
}

CGRect CTLineGetImageBounds(const CTLineRef& line, const CGContextRef&) {
  if (!line) return CGRectNull;
  const auto ink = line->layout().lineInk(line->index());
  if (ink.width <= 0 || ink.height <= 0) return CGRectNull;
  return CGRectMake(ink.x, -(ink.y + ink.height), ink.width, ink.height);
}

namespace {

// Draws line i of a layout with its baseline origin at `origin` in the
// text space (the text matrix, y up).
void DrawLineAt(graphics::ContextImpl* c, const TextLayout& t, size_t i, CGPoint origin) {
  if (c == nullptr || !c->applyCTM()) return;
  cairo_t* cr = c->cr();
  CGAffineTransform tm = c->gs().textMatrix;
  tm.tx = origin.x, tm.ty = origin.y;
  c->composite(
      [&] {
        c->applyCTM();
        cairo_matrix_t m;
        cairo_matrix_init(&m, tm.a, tm.b, tm.c, tm.d, tm.tx, tm.ty);
        cairo_transform(cr, &m);
        // Pango's glyphs stand in y-down space; CoreText's in y-up.
        cairo_scale(cr, 1, -1);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_move_to(cr, 0, 0);
        t.drawLine(cr, i);
      },
      c->gs().alpha);
  c->identity();
  c->didDraw();
}

}  // namespace

void CTLineDraw(const CTLineRef& line, const CGContextRef& context) {
  auto* c = graphics::Impl(context);
  if (!line || !c) return;
  DrawLineAt(c, line->layout(), line->index(), c->textPosition());
}

// ---- frame setters and frames ----------------------------------------------------------------

Ref<CTFramesetter> CTFramesetter::make(const Ref<NSAttributedString>& string) {
  auto f = CTFramesetter::alloc();
  f->string_ = string;
  return f;
}

std::shared_ptr<const TextLayout> CTFramesetter::layout(CFRange range, double width, double height) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (last_ && range == lastRange_ && width == lastWidth_ && height == lastHeight_) return last_;
  const auto& s = string_;
  auto part = (range.location == 0 && range.length == static_cast<CFIndex>(s->length()))
                  ? s
                  : s->attributedSubstringFromRange(
                        NSMakeRange(static_cast<NSUInteger>(range.location), static_cast<NSUInteger>(range.length)));
  LayoutOptions o;
  o.width = width;
  o.maxHeight = height;
  last_ = TextLayout::Make(graphics::SpecFromAttributed(*part), o);
  lastRange_ = range;
  lastWidth_ = width;
  lastHeight_ = height;
  return last_;
}

CTFramesetterRef CTFramesetterCreateWithAttributedString(const Ref<NSAttributedString>& string) {
  if (!string) return nullptr;
  return CTFramesetter::make(as<NSAttributedString>(string->copy()));
}

namespace {

// The part of the setter's string a range names (length 0: to the end).
CFRange Clamp(const NSAttributedString& s, CFRange r) {
  const CFIndex n = static_cast<CFIndex>(s.length());
  const CFIndex loc = std::clamp<CFIndex>(r.location, 0, n);
  const CFIndex len = r.length <= 0 ? n - loc : std::min(r.length, n - loc);
  return {loc, len};
}

Ref<NSAttributedString> Part(const Ref<NSAttributedString>& s, CFRange r) {
  if (r.location == 0 && r.length == static_cast<CFIndex>(s->length())) return s;
  return s->attributedSubstringFromRange(NSMakeRange(static_cast<NSUInteger>(r.location), static_cast<NSUInteger>(r.length)));
}

}  // namespace

Ref<CTFrame> CTFrame::make(CTFramesetter& setter, CFRange range, const CGPathRef& path) {
  auto f = CTFrame::alloc();
  f->path_ = path;
  const auto& str = setter.string();
  f->range_ = Clamp(*str, range);
  f->visible_ = {f->range_.location, 0};
  std::vector<id> lines;
  CGRect box = path ? path->pathBoundingBox() : CGRectNull;
  if (!CGRectIsNull(box) && box.size.width > 0 && box.size.height > 0) {
    f->box_ = box;
    auto part = Part(str, f->range_);
    std::shared_ptr<const TextLayout> t = setter.layout(f->range_, Bounded(box.size.width) ? box.size.width : -1,
                                                        Bounded(box.size.height) ? box.size.height : -1);
    for (size_t i = 0; i < t->lines().size(); ++i) {
      lines.push_back(CTLine::make(t, i, part, f->range_.location));
      f->origins_.push_back({t->lines()[i].x, box.size.height - t->lines()[i].baseline});
    }
    f->visible_.length = static_cast<CFIndex>(t->visibleLength());
  }
  f->lines_ = NSArray::arrayWithVector(std::move(lines));
  return f;
}

CTFrameRef CTFramesetterCreateFrame(const CTFramesetterRef& setter, CFRange range, const CGPathRef& path,
                                    const Ref<NSDictionary>&) {
  if (!setter || !path) return nullptr;
  return CTFrame::make(*setter, range, path);
}

CGSize CTFramesetterSuggestFrameSizeWithConstraints(const CTFramesetterRef& setter, CFRange range,
                                                    const Ref<NSDictionary>&, CGSize constraints, CFRange* fitRange) {
  if (!setter) {
    if (fitRange) *fitRange = {};
    return CGSizeZero;
  }
  const CFRange r = Clamp(*setter->string(), range);
  auto t = setter->layout(r, Bounded(constraints.width) ? constraints.width : -1,
                          Bounded(constraints.height) ? constraints.height : -1);
  if (fitRange) *fitRange = {r.location, static_cast<CFIndex>(t->visibleLength())};
  return CGSizeMake(t->width(), t->height());
}

Ref<NSArray> CTFrameGetLines(const CTFrameRef& frame) { return frame ? frame->lines() : NSArray::array(); }

void CTFrameGetLineOrigins(const CTFrameRef& frame, CFRange range, CGPoint* origins) {
  if (!frame || origins == nullptr) return;
  const auto& o = frame->origins();
  const CFIndex n = static_cast<CFIndex>(o.size());
  const CFIndex from = std::clamp<CFIndex>(range.location, 0, n);
  const CFIndex count = range.length <= 0 ? n - from : std::min(range.length, n - from);
  for (CFIndex k = 0; k < count; ++k) origins[k] = o[from + k];
}

CFRange CTFrameGetStringRange(const CTFrameRef& frame) { return frame ? frame->stringRange() : CFRange{}; }
CFRange CTFrameGetVisibleStringRange(const CTFrameRef& frame) { return frame ? frame->visibleRange() : CFRange{}; }
CGPathRef CTFrameGetPath(const CTFrameRef& frame) { return frame ? frame->path() : nullptr; }

void CTFrameDraw(const CTFrameRef& frame, const CGContextRef& context) {
  auto* c = graphics::Impl(context);
  if (!frame || !c) return;
  const auto lines = frame->lines();
  for (NSUInteger i = 0; i < lines->count(); ++i) {
    auto line = as<CTLine>(lines->objectAtIndex(i));
    const CGPoint o = frame->origins()[i];
    DrawLineAt(c, line->layout(), line->index(), {frame->box().origin.x + o.x, frame->box().origin.y + o.y});
  }
}
