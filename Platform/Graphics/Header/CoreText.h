// CoreText over the kit's text engine: fonts (the UIFont class), paragraph
// styles (NSParagraphStyle), frame setters, frames and lines. Frame paths
// are taken by their bounding box. Coordinates are CoreText's: y up, line
// origins on the baseline, relative to the frame path's bounding box.
#pragma once

#include <memory>
#include <mutex>

#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/Foundation/Header/NSError.h"
#include "Platform/Foundation/Header/NSURL.h"

namespace graphics {
class TextLayout;
}

using CFIndex = long;
struct CFRange {
  CFIndex location = 0;
  CFIndex length = 0;
  bool operator==(const CFRange&) const = default;
};
inline constexpr CFRange CFRangeMake(CFIndex location, CFIndex length) { return {location, length}; }

// ---- fonts -------------------------------------------------------------------------
using CTFontRef = Ref<UIFont>;
// A name the font map does not know falls back to the system face, as
// CoreText falls back to its default.
CTFontRef CTFontCreateWithName(const Ref<NSString>& name, CGFloat size, const CGAffineTransform* matrix);
CGFloat CTFontGetSize(const CTFontRef& font);
CGFloat CTFontGetAscent(const CTFontRef& font);
CGFloat CTFontGetDescent(const CTFontRef& font);  // positive
CGFloat CTFontGetLeading(const CTFontRef& font);
CGFloat CTFontGetCapHeight(const CTFontRef& font);
CGFloat CTFontGetXHeight(const CTFontRef& font);
Ref<NSString> CTFontCopyPostScriptName(const CTFontRef& font);
Ref<NSString> CTFontCopyFamilyName(const CTFontRef& font);
// Adds the fonts of a file to the ones names resolve to, for this process.
// NO (and no change) for a file fontconfig cannot read as a font.
inline constexpr int kCTFontManagerScopeProcess = 1;
bool CTFontManagerRegisterFontsForURL(const Ref<NSURL>& fontURL, int scope, Ref<NSError>* error);

// ---- paragraph styles --------------------------------------------------------------
using CTParagraphStyleRef = Ref<NSParagraphStyle>;
enum CTTextAlignment : uint8_t {
  kCTTextAlignmentLeft = 0,
  kCTTextAlignmentRight = 1,
  kCTTextAlignmentCenter = 2,
  kCTTextAlignmentJustified = 3,
  kCTTextAlignmentNatural = 4,
};
enum CTLineBreakMode : uint8_t {
  kCTLineBreakByWordWrapping = 0,
  kCTLineBreakByCharWrapping = 1,
  kCTLineBreakByClipping = 2,
  kCTLineBreakByTruncatingHead = 3,
  kCTLineBreakByTruncatingTail = 4,
  kCTLineBreakByTruncatingMiddle = 5,
};
enum CTParagraphStyleSpecifier : uint32_t {
  kCTParagraphStyleSpecifierAlignment = 0,
  kCTParagraphStyleSpecifierFirstLineHeadIndent = 1,
  kCTParagraphStyleSpecifierHeadIndent = 2,
  kCTParagraphStyleSpecifierTailIndent = 3,
  kCTParagraphStyleSpecifierLineBreakMode = 6,
  kCTParagraphStyleSpecifierLineHeightMultiple = 7,
  kCTParagraphStyleSpecifierMaximumLineHeight = 8,
  kCTParagraphStyleSpecifierMinimumLineHeight = 9,
  kCTParagraphStyleSpecifierLineSpacing = 10,
  kCTParagraphStyleSpecifierParagraphSpacing = 11,
  kCTParagraphStyleSpecifierParagraphSpacingBefore = 12,
  kCTParagraphStyleSpecifierMaximumLineSpacing = 14,
  kCTParagraphStyleSpecifierMinimumLineSpacing = 15,
  kCTParagraphStyleSpecifierLineSpacingAdjustment = 16,
};
struct CTParagraphStyleSetting {
  CTParagraphStyleSpecifier spec;
  size_t valueSize;
  const void* value;
};
// Settings of an unknown kind or a size that does not match are skipped.
CTParagraphStyleRef CTParagraphStyleCreate(const CTParagraphStyleSetting* settings, size_t count);

// ---- lines -------------------------------------------------------------------------
enum CTLineTruncationType : uint32_t {
  kCTLineTruncationStart = 0,
  kCTLineTruncationEnd = 1,
  kCTLineTruncationMiddle = 2,
};

class CTLine : public NSObject {
  NS_CLASS(CTLine, NSObject)

 public:
  // Kit-internal.
  static Ref<CTLine> make(std::shared_ptr<const graphics::TextLayout> layout, size_t index,
                          const Ref<NSAttributedString>& text, CFIndex offset);
  const graphics::TextLayout& layout() const { return *layout_; }
  const std::shared_ptr<const graphics::TextLayout>& layoutPtr() const { return layout_; }
  const Ref<NSAttributedString>& layoutText() const { return text_; }
  CFIndex offset() const { return offset_; }
  size_t index() const { return index_; }
  CFRange range() const;
  // The line's text (with its attributes).
  Ref<NSAttributedString> text() const;
  double width() const;

