// Attributed strings, paragraph styles and string drawing. Attributes are
// an NSDictionary a run; what the kit reads when it measures and draws:
// the font (a UIFont, also the CoreText font), the colour (a UIColor under
// NSColor, or a CGColor under CTForegroundColor), the paragraph style, the
// kern (an NSNumber in points), underline and strikethrough (NSNumber
// styles, nonzero meaning a single line). Offsets are UTF-16 units.
#pragma once

#include <functional>
#include <vector>

#include "Platform/Foundation/Header/CGGeometry.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSString.h"

inline constexpr NSConstantString NSFontAttributeName{"NSFont"};
inline constexpr NSConstantString NSParagraphStyleAttributeName{"NSParagraphStyle"};
inline constexpr NSConstantString NSForegroundColorAttributeName{"NSColor"};
inline constexpr NSConstantString NSBackgroundColorAttributeName{"NSBackgroundColor"};
inline constexpr NSConstantString NSKernAttributeName{"NSKern"};
inline constexpr NSConstantString NSUnderlineStyleAttributeName{"NSUnderline"};
inline constexpr NSConstantString NSStrikethroughStyleAttributeName{"NSStrikethrough"};
inline constexpr NSConstantString NSLigatureAttributeName{"NSLigature"};
// The CoreText names; the font and paragraph style share the NS names.
inline constexpr NSConstantString kCTFontAttributeName{"NSFont"};
inline constexpr NSConstantString kCTForegroundColorAttributeName{"CTForegroundColor"};
inline constexpr NSConstantString kCTParagraphStyleAttributeName{"NSParagraphStyle"};
inline constexpr NSConstantString kCTKernAttributeName{"NSKern"};
inline constexpr NSConstantString kCTUnderlineStyleAttributeName{"NSUnderline"};

enum NSTextAlignment : NSInteger {
  NSTextAlignmentLeft = 0,
  NSTextAlignmentCenter = 1,
  NSTextAlignmentRight = 2,
  NSTextAlignmentJustified = 3,
  NSTextAlignmentNatural = 4,
};

enum NSWritingDirection : NSInteger {
  NSWritingDirectionNatural = -1,
  NSWritingDirectionLeftToRight = 0,
  NSWritingDirectionRightToLeft = 1,
};

enum NSLineBreakMode : NSInteger {
  NSLineBreakByWordWrapping = 0,
  NSLineBreakByCharWrapping = 1,
  NSLineBreakByClipping = 2,
  NSLineBreakByTruncatingHead = 3,
  NSLineBreakByTruncatingTail = 4,
  NSLineBreakByTruncatingMiddle = 5,
};

enum NSUnderlineStyle : NSInteger {
  NSUnderlineStyleNone = 0,
  NSUnderlineStyleSingle = 1,
};

using NSStringDrawingOptions = NSInteger;
constexpr NSStringDrawingOptions NSStringDrawingUsesLineFragmentOrigin = 1 << 0;
constexpr NSStringDrawingOptions NSStringDrawingUsesFontLeading = 1 << 1;
constexpr NSStringDrawingOptions NSStringDrawingUsesDeviceMetrics = 1 << 3;
constexpr NSStringDrawingOptions NSStringDrawingTruncatesLastVisibleLine = 1 << 5;

using NSAttributedStringEnumerationOptions = NSUInteger;
constexpr NSAttributedStringEnumerationOptions NSAttributedStringEnumerationReverse = 1 << 1;
constexpr NSAttributedStringEnumerationOptions NSAttributedStringEnumerationLongestEffectiveRangeNotRequired = 1 << 20;

class NSParagraphStyle : public NSObject {
  NS_CLASS(NSParagraphStyle, NSObject)

 public:
  static Ref<NSParagraphStyle> defaultParagraphStyle();
  NSTextAlignment alignment() const { return alignment_; }
  NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
  CGFloat lineSpacing() const { return lineSpacing_; }
  CGFloat paragraphSpacing() const { return paragraphSpacing_; }
  CGFloat paragraphSpacingBefore() const { return paragraphSpacingBefore_; }
  CGFloat firstLineHeadIndent() const { return firstLineHeadIndent_; }
  CGFloat headIndent() const { return headIndent_; }
  CGFloat tailIndent() const { return tailIndent_; }
  CGFloat minimumLineHeight() const { return minimumLineHeight_; }
  CGFloat maximumLineHeight() const { return maximumLineHeight_; }
  CGFloat lineHeightMultiple() const { return lineHeightMultiple_; }
  NSWritingDirection baseWritingDirection() const { return baseWritingDirection_; }
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  id copy() const override;
  id mutableCopy() const override;

