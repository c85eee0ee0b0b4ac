#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"

#include <string>

#include "Classes/BaseModule/Categories/Header/NSData_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Classes/BaseModule/Categories/Header/UIFont_QvExtend.h"
#include "Classes/BaseModule/Categories/TestSupport.h"

namespace {

using namespace NSString_QvExtend;
using qv_test::BaseModuleTest;

class AppStringTest : public BaseModuleTest {};

Ref<NSString> S(const char* utf8) { return NSString::fromUTF8(utf8); }
Ref<NSString> U(std::u16string units) { return NSString::fromUTF16(std::move(units)); }
std::string Str(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
Ref<NSData> Bytes(std::string_view b) { return NSData::dataWithBytes_length(b.data(), b.size()); }
std::string Text(const Ref<NSData>& d) {
  return d ? std::string(reinterpret_cast<const char*>(d->span().data()), d->span().size()) : "(nil)";
}

TEST_F(AppStringTest, PrefixSuffixAndContainment) {
  struct Case {
    const char* s;
    const char* affix;
    bool ignoreCase, starts, ends, contains;
  };
  for (const Case& c : {
           Case{"a.epub", ".EPUB", false, false, false, false},
           Case{"a.epub", ".EPUB", true, false, true, true},
           Case{"a.epub", "", true, false, false, false},   // an empty affix is never there
           Case{"ab", "abc", true, false, false, false},     // longer than the string
           Case{"/api/Book", "/API/", true, true, false, true},
           Case{"/api/Book", "/API/", false, false, false, false},
       }) {
    SCOPED_TRACE(std::string(c.s) + " / " + c.affix);
    EXPECT_EQ(startsWith_ignoreCase(S(c.s), S(c.affix), c.ignoreCase), c.starts);
    EXPECT_EQ(endsWith_ignoreCase(S(c.s), S(c.affix), c.ignoreCase), c.ends);
    EXPECT_EQ(containsText_ignoreCase(S(c.s), S(c.affix), c.ignoreCase), c.contains);
  }
  EXPECT_TRUE(startsWith(S("abc"), S("ab")));
  EXPECT_FALSE(startsWith(S("abc"), S("AB")));
  EXPECT_FALSE(endsWith(nullptr, S("x")));
  EXPECT_TRUE(isEqualToStringNoCase(S("EPUB"), S("epub")));
  EXPECT_FALSE(isEqualToStringNoCase(S("EPUB"), nullptr));
  EXPECT_TRUE(containsLowercaseCharacter(S("ABc")));
  EXPECT_FALSE(containsLowercaseCharacter(S("ABÇé")));  // ASCII only
}

TEST_F(AppStringTest, CleanUps) {
  struct Case {
    Ref<NSString> (*fn)(const Ref<NSString>&);
    const char* in;
    const char* out;
  };
  for (const Case& c : {
           Case{qvNormalizeUUID, "URN:UUID:AB-CD", "abcd"},
           Case{qvNormalizeUUID, "urn:uuid:", ""},
           Case{qvNormalizeUUID, "x-URN:UUID:A", "xurn:uuid:a"},  // only a leading one goes
           Case{qvSanitizeFileName, "a/b:c?", "abc"},
           Case{qvSanitizeFileName, "\\?%*|\"<>: ok", " ok"},
           Case{qvFileNameWithoutExtension, "font.ttf", "font"},
           Case{qvFileNameWithoutExtension, "font", "font"},
           Case{qvFileNameWithoutExtension, "a.tar.gz", "a.tar"},
           Case{stringByMergingNewLines, "a\r\n\r\n\nb", "a\nb"},
           Case{stringByMergingNewLines, "a\r\rb\nc", "a\nb\nc"},
           Case{stringByRemovingNewLines, "  a\r\nb\rc\n  ", "a b c"},
           Case{stringByTrimmingWhitespaces, "\n\t a b \r\n", "a b"},
       }) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Str(c.fn(S(c.in))), c.out);
  }
  EXPECT_EQ(Str(stringByReplacingNewLinesWith(S("a\r\nb\rc\nd"), S("|"))), "a|b|c|d");
  EXPECT_FALSE(qvNormalizeUUID(nullptr));
}

