#include "Platform/Graphics/Header/NSAttributedString.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/AttributedText.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

// The attribute names as strings, made once.
struct Keys {
  Ref<NSString> font = NSFontAttributeName, color = NSForegroundColorAttributeName,
                ctColor = kCTForegroundColorAttributeName, paragraph = NSParagraphStyleAttributeName,
                kern = NSKernAttributeName, underline = NSUnderlineStyleAttributeName,
                strike = NSStrikethroughStyleAttributeName;
};
const Keys& K() {
  static const Keys k;
  return k;
}

Ref<NSDictionary> EmptyAttributes() {
  static const Ref<NSDictionary> d = NSDictionary::dictionary();
  return d;
}

bool SameAttributes(const Ref<NSDictionary>& a, const Ref<NSDictionary>& b) {
  return a.get() == b.get() || (a && b && a->isEqualToDictionary(b));
}

double Number(const id& v) {
  auto n = as<NSNumber>(v);
  return n ? n->doubleValue() : 0;
}

}  // namespace

// ---- paragraph styles -----------------------------------------------------------

Ref<NSParagraphStyle> NSParagraphStyle::defaultParagraphStyle() {
  static const Ref<NSParagraphStyle> s = NSParagraphStyle::alloc();
  return s;
}

void NSParagraphStyle::copyFrom(const NSParagraphStyle& o) {
  alignment_ = o.alignment_;
  lineBreakMode_ = o.lineBreakMode_;
  lineSpacing_ = o.lineSpacing_;
  paragraphSpacing_ = o.paragraphSpacing_;
  paragraphSpacingBefore_ = o.paragraphSpacingBefore_;
  firstLineHeadIndent_ = o.firstLineHeadIndent_;
  headIndent_ = o.headIndent_;
  tailIndent_ = o.tailIndent_;
  minimumLineHeight_ = o.minimumLineHeight_;
  maximumLineHeight_ = o.maximumLineHeight_;
  lineHeightMultiple_ = o.lineHeightMultiple_;
  baseWritingDirection_ = o.baseWritingDirection_;
}

bool NSParagraphStyle::isEqual(const id& other) const {
  auto o = as<NSParagraphStyle>(other);
  return o && o->alignment_ == alignment_ && o->lineBreakMode_ == lineBreakMode_ && o->lineSpacing_ == lineSpacing_ &&
         o->paragraphSpacing_ == paragraphSpacing_ && o->paragraphSpacingBefore_ == paragraphSpacingBefore_ &&
         o->firstLineHeadIndent_ == firstLineHeadIndent_ && o->headIndent_ == headIndent_ &&
         o->tailIndent_ == tailIndent_ && o->minimumLineHeight_ == minimumLineHeight_ &&
         o->maximumLineHeight_ == maximumLineHeight_ && o->lineHeightMultiple_ == lineHeightMultiple_ &&
         o->baseWritingDirection_ == baseWritingDirection_;
}

NSUInteger NSParagraphStyle::hash() const {
  return static_cast<NSUInteger>(alignment_) * 31 + static_cast<NSUInteger>(lineBreakMode_) * 7 +
         static_cast<NSUInteger>(std::lround(lineSpacing_ * 16));
}

id NSParagraphStyle::copy() const {
  auto s = NSParagraphStyle::alloc();
  s->copyFrom(*this);
  return s;
}

id NSParagraphStyle::mutableCopy() const { return NSMutableParagraphStyle::from(*this); }

Ref<NSMutableParagraphStyle> NSMutableParagraphStyle::from(const NSParagraphStyle& o) {
  auto s = NSMutableParagraphStyle::alloc();
  s->copyFrom(o);
  return s;
}

// ---- NSAttributedString ------------------------------------------------------------

Ref<NSAttributedString> NSAttributedString::init() { return self(); }

Ref<NSAttributedString> NSAttributedString::initWithString(const Ref<NSString>& string) {
  return initWithString_attributes(string, nullptr);
}

Ref<NSAttributedString> NSAttributedString::initWithString_attributes(const Ref<NSString>& string,
                                                                      const Ref<NSDictionary>& attributes) {
  if (!string) return nullptr;
  text_ = string->utf16();
  runs_.clear();
  if (!text_.empty()) runs_.push_back({text_.size(), attributes ? as<NSDictionary>(attributes->copy()) : EmptyAttributes()});
  return self();
}

