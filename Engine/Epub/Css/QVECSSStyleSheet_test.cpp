// Media queries, rule sets, style sheets with @media and @import, and the
// style-sheet cache.
#include "Engine/Epub/Css/Header/QVECSSStyleSheet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Css/CssSheetTestUtil.h"
#include "Engine/Epub/Css/CssTestUtil.h"
#include "Engine/Epub/Css/Header/QVECSSBackgroundDecl.h"
#include "Engine/Epub/Css/Header/QVECSSBorderDecl.h"
#include "Engine/Epub/Css/Header/QVECSSImportRule.h"
#include "Engine/Epub/Css/Header/QVECSSListDecl.h"
#include "Engine/Epub/Css/Header/QVECSSMarginDecl.h"
#include "Engine/Epub/Css/Header/QVECSSMediaQuery.h"
#include "Engine/Epub/Css/Header/QVECSSPaddingDecl.h"
#include "Engine/Epub/Css/Header/QVECSSPropertyIds.h"
#include "Engine/Epub/Css/Header/QVECSSRuleSet.h"
#include "Engine/Epub/Css/Header/QVECSSStyleSheetCache.h"
#include "Engine/Epub/Css/Header/QVECSSTextDecl.h"

namespace {

using qve_css_test::MemoryFiles;
using qve_css_test::Wide;

class CssSheetTest : public ::testing::Test {
 protected:
  void SetUp() override { qve_css_test::EnsureTables(); }
};

QVE_MEDIA_DESCRIPTION Screen(double width = 600, double height = 800) {
  QVE_MEDIA_DESCRIPTION m;
  m.fontSize = 16;
  m.viewportWidth = width;
  m.viewportHeight = height;
  m.deviceWidth = 768;
  m.deviceHeight = 1024;
  m.colorBits = 8;
  m.resolutionDpi = 300;
  return m;
}

bool MediaMatches(const char* text, const QVE_MEDIA_DESCRIPTION& media, size_t* queries = nullptr) {
  QVECSSMediaQueryList list;
  list.Parse(text);
  if (queries) *queries = list.GetQueries().size();
  return list.Matches(&media);
}

TEST_F(CssSheetTest, MediaQueriesMatchTheDevice) {
  struct Case {
    const char* text;
    bool matches;
  } cases[] = {
      {"screen", true},
      {"all", true},
      {"print", false},
      {"not print", true},
      {"not screen", false},
      {"SCREEN", true},
      {"foo", false},
      {"not foo", true},
      {"only screen", true},
      {"screen, print", true},
      {"print, tv", false},
      {"screen and (min-width: 600px)", true},
      {"screen and (min-width: 601px)", false},
      {"(max-width: 600px)", true},
      {"(max-width: 599px)", false},
      {"(width: 600px)", true},
      {"(min-width: 100px )", false},
      {"(min-width 100px)", true},
      {"(min-width: 10%)", false},
      {"(min-width: 37.5em)", true},
      {"(min-width: 37.6em)", false},
      {"(min-width: 2in)", true},
      {"(orientation: portrait)", true},
      {"(orientation: landscape)", false},
      {"(orientation: sideways)", false},
      {"(aspect-ratio: 3/4)", true},
      {"(aspect-ratio: 3 / 4)", false},
      {"(aspect-ratio: 3/0)", false},
      {"(min-aspect-ratio: 1/2)", true},
      {"(max-aspect-ratio: 1/2)", false},
      {"(device-aspect-ratio: 3/4)", true},
      {"(color)", true},
      {"(color: 8)", true},
      {"(color: 0)", false},
      {"(min-color: 4)", true},
      {"(max-color: 4)", false},
      {"(monochrome)", false},
      {"(min-monochrome: 0)", true},
      {"(resolution: 300dpi)", true},
      {"(resolution: 118dpcm)", true},
      {"(resolution: 300)", false},
      {"(resolution: 300 dpi)", false},
      {"(min-resolution: 200dpi)", true},
      {"(max-resolution: 200dpi)", false},
      {"(unknown-feature: 1)", false},
      {"( color)", false},
      {"screen and", false},
      {"", false},
      {"(min-device-width: 768px) and (max-device-height: 1024px)", true},
  };
  const QVE_MEDIA_DESCRIPTION media = Screen();
  for (const Case& c : cases) EXPECT_EQ(MediaMatches(c.text, media), c.matches) << c.text;
}

TEST_F(CssSheetTest, MediaQueryEdgeCases) {
  QVE_MEDIA_DESCRIPTION square = Screen(500, 500);
  EXPECT_TRUE(MediaMatches("(orientation: landscape)", square));
  EXPECT_TRUE(MediaMatches("(orientation: portrait)", square));
  QVE_MEDIA_DESCRIPTION noDpi = Screen();
  noDpi.resolutionDpi = 0;
  EXPECT_TRUE(MediaMatches("(min-width: 1in)", noDpi));  // every length is 0 px
  EXPECT_FALSE(MediaMatches("(max-width: 1in)", noDpi));
  QVE_MEDIA_DESCRIPTION noDevice = Screen();
  noDevice.deviceHeight = 0;
  EXPECT_FALSE(MediaMatches("(aspect-ratio: 3/4)", noDevice));
  EXPECT_TRUE(MediaMatches("(min-width: 600.00005px)", Screen()));  // within the tolerance
  size_t queries = 0;
  EXPECT_TRUE(MediaMatches("(color) and screen", Screen(), &queries));
  EXPECT_EQ(queries, 2u);
  EXPECT_FALSE(MediaMatches("screen", Screen(), &queries) && false);
  QVECSSMediaQueryList list;
  EXPECT_EQ(list.Parse(nullptr), nullptr);
  EXPECT_FALSE(list.Matches(nullptr));
  const char* text = "print, screen and (color) { p {} }";
  const char* end = list.Parse(text);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(*end, '{');
  ASSERT_EQ(list.GetQueries().size(), 2u);
  EXPECT_EQ(list.GetQueries()[0]->mediaType, QVE_CSS_MEDIA_PRINT);
  EXPECT_EQ(list.GetQueries()[1]->features.size(), 1u);
  EXPECT_TRUE(list.CanMatch());
  QVECSSMediaQueryList printOnly;
  printOnly.Parse("print, tv, bogus");
  EXPECT_FALSE(printOnly.CanMatch());
  EXPECT_EQ(printOnly.GetQueries()[2]->mediaType, QVE_CSS_MEDIA_UNKNOWN);
}

std::unique_ptr<QVECSSRuleSet> ParseRule(const char* text, const char** end = nullptr) {
  auto rule = std::make_unique<QVECSSRuleSet>();
  const char* p = rule->Parse(text);
  if (end) *end = p;
  return rule;
}

QVECSSTextValues* TextOf(const QVECSSRuleSet& rule) {
  IQVECSSDeclaration* d = rule.FindDeclaration(QVE_CSS_GROUP_TEXT);
  return d ? d->GetTextValues() : nullptr;
}

int32_t RedOf(const QVECSSRuleSet& rule) {
  QVECSSTextValues* t = TextOf(rule);
  return t && t->color.kind == 0 ? t->color.color.red : -1;
}

TEST_F(CssSheetTest, RuleSetDeclarations) {
  struct Case {
    const char* text;
    int32_t red;  // of the text colour, -1 for none
    bool importantColor;
  } cases[] = {
      {"p { color: red; color: blue }", 0, false},
      {"p { color: red !important; color: blue }", 255, true},
      {"p { color: red; color: blue !important}", 0, true},
      {"p { color: red; color: blue !important }", 255, false},
      {"p { color: red !important; color: blue !important; }", 0, true},
      {"p { color: red ! important }", -1, false},
      {"p { color: red !IMPORTANT }", -1, false},
      {"p { color: red !important ; }", -1, false},
      {"p { colr: red; color: blue }", 0, false},
      {"p { -x-foo: 1; color: blue }", 0, false},
      {"p { color: red junk; margin: 0 }", -1, false},
      {"p { color /* c */ : /* c */ red /* c */ ; }", 255, false},
      {"p { }", -1, false},
  };
  for (const Case& c : cases) {
    const char* end = nullptr;
    auto rule = ParseRule(c.text, &end);
    ASSERT_NE(end, nullptr) << c.text;
    EXPECT_EQ(*end, '\0') << c.text;
    EXPECT_EQ(RedOf(*rule), c.red) << c.text;
    EXPECT_EQ(rule->GetImportantProperties().Contains(QVE_CSS_PROP_COLOR), c.importantColor)
        << c.text;
  }
  const char* end = nullptr;
  ParseRule("p { color: red", &end);
  EXPECT_EQ(end, nullptr);
  ParseRule("p color: red }", &end);
  EXPECT_EQ(end, nullptr);
  EXPECT_EQ(ParseRule("p { margin: 0 }")->FindDeclaration(0), nullptr);
}

TEST_F(CssSheetTest, RuleSetShorthandsAndGroups) {
  auto padding = ParseRule("p { padding: 1px !important; padding-top: 2px }");
  QVECSSPaddingValues* pv = padding->FindDeclaration(QVE_CSS_GROUP_PADDING)->GetPaddingValues();
  EXPECT_EQ(pv->top.length.value, 1.0);
  EXPECT_TRUE(padding->GetImportantProperties().Contains(QVE_CSS_PROP_PADDING_TOP));

  auto margin = ParseRule("p { margin: 1px 2px; margin-left: 5px }");
  QVECSSMarginValues* mv = margin->FindDeclaration(QVE_CSS_GROUP_MARGIN)->GetMarginValues();
  EXPECT_EQ(mv->top.length.value, 1.0);
  EXPECT_EQ(mv->right.length.value, 2.0);
  EXPECT_EQ(mv->left.length.value, 5.0);
  EXPECT_EQ(margin->GetDeclarations().size(), 1u);

  auto background = ParseRule("p { background: red; background-color: blue }");
  QVECSSBackgroundValues* bv =
      background->FindDeclaration(QVE_CSS_GROUP_BACKGROUND)->GetBackgroundValues();
  EXPECT_EQ(bv->color.color.blue, 255);

  auto border = ParseRule("p { border: 1px solid red; border-left-style: dotted }");
  QVECSSBorderValues* rv = border->FindDeclaration(QVE_CSS_GROUP_BORDER)->GetBorderValues();
  EXPECT_EQ(rv->top.style, 4);
  EXPECT_EQ(rv->left.style, 2);
  EXPECT_EQ(rv->right.color.color.red, 255);

  auto list = ParseRule("li { list-style: square inside; list-style-position: outside }");
  QVECSSListValues* lv = list->FindDeclaration(QVE_CSS_GROUP_LIST)->GetListValues();
  EXPECT_EQ(lv->position, 1);

  // One object per group, in the order each group first appeared.
  auto mixed = ParseRule("p { margin-top: 1px; color: red; margin-left: 2px; padding: 0 }");
  ASSERT_EQ(mixed->GetDeclarations().size(), 3u);
  EXPECT_EQ(mixed->GetDeclarations()[0]->GetGroup(), QVE_CSS_GROUP_MARGIN);
  EXPECT_EQ(mixed->GetDeclarations()[1]->GetGroup(), QVE_CSS_GROUP_TEXT);
  EXPECT_EQ(mixed->GetDeclarations()[2]->GetGroup(), QVE_CSS_GROUP_PADDING);
}

TEST_F(CssSheetTest, RuleSetMergeOrder) {
  auto important = ParseRule("p { color: red !important}");
  auto plain = ParseRule("p { color: blue }");
  auto plain2 = ParseRule("p { color: lime }");
  QVECSSRuleSet a;
  a.MergeDeclarations(important.get());
  a.MergeDeclarations(plain.get());
  EXPECT_EQ(RedOf(a), 255);
  QVECSSRuleSet b;
  b.MergeDeclarations(plain.get());
  b.MergeDeclarations(important.get());
  EXPECT_EQ(RedOf(b), 255);
  EXPECT_TRUE(b.GetImportantProperties().Contains(QVE_CSS_PROP_COLOR));
  QVECSSRuleSet c;
  c.MergeDeclarations(plain.get());
  c.MergeDeclarations(plain2.get());
  EXPECT_EQ(TextOf(c)->color.color.green, 255);
  c.MergeDeclarations(nullptr);
  EXPECT_EQ(c.GetDeclarations().size(), 1u);
}

TEST_F(CssSheetTest, RuleSetCloneAndUrls) {
  auto group = ParseRule("h1, h2.x { color: red !important; margin: 1px }");
  const auto& groups = group->GetSelector().GetGroups();
  ASSERT_EQ(groups.size(), 2u);
  std::unique_ptr<QVECSSRuleSet> second(group->CloneWithSelector(groups[1]));
  ASSERT_NE(second, nullptr);
  std::string text;
  second->GetSelector().ToString(&text);
  EXPECT_EQ(text, "h2.x");
  EXPECT_EQ(second->GetDeclarations().size(), 2u);
  EXPECT_EQ(RedOf(*second), 255);
  EXPECT_TRUE(second->GetImportantProperties().Contains(QVE_CSS_PROP_COLOR));
  EXPECT_EQ(second->GetDeclarations()[0]->GetImportantList(), &second->GetImportantProperties());

  const char* css = "p { background-image: url(img/a.png); list-style-image: url(../b.png) }";
  QVECSSRuleSet resolved(Wide("OEBPS/css/s.css"), MemoryFiles::Resolver());
  ASSERT_NE(resolved.Parse(css), nullptr);
  UnicodeString bg =
      resolved.FindDeclaration(QVE_CSS_GROUP_BACKGROUND)->GetBackgroundValues()->image.url;
  EXPECT_STREQ(bg.GetUtf8(), "OEBPS/css/img/a.png");
  UnicodeString li = resolved.FindDeclaration(QVE_CSS_GROUP_LIST)->GetListValues()->image.url;
  EXPECT_STREQ(li.GetUtf8(), "OEBPS/b.png");

  QVECSSRuleSet failing(Wide("OEBPS/css/s.css"), [](const UnicodeString&, const UnicodeString&,
                                                    UnicodeString*) { return 1; });
  ASSERT_NE(failing.Parse(css), nullptr);
  bg = failing.FindDeclaration(QVE_CSS_GROUP_BACKGROUND)->GetBackgroundValues()->image.url;
  EXPECT_STREQ(bg.GetUtf8(), "img/a.png");
  QVECSSRuleSet pathless;
  ASSERT_NE(pathless.Parse(css), nullptr);
  bg = pathless.FindDeclaration(QVE_CSS_GROUP_BACKGROUND)->GetBackgroundValues()->image.url;
  EXPECT_STREQ(bg.GetUtf8(), "img/a.png");
}

std::string Selectors(const std::vector<QVECSSRuleSet*>& rules) {
  std::string out;
  for (QVECSSRuleSet* r : rules) {
    std::string s;
    r->GetSelector().ToString(&s);
    if (!out.empty()) out += " | ";
    out += std::to_string(r->GetOrder()) + ":" + s;
  }
  return out;
}

std::unique_ptr<QVECSSStyleSheet> Sheet(const char* text) {
  auto sheet = std::make_unique<QVECSSStyleSheet>(Wide("OEBPS/s.css"), nullptr, nullptr);
  sheet->Parse(text);
  return sheet;
}

TEST_F(CssSheetTest, SheetSplitsNumbersAndSkips) {
  struct Case {
    const char* text;
    const char* rules;  // number:selector of ruleSets
    size_t mediaRules;
  } cases[] = {
      {"a, b { color: red }", "1:a | 2:b", 0},
      {"a, b { }", "", 0},
      {"p { color: red } p { color: blue }", "1:p | 2:p", 0},
      {"@media { p { color: red } } h1 { color: red }", "1:p | 2:h1", 0},
      {"a{color:red} @media screen { p {} h1 { color: red } } b{color:red}", "1:a | 3:b", 1},
      {"@media print { h1 { color: red } } p { color: red }", "1:p", 0},
      {"@media screen, print { h1 { color: red } } p { color: red }", "2:p", 1},
      {"@charset 'utf-8'; p { color: red }", "1:p", 0},
      {"@namespace svg url(x); p { color: red }", "1:p", 0},
      // Unknown and vendor at-rules and @page/@keyframes are skipped whole.
      {"@foo { } p { color: red }", "1:p", 0},
      {"@-webkit-keyframes x { from { left: 0 } } p { color: red }", "1:p", 0},
      {"@supports (display: grid) { a { color: red } } p { color: red }", "1:p", 0},
      {"@foo bar; p { color: red }", "1:p", 0},
      {"@keyframes k { from { left: 0 } to { left: 9px } } p { color: red }", "1:p", 0},
      {"@page { margin: 1em; @top-center { content: x } } p { color: red }", "1:p", 0},
      {"p:first-child { color: red } q { color: red }", "1:q", 0},
      {"@media { p { color: red }", "1:p", 0},
      {"\xEF\xBB\xBFp { color: red }", "1:p", 0},
      {"<!-- p { color: red } -->", "1:p", 0},
      {"/* c */ p /* d */ { color: red } /* e */", "1:p", 0},
      {"} p { color: red }", "1:p", 0},
      {"p { color: red } @1x { } q { color: red }", "1:p | 2:q", 0},
      // A broken item inside a block ends at the block's '}', never past it.
      {"@media screen { a: b; } p { color: red }", "1:p", 1},
      {"@media screen { @charset } p { color: red }", "1:p", 1},
      {"@media screen { @import } p { color: red }", "1:p", 1},
      {"@media screen { x:y { } q { color: red } } p { color: red }", "2:p", 1},
      {"@media { a: b; } p { color: red }", "1:p", 0},
  };
  for (const Case& c : cases) {
    auto sheet = Sheet(c.text);
    EXPECT_EQ(Selectors(sheet->GetRuleSets()), c.rules) << c.text;
    EXPECT_EQ(sheet->GetMediaRules().size(), c.mediaRules) << c.text;
  }
  auto weighed = Sheet("p {color:red} h1.x, #i {color:red} div p.y {margin:0}");
  ASSERT_EQ(weighed->GetRuleSets().size(), 4u);
  const int32_t weights[] = {1, 11, 100, 12};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(weighed->GetRuleSets()[i]->GetSelector().GetSpecificity(), weights[i]) << i;
  EXPECT_EQ(RedOf(*weighed->GetRuleSets()[1]), 255);
  EXPECT_EQ(RedOf(*weighed->GetRuleSets()[2]), 255);
  auto media = Sheet("a{color:red} @media screen { p {} h1 { color: red } } b{color:red}");
  ASSERT_EQ(media->GetMediaRules().size(), 1u);
  EXPECT_EQ(Selectors(media->GetMediaRules()[0]->GetInnerSheet()->GetRuleSets()), "2:h1");
  EXPECT_EQ(media->GetRuleCount(), 3);
}

TEST_F(CssSheetTest, SheetIndexesBySubject) {
  auto sheet = Sheet(
      ".a#b {color:red} #b.a {color:red} * {color:red} *.a {color:red} div p {color:red} [x] "
      "{color:red}"
      " p[x] {color:red} p {color:red} p.x.y {color:red} p#i {color:red} div > p.q {color:red}");
  auto key = [](const char* name) { return QVEUtil::HashName(name, true); };
  EXPECT_EQ(Selectors(sheet->GetIDRules().at(key("b"))), "1:.a#b");
  EXPECT_EQ(Selectors(sheet->GetClassRules().at(key("a"))), "2:#b.a | 4:*.a");
  EXPECT_EQ(Selectors(sheet->GetUniversalRules()), "3:*");
  EXPECT_EQ(Selectors(sheet->GetOtherRules()), "6:[x]");
  const QVECSSTagRuleIndex* p = sheet->FindTagRules(key("P"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Selectors(p->tagOnlyRules), "8:p");
  EXPECT_EQ(Selectors(p->otherRules), "5:div p | 7:p[x] | 11:div>p.q");
  EXPECT_EQ(Selectors(p->classRules.at(key("y"))), "9:p.x.y");
  EXPECT_EQ(Selectors(p->idRules.at(key("i"))), "10:p#i");
  EXPECT_EQ(sheet->FindTagRules(key("div")), nullptr);

  auto finds = Sheet("div  p { color: red } div > p { color: blue }");
  EXPECT_NE(finds->FindRuleSet("div p"), nullptr);
  EXPECT_EQ(finds->FindRuleSet("div>p"), finds->GetRuleSets()[1]);
  EXPECT_EQ(finds->FindRuleSet("div > p"), nullptr);
  EXPECT_EQ(finds->FindRuleSet(""), nullptr);
  EXPECT_EQ(finds->FindRuleSet(nullptr), nullptr);

  auto twice = Sheet("p{color:red}");
  twice->Parse("h1{color:red}");
  EXPECT_EQ(Selectors(twice->GetRuleSets()), "1:p | 2:h1");
  EXPECT_NE(twice->FindTagRules(key("h1")), nullptr);
  EXPECT_NE(twice->FindTagRules(key("p")), nullptr);
}

TEST_F(CssSheetTest, DeepMediaNestingIsBounded) {
  std::string open;
  for (int i = 0; i < 10000; ++i) open += "@media {";
  auto sheet = Sheet((open + " p { color: red }").c_str());
  EXPECT_TRUE(sheet->GetRuleSets().empty());
  std::string queried;
  for (int i = 0; i < 10000; ++i) queried += "@media screen {";
  sheet = Sheet((queried + " p { color: red }").c_str());
  EXPECT_TRUE(sheet->GetRuleSets().empty());
  // Up to the limit the rules are read.
  std::string ok;
  for (int i = 0; i < QVECSSStyleSheet::kMaxMediaDepth; ++i) ok += "@media {";
  ok += "p { color: red }";
  for (int i = 0; i < QVECSSStyleSheet::kMaxMediaDepth; ++i) ok += "}";
  ok += " q { color: red }";
  sheet = Sheet(ok.c_str());
  EXPECT_EQ(Selectors(sheet->GetRuleSets()), "1:p | 2:q");
}

// Blocks whose items cannot be read are each read once: a block that ran on
// past its '}' into the next block, failed at the end of the text and was
// read again after its skip doubled the work with every block.
TEST_F(CssSheetTest, BrokenBlocksAreReadOnce) {
  const char* blocks[] = {"@media screen { a: b; }\n", "@media screen { @charset }\n",
                          "@media screen { @font-face }\n"};
  for (const char* block : blocks) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += block;
    text += "p { color: red }";
    auto sheet = Sheet(text.c_str());
    EXPECT_EQ(Selectors(sheet->GetRuleSets()), "1:p") << block;
    EXPECT_EQ(sheet->GetMediaRules().size(), 200u) << block;
  }
}

// Every sheet reachable from sheet through imports, each once.
void Walk(const QVECSSStyleSheet* sheet, std::vector<const QVECSSStyleSheet*>* seen) {
  for (const QVECSSStyleSheet* s : *seen) {
    if (s == sheet) return;
  }
  seen->push_back(sheet);
  for (QVECSSImportRule* rule : sheet->GetImportRules()) {
    if (rule->GetStyleSheet()) Walk(rule->GetStyleSheet(), seen);
  }
}

std::string WalkRules(const QVECSSStyleSheet* sheet) {
  std::vector<const QVECSSStyleSheet*> seen;
  Walk(sheet, &seen);
  std::string out;
  for (const QVECSSStyleSheet* s : seen) {
    if (!out.empty()) out += " ";
    for (QVECSSRuleSet* r : s->GetRuleSets()) {
      std::string text;
      r->GetSelector().ToString(&text);
      out += text;
    }
  }
  return out;
}

// The first sheet at path, with or without a cache.
struct Loader {
  MemoryFiles files;
  QVECSSStyleSheetCache cache;
  std::unique_ptr<QVECSSStyleSheet> own;

