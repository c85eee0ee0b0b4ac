#include "Engine/Pdf/Header/SLFont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Pdf/Font/FontTablesTestUtil.h"
#include "Engine/Pdf/Font/SLFontTestUtil.h"
#include "Engine/Pdf/Header/CMapData.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PdfStdEncodings.h"
#include "Engine/Pdf/Header/ToUnicodeMap.h"

namespace {

using fonttest::Decode;
using fonttest::FontDoc;
using fonttest::FontPtr;

PDF8BitFont* Simple(const FontPtr& font) { return static_cast<PDF8BitFont*>(font.get()); }
PDFType0Font* Composite(const FontPtr& font) { return static_cast<PDFType0Font*>(font.get()); }

// --- Common font steps ---

TEST(SLFontTest, SubsetTagsAndNames) {
  struct Case {
    const char* baseFont;
    const char* display;
  };
  const Case cases[] = {
      {"ABCDEF+Arial", "Arial"}, {"abcdef+Arial", "abcdef+Arial"}, {"ABCDE+Arial", "ABCDE+Arial"},
      {"@#5BABCD+Foo", "Foo"},   {"ABCDE\\+Foo", "ABCDE\\+Foo"},   {"ABCDEF+", ""},
  };
  for (const Case& c : cases) {
    FontDoc doc;
    FontPtr font =
        doc.Make(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + c.baseFont + " >>");
    ASSERT_NE(font, nullptr) << c.baseFont;
    EXPECT_EQ(font->displayName, c.display) << c.baseFont;
  }
}

TEST(SLFontTest, CreationByKind) {
  struct Case {
    const char* dict;
    int32_t subtype;
    int32_t cid;
  };
  const Case cases[] = {
      {"<< /Type /Font /BaseFont /Foo >>", SL_FONT_OTHER, 0},
      {"<< /Subtype /Type1 /BaseFont /Foo >>", SL_FONT_TYPE1, 0},
      {"<< /Subtype /MMType1 /BaseFont /Foo >>", SL_FONT_TYPE1, 0},
      {"<< /Subtype /Type1C /BaseFont /Foo >>", SL_FONT_TYPE1C, 0},
      {"<< /Subtype /TrueType /BaseFont /Foo >>", SL_FONT_TRUETYPE, 0},
      {"<< /Subtype /Type3 >>", SL_FONT_TYPE3, 0},
      {"<< /Subtype /OpenType /BaseFont /Foo >>", SL_FONT_OTHER, 0},
  };
  for (const Case& c : cases) {
    FontDoc doc;
    FontPtr font = doc.Make(c.dict);
    ASSERT_NE(font, nullptr) << c.dict;
    EXPECT_EQ(font->subtypeCode, c.subtype) << c.dict;
    EXPECT_EQ(font->IsCIDFont(), c.cid);
    EXPECT_EQ(font->objectNumber, 1);
    EXPECT_EQ(font->generation, 0);
    EXPECT_EQ(font->fontKey, "1 0 obj");
    EXPECT_EQ(font->GetWritingMode(), 0);
  }
}

TEST(SLFontTest, RetainAndRelease) {
  FontDoc doc;
  FontPtr font = doc.Make("<< /Subtype /Type1 /BaseFont /Foo >>");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->refCount, 1);
  EXPECT_EQ(font->Retain(), 2);
  EXPECT_EQ(font->Release(), 1);
}

TEST(SLFontTest, DirectDictionaryKeepsItsOwnNumber) {
  FontDoc doc;
  auto* dict = new OLDict;
  dict->Set(pdfname::Subtype, new OLName(pdfname::Type1));
  IQVFontEngine* cell = &doc.engine;
  SLFont* font = SLFont::Create(&doc.parser, &cell, "", &doc.files, &doc.faces, dict, dict, false);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->objectNumber, -1);
  EXPECT_EQ(font->GetWideFontKey(), nullptr);
  font->Retain();
  font->Release();
  delete dict;
}

TEST(SLFontTest, FontDescriptorEntries) {
  FontDoc doc;
  doc.PutStream(3, "<< >>", "program");
  doc.Put(2,
          "<< /Type /FontDescriptor /FontName /ABCDEF+Gadget /Flags 34 /Ascent 0 "
          "/Descent -200 /MissingWidth 300 /FontBBox [-10 (x) -20 900 800 7] "
          "/FontFamily (Gadget Sans) /FontFile2 3 0 R >>");
  FontPtr font = doc.Make("<< /Subtype /TrueType /BaseFont /Gadget /FontDescriptor 2 0 R >>");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->flags, 34u);
  EXPECT_EQ(font->fontName, "Gadget");
  // A subset /FontName differing from /BaseFont becomes the working name.
  EXPECT_EQ(font->baseName, "ABCDEF+Gadget");
  EXPECT_EQ(font->family, "Gadget Sans");
  EXPECT_DOUBLE_EQ(font->ascent, 0.95);  // /Ascent 0 keeps the previous value
  EXPECT_DOUBLE_EQ(font->descent, -0.2);
  EXPECT_DOUBLE_EQ(font->missingWidth, 300);
  const double box[4] = {-0.01, -0.02, 0.9, 0.8};
  for (int32_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(font->bbox[i], box[i]);
  EXPECT_DOUBLE_EQ(Simple(font)->widths[7], 0.3);  // the missing width
}

