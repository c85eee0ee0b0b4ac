#include <algorithm>
#include <cmath>

#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Source/Internal.h"

namespace {

constexpr CGFloat kDefaultFontSize = 17;
// Measures of text are rounded up to whole points, as the phone does.
CGSize Ceil(CGSize s) { return CGSizeMake(std::ceil(s.width - 1e-6), std::ceil(s.height - 1e-6)); }

// The height of the text's first line as it is laid out.
CGFloat LineHeight(const Ref<NSAttributedString>& text) {
  return text->boundingRectWithSize_options_context(CGSizeMake(1e7, 1e7), 0, nullptr).size.height;
}

// The room n lines take: n line heights and the spacing between them.
CGFloat LinesHeight(const Ref<NSAttributedString>& text, NSInteger n) {
  CGFloat spacing = 0;
  if (text->length() > 0)
    if (auto style = as<NSParagraphStyle>(text->attribute_atIndex_effectiveRange(NSParagraphStyleAttributeName, 0, nullptr)))
      if (std::isfinite(style->lineSpacing())) spacing = std::max<CGFloat>(0, style->lineSpacing());
  return LineHeight(text) * static_cast<double>(n) + spacing * static_cast<double>(n - 1);
}

bool Truncating(NSLineBreakMode m) {
  return m == NSLineBreakByTruncatingHead || m == NSLineBreakByTruncatingTail || m == NSLineBreakByTruncatingMiddle;
}

}  // namespace

Ref<UILabel> UILabel::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  font_ = UIFont::systemFontOfSize(kDefaultFontSize);
  textColor_ = UIColor::blackColor();
  setUserInteractionEnabled(false);
  setContentMode(UIViewContentModeRedraw);
  setClearsContextBeforeDrawing(true);
  return self();
}

void UILabel::registerMethods(NSMethodTable& t) {
  t.add("text", &UILabel::text);
  t.add("setText:", &UILabel::setText);
  t.add("font", &UILabel::font);
  t.add("setFont:", &UILabel::setFont);
  t.add("textColor", &UILabel::textColor);
  t.add("setTextColor:", &UILabel::setTextColor);
}

void UILabel::changed() {
  setNeedsDisplay();
  setNeedsLayout();
}

void UILabel::setText(const Ref<NSString>& text) {
  text_ = text ? std::static_pointer_cast<NSString>(text->copy()) : nullptr;
  attributed_ = nullptr;
  changed();
}

Ref<NSAttributedString> UILabel::attributedText() const {
  if (attributed_) return attributed_;
  if (!text_) return nullptr;
  return drawnText();
}

void UILabel::setAttributedText(const Ref<NSAttributedString>& text) {
  attributed_ = text ? std::static_pointer_cast<NSAttributedString>(text->copy()) : nullptr;
  text_ = attributed_ ? attributed_->string() : nullptr;
  changed();
}

void UILabel::setFont(const Ref<UIFont>& font) {
  // nil restores the default, as the phone does.
  font_ = font ? font : UIFont::systemFontOfSize(kDefaultFontSize);
  changed();
}

void UILabel::setTextColor(const Ref<UIColor>& color) {
  textColor_ = color ? color : UIColor::blackColor();
  changed();
}

void UILabel::setTextAlignment(NSTextAlignment a) {
  alignment_ = a;
  changed();
}
void UILabel::setLineBreakMode(NSLineBreakMode m) {
  lineBreak_ = m;
  changed();
}
void UILabel::setNumberOfLines(NSInteger n) {
  lines_ = std::max<NSInteger>(0, n);
  changed();
}
void UILabel::setHighlighted(bool h) {
  if (h == highlighted_) return;
  highlighted_ = h;
  changed();
}
void UILabel::setHighlightedTextColor(const Ref<UIColor>& c) {
  highlightedColor_ = c;
  changed();
}
void UILabel::setEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  changed();
}
void UILabel::setShadowColor(const Ref<UIColor>& c) {
  shadowColor_ = c;
  changed();
}
void UILabel::setShadowOffset(CGSize o) {
  shadowOffset_ = o;
  changed();
}
void UILabel::setAdjustsFontSizeToFitWidth(bool a) {
  adjustsSize_ = a;
  changed();
}
void UILabel::setMinimumScaleFactor(CGFloat s) {
  minScale_ = std::clamp(s, 0.0, 1.0);
  changed();
}
void UILabel::setMinimumFontSize(CGFloat s) {
  minFontSize_ = std::max(0.0, s);
  changed();
}

Ref<NSAttributedString> UILabel::drawnText() const {
  if (!text_ || text_->length() == 0) return nullptr;
  auto para = NSMutableParagraphStyle::new_();
  para->setAlignment(alignment_);
  if (lines_ == 1)
    para->setLineBreakMode(lineBreak_);
  else
    para->setLineBreakMode(lineBreak_ == NSLineBreakByCharWrapping ? NSLineBreakByCharWrapping : NSLineBreakByWordWrapping);
  Ref<UIColor> color = textColor_;
  if (highlighted_ && highlightedColor_) color = highlightedColor_;
  if (!enabled_) color = color->colorWithAlphaComponent(0.44);
  auto base = NSMutableDictionary::dictionary();
  base->setObject_forKey(font_, NSFontAttributeName);
  base->setObject_forKey(color, NSForegroundColorAttributeName);
  base->setObject_forKey(para, NSParagraphStyleAttributeName);
  if (!attributed_) return NSAttributedString::alloc()->initWithString_attributes(text_, base);
  // The text's own attributes win over the label's; the state's colour
  // wins over both while highlighted or disabled.
  auto out = NSMutableAttributedString::alloc()->initWithString_attributes(attributed_->string(), base);
  attributed_->enumerateAttributesInRange_options_usingBlock(
      NSMakeRange(0, attributed_->length()), 0, [&](const Ref<NSDictionary>& attrs, NSRange range, bool*) {
        out->addAttributes_range(attrs, range);
        if (!attrs->objectForKey(NSParagraphStyleAttributeName))
          out->addAttribute_value_range(NSParagraphStyleAttributeName, para, range);
      });
  if ((highlighted_ && highlightedColor_) || !enabled_)
    out->addAttribute_value_range(NSForegroundColorAttributeName, color, NSMakeRange(0, out->length()));
  return out;
}

