// Null-safe collections, colour texts, URL queries and typed URLs, delayed
// blocks and mixed-font text.
#include <string>
#include <vector>

#include "Classes/BaseModule/Categories/Header/NSArray_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/NSMutableAttributedString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/NSURL_Additions.h"
#include "Classes/BaseModule/Categories/Header/UIColor_QvExtend.h"
#include "Classes/BaseModule/Categories/TestSupport.h"

namespace {

using qv_test::BaseModuleTest;

class CollectionsTest : public BaseModuleTest {};

Ref<NSString> S(const char* utf8) { return NSString::fromUTF8(utf8); }
std::string Str(const id& s) { return as<NSString>(s) ? as<NSString>(s)->utf8() : "(not text)"; }
id Null() { return NSNull::null(); }

TEST_F(CollectionsTest, NullsBecomeBlanksAtAnyDepth) {
  using NSArray_QvExtend::arrayByReplacingNullsWithBlanks;
  using NSDictionary_QvExtend::dictionaryByReplacingNullsWithBlanks;
  auto n7 = NSNumber::numberWithInt(7);
  auto json = NSArray::of({Null(), n7,
                           NSDictionary::of({{S("a"), Null()},
                                             {S("b"), NSArray::of({NSDictionary::of({{S("c"), Null()}})})}})});
  auto clean = arrayByReplacingNullsWithBlanks(json);
  ASSERT_TRUE(clean);
  ASSERT_EQ(clean->count(), 3u);
  EXPECT_EQ(Str(clean->objectAtIndex(0)), "");
  EXPECT_EQ(clean->objectAtIndex(1), n7) << "other members stay";
  auto d = clean->objectAtIndexAs<NSDictionary>(2);
  ASSERT_TRUE(d);
  EXPECT_EQ(Str(d->objectForKey(S("a"))), "");
  auto inner = d->objectForKeyAs<NSArray>(S("b"))->objectAtIndexAs<NSDictionary>(0);
  EXPECT_EQ(Str(inner->objectForKey(S("c"))), "");
  EXPECT_FALSE(isKind<NSMutableArray>(clean)) << "an immutable copy";
  EXPECT_TRUE(isKind<NSNull>(json->objectAtIndex(0))) << "the original is left alone";

  // Nesting past the guard is kept as it is rather than walked.
  id deep = Null();
  for (int i = 0; i < NSArray_QvExtend::kMaxNullDepth + 10; ++i) deep = NSArray::of({deep});
  auto kept = arrayByReplacingNullsWithBlanks(as<NSArray>(deep));
  ASSERT_TRUE(kept);
  id at = kept;
  for (int i = 0; i < NSArray_QvExtend::kMaxNullDepth + 10; ++i) at = as<NSArray>(at)->objectAtIndex(0);
  EXPECT_TRUE(isKind<NSNull>(at));

  auto top = dictionaryByReplacingNullsWithBlanks(NSDictionary::of({{S("k"), Null()}}));
  EXPECT_EQ(Str(top->objectForKey(S("k"))), "");
  EXPECT_FALSE(arrayByReplacingNullsWithBlanks(nullptr));
}

TEST_F(CollectionsTest, ServiceDictionaryReaders) {
  using namespace NSDictionary_QvExtend;
  struct Nick {
    Ref<NSDictionary> user;
    const char* nick;
  };
  for (const Nick& c : {
           Nick{NSDictionary::of({{S("velchatNick"), S("v")}, {S("aliasNick"), S("a")}, {S("nick"), S("n")}}), "v"},
           Nick{NSDictionary::of({{S("velchatNick"), S("")}, {S("aliasNick"), S("a")}}), "a"},
           Nick{NSDictionary::of({{S("aliasNick"), Null()}, {S("nick"), S("n")}}), "n"},
           Nick{NSDictionary::of({{S("nick"), S("")}, {S("userId"), NSNumber::numberWithInt(42)}}), "42"},
           Nick{NSDictionary::of({{S("userId"), Null()}}), ""},
           Nick{NSDictionary::dictionary(), ""},
       }) {
    EXPECT_EQ(Str(vkAccountNick(c.user)), c.nick);
  }

  auto authors = NSArray::of({S("A"), S("B")});
  EXPECT_EQ(authorOrEditor(NSDictionary::of({{S("author"), S("")}, {S("authors"), authors}})), authors);
  EXPECT_EQ(Str(authorOrEditor(NSDictionary::of({{S("authors"), NSArray::array()}, {S("editor"), S("E")}}))), "E");
  EXPECT_EQ(Str(authorOrEditor(NSDictionary::of({{S("author"), Null()}, {S("editors"), S("")}}))), "")
      << "editors even when empty";
  EXPECT_FALSE(authorOrEditor(NSDictionary::dictionary()));

  auto m = NSMutableDictionary::dictionary();
  NSMutableDictionary_QvExtend::setObjectOrEmptyString_forKey(m, nullptr, S("missing"));
  NSMutableDictionary_QvExtend::setObjectOrEmptyString_forKey(m, S("v"), S("given"));
  NSMutableDictionary_QvExtend::setObjectOrEmptyString_forKey(m, S("v"), nullptr);
  EXPECT_EQ(m->count(), 2u);
  EXPECT_EQ(Str(m->objectForKey(S("missing"))), "");
  EXPECT_EQ(Str(m->objectForKey(S("given"))), "v");
}

TEST_F(CollectionsTest, ColourTexts) {
  using namespace UIColor_QvExtend;
  struct Out {
    Ref<UIColor> color;
    const char *plain, *html;
  };
  for (const Out& c : {Out{UIColor::colorWithRed_green_blue_alpha(1, 1, 1, 1), "255 255 255", "rgb(255,255,255)"},
                       Out{UIColor::colorWithWhite_alpha(1, 1), "0 0 0", "rgb(0,0,0)"},  // grey: no RGB parts
                       Out{UIColor::colorWithRed_green_blue_alpha(0.5, 0.2, 0.0039, 0.3), "128 51 1",
                           "rgb(128,51,1)"}}) {
    EXPECT_EQ(Str(qvRGBString(c.color)), c.plain);
    EXPECT_EQ(Str(qvHTMLRGBString(c.color)), c.html);
  }
  EXPECT_FALSE(qvRGBStringWithFormat(UIColor::redColor(), nullptr));

  struct In {
    const char* text;
    bool html;
    bool some;
    int r, g, b;
  };
  for (const In& c : {In{"255 0 0", false, true, 255, 0, 0}, In{"255 0", false, false},
                      In{"1  2 3", false, false},  // two blanks make four parts
                      In{"rgb(0,128,255)", true, true, 0, 128, 255}, In{"rgb(0,128)", true, false},
                      In{"rgb(", true, false}, In{"0,128,255", true, false}, In{"", true, false},
                      In{"rgb(1,2,3,4)", true, false}}) {
    SCOPED_TRACE(c.text);
    auto color = c.html ? qvColorWithHTMLRGBString(S(c.text)) : qvColorWithRGBString(S(c.text));
    ASSERT_EQ(bool(color), c.some);
    if (!color) continue;
    CGFloat r, g, b, a;
    ASSERT_TRUE(color->getRed_green_blue_alpha(&r, &g, &b, &a));
    EXPECT_EQ(std::lround(r * 255), c.r);
    EXPECT_EQ(std::lround(g * 255), c.g);
    EXPECT_EQ(std::lround(b * 255), c.b);
    EXPECT_EQ(a, 1);
  }
  EXPECT_FALSE(qvColorWithRGBString(nullptr));
}

TEST_F(CollectionsTest, QueriesAndTypedUrls) {
  using namespace NSURL_Additions;
  auto q = parseURLQueryString(S("a=1&b=&c&d=x%20y&e=1=2&a=3&f=%E4%B8%AD+%41&g=%zz"));
  ASSERT_TRUE(q);
  EXPECT_FALSE(isKind<NSMutableDictionary>(q));
  EXPECT_EQ(q->count(), 4u);
  EXPECT_EQ(Str(q->objectForKey(S("a"))), "3") << "a later name replaces";
  EXPECT_EQ(Str(q->objectForKey(S("b"))), "");
  EXPECT_EQ(Str(q->objectForKey(S("d"))), "x y");
  EXPECT_EQ(Str(q->objectForKey(S("f"))), "中+A") << "a plus stays";
  EXPECT_FALSE(q->objectForKey(S("c")));
  EXPECT_FALSE(q->objectForKey(S("e")));
  EXPECT_FALSE(q->objectForKey(S("g"))) << "a value that does not decode";
  EXPECT_EQ(parseURLQueryString(nullptr)->count(), 0u);

  struct Typed {
    const char* text;
    const char* url;  // nullptr: none
  };
  for (const Typed& c : {Typed{"example.com/a?b=1", "http://example.com/a?b=1"},
                         Typed{"  example.com  ", "http://example.com"}, Typed{"HTTPS://Example.com", "HTTPS://Example.com"},
                         Typed{"http://x.y", "http://x.y"}, Typed{"ftp://x.y", nullptr}, Typed{"   ", nullptr},
                         Typed{"", nullptr}, Typed{"javascript://%0aalert(1)", nullptr}}) {
    auto url = smartURLForString(S(c.text));
    if (!c.url) {
      EXPECT_FALSE(url) << c.text;
    } else {
      ASSERT_TRUE(url) << c.text;
      EXPECT_EQ(url->absoluteString()->utf8(), c.url);
    }
  }
  EXPECT_FALSE(smartURLForString(nullptr));
}

TEST_F(CollectionsTest, DelayedBlocksRunOnTheLoopNotAtOnce) {
  using NSObject_PerformBlockAfterDelay::performBlock_afterDelay;
  auto owner = NSObject::alloc()->init();
  std::vector<std::string> ran;
  performBlock_afterDelay(owner, [&] { ran.push_back("zero"); }, 0);
  performBlock_afterDelay(owner, [&] { ran.push_back("two"); }, 2);
  EXPECT_TRUE(ran.empty()) << "not at once";
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(ran, std::vector<std::string>{"zero"});
  RunLoop::main().advance(1.9);
  EXPECT_EQ(ran.size(), 1u);
  RunLoop::main().advance(0.2);
  EXPECT_EQ(ran, (std::vector<std::string>{"zero", "two"}));

  // Cancelling the owner's performs cancels the block; a gone owner's block
  // does not run.
  performBlock_afterDelay(owner, [&] { ran.push_back("cancelled"); }, 1);
  NSObject::cancelPreviousPerformRequestsWithTarget(owner);
  {
    auto brief = NSObject::alloc()->init();
    performBlock_afterDelay(brief, [&] { ran.push_back("orphan"); }, 1);
  }
  RunLoop::main().advance(2);
  EXPECT_EQ(ran.size(), 2u);
}

TEST_F(CollectionsTest, MixedFontRuns) {
  using NSMutableAttributedString_QvExtend::attributedStringWithString_chFont_enFont;
  auto ch = UIFont::systemFontOfSize(20), en = UIFont::systemFontOfSize(10);
  struct Run {
    NSUInteger location, length;
    bool chinese;
  };
  struct Case {
    const char* text;
    std::vector<Run> runs;
  };
  for (const Case& c : {Case{"Word中文", {{0, 4, false}, {4, 2, true}}},
                        Case{"中，a1é中", {{0, 2, true}, {2, 3, false}, {5, 1, true}}},  // é is two UTF-8 bytes
                        Case{"a\U0001F600b", {{0, 4, false}}}}) {                       // surrogates: other
    SCOPED_TRACE(c.text);
    auto text = attributedStringWithString_chFont_enFont(S(c.text), ch, en);
    ASSERT_TRUE(text);
    NSUInteger at = 0;
    for (const Run& r : c.runs) {
      NSRange range{};
      id font = text->attribute_atIndex_effectiveRange(NSFontAttributeName, at, &range);
      EXPECT_EQ(range.location, r.location);
      EXPECT_EQ(range.length, r.length);
      EXPECT_EQ(font, r.chinese ? ch : en);
      at = range.location + range.length;
    }
    EXPECT_EQ(at, text->length());
  }
  auto empty = attributedStringWithString_chFont_enFont(S(""), ch, en);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->length(), 0u);
}

}  // namespace
