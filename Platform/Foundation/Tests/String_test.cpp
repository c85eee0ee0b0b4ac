#include <cmath>

#include "Platform/Foundation/Tests/FaultWatch.h"

namespace {

using StringTest = FoundationTest;

TEST_F(StringTest, LengthsAreUtf16Units) {
  struct Case {
    const char* utf8;
    NSUInteger length;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"中文", 2},
      {"\xF0\x9F\x93\x96", 2},  // U+1F4D6 OPEN BOOK: a surrogate pair
      {"e\xCC\x81", 2},         // e + combining acute
      {"ab\xC3\xA9\xE4\xB8\xAD" "cd\xF0\x9F\x93\x96" "e", 9},  // ASCII runs between wider characters
  };
  for (const auto& c : cases) {
    auto s = NSString::stringWithUTF8String(c.utf8);
    ASSERT_TRUE(s) << c.utf8;
    EXPECT_EQ(s->length(), c.length) << c.utf8;
    EXPECT_EQ(s->utf8(), c.utf8);
  }
  auto book = "\xF0\x9F\x93\x96"_ns;
  EXPECT_EQ(book->characterAtIndex(0), 0xD83D);
  EXPECT_EQ(book->ucs4(), std::u32string(U"\U0001F4D6"));
  EXPECT_EQ(NSString::fromUCS4(U"\U0001F4D6x")->length(), 3u);
  EXPECT_EQ(book->rangeOfComposedCharacterSequenceAtIndex(1), NSMakeRange(0, 2));
  // A lone surrogate leaves as U+FFFD, the ASCII around it as it was.
  EXPECT_EQ(NSString::fromUTF16(u"ab\xD800" u"cd")->utf8(), "ab\xEF\xBF\xBD" "cd");
}

TEST_F(StringTest, InvalidTextAnswersNil) {
  const char* bad[] = {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "\xFF"};
  for (const char* b : bad) EXPECT_FALSE(NSString::stringWithUTF8String(b)) << b;
  EXPECT_FALSE(NSString::fromUCS4(U"\xD800"));
  EXPECT_FALSE(NSString::stringWithUTF8String(nullptr));
  // ASCII is read a word at a time: a wide or a bad sequence at any place
  // of a word, and a text ending inside one, still decode as byte by byte.
  for (size_t at = 0; at < 20; ++at) {
    std::string ascii(at, 'a');
    auto wide = NSString::fromUTF8(ascii + "\xE4\xB8\xAD\xF0\x9F\x93\x96" + ascii);
    ASSERT_TRUE(wide) << at;
    EXPECT_EQ(wide->length(), 2 * at + 3) << at;
    EXPECT_EQ(wide->characterAtIndex(at), 0x4E2D) << at;
    EXPECT_EQ(wide->characterAtIndex(at + 1), 0xD83D) << at;
    EXPECT_EQ(wide->utf8(), ascii + "\xE4\xB8\xAD\xF0\x9F\x93\x96" + ascii) << at;
    EXPECT_FALSE(NSString::fromUTF8(ascii + "\x80" + ascii)) << at;
    EXPECT_FALSE(NSString::fromUTF8(ascii + "\xE4\xB8")) << at;
    EXPECT_EQ(NSString::fromUTF8(ascii)->length(), at);
  }
}

TEST_F(StringTest, EncodingsRoundTrip) {
  auto text = "阅读 Reader €"_ns;
  const NSStringEncoding encodings[] = {
      NSUTF8StringEncoding, NSUTF16StringEncoding, NSUTF16LittleEndianStringEncoding,
      NSUTF16BigEndianStringEncoding, NSUTF32StringEncoding, NSUTF32LittleEndianStringEncoding,
      CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingGB_18030_2000)};
  for (NSStringEncoding e : encodings) {
    auto data = text->dataUsingEncoding(e);
    ASSERT_TRUE(data) << e;
    auto back = NSString::alloc()->initWithData_encoding(data, e);
    ASSERT_TRUE(back) << e;
    EXPECT_TRUE(back->isEqualToString(text)) << e;
  }
  // GB18030 bytes of 阅读 and the four-byte form of a character outside GBK.
  NSStringEncoding gb = CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingGB_18030_2000);
  const unsigned char gbBytes[] = {0xD4, 0xC4, 0xB6, 0xC1, 0x95, 0x32, 0x82, 0x36};
  auto decoded = NSString::alloc()->initWithBytes_length_encoding(gbBytes, sizeof gbBytes, gb);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->utf8(), "阅读\xF0\xA0\x80\x80");  // U+20000
  EXPECT_FALSE(NSString::alloc()->initWithBytes_length_encoding("\xD4", 1, gb));
  EXPECT_FALSE("é"_ns->dataUsingEncoding(NSASCIIStringEncoding));
  EXPECT_EQ(NSString::alloc()->initWithData_encoding("é"_ns->dataUsingEncoding_allowLossyConversion(NSASCIIStringEncoding, true), NSASCIIStringEncoding)->utf8(), "?");
}

