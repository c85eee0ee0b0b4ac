#include "Engine/Epub/Html/Header/QVEHTMLElementStyle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Css/Header/QVECSSBoxShadowDecl.h"
#include "Engine/Epub/Css/Header/QVECSSRuleSet.h"
#include "Engine/Epub/Css/Header/QVECSSSelector.h"
#include "Engine/Epub/Html/Header/QVEHTMLInlineBoxFill.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Html/HtmlTestUtil.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"

namespace {

// Answers only the two lookups the style makes, from fixed tables.
class FakeFontEngine : public IQVFontEngineLite {
 public:
  std::map<std::wstring, QV_FONT_DATA_ENTRY> data;
  std::map<std::wstring, std::wstring> files;
  std::vector<int32_t> styles;  // the style flags of every lookup

  void Initialize() override {}
  void Shutdown() override {}
  bool RegisterFontFile(const wchar_t*, const wchar_t*) override { return false; }
  bool RegisterFontFileForType(const wchar_t*, int32_t, const wchar_t*) override { return false; }
  bool RegisterFontData(const wchar_t*, int32_t, const uint8_t*, uint64_t,
                        const wchar_t*) override {
    return false;
  }
  bool RegisterFontList(const QV_FONT_LIST_RECORD*, int32_t) override { return false; }
  bool UnregisterFont(const wchar_t*) override { return false; }
  bool SetCharsetFont(const wchar_t*, uint32_t) override { return false; }
  bool SetDefaultFont(const wchar_t*) override { return false; }
  const wchar_t* GetDefaultFont() override { return nullptr; }
  const wchar_t* GetDefaultFontFile() override { return nullptr; }
  const wchar_t* GetFontForCharset(uint32_t) override { return nullptr; }
  const wchar_t* GetFontFileForCharset(uint32_t) override { return nullptr; }
  const wchar_t* FindFontFile(const wchar_t* name, int32_t style) override {
    styles.push_back(style);
    auto it = files.find(name);
    return it == files.end() ? nullptr : it->second.c_str();
  }
  const wchar_t* FindFamilyByAlias(const wchar_t*) override { return nullptr; }
  const QV_FONT_DATA_ENTRY* FindFontData(const wchar_t* name, int32_t style) override {
    styles.push_back(style);
    auto it = data.find(name);
    return it == data.end() ? nullptr : &it->second;
  }
  const QV_FONT_DATA_ENTRY* FindFontRecord(const wchar_t*) override { return nullptr; }
  bool RenderGlyph(uint32_t, const wchar_t*, int32_t, int32_t, int32_t, QV_GLYPH_MASK*, double*,
                   double*, bool, const QV_GLYPH_TRANSFORM*) override {
    return false;
  }
  bool RenderGlyphOutline(uint32_t, const wchar_t*, int32_t, int32_t, int32_t, QV_GLYPH_MASK*,
                          double*, double*, bool, const QV_GLYPH_TRANSFORM*) override {
    return false;
  }
  void FreeGlyph(QV_GLYPH_MASK*) override {}
};

// The parser's default records.
struct Defaults {
  QVECSSFontValues font;
  QVECSSTextValues text;
  QVECSSListValues list;
  QVECSSTableValues table;
  QVECSSTextEmphasisValues emphasis;
  QVECSSRubyValues ruby;
  Defaults() {
    font.style = 0;
    font.variant = 0;
    font.weight = 400;
    font.size = {16, 10};
    font.lineHeight = {1.12, 1};
    text.color = {0, {255, 0, 0, 0}};
    text.textAlign = 3;
    list.type = 1;
    list.start = 1;
    table.borderSpacingH = table.borderSpacingV = {1, 10};
    ruby.align = 0;
    ruby.position = 1;
  }
};

using Attrs = std::vector<const char*>;

class StyleTest : public ::testing::Test {
 protected:
  // A record under parent (the first element when null), its attributes
  // given as name, value, ...
  QVEHTMLElementStyle* Open(const char* tag, Attrs attrs = {},
                            QVEHTMLElementStyle* parent = nullptr) {
    attrs.push_back(nullptr);
    std::unique_ptr<QVEHTMLElementStyle> e;
    if (parent) {
      e = std::make_unique<QVEHTMLElementStyle>(&pool, tag, attrs.data(), parent, 10, 20);
    } else {
      e = std::make_unique<QVEHTMLElementStyle>(&pool, tag, attrs.data(), d.font, d.text, d.list,
                                                d.table, d.emphasis, d.ruby, 0, 6);
    }
    e->LinkMatchContext();
    records.push_back(std::move(e));
    return records.back().get();
  }
  // A child with one rule applied, as the cascade would.
  QVEHTMLElementStyle* Styled(const char* tag, const std::string& declarations,
                              QVEHTMLElementStyle* parent, Attrs attrs = {}) {
    QVEHTMLElementStyle* e = Open(tag, attrs, parent);
    Apply(e, declarations);
    e->ResolveInherit();
    return e;
  }
  void Apply(QVEHTMLElementStyle* e, const std::string& declarations) {
    auto rule = std::make_unique<QVECSSRuleSet>();
    const std::string text = "x{" + declarations + "}";
    ASSERT_NE(rule->Parse(text.c_str()), nullptr) << declarations;
    e->ApplyDeclarations(rule->GetDeclarations());
    rules.push_back(std::move(rule));
  }

