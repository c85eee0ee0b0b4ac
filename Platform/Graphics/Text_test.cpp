#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/GraphicsTestUtil.h"
#include "Platform/Graphics/Header/CoreText.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIFont.h"

namespace graphics::test {
namespace {

using NSString_NSStringDrawing::boundingRectWithSize_options_attributes_context;
using NSString_NSStringDrawing::sizeWithAttributes;

Ref<NSDictionary> FontAttrs(const Ref<UIFont>& f) { return NSDictionary::dictionaryWithObject_forKey(f, NSFontAttributeName); }

TEST(TextTest, FontsByNameWithMetrics) {
  for (const char* name : {"FZLTHK--GBK1-0", "FZSS_GBK", "HelveticaNeue", "HelveticaNeue-Light", "Palatino",
                           "TimesNewRomanPSMT", "Futura", "AvenirNext"}) {
    Ref<UIFont> f = UIFont::fontWithName_size(nsstr(name), 15);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->fontName()->utf8(), name);
    EXPECT_EQ(f->pointSize(), 15);
    EXPECT_GT(f->ascender(), 8) << name;
    EXPECT_LT(f->descender(), -1) << name;
    EXPECT_NEAR(f->lineHeight(), f->ascender() - f->descender() + f->leading(), 1e-9);
    EXPECT_GT(f->capHeight(), 5) << name;
  }
  EXPECT_EQ(UIFont::fontWithName_size("NotAFont"_ns, 12), nullptr);
  EXPECT_EQ(UIFont::fontWithName_size(nullptr, 12), nullptr);
  EXPECT_NE(UIFont::boldSystemFontOfSize(12), nullptr);
  EXPECT_EQ(UIFont::systemFontOfSize(12)->familyName()->utf8(), "Nimbus Sans");
  EXPECT_EQ(UIFont::fontWithName_size("FZLTHK--GBK1-0"_ns, 15)->familyName()->utf8(), "WenQuanYi Micro Hei");
  EXPECT_EQ(UIFont::systemFontOfSize(-3)->pointSize(), UIFont::systemFontSize());
  // CoreText falls back where UIKit answers nil.
  EXPECT_NE(CTFontCreateWithName("NotAFont"_ns, 12, nullptr), nullptr);
}

TEST(TextTest, AlertMessagesMeasureToOneTwoOrThreeLines) {
  // The alert's measure: interface font 14, a box of (W - 24) x 80,
  // line-fragment origin with the last visible line truncated.
  Ref<UIFont> f = UIFont::fontWithName_size("FZLTHK--GBK1-0"_ns, 14);
  const double W = 320;
  const CGSize box = CGSizeMake(W - 24, 80);
  const double line = f->ascender() - f->descender();
  struct Case {
    const char* text;
    int lines;
  } cases[] = {
      {"确定要删除这本书吗？", 1},
      {"这本书已经从书架上删除了，但是您仍然可以在已购图书中找到它并重新下载。", 2},
      {"同步失败：网络连接不可用，请检查您的网络设置后再试一次。如果问题仍然存在，请稍后再试或者联系我们的客服人员寻求帮助。", 3},
  };
  for (const Case& c : cases) {
    const CGRect r = boundingRectWithSize_options_attributes_context(
        nsstr(c.text), box, NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine,
        FontAttrs(f), nullptr);
    EXPECT_NEAR(r.size.height, c.lines * line, 0.01) << c.text;
    EXPECT_LE(r.size.width, box.width) << c.text;
    EXPECT_EQ(r.origin, CGPointZero);
  }
  // Text that needs more than 80 points stops at the lines that fit.
  std::string lots;
  for (int i = 0; i < 12; ++i) lots += "同步失败：网络连接不可用，请检查您的网络设置。";
  const CGRect capped = boundingRectWithSize_options_attributes_context(
      nsstr(lots), box, NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine, FontAttrs(f),
      nullptr);
  EXPECT_LE(capped.size.height, 80);
  EXPECT_EQ(std::lround(capped.size.height / line), std::floor(80 / line));
  // Without the line-fragment option the text is one line from its baseline.
  const CGRect one = boundingRectWithSize_options_attributes_context(nsstr(lots), box, 0, FontAttrs(f), nullptr);
  EXPECT_NEAR(one.origin.y, -f->ascender(), 0.01);
  EXPECT_NEAR(one.size.height, line, 0.01);
  // A single line's size is the font's line height, leading included.
  const CGSize s = sizeWithAttributes("Hello"_ns, FontAttrs(UIFont::fontWithName_size("HelveticaNeue"_ns, 20)));
  EXPECT_NEAR(s.height, UIFont::fontWithName_size("HelveticaNeue"_ns, 20)->lineHeight(), 0.01);
  EXPECT_GT(s.width, 40);
  EXPECT_EQ(sizeWithAttributes(""_ns, nullptr), CGSizeZero);
}

TEST(TextTest, DrawingOptionsChangeTheMeasure) {
  Ref<UIFont> f = UIFont::fontWithName_size("HelveticaNeue"_ns, 20);
  auto attrs = FontAttrs(f);
  const CGSize box = CGSizeMake(60, 1000);
  const auto text = "Hello world again and again"_ns;
  const CGRect plain = boundingRectWithSize_options_attributes_context(text, box, NSStringDrawingUsesLineFragmentOrigin, attrs, nullptr);
  const CGRect leading = boundingRectWithSize_options_attributes_context(
      text, box, NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingUsesFontLeading, attrs, nullptr);
  const CGRect ink = boundingRectWithSize_options_attributes_context(
      text, box, NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingUsesDeviceMetrics, attrs, nullptr);
  const int lines = static_cast<int>(std::lround(plain.size.height / (f->ascender() - f->descender())));
  EXPECT_GE(lines, 3);
  // The font's leading adds to every line.
  EXPECT_NEAR(leading.size.height - plain.size.height, lines * f->leading(), 0.01);
  // Glyph ink lies inside the typographic box.
  EXPECT_GE(ink.origin.y, -0.5);
  EXPECT_LE(ink.origin.y + ink.size.height, plain.size.height + 0.5);
  EXPECT_LT(ink.size.height, plain.size.height);
  EXPECT_LE(ink.size.width, plain.size.width + 1);
  // A truncating line break keeps one line, cut to the width.
  auto ps = NSMutableParagraphStyle::alloc()->init();
  ps->setLineBreakMode(NSLineBreakByTruncatingTail);
  auto cut = NSMutableDictionary::dictionaryWithDictionary(attrs);
  cut->setObject_forKey(ps, NSParagraphStyleAttributeName);
  const CGRect one = boundingRectWithSize_options_attributes_context(text, box, NSStringDrawingUsesLineFragmentOrigin, cut, nullptr);
  EXPECT_NEAR(one.size.height, f->ascender() - f->descender(), 0.01);
  EXPECT_LE(one.size.width, 60);
}

Ref<NSAttributedString> Title(const std::string& text, double size) {
  Ref<UIFont> f = UIFont::fontWithName_size("FZLTHK--GBK1-0"_ns, size);
  auto ps = NSMutableParagraphStyle::alloc()->init();
  ps->setLineSpacing(0.1 * size);
  auto attrs = NSMutableDictionary::dictionary();
  attrs->setObject_forKey(f, NSFontAttributeName);
  attrs->setObject_forKey(ps, NSParagraphStyleAttributeName);
  attrs->setObject_forKey(UIColor::colorWithRed_green_blue_alpha(0.2, 0.2, 0.2, 1), NSForegroundColorAttributeName);
  return NSAttributedString::alloc()->initWithString_attributes(nsstr(text), attrs);
}

struct Caption {
  std::vector<std::u16string> lines;  // what each drawn line shows
  CGSize needed;
};

// The shelf caption's drawing with a line limit, as the caption view does
// it: frame lines up to the limit, the last one cut with "…" unless the text
// ends there.
Caption DrawCaption(const Ref<NSAttributedString>& text, CGRect rect, int maxLines, const CGContextRef& c) {
  Caption out;
  auto setter = CTFramesetterCreateWithAttributedString(text);
  out.needed = CTFramesetterSuggestFrameSizeWithConstraints(setter, CFRangeMake(0, 0), nullptr, rect.size, nullptr);
  auto frame = CTFramesetterCreateFrame(setter, CFRangeMake(0, 0), CGPathCreateWithRect(CGRect{CGPointZero, rect.size}, nullptr), nullptr);
  Ref<NSArray> lines = CTFrameGetLines(frame);
  const size_t count = lines->count();
  const size_t shown = maxLines == 0 ? count : std::min<size_t>(maxLines, count);
  std::vector<CGPoint> origins(count);
  CTFrameGetLineOrigins(frame, CFRangeMake(0, 0), origins.data());
  for (size_t i = 0; i < shown; ++i) {
    auto line = as<CTLine>(lines->objectAtIndex(i));
    const CFRange r = CTLineGetStringRange(line);
    CGContextSetTextPosition(c, origins[i].x, origins[i].y + 100 - rect.origin.y - rect.size.height);
    if (i + 1 < shown || r.location + r.length >= static_cast<CFIndex>(text->length())) {
      CTLineDraw(line, c);
      out.lines.push_back(text->utf16().substr(r.location, r.length));
      continue;
    }
    NSRange last;
    auto attrs = text->attributesAtIndex_effectiveRange(r.location + r.length - 1, &last);
    auto token = CTLineCreateWithAttributedString(NSAttributedString::alloc()->initWithString_attributes(u"…"_ns, attrs));
    auto part = as<NSMutableAttributedString>(
        text->attributedSubstringFromRange(NSMakeRange(r.location, r.length))->mutableCopy());
    const char16_t end = part->utf16().back();
    if (end == u' ' || end == u'\n') part->deleteCharactersInRange(NSMakeRange(part->length() - 1, 1));
    part->appendAttributedString(NSAttributedString::alloc()->initWithString_attributes(u"…"_ns, attrs));
    auto whole = CTLineCreateWithAttributedString(part);
    auto cut = CTLineCreateTruncatedLine(whole, rect.size.width, kCTLineTruncationEnd, token);
    if (!cut) cut = token;
    CTLineDraw(cut, c);
    const CFRange cr = CTLineGetStringRange(cut);
    out.lines.push_back(as<CTLine>(cut)->text()->utf16().substr(0, cr.length));
  }
  return out;
}

TEST(TextTest, ShelfCaptionsShowOneTwoOrTwoCutLines) {
  CGContextRef c = CGBitmapContextCreate(nullptr, 90, 100, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                         kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
  const CGRect rect = CGRectMake(0, 0, 84, 30);
  // Fits one line.
  Caption one = DrawCaption(Title("我是猫", 12), rect, 2, c);
  ASSERT_EQ(one.lines.size(), 1u);
  EXPECT_EQ(one.lines[0], u"我是猫");
  // Fits two lines exactly: no ellipsis.
  Caption two = DrawCaption(Title("我是一只猫。名字还没有。", 12), rect, 2, c);
  ASSERT_EQ(two.lines.size(), 2u);
  EXPECT_EQ(two.lines[0] + two.lines[1], u"我是一只猫。名字还没有。");
  EXPECT_NE(two.lines[1].back(), u'…');
  // Needs three: two lines, the second ending in the ellipsis.
  Caption three = DrawCaption(Title("我是一只猫。名字还没有。在哪里出生的也不清楚。", 12), rect, 2, c);
  ASSERT_EQ(three.lines.size(), 2u);
  EXPECT_EQ(three.lines[1].back(), u'…');
  // A second line that breaks after a blank shows the ellipsis without it.
  Caption blank = DrawCaption(Title("The Cat Who Went To Paris And Stayed", 12), rect, 2, c);
  ASSERT_EQ(blank.lines.size(), 2u);
  ASSERT_GE(blank.lines[1].size(), 2u);
  EXPECT_EQ(blank.lines[1].back(), u'…');
  EXPECT_NE(blank.lines[1][blank.lines[1].size() - 2], u' ');
  // A limit of 0 shows every line that fits the rectangle.
  Caption all = DrawCaption(Title("我是一只猫。名字还没有。在哪里出生的也不清楚。", 12), CGRectMake(0, 0, 84, 60), 0, c);
  EXPECT_EQ(all.lines.size(), 4u);
  // Something was drawn, inside the caption's box.
  CGImageRef img = CGBitmapContextCreateImage(c);
  int ink = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 90; ++x) ink += PixelOf(img, x, y).a > 0;
  EXPECT_GT(ink, 100);
}

TEST(TextTest, FrameLinesTileTheString) {
  const std::string mixed =
      "Moby-Dick; or, The Whale. 鲸鱼的故事 — Call me Ishmael.\nSome years ago, never mind how long precisely, "
      "having little or no money in my purse. يا ليل الصب متى غده";
  auto text = Title(mixed, 13);
  auto setter = CTFramesetterCreateWithAttributedString(text);
  auto frame = CTFramesetterCreateFrame(setter, CFRangeMake(0, 0), CGPathCreateWithRect(CGRectMake(0, 0, 150, 1000), nullptr), nullptr);
  Ref<NSArray> lines = CTFrameGetLines(frame);
  ASSERT_GT(lines->count(), 4u);
  CFIndex next = 0;
  std::vector<CGPoint> origins(lines->count());
  CTFrameGetLineOrigins(frame, CFRangeMake(0, 0), origins.data());
  for (NSUInteger i = 0; i < lines->count(); ++i) {
    const CFRange r = CTLineGetStringRange(as<CTLine>(lines->objectAtIndex(i)));
    EXPECT_EQ(r.location, next) << "line " << i;
    EXPECT_GT(r.length, 0);
    next = r.location + r.length;
    if (i > 0) {
      EXPECT_LT(origins[i].y, origins[i - 1].y) << "origins run down the frame";
    }
  }
  EXPECT_EQ(next, static_cast<CFIndex>(text->length()));
  EXPECT_EQ(CTFrameGetVisibleStringRange(frame), CFRangeMake(0, next));
  // The suggested size holds every line; a short frame shows a prefix.
  const CGSize need = CTFramesetterSuggestFrameSizeWithConstraints(setter, CFRangeMake(0, 0), nullptr, CGSizeMake(150, 1e9), nullptr);
  EXPECT_LE(need.width, 150);
  EXPECT_NEAR(need.height, 1000 - origins.back().y + CTFontGetDescent(UIFont::fontWithName_size("FZLTHK--GBK1-0"_ns, 13)), 2);
  auto small = CTFramesetterCreateFrame(setter, CFRangeMake(0, 0), CGPathCreateWithRect(CGRectMake(0, 0, 150, 40), nullptr), nullptr);
  EXPECT_LT(CTFrameGetVisibleStringRange(small).length, next);
  EXPECT_EQ(CTFrameGetLines(small)->count(), static_cast<NSUInteger>(CTFrameGetVisibleStringRange(small).length > 0 ? CTFrameGetLines(small)->count() : 0));
}

TEST(TextTest, AttributedStringsKeepTheirRuns) {
  auto s = NSMutableAttributedString::alloc()->initWithString("abcdef"_ns);
  Ref<UIFont> f = UIFont::systemFontOfSize(10);
  s->addAttribute_value_range(NSFontAttributeName, f, NSMakeRange(1, 3));
  NSRange r;
  EXPECT_EQ(s->attribute_atIndex_effectiveRange(NSFontAttributeName, 2, &r), f);
  EXPECT_EQ(r, NSMakeRange(1, 3));
  EXPECT_EQ(s->attribute_atIndex_effectiveRange(NSFontAttributeName, 0, &r), nullptr);
  EXPECT_EQ(r, NSMakeRange(0, 1));
  // Adding the same value next to a run joins them.
  s->addAttribute_value_range(NSFontAttributeName, f, NSMakeRange(4, 2));
  s->attribute_atIndex_effectiveRange(NSFontAttributeName, 5, &r);
  EXPECT_EQ(r, NSMakeRange(1, 5));
  // Replaced text takes the attributes of what it replaces.
  s->replaceCharactersInRange_withString(NSMakeRange(2, 2), "XYZ"_ns);
  EXPECT_EQ(s->string()->utf8(), "abXYZef");
  EXPECT_EQ(s->attribute_atIndex_effectiveRange(NSFontAttributeName, 3, nullptr), f);
  s->deleteCharactersInRange(NSMakeRange(0, 2));
  EXPECT_EQ(s->string()->utf8(), "XYZef");
  s->attribute_atIndex_effectiveRange(NSFontAttributeName, 0, &r);
  EXPECT_EQ(r, NSMakeRange(0, 5));
  // Ranges past the end are cut, not faults.
  s->addAttribute_value_range(NSKernAttributeName, NSNumber::numberWithDouble(2), NSMakeRange(3, 100));
  EXPECT_NE(s->attribute_atIndex_effectiveRange(NSKernAttributeName, 4, nullptr), nullptr);
  EXPECT_EQ(s->attributesAtIndex_effectiveRange(99, nullptr), nullptr);
  auto sub = s->attributedSubstringFromRange(NSMakeRange(1, 3));
  EXPECT_EQ(sub->string()->utf8(), "YZe");
  EXPECT_TRUE(sub->isEqualToAttributedString(as<NSAttributedString>(sub->copy())));
  // CoreText's paragraph style is the same class, its alignment numbers mapped.
  const CTTextAlignment right = kCTTextAlignmentRight;
  const CTParagraphStyleSetting set{kCTParagraphStyleSpecifierAlignment, sizeof right, &right};
  EXPECT_EQ(CTParagraphStyleCreate(&set, 1)->alignment(), NSTextAlignmentRight);
}

TEST(TextTest, DrawnTextStaysInItsRectangleAndColour) {
  auto attrs = NSMutableDictionary::dictionary();
  attrs->setObject_forKey(UIFont::fontWithName_size("HelveticaNeue"_ns, 14), NSFontAttributeName);
  attrs->setObject_forKey(UIColor::redColor(), NSForegroundColorAttributeName);
  CGImageRef img = Render(100, 60, [&](const CGContextRef&) {
    NSString_NSStringDrawing::drawInRect_withAttributes("Hello world, this is a long line of text"_ns,
                                                        CGRectMake(10, 10, 60, 20), attrs);
  });
  int inside = 0, outside = 0, notRed = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) {
      const BGRA p = PixelOf(img, x, y);
      if (p.a == 0) continue;
      (x >= 9 && x < 71 && y >= 9 && y < 31 ? inside : outside)++;
      notRed += p.g > 0 || p.b > 0;
    }
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(notRed, 0);
}