 protected:
  void copyFrom(const NSParagraphStyle& o);
  NSTextAlignment alignment_ = NSTextAlignmentNatural;
  NSLineBreakMode lineBreakMode_ = NSLineBreakByWordWrapping;
  CGFloat lineSpacing_ = 0, paragraphSpacing_ = 0, paragraphSpacingBefore_ = 0;
  CGFloat firstLineHeadIndent_ = 0, headIndent_ = 0, tailIndent_ = 0;
  CGFloat minimumLineHeight_ = 0, maximumLineHeight_ = 0, lineHeightMultiple_ = 0;
  NSWritingDirection baseWritingDirection_ = NSWritingDirectionNatural;
};

class NSMutableParagraphStyle : public NSParagraphStyle {
  NS_CLASS(NSMutableParagraphStyle, NSParagraphStyle)

 public:
  Ref<NSMutableParagraphStyle> init() { return self(); }
  void setAlignment(NSTextAlignment v) { alignment_ = v; }
  void setBaseWritingDirection(NSWritingDirection v) { baseWritingDirection_ = v; }
  void setLineBreakMode(NSLineBreakMode v) { lineBreakMode_ = v; }
  void setLineSpacing(CGFloat v) { lineSpacing_ = v; }
  void setParagraphSpacing(CGFloat v) { paragraphSpacing_ = v; }
  void setParagraphSpacingBefore(CGFloat v) { paragraphSpacingBefore_ = v; }
  void setFirstLineHeadIndent(CGFloat v) { firstLineHeadIndent_ = v; }
  void setHeadIndent(CGFloat v) { headIndent_ = v; }
  void setTailIndent(CGFloat v) { tailIndent_ = v; }
  void setMinimumLineHeight(CGFloat v) { minimumLineHeight_ = v; }
  void setMaximumLineHeight(CGFloat v) { maximumLineHeight_ = v; }
  void setLineHeightMultiple(CGFloat v) { lineHeightMultiple_ = v; }
  void setParagraphStyle(const Ref<NSParagraphStyle>& other) {
    if (other) copyFrom(*other);
  }
  // Kit-internal: from a style.
  static Ref<NSMutableParagraphStyle> from(const NSParagraphStyle& o);
};

// Options of a string-drawing call; the kit fills none of its results.
class NSStringDrawingContext : public NSObject {
  NS_CLASS(NSStringDrawingContext, NSObject)

 public:
  CGFloat minimumScaleFactor = 0;
  CGFloat actualScaleFactor = 1;
  CGRect totalBounds{};
};

class NSAttributedString : public NSObject {
  NS_CLASS(NSAttributedString, NSObject)

 public:
  Ref<NSAttributedString> init();
  Ref<NSAttributedString> initWithString(const Ref<NSString>& string);
  Ref<NSAttributedString> initWithString_attributes(const Ref<NSString>& string, const Ref<NSDictionary>& attributes);
  Ref<NSAttributedString> initWithAttributedString(const Ref<NSAttributedString>& other);

  Ref<NSString> string() const;
  NSUInteger length() const { return text_.size(); }
  const std::u16string& utf16() const { return text_; }
  // The attributes at an index (an empty dictionary where none were set),
  // and the run they cover; nil past the end.
  Ref<NSDictionary> attributesAtIndex_effectiveRange(NSUInteger index, NSRange* range) const;
  id attribute_atIndex_effectiveRange(const Ref<NSString>& name, NSUInteger index, NSRange* range) const;
  Ref<NSAttributedString> attributedSubstringFromRange(NSRange range) const;
  void enumerateAttribute_inRange_options_usingBlock(const Ref<NSString>& name, NSRange range,
                                                     NSAttributedStringEnumerationOptions options,
                                                     const std::function<void(const id&, NSRange, bool*)>& block) const;
  void enumerateAttributesInRange_options_usingBlock(
      NSRange range, NSAttributedStringEnumerationOptions options,
      const std::function<void(const Ref<NSDictionary>&, NSRange, bool*)>& block) const;
  bool isEqualToAttributedString(const Ref<NSAttributedString>& other) const;