TEST(SLFontTest, EmbeddedFileChoice) {
  struct Case {
    const char* subtype;
    const char* descriptorKey;
    const char* fileSubtype;  // of a /FontFile3 stream
    bool direct;
    bool embedded;
    int32_t code;
  };
  const Case cases[] = {
      {"Type1", "FontFile", nullptr, false, true, SL_FONT_TYPE1},
      {"Type1", "FontFile2", nullptr, false, false, SL_FONT_TYPE1},
      {"TrueType", "FontFile2", nullptr, false, true, SL_FONT_TRUETYPE},
      {"TrueType", "FontFile2", nullptr, true, false, SL_FONT_TRUETYPE},
      {"Type1", "FontFile3", "Type1C", false, true, SL_FONT_TYPE1C},
      {"Type1C", "FontFile3", "Type1C", false, true, SL_FONT_TYPE1C},
      {"Type1", "FontFile3", "Type1", false, true, SL_FONT_TYPE1},
      {"TrueType", "FontFile3", "TrueType", false, true, SL_FONT_TRUETYPE},
      {"TrueType", "FontFile3", "Type1C", false, false, SL_FONT_TRUETYPE},
      {"Type1", "FontFile3", "OpenType", false, false, SL_FONT_TYPE1},
  };
  for (const Case& c : cases) {
    FontDoc doc;
    std::string fileDict =
        c.fileSubtype != nullptr ? std::string("<< /Subtype /") + c.fileSubtype + " >>" : "<< >>";
    doc.PutStream(3, fileDict, "program");
    std::string file = c.direct ? "<< /Length 7 >>" : "3 0 R";
    doc.Put(2, std::string("<< /Type /FontDescriptor /Flags 32 /") + c.descriptorKey + " " + file +
                   " >>");
    FontPtr font = doc.Make(std::string("<< /Subtype /") + c.subtype +
                            " /BaseFont /Gadget /FontDescriptor 2 0 R >>");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->IsEmbedded(), c.embedded) << c.subtype << " " << c.descriptorKey;
    EXPECT_EQ(font->subtypeCode, c.code) << c.subtype << " " << c.descriptorKey;
  }
}

TEST(SLFontTest, StyleSuffixOfSystemFonts) {
  struct Case {
    const char* dict;
    const char* base;
    uint32_t style;
  };
  const Case cases[] = {
      {"<< /Subtype /TrueType /BaseFont /SimSun,Bold >>", "SimSun Bold", 1},
      {"<< /Subtype /TrueType /BaseFont /SimSun,Italic >>", "SimSun Italic", 2},
      {"<< /Subtype /TrueType /BaseFont /SimSun,BoldItalic >>", "SimSun Bold Italic", 3},
      {"<< /Subtype /TrueType /BaseFont /Gadget-Bold >>", "Gadget Bold", 1},
      {"<< /Subtype /TrueType /BaseFont /Gadget-Black >>", "Gadget-Black", 0},
      // Type 1 fonts keep their names.
      {"<< /Subtype /Type1 /BaseFont /SimSun,Bold >>", "SimSun,Bold", 0},
      {"<< /Subtype /Type0 /BaseFont /Arial-BoldMT /Encoding /Identity-H /DescendantFonts "
       "[<< /Subtype /CIDFontType2 /BaseFont /Arial-BoldMT /CIDSystemInfo << /Registry (Adobe) "
       "/Ordering (Identity) /Supplement 0 >> >>] >>",
       "Arial-BoldMT", 0},
  };
  for (const Case& c : cases) {
    FontDoc doc;
    FontPtr font = doc.Make(c.dict);
    ASSERT_NE(font, nullptr) << c.dict;
    EXPECT_EQ(font->baseName, c.base) << c.dict;
    EXPECT_EQ(font->style, c.style) << c.dict;
  }
}

TEST(SLFontTest, CIDCollectionText) {
  struct Case {
    const char* info;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {"<< /Registry (Adobe) /Ordering (GB1) >>", true, "Adobe-GB1"},
      {"<< /Registry (XAdobeY) /Ordering (xCNS1z) >>", true, "Adobe-CNS1"},
      {"<< /Registry (Adobe) /Ordering (Japan1x) >>", true, "Adobe-Japan1"},
      {"<< /Registry (Adobe) /Ordering (Korea1) >>", true, "Adobe-Korea1"},
      {"<< /Registry (Foo) /Ordering (Identity) >>", true, "Foo-Identity"},
      {"<< /Registry /Adobe /Ordering (GB1) >>", false, ""},
      {"<< /Registry (Adobe) >>", false, ""},
  };
  for (const Case& c : cases) {
    FontDoc doc;
    OLObject* dict = doc.Parse(std::string("<< /CIDSystemInfo ") + c.info + " >>");
    std::string text = "x";
    EXPECT_EQ(GetCIDCollection(static_cast<OLDict*>(dict), &text), c.ok) << c.info;
    EXPECT_EQ(text, c.text);
    SafeReleaseObject(dict);
  }
}

TEST(SLFontTest, ToUnicodeStream) {
  FontDoc doc;
  doc.PutStream(2, "<< >>",
                "1 begincodespacerange <00> <FF> endcodespacerange\n"
                "1 beginbfchar <41> <0042> endbfchar\n");
  FontPtr font = doc.Make("<< /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 2 0 R >>");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->hasToUnicode, 1);
  std::vector<int32_t> unicode;
  Decode(font.get(), "A", nullptr, &unicode);
  EXPECT_EQ(unicode, std::vector<int32_t>{0x42});
}

// --- Programs and faces ---

