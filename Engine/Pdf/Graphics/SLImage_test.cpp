#include "Engine/Pdf/Header/SLImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "Engine/Pdf/Graphics/SLColorTestUtil.h"
#include "Engine/Pdf/Header/SLDisplayList.h"
#include "Engine/Pdf/Header/SLResourceCache.h"
#include "Engine/Pdf/Header/SLResources.h"

namespace {

class SLImageTest : public ::testing::Test {
 protected:
  SLImageTest() : resources_(nullptr, nullptr, nullptr, nullptr, 0) {}
  ~SLImageTest() override {
    for (SLImage* i : images_) ISLGraphics::Release(i);
  }

  SLImage* Image(OLStream* stream) {
    auto* image = static_cast<SLImage*>(ISLGraphics::Create(SL_IMAGE));
    ISLGraphics::Retain(image);
    images_.push_back(image);
    image->SetResources(&resources_);
    image->Init(stream, nullptr, true, false);
    return image;
  }
  SLImage* Decoded(const std::string& dict, const std::string& data, bool* ok) {
    SLImage* image = Image(doc_.Stream(dict, data));
    *ok = image->Load(SL_IMAGE_DECODE, -1, -1);
    return image;
  }

  DIBInfo Info(const uint8_t* header) {
    DIBInfo info;
    EXPECT_TRUE(DIBReadInfo(header, &info));
    return info;
  }

