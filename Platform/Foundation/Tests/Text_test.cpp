#include "Platform/Foundation/Tests/FaultWatch.h"

namespace {

using TextTest = FoundationTest;

TEST_F(TextTest, Scanner) {
  auto s = NSScanner::scannerWithString("  width = 42px, ratio 0.75e1; name: \"中文\" 0x1F"_ns);
  Ref<NSString> word;
  EXPECT_TRUE(s->scanCharactersFromSet_intoString(NSCharacterSet::letterCharacterSet(), &word));
  EXPECT_EQ(word->utf8(), "width");
  EXPECT_TRUE(s->scanString_intoString("="_ns, nullptr));
  NSInteger n = 0;
  EXPECT_TRUE(s->scanInteger(&n));
  EXPECT_EQ(n, 42);
  EXPECT_FALSE(s->scanInteger(&n));  // "px" is no number; the location stays
  EXPECT_TRUE(s->scanUpToString_intoString("ratio"_ns, &word));
  EXPECT_EQ(word->utf8(), "px, ");  // blanks before the target are kept
  EXPECT_TRUE(s->scanString_intoString("RATIO"_ns, nullptr));  // not case sensitive by default
  double d = 0;
  EXPECT_TRUE(s->scanDouble(&d));
  EXPECT_EQ(d, 7.5);
  EXPECT_TRUE(s->scanUpToCharactersFromSet_intoString(NSCharacterSet::characterSetWithCharactersInString("\""_ns), nullptr));
  s->scanString_intoString("\""_ns, nullptr);
  EXPECT_TRUE(s->scanUpToString_intoString("\""_ns, &word));
  EXPECT_EQ(word->utf8(), "中文");
  s->scanString_intoString("\""_ns, nullptr);
  unsigned hex = 0;
  EXPECT_TRUE(s->scanHexInt(&hex));
  EXPECT_EQ(hex, 31u);
  EXPECT_TRUE(s->isAtEnd());
}

TEST_F(TextTest, RegularExpressions) {
  Ref<NSError> error;
  auto re = NSRegularExpression::regularExpressionWithPattern_options_error(
      "(\\d+)-(\\d+)"_ns, 0, &error);
  ASSERT_TRUE(re);
  auto text = "pages 12-34, 5-6 and 🎉 7-8"_ns;
  auto matches = re->matchesInString_options_range(text, 0, NSMakeRange(0, text->length()));
  ASSERT_EQ(matches->count(), 3u);
  auto last = matches->objectAtIndexAs<NSTextCheckingResult>(2);
  EXPECT_EQ(text->substringWithRange(last->range())->utf8(), "7-8");  // ranges count UTF-16 units
  EXPECT_EQ(last->numberOfRanges(), 3u);
  EXPECT_EQ(re->stringByReplacingMatchesInString_options_range_withTemplate(
                text, 0, NSMakeRange(0, text->length()), "$2..$1"_ns)->utf8(),
            "pages 34..12, 6..5 and 🎉 8..7");
  auto optional = NSRegularExpression::regularExpressionWithPattern_options_error("a(b)?c"_ns, 0, nullptr);
  auto m = optional->firstMatchInString_options_range("ac"_ns, 0, NSMakeRange(0, 2));
  EXPECT_EQ(m->rangeAtIndex(1).location, static_cast<NSUInteger>(NSNotFound));
  auto ci = NSRegularExpression::regularExpressionWithPattern_options_error(
      "^epub$"_ns, NSRegularExpressionCaseInsensitive | NSRegularExpressionAnchorsMatchLines, nullptr);
  EXPECT_EQ(ci->numberOfMatchesInString_options_range("EPUB\npdf\nEpub"_ns, 0, NSMakeRange(0, 13)), 2u);
  EXPECT_FALSE(NSRegularExpression::regularExpressionWithPattern_options_error("(unclosed"_ns, 0, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(NSRegularExpression::escapedPatternForString("a.b*c"_ns)->utf8(), "a\\.b\\*c");
}

TEST_F(TextTest, SeededUUIDsRepeat) {
  NSRandom::seed(7);
  auto a = NSUUID::UUID()->UUIDString();
  NSRandom::seed(7);
  auto b = NSUUID::UUID()->UUIDString();
  EXPECT_TRUE(a->isEqualToString(b));
  ASSERT_EQ(a->length(), 36u);
  EXPECT_EQ(a->characterAtIndex(14), u'4');  // version 4
  auto parsed = NSUUID::alloc()->initWithUUIDString(a->lowercaseString());
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->UUIDString()->isEqualToString(a));
  EXPECT_FALSE(NSUUID::alloc()->initWithUUIDString("not-a-uuid"_ns));
  NSRandom::seed(1);
  uint32_t first = NSRandom::arc4random_uniform(100);
  NSRandom::seed(1);
  EXPECT_EQ(NSRandom::arc4random_uniform(100), first);
  EXPECT_LT(first, 100u);
}

TEST_F(TextTest, CharacterSets) {
  auto ws = NSCharacterSet::whitespaceCharacterSet();
  EXPECT_TRUE(ws->characterIsMember(u' '));
  EXPECT_TRUE(ws->characterIsMember(u'\t'));
  EXPECT_FALSE(ws->characterIsMember(u'\n'));
  EXPECT_TRUE(NSCharacterSet::newlineCharacterSet()->characterIsMember(0x2028));
  EXPECT_TRUE(NSCharacterSet::decimalDigitCharacterSet()->characterIsMember(0x0663));  // Arabic-Indic 3
  EXPECT_TRUE(NSCharacterSet::letterCharacterSet()->characterIsMember(u'书'));
  auto inv = NSCharacterSet::alphanumericCharacterSet()->invertedSet();
  EXPECT_TRUE(inv->characterIsMember(u'-'));
  auto m = NSMutableCharacterSet::characterSet();
  m->addCharactersInString("ab"_ns);
  m->addCharactersInRange(NSMakeRange(0x1F600, 2));
  EXPECT_TRUE(m->longCharacterIsMember(0x1F601));
  m->invert();
  EXPECT_FALSE(m->characterIsMember(u'a'));
}

}  // namespace