  Defaults d;
  QVEHTMLStringPool pool;
  std::vector<std::unique_ptr<QVECSSRuleSet>> rules;
  // Children before parents: a parent frees the contexts of its children.
  std::vector<std::unique_ptr<QVEHTMLElementStyle>> records;
  void TearDown() override {
    while (!records.empty()) records.pop_back();
  }
};

TEST_F(StyleTest, ChainInheritsAndConvertsFontSizes) {
  QVEHTMLElementStyle* html = Open("html", {"lang", "zh"});
  EXPECT_EQ(html->root, html);
  EXPECT_EQ(html->display, 1);
  EXPECT_EQ(html->language, QV_LANG_ZH);
  QVEHTMLElementStyle* body = Styled("body", "color: red; font-size: 20px", html);
  QVEHTMLElementStyle* p = Open("p", {"lang", "en"}, body);
  // Before the cascade a child has the parent's colour and size and no
  // margins; only the first element's lang counts.
  EXPECT_EQ(p->text.color.kind, 0);
  EXPECT_EQ(p->text.color.color.red, 255);
  EXPECT_EQ(p->font.fontSize.value, 20);
  EXPECT_EQ(p->marginLeft.kind, -1);
  EXPECT_EQ(p->language, QV_LANG_ZH);
  EXPECT_EQ(p->root, html);
  EXPECT_EQ(p->GetParentFontSize(), 20);
  EXPECT_EQ(html->GetParentFontSize(), 16);

  const struct {
    const char* declaration;
    double px;
  } sizes[] = {
      {"font-size: 150%", 30},    {"font-size: 2em", 40}, {"font-size: 2rem", 32},
      {"font-size: 12pt", 16},    {"font-size: 1in", 96}, {"font-size: 0.5ex", 5},
      {"font-size: 1e999px", 20},  // not finite: not given, the inherited size stays
  };
  for (const auto& c : sizes) {
    QVEHTMLElementStyle* span = Styled("span", c.declaration, body);
    EXPECT_EQ(span->font.fontSize.unit, 10) << c.declaration;
    EXPECT_DOUBLE_EQ(span->font.fontSize.value, c.px) << c.declaration;
  }
  QVEHTMLElementStyle* under16 = Styled("p", "font-size: 150%", html);
  EXPECT_DOUBLE_EQ(under16->font.fontSize.value, 24);
  // A second declaration without a size leaves the px value alone.
  Apply(under16, "color: blue");
  EXPECT_DOUBLE_EQ(under16->font.fontSize.value, 24);

  // A unit that does not convert gives 0 px.
  QVEHTMLElementStyle* deg = Open("span", {}, body);
  QVECSSFontDecl decl(nullptr);
  decl.GetFontValues()->size = {3, QVE_CSS_UNIT_DEG};
  deg->ApplyDeclaration(&decl);
  EXPECT_EQ(deg->font.fontSize.unit, 10);
  EXPECT_EQ(deg->font.fontSize.value, 0);
  deg->ApplyDeclaration(nullptr);

  // Headings scale the parent's size, or 16 when the parent has none.
  EXPECT_DOUBLE_EQ(Open("h2", {}, body)->font.fontSize.value, 30);
  QVEHTMLElementStyle* bare = Open("div", {}, nullptr);
  bare->font.fontSize = {};
  QVEHTMLElementStyle* h2 = Open("h2", {}, bare);
  EXPECT_DOUBLE_EQ(h2->font.fontSize.value, 24);
  EXPECT_EQ(h2->headingLevel, 2);
  EXPECT_EQ(h2->font.fontWeight, 700);
  EXPECT_EQ(bare->GetParentFontSize(), 16);
  EXPECT_EQ(h2->GetParentFontSize(), 16);
}

TEST_F(StyleTest, InheritValuesResolveAgainstTheParent) {
  QVEHTMLElementStyle* html = Styled("html", "margin-left: inherit; display: inherit", nullptr);
  html->ResolveInherit();
  EXPECT_EQ(html->marginLeft.kind, 2);
  QVEHTMLElementStyle* body = Styled("body", "margin-left: 10px", html);
  QVEHTMLElementStyle* p = Styled("p", "margin-left: inherit; display: inherit", body);
  EXPECT_EQ(p->marginLeft.kind, 1);
  EXPECT_EQ(p->marginLeft.length.value, 10);
  EXPECT_EQ(p->display, 1);
  // Under a parent that says inherit too, inherit stays.
  QVEHTMLElementStyle* child = Styled("div", "display: inherit; margin-left: inherit", html);
  EXPECT_EQ(child->display, 3);
  EXPECT_EQ(child->marginLeft.kind, 2);
}

TEST_F(StyleTest, BoxShadowInsetFollowsTheParentOnlyOnInherit) {
  QVEHTMLElementStyle* html = Open("html");
  QVEHTMLElementStyle* body = Styled("body", "box-shadow: inset 2px 2px 3px red", html);
  ASSERT_EQ(body->boxShadowInset, 1);
  QVEHTMLElementStyle* own = Styled("div", "box-shadow: 1px 1px 2px blue", body);
  EXPECT_EQ(own->boxShadowInset, 0);
  QVEHTMLElementStyle* none = Styled("div", "color: red", body);
  EXPECT_EQ(none->boxShadowInset, 0);
  QVEHTMLElementStyle* inherits = Styled("div", "box-shadow: inherit", body);
  EXPECT_EQ(inherits->boxShadowInset, 1);
  EXPECT_EQ(inherits->boxShadowH.kind, 1);
  EXPECT_EQ(inherits->boxShadowH.length.value, 2);
}

TEST_F(StyleTest, FontAttributeSizes) {
  QVEHTMLElementStyle* body = Open("body");
  const struct {
    const char* size;
    double px;
  } cases[] = {{"+1", 18},           {"7", 48}, {"9", 16}, {"-1", 13}, {"1", 12}, {"-3", 16},
               {"+99999999999", 16}, {"", 16}};
  for (const auto& c : cases) {
    QVEHTMLElementStyle* f = Open("font", {"size", c.size}, body);
    EXPECT_EQ(f->font.fontSize.value, c.px) << c.size;
  }
  QVEHTMLElementStyle* face = Open("font", {"face", "Serif One"}, body);
  ASSERT_EQ(face->font.fontFamilies.size(), 1u);
  EXPECT_EQ(face->font.fontFamilies[0], UnicodeString(L"Serif One"));
  QVEHTMLElementStyle* inner = Open("font", {"face", "Two"}, face);
  ASSERT_EQ(inner->font.fontFamilies.size(), 2u);
  EXPECT_EQ(inner->font.fontFamilies[0], UnicodeString(L"Two"));
  EXPECT_EQ(face->font.fontFamilies.size(), 1u);
}

TEST_F(StyleTest, TableAttributesReachRowsAndCells) {
  QVEHTMLElementStyle* body = Open("body");
  QVEHTMLElementStyle* table = Open("table", {"border", "2", "cellpadding", "5"}, body);
  for (const QVECSSBorderSide* s :
       {&table->borderLeft, &table->borderRight, &table->borderTop, &table->borderBottom}) {
    EXPECT_EQ(s->style, 4);
    EXPECT_EQ(s->color.kind, 0);
    EXPECT_EQ(s->width.kind, 3);
    EXPECT_EQ(s->width.length.value, 2);
    EXPECT_EQ(s->width.length.unit, 10);
  }
  QVEHTMLElementStyle* tbody = Open("tbody", {}, table);
  QVEHTMLElementStyle* tr = Open("tr", {}, tbody);
  EXPECT_EQ(tr->borderTop.style, 4);
  EXPECT_EQ(tr->borderTop.width.length.value, 1);
  QVEHTMLElementStyle* td = Open("td", {}, tr);
  for (const QVECSSLengthValue* pad :
       {&td->paddingTop, &td->paddingRight, &td->paddingBottom, &td->paddingLeft}) {
    EXPECT_EQ(pad->kind, 1);
    EXPECT_EQ(pad->length.value, 5);
    EXPECT_EQ(pad->length.unit, 10);
  }
  QVEHTMLElementStyle* th = Open("th", {}, tr);
  EXPECT_EQ(th->text.textAlign, 2);
  EXPECT_EQ(th->paddingLeft.length.value, 5);

  // A percentage border is refused, so the rows get no borders either.
  QVEHTMLElementStyle* pct = Open("table", {"border", "50%", "cellspacing", "3"}, body);
  EXPECT_EQ(pct->borderTop.style, -1);
  EXPECT_EQ(pct->tableBorderWidth.unit, 0);
  EXPECT_EQ(pct->table.borderSpacingH.value, 3);
  EXPECT_EQ(Open("tr", {}, pct)->borderTop.style, -1);
  QVEHTMLElementStyle* bare = Open("td", {}, pct);
  // Without cellpadding a cell keeps a browser's 1 px.
  EXPECT_EQ(bare->paddingTop.kind, 1);
  EXPECT_EQ(bare->paddingTop.length.unit, QVE_CSS_UNIT_PX);
  EXPECT_EQ(bare->paddingTop.length.value, 1);

  // align=center centres a table by auto margins.
  QVEHTMLElementStyle* centred = Open("table", {"align", "center", "width", "80%"}, body);
  EXPECT_EQ(centred->marginLeft.kind, 0);
  EXPECT_EQ(centred->marginRight.kind, 0);
  EXPECT_EQ(centred->text.textAlign, -1);
  EXPECT_EQ(centred->width.kind, 1);
  EXPECT_EQ(centred->width.length.unit, 2);
  QVEHTMLElementStyle* right = Open("img", {"align", "right", "src", "a.png", "width", "12"}, body);
  EXPECT_EQ(right->floatValue, 2);
  EXPECT_EQ(right->text.textAlign, 1);
  EXPECT_EQ(right->width.length.value, 12);
  QVEHTMLElementStyle* div =
      Open("div", {"align", "center", "width", "12", "bgcolor", "#ff0000"}, body);
  EXPECT_EQ(div->text.textAlign, 2);
  EXPECT_EQ(div->width.kind, -1);
  EXPECT_EQ(div->backgroundColor.kind, 0);
  EXPECT_EQ(div->backgroundColor.color.red, 255);
}

TEST_F(StyleTest, AttributeDigest) {
  QVEHTMLElementStyle* body = Open("body");
  // Only spaces split class names.
  QVEHTMLElementStyle* tab =
      Open("span", {"class", "a\tb  c", "id", "x1", "style", " color:red "}, body);
  ASSERT_EQ(tab->matchContext.classKeys.size(), 2u);
  EXPECT_EQ(tab->matchContext.classKeys[0], QVEUtil::HashName("a\tb", true));
  EXPECT_EQ(tab->matchContext.classKeys[1], QVEUtil::HashName("c", true));
  EXPECT_EQ(tab->matchContext.idKey, QVEUtil::HashName("x1", true));
  EXPECT_STREQ(tab->idText, "x1");
  EXPECT_STREQ(tab->styleText, " color:red ");
  EXPECT_EQ(tab->matchContext.attributes.size(), 3u);  // two tokens and the id
  EXPECT_EQ(tab->hasOtherAttributes, 0);

  const struct {
    const char* tag;
    Attrs attrs;
    int32_t nodeType, objectCode, inputType, exerciseKind;
  } kinds[] = {
      {"p", {"class", "sorvel-image-maintitle note"}, 27, 0, 0, 0},
      {"p", {"class", "note sorvel-image-maintitle"}, 27, 0, 0, 0},
      {"div", {"class", "sorvel-image-maintitle"}, 0, 0, 0, 0},
      {"DIV", {"class", "SORVEL-HANGING"}, 15, 0, 0, 0},
      {"input", {"class", "sorvel-exercise-input-cloze", "type", "text"}, 0, 12, 0, 4},
      {"input", {"type", "Submit"}, 0, 0, 5, 0},
      {"select", {}, 0, 0, 4, 0},
      {"select", {"class", "sorvel-exercise-input-cloze"}, 0, 12, 4, 4},
      {"form", {"action", "sorvel-exercise-submit"}, 26, 0, 0, 0},
      {"form", {"action", "send.cgi"}, 0, 0, 0, 0},
      {"img", {"class", "x sorvel-formula"}, 0, 8, 0, 0},
      {"span", {"class", "sorvel-formula"}, 0, 0, 0, 0},
  };
  for (const auto& k : kinds) {
    QVEHTMLElementStyle* e = Open(k.tag, k.attrs, body);
    EXPECT_EQ(e->nodeType, k.nodeType) << k.tag;
    EXPECT_EQ(e->objectCode, k.objectCode) << k.tag;
    EXPECT_EQ(e->inputType, k.inputType) << k.tag;
    EXPECT_EQ(e->exerciseInputKind, k.exerciseKind) << k.tag;
  }
  QVEHTMLElementStyle* nameFirst = Open("a", {"name", "n1", "id", "i1"}, body);
  EXPECT_STREQ(nameFirst->idText, "i1");
  QVEHTMLElementStyle* idFirst = Open("a", {"id", "i1", "name", "n1"}, body);
  EXPECT_STREQ(idFirst->idText, "i1");
  EXPECT_EQ(idFirst->matchContext.idKey, QVEUtil::HashName("i1", true));
  QVEHTMLElementStyle* nameOnly = Open("a", {"name", "n1"}, body);
  EXPECT_STREQ(nameOnly->idText, "n1");
  EXPECT_EQ(nameOnly->matchContext.idKey, 0u);
  QVEHTMLElementStyle* link = Open("a", {"href", " ch2.html "}, body);
  EXPECT_STREQ(link->matchContext.attributes[0].value, "ch2.html");
  EXPECT_EQ(link->text.textDecoration, 1);
  EXPECT_EQ(link->text.color.color.blue, 255);
  EXPECT_EQ(Open("a", {"href", ""}, body)->text.textDecoration, -1);
  EXPECT_EQ(Open("nav", {"epub:type", "toc"}, body)->navRole, 0);
  EXPECT_EQ(Open("nav", {"type", "TOC"}, body)->navRole, 0);
  EXPECT_EQ(Open("nav", {"epub:type", "landmarks"}, body)->navRole, -1);
  EXPECT_EQ(Open("style", {}, body)->isStyleElement, 1);
  // A name that only hashes like "class" is another attribute.
  QVEHTMLElementStyle* twin = Open("p", {"clau5", "sorvel-image-maintitle"}, body);
  EXPECT_EQ(twin->nodeType, 0);
  EXPECT_TRUE(twin->matchContext.classKeys.empty());
  EXPECT_EQ(twin->hasOtherAttributes, 1);
  // Null values are skipped.
  const char* nulls[] = {"id", nullptr, "class", "k", nullptr};
  QVEHTMLElementStyle skipped(&pool, "p", nulls, body, 0, 0);
  EXPECT_EQ(skipped.matchContext.idKey, 0u);
  EXPECT_EQ(skipped.matchContext.classKeys.size(), 1u);
  QVEHTMLElementStyle none(&pool, "p", nullptr, body, 0, 0);
  EXPECT_TRUE(none.matchContext.attributes.empty());
}

TEST_F(StyleTest, ListsAndOtherTagDefaults) {
  QVEHTMLElementStyle* body = Open("body");
  const struct {
    const char* tag;
    Attrs attrs;
    int32_t type, start;
  } lists[] = {
      {"ol", {}, 4, 1},
      {"ul", {}, 1, 1},
      {"ol", {"type", "A"}, 10, 1},
      {"ol", {"type", "a"}, 9, 1},
      {"ol", {"type", "I"}, 7, 1},
      {"ol", {"type", "i", "start", " 5 "}, 6, 5},
      {"ul", {"type", "Square"}, 3, 1},
      {"ul", {"type", "bogus"}, 1, 1},
      {"ol", {"start", "99999999999"}, 4, INT32_MAX},
      {"ol", {"start", ""}, 4, 0},
  };
  for (const auto& l : lists) {
    QVEHTMLElementStyle* e = Open(l.tag, l.attrs, body);
    EXPECT_EQ(e->list.type, l.type) << l.tag;
    EXPECT_EQ(e->list.start, l.start) << l.tag;
    EXPECT_EQ(e->paddingLeft.length.value, 2.5);
    EXPECT_EQ(e->paddingLeft.length.unit, 6);
  }
  QVEHTMLElementStyle* sub = Open("sub", {}, body);
  EXPECT_EQ(sub->verticalAlign.kind, 1);
  EXPECT_DOUBLE_EQ(sub->font.fontSize.value, 16 * 0.83);
  QVEHTMLElementStyle* rt = Open("rt", {}, body);
  EXPECT_EQ(rt->textEmphasis.textEmphasisStyle.kind, 0);
  EXPECT_DOUBLE_EQ(rt->font.fontSize.value, 8);
  QVEHTMLElementStyle* hr = Open("hr", {}, body);
  EXPECT_EQ(hr->borderBottom.width.length.value, 1);
  EXPECT_TRUE(hr->HasVisibleBox());
  QVEHTMLElementStyle* box = Open("input", {"type", "checkbox"}, body);
  EXPECT_EQ(box->width.length.unit, 6);
  EXPECT_EQ(box->verticalAlign.kind, 8);
  EXPECT_EQ(Open("section", {}, body)->display, -1);
  EXPECT_EQ(Open("section", {}, body)->tagId, 0);
  EXPECT_EQ(Open("em", {}, body)->font.fontStyle, 1);
  EXPECT_EQ(Open("pre", {}, body)->text.whiteSpace, 1);
  EXPECT_EQ(Open("blockquote", {}, body)->marginRight.length.value, 40);
}

TEST_F(StyleTest, VisibleBox) {
  QVEHTMLElementStyle* body = Open("body");
  EXPECT_TRUE(Styled("span", "border: 1px solid black", body)->HasVisibleBox());
  QVEHTMLElementStyle* noColour = Styled("span", "border-style: solid; border-width: 1px", body);
  EXPECT_FALSE(noColour->HasVisibleBox());
  EXPECT_TRUE(Styled("span", "white-space: nowrap", body)->HasVisibleBox());
  EXPECT_TRUE(Styled("span", "background-color: #eee", body)->HasVisibleBox());
  EXPECT_FALSE(Styled("span", "color: red", body)->HasVisibleBox());
}

// A right-to-left list keeps its markers' room on the right, whether its own
// dir or an ancestor's says so.
TEST_F(StyleTest, RightToLeftListsPadTheirRightSide) {
  QVEHTMLElementStyle* body = Open("body");
  QVEHTMLElementStyle* rtlDiv = Open("div", {"dir", "rtl"}, body);
  const struct {
    const char* tag;
    Attrs attrs;
    QVEHTMLElementStyle* parent;
    bool right;
  } cases[] = {
      {"ul", {"dir", "rtl"}, body, true},   {"ol", {"dir", "RTL"}, body, true},
      {"ul", {}, rtlDiv, true},             {"ol", {"dir", "ltr"}, rtlDiv, false},
      {"ul", {}, body, false},
  };
  for (const auto& c : cases) {
    QVEHTMLElementStyle* e = Open(c.tag, c.attrs, c.parent);
    const QVECSSLengthValue& start = c.right ? e->paddingRight : e->paddingLeft;
    const QVECSSLengthValue& end = c.right ? e->paddingLeft : e->paddingRight;
    EXPECT_EQ(start.length.value, 2.5) << c.tag << " right " << c.right;
    EXPECT_NE(end.kind, 1) << c.tag << " right " << c.right;
  }
}

// Horizontal margins and paddings move an inline box's text whatever its paint.
TEST_F(StyleTest, InlineSpacing) {
  QVEHTMLElementStyle* body = Open("body");
  const struct {
    const char* css;
    bool spaced;
  } cases[] = {
      {"margin-left: 2em", true},     {"margin-right: 5px", true}, {"padding-left: 1em", true},
      {"margin: 0 1em", true},        {"margin-left: 0", false},   {"margin-top: 1em", false},
      {"padding-bottom: 3px", false}, {"color: red", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Styled("span", c.css, body)->HasInlineSpacing(), c.spaced) << c.css;
  }
}

TEST_F(StyleTest, FontFamiliesResolveOncePerPath) {
  FakeFontEngine engine;
  engine.data[L"Reg"] = QV_FONT_DATA_ENTRY{nullptr, 0, L"Reg", nullptr};
  engine.files[L"Reg"] = L"/f/reg.ttf";
  engine.files[L"FileA"] = L"/f/a.ttf";
  engine.files[L"AliasA"] = L"/f/a.ttf";
  engine.files[L"FileC"] = L"/f/c.ttf";
  QVEHTMLElementStyle* body = Open("body");
  QVEHTMLElementStyle* b = Styled("b", "font-family: FileA, Reg, AliasA, Unknown, FileC", body);
  b->ResolveFontFamilies(&engine);
  ASSERT_EQ(b->font.resolvedFonts.size(), 3u);
  EXPECT_EQ(b->font.resolvedFonts[0].kind, QVE_HTML_FONT_FILE);
  EXPECT_STREQ(reinterpret_cast<const wchar_t*>(b->font.resolvedFonts[0].value), L"/f/a.ttf");
  EXPECT_EQ(b->font.resolvedFonts[1].kind, QVE_HTML_FONT_DATA);
  EXPECT_EQ(b->font.resolvedFonts[1].value, reinterpret_cast<uintptr_t>(&engine.data[L"Reg"]));
  EXPECT_STREQ(reinterpret_cast<const wchar_t*>(b->font.resolvedFonts[2].value), L"/f/c.ttf");
  for (int32_t style : engine.styles) EXPECT_EQ(style, 1);  // b is bold
  // A list applied again is resolved afresh; no engine or no families leave it.
  b->ResolveFontFamilies(nullptr);
  EXPECT_EQ(b->font.resolvedFonts.size(), 3u);
  QVEHTMLElementStyle* keep = Styled("span", "font-weight: bold", b);
  EXPECT_EQ(keep->font.fontFamilies.size(), 5u);
  QVEHTMLElementStyle* replace = Styled("i", "font-family: Reg", b);
  ASSERT_EQ(replace->font.fontFamilies.size(), 1u);
  replace->ResolveFontFamilies(&engine);
  ASSERT_EQ(replace->font.resolvedFonts.size(), 1u);
  EXPECT_EQ(engine.styles.back(), 3);
}

TEST_F(StyleTest, MatchContextsLinkSiblingsForSelectors) {
  QVEHTMLElementStyle* html = Open("html");
  QVEHTMLElementStyle* div = Open("div", {"class", "box"}, html);
  QVEHTMLElementStyle* p = Open("p", {"id", "first"}, div);
  QVEHTMLElementStyle* span = Open("span", {"class", "note"}, div);
  EXPECT_EQ(html->matchContext.previousSiblingContext, nullptr);
  EXPECT_EQ(p->matchContext.previousSiblingContext, nullptr);
  ASSERT_EQ(div->matchContext.childContexts.size(), 2u);
  EXPECT_EQ(span->matchContext.previousSiblingContext, div->matchContext.childContexts[0]);
  EXPECT_EQ(span->matchContext.parentContext, &div->matchContext);
  const struct {
    const char* selector;
    bool match;
  } cases[] = {{"div.box > p + span.note", true},
               {"html span", true},
               {"#first + span", true},
               {"p ~ span", true},
               {"span + p", false},
               {"body span", false}};
  for (const auto& c : cases) {
    QVECSSComplexSelector selector;
    const std::string text = std::string(c.selector) + "{}";
    ASSERT_NE(selector.Parse(text.c_str()), nullptr) << c.selector;
    EXPECT_EQ(selector.MatchAny(span->GetMatchContext()), c.match) << c.selector;
  }
}

TEST(StringPoolTest, ChunksAndOwnBlocks) {
  QVEHTMLStringPool pool;
  const std::string big(5000, 'x');
  const char* a = pool.Copy("abc", 3);
  const char* b = pool.Copy(big.c_str(), big.size());
  const std::string edge(4095, 'y');
  const char* c = pool.Copy(edge.c_str(), edge.size());
  ASSERT_TRUE(a && b && c);
  EXPECT_STREQ(a, "abc");
  EXPECT_EQ(std::strlen(b), 5000u);
  EXPECT_EQ(b, big);
  EXPECT_EQ(pool.GetBlockCount(), 1u);
  EXPECT_EQ(pool.GetChunkCount(), 2u);  // 4,095 bytes and a NUL need a chunk of their own
  EXPECT_EQ(pool.Copy(nullptr, 0), nullptr);
  EXPECT_STREQ(pool.Copy("", 0), "");
  EXPECT_STREQ(a, "abc");
}

TEST_F(StyleTest, LongValueKeepsItsOwnBlock) {
  const std::string big(5000, 'v');
  QVEHTMLElementStyle* e = Open("p", {"title", big.c_str()});
  EXPECT_EQ(pool.GetBlockCount(), 1u);
  ASSERT_EQ(e->matchContext.attributes.size(), 1u);
  EXPECT_EQ(std::string(e->matchContext.attributes[0].value), big);
  EXPECT_EQ(e->hasOtherAttributes, 1);
}

}  // namespace