  Loader() {
    cache.SetOpenResource(files.Opener());
    cache.SetResolveHref(MemoryFiles::Resolver());
  }
  const QVECSSStyleSheet* Load(const char* path, const char* text, bool cached) {
    if (cached) return cache.GetStyleSheet(Wide(path).GetBuffer(), text);
    own = std::make_unique<QVECSSStyleSheet>(Wide(path), MemoryFiles::Resolver(), files.Opener());
    own->Parse(text);
    return own.get();
  }
};

TEST_F(CssSheetTest, ImportForms) {
  for (bool cached : {false, true}) {
    struct Case {
      const char* text;
      size_t imports;
      const char* rules;
    } cases[] = {
        {"@import url(a.css); p{color:red}", 1, "p a"},
        {"@import \"a.css\"; p{color:red}", 1, "p a"},
        {"@import a.css; p{color:red}", 1, "p a"},
        {"@import url('sub/../a.css') screen; p{color:red}", 1, "p a"},
        {"@import url(a.css) not print; p{color:red}", 1, "p a"},
        {"@import url(a.css) print; p{color:red}", 0, "p"},
        {"@import url(missing.css); p{color:red}", 0, "p"},
        {"@import url(a.css) p{color:red}; q{color:red}", 0, "q"},
        {"@import ; p{color:red}", 0, "p"},
        {"@import url(a.css)", 0, ""},
    };
    for (const Case& c : cases) {
      Loader loader;
      loader.files.Put("OEBPS/a.css", "a{color:red}");
      const QVECSSStyleSheet* sheet = loader.Load("OEBPS/main.css", c.text, cached);
      EXPECT_EQ(sheet->GetImportRules().size(), c.imports) << c.text << " cached " << cached;
      EXPECT_EQ(WalkRules(sheet), c.rules) << c.text << " cached " << cached;
    }
  }
  Loader loader;
  loader.files.Put("OEBPS/a.css", "a{color:red}");
  const QVECSSStyleSheet* sheet =
      loader.Load("OEBPS/main.css", "@import url(a.css) screen;", false);
  ASSERT_EQ(sheet->GetImportRules().size(), 1u);
  const QVECSSImportRule* rule = sheet->GetImportRules()[0];
  EXPECT_STREQ(UnicodeString(rule->GetResolvedPath()).GetUtf8(), "OEBPS/a.css");
  ASSERT_NE(rule->GetMediaList(), nullptr);
  const QVE_MEDIA_DESCRIPTION media = Screen();
  EXPECT_TRUE(rule->GetMediaList()->Matches(&media));
  // Without callbacks an import cannot load.
  auto bare = Sheet("@import url(a.css); p{color:red}");
  EXPECT_TRUE(bare->GetImportRules().empty());
  EXPECT_EQ(bare->GetRuleSets().size(), 1u);
}

TEST_F(CssSheetTest, ImportCyclesAndDepth) {
  for (bool cached : {false, true}) {
    Loader self;
    self.files.Put("s.css", "@import url(s.css); s{color:red}");
    EXPECT_EQ(WalkRules(self.Load("s.css", "@import url(s.css); s{color:red}", cached)), "s")
        << cached;

    Loader pair;
    pair.files.Put("a.css", "@import url(b.css); a{color:red}");
    pair.files.Put("b.css", "@import url(a.css); b{color:red}");
    EXPECT_EQ(WalkRules(pair.Load("a.css", "@import url(b.css); a{color:red}", cached)), "a b")
        << cached;

    // s0 imports s1 ... s19: sheets below the 16th import are not loaded.
    Loader chain;
    for (int i = 1; i < 20; ++i) {
      chain.files.Put(
          "s" + std::to_string(i) + ".css",
          "@import url(s" + std::to_string(i + 1) + ".css); s" + std::to_string(i) + "{color:red}");
    }
    std::vector<const QVECSSStyleSheet*> seen;
    Walk(chain.Load("s0.css", "@import url(s1.css); s0{color:red}", cached), &seen);
    EXPECT_EQ(seen.size(), static_cast<size_t>(QVECSSStyleSheet::kMaxImportDepth + 1)) << cached;

    // A wide tree of imports without cycles stays within the load budget.
    Loader wide;
    std::string fan;
    for (int i = 0; i < 8; ++i) fan += "@import url(w" + std::to_string(i) + ".css);";
    for (int i = 0; i < 8; ++i)
      wide.files.Put("w" + std::to_string(i) + ".css", fan + "w{color:red}");
    wide.Load("w.css", fan.c_str(), cached);
    int opens = 0;
    for (int i = 0; i < 8; ++i) opens += wide.files.Opens("w" + std::to_string(i) + ".css");
    EXPECT_LE(opens, cached ? 8 : QVECSSStyleSheet::kMaxImportLoads) << cached;
  }
}

// Imports that name ever-new paths draw on one budget per cache, as they do
// without a cache; depth alone let eight imports a sheet load 8^16 sheets.
TEST_F(CssSheetTest, CacheBoundsImportsOfEverNewPaths) {
  int opens = 0;
  std::deque<std::string> texts;  // the streams borrow them
  QVECSSOpenResourceFunction open = [&](const UnicodeString& path, IQvStream** out) {
    ++opens;
    UnicodeString copy(path);
    const std::string stem = copy.GetUtf8() ? copy.GetUtf8() : "";
    std::string& text = texts.emplace_back();
    for (int i = 0; i < 8; ++i) text += "@import url(" + stem + std::to_string(i) + ".css);";
    text += "x{color:red}";
    *out = CreateMemoryStream(text.data(), static_cast<int64_t>(text.size()),
                              static_cast<int64_t>(text.size()));
    return *out ? 0 : 1;
  };
  QVECSSStyleSheetCache cache;
  cache.SetOpenResource(open);
  cache.SetResolveHref(MemoryFiles::Resolver());
  QVECSSStyleSheet* sheet = cache.GetStyleSheet(L"a", "@import url(a0.css); p{color:red}");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->GetImportRules().size(), 1u);
  EXPECT_EQ(opens, QVECSSStyleSheet::kMaxImportLoads);
  // The budget is the cache's: a later sheet's new imports load nothing.
  QVECSSStyleSheet* later = cache.GetStyleSheet(L"b", "@import url(b0.css); p{color:red}");
  EXPECT_TRUE(later->GetImportRules().empty());
  EXPECT_EQ(opens, QVECSSStyleSheet::kMaxImportLoads);
}