Ref<NSAttributedString> NSAttributedString::initWithAttributedString(const Ref<NSAttributedString>& other) {
  if (!other) return nullptr;
  text_ = other->text_;
  runs_ = other->runs_;
  return self();
}

Ref<NSString> NSAttributedString::string() const { return NSString::fromUTF16(text_); }

NSRange NSAttributedString::clamp(NSRange r) const {
  const NSUInteger n = text_.size();
  const NSUInteger loc = std::min<NSUInteger>(r.location, n);
  const NSUInteger len = std::min<NSUInteger>(r.length, n - loc);
  return NSMakeRange(loc, len);
}

size_t NSAttributedString::runAt(NSUInteger index, NSUInteger* start) const {
  NSUInteger at = 0;
  for (size_t i = 0; i < runs_.size(); ++i) {
    if (index < at + runs_[i].length) {
      if (start) *start = at;
      return i;
    }
    at += runs_[i].length;
  }
  if (start) *start = at;
  return runs_.size();
}

Ref<NSDictionary> NSAttributedString::attributesAtIndex_effectiveRange(NSUInteger index, NSRange* range) const {
  NSUInteger start = 0;
  const size_t i = runAt(index, &start);
  if (i >= runs_.size()) {
    if (range) *range = NSMakeRange(NSNotFound, 0);
    return nullptr;
  }
  if (range) *range = NSMakeRange(start, runs_[i].length);
  return runs_[i].attributes;
}

id NSAttributedString::attribute_atIndex_effectiveRange(const Ref<NSString>& name, NSUInteger index,
                                                        NSRange* range) const {
  NSUInteger start = 0;
  const size_t i = runAt(index, &start);
  if (i >= runs_.size() || !name) {
    if (range) *range = NSMakeRange(NSNotFound, 0);
    return nullptr;
  }
  const id value = runs_[i].attributes->objectForKey(name);
  if (range) {
    // The range over which the value stays the same.
    auto same = [&](size_t k) {
      const id v = runs_[k].attributes->objectForKey(name);
      return v == value || (v && value && v->isEqual(value));
    };
    NSUInteger s = start, e = start + runs_[i].length;
    for (size_t k = i; k > 0 && same(k - 1); --k) s -= runs_[k - 1].length;
    for (size_t k = i + 1; k < runs_.size() && same(k); ++k) e += runs_[k].length;
    *range = NSMakeRange(s, e - s);
  }
  return value;
}

Ref<NSAttributedString> NSAttributedString::attributedSubstringFromRange(NSRange range) const {
  range = clamp(range);
  auto out = NSAttributedString::alloc();
  out->text_ = text_.substr(range.location, range.length);
  NSUInteger at = 0;
  for (const Run& r : runs_) {
    const NSUInteger s = std::max(at, range.location), e = std::min(at + r.length, NSMaxRange(range));
    if (e > s) out->runs_.push_back({e - s, r.attributes});
    at += r.length;
  }
  return out;
}

void NSAttributedString::enumerateAttributesInRange_options_usingBlock(
    NSRange range, NSAttributedStringEnumerationOptions options,
    const std::function<void(const Ref<NSDictionary>&, NSRange, bool*)>& block) const {
  if (!block) return;
  range = clamp(range);
  std::vector<std::pair<Ref<NSDictionary>, NSRange>> parts;
  NSUInteger at = 0;
  for (const Run& r : runs_) {
    const NSUInteger s = std::max(at, range.location), e = std::min(at + r.length, NSMaxRange(range));
    if (e > s) parts.push_back({r.attributes, NSMakeRange(s, e - s)});
    at += r.length;
  }
  if (options & NSAttributedStringEnumerationReverse) std::reverse(parts.begin(), parts.end());
  bool stop = false;
  for (const auto& p : parts) {
    block(p.first, p.second, &stop);
    if (stop) break;
  }
}

void NSAttributedString::enumerateAttribute_inRange_options_usingBlock(
    const Ref<NSString>& name, NSRange range, NSAttributedStringEnumerationOptions options,
    const std::function<void(const id&, NSRange, bool*)>& block) const {
  if (!block || !name) return;
  range = clamp(range);
  // Neighbouring runs with the same value are one range.
  std::vector<std::pair<id, NSRange>> parts;
  NSUInteger at = 0;
  for (const Run& r : runs_) {
    const NSUInteger s = std::max(at, range.location), e = std::min(at + r.length, NSMaxRange(range));
    if (e > s) {
      const id v = r.attributes->objectForKey(name);
      if (!parts.empty() && (parts.back().first == v || (v && parts.back().first && v->isEqual(parts.back().first))))
        parts.back().second.length += e - s;
      else
        parts.push_back({v, NSMakeRange(s, e - s)});
    }
    at += r.length;
  }
  if (options & NSAttributedStringEnumerationReverse) std::reverse(parts.begin(), parts.end());
  bool stop = false;
  for (const auto& p : parts) {
    block(p.first, p.second, &stop);
    if (stop) break;
  }
}