TEST(SLFontFaceTest, SharedProgramReadOnce) {
  FontDoc doc;
  doc.PutStream(5, "<< >>", "not really a TrueType program");
  doc.Put(4, "<< /Type /FontDescriptor /Flags 32 /FontFile2 5 0 R >>");
  doc.Put(1, "<< /Subtype /TrueType /BaseFont /ABCDEF+Gadget /FontDescriptor 4 0 R >>");
  doc.Put(2, "<< /Subtype /TrueType /BaseFont /ABCDEF+Gadget /FontDescriptor 4 0 R >>");
  FontPtr a = doc.Font(1);
  FontPtr b = doc.Font(2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(doc.files.Size(), 1u);
  ASSERT_NE(a->programData, nullptr);
  EXPECT_EQ(a->programData, b->programData);
  EXPECT_EQ(a->programLength, 29u);
  ASSERT_NE(a->faceRecord, nullptr);
  EXPECT_EQ(a->faceRecord, b->faceRecord);
  EXPECT_EQ(a->faceRecord->family, L"ABCDEF+Gadget");
  // Every font still asks the engine, which tells repeats apart.
  ASSERT_EQ(doc.engine.embedded.size(), 2u);
  EXPECT_EQ(doc.engine.embedded[0].kind, 1);
  EXPECT_EQ(doc.engine.embedded[0].key, 5);
  EXPECT_EQ(doc.engine.embedded[0].handle, &doc.parser);
  EXPECT_EQ(doc.engine.embedded[0].tag, "1 0 obj");
  EXPECT_EQ(doc.engine.embedded[0].encoding, 0);  // no encoding: none
}

TEST(SLFontFaceTest, WithoutCachingTheFontKeepsNoFace) {
  FontDoc doc;
  doc.PutStream(5, "<< >>", "program");
  doc.Put(4, "<< /Type /FontDescriptor /Flags 32 /FontFile 5 0 R >>");
  doc.Put(1,
          "<< /Subtype /Type1 /BaseFont /Gadget /FontDescriptor 4 0 R "
          "/Encoding /WinAnsiEncoding >>");
  FontPtr font = doc.Font(1, false);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->faceRecord, nullptr);
  EXPECT_EQ(font->programData, nullptr);
  EXPECT_EQ(doc.files.Size(), 1u);
  ASSERT_EQ(doc.engine.embedded.size(), 1u);
  EXPECT_EQ(doc.engine.embedded[0].kind, 0);
  EXPECT_EQ(doc.engine.embedded[0].encoding, 1);
}

TEST(SLFontFaceTest, EmptyProgramRegistersNothing) {
  FontDoc doc;
  doc.PutStream(5, "<< >>", "");
  doc.Put(4, "<< /Type /FontDescriptor /Flags 32 /FontFile2 5 0 R >>");
  FontPtr font = doc.Make("<< /Subtype /TrueType /BaseFont /Gadget /FontDescriptor 4 0 R >>");
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->IsEmbedded());
  EXPECT_EQ(font->programData, nullptr);
  EXPECT_EQ(font->faceRecord, nullptr);
  EXPECT_TRUE(doc.engine.embedded.empty());
  EXPECT_TRUE(doc.engine.families.empty());
}

TEST(SLFontFaceTest, StandardFontSubstitute) {
  uint32_t size = 0;
  const uint8_t* program = GetBase14FontProgram("Helvetica", &size);
  ASSERT_NE(program, nullptr);
  if (size == 0) GTEST_SKIP() << "fonts-urw-base35 was absent at build time";
  FontDoc doc;
  FontPtr font = doc.Make("<< /Subtype /Type1 /BaseFont /Helvetica >>");
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(doc.engine.embedded.size(), 1u);
  const auto& call = doc.engine.embedded[0];
  EXPECT_EQ(call.name, L"Helvetica");
  EXPECT_EQ(call.data, program);
  EXPECT_EQ(call.length, size);
  EXPECT_EQ(call.kind, 3);
  EXPECT_EQ(call.tag, "Helvetica");
  EXPECT_EQ(call.key, -1);
  EXPECT_EQ(call.encoding, static_cast<int32_t>(kCharmapAdobeStandard));
  EXPECT_EQ(font->substituteFace, 1);
  ASSERT_NE(font->faceRecord, nullptr);
  EXPECT_EQ(doc.faces.Find(reinterpret_cast<int64_t>(program)), font->faceRecord);
  // A second document's font shares the key.
  FontDoc other;
  FontPtr again = other.Make("<< /Subtype /Type1 /BaseFont /Helvetica >>");
  ASSERT_NE(again->faceRecord, nullptr);
  EXPECT_EQ(again->faceRecord->programAddress, reinterpret_cast<int64_t>(program));
}

TEST(SLFontFaceTest, SubstituteNamesAreExact) {
  const char* const names[] = {
      "Courier",     "Courier-Bold",   "Courier-BoldOblique",   "Courier-Oblique",
      "Helvetica",   "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
      "Symbol",      "Times-Bold",     "Times-BoldItalic",      "Times-Italic",
      "Times-Roman", "ZapfDingbats"};
  for (const char* name : names) {
    uint32_t size = 1;
    EXPECT_NE(GetBase14FontProgram(name, &size), nullptr) << name;
  }
  for (const char* name : {"helvetica", "Helvetica ", "Times", "Arial", "", "ZapfDingbatsX"}) {
    uint32_t size = 1;
    EXPECT_EQ(GetBase14FontProgram(name, &size), nullptr) << name;
    EXPECT_EQ(size, 0u);
  }
}

TEST(SLFontFaceTest, SystemFaceByName) {
  FontDoc doc;
  FontPtr font = doc.Make("<< /Subtype /TrueType /BaseFont /XYZABC+SimSun >>");
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(doc.engine.embedded.empty());
  ASSERT_EQ(doc.engine.families.size(), 1u);
  EXPECT_EQ(doc.engine.families[0].name, L"SimSun");
  EXPECT_EQ(font->baseName, "SimSun");
  EXPECT_EQ(font->displayName, "SimSun");
}

// --- Simple fonts ---

TEST(PDF8BitFontTest, AliasesTakeStandardMetrics) {
  fonttest::ShippedResources resources;
  struct Case {
    const char* name;
    const char* standard;
  };
  const Case cases[] = {{"Arial,BoldItalic", "Helvetica-BoldOblique"},
                        {"Courier,Italic", "Courier-Oblique"},
                        {"TimesNewRomanPSMT", "Times-Roman"},
                        {"ArialMT", "Helvetica"}};
  for (const Case& c : cases) {
    FontDoc doc;
    FontPtr font = doc.Make(std::string("<< /Subtype /TrueType /BaseFont /") + c.name + " >>");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->baseName, c.standard);
    EXPECT_EQ(font->displayName, c.name);
    EXPECT_EQ(font->standardMetrics, 1);
    const Base14FontInfo* info = nullptr;
    for (int32_t i = 0; i < kBase14FontCount; ++i) {
      if (std::strcmp(GetBase14FontTable()[i].name, c.standard) == 0)
        info = &GetBase14FontTable()[i];
    }
    ASSERT_NE(info, nullptr);
    EXPECT_DOUBLE_EQ(font->ascent, info->ascent * 0.001);
    EXPECT_DOUBLE_EQ(font->descent, info->descent * 0.001);
    ASSERT_NE(info->widths, nullptr);
    uint16_t width = 0;
    ASSERT_TRUE(LookupGlyphWidth(info->widths, "A", &width));
    EXPECT_DOUBLE_EQ(Simple(font)->widths['A'], width * 0.001) << c.name;
    ASSERT_TRUE(LookupGlyphWidth(info->widths, "space", &width));
    EXPECT_DOUBLE_EQ(Simple(font)->widths[32], width * 0.001);
  }
}