 private:
  std::shared_ptr<const graphics::TextLayout> layout_;
  size_t index_ = 0;
  Ref<NSAttributedString> text_;  // of the whole layout
  CFIndex offset_ = 0;            // of the layout's text in the string it came from
};
using CTLineRef = Ref<CTLine>;

// The whole string on one line.
CTLineRef CTLineCreateWithAttributedString(const Ref<NSAttributedString>& string);
// The line cut to the width with the token at the cut; the line itself
// (a copy) when it fits; nil when not even the token fits.
CTLineRef CTLineCreateTruncatedLine(const CTLineRef& line, double width, CTLineTruncationType type,
                                    const CTLineRef& token);
CFRange CTLineGetStringRange(const CTLineRef& line);
// Width with trailing white space; ascent and descent positive.
double CTLineGetTypographicBounds(const CTLineRef& line, CGFloat* ascent, CGFloat* descent, CGFloat* leading);
double CTLineGetTrailingWhitespaceWidth(const CTLineRef& line);
CFIndex CTLineGetGlyphCount(const CTLineRef& line);
CGFloat CTLineGetOffsetForStringIndex(const CTLineRef& line, CFIndex index, CGFloat* secondaryOffset);
CFIndex CTLineGetStringIndexForPosition(const CTLineRef& line, CGPoint position);
// Glyph ink from the line's origin, y up.
CGRect CTLineGetImageBounds(const CTLineRef& line, const CGContextRef& context);
// At the context's text position, through its text matrix; glyphs stand
// upright in a y-up user space.
void CTLineDraw(const CTLineRef& line, const CGContextRef& context);

// ---- frame setters and frames -------------------------------------------------------
class CTFramesetter : public NSObject {
  NS_CLASS(CTFramesetter, NSObject)

 public:
  const Ref<NSAttributedString>& string() const { return string_; }
  // Kit-internal.
  static Ref<CTFramesetter> make(const Ref<NSAttributedString>& string);
  // The layout of a range within a width and height (<= 0: none); the last
  // one is kept, as measuring and then framing the same box is the rule.
  std::shared_ptr<const graphics::TextLayout> layout(CFRange range, double width, double height);

 private:
  Ref<NSAttributedString> string_;
  std::mutex mutex_;
  CFRange lastRange_{-1, -1};
  double lastWidth_ = 0, lastHeight_ = 0;
  std::shared_ptr<const graphics::TextLayout> last_;
};
using CTFramesetterRef = Ref<CTFramesetter>;

class CTFrame : public NSObject {
  NS_CLASS(CTFrame, NSObject)

 public:
  Ref<NSArray> lines() const { return lines_; }
  const std::vector<CGPoint>& origins() const { return origins_; }
  CFRange stringRange() const { return range_; }
  CFRange visibleRange() const { return visible_; }
  CGPathRef path() const { return path_; }
  CGRect box() const { return box_; }
  // Kit-internal.
  static Ref<CTFrame> make(CTFramesetter& setter, CFRange range, const CGPathRef& path);

 private:
  Ref<NSArray> lines_;
  std::vector<CGPoint> origins_;
  CFRange range_, visible_;
  CGPathRef path_;
  CGRect box_{};
};
using CTFrameRef = Ref<CTFrame>;

CTFramesetterRef CTFramesetterCreateWithAttributedString(const Ref<NSAttributedString>& string);
// A range of length 0 runs to the end of the string. The lines are those
// whose bottom fits the path's box.
CTFrameRef CTFramesetterCreateFrame(const CTFramesetterRef& setter, CFRange range, const CGPathRef& path,
                                    const Ref<NSDictionary>& frameAttributes);
// The size the text needs within the constraints (a large or infinite
// side is no constraint); fitRange gets the part that fits.
CGSize CTFramesetterSuggestFrameSizeWithConstraints(const CTFramesetterRef& setter, CFRange range,
                                                    const Ref<NSDictionary>& frameAttributes, CGSize constraints,
                                                    CFRange* fitRange);
Ref<NSArray> CTFrameGetLines(const CTFrameRef& frame);
// Origins of lines [range.location, +length) (length 0: to the last).
void CTFrameGetLineOrigins(const CTFrameRef& frame, CFRange range, CGPoint* origins);
CFRange CTFrameGetStringRange(const CTFrameRef& frame);
CFRange CTFrameGetVisibleStringRange(const CTFrameRef& frame);
CGPathRef CTFrameGetPath(const CTFrameRef& frame);
// Every line at its origin plus the path box's origin.
void CTFrameDraw(const CTFrameRef& frame, const CGContextRef& context);