// A paragraph's direction: given by its style, else its first strong
// letter's, left and right alignment kept to the page's sides. The first
// character's place against the last's tells the direction; the ink's
// side tells the alignment.
TEST(TextTest, ParagraphDirectionFromTheStyleOrTheFirstStrongLetter) {
  struct Case {
    const char* name;
    const char* text;
    NSWritingDirection direction;
    NSTextAlignment alignment;
    bool firstRightOfLast;
    bool inkAtRight;
  } cases[] = {
      {"latin first, natural", "CSS: \u0645\u063a\u0627\u0645\u0631\u0629!", NSWritingDirectionNatural, NSTextAlignmentLeft, false, false},
      {"latin first, right to left", "CSS: \u0645\u063a\u0627\u0645\u0631\u0629!", NSWritingDirectionRightToLeft, NSTextAlignmentLeft, true, false},
      {"hebrew first, natural, left", "\u05e9\u05dc\u05d5\u05dd, world", NSWritingDirectionNatural, NSTextAlignmentLeft, true, false},
      {"hebrew first, left to right", "\u05e9\u05dc\u05d5\u05dd, world", NSWritingDirectionLeftToRight, NSTextAlignmentLeft, false, false},
      {"right to left, natural alignment", "CSS: \u0645\u063a\u0627\u0645\u0631\u0629!", NSWritingDirectionRightToLeft, NSTextAlignmentNatural, true, true},
      {"right to left, right", "CSS: \u0645\u063a\u0627\u0645\u0631\u0629!", NSWritingDirectionRightToLeft, NSTextAlignmentRight, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto style = NSMutableParagraphStyle::new_();
    style->setAlignment(c.alignment);
    style->setBaseWritingDirection(c.direction);
    auto attrs = NSMutableDictionary::dictionary();
    attrs->setObject_forKey(UIFont::fontWithName_size("HelveticaNeue"_ns, 14), NSFontAttributeName);
    attrs->setObject_forKey(style, NSParagraphStyleAttributeName);
    auto text = NSAttributedString::alloc()->initWithString_attributes(nsstr(c.text), attrs);
    auto line = CTLineCreateWithAttributedString(text);
    const CFIndex last = static_cast<CFIndex>(text->length()) - 1;
    EXPECT_EQ(CTLineGetOffsetForStringIndex(line, 0, nullptr) > CTLineGetOffsetForStringIndex(line, last, nullptr),
              c.firstRightOfLast);
    CGImageRef img = Render(300, 30, [&](const CGContextRef&) { text->drawInRect(CGRectMake(0, 0, 300, 30)); });
    int left = 300, right = -1;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 300; ++x)
        if (PixelOf(img, x, y).a > 128) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, 0);
    EXPECT_EQ(right > 250, c.inkAtRight) << left << ".." << right;
    EXPECT_EQ(left < 10, !c.inkAtRight) << left << ".." << right;
  }
}

}  // namespace
}  // namespace graphics::test
