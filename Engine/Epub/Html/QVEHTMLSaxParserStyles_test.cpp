#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

// Sheets by path, served the way the book serves resources.
struct Files {
  std::map<std::wstring, std::string> texts;
  QVECSSOpenResourceFunction Opener() {
    return [this](const UnicodeString& path, IQvStream** out) -> int32_t {
      auto it = texts.find(path.GetBuffer());
      if (it == texts.end()) return 1;
      *out = CreateMemoryStream(it->second.data(), static_cast<int64_t>(it->second.size()),
                                static_cast<int64_t>(it->second.size()));
      return *out ? 0 : 1;
    };
  }
  static QVECSSResolveHrefFunction Resolver() {
    return [](const UnicodeString&, const UnicodeString& href, UnicodeString* out) -> int32_t {
      *out = href;
      return 0;
    };
  }
};

class CascadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font.size = {16, 10};
    font.weight = 400;
    text.color = {0, {255, 0, 0, 0}};
    Configure(&parser);
  }
  void TearDown() override { loose.clear(); }
  void Configure(QVEHTMLSaxParser* p) {
    p->chapterPath = L"text/ch.xhtml";
    p->resolveHref = Files::Resolver();
    p->openResource = files.Opener();
    p->InstallCacheCallbacks();
  }
  // An element under the previous one made by this helper, styled by the
  // cascade.
  QVEHTMLElementStyle* Style(QVEHTMLSaxParser* p, const char* tag, std::vector<const char*> attrs,
                             QVEHTMLElementStyle* parent = nullptr) {
    attrs.push_back(nullptr);
    std::unique_ptr<QVEHTMLElementStyle> e;
    if (parent) {
      e = std::make_unique<QVEHTMLElementStyle>(&pool, tag, attrs.data(), parent, 0, 1);
    } else {
      e = std::make_unique<QVEHTMLElementStyle>(&pool, tag, attrs.data(), font, text, list, table,
                                                emphasis, ruby, 0, 1);
    }
    e->LinkMatchContext();
    p->ApplyStyleRules(e.get());
    e->ResolveInherit();
    loose.push_back(std::move(e));
    return loose.back().get();
  }
  // into: the pool of the calling thread (the fixture's pool is not shared).
  void Link(QVEHTMLSaxParser* p, const char* href, const char* media = nullptr,
            const char* type = "text/css", QVEHTMLStringPool* into = nullptr) {
    std::vector<const char*> attrs = {"rel", "stylesheet", "href", href};
    if (type) {
      attrs.push_back("type");
      attrs.push_back(type);
    }
    if (media) {
      attrs.push_back("media");
      attrs.push_back(media);
    }
    attrs.push_back(nullptr);
    QVEHTMLElementStyle link(into != nullptr ? into : &pool, "link", attrs.data(), font, text, list,
                             table, emphasis, ruby, 0, 1);
    p->HandleLinkElement(&link);
  }
  static int32_t Red(const QVEHTMLElementStyle* e) { return e->text.color.color.red; }
  static int32_t Blue(const QVEHTMLElementStyle* e) { return e->text.color.color.blue; }
  static int32_t Green(const QVEHTMLElementStyle* e) { return e->text.color.color.green; }
  std::vector<std::wstring> Paths(const QVEHTMLSaxParser& p) {
    std::vector<std::wstring> out;
    for (const QVECSSStyleSheet* s : p.LinkedSheets()) out.push_back(s->GetPath().GetBuffer());
    return out;
  }

  Files files;
  QVECSSFontValues font;
  QVECSSTextValues text;
  QVECSSListValues list;
  QVECSSTableValues table;
  QVECSSTextEmphasisValues emphasis;
  QVECSSRubyValues ruby;
  QVEHTMLStringPool pool;
  std::vector<std::unique_ptr<QVEHTMLElementStyle>> loose;
  QVEHTMLSaxParser parser;
};

TEST_F(CascadeTest, StyleAttributeAndImportant) {
  for (bool important : {false, true}) {
    QVEHTMLSaxParser p;
    Configure(&p);
    p.ParseStyleElementText(important ? "p{color:red} .x{color:blue !important}"
                                      : "p{color:red} .x{color:blue}");
    QVEHTMLElementStyle* e = Style(&p, "p", {"class", "x", "style", "color: #00ff00"});
    if (important) {
      EXPECT_EQ(Blue(e), 255);
      EXPECT_EQ(Green(e), 0);
    } else {
      EXPECT_EQ(Green(e), 255);
      EXPECT_EQ(Blue(e), 0);
    }
    // The next element without a style attribute has the sheet's rules only.
    EXPECT_EQ(Red(Style(&p, "p", {})), 255) << important;
  }
}