TEST(PDF8BitFontTest, EncodingNames) {
  struct Case {
    const char* baseFont;
    const char* encoding;
    const char* name;
    uint32_t selector;
    const char* glyph65;
  };
  const Case cases[] = {
      {"Gadget", "", "Build-In", kCharmapNone, "A"},
      {"Gadget", "/Encoding /MacRomanEncoding", "MacRoman", kCharmapAppleRoman, "A"},
      {"Gadget", "/Encoding /MacExpertEncoding", "MacExpert", kCharmapAdobeExpert, nullptr},
      {"Gadget", "/Encoding /WinAnsiEncoding", "Ansi", kCharmapWinAnsi, "A"},
      {"Gadget", "/Encoding /StandardEncoding", "Standard", kCharmapAdobeStandard, "A"},
      {"Gadget", "/Encoding /PDFDocEncoding", "Build-In", kCharmapNone, "A"},
      {"Gadget", "/Encoding << /BaseEncoding /WinAnsiEncoding >>", "Custom", kCharmapWinAnsi, "A"},
      {"Gadget", "/Encoding << /Differences [65 /B] >>", "Custom", kCharmapNone, "B"},
      {"Symbol", "/Encoding /WinAnsiEncoding", "Build-In", kCharmapMSSymbol, "Alpha"},
      {"ZapfDingbats", "", "Build-In", kCharmapZapfDingbats, "a10"},
  };
  for (const Case& c : cases) {
    FontDoc doc;
    FontPtr font = doc.Make(std::string("<< /Subtype /Type1 /BaseFont /") + c.baseFont + " " +
                            c.encoding + " >>");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->encodingName, c.name) << c.encoding;
    EXPECT_EQ(Simple(font)->charmapSelector, c.selector) << c.encoding;
    const char* glyph = Simple(font)->GetGlyphName(65);
    if (c.glyph65 == nullptr) {
      EXPECT_EQ(glyph, nullptr) << c.encoding;
    } else {
      ASSERT_NE(glyph, nullptr) << c.encoding;
      EXPECT_STREQ(glyph, c.glyph65) << c.encoding;
    }
  }
}

TEST(PDF8BitFontTest, BuiltInGlyphNames) {
  FontDoc doc;
  // A plain TrueType font takes MacRomanEncoding names.
  FontPtr trueType = doc.Make("<< /Subtype /TrueType /BaseFont /Gadget >>");
  ASSERT_NE(Simple(trueType)->GetGlyphName(0x80), nullptr);
  EXPECT_STREQ(Simple(trueType)->GetGlyphName(0x80), "Adieresis");
  // Type 1 takes StandardEncoding; a symbolic embedded font no names at all.
  FontPtr type1 = doc.Make("<< /Subtype /Type1 /BaseFont /Gadget >>");
  EXPECT_STREQ(Simple(type1)->GetGlyphName(0xA1), "exclamdown");
  doc.PutStream(5, "<< >>", "program");
  doc.Put(4, "<< /Flags 4 /FontFile 5 0 R >>");
  FontPtr symbolic = doc.Make("<< /Subtype /Type1 /BaseFont /Gadget /FontDescriptor 4 0 R >>");
  EXPECT_EQ(Simple(symbolic)->GetGlyphName(65), nullptr);
}

TEST(PDF8BitFontTest, Differences) {
  FontDoc doc;
  FontPtr font = doc.Make(
      "<< /Subtype /Type1 /BaseFont /Gadget /Encoding << /BaseEncoding /WinAnsiEncoding "
      "/Differences [65 /alpha /beta (x) /gamma 254 /y1 /y2 /y3 -5 /neg 300 /far] >> >>");
  PDF8BitFont* f = Simple(font);
  EXPECT_STREQ(f->GetGlyphName(65), "alpha");
  EXPECT_STREQ(f->GetGlyphName(66), "beta");
  EXPECT_STREQ(f->GetGlyphName(67), "gamma");  // the string is skipped
  EXPECT_STREQ(f->GetGlyphName(68), "D");
  EXPECT_STREQ(f->GetGlyphName(254), "y1");
  EXPECT_STREQ(f->GetGlyphName(255), "y2");
  EXPECT_EQ(f->owned[65], 1);
  EXPECT_EQ(f->owned[68], 0);
  EXPECT_EQ(f->encodingFlag, 1);
}

TEST(PDF8BitFontTest, WidthsAndFixedPitch) {
  std::string equal;
  for (int32_t i = 0; i < 95; ++i) equal += "600 ";
  std::string oneOff = equal;
  oneOff.replace(8, 3, "500");
  struct Case {
    std::string widths;
    int32_t first;
    bool fixed;
  };
  const Case cases[] = {{equal, 32, true}, {oneOff, 32, false}};
  for (const Case& c : cases) {
    FontDoc doc;
    doc.Put(4, "<< /Flags 32 >>");
    FontPtr font = doc.Make(
        "<< /Subtype /TrueType /BaseFont /Gadget /FirstChar 32 /LastChar 126 "
        "/FontDescriptor 4 0 R /Widths [" +
        c.widths + "] >>");
    EXPECT_EQ((font->flags & kFontFlagFixedPitch) != 0, c.fixed);
    EXPECT_DOUBLE_EQ(Simple(font)->widths[32], 0.6);
  }
  FontDoc doc;
  FontPtr font = doc.Make(
      "<< /Subtype /Type1 /BaseFont /Gadget /FirstChar 250 /LastChar 260 "
      "/Widths [250 251 252 253 254 255 256 257 258 259 260] /FontDescriptor << /MissingWidth 9 >> "
      ">>");
  PDF8BitFont* f = Simple(font);
  for (int32_t c = 250; c <= 255; ++c) EXPECT_DOUBLE_EQ(f->widths[c], c * 0.001);
  EXPECT_DOUBLE_EQ(f->widths[0], 0.009);
  EXPECT_DOUBLE_EQ(f->widths[249], 0.009);
}