TEST_F(AppStringTest, XmlSafeTextAndHtml) {
  struct Case {
    std::u16string in, out;
  };
  for (const Case& c : {
           Case{u"a\tb\nc\rd", u"a\tb\nc\rd"},
           Case{u"a\x01\x1f" "b", u"a  b"},
           Case{u"\uFFFE\uFFFF\uFFFD", u"  \uFFFD"},
           // Characters beyond U+FFFF are valid XML and stay; lone halves go.
           Case{u"note \U0001F600", u"note \U0001F600"},
           Case{std::u16string{u'a', 0xD83D, u'b', 0xDE00}, u"a b "},
       }) {
    EXPECT_EQ(qvXmlSafeString(U(c.in))->utf16(), c.out);
  }

  EXPECT_EQ(Str(qvPlainText2HTML(S("a<b & \"c\" 'd'\r\né 中 \x01\U0001F600"))),
            "a&lt;b &amp; &quot;c&quot; &apos;d&apos;<br />&eacute; &#20013;  &#128512;");
  EXPECT_EQ(Str(qvPlainText2HTML(S("\xc2\xa0\xe2\x82\xac\xe2\x99\xa6"))), "&nbsp;&euro;&diams;");
  EXPECT_FALSE(qvPlainText2HTML(nullptr));
}

TEST_F(AppStringTest, TemplatesExpand) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case unset[] = {
      {"plain", "plain"},
      {"a{{WEB_DEVICE_TYPE()}}b", "aiPhoneb"},
      {"{{web_device_type_lower()}}", "iphone"},
      {"{{x", "x"},
      {"x}}", "x}}"},
      {"{{a}}{{b", "ab"},
      {"{{WEB_MIGRATE_STAGE()}}", "close"},
      {"{{web_is_lite_edition()}}", "false"},
      {"{{WEB_1MINUTE_AGO}}", "Just now"},
      {"{{NO_SUCH_KEY}}", "NO_SUCH_KEY"},
      {"{{ WEB_1MINUTE_AGO }}", " WEB_1MINUTE_AGO "},  // blanks are part of the name
      {"{{NOT_A_FUNCTION()}}", "NOT_A_FUNCTION()"},
      {"{{WEB_APP_LANGUAGE_CODE()}}", "en"},
      {"[{{WEB_APP_ID()}}|{{WEB_USER_ICON_URL()}}|{{WEB_STORE_URL_ROOT()}}|{{WEB_SNS_URL_ROOT()}}]", "[|||]"},
      {"{{WEB_IS_VKACCOUNT()}}", "false"},
      {"{{}}", ""},
  };
  for (const Case& c : unset) EXPECT_EQ(Str(stringByLocalizingTemplates(S(c.in))), c.out) << c.in;

  QVAccountAnswers answers;
  answers.appID = [] { return S("app-7"); };
  answers.userIconUrl = [] { return S("https://img/u.jpg"); };
  answers.apiRoot = [] { return S("https://api/"); };
  answers.socialPrefix = [] { return S("https://sns/"); };
  answers.isLoggedIn = [] { return true; };
  answers.isVkAccount = [] { return true; };
  QVAccountHooks::install(answers);
  EXPECT_EQ(Str(stringByLocalizingTemplates(S(
                "{{WEB_APP_ID()}} {{WEB_USER_ICON_URL()}} {{WEB_STORE_URL_ROOT()}} {{WEB_SNS_URL_ROOT()}} "
                "{{WEB_IS_VKACCOUNT()}}"))),
            "app-7 https://img/u.jpg https://api/ https://sns/ true");
  answers.isLoggedIn = [] { return false; };
  QVAccountHooks::install(answers);
  EXPECT_EQ(Str(stringByLocalizingTemplates(S("{{WEB_IS_VKACCOUNT()}}"))), "false") << "logged out";

  qv_test::UseLanguage("zh-Hans");
  EXPECT_EQ(Str(stringByLocalizingTemplates(S("{{WEB_YESTERDAY}} {{WEB_APP_LANGUAGE_CODE()}}"))), "昨天 zh-Hans");

  // Web files: UTF-8 in and out; anything else gives none.
  EXPECT_EQ(Text(NSData_QvExtend::utf8DataByLocalizingTemplates(Bytes("<p>{{WEB_MIGRATE_STAGE()}}</p>"))),
            "<p>close</p>");
  EXPECT_FALSE(NSData_QvExtend::utf8DataByLocalizingTemplates(Bytes("{{WEB_DEVICE_TYPE()}}\xff")));
  EXPECT_EQ(Text(NSData_QvExtend::utf8DataByLocalizingTemplates(NSData::data())), "");
}

