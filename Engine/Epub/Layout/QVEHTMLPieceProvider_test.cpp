#include "Engine/Epub/Layout/Header/QVEHTMLPieceProvider.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"

namespace {

HTMLContentPiece Piece(int32_t kind, int64_t atom, const wchar_t* text,
                       const HTMLPieceStyle* style) {
  HTMLContentPiece p;
  p.kind = kind;
  p.atomOffset = atom;
  p.text = text;
  p.style = style;
  return p;
}

TEST(PieceProvider, OpeningBoundaryFirstNothingSkipped) {
  HTMLPieceStyle style;
  QVEHTMLParagraphList paras(2);
  paras[0] = {Piece(1, 0, L"", &style), Piece(3, 0, L"Hello ", &style),
              Piece(3, 6, L"world", &style)};
  paras[1] = {Piece(1, 0, L"", &style), Piece(3, 0, L"Next", &style)};
  // Start inside the second text run of paragraph 0; end at paragraph 1.
  HTMLContentPieceIterator start(0, 8, &paras, GetPieceAtomCount);
  HTMLContentPieceIterator end(1, 0, &paras, GetPieceAtomCount);
  std::vector<int32_t> kinds;
  std::vector<std::wstring> texts;
  QVEHTMLPieceProvider provider(start, end, &paras[0][0], [&](LG_CONTENTPIECE& out, const HTMLContentPiece& p) -> LG_CONTENTPIECE& {
    kinds.push_back(p.kind);
    texts.push_back(p.text ? p.text : L"");
    return out;
  });
  LG_CONTENTPIECE out;
  while (QVEHTMLPieceProvider::ReadPiece(&provider, out)) {
  }
  ASSERT_EQ(kinds.size(), 2u);
  EXPECT_EQ(kinds[0], 1);
  EXPECT_EQ(kinds[1], 3);
  EXPECT_EQ(texts[1], L"rld");  // from atom 8 on: nothing skipped, nothing repeated
  EXPECT_FALSE(QVEHTMLPieceProvider::ReadPiece(nullptr, out));
}

TEST(PieceDecoration, ReaderParagraphValues) {
  HTMLPieceStyle style;
  style.lineHeight = 1.2;
  style.textIndent = 2;
  style.sorvelTextIndent = 3;
  LigarePieceDecoParam param;
  param.lineGap = 1.5;
  param.paragraphSpacing = 0.2;
  QVEPieceParagraphValues v = QVEApplyReaderParagraphValues(style, param, false);
  EXPECT_DOUBLE_EQ(v.lineGap, 1.5);
  EXPECT_DOUBLE_EQ(v.paragraphSpacing, 0.5);  // raised to line gap - 1
  EXPECT_DOUBLE_EQ(v.firstLineIndent, 2);

  // Book style: the book's margins space paragraphs, a given line-height
  // is the baseline pitch, and none leaves the font's own height.
  v = QVEApplyReaderParagraphValues(style, param, true);
  EXPECT_DOUBLE_EQ(v.lineGap, 1);
  EXPECT_DOUBLE_EQ(v.paragraphSpacing, 0);
  EXPECT_FALSE(v.fixedPitch);
  style.lineHeightGiven = 2;
  v = QVEApplyReaderParagraphValues(style, param, true);
  EXPECT_TRUE(v.fixedPitch);
  EXPECT_DOUBLE_EQ(v.pitchRatio, 2);
  style.lineHeightGiven = 0;

  param.firstLineIndent = 0;
  EXPECT_DOUBLE_EQ(QVEApplyReaderParagraphValues(style, param, false).firstLineIndent, 0);
  param.productBook = 1;  // the book's own indent wins
  EXPECT_DOUBLE_EQ(QVEApplyReaderParagraphValues(style, param, false).firstLineIndent, 3);
}

TEST(PieceDecoration, CodeTables) {
  EXPECT_EQ(QVEPieceWeightCode(401), 1);
  EXPECT_EQ(QVEPieceWeightCode(450), 0);
  EXPECT_EQ(QVEPieceWeightCode(700), 2);
  EXPECT_EQ(QVEPieceWeightCode(1000), 0);
  EXPECT_EQ(QVEPieceSlantCode(2), 2);
  EXPECT_EQ(QVEPieceSlantCode(0), 1);
  EXPECT_EQ(QVEPieceSlantCode(-1), 0);
  struct {
    int32_t kind, sub, want;
  } kinds[] = {{1, 0, LG_PIECE_PARAGRAPH}, {2, 0, LG_PIECE_BREAK}, {3, 0, LG_PIECE_TEXT},
               {4, 0, LG_PIECE_OBJECT_B},  {4, 11, LG_PIECE_FORMULA}, {5, 0, LG_PIECE_RUBY},
               {6, 0, LG_PIECE_OBJECT_C},  {9, 0, LG_PIECE_TEXT}};
  for (const auto& k : kinds) {
    HTMLContentPiece p;
    p.kind = k.kind;
    p.subKind = k.sub;
    EXPECT_EQ(QVEPieceKindCode(p), k.want) << k.kind << "/" << k.sub;
  }
}

TEST(PieceDecoration, DecorateTextPieceAndUnstyled) {
  HTMLPieceStyle style;
  style.fontSize = 20;
  style.fontWeight = 700;
  style.fontStyle = 1;
  LigarePieceDecoParam param;
  param.fontSizeScale = 1.5;
  param.tabStop = 4;
  HTMLContentPiece p = Piece(3, 2, L"abc", &style);
  LG_CONTENTPIECE out;
  QVEBindPieceDecoration(param)(out, p);
  EXPECT_EQ(out.kind, LG_PIECE_TEXT);
  EXPECT_DOUBLE_EQ(out.fontList.size, 30);
  EXPECT_EQ(out.fontList.weight, 2);
  EXPECT_EQ(out.fontList.style, 2);
  EXPECT_EQ(out.tabWidth, 4);
  EXPECT_STREQ(out.text, L"abc");

  // An inline object: its margins with their flags, fit code, alignment and
  // offset, lengths after the reader's scale, percentages as they stand.
  HTMLPieceStyle object = style;
  object.marginLeft = {4, QVE_CSS_UNIT_PX};
  object.placement = 7;
  object.verticalAlign = 1;
  object.verticalOffset = {10, QVE_CSS_UNIT_PX};
  LG_CONTENTPIECE o;
  QVEDecoratePiece(o, Piece(4, 0, L"", &object), param);
  EXPECT_EQ(o.kind, LG_PIECE_OBJECT_B);
  EXPECT_EQ(o.marginFlags[0], 1);
  EXPECT_EQ(o.margins[0], 6);
  EXPECT_EQ(o.marginFlags[1], 0);
  EXPECT_EQ(o.margins[1], 0);
  EXPECT_EQ(o.placementMode, 1);  // an unknown fit code
  EXPECT_EQ(o.verticalAlign, 2);
  EXPECT_EQ(o.verticalAlignValue, 15);
  EXPECT_EQ(o.verticalAlignUnit, 2);
  object.verticalOffset = {50, QVE_CSS_UNIT_PERCENT};
  object.placement = 0;
  QVEDecoratePiece(o, Piece(4, 0, L"", &object), param);
  EXPECT_EQ(o.verticalAlignValue, 50);
  EXPECT_EQ(o.verticalAlignUnit, 1);
  EXPECT_EQ(o.placementMode, 0);
  object.verticalOffset = QVECSSLength{};  // unset: no offset at all
  LG_CONTENTPIECE fresh;
  QVEDecoratePiece(fresh, Piece(4, 0, L"", &object), param);
  EXPECT_EQ(fresh.verticalAlignValue, 0);

  LG_CONTENTPIECE untouched;
  HTMLContentPiece bare = Piece(3, 0, L"x", nullptr);
  QVEDecoratePiece(untouched, bare, param);
  EXPECT_EQ(untouched.text, nullptr);
}

TEST(PieceDecoration, FontListCutAtTheLimit) {
  std::vector<std::wstring> names;
  for (int i = 0; i < 20; ++i) names.push_back(L"font" + std::to_wstring(i));
  HTMLPieceStyle style;
  for (const std::wstring& n : names)
    style.fonts.push_back({QVE_HTML_FONT_FILE, reinterpret_cast<uint64_t>(n.c_str())});
  LigarePieceDecoParam param;
  param.bodyFontFamily = L"reader";
  LG_FONTLIST list;
  QVESelectPieceFonts(style, param, &list);
  // Three places stay for the font engine's fallbacks (none here); the
  // reader's font follows the style's.
  ASSERT_EQ(list.count, LG_FONTLIST::kMaxEntries - 3);
  EXPECT_STREQ(list.entries[0].family, L"font0");
  EXPECT_STREQ(list.entries[11].family, L"font11");
  EXPECT_STREQ(list.entries[12].family, L"reader");
}

std::vector<std::wstring> Families(const LG_FONTLIST& list) {
  std::vector<std::wstring> out;
  for (int32_t i = 0; i < list.count; ++i) out.push_back(list.entries[i].family);
  return out;
}

// The style's own fonts come first, then the reader's; the reader's font of
// the style's charset ends the list; otherwise the font engine's fallbacks
// (charset 0, the style's charset, the default) follow, each one that
// exists.
TEST(PieceDecoration, FontListCharsetAndFallbacks) {
  ASSERT_TRUE(QVEFontEngine::Create());
  IQVFontEngineLite* engine = QVEFontEngine::Get();
  const std::wstring metrics =
      std::filesystem::path(std::string(SORVEL_TESTDATA) + "/ligare/lg_metrics.ttf").wstring();
  {
    std::lock_guard<std::mutex> lock(QVEFontEngine::FontEngineMutex());
    ASSERT_TRUE(engine->RegisterFontFile(L"Body", metrics.c_str()));
    ASSERT_TRUE(engine->SetCharsetFont(L"Body", 134));
    ASSERT_TRUE(engine->SetDefaultFont(L"Body"));
  }
  const wchar_t* file = engine->GetDefaultFontFile();
  ASSERT_NE(file, nullptr);
  const auto fallbacks = [&](uint32_t c) {
    std::vector<std::wstring> out;
    for (const wchar_t* f : {engine->GetFontFileForCharset(0),
                             c ? engine->GetFontFileForCharset(c) : nullptr,
                             engine->GetDefaultFontFile()})
      if (f && f[0]) out.push_back(f);
    return out;
  };
  const std::map<int32_t, const wchar_t*> families = {{0, L"latin.ttf"}, {134, L"cjk.ttf"}};
  LigarePieceDecoParam param;
  param.bodyFontFamilies = &families;
  HTMLPieceStyle style;
  style.fonts.push_back({QVE_HTML_FONT_FILE, reinterpret_cast<uint64_t>(L"own.ttf")});
  LG_FONTLIST list;

  style.charset = 134;
  QVESelectPieceFonts(style, param, &list);
  EXPECT_EQ(Families(list), (std::vector<std::wstring>{L"own.ttf", L"latin.ttf", L"cjk.ttf"}));

  param.productBook = 1;  // a product book's own fonts without its body font
  QVESelectPieceFonts(style, param, &list);
  std::vector<std::wstring> want = {L"own.ttf", L"latin.ttf"};
  for (const std::wstring& f : fallbacks(134)) want.push_back(f);
  ASSERT_GE(want.size(), 3u);  // the default at least
  want.erase(std::unique(want.begin(), want.end()), want.end());  // a file is listed once
  EXPECT_EQ(Families(list), want);
  param.bodyFontName = L"Body";
  style.fonts.push_back({QVE_HTML_FONT_FILE, reinterpret_cast<uint64_t>(file)});
  QVESelectPieceFonts(style, param, &list);
  EXPECT_EQ(Families(list), (std::vector<std::wstring>{L"own.ttf", file, L"latin.ttf", L"cjk.ttf"}));

  param = LigarePieceDecoParam{};
  style.charset = 0;
  style.fonts.resize(1);
  QVESelectPieceFonts(style, param, &list);
  want = {L"own.ttf"};
  for (const std::wstring& f : fallbacks(0)) want.push_back(f);
  EXPECT_EQ(Families(list), want);
  QVEFontEngine::Destroy();
}

TEST(PieceDecoration, RubyAndInlineBoxesParked) {
  ASSERT_TRUE(QVEFontEngine::Create());  // ruby runs need a font engine
  HTMLPieceStyle style;
  style.fontSize = 10;
  style.fontWeight = 700;
  QVEHTMLRubyGroup group;
  group.alignCode = 1;
  group.afterFlag = 1;
  group.basePieces = {Piece(3, 0, L"kan", &style)};
  group.annotationPieces = {Piece(3, 0, L"ka", &style), Piece(3, 2, L"n", &style)};
  HTMLContentPiece ruby = Piece(5, 4, nullptr, &style);
  ruby.rubyGroup = &group;
  QVEParkedRubyList rubies;
  QVEParkedInlineBoxList boxes;
  LigarePieceDecoParam param;
  param.fontSizeScale = 2;
  param.tabStop = 4;
  LG_CONTENTPIECE out;
  QVEDecoratePiece(out, ruby, param);
  EXPECT_EQ(out.ruby, nullptr);  // nowhere to park it
  param.parkedRuby = &rubies;
  param.parkedInlineBoxes = &boxes;
  LG_CONTENTPIECE r;
  QVEDecoratePiece(r, ruby, param);
  ASSERT_EQ(rubies.size(), 1u);
  ASSERT_EQ(r.ruby, &rubies[0]->ruby);
  EXPECT_EQ(r.kind, LG_PIECE_RUBY);
  EXPECT_EQ(r.tabWidth, -1);  // the reader's tab stop is not a ruby's
  EXPECT_EQ(r.ruby->alignment, 2);
  EXPECT_EQ(r.ruby->position, 1);
  ASSERT_EQ(r.ruby->baseCount, 1);
  ASSERT_EQ(r.ruby->annotationCount, 2);
  EXPECT_STREQ(r.ruby->bases[0].text, L"kan");
  EXPECT_EQ(r.ruby->bases[0].fontList.size, 20);
  EXPECT_EQ(r.ruby->bases[0].fontList.weight, 2);
  EXPECT_EQ(r.ruby->annotations[1].position, 2);

  group.alignCode = 9;
  QVEDecoratePiece(r, ruby, param);
  EXPECT_EQ(r.ruby->alignment, 4);

  QVEHTMLInlineBoxList list(2);
  QVEHTMLInlineBox& framed = list.front();
  framed.startAtom = 3;
  framed.endAtom = 8;
  framed.fontSizePx = 10;
  framed.borders[0].style = 4;
  framed.borders[0].color = {0, {255, 9, 8, 7}};
  framed.borders[0].width.kind = 3;
  framed.borders[0].width.length = {1, QVE_CSS_UNIT_EM};
  framed.paddings[0] = {2, QVE_CSS_UNIT_PX};
  framed.paddings[1] = {50, QVE_CSS_UNIT_PERCENT};
  framed.radii[0].horizontal.kind = 1;
  framed.radii[0].horizontal.length = {3, QVE_CSS_UNIT_PX};
  list.back().paddings[0] = {2, QVE_CSS_UNIT_PX};  // nothing drawn, yet it takes its room
  HTMLContentPiece boundary = Piece(1, 0, L"", &style);
  boundary.inlineBoxes = &list;
  LG_CONTENTPIECE b;
  QVEDecoratePiece(b, boundary, param);
  ASSERT_EQ(b.inlineBoxCount, 2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(b.inlineBoxes, boxes[0].get());
  EXPECT_EQ(b.inlineBoxes[0].begin, 3);
  EXPECT_EQ(b.inlineBoxes[0].end, 8);
  EXPECT_EQ(b.inlineBoxes[0].fontSize, 20);
  EXPECT_EQ(b.inlineBoxes[0].borders[0].style, 1);
  EXPECT_EQ(b.inlineBoxes[0].borders[0].width, 20);  // em of the box's own size, times the scale
  EXPECT_EQ(b.inlineBoxes[0].paddings[0], 4);
  EXPECT_EQ(b.inlineBoxes[0].paddings[1], 0);  // no percentages
  EXPECT_EQ(b.inlineBoxes[0].radii[0], 6);
  EXPECT_EQ(b.inlineBoxes[1].paddings[0], 4);
  EXPECT_EQ(b.inlineBoxes[1].background.alpha, 0);
  QVEFontEngine::Destroy();
}

TEST(PieceDecoration, BorderConverters) {
  QVECSSBorderSide side;
  side.style = 4;
  side.color.kind = 0;
  side.color.color = {255, 10, 20, 30};
  side.width.kind = 3;
  side.width.length = {2, QVE_CSS_UNIT_PX};
  LG_BORDER core[4];
  ASSERT_TRUE(QVEToCoreBorderSide(side, 16, 1.5, &core[2]));  // top
  EXPECT_EQ(core[2].style, 1);
  EXPECT_DOUBLE_EQ(core[2].width, 3);
  side.style = 6;  // groove: not drawn by the core
  EXPECT_FALSE(QVEToCoreBorderSide(side, 16, 1, &core[0]));
  side.style = 2;
  side.color.kind = -1;  // no colour: not set
  EXPECT_FALSE(QVEToCoreBorderSide(side, 16, 1, &core[1]));
  core[3].style = 3;
  QVEStrokeRecord out[4];
  QVEToElementBorders(core, out);
  EXPECT_EQ(out[0].style, 4);  // top, solid
  EXPECT_EQ(out[0].color.red, 10);
  EXPECT_EQ(out[1].style, 3);  // bottom, dashed
  EXPECT_EQ(out[2].style, -1);
  EXPECT_EQ(out[3].style, -1);
}

QVECSSLength L(double v, int32_t u) { return QVECSSLength{v, u}; }

TEST(PieceDecoration, InlineObjectSizeTable) {
  const QVECSSLength unset;
  struct Case {
    const char* name;
    QVECSSLength w, h;
    int32_t mode;
    double boxW, boxH;
    double wantW, wantH;  // display size
  } cases[] = {
      {"none", unset, unset, 0, 400, 300, 0, 0},
      {"height px", unset, L(50, QVE_CSS_UNIT_PX), 0, 400, 300, 100, 50},
      {"height px mode 1", unset, L(50, QVE_CSS_UNIT_PX), 1, 400, 300, 40, 20},  // larger scale F / Nh
      {"height % mode 2 point box", unset, L(50, QVE_CSS_UNIT_PERCENT), 2, 0, 0, 100, 50},
      {"width %", L(50, QVE_CSS_UNIT_PERCENT), unset, 0, 400, 300, 200, 100},
      {"width % no box", L(50, QVE_CSS_UNIT_PERCENT), unset, 0, 0, 0, 0, 0},
      {"width % no box mode 1", L(50, QVE_CSS_UNIT_PERCENT), unset, 1, 0, 0, 40, 20},
      {"both px", L(100, QVE_CSS_UNIT_PX), L(40, QVE_CSS_UNIT_PX), 0, 400, 300, 200, 80},
      {"both px narrow box", L(100, QVE_CSS_UNIT_PX), L(40, QVE_CSS_UNIT_PX), 0, 50, 300, 50, 20},
      {"px width, zero height", L(100, QVE_CSS_UNIT_PX), L(0, QVE_CSS_UNIT_PX), 0, 400, 300, 200, 100},
      {"both %", L(50, QVE_CSS_UNIT_PERCENT), L(10, QVE_CSS_UNIT_PERCENT), 0, 400, 300, 200, 30},
      {"% width, px height", L(50, QVE_CSS_UNIT_PERCENT), L(40, QVE_CSS_UNIT_PX), 0, 400, 300, 200, 80},
  };
  for (const Case& c : cases) {
    LigarePieceDecoParam param;
    param.fontSizeScale = 2;
    param.mode = c.mode;
    param.box = QV_BOX(0, 0, c.boxW, c.boxH);
    // natural size 200 x 100, font size 20
    const QVEInlineObjectSize s = QVEComputeInlineObjectSize(c.w, c.h, 200, 100, 20, param);
    EXPECT_NEAR(s.baseWidth * s.scaleX, c.wantW, 1e-9) << c.name;
    EXPECT_NEAR(s.baseHeight * s.scaleY, c.wantH, 1e-9) << c.name;
  }
  LigarePieceDecoParam param;
  param.box = QV_BOX(0, 0, 400, 300);
  const QVEInlineObjectSize zero = QVEComputeInlineObjectSize(L(50, QVE_CSS_UNIT_PERCENT), unset, 0, 100, 20, param);
  EXPECT_EQ(zero.scaleX, 0);  // no natural width
}

}  // namespace