TEST_F(StringTest, CompareOptions) {
  struct Case {
    const char* a;
    const char* b;
    NSStringCompareOptions o;
    NSComparisonResult want;
  } cases[] = {
      {"abc", "abd", 0, NSOrderedAscending},
      {"abc", "ABC", 0, NSOrderedDescending},  // 'a' > 'A' by code unit
      {"abc", "ABC", NSCaseInsensitiveSearch, NSOrderedSame},
      {"file9", "file10", 0, NSOrderedDescending},
      {"file9", "file10", NSNumericSearch, NSOrderedAscending},
      {"file010", "file10", NSNumericSearch, NSOrderedSame},
      {"caf\xC3\xA9", "cafe\xCC\x81", 0, NSOrderedSame},  // canonically equal
      {"caf\xC3\xA9", "cafe\xCC\x81", NSLiteralSearch, NSOrderedDescending},
      {"caf\xC3\xA9", "cafe", NSDiacriticInsensitiveSearch, NSOrderedSame},
      {"\xEF\xBC\xA1", "A", NSWidthInsensitiveSearch, NSOrderedSame},  // fullwidth A
      {"Straße", "STRASSE", NSCaseInsensitiveSearch, NSOrderedSame},
      {"abc", "ABC", NSCaseInsensitiveSearch | NSForcedOrderingSearch, NSOrderedDescending},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nsstr(c.a)->compare_options(nsstr(c.b), c.o), c.want) << c.a << " vs " << c.b;
  SystemProfile::setLocaleIdentifier("en_US");
  EXPECT_EQ("apple"_ns->localizedCompare("Banana"_ns), NSOrderedAscending);
  EXPECT_EQ("File 2"_ns->localizedStandardCompare("file 10"_ns), NSOrderedAscending);
  EXPECT_EQ("a"_ns->localizedCaseInsensitiveCompare("A"_ns), NSOrderedSame);
}

TEST_F(StringTest, Searching) {
  auto s = "The Reader reads; the READER rests."_ns;
  EXPECT_EQ(s->rangeOfString("Reader"_ns), NSMakeRange(4, 6));
  EXPECT_EQ(s->rangeOfString_options("reader"_ns, NSCaseInsensitiveSearch), NSMakeRange(4, 6));
  EXPECT_EQ(s->rangeOfString_options("reader"_ns, NSCaseInsensitiveSearch | NSBackwardsSearch),
            NSMakeRange(22, 6));
  EXPECT_EQ(s->rangeOfString_options("Reader"_ns, NSAnchoredSearch).location,
            static_cast<NSUInteger>(NSNotFound));
  EXPECT_EQ("café crème"_ns->rangeOfString_options("creme"_ns, NSDiacriticInsensitiveSearch),
            NSMakeRange(5, 5));
  EXPECT_EQ("cafe\xCC\x81!"_ns->rangeOfString_options("cafe"_ns, NSDiacriticInsensitiveSearch),
            NSMakeRange(0, 5));  // the accent goes with its letter
  EXPECT_TRUE(s->hasPrefix("The"_ns));
  EXPECT_FALSE(s->hasPrefix(""_ns));
  EXPECT_TRUE(s->hasSuffix("rests."_ns));
  EXPECT_EQ(s->rangeOfCharacterFromSet(NSCharacterSet::punctuationCharacterSet()),
            NSMakeRange(16, 1));
  EXPECT_EQ(s->stringByReplacingOccurrencesOfString_withString_options_range(
                     "reader"_ns, "book"_ns, NSCaseInsensitiveSearch, NSMakeRange(0, s->length()))
                ->utf8(),
            "The book reads; the book rests.");
}