TEST_F(CascadeTest, StyleElementBeatsLinkedUnlessImportant) {
  files.texts[L"plain.css"] = "p{color:red}";
  files.texts[L"strong.css"] = "p{color:red !important}";
  for (const char* sheet : {"plain.css", "strong.css"}) {
    QVEHTMLSaxParser p;
    Configure(&p);
    Link(&p, sheet);
    QVEHTMLElementStyle* before = Style(&p, "p", {});
    EXPECT_EQ(Red(before), 255);
    // Only elements after the style element see its rules.
    p.ParseStyleElementText("p{color:blue}");
    QVEHTMLElementStyle* after = Style(&p, "p", {});
    EXPECT_EQ(Blue(after), std::string(sheet) == "plain.css" ? 255 : 0) << sheet;
    EXPECT_EQ(Red(before), 255);
  }
}

TEST_F(CascadeTest, LinksThatLoadNothing) {
  files.texts[L"a.css"] = "p{color:red}";
  files.texts[L"empty.css"] = "";
  Link(&parser, "a.css", nullptr, nullptr);  // no type
  Link(&parser, "a.css", "print");           // media not matching
  Link(&parser, "missing.css");
  Link(&parser, "empty.css");
  Link(&parser, "");
  EXPECT_TRUE(parser.LinkedSheets().empty());
  // A matching media list and the same sheet twice: it stands twice.
  Link(&parser, "a.css", "screen");
  Link(&parser, "a.css");
  EXPECT_EQ(Paths(parser), (std::vector<std::wstring>{L"a.css", L"a.css"}));
}

TEST_F(CascadeTest, ImportOrderAndBookCache) {
  files.texts[L"A.css"] = "@import url(B.css); @import url(D.css); p{color:red}";
  files.texts[L"B.css"] = "@import url(C.css); p{color:blue}";
  files.texts[L"C.css"] = "p{color:blue}";
  files.texts[L"D.css"] = "p{color:blue}";
  Link(&parser, "A.css");
  EXPECT_EQ(Paths(parser), (std::vector<std::wstring>{L"D.css", L"C.css", L"B.css", L"A.css"}));
  EXPECT_EQ(Red(Style(&parser, "p", {})), 255);

  // The book's cache carries no callbacks: the linked sheet's imports bring
  // nothing, the same imports in a style element do.
  QVECSSStyleSheetCache book;
  QVEHTMLSaxParser p;
  Configure(&p);
  p.styleSheetCache = &book;
  Link(&p, "A.css");
  EXPECT_EQ(Paths(p), (std::vector<std::wstring>{L"A.css"}));
  p.ParseStyleElementText("@import url(C.css);");
  Style(&p, "p", {});
  EXPECT_EQ(Paths(p), (std::vector<std::wstring>{L"A.css", L"C.css"}));
}

TEST_F(CascadeTest, MediaBlocksNumberThroughTheSheet) {
  parser.ParseStyleElementText(
      "p{color:red} @media screen { p{color:blue} } @media print { p{color:#00ff00} }");
  EXPECT_EQ(Blue(Style(&parser, "p", {})), 255);
}

TEST_F(CascadeTest, DeepImportChainStops) {
  for (int i = 0; i < 20; ++i) {
    files.texts[L"s" + std::to_wstring(i) + L".css"] =
        "@import url(s" + std::to_string(i + 1) + ".css); p{color:red}";
  }
  Link(&parser, "s0.css");
  EXPECT_GE(parser.LinkedSheets().size(), 2u);
  EXPECT_LE(parser.LinkedSheets().size(),
            static_cast<size_t>(QVEHTMLSaxParser::kMaxImportWalkDepth) + 1);
  EXPECT_EQ(Red(Style(&parser, "p", {})), 255);
}

TEST_F(CascadeTest, TwoThreadsShareOneCache) {
  files.texts[L"a.css"] = "p{color:red} .x{color:blue} div p{color:#00ff00}";
  QVECSSStyleSheetCache shared;
  auto run = [&](int* blue) {
    QVEHTMLSaxParser p;
    Configure(&p);
    p.styleSheetCache = &shared;
    QVEHTMLStringPool localPool;
    Link(&p, "a.css", nullptr, "text/css", &localPool);
    const char* attrs[] = {"class", "x", nullptr};
    QVEHTMLElementStyle div(&localPool, "div", nullptr, font, text, list, table, emphasis, ruby, 0,
                            1);
    for (int i = 0; i < 200; ++i) {
      QVEHTMLElementStyle e(&localPool, "p", attrs, &div, 0, 1);
      p.ApplyStyleRules(&e);
      *blue += Blue(&e) == 255;
    }
  };
  int one = 0, two = 0;
  std::thread a(run, &one), b(run, &two);
  a.join();
  b.join();
  EXPECT_EQ(one, 200);
  EXPECT_EQ(two, 200);
  // Every matched rule counts, whether its list needed a match test or not:
  // the tag rule, the class rule and the descendant rule.
  const QVECSSStyleSheet* sheet = shared.FindStyleSheet(L"a.css");
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->GetRuleSets().size(), 3u);
  for (const QVECSSRuleSet* rule : sheet->GetRuleSets()) {
    EXPECT_EQ(rule->GetSelector().GetHitCount(), 400);
  }
}

}  // namespace