bool NSAttributedString::isEqualToAttributedString(const Ref<NSAttributedString>& other) const {
  if (!other || other->text_ != text_) return false;
  // Compared character by character, so differently split runs still match.
  NSUInteger i = 0;
  while (i < text_.size()) {
    NSRange a, b;
    auto x = attributesAtIndex_effectiveRange(i, &a), y = other->attributesAtIndex_effectiveRange(i, &b);
    if (!SameAttributes(x, y)) return false;
    i = std::min(NSMaxRange(a), NSMaxRange(b));
  }
  return true;
}

bool NSAttributedString::isEqual(const id& other) const {
  auto o = as<NSAttributedString>(other);
  return o && isEqualToAttributedString(o);
}

NSUInteger NSAttributedString::hash() const { return std::hash<std::u16string>()(text_); }

Ref<NSString> NSAttributedString::description() const { return string(); }

id NSAttributedString::copy() const {
  auto c = NSAttributedString::alloc();
  c->text_ = text_;
  c->runs_ = runs_;
  return c;
}

id NSAttributedString::mutableCopy() const {
  auto c = NSMutableAttributedString::alloc();
  c->initWithAttributedString(std::const_pointer_cast<NSAttributedString>(self()));
  return c;
}

// ---- NSMutableAttributedString --------------------------------------------------

Ref<NSMutableAttributedString> NSMutableAttributedString::init() { return self(); }
Ref<NSMutableAttributedString> NSMutableAttributedString::initWithString(const Ref<NSString>& s) {
  return initWithString_attributes(s, nullptr);
}
Ref<NSMutableAttributedString> NSMutableAttributedString::initWithString_attributes(const Ref<NSString>& s,
                                                                                    const Ref<NSDictionary>& a) {
  if (!NSAttributedString::initWithString_attributes(s, a)) return nullptr;
  return self();
}
Ref<NSMutableAttributedString> NSMutableAttributedString::initWithAttributedString(const Ref<NSAttributedString>& o) {
  if (!NSAttributedString::initWithAttributedString(o)) return nullptr;
  return self();
}

size_t NSMutableAttributedString::split(NSUInteger at) {
  NSUInteger start = 0;
  const size_t i = runAt(at, &start);
  if (i >= runs_.size() || start == at) return i;
  Run tail{runs_[i].length - (at - start), runs_[i].attributes};
  runs_[i].length = at - start;
  runs_.insert(runs_.begin() + static_cast<long>(i) + 1, tail);
  return i + 1;
}

void NSMutableAttributedString::merge() {
  std::vector<Run> out;
  for (Run& r : runs_) {
    if (r.length == 0) continue;
    if (!out.empty() && SameAttributes(out.back().attributes, r.attributes))
      out.back().length += r.length;
    else
      out.push_back(std::move(r));
  }
  runs_ = std::move(out);
}

void NSMutableAttributedString::edit(NSRange range,
                                     const std::function<Ref<NSDictionary>(const Ref<NSDictionary>&)>& fn) {
  range = clamp(range);
  if (range.length == 0) return;
  const size_t first = split(range.location);
  const size_t last = split(NSMaxRange(range));
  for (size_t i = first; i < last && i < runs_.size(); ++i) runs_[i].attributes = fn(runs_[i].attributes);
  merge();
}

void NSMutableAttributedString::setAttributes_range(const Ref<NSDictionary>& attributes, NSRange range) {
  const Ref<NSDictionary> a = attributes ? as<NSDictionary>(attributes->copy()) : EmptyAttributes();
  edit(range, [&](const Ref<NSDictionary>&) { return a; });
}

void NSMutableAttributedString::addAttribute_value_range(const Ref<NSString>& name, const id& value, NSRange range) {
  if (!name || !value) return;
  edit(range, [&](const Ref<NSDictionary>& old) {
    auto d = as<NSMutableDictionary>(old->mutableCopy());
    d->setObject_forKey(value, name);
    return Ref<NSDictionary>(d);
  });
}