TEST_F(AppStringTest, ReadableSizesAndShortCounts) {
  struct Size {
    double bytes;
    const char* text;
  };
  for (const Size& c : {Size{0, "0"}, Size{1023, "0"}, Size{1024, "1 KB"}, Size{921600, "900 KB"},
                        Size{921601, "0.9 MB"}, Size{943718400, "900.0 MB"}, Size{943718401, "0.9 GB"}}) {
    EXPECT_EQ(Str(stringWithReadbleFileSize(c.bytes)), c.text) << c.bytes;
  }

  struct Count {
    const char* language;
    int32_t n;
    const char* text;
  };
  for (const Count& c : {
           Count{"en", -5, "-5"},
           Count{"en", 9999, "9999"},
           Count{"en", 10000, "10K"},
           Count{"en", 12345, "12.3K"},
           Count{"en", 999999, "1000K"},
           Count{"en", 1000000, "1M"},
           Count{"en", 2147483647, "2147.5M"},
           Count{"zh-Hans", 9999, "9999"},
           Count{"zh-Hans", 12345, "1.2万"},
           Count{"zh-Hans", 100000, "10万"},
           Count{"zh-Hans", 10000000, "1000万"},  // not western: whole units
           Count{"zh-Hans", 123456789, "12345万"},
       }) {
    qv_test::UseLanguage(c.language);
    EXPECT_EQ(Str(stringWithLimitedLength(c.n)), c.text) << c.language << " " << c.n;
  }
}

TEST_F(AppStringTest, StoreAndAvatarUrlVariants) {
  using namespace NSString_QvStoreExtend;
  struct Cover {
    const char *url, *size, *out;
  };
  for (const Cover& c : {Cover{"http://s/cover.jpg!s", "w200", "http://s/cover.jpg!w200"},
                         Cover{"http://s/a!b!c", "w1", "http://s/a!w1"},
                         Cover{"http://s/cover.jpg", "w200", "http://s/cover.jpg"},
                         Cover{"http://s/cover.jpg!s", "", "http://s/cover.jpg!s"},
                         Cover{"", "w200", ""}}) {
    EXPECT_EQ(Str(qvStoreCoverURLWithSpec(S(c.url), S(c.size))), c.out) << c.url;
  }
  EXPECT_FALSE(qvStoreCoverURLWithSpec(nullptr, S("w1")));

  struct Icon {
    const char* url;
    int size;
    const char* out;
  };
  for (const Icon& c : {Icon{"http://a.b/icon.jpg", 2, "http://a.b/icon_120.jpg"},
                        Icon{"http://a.b/icon.jpg", 0, "http://a.b/icon_50.jpg"},
                        Icon{"http://a.b/icon.jpg", 5, "http://a.b/icon_Orig.jpg"},
                        Icon{"http://a.b/icon.jpg", 7, "http://a.b/icon.jpg"},
                        Icon{"http://a.b/icon.jpg", -1, "http://a.b/icon.jpg"}, Icon{"icon", 1, "icon"}}) {
    EXPECT_EQ(Str(qvVkAccountIconURLWithSpec(S(c.url), c.size)), c.out) << c.url << " " << c.size;
  }
}

TEST_F(AppStringTest, UnreservedEscapingKeepsOneValue) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Az09-._~", "Az09-._~"},
      {"a&s=x#y", "a%26s%3Dx%23y"},
      {"../x/y?z", "..%2Fx%2Fy%3Fz"},
      {"中 +", "%E4%B8%AD%20%2B"},
      // Dot segments stay one segment; dots inside a name stay as they are.
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"..a..", "..a.."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NSString_QvExtend::qvUnreservedEscaped(S(c.in)), c.out) << c.in;
  EXPECT_EQ(NSString_QvExtend::qvUnreservedEscaped(nullptr), "");
}