TEST(PDF8BitFontTest, SubstituteWidthsByFlags) {
  fonttest::ShippedResources resources;
  struct Case {
    int32_t flags;
    const char* standard;
  };
  const Case cases[] = {{1, "Courier"},
                        {2, "Times-Roman"},
                        {0, "Helvetica"},
                        {262144 | 64, "Helvetica-BoldOblique"},
                        {2 | 64, "Times-Italic"}};
  for (const Case& c : cases) {
    FontDoc doc;
    doc.Put(4, "<< /Flags " + std::to_string(c.flags) + " >>");
    FontPtr font = doc.Make("<< /Subtype /Type1 /BaseFont /Gadget /FontDescriptor 4 0 R >>");
    const Base14FontInfo* info = nullptr;
    for (int32_t i = 0; i < kBase14FontCount; ++i) {
      if (std::strcmp(GetBase14FontTable()[i].name, c.standard) == 0)
        info = &GetBase14FontTable()[i];
    }
    ASSERT_NE(info->widths, nullptr);
    uint16_t width = 0;
    ASSERT_TRUE(LookupGlyphWidth(info->widths, "W", &width));
    EXPECT_DOUBLE_EQ(Simple(font)->widths['W'], width * 0.001) << c.standard;
  }
}

TEST(PDF8BitFontTest, UnicodeFromGlyphNames) {
  fonttest::ShippedResources resources;
  struct Case {
    const char* differences;
    std::vector<std::pair<int32_t, int32_t>> expected;  // code, Unicode
  };
  const Case cases[] = {
      {"[1 /c32 /c65 /A /Euro]", {{1, 32}, {2, 65}, {3, 'A'}, {4, 0x20AC}}},
      {"[1 /G1F /G41]", {{1, 0x1F}, {2, 0x41}}},
      {"[1 /G41 /a0]", {{1, 0x41}, {2, 0xA0}}},
      {"[1 /G41 /g12]", {{1, 41}, {2, 12}}},
      {"[1 /12 /xx255 /ab66 /g300]", {{1, 12}, {2, 255}, {3, 66}, {4, 4}}},
  };
  for (const Case& c : cases) {
    FontDoc doc;
    FontPtr font = doc.Make(std::string("<< /Subtype /Type1 /BaseFont /Gadget /Encoding "
                                        "<< /Differences ") +
                            c.differences + " >> >>");
    for (const auto& [code, value] : c.expected) {
      std::vector<int32_t> unicode;
      Decode(font.get(), std::string(1, static_cast<char>(code)), nullptr, &unicode);
      EXPECT_EQ(unicode, std::vector<int32_t>{value}) << c.differences << " code " << code;
    }
  }
}

TEST(PDF8BitFontTest, DecodeSimpleCodes) {
  FontDoc doc;
  doc.Put(4, "<< /Flags 32 /MissingWidth 100 >>");
  FontPtr font = doc.Make(
      "<< /Subtype /Type1 /BaseFont /Gadget /Encoding /WinAnsiEncoding "
      "/FirstChar 65 /LastChar 66 /Widths [500 600] /FontDescriptor 4 0 R >>");
  int32_t used = 0;
  std::vector<int32_t> unicode;
  const char* name = "untouched";
  uint32_t glyph = 7;
  SLCharInfo info = Decode(font.get(), "BA", &used, &unicode, &glyph, &name);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(info.code, 'B');
  EXPECT_DOUBLE_EQ(info.w0, 0.6);
  EXPECT_EQ(info.w1y, 0);
  EXPECT_STREQ(name, "B");
  EXPECT_EQ(glyph, 0u);
  EXPECT_EQ(unicode, std::vector<int32_t>{'B'});
  info = Decode(font.get(), "\x01", &used, &unicode, nullptr, &name);
  EXPECT_DOUBLE_EQ(info.w0, 0.1);
  EXPECT_EQ(unicode, std::vector<int32_t>{1});  // no map value: the byte
  EXPECT_STREQ(name, "B");                      // no name: left as it was
  EXPECT_EQ(Decode(font.get(), "", &used).code, 0);
  EXPECT_EQ(used, 0);
}

TEST(PDF8BitFontTest, GBFamilyDecodesTwoBytes) {
  QVP_Initialize(nullptr);
  {
    FontDoc doc;
    doc.Put(4, "<< /Flags 4 >>");
    // The family is 宋体 in GBK bytes.
    FontPtr font = doc.Make(
        "<< /Subtype /TrueType /BaseFont /#CB#CE#CC#E5 /FontDescriptor 4 0 R "
        "/FirstChar 32 /LastChar 32 /Widths [250] >>");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->charset, 134);
    int32_t used = 0;
    std::vector<int32_t> unicode;
    SLCharInfo info = Decode(font.get(), "\xB0\xA1 ", &used, &unicode);
    EXPECT_EQ(used, 2);
    EXPECT_EQ(info.code, 0xB0 + 256 * 0xA1);
    EXPECT_EQ(unicode, std::vector<int32_t>{0x554A});
    // A last byte alone is one byte used, never past the end.
    Decode(font.get(), "\xB0", &used);
    EXPECT_EQ(used, 1);
    info = Decode(font.get(), " ", &used);
    EXPECT_EQ(used, 1);
    EXPECT_DOUBLE_EQ(info.w0, 0.25);
  }
  QVP_Destroy();
}

// --- Type 3 fonts ---