void NSMutableAttributedString::addAttributes_range(const Ref<NSDictionary>& attributes, NSRange range) {
  if (!attributes) return;
  edit(range, [&](const Ref<NSDictionary>& old) {
    auto d = as<NSMutableDictionary>(old->mutableCopy());
    for (const auto& e : *attributes) d->setObject_forKey(e.second, e.first);
    return Ref<NSDictionary>(d);
  });
}

void NSMutableAttributedString::removeAttribute_range(const Ref<NSString>& name, NSRange range) {
  if (!name) return;
  edit(range, [&](const Ref<NSDictionary>& old) {
    if (!old->objectForKey(name)) return old;
    auto d = as<NSMutableDictionary>(old->mutableCopy());
    d->removeObjectForKey(name);
    return Ref<NSDictionary>(d);
  });
}

void NSMutableAttributedString::replaceCharactersInRange_withAttributedString(NSRange range,
                                                                              const Ref<NSAttributedString>& s) {
  if (!s) return;
  range = clamp(range);
  const size_t first = split(range.location);
  const size_t last = split(NSMaxRange(range));
  runs_.erase(runs_.begin() + static_cast<long>(first), runs_.begin() + static_cast<long>(last));
  runs_.insert(runs_.begin() + static_cast<long>(first), s->runs().begin(), s->runs().end());
  text_.replace(range.location, range.length, s->utf16());
  merge();
}

void NSMutableAttributedString::replaceCharactersInRange_withString(NSRange range, const Ref<NSString>& string) {
  if (!string) return;
  range = clamp(range);
  Ref<NSDictionary> attrs;
  if (range.length > 0)
    attrs = attributesAtIndex_effectiveRange(range.location, nullptr);
  else if (range.location > 0)
    attrs = attributesAtIndex_effectiveRange(range.location - 1, nullptr);
  else if (!text_.empty())
    attrs = attributesAtIndex_effectiveRange(0, nullptr);
  auto piece = NSAttributedString::alloc()->initWithString_attributes(string, attrs);
  replaceCharactersInRange_withAttributedString(range, piece);
}

void NSMutableAttributedString::insertAttributedString_atIndex(const Ref<NSAttributedString>& s, NSUInteger index) {
  replaceCharactersInRange_withAttributedString(NSMakeRange(index, 0), s);
}

void NSMutableAttributedString::appendAttributedString(const Ref<NSAttributedString>& s) {
  replaceCharactersInRange_withAttributedString(NSMakeRange(text_.size(), 0), s);
}

void NSMutableAttributedString::deleteCharactersInRange(NSRange range) {
  replaceCharactersInRange_withAttributedString(range, NSAttributedString::alloc()->initWithString(NSString::string()));
}

void NSMutableAttributedString::setAttributedString(const Ref<NSAttributedString>& s) {
  if (!s) return;
  text_ = s->utf16();
  runs_ = s->runs();
}

// ---- to the text engine -------------------------------------------------------------