  cstest::Doc doc_;
  SLResources resources_;
  std::vector<SLImage*> images_;
};

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST_F(SLImageTest, RoutesAndPixelFormats) {
  struct Case {
    const char* name;
    std::string dict;
    std::string data;
    int bits;
    bool pending;
    int entries;
  } cases[] = {
      {"rgb fast", "<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
       Bytes({10, 20, 30, 40, 50, 60}), 32, false, 0},
      {"rgb decode", "<< /W 2 /H 1 /CS /RGB /BPC 8 /Decode [1 0 1 0 1 0] >>",
       Bytes({10, 20, 30, 40, 50, 60}), 32, true, 0},
      {"grey 2", "<< /Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 2 >>",
       Bytes({0x1B}), 32, true, 0},
      {"grey 4", "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4 >>",
       Bytes({0x0F}), 4, false, 16},
      {"grey 1", "<< /Width 8 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
       Bytes({0xAA}), 1, false, 2},
      {"grey 16", "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16 >>",
       Bytes({0x80, 0x01}), 32, true, 0},
      {"cmyk", "<< /Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8 >>",
       Bytes({0, 0, 0, 255}), 32, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    SLImage* image = Decoded(c.dict, c.data, &ok);
    ASSERT_TRUE(ok);
    const DIBInfo info = Info(image->GetBitmapHeader());
    EXPECT_EQ(info.bitCount, c.bits);
    EXPECT_EQ(image->HasPendingSamples() == 1.0, c.pending);
    if (c.entries > 0) {
      EXPECT_EQ(info.paletteEntries, c.entries);
    }
  }
}

TEST_F(SLImageTest, ConvertedPixels) {
  bool ok = false;
  SLImage* fast = Decoded("<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                          Bytes({10, 20, 30, 40, 50, 60}), &ok);
  ASSERT_TRUE(ok);
  const uint8_t wantFast[8] = {30, 20, 10, 255, 60, 50, 40, 255};
  EXPECT_EQ(std::memcmp(fast->GetBitmapPixels(), wantFast, 8), 0);

  SLImage* inverted = Decoded("<< /W 2 /H 1 /CS /RGB /BPC 8 /Decode [1 0 1 0 1 0] >>",
                              Bytes({0, 0, 0, 255, 255, 255}), &ok);
  ASSERT_TRUE(ok);
  inverted->ConvertAtFullSize();
  EXPECT_EQ(inverted->HasPendingSamples(), 0.0);
  const uint8_t wantInv[8] = {255, 255, 255, 255, 0, 0, 0, 255};
  EXPECT_EQ(std::memcmp(inverted->GetBitmapPixels(), wantInv, 8), 0);

  // 4-bit grey keeps its nibbles with a 16-level palette.
  SLImage* grey4 = Decoded("<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4 >>",
                           Bytes({0x0F}), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(grey4->GetBitmapPixels()[0], 0x0F);
  EXPECT_EQ(DIBPalette(grey4->GetBitmapHeader())[4 * 15], 255);
  EXPECT_EQ(DIBPalette(grey4->GetBitmapHeader())[4 * 5], 85);

  // 16-bit samples keep their high byte.
  SLImage* grey16 = Decoded("<< /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16 >>",
                            Bytes({0x80, 0x01}), &ok);
  ASSERT_TRUE(ok);
  grey16->ConvertAtFullSize();
  EXPECT_EQ(grey16->GetBitmapPixels()[0], 128);
}

TEST_F(SLImageTest, PendingConversionReducesOnlyBelowHalfBothWays) {
  std::string data(3 * 100 * 100, '\x40');
  struct Case {
    double w, h;
    int outW, outH;
  } cases[] = {{40, 40, 40, 40}, {40, 60, 100, 100}, {100, 100, 100, 100}};
  for (const Case& c : cases) {
    bool ok = false;
    SLImage* image = Decoded(
        "<< /Width 100 /Height 100 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        "/Decode [1 0 1 0 1 0] >>",
        data, &ok);
    ASSERT_TRUE(ok);
    image->ConvertPending(c.w, c.h);
    const DIBInfo info = Info(image->GetBitmapHeader());
    EXPECT_EQ(info.width, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(info.height, c.outH);
    EXPECT_EQ(image->GetBitmapPixels()[0], 255 - 0x40);
    // A reduced conversion can still be redone larger.
    EXPECT_EQ(image->HasPendingSamples() == 1.0, c.outW < 100);
  }
}

TEST_F(SLImageTest, ImageMasks) {
  bool ok = false;
  SLImage* plain = Decoded("<< /Width 8 /Height 2 /ImageMask true >>", Bytes({0xF0, 0x0F}), &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(plain->IsImageMask());
  EXPECT_EQ(plain->GetMaskKind(), SL_MASK_IMAGEMASK);
  EXPECT_EQ(Info(plain->GetBitmapHeader()).bitCount, 1);
  EXPECT_EQ(plain->GetBitmapPixels()[4], 0x0F);
  EXPECT_EQ(DIBPalette(plain->GetBitmapHeader())[0], 0);

  SLImage* inverted =
      Decoded("<< /Width 8 /Height 1 /ImageMask true /Decode [1 0] >>", Bytes({0xF0}), &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(inverted->IsInverted());
  EXPECT_EQ(DIBPalette(inverted->GetBitmapHeader())[0], 255);
  EXPECT_EQ(DIBPalette(inverted->GetBitmapHeader())[4], 0);

  Decoded("<< /Width 8 /Height 1 /ImageMask true /BitsPerComponent 8 >>", Bytes({0}), &ok);
  EXPECT_FALSE(ok);
  Decoded("<< /Width 8 /Height 1 /ImageMask 1 >>", Bytes({0}), &ok);
  EXPECT_FALSE(ok);
}

TEST_F(SLImageTest, ColourKeys) {
  bool ok = false;
  SLImage* rgb = Decoded(
      "<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 10 0 10 0 10] >>",
      Bytes({5, 5, 5, 5, 5, 200}), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(rgb->GetMaskKind(), SL_MASK_COLORKEY);
  EXPECT_EQ(rgb->HasPendingSamples(), 0.0);
  const uint8_t* px = rgb->GetBitmapPixels();
  EXPECT_EQ(px[3], 0);    // keyed out
  EXPECT_EQ(px[7], 255);  // kept
  EXPECT_EQ(px[4], 200);
  EXPECT_EQ(rgb->GetKeyHigh()[0], 10);

  // A keyed Indexed image is 32-bit, not a palette bitmap.
  SLImage* indexed = Decoded(
      "<< /Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] "
      "/BitsPerComponent 8 /Mask [1 1] >>",
      Bytes({0, 1}), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Info(indexed->GetBitmapHeader()).bitCount, 32);
  indexed->ConvertAtFullSize();
  EXPECT_EQ(indexed->GetBitmapPixels()[2], 255);  // red kept
  EXPECT_EQ(indexed->GetBitmapPixels()[7], 0);    // green keyed
}

TEST_F(SLImageTest, IndexedPaletteCoversEverySample) {
  bool ok = false;
  SLImage* image = Decoded(
      "<< /Width 4 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] "
      "/BitsPerComponent 8 >>",
      Bytes({0, 1, 2, 255}), &ok);
  ASSERT_TRUE(ok);
  const DIBInfo info = Info(image->GetBitmapHeader());
  EXPECT_EQ(info.bitCount, 8);
  EXPECT_EQ(info.paletteEntries, 256);
  const uint8_t* pal = DIBPalette(image->GetBitmapHeader());
  EXPECT_EQ(pal[2], 255);            // entry 0 red
  EXPECT_EQ(pal[4 + 1], 255);        // entry 1 green
  EXPECT_EQ(pal[4 * 255 + 1], 255);  // past hival: the last colour
  EXPECT_EQ(pal[4 * 255 + 2], 0);
}

TEST_F(SLImageTest, ColourTableIsSharedAndLeavesWithTheImage) {
  const size_t before = SLImageCache::GetCount();
  bool ok = false;
  {
    auto* image = static_cast<SLImage*>(ISLGraphics::Create(SL_IMAGE));
    ISLGraphics::Retain(image);
    image->SetResources(&resources_);
    image->Init(doc_.Stream("<< /W 2 /H 1 /CS /RGB /BPC 8 /Decode [1 0 1 0 1 0] >>",
                            Bytes({0, 0, 0, 255, 255, 255})),
                nullptr, true, false);
    ok = image->Load(SL_IMAGE_DECODE, -1, -1);
    EXPECT_TRUE(ok);
    // A second load finds the same table.
    EXPECT_TRUE(image->Load(SL_IMAGE_DECODE, -1, -1));
    EXPECT_EQ(SLImageCache::GetCount(), before + 1);
    ISLGraphics::Release(image);
  }
  // The table keys the image's own colour space: it must not outlive it.
  EXPECT_EQ(SLImageCache::GetCount(), before);

  // An Indexed /Decode [1 0] turns index 0 into the last entry.
  SLImage* indexed = Decoded(
      "<< /Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] "
      "/BitsPerComponent 1 /Decode [1 0] >>",
      Bytes({0x40}), &ok);
  ASSERT_TRUE(ok);
  const uint8_t* pal = DIBPalette(indexed->GetBitmapHeader());
  EXPECT_EQ(pal[1], 255);  // sample 0: entry 1, green
  EXPECT_EQ(pal[2], 0);
  EXPECT_EQ(pal[4 + 2], 255);  // sample 1: entry 0, red
}

TEST_F(SLImageTest, ImageInfoConvertsAndBorrowsTheBitmaps) {
  bool ok = false;
  SLMatrix ctm;
  ctm.a = 40, ctm.d = 20, ctm.e = 10, ctm.f = 5;
  // Waiting 2-bit samples are converted first; 32-bit pixels have no palette.
  SLImage* grey2 = Decoded("<< /Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 2 >>",
                           Bytes({0x1B}), &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(grey2->HasPendingSamples(), 1.0);
  SLImageInfo info;
  ASSERT_TRUE(grey2->FillImageInfo(&info, &ctm));
  EXPECT_EQ(grey2->HasPendingSamples(), 0.0);
  EXPECT_EQ(info.bitmap, grey2->GetBitmapHeader());
  EXPECT_EQ(info.palette, nullptr);
  EXPECT_EQ(info.maskBitmap, nullptr);
  EXPECT_EQ(info.box.x1 - info.box.x0, 40);
  EXPECT_EQ(std::fabs(info.box.y1 - info.box.y0), 20);

  doc_.PutStream(31, "<< /Width 8 /Height 1 /ImageMask true /BitsPerComponent 1 >>", Bytes({0x0F}));
  SLImage* masked = Decoded(
      "<< /Width 8 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Mask 31 0 R >>",
      Bytes({0xAA}), &ok);
  ASSERT_TRUE(ok);
  SLImageInfo withMask;
  ASSERT_TRUE(masked->FillImageInfo(&withMask, &ctm));
  EXPECT_EQ(withMask.palette, DIBPalette(masked->GetBitmapHeader()));
  EXPECT_EQ(withMask.maskBitmap, masked->GetMaskHeader());
  EXPECT_NE(withMask.maskPalette, nullptr);
  EXPECT_FALSE(masked->FillImageInfo(&withMask, nullptr));
}

TEST_F(SLImageTest, FailuresAndHostileSizes) {
  struct Case {
    const char* name;
    std::string dict;
  } cases[] = {
      {"two-number decode", "<< /Width 1 /Height 1 /ColorSpace /DeviceRGB /Decode [0 1] >>"},
      {"no colour space", "<< /Width 1 /Height 1 /BitsPerComponent 8 >>"},
      {"no width", "<< /Height 1 /ColorSpace /DeviceGray >>"},
      {"width a name", "<< /Width /Ten /Height 1 /ColorSpace /DeviceGray >>"},
      {"65536 square", "<< /Width 65536 /Height 65536 /ColorSpace /DeviceGray >>"},
      {"2^31 by 2", "<< /Width 2147483648 /Height 2 /ColorSpace /DeviceGray >>"},
      {"2^31-1 by 2", "<< /Width 2147483647 /Height 2 /ColorSpace /DeviceRGB >>"},
      {"negative", "<< /Width -4 /Height 2 /ColorSpace /DeviceGray >>"},
      {"depth 3", "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 3 >>"},
  };
  for (const Case& c : cases) {
    bool ok = true;
    SLImage* image = Decoded(c.dict, Bytes({1, 2, 3}), &ok);
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(image->GetBitmapPixels(), nullptr) << c.name;
  }
}

TEST_F(SLImageTest, ShortDataLeavesMissingRowsZero) {
  bool ok = false;
  SLImage* image = Decoded("<< /Width 2 /Height 3 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                           Bytes({1, 2, 3, 4, 5, 6, 7}), &ok);
  ASSERT_TRUE(ok);
  const uint8_t* px = image->GetBitmapPixels();
  EXPECT_EQ(px[0], 3);
  for (int i = 8; i < 24; ++i) EXPECT_EQ(px[i], 0) << i;
}

TEST_F(SLImageTest, SoftMasksAndStencilMasks) {
  doc_.PutStream(7, "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                 Bytes({0, 255}));
  bool ok = false;
  SLImage* soft =
      Decoded("<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 7 0 R >>",
              Bytes({9, 9}), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(soft->GetMaskKind(), SL_MASK_SOFT);
  EXPECT_TRUE(soft->IsShared());
  ASSERT_NE(soft->GetMaskPixels(), nullptr);
  EXPECT_EQ(soft->GetMaskPixels()[1], 255);

  // A soft mask naming itself, and two naming each other, end.
  doc_.PutStream(8, "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /SMask 8 0 R >>", Bytes({1}));
  doc_.PutStream(9, "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /SMask 10 0 R >>", Bytes({1}));
  doc_.PutStream(10, "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /SMask 9 0 R >>", Bytes({1}));
  for (int n : {8, 9}) {
    SLImage* image = Image(static_cast<OLStream*>(doc_.Get(n)));
    EXPECT_TRUE(image->Load(SL_IMAGE_DECODE, -1, -1)) << n;
  }

  doc_.PutStream(11, "<< /Width 8 /Height 1 /ImageMask true /BitsPerComponent 1 /Decode [1 0] >>",
                 Bytes({0x0F}));
  SLImage* stencil =
      Decoded("<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask 11 0 R >>",
              Bytes({1, 2, 3, 4, 5, 6}), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(stencil->GetMaskKind(), SL_MASK_STENCIL);
  EXPECT_FALSE(stencil->IsShared());
  EXPECT_EQ(Info(stencil->GetMaskHeader()).width, 8);
  EXPECT_EQ(stencil->GetMaskPixels()[0], 0x0F);
  // A stencil without a depth is ignored: the image draws unmasked.
  doc_.PutStream(12, "<< /Width 8 /Height 1 >>", Bytes({0x0F}));
  SLImage* unmasked =
      Decoded("<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask 12 0 R >>",
              Bytes({1, 2, 3, 4, 5, 6}), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(unmasked->GetMaskKind(), SL_MASK_NONE);
  // An image mask may leave its depth out.
  doc_.PutStream(13, "<< /Width 8 /Height 1 /ImageMask true >>", Bytes({0xF0}));
  SLImage* implied =
      Decoded("<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask 13 0 R >>",
              Bytes({1, 2, 3, 4, 5, 6}), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(implied->GetMaskKind(), SL_MASK_STENCIL);
  EXPECT_EQ(implied->GetMaskPixels()[0], 0xF0);
}

TEST_F(SLImageTest, LoadCycle) {
  SLImage* image = Image(doc_.Stream(
      "<< /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", std::string(8, 'x')));
  EXPECT_TRUE(image->Load(SL_IMAGE_SIZE_ONLY, -1, -1));
  EXPECT_EQ(image->GetStatus(), 1);
  EXPECT_EQ(image->GetWidth(), 4);
  EXPECT_EQ(image->GetDecodeCount(), 0);
  EXPECT_TRUE(image->Load(SL_IMAGE_DECODE, 2, 1));
  EXPECT_TRUE(image->Load(SL_IMAGE_DECODE, 4, 2));
  EXPECT_EQ(image->GetDecodeCount(), 1);
  EXPECT_EQ(image->GetStatus(), 2);
  EXPECT_EQ(image->GetDecodedBits(), 8);
  image->FreeDecoded();
  EXPECT_EQ(image->GetStatus(), 1);
  EXPECT_EQ(image->GetBitmapHeader(), nullptr);
  EXPECT_TRUE(image->Load(SL_IMAGE_DECODE, -1, -1));
  EXPECT_EQ(image->GetDecodeCount(), 2);

  // Without a resource scope nothing loads.
  auto* bare = static_cast<SLImage*>(ISLGraphics::Create(SL_IMAGE));
  bare->Init(doc_.Stream("<< /Width 1 /Height 1 >>", "x"), nullptr, true, false);
  EXPECT_FALSE(bare->Load(SL_IMAGE_SIZE_ONLY, -1, -1));
  ISLGraphics::Destroy(bare);
}

TEST_F(SLImageTest, UprightCopyAndCompare) {
  bool ok = false;
  SLImage* a = Decoded("<< /Width 1 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                       Bytes({1, 1, 1, 2, 2, 2}), &ok);
  ASSERT_TRUE(ok);
  const uint8_t* h = nullptr;
  const uint8_t* p = nullptr;
  ASSERT_TRUE(a->GetUprightCopy(&h, &p));
  EXPECT_EQ(Info(h).height, 2);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(p[4], 1);
  SLImage* b = Decoded("<< /Width 1 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                       Bytes({1, 1, 1, 3, 3, 3}), &ok);
  SLImage* grey = Decoded("<< /Width 1 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                          Bytes({1, 1}), &ok);
  EXPECT_TRUE(SLImage::Compare(a, b));
  EXPECT_FALSE(SLImage::Compare(b, a));
  EXPECT_FALSE(SLImage::Compare(a, a));
  // A longer header (with a palette) orders first.
  EXPECT_TRUE(SLImage::Compare(grey, a));
}

}  // namespace

namespace {

// The display list can outlive the pass's resource scope: a named colour
// space is taken at the first load, and the decode later needs no scope.
TEST(SLImageScope, DecodesAfterItsScopeHasEnded) {
  cstest::Doc doc;
  OLObject* resources =
      doc.Read("<< /ColorSpace << /P [/Indexed /DeviceRGB 1 <FF000000FF00>] >> >>");
  auto scope = std::make_unique<SLResources>(nullptr, resources, nullptr, nullptr, 0);
  auto* image = static_cast<SLImage*>(ISLGraphics::Create(SL_IMAGE));
  ISLGraphics::Retain(image);
  image->SetResources(scope.get());
  image->Init(doc.Stream("<< /Width 2 /Height 1 /ColorSpace /P /BitsPerComponent 8 >>",
                         std::string("\x00\x01", 2)),
              nullptr, false, false);
  ASSERT_TRUE(image->Load(SL_IMAGE_SIZE_ONLY, -1, -1));
  scope.reset();
  ASSERT_TRUE(image->Load(SL_IMAGE_DECODE, -1, -1));
  EXPECT_EQ(DIBPalette(image->GetBitmapHeader())[2], 255);
  ISLGraphics::Release(image);
}

}  // namespace