  // Measuring and drawing (into the current context, y down).
  CGSize size() const;
  void drawAtPoint(CGPoint point) const;
  void drawInRect(CGRect rect) const;
  void drawWithRect_options_context(CGRect rect, NSStringDrawingOptions options,
                                    const Ref<NSStringDrawingContext>& context) const;
  CGRect boundingRectWithSize_options_context(CGSize size, NSStringDrawingOptions options,
                                              const Ref<NSStringDrawingContext>& context) const;

  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  Ref<NSString> description() const override;
  id copy() const override;
  id mutableCopy() const override;

  struct Run {
    NSUInteger length;
    Ref<NSDictionary> attributes;  // never nil
  };
  // Kit-internal.
  const std::vector<Run>& runs() const { return runs_; }

 protected:
  // Index of the run holding `index` and where that run starts.
  size_t runAt(NSUInteger index, NSUInteger* start) const;
  NSRange clamp(NSRange r) const;
  std::u16string text_;
  std::vector<Run> runs_;  // lengths sum to text_.size(); no run is empty
};

class NSMutableAttributedString : public NSAttributedString {
  NS_CLASS(NSMutableAttributedString, NSAttributedString)

 public:
  Ref<NSMutableAttributedString> init();
  Ref<NSMutableAttributedString> initWithString(const Ref<NSString>& string);
  Ref<NSMutableAttributedString> initWithString_attributes(const Ref<NSString>& string,
                                                           const Ref<NSDictionary>& attributes);
  Ref<NSMutableAttributedString> initWithAttributedString(const Ref<NSAttributedString>& other);

  // Ranges past the end are cut to it.
  void setAttributes_range(const Ref<NSDictionary>& attributes, NSRange range);
  void addAttribute_value_range(const Ref<NSString>& name, const id& value, NSRange range);
  void addAttributes_range(const Ref<NSDictionary>& attributes, NSRange range);
  void removeAttribute_range(const Ref<NSString>& name, NSRange range);
  // New characters take the attributes of the first replaced one (or of
  // the one before an insertion).
  void replaceCharactersInRange_withString(NSRange range, const Ref<NSString>& string);
  void replaceCharactersInRange_withAttributedString(NSRange range, const Ref<NSAttributedString>& string);
  void insertAttributedString_atIndex(const Ref<NSAttributedString>& string, NSUInteger index);
  void appendAttributedString(const Ref<NSAttributedString>& string);
  void deleteCharactersInRange(NSRange range);
  void setAttributedString(const Ref<NSAttributedString>& string);
  void beginEditing() {}
  void endEditing() {}

 private:
  // Splits runs so that `at` starts one; answers its index.
  size_t split(NSUInteger at);
  void merge();
  void edit(NSRange range, const std::function<Ref<NSDictionary>(const Ref<NSDictionary>&)>& fn);
};

// String drawing on plain strings with one set of attributes.
namespace NSString_NSStringDrawing {
CGSize sizeWithAttributes(const Ref<NSString>& string, const Ref<NSDictionary>& attributes);
// Without NSStringDrawingUsesLineFragmentOrigin the string is one line.
// With NSStringDrawingTruncatesLastVisibleLine only the lines whose bottom
// fits the height are kept, the last ending in "…" when text is cut.
CGRect boundingRectWithSize_options_attributes_context(const Ref<NSString>& string, CGSize size,
                                                       NSStringDrawingOptions options,
                                                       const Ref<NSDictionary>& attributes,
                                                       const Ref<NSStringDrawingContext>& context);
void drawAtPoint_withAttributes(const Ref<NSString>& string, CGPoint point, const Ref<NSDictionary>& attributes);
// Wraps within the rectangle and draws the lines that fit; a truncating
// line break mode keeps each paragraph to one line ending in "…".
void drawInRect_withAttributes(const Ref<NSString>& string, CGRect rect, const Ref<NSDictionary>& attributes);
void drawWithRect_options_attributes_context(const Ref<NSString>& string, CGRect rect,
                                             NSStringDrawingOptions options, const Ref<NSDictionary>& attributes,
                                             const Ref<NSStringDrawingContext>& context);
}  // namespace NSString_NSStringDrawing
