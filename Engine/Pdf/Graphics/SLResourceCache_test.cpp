// Resource scopes, the document cache and the shared image colour tables.
#include "Engine/Pdf/Header/SLResourceCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLFont.h"
#include "Engine/Pdf/Header/SLResources.h"

namespace {

// A document whose page resources name one font by reference twice, the
// same dictionary directly, and a colour space by reference and directly.
class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string resources =
        "<< /Font << /A 5 0 R /B 5 0 R /C << /Type /Font /Subtype /Type1 /BaseFont /Courier >> "
        ">> /ColorSpace << /R 6 0 R /D [/Indexed /DeviceRGB 1 <ff000000ff00>] >> >>";
    ASSERT_TRUE(doc_.OpenBytes(slpage::OnePage(
        "", resources,
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "[/CalRGB << >>]"})));
    auto* dl = static_cast<DLDoc*>(doc_.Get());
    cache_ = dl->GetResourceCache();
    parser_ = dl->GetParser();
    ASSERT_NE(cache_, nullptr);
    OLObject* page = parser_->GetObject(3, 0);
    ASSERT_NE(page, nullptr);
    page_ = static_cast<OLDict*>(page)->Get(pdfname::Resources);
  }
  slpage::Doc doc_;
  SLResourceCache* cache_ = nullptr;
  PDFParser* parser_ = nullptr;
  OLObject* page_ = nullptr;
};

TEST_F(ResourceTest, FontsAreMadeOncePerReferenceAndDictionary) {
  SLResources scope(nullptr, page_, nullptr, cache_, 0);
  SLResources form(nullptr, nullptr, &scope, cache_, 0);
  SLFont* a = scope.GetFont("A");
  SLFont* b = form.GetFont("B");
  SLFont* c1 = scope.GetFont("C");
  SLFont* c2 = form.GetFont("C");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(c1, c2);
  EXPECT_NE(a, c1);
  EXPECT_EQ(scope.GetFont("Missing"), nullptr);
  EXPECT_EQ(cache_->GetFontCount(), 2u);
  EXPECT_EQ(cache_->GetFontRecords().size(), 2u);
  for (SLFont* f : {a, b, c1, c2}) f->Release();
}

TEST_F(ResourceTest, ColourSpacesByReferenceNameAndDirect) {
  SLResources scope(nullptr, page_, nullptr, cache_, 0);
  SLColorSpace* byRef = scope.GetColorSpace("R");
  ASSERT_NE(byRef, nullptr);
  EXPECT_EQ(byRef->GetFamily(), SL_CS_CALRGB);
  EXPECT_EQ(scope.GetColorSpace("R"), byRef);
  SLColorSpace* direct = scope.GetColorSpace("D");
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->GetFamily(), SL_CS_INDEXED);
  // A name no dictionary holds is a device space, the same on every page.
  SLResources other(nullptr, nullptr, nullptr, cache_, 0);
  SLColorSpace* rgb = scope.GetColorSpace("DeviceRGB");
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(other.GetColorSpace("DeviceRGB"), rgb);
  EXPECT_EQ(scope.GetColorSpace("NoSuchSpace"), nullptr);
  OLRef ref(6, 0);
  EXPECT_EQ(scope.ResolveColorSpace(&ref), byRef);
  EXPECT_EQ(scope.GetGraphics(SL_RES_XOBJECT, "Im1", 1), nullptr);
}

TEST(ResourceScope, WhatAScopeLoadsItKeeps) {
  const std::string shading =
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 "
      "/Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>";
  const std::string tiling = "/PatternType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 ";
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(slpage::OnePage(
      "",
      "<< /XObject << /Im 5 0 R /Fm 6 0 R /Bad 7 0 R >> /Pattern << /C 8 0 R /U 9 0 R >> "
      "/Shading << /Sh " + shading + " >> >>",
      {slpage::StreamObject(std::string(4, '\0'),
                            "/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8"),
       slpage::StreamObject("", "/Subtype /Form /BBox [0 0 1 1]"),
       slpage::StreamObject("", "/Subtype /Image /Width 2 /Height 2"),
       slpage::StreamObject("0 0 1 1 re f", tiling + "/PaintType 1"),
       slpage::StreamObject("0 0 1 1 re f", tiling + "/PaintType 2")})));
  auto* dl = static_cast<DLDoc*>(doc.Get());
  OLObject* page = dl->GetParser()->GetObject(3, 0);
  ASSERT_NE(page, nullptr);
  OLObject* resources = static_cast<OLDict*>(page)->Get(pdfname::Resources);
  SLResources scope(nullptr, resources, nullptr, dl->GetResourceCache(), 0);
  SLResources child(nullptr, nullptr, &scope, dl->GetResourceCache(), 0);
  struct Case {
    int32_t category;
    const char* name;
    bool shared;  // a second lookup gives the same object
  } cases[] = {
      {SL_RES_XOBJECT, "Im", true}, {SL_RES_XOBJECT, "Fm", true}, {SL_RES_PATTERN, "C", true},
      {SL_RES_PATTERN, "U", false},  // its cell takes the colour of each use
      {SL_RES_SHADING, "Sh", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ISLGraphics* first = scope.GetGraphics(c.category, c.name, 1);
    ASSERT_NE(first, nullptr);
    ISLGraphics* again = scope.GetGraphics(c.category, c.name, 1);
    EXPECT_EQ(first == again, c.shared);
    // A scope opened from this one keeps objects of its own.
    ISLGraphics* nested = child.GetGraphics(c.category, c.name, 1);
    ASSERT_NE(nested, nullptr);
    EXPECT_NE(nested, first);
    for (ISLGraphics* g : {first, again, nested}) ISLGraphics::Release(g);
    // What remains is the scope's own reference.
    if (c.shared) {
      EXPECT_EQ(first->GetRefCount(), 1);
    }
  }
  // A failed load keeps nothing and fails again; other categories are none.
  EXPECT_EQ(scope.GetGraphics(SL_RES_XOBJECT, "Bad", 2), nullptr);
  EXPECT_EQ(scope.GetGraphics(SL_RES_XOBJECT, "Bad", 2), nullptr);
  EXPECT_EQ(scope.GetGraphics(SL_RES_FONT, "Im", 1), nullptr);
  EXPECT_EQ(scope.GetGraphics(SL_RES_XOBJECT, nullptr, 1), nullptr);
}