TEST(PDFType3FontTest, MatrixWidthsAndProcedures) {
  FontDoc doc;
  doc.PutStream(3, "<< >>", "0 0 d0");
  FontPtr font = doc.Make(
      "<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 750 750] "
      "/FirstChar 65 /LastChar 65 /Widths [500] /Encoding << /Differences [65 /a /b] >> "
      "/CharProcs << /a 3 0 R >> /Resources << /ProcSet [/PDF] >> >>");
  ASSERT_NE(font, nullptr);
  auto* t3 = static_cast<PDFType3Font*>(font.get());
  EXPECT_DOUBLE_EQ(t3->widths[65], 0.5);
  EXPECT_EQ(font->baseName, "T3Font");
  EXPECT_EQ(font->displayName, "T3Font");
  EXPECT_EQ(font->encodingName, "Custom");
  EXPECT_DOUBLE_EQ(font->bbox[2], 750);
  EXPECT_EQ(t3->GetCharProc(65), doc.parser.GetObject(3, 0));
  EXPECT_EQ(t3->GetCharProc(66), nullptr);  // /b has no procedure
  EXPECT_EQ(t3->GetCharProc(67), nullptr);  // no glyph name
  EXPECT_NE(t3->GetResources(), nullptr);
  EXPECT_TRUE(doc.engine.embedded.empty());
  EXPECT_TRUE(doc.engine.families.empty());
  const char* name = "kept";
  Decode(font.get(), "A", nullptr, nullptr, nullptr, &name);
  EXPECT_STREQ(name, "kept");
}

TEST(PDFType3FontTest, ShortMatrixAndName) {
  FontDoc doc;
  FontPtr font = doc.Make(
      "<< /Subtype /Type3 /Name /F7 /FontMatrix [0.01 0 (x)] "
      "/CharProcs 5 /Resources [1] >>");
  ASSERT_NE(font, nullptr);
  const double expected[6] = {0.01, 0, 0, 1, 0, 0};
  for (int32_t i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(font->fontMatrix[i], expected[i]);
  EXPECT_EQ(font->baseName, "F7");
  auto* t3 = static_cast<PDFType3Font*>(font.get());
  EXPECT_EQ(t3->GetResources(), nullptr);
  EXPECT_EQ(t3->GetCharProc(65), nullptr);
}

// --- Composite fonts ---

std::string Type0(const std::string& encoding, const std::string& descendant,
                  const std::string& extra = "") {
  return "<< /Subtype /Type0 /BaseFont /Gadget " + encoding +
         " /DescendantFonts [<< /Subtype /CIDFontType2 /BaseFont /Gadget " + descendant + " >>] " +
         extra + " >>";
}
const char kGB1[] = "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 5 >>";
const char kJapan1[] = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >>";
const char kIdentity[] = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >>";

TEST(PDFType0FontTest, LoadFailures) {
  const std::string cases[] = {
      Type0("", kGB1),
      Type0("/Encoding 5", kGB1),
      Type0("/Encoding /Identity-H", ""),
      "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /Type1 >>] >>",
      "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>",
      "<< /Subtype /Type0 /Encoding /Identity-H >>",
  };
  for (const std::string& c : cases) {
    FontDoc doc;
    EXPECT_EQ(doc.Make(c), nullptr) << c;
  }
}

TEST(PDFType0FontTest, HorizontalWidths) {
  FontDoc doc;
  FontPtr font = doc.Make(Type0("/Encoding /Identity-H",
                                std::string(kIdentity) + " /DW 800 /W [1 [500 600] 10 20 1000]"));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->IsCIDFont(), 1);
  EXPECT_EQ(font->subtypeCode, SL_FONT_CIDTYPE2);
  EXPECT_EQ(font->encodingName, "Identity-H");
  struct Case {
    const char* bytes;
    double w0;
  };
  const Case cases[] = {{"\x00\x01", 0.5}, {"\x00\x02", 0.6}, {"\x00\x0A", 1.0},
                        {"\x00\x14", 1.0}, {"\x00\x15", 0.8}, {"\x00\x05", 0.8}};
  for (const Case& c : cases) {
    int32_t used = 0;
    SLCharInfo info = Decode(font.get(), std::string(c.bytes, 2), &used);
    EXPECT_EQ(used, 2);
    EXPECT_DOUBLE_EQ(info.w0, c.w0) << static_cast<int>(c.bytes[1]);
    EXPECT_EQ(info.w1y, 0);
  }
  const SLCIDMetrics* metrics = font->GetCIDMetrics();
  ASSERT_NE(metrics, nullptr);
  EXPECT_EQ(metrics->widths.size(), 3u);
}

TEST(PDFType0FontTest, VerticalMetrics) {
  FontDoc doc;
  FontPtr font = doc.Make(Type0(
      "/Encoding /Identity-V",
      std::string(kIdentity) + " /DW 900 /DW2 [800 -1000] /W2 [5 [-900 450 880] 8 9 -500 1 2]"));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetWritingMode(), 1);
  struct Case {
    int32_t cid;
    double w1y, vx, vy;
  };
  const Case cases[] = {{3, -1.0, 0.45, 0.8},
                        {5, -0.9, 0.45, 0.88},
                        {8, -0.5, 0.001, 0.002},
                        {9, -0.5, 0.001, 0.002},
                        {10, -1.0, 0.45, 0.8}};
  for (const Case& c : cases) {
    std::string bytes{static_cast<char>(c.cid >> 8), static_cast<char>(c.cid & 0xFF)};
    SLCharInfo info = Decode(font.get(), bytes);
    EXPECT_EQ(info.w0, 0);
    EXPECT_DOUBLE_EQ(info.w1y, c.w1y) << c.cid;
    EXPECT_DOUBLE_EQ(info.vx, c.vx) << c.cid;
    EXPECT_DOUBLE_EQ(info.vy, c.vy) << c.cid;
  }
}