TEST_F(AppStringTest, DigestsHexAndBase64) {
  using namespace NSData_QvExtend;
  EXPECT_EQ(Str(qvMD5String(S(""))), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Str(NSString_QvExtend::qvMD5String(S("abc"))), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Str(NSData_QvExtend::qvMD5String(Bytes("abc"))), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Str(qvHexString(qvSHA1Data(S("abc")))), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Str(qvHexString(Bytes(std::string_view("\x00\xff\x10", 3)))), "00ff10");
  EXPECT_EQ(NSString_QvExtend::qvMD5Data(S("中"))->length(), 16u);

  struct Encode {
    size_t bytes;
    size_t length;  // n + 2 x floor(n / 72)
    bool endsInBreak;
  };
  for (const Encode& c : {Encode{0, 0, false}, Encode{1, 4, false}, Encode{54, 74, true}, Encode{55, 78, false},
                          Encode{108, 148, true}}) {
    std::string raw(c.bytes, '\0');
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<char>(i * 37);
    auto text = qvBase64String(Bytes(raw));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->length(), c.length) << c.bytes;
    EXPECT_EQ(NSString_QvExtend::endsWith(text, S("\r\n")), c.endsInBreak) << c.bytes;
    EXPECT_EQ(Text(qvDataWithBase64String(text)), raw) << "round trip of " << c.bytes;
    EXPECT_TRUE(qvBase64URLSafeString(Bytes(raw))->isEqualToString(text));
  }
  EXPECT_EQ(Str(qvBase64String(Bytes("a"))), "YQ==");
  EXPECT_EQ(Str(qvBase64String(Bytes("\xfb\xff"))), "+/8=");

  struct Decode {
    const char* text;
    const char* bytes;
  };
  for (const Decode& c : {Decode{"aGVs\r\nbG8=", "hello"}, Decode{"aGVsbG8", "hello"},
                          Decode{" a G\tV*s-b~G8 ", "hello"}, Decode{"aGk=aGk=", "hi"}, Decode{"=aGk", ""},
                          Decode{"", ""}, Decode{"\xe4\xb8\xad!", ""}}) {
    EXPECT_EQ(Text(qvDataWithBase64String(S(c.text))), c.bytes) << c.text;
  }
  EXPECT_FALSE(qvDataWithBase64String(nullptr));
}

TEST_F(AppStringTest, FontAttributes) {
  auto font = UIFont::systemFontOfSize(13);
  auto attributes = UIFont_QvExtend::stringAttributesForFont(font);
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->count(), 1u);
  EXPECT_EQ(attributes->objectForKey(NSFontAttributeName), font);
  EXPECT_FALSE(UIFont_QvExtend::stringAttributesForFont(nullptr));
}

}  // namespace

namespace {

// A cut never passes its length as weiboContentLength counts it, never
// splits a surrogate pair, and is the longest such beginning.
TEST(WeiboCut, KeepsToTheLengthItIsCutTo) {
  using NSString_QvWeiboExtend::weiboContentLength;
  using NSString_QvWeiboExtend::weiboSubstringToLength;
  const auto isLead = [](char16_t c) { return c >= 0xD800 && c < 0xDC00; };
  const auto isTrail = [](char16_t c) { return c >= 0xDC00 && c < 0xE000; };
  const std::u16string texts[] = {u"🙀",   u"😀😀",  u"a😀b",        u"中a😀",  u"abc",
                                  u"中文", u"\u0080\u0081", u"\xD800z", u"a\xDC00", u""};
  for (const auto& text : texts) {
    auto s = NSString::fromUTF16(text);
    const int64_t whole = weiboContentLength(s);
    for (int64_t cut = -1; cut <= whole + 1; ++cut) {
      SCOPED_TRACE(s->utf8() + " cut to " + std::to_string(cut));
      const std::u16string kept = weiboSubstringToLength(s, cut)->utf16();
      ASSERT_EQ(text.compare(0, kept.size(), kept), 0) << "a beginning of the text";
      EXPECT_LE(weiboContentLength(NSString::fromUTF16(kept)), std::max<int64_t>(cut, 0));
      const size_t k = kept.size();
      EXPECT_FALSE(k > 0 && k < text.size() && isLead(kept.back()) && isTrail(text[k])) << "half a pair";
      if (k < text.size() && cut > 0) {
        // One more character would not fit.
        const size_t more = k + (isLead(text[k]) && k + 1 < text.size() && isTrail(text[k + 1]) ? 2 : 1);
        EXPECT_GT(weiboContentLength(NSString::fromUTF16(text.substr(0, more))), cut);
      }
    }
  }
  EXPECT_EQ(weiboSubstringToLength(U(u"🙀"), 1)->length(), 0u) << "the emoji counts two";
  EXPECT_EQ(weiboSubstringToLength(U(u"🙀"), 2)->length(), 2u);
  EXPECT_EQ(weiboSubstringToLength(U(u"abc"), 1)->utf8(), "ab");
  EXPECT_EQ(weiboSubstringToLength(U(u"中文"), 1)->utf8(), "中");
}

}  // namespace