namespace graphics {

TextStyle StyleFromAttributes(const NSDictionary* a) {
  TextStyle st;
  if (a == nullptr) return st;
  if (auto font = as<UIFont>(a->objectForKey(K().font))) {
    st.face = font->face();
    st.size = font->pointSize();
  }
  if (auto c = as<UIColor>(a->objectForKey(K().color))) {
    st.hasColor = c->getRed_green_blue_alpha(&st.rgba[0], &st.rgba[1], &st.rgba[2], &st.rgba[3]);
  } else if (auto cg = as<CGColor>(a->objectForKey(K().ctColor))) {
    st.hasColor = cg->getRGBA(st.rgba);
  }
  st.kern = Number(a->objectForKey(K().kern));
  st.underline = Number(a->objectForKey(K().underline)) != 0;
  st.strikethrough = Number(a->objectForKey(K().strike)) != 0;
  return st;
}

ParagraphSpec ParagraphFromStyle(const NSParagraphStyle* s) {
  ParagraphSpec p;
  if (s == nullptr) return p;
  p.alignment = static_cast<Align>(std::clamp<NSInteger>(s->alignment(), 0, 4));
  p.lineBreak = static_cast<LineBreak>(std::clamp<NSInteger>(s->lineBreakMode(), 0, 5));
  auto clean = [](CGFloat v) { return std::isfinite(v) ? v : 0.0; };
  p.lineSpacing = std::max(0.0, clean(s->lineSpacing()));
  p.paragraphSpacing = std::max(0.0, clean(s->paragraphSpacing()));
  p.paragraphSpacingBefore = std::max(0.0, clean(s->paragraphSpacingBefore()));
  p.firstLineHeadIndent = std::max(0.0, clean(s->firstLineHeadIndent()));
  p.headIndent = std::max(0.0, clean(s->headIndent()));
  p.tailIndent = clean(s->tailIndent());
  p.minimumLineHeight = std::max(0.0, clean(s->minimumLineHeight()));
  p.maximumLineHeight = std::max(0.0, clean(s->maximumLineHeight()));
  p.lineHeightMultiple = std::max(0.0, clean(s->lineHeightMultiple()));
  p.direction = s->baseWritingDirection() == NSWritingDirectionRightToLeft   ? Direction::kRightToLeft
                : s->baseWritingDirection() == NSWritingDirectionLeftToRight ? Direction::kLeftToRight
                                                                             : Direction::kNatural;
  return p;
}

TextSpec SpecFromAttributed(const NSAttributedString& s) {
  TextSpec spec;
  spec.text = s.utf16();
  size_t at = 0;
  bool haveStyle = false;
  for (const auto& run : s.runs()) {
    spec.runs.push_back({at, at + run.length, StyleFromAttributes(run.attributes.get())});
    if (!haveStyle) {
      if (auto ps = as<NSParagraphStyle>(run.attributes->objectForKey(K().paragraph))) {
        spec.paragraph = ParagraphFromStyle(ps.get());
      }
      haveStyle = true;
    }
    at += run.length;
  }
  return spec;
}

TextSpec SpecFromString(const NSString& s, const NSDictionary* attributes) {
  TextSpec spec;
  spec.text = s.utf16();
  spec.runs.push_back({0, spec.text.size(), StyleFromAttributes(attributes)});
  if (attributes != nullptr)
    if (auto ps = as<NSParagraphStyle>(attributes->objectForKey(K().paragraph)))
      spec.paragraph = ParagraphFromStyle(ps.get());
  return spec;
}

void DrawLayout(ContextImpl* c, const TextLayout& layout, double x, double y) {
  if (c == nullptr || layout.lines().empty() || !c->applyCTM()) return;
  const GState& g = c->gs();
  cairo_t* cr = c->cr();
  c->composite(
      [&] {
        c->applyCTM();
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        layout.draw(cr, x, y);
      },
      g.alpha);
  c->identity();
  c->didDraw();
}

}  // namespace graphics

// ---- drawing and measuring -----------------------------------------------------------

namespace {

using graphics::LayoutOptions;
using graphics::TextLayout;
using graphics::TextSpec;

bool Usable(double v) { return v > 0 && std::isfinite(v) && v < 1e7; }

LayoutOptions OptionsFor(CGSize size, NSStringDrawingOptions options) {
  LayoutOptions o;
  o.fontLeading = (options & NSStringDrawingUsesFontLeading) != 0;
  if (options & NSStringDrawingUsesLineFragmentOrigin) {
    o.width = Usable(size.width) ? size.width : -1;
    o.maxHeight = Usable(size.height) ? size.height : -1;
  } else {
    // One line, from its baseline.
    o.singleLine = true;
    o.width = Usable(size.width) ? size.width : -1;
  }
  o.truncateLast = (options & NSStringDrawingTruncatesLastVisibleLine) != 0;
  return o;
}

std::shared_ptr<TextLayout> LayoutSingle(TextSpec spec, const LayoutOptions& o) {
  // A single line cut at the width ends in an ellipsis when asked to.
  if (o.singleLine && o.truncateLast && Usable(o.width) &&
      spec.paragraph.lineBreak != graphics::LineBreak::kTruncateHead &&
      spec.paragraph.lineBreak != graphics::LineBreak::kTruncateMiddle)
    spec.paragraph.lineBreak = graphics::LineBreak::kTruncateTail;
  LayoutOptions lo = o;
  if (o.singleLine) {
    // The first line only, never wrapped.
    lo.singleLine = false;
    if (spec.paragraph.lineBreak <= graphics::LineBreak::kCharWrap) spec.paragraph.lineBreak = graphics::LineBreak::kClip;
    lo.maxLines = 1;
  }
  return TextLayout::Make(spec, lo);
}

CGRect Bounds(const TextLayout& t, NSStringDrawingOptions options) {
  if (options & NSStringDrawingUsesDeviceMetrics) {
    const auto ink = t.inkRect();
    const double base = (options & NSStringDrawingUsesLineFragmentOrigin) || t.lines().empty() ? 0
                                                                                                : t.lines()[0].baseline;
    return CGRectMake(ink.x, ink.y - base, ink.width, ink.height);
  }
  if (!(options & NSStringDrawingUsesLineFragmentOrigin) && !t.lines().empty())
    return CGRectMake(0, -t.lines()[0].baseline, t.width(), t.height());
  return CGRectMake(0, 0, t.width(), t.height());
}

void Draw(const TextSpec& spec, CGRect rect, NSStringDrawingOptions options) {
  auto* c = graphics::Impl(UIGraphicsGetCurrentContext());
  if (!c || spec.text.empty()) return;
  auto t = LayoutSingle(spec, OptionsFor(rect.size, options));
  const bool lfo = options & NSStringDrawingUsesLineFragmentOrigin;
  const double y = lfo || t->lines().empty() ? rect.origin.y : rect.origin.y - t->lines()[0].baseline;
  graphics::DrawLayout(c, *t, rect.origin.x, y);
}

}  // namespace

