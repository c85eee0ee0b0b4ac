#include "Classes/BaseModule/Utilities/Header/QVStringUtilities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Ref<NSString> S(const char* utf8) { return NSString::fromUTF8(utf8); }

std::string Text(const Ref<NSString>& s) { return s ? s->utf8() : std::string("(nil)"); }

TEST(NSStringQVExtend, PaidChapterTextsParseSortedAndMerged) {
  struct Case {
    const char* text;
    const char* formatted;
  };
  const Case cases[] = {
      {"5,1-3,4,10-8,x", "1-5"},
      {"7,7,7", "7"},
      {"1-3,3-6", "1-6"},
      {"1-3,4-6", "1-6"},
      {"1-3,5-6", "1-3,5-6"},
      {"0,0-2", "0-2"},
      {"12,3,8-9,1-1", "1,3,8-9,12"},
      {" 1", ""},
      {"", ""},
      {"1,,2", "1-2"},
      {"-1,+2,1-2-3,3 ,4-", ""},
      {"\xd9\xa1\xd9\xa2", ""},  // Arabic-Indic digits are not chapter numbers
      // The largest chapter number is 2^63 - 1; past it an item is skipped,
      // so merging cannot wrap.
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808,18446744073709551615,2", "2"},
      {"9223372036854775806-9223372036854775807,1", "1,9223372036854775806-9223372036854775807"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto list = NSString_QVExtend::parsePaidChapterString(S(c.text));
    ASSERT_TRUE(list);
    EXPECT_EQ(Text(NSString_QVExtend::stringWithRangeListOfPaidChapters(list)), c.formatted);
    // Parsing the formatted text gives the same list again.
    auto again = NSString_QVExtend::parsePaidChapterString(S(c.formatted));
    EXPECT_EQ(Text(NSString_QVExtend::stringWithRangeListOfPaidChapters(again)), c.formatted);
  }
  auto list = NSString_QVExtend::parsePaidChapterString(S("10-12,1-5,8"));
  ASSERT_EQ(list->count(), 3u);
  EXPECT_EQ(as<NSValue>(list->objectAtIndex(0))->rangeValue().location, 1u);
  EXPECT_EQ(as<NSValue>(list->objectAtIndex(0))->rangeValue().length, 4u);
  EXPECT_EQ(as<NSValue>(list->objectAtIndex(1))->rangeValue().length, 0u);
  EXPECT_EQ(Text(NSString_QVExtend::stringWithRangeListOfPaidChapters(NSArray::array())), "");
  EXPECT_EQ(Text(NSString_QVExtend::stringWithRangeListOfPaidChapters(nullptr)), "");
}

TEST(NSStringQVExtend, FormattingKeepsTheListsOrder) {
  auto list = NSMutableArray::array();
  list->addObject(NSValue::valueWithRange(NSMakeRange(10, 2)));
  list->addObject(NSValue::valueWithRange(NSMakeRange(1, 0)));
  list->addObject(NSValue::valueWithRange(NSMakeRange(3, 1)));
  EXPECT_EQ(Text(NSString_QVExtend::stringWithRangeListOfPaidChapters(list)), "10-12,1,3-4");
}

TEST(NSStringQVExtend, TextHelpers) {
  struct Prefix {
    const char *a, *b, *prefix;
  };
  for (const Prefix& p : {Prefix{"abcd", "abx", "ab"}, Prefix{"abc", "xbc", ""},
                          Prefix{"ab", "abc", "ab"}, Prefix{"", "abc", ""},
                          Prefix{"\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe5\x9b\xbd", "\xe4\xb8\xad"}}) {
    EXPECT_EQ(Text(NSString_QVExtend::longestCommonPrefixWithString(S(p.a), S(p.b))), p.prefix)
        << p.a << " / " << p.b;
  }
  EXPECT_EQ(Text(NSString_QVExtend::longestCommonPrefixWithString(nullptr, S("a"))), "");

  EXPECT_EQ(Text(NSString_QVExtend::normalizedSearchText(S(" a b\n\tc\r\n"))), "abc");
  EXPECT_EQ(Text(NSString_QVExtend::normalizedSearchText(S("a\xe3\x80\x80" "b"))), "ab");  // ideographic space

  struct Chinese {
    const char* text;
    bool has;
  };
  for (const Chinese& c : {Chinese{"Latin only", false}, Chinese{"", false},
                           Chinese{"abc\xe4\xb8\xad", true},         // U+4E2D
                           Chinese{"\xe3\x90\x80", true},            // U+3400
                           Chinese{"\xe9\xbe\xbf", true},            // U+9FBF
                           Chinese{"\xe9\xbf\x80", false},           // U+9FC0
                           Chinese{"\xf0\xa0\x80\x80", false},       // U+20000, a surrogate pair
                           Chinese{"\xe3\x81\x82", false}}) {        // hiragana
    EXPECT_EQ(NSString_QVExtend::stringContainsChinese(S(c.text)), c.has) << c.text;
  }
}

}  // namespace