Ref<NSAttributedString> UILabel::fitted(CGFloat width, CGFloat* scale) const {
  auto text = drawnText();
  *scale = 1;
  if (!text || !adjustsSize_ || lines_ != 1 || width <= 0) return text;
  const CGFloat natural = text->boundingRectWithSize_options_context(CGSizeMake(1e7, 1e7), NSStringDrawingUsesLineFragmentOrigin, nullptr).size.width;
  if (natural <= width) return text;
  CGFloat floor = minScale_ > 0 ? minScale_ : (minFontSize_ > 0 ? minFontSize_ / font_->pointSize() : 1);
  floor = std::clamp(floor, 0.01, 1.0);
  const CGFloat s = std::max(floor, width / natural);
  if (s >= 1) return text;
  *scale = s;
  auto out = NSMutableAttributedString::alloc()->initWithAttributedString(text);
  text->enumerateAttribute_inRange_options_usingBlock(
      NSFontAttributeName, NSMakeRange(0, text->length()), 0, [&](const id& value, NSRange range, bool*) {
        if (auto f = as<UIFont>(value)) out->addAttribute_value_range(NSFontAttributeName, f->fontWithSize(f->pointSize() * s), range);
      });
  return out;
}

CGSize UILabel::textSize(const Ref<NSAttributedString>& text, CGRect bounds, NSInteger n) const {
  CGFloat height = bounds.size.height;
  if (n > 0) height = std::min(height, LinesHeight(text, n) + 0.5);
  // The first line shows even when it is taller than the label, as when a
  // fallback face for CJK text brings a taller line than the label's font.
  height = std::max(height, LineHeight(text));
  NSStringDrawingOptions opts = NSStringDrawingUsesLineFragmentOrigin;
  if (Truncating(lineBreak_)) opts |= NSStringDrawingTruncatesLastVisibleLine;
  const CGRect r = text->boundingRectWithSize_options_context(CGSizeMake(bounds.size.width, std::max(1.0, height)), opts, nullptr);
  CGSize s = Ceil(r.size);
  s.width = std::min(s.width, bounds.size.width);
  return s;
}

CGRect UILabel::textRectForBounds_limitedToNumberOfLines(CGRect bounds, NSInteger n) {
  CGFloat scale = 1;
  auto text = fitted(bounds.size.width, &scale);
  if (!text) return CGRect{bounds.origin, CGSizeZero};
  CGSize s = textSize(text, bounds, n);
  s.height = std::min(s.height, bounds.size.height);
  return CGRect{bounds.origin, s};
}

void UILabel::drawTextInRect(CGRect rect) {
  CGFloat scale = 1;
  auto text = fitted(rect.size.width, &scale);
  if (!text) return;
  CGSize t = textSize(text, rect, lines_);
  // Cut to the rectangle, unless its first line is taller: that line then
  // overhangs it evenly above and below, and the layer clips it.
  if (LineHeight(text) <= rect.size.height) t.height = std::min(t.height, rect.size.height);
  // The lines sit in the middle of the rectangle, across its whole width
  // (alignment places them within it).
  const CGRect area = CGRectMake(rect.origin.x, rect.origin.y + std::floor((rect.size.height - t.height) / 2),
                                 rect.size.width, t.height);
  NSStringDrawingOptions opts = NSStringDrawingUsesLineFragmentOrigin;
  if (Truncating(lineBreak_)) opts |= NSStringDrawingTruncatesLastVisibleLine;
  if (shadowColor_) {
    auto shadow = NSMutableAttributedString::alloc()->initWithAttributedString(text);
    shadow->addAttribute_value_range(NSForegroundColorAttributeName, shadowColor_, NSMakeRange(0, shadow->length()));
    shadow->drawWithRect_options_context(CGRectOffset(area, shadowOffset_.width, shadowOffset_.height), opts, nullptr);
  }
  text->drawWithRect_options_context(area, opts, nullptr);
}

void UILabel::drawRect(CGRect) { drawTextInRect(bounds()); }

CGSize UILabel::sizeThatFits(CGSize size) {
  auto text = drawnText();
  if (!text) return CGSizeZero;
  const bool wraps = lines_ != 1;
  const CGFloat width = wraps && size.width > 0 ? size.width : 1e7;
  CGFloat height = 1e7;
  if (lines_ > 0) height = LinesHeight(text, lines_) + 0.5;
  NSStringDrawingOptions opts = NSStringDrawingUsesLineFragmentOrigin;
  if (Truncating(lineBreak_)) opts |= NSStringDrawingTruncatesLastVisibleLine;
  return Ceil(text->boundingRectWithSize_options_context(CGSizeMake(width, height), opts, nullptr).size);
}

CGSize UILabel::intrinsicContentSize() {
  const CGFloat w = preferredWidth_ > 0 ? preferredWidth_ : (lines_ != 1 ? bounds().size.width : 0);
  return sizeThatFits(CGSizeMake(w, 0));
}