// Colour tables over spaces made here; each test's document key is its own.
class ColorTableTest : public ::testing::Test {
 protected:
  void TearDown() override { SLImageCache::Clear(this); }
  SLDeviceGrayColorSpace gray_;
  SLDeviceRGBColorSpace rgb_;
};

OLArray* Numbers(std::initializer_list<double> values) {
  auto* array = new OLArray;
  for (double v : values) array->Push(new OLDouble(v));
  return array;
}

TEST_F(ColorTableTest, DecodeArraysAndDepths) {
  SLImageColorTable* plain = SLImageColorTable::Acquire(this, nullptr, 1, nullptr, &gray_);
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(plain->table.size(), 2u);
  EXPECT_EQ(plain->table[0], 0);
  EXPECT_EQ(plain->table[1], 1);
  EXPECT_EQ(SLImageColorTable::Acquire(this, nullptr, 1, nullptr, &gray_), plain);
  // Three numbers for one component: the first two count.
  std::unique_ptr<OLArray> three(Numbers({1, 0, 7}));
  SLImageColorTable* inverted = SLImageColorTable::Acquire(this, nullptr, 1, three.get(), &gray_);
  ASSERT_NE(inverted, nullptr);
  EXPECT_EQ(inverted->table[0], 1);
  EXPECT_EQ(inverted->table[1], 0);
  std::unique_ptr<OLArray> four(Numbers({0, 1, 0, 1}));
  EXPECT_EQ(SLImageColorTable::Acquire(this, nullptr, 1, four.get(), &gray_), nullptr);
  for (int32_t depth : {0, 3, 5, 12, 32}) {
    EXPECT_EQ(SLImageColorTable::Acquire(this, nullptr, depth, nullptr, &gray_), nullptr) << depth;
  }
  SLImageColorTable* deep = SLImageColorTable::Acquire(this, nullptr, 16, nullptr, &rgb_);
  ASSERT_NE(deep, nullptr);
  // 16-bit samples are read by their high byte.
  EXPECT_EQ(deep->table.size(), 256u * 3);
}

TEST_F(ColorTableTest, ColourKeysAndTheFreeColour) {
  OLDict dict(nullptr, 0, -1, -1);
  dict.Set(pdfname::Mask, Numbers({0, 0}));
  SLImageColorTable* keyed = SLImageColorTable::Acquire(this, &dict, 1, nullptr, &gray_);
  ASSERT_NE(keyed, nullptr);
  EXPECT_TRUE(keyed->colorKeyPresent);
  ASSERT_TRUE(keyed->freeKeyFound);
  // Byte values 0 and 255 are used: 1 is free, in the red channel.
  EXPECT_DOUBLE_EQ(keyed->freeKeyColor[0], 1 / 255.0);
  double rgb[3];
  const int32_t zero = 0, one = 1;
  SLImageColorTable::SampleToRGB(keyed, &zero, rgb, true);
  EXPECT_DOUBLE_EQ(rgb[0], 1 / 255.0);
  EXPECT_EQ(rgb[1], 0);
  SLImageColorTable::SampleToRGB(keyed, &one, rgb, true);
  EXPECT_EQ(rgb[0], 1);
  EXPECT_EQ(rgb[2], 1);
  // Keyed and unkeyed images do not share; a key of the wrong length is
  // ignored.
  EXPECT_NE(SLImageColorTable::Acquire(this, nullptr, 1, nullptr, &gray_), keyed);
  OLDict odd(nullptr, 0, -1, -1);
  odd.Set(pdfname::Mask, Numbers({0, 0, 1}));
  SLImageColorTable* ignored = SLImageColorTable::Acquire(this, &odd, 1, nullptr, &gray_);
  ASSERT_NE(ignored, nullptr);
  EXPECT_FALSE(ignored->colorKeyPresent);
}

TEST_F(ColorTableTest, ADocumentsCloseDropsOnlyItsTables) {
  int otherDocument = 0;
  SLImageColorTable* mine = SLImageColorTable::Acquire(this, nullptr, 8, nullptr, &gray_);
  SLImageColorTable* theirs =
      SLImageColorTable::Acquire(&otherDocument, nullptr, 8, nullptr, &gray_);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  EXPECT_NE(mine, theirs);
  const size_t before = SLImageCache::GetCount();
  SLImageCache::Clear(this);
  EXPECT_EQ(SLImageCache::GetCount(), before - 1);
  // The other document's table still converts.
  double rgb[3];
  const int32_t sample = 255;
  SLImageColorTable::SampleToRGB(theirs, &sample, rgb, true);
  EXPECT_EQ(rgb[1], 1);
  SLImageCache::Clear(&otherDocument);
}

}  // namespace