TEST_F(StringTest, Formats) {
  struct Case {
    Ref<NSString> got;
    const char* want;
  } cases[] = {
      {NSString::stringWithFormat("%d|%5d|%-5d|%05d", 42, 42, 42, 42), "42|   42|42   |00042"},
      {NSString::stringWithFormat("%ld %lu %lld %x %X", -3L, 7UL, 1LL << 40, 255, 255),
       "-3 7 1099511627776 ff FF"},
      {NSString::stringWithFormat("%.2f %g %e", 3.14159, 0.5, 1500.0), "3.14 0.5 1.500000e+03"},
      {NSString::stringWithFormat("%@ and %@", "书"_ns, box(12)), "书 and 12"},
      {NSString::stringWithFormat("%@", nullptr), "(null)"},
      {NSString::stringWithFormat("%s/%s", "utf8", "中"), "utf8/中"},
      {NSString::stringWithFormat("%C%C", u'中', u'A'), "中A"},
      {NSString::stringWithFormat("%2$@ %1$@", "world"_ns, "hello"_ns), "hello world"},
      {NSString::stringWithFormat("%*d|%.*f", 4, 7, 1, 2.25), "   7|2.2"},
      {NSString::stringWithFormat("100%%"), "100%"},
      {NSString::stringWithFormat("%@", NSArray::of({box(1), "a b"_ns})), "(\n    1,\n    \"a b\"\n)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got->utf8(), c.want);
  // A number where an object belongs, or too few arguments: counted faults.
  expectFaults(1, [] { EXPECT_EQ(NSString::stringWithFormat("%@", 5)->utf8(), "5"); });
  expectFaults(1, [] { EXPECT_EQ(NSString::stringWithFormat("%d and %d", 1)->utf8(), "1 and "); });
}

TEST_F(StringTest, LenientNumbers) {
  struct Case {
    const char* text;
    int i;
    long long ll;
    double d;
    bool b;
  } cases[] = {
      {"12abc", 12, 12, 12, true},
      {"  -7 apples", -7, -7, -7, true},
      {"abc", 0, 0, 0, false},
      {"", 0, 0, 0, false},
      {"3.75e2x", 3, 3, 375, true},
      {"+0.5", 0, 0, 0.5, false},
      {"99999999999", 2147483647, 99999999999LL, 99999999999.0, true},
      {"-99999999999999999999", -2147483647 - 1, LLONG_MIN, -1e20, true},
      {"1e", 1, 1, 1, true},
      {"YES", 0, 0, 0, true},
      {"true", 0, 0, 0, true},
      {"no", 0, 0, 0, false},
      {"007", 7, 7, 7, true},
      {"0", 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    auto s = nsstr(c.text);
    EXPECT_EQ(s->intValue(), c.i) << c.text;
    EXPECT_EQ(s->longLongValue(), c.ll) << c.text;
    EXPECT_DOUBLE_EQ(s->doubleValue(), c.d) << c.text;
    EXPECT_EQ(s->boolValue(), c.b) << c.text;
  }
}

TEST_F(StringTest, PercentEscapes) {
  struct Case {
    const char* text;
    Ref<NSCharacterSet> allowed;
    const char* want;
  } cases[] = {
      {"a b&c=d/中", NSCharacterSet::URLQueryAllowedCharacterSet(), "a%20b&c=d/%E4%B8%AD"},
      {"a b&c=d/中", NSCharacterSet::URLPathAllowedCharacterSet(), "a%20b&c=d/%E4%B8%AD"},
      {"a?b#c", NSCharacterSet::URLPathAllowedCharacterSet(), "a%3Fb%23c"},
      {"x@y:z", NSCharacterSet::URLUserAllowedCharacterSet(), "x%40y%3Az"},
  };
  for (const auto& c : cases) {
    auto enc = nsstr(c.text)->stringByAddingPercentEncodingWithAllowedCharacters(c.allowed);
    EXPECT_EQ(enc->utf8(), c.want) << c.text;
    EXPECT_EQ(enc->stringByRemovingPercentEncoding()->utf8(), c.text);
  }
  EXPECT_FALSE("%zz"_ns->stringByRemovingPercentEncoding());
  EXPECT_FALSE("%E4%B8"_ns->stringByRemovingPercentEncoding());  // not UTF-8
  EXPECT_FALSE("50%"_ns->stringByRemovingPercentEncoding());
  EXPECT_EQ("a b\"c#%"_ns->stringByAddingPercentEscapesUsingEncoding(NSUTF8StringEncoding)->utf8(),
            "a%20b%22c%23%25");
  NSStringEncoding gb = CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingGB_18030_2000);
  EXPECT_EQ("%D4%C4"_ns->stringByReplacingPercentEscapesUsingEncoding(gb)->utf8(), "阅");
}

TEST_F(StringTest, Paths) {
  struct Case {
    const char* path;
    const char* last;
    const char* ext;
    const char* deletingLast;
    const char* deletingExt;
  } cases[] = {
      {"/tmp/scratch.tiff", "scratch.tiff", "tiff", "/tmp", "/tmp/scratch"},
      {"/tmp/lock/", "lock", "", "/tmp", "/tmp/lock"},
      {"/tmp/", "tmp", "", "/", "/tmp"},
      {"/", "/", "", "/", "/"},
      {"scratch.tiff", "scratch.tiff", "tiff", "", "scratch"},
      {"a//b.tar.gz", "b.tar.gz", "gz", "a", "a/b.tar"},
      {"/x/.hidden", ".hidden", "", "/x", "/x/.hidden"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    auto p = nsstr(c.path);
    EXPECT_EQ(p->lastPathComponent()->utf8(), c.last) << c.path;
    EXPECT_EQ(p->pathExtension()->utf8(), c.ext) << c.path;
    EXPECT_EQ(p->stringByDeletingLastPathComponent()->utf8(), c.deletingLast) << c.path;
    EXPECT_EQ(p->stringByDeletingPathExtension()->utf8(), c.deletingExt) << c.path;
  }
  EXPECT_EQ("/tmp/"_ns->stringByAppendingPathComponent("a.txt"_ns)->utf8(), "/tmp/a.txt");
  EXPECT_EQ(""_ns->stringByAppendingPathComponent("a"_ns)->utf8(), "a");
  EXPECT_EQ("/a/b"_ns->stringByAppendingPathExtension("epub"_ns)->utf8(), "/a/b.epub");
  EXPECT_EQ("/a/./b/../c/"_ns->stringByStandardizingPath()->utf8(), "/a/c");
  auto parts = "/usr/lib/"_ns->pathComponents();
  EXPECT_EQ(parts->componentsJoinedByString("|"_ns)->utf8(), "/|usr|lib|/");
  EXPECT_EQ(NSString::pathWithComponents(NSArray::of({"/"_ns, "a"_ns, "b"_ns}))->utf8(), "/a/b");
  EXPECT_TRUE("/a"_ns->isAbsolutePath());
  EXPECT_FALSE("a"_ns->isAbsolutePath());
}

TEST_F(StringTest, WordsLinesAndTrimming) {
  std::vector<std::string> words;
  auto text = "Hello, world! 我们读书。"_ns;
  text->enumerateSubstringsInRange_options_usingBlock(
      NSMakeRange(0, text->length()), NSStringEnumerationByWords,
      [&](const Ref<NSString>& w, NSRange, NSRange, bool*) { words.push_back(w->utf8()); });
  ASSERT_GE(words.size(), 4u);
  EXPECT_EQ(words[0], "Hello");
  EXPECT_EQ(words[1], "world");
  std::string joined;
  for (size_t i = 2; i < words.size(); ++i) joined += words[i];
  EXPECT_EQ(joined, "我们读书");  // the Chinese words cover the text, without the stop
  std::vector<std::string> lines;
  "one\r\ntwo\nthree"_ns->enumerateLinesUsingBlock(
      [&](const Ref<NSString>& l, bool*) { lines.push_back(l->utf8()); });
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ("\t  padded \n"_ns->stringByTrimmingCharactersInSet(
                NSCharacterSet::whitespaceAndNewlineCharacterSet())->utf8(),
            "padded");
  EXPECT_EQ("a,b;;c"_ns->componentsSeparatedByCharactersInSet(
                NSCharacterSet::characterSetWithCharactersInString(",;"_ns))->count(),
            4u);
  EXPECT_EQ("hello WORLD"_ns->capitalizedString()->utf8(), "Hello World");
  EXPECT_EQ("ÉCOLE"_ns->lowercaseString()->utf8(), "école");
}

TEST_F(StringTest, OutOfRangeIsAFaultAndIsClipped) {
  auto s = "abc"_ns;
  expectFaults(1, [&] { EXPECT_EQ(s->substringFromIndex(9)->utf8(), ""); });
  expectFaults(1, [&] { EXPECT_EQ(s->substringWithRange(NSMakeRange(1, 9))->utf8(), "bc"); });
  expectFaults(1, [&] { EXPECT_EQ(s->characterAtIndex(3), 0); });
  auto m = NSMutableString::stringWithString(s);
  expectFaults(1, [&] { m->insertString_atIndex("x"_ns, 4); });
  m->insertString_atIndex("x"_ns, 3);
  m->deleteCharactersInRange(NSMakeRange(0, 1));
  EXPECT_EQ(m->utf8(), "bcx");
}

}  // namespace