TEST(PDFType0FontTest, IdentityGB1ThroughTheCIDTable) {
  if (!fonttest::ShippedResources::Present()) GTEST_SKIP() << "no shipped CMaps";
  fonttest::ShippedResources resources;
  FontDoc doc;
  FontPtr font = doc.Make(Type0("/Encoding /Identity-H", kGB1));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->charset, 134);
  std::vector<int32_t> unicode;
  uint32_t glyph = 1;
  SLCharInfo info = Decode(font.get(), "\x11\xCF", nullptr, &unicode, &glyph);  // CID 4559
  EXPECT_EQ(unicode, std::vector<int32_t>{0x4E2D});
  EXPECT_EQ(info.code, 0x11 + 256 * 0xCF);
  EXPECT_EQ(glyph, 4559u);  // no CIDToGIDMap: the Identity CMap's CID
}

TEST(PDFType0FontTest, UnicodeCMapOverridesToUnicode) {
  if (!fonttest::ShippedResources::Present()) GTEST_SKIP() << "no shipped CMaps";
  fonttest::ShippedResources resources;
  FontDoc doc;
  doc.PutStream(7, "<< >>",
                "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                "1 beginbfrange <0000> <FFFF> <0041> endbfrange\n");
  FontPtr font = doc.Make(Type0("/Encoding /UniGB-UCS2-H", kGB1, "/ToUnicode 7 0 R"));
  ASSERT_NE(font, nullptr);
  std::vector<int32_t> unicode;
  int32_t used = 0;
  Decode(font.get(), "\x4E\x2D", &used, &unicode);
  EXPECT_EQ(used, 2);
  EXPECT_EQ(unicode, std::vector<int32_t>{0x4E2D});
}

TEST(PDFType0FontTest, VerticalGBPunctuationForms) {
  if (!fonttest::ShippedResources::Present()) GTEST_SKIP() << "no shipped CMaps";
  fonttest::ShippedResources resources;
  FontDoc doc;
  FontPtr font = doc.Make(Type0("/Encoding /GB-EUC-V", kGB1));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetWritingMode(), 1);
  EXPECT_EQ(Decode(font.get(), "\xA3\xA8").code, 0xA6 + 256 * 0xE0);
  EXPECT_EQ(Decode(font.get(), "\xB0\xA1").code, 0xB0 + 256 * 0xA1);
  // Horizontal text keeps the codes.
  FontDoc horizontal;
  FontPtr h = horizontal.Make(Type0("/Encoding /GB-EUC-H", kGB1));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Decode(h.get(), "\xA3\xA8").code, 0xA3 + 256 * 0xA8);
}

TEST(PDFType0FontTest, VerticalGBPunctuationTable) {
  const std::pair<int32_t, int32_t> forms[] = {
      {0xA3A8, 0xA6E0}, {0xA3A9, 0xA6E1}, {0xA1B2, 0xA6E2}, {0xA1B3, 0xA6E3},
      {0xA1B4, 0xA6E4}, {0xA1B5, 0xA6E5}, {0xA1B6, 0xA6E6}, {0xA1B7, 0xA6E7},
      {0xA1B8, 0xA6E8}, {0xA1B9, 0xA6E9}, {0xA1BA, 0xA6EA}, {0xA1BB, 0xA6EB},
      {0xA1BE, 0xA6EE}, {0xA1BF, 0xA6EF}, {0xA3FB, 0xA6F0}, {0xA3FD, 0xA6F1}};
  auto code = [](int32_t firstHigh) { return (firstHigh >> 8) + 256 * (firstHigh & 0xFF); };
  for (const auto& [from, to] : forms) EXPECT_EQ(VerticalGBPunctuation(code(from)), code(to));
  for (int32_t other : {0xA1BC, 0xA3AA, 0xB0A1, 0})
    EXPECT_EQ(VerticalGBPunctuation(code(other)), code(other));
}

TEST(PDFType0FontTest, CIDToGIDMapStream) {
  FontDoc doc;
  doc.PutStream(5, "<< >>", "ttf");
  doc.PutStream(6, "<< >>", std::string("\x00\x07\x01\x02\x09", 5));
  FontPtr font = doc.Make(
      Type0("/Encoding /Identity-H",
            std::string(kIdentity) + " /CIDToGIDMap 6 0 R /FontDescriptor << /FontFile2 5 0 R >>"));
  ASSERT_NE(font, nullptr);
  auto* f = Composite(font);
  ASSERT_EQ(f->cidToGid.size(), 2u);
  EXPECT_EQ(f->cidToGid[1], 0x0102);
  uint32_t glyph = 0;
  Decode(font.get(), std::string("\x00\x00", 2), nullptr, nullptr, &glyph);
  EXPECT_EQ(glyph, 7u);
  Decode(font.get(), std::string("\x00\x05", 2), nullptr, nullptr, &glyph);
  EXPECT_EQ(glyph, 5u);  // past the map: Identity CMap gives the CID
  ASSERT_FALSE(doc.engine.embedded.empty());
  EXPECT_EQ(doc.engine.embedded[0].kind, 2);
  EXPECT_EQ(doc.engine.embedded[0].encoding, 0);
}

TEST(PDFType0FontTest, CapsOnArrays) {
  FontDoc doc;
  doc.PutStream(5, "<< >>", "ttf");
  doc.PutStream(6, "<< >>", std::string(200000, '\x01'));
  std::string w = "/W [0 [";
  for (int32_t i = 0; i < 70000; ++i) w += "1 ";
  w += "]]";
  FontPtr font = doc.Make(Type0(
      "/Encoding /Identity-H",
      std::string(kIdentity) + w + " /CIDToGIDMap 6 0 R /FontDescriptor << /FontFile2 5 0 R >>"));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(Composite(font)->cidToGid.size(), 65536u);
  EXPECT_EQ(font->GetCIDMetrics()->widths.size(), 65536u);
}