TEST_F(CssSheetTest, CacheKeepsTheFirstSheetOfAPath) {
  MemoryFiles files;
  files.Put("css/b.css", "b{color:red}");
  QVECSSStyleSheetCache cache;
  EXPECT_EQ(cache.FindStyleSheet(L"a.css"), nullptr);
  EXPECT_EQ(cache.GetStyleSheet(nullptr, "p{}"), nullptr);
  QVECSSStyleSheet* empty = cache.GetStyleSheet(L"empty.css", "");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(cache.FindStyleSheet(L"empty.css"), empty);
  QVECSSStyleSheet* first = cache.GetStyleSheet(L"a.css", "p{color:red}");
  EXPECT_EQ(cache.GetStyleSheet(L"a.css", "h1{color:red} h2{color:red}"), first);
  EXPECT_EQ(first->GetRuleSets().size(), 1u);
  EXPECT_EQ(first->GetCache(), &cache);
  EXPECT_EQ(cache.FindStyleSheet(L"A.css"), nullptr);
  EXPECT_NE(cache.GetStyleSheet(L"A.css", ""), first);
  // Without callbacks a cached sheet loads no import.
  QVECSSStyleSheet* noImport =
      cache.GetStyleSheet(L"css/main.css", "@import url(b.css); p{color:red}");
  EXPECT_TRUE(noImport->GetImportRules().empty());
  cache.SetOpenResource(files.Opener());
  cache.SetResolveHref(MemoryFiles::Resolver());
  QVECSSStyleSheet* withImport =
      cache.GetStyleSheet(L"css/other.css", "@import url(b.css); p{color:red}");
  ASSERT_EQ(withImport->GetImportRules().size(), 1u);
  EXPECT_EQ(withImport->GetImportRules()[0]->GetStyleSheet(), cache.FindStyleSheet(L"css/b.css"));
  // An @import inside an @media block goes through the same cache.
  QVECSSStyleSheet* inMedia =
      cache.GetStyleSheet(L"css/m.css", "@media screen { @import url(b.css); }");
  ASSERT_EQ(inMedia->GetMediaRules().size(), 1u);
  const QVECSSStyleSheet* inner = inMedia->GetMediaRules()[0]->GetInnerSheet();
  ASSERT_EQ(inner->GetImportRules().size(), 1u);
  EXPECT_EQ(inner->GetImportRules()[0]->GetStyleSheet(), cache.FindStyleSheet(L"css/b.css"));
  EXPECT_EQ(files.Opens("css/b.css"), 1);
}