CGSize NSAttributedString::size() const {
  if (text_.empty()) return CGSizeZero;
  auto t = TextLayout::Make(graphics::SpecFromAttributed(*this), {});
  return CGSizeMake(t->width(), t->height());
}

void NSAttributedString::drawAtPoint(CGPoint point) const {
  Draw(graphics::SpecFromAttributed(*this), CGRect{point, CGSizeZero}, NSStringDrawingUsesLineFragmentOrigin);
}

void NSAttributedString::drawInRect(CGRect rect) const {
  Draw(graphics::SpecFromAttributed(*this), rect, NSStringDrawingUsesLineFragmentOrigin);
}

void NSAttributedString::drawWithRect_options_context(CGRect rect, NSStringDrawingOptions options,
                                                      const Ref<NSStringDrawingContext>&) const {
  Draw(graphics::SpecFromAttributed(*this), rect, options);
}

CGRect NSAttributedString::boundingRectWithSize_options_context(CGSize size, NSStringDrawingOptions options,
                                                                const Ref<NSStringDrawingContext>&) const {
  if (text_.empty()) return CGRectZero;
  auto t = LayoutSingle(graphics::SpecFromAttributed(*this), OptionsFor(size, options));
  return Bounds(*t, options);
}

namespace NSString_NSStringDrawing {

CGSize sizeWithAttributes(const Ref<NSString>& string, const Ref<NSDictionary>& attributes) {
  if (!string || string->length() == 0) return CGSizeZero;
  LayoutOptions o;
  o.fontLeading = true;
  auto t = TextLayout::Make(graphics::SpecFromString(*string, attributes.get()), o);
  return CGSizeMake(t->width(), t->height());
}

CGRect boundingRectWithSize_options_attributes_context(const Ref<NSString>& string, CGSize size,
                                                       NSStringDrawingOptions options,
                                                       const Ref<NSDictionary>& attributes,
                                                       const Ref<NSStringDrawingContext>&) {
  if (!string || string->length() == 0) return CGRectZero;
  auto t = LayoutSingle(graphics::SpecFromString(*string, attributes.get()), OptionsFor(size, options));
  return Bounds(*t, options);
}

void drawAtPoint_withAttributes(const Ref<NSString>& string, CGPoint point, const Ref<NSDictionary>& attributes) {
  if (!string) return;
  Draw(graphics::SpecFromString(*string, attributes.get()), CGRect{point, CGSizeZero},
       NSStringDrawingUsesLineFragmentOrigin);
}

void drawInRect_withAttributes(const Ref<NSString>& string, CGRect rect, const Ref<NSDictionary>& attributes) {
  if (!string) return;
  Draw(graphics::SpecFromString(*string, attributes.get()), rect, NSStringDrawingUsesLineFragmentOrigin);
}

void drawWithRect_options_attributes_context(const Ref<NSString>& string, CGRect rect, NSStringDrawingOptions options,
                                             const Ref<NSDictionary>& attributes,
                                             const Ref<NSStringDrawingContext>&) {
  if (!string) return;
  Draw(graphics::SpecFromString(*string, attributes.get()), rect, options);
}

}  // namespace NSString_NSStringDrawing