TEST(PDFType0FontTest, Japan1WithoutCollectionFileGivesSpaces) {
  fonttest::TempResources resources("type0_japan1");
  FontDoc doc;
  FontPtr font = doc.Make(Type0("/Encoding /Identity-H", kJapan1));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->charset, 128);
  std::vector<int32_t> unicode;
  int32_t used = 0;
  Decode(font.get(), "\x82\xA0", &used, &unicode);
  EXPECT_EQ(used, 2);
  EXPECT_EQ(unicode, std::vector<int32_t>{32});
}

TEST(PDFType0FontTest, IdentityVJapan1ThroughTheCollectionTable) {
  if (!fonttest::ShippedResources::Present()) GTEST_SKIP() << "no shipped CMaps";
  fonttest::ShippedResources resources;
  FontDoc doc;
  FontPtr font = doc.Make(Type0("/Encoding /Identity-V", std::string(kJapan1) + " /DW 1000"));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetWritingMode(), 1);
  // CIDs 843 and 3284 of a vertical Japanese line: hiragana a, and the kanji of "day".
  const std::pair<const char*, int32_t> cases[] = {{"\x03\x4B", 0x3042}, {"\x0C\xD4", 0x65E5}};
  for (auto [bytes, expected] : cases) {
    std::vector<int32_t> unicode;
    int32_t used = 0;
    SLCharInfo info = Decode(font.get(), std::string(bytes, 2), &used, &unicode);
    EXPECT_EQ(used, 2);
    EXPECT_EQ(unicode, std::vector<int32_t>{expected}) << expected;
    EXPECT_DOUBLE_EQ(info.w0, 0);
    EXPECT_DOUBLE_EQ(info.vx, 0.5);
  }
}

TEST(PDFType0FontTest, EmbeddedCMapStream) {
  FontDoc doc;
  doc.PutStream(8, "<< /Type /CMap /CMapName /Custom-V /WMode 1 >>",
                "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                "1 begincodespacerange <00> <FF> endcodespacerange\n"
                "1 begincidrange <20> <7E> 1 endcidrange\n"
                "endcmap CMapName currentdict /CMap defineresource pop end end\n");
  FontPtr font = doc.Make(Type0("/Encoding 8 0 R", std::string(kIdentity) + " /DW 1000"));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetWritingMode(), 1);
  int32_t used = 0;
  SLCharInfo info = Decode(font.get(), "A", &used);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(info.code, 'A');
  EXPECT_DOUBLE_EQ(info.vx, 0.5);
  EXPECT_DOUBLE_EQ(info.w1y, -1.0);
}

TEST(PDFType0FontTest, UnknownCMapFallsBackToBytes) {
  FontDoc doc;
  FontPtr font = doc.Make(Type0("/Encoding /NoSuchCMap-H", std::string(kIdentity) + " /DW 1000"));
  ASSERT_NE(font, nullptr);
  int32_t used = 0;
  SLCharInfo info = Decode(font.get(), "A\x90", &used);
  EXPECT_EQ(used, 1);
  EXPECT_DOUBLE_EQ(info.w0, 0.5);
  info = Decode(font.get(),
                "\x90"
                "A",
                &used);
  EXPECT_EQ(used, 2);
  EXPECT_DOUBLE_EQ(info.w0, 1.0);
}

}  // namespace

namespace {

TEST(PDFType0FontTest, IdentityWithToUnicode) {
  // Codes the ToUnicode map holds and codes it lacks decode alike but for
  // the Unicode source.
  FontDoc doc;
  doc.PutStream(5, "<< >>", "ttf");
  doc.PutStream(6, "<< >>", std::string("\x00\x00\x00\x09\x00\x08", 6));
  doc.PutStream(7, "<< >>",
                "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                "2 beginbfchar <0001> <0041> <0002> <00660069> endbfchar\n");
  FontPtr font =
      doc.Make(Type0("/Encoding /Identity-H",
                     std::string(kIdentity) + " /DW 700 /W [1 [500 600]] /CIDToGIDMap 6 0 R "
                                              "/FontDescriptor << /FontFile2 5 0 R >>",
                     "/ToUnicode 7 0 R"));
  ASSERT_NE(font, nullptr);
  struct Case {
    const char* bytes;
    int32_t code;
    uint32_t glyph;
    double w0;
    std::vector<int32_t> unicode;
  };
  const Case cases[] = {
      {"\x00\x01", 256, 9, 0.5, {0x41}},
      {"\x00\x02", 512, 8, 0.6, {0x66, 0x69}},
      {"\x01\x00", 1, 256, 0.7, {1}},  // not in the map: code page 0 on the code
  };
  for (const Case& c : cases) {
    int32_t used = 0;
    std::vector<int32_t> unicode;
    uint32_t glyph = 0;
    SLCharInfo info = Decode(font.get(), std::string(c.bytes, 2), &used, &unicode, &glyph);
    EXPECT_EQ(used, 2);
    EXPECT_EQ(info.code, c.code);
    EXPECT_EQ(glyph, c.glyph);
    EXPECT_DOUBLE_EQ(info.w0, c.w0);
    EXPECT_EQ(unicode, c.unicode);
  }
  // One byte left: one byte used.
  int32_t used = 0;
  Decode(font.get(), std::string("\x00", 1), &used);
  EXPECT_EQ(used, 1);
}

}  // namespace

namespace {

TEST(PDFType0FontTest, DocumentsOnTwoThreads) {
  // Two documents make their first composite fonts at once: the vertical
  // forms and the shared CMaps serve both.
  if (!fonttest::ShippedResources::Present()) GTEST_SKIP() << "no shipped CMaps";
  fonttest::ShippedResources resources;
  auto work = [](int32_t* good) {
    for (int32_t i = 0; i < 20; ++i) {
      FontDoc doc;
      FontPtr font = doc.Make(Type0("/Encoding /GB-EUC-V", kGB1));
      if (font != nullptr && Decode(font.get(), "\xA3\xA8").code == 0xA6 + 256 * 0xE0) ++*good;
    }
  };
  int32_t a = 0, b = 0;
  std::thread first(work, &a);
  std::thread second(work, &b);
  first.join();
  second.join();
  EXPECT_EQ(a, 20);
  EXPECT_EQ(b, 20);
}

}  // namespace