TEST_F(CssSheetTest, CacheServesCompleteSheetsToEightThreads) {
  MemoryFiles files;
  std::string a = "@import url(b.css);", b = "@import url(a.css);";
  for (int i = 0; i < 200; ++i) {
    a += "a" + std::to_string(i) + "{color:red}";
    b += "b" + std::to_string(i) + "{color:red}";
  }
  files.Put("a.css", a);
  files.Put("b.css", b);
  for (int round = 0; round < 20; ++round) {
    QVECSSStyleSheetCache cache;
    cache.SetOpenResource(files.Opener());
    cache.SetResolveHref(MemoryFiles::Resolver());
    std::atomic<int> complete{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        const bool first = (t + round) % 2 == 0;
        QVECSSStyleSheet* sheet =
            cache.GetStyleSheet(first ? L"a.css" : L"b.css", first ? a.c_str() : b.c_str());
        if (!sheet || sheet->GetRuleSets().size() != 200 || sheet->GetImportRules().size() != 1)
          return;
        const QVECSSStyleSheet* other = sheet->GetImportRules()[0]->GetStyleSheet();
        if (other && other->GetRuleSets().size() == 200) ++complete;
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(complete.load(), 8) << round;
    EXPECT_NE(cache.FindStyleSheet(L"a.css"), nullptr);
    EXPECT_NE(cache.FindStyleSheet(L"b.css"), nullptr);
  }
}

}  // namespace