namespace {

// The members the structure's inline box record carries.
struct InlineBox {
  double fontSizePx = -5;
  int32_t whiteSpace = -7;
  QVECSSColorValue backgroundColor;
  QVECSSLength margins[4];
  QVECSSLength paddings[4];
  QVECSSBorderSide borders[4];
  QVECSSBorderCorner radii[4];
};

TEST_F(StyleTest, InlineBoxTakesTheBoxValues) {
  QVEHTMLElementStyle* body = Open("body");
  QVEHTMLElementStyle* span =
      Styled("span",
             "font-size: 12pt; white-space: nowrap; background-color: red; margin-left: 3px;"
             " margin-right: auto; padding: 1em; border-top: 2px solid blue; border-radius: 4px",
             body);
  InlineBox box;
  QVEHTMLFillInlineBox(*span, &box);
  EXPECT_DOUBLE_EQ(box.fontSizePx, 16);
  EXPECT_EQ(box.whiteSpace, 2);
  EXPECT_EQ(box.backgroundColor.kind, 0);
  EXPECT_EQ(box.margins[0].value, 3);
  EXPECT_EQ(box.margins[1].unit, 0);  // auto is not a length
  EXPECT_EQ(box.margins[2].unit, 0);
  for (const QVECSSLength& p : box.paddings) EXPECT_EQ(p.unit, 6);
  EXPECT_EQ(box.borders[2].style, 4);
  EXPECT_EQ(box.borders[2].width.length.value, 2);
  EXPECT_EQ(box.borders[0].style, -1);
  EXPECT_EQ(box.radii[3].vertical.length.value, 4);

  // A font size in em (no conversion happened) is not absolute; groups with
  // nothing set stay as the record had them.
  QVEHTMLElementStyle* plain = Open("span", {}, body);
  plain->font.fontSize = {2, QVE_CSS_UNIT_EM};
  InlineBox untouched;
  untouched.margins[0] = {9, 10};
  QVEHTMLFillInlineBox(*plain, &untouched);
  EXPECT_EQ(untouched.fontSizePx, 0);
  EXPECT_EQ(untouched.margins[0].value, 9);
  EXPECT_EQ(untouched.borders[0].style, -1);
  QVEHTMLFillInlineBox(*plain, static_cast<InlineBox*>(nullptr));
}

}  // namespace
