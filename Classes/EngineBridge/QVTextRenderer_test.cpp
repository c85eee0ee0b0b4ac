#include "Classes/EngineBridge/Header/QVTextRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "Classes/EngineBridge/BridgeTestUtil.h"
#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

using bridge_test::ns;

constexpr char kLatin[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kAsian[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Keeps what the renderer hands over while drawing.
class Recorder : public QVTextRendererDelegate {
 public:
  void textRenderer_didDrawText_charactersInfo_width_height(const Ref<QVTextRenderer>&,
                                                            const uint8_t* pixels,
                                                            const Ref<NSArray>& characters,
                                                            uint64_t width,
                                                            uint64_t height) override {
    ++calls;
    w = width;
    h = height;
    words.assign(reinterpret_cast<const uint32_t*>(pixels),
                 reinterpret_cast<const uint32_t*>(pixels) + width * height);
    infos.clear();
    for (NSUInteger i = 0; i < characters->count(); ++i)
      infos.push_back(std::static_pointer_cast<CharacterInfo>(characters->objectAtIndex(i)));
  }
  int calls = 0;
  uint64_t w = 0, h = 0;
  std::vector<uint32_t> words;
  std::vector<Ref<CharacterInfo>> infos;
};

class TextRenderer : public bridge_test::EnginesTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kLatin) || !std::filesystem::exists(kAsian))
      GTEST_SKIP() << "fonts-dejavu-core or fonts-wqy-microhei missing";
    EnginesTest::SetUp();
    UIGraphicsSetMainScreenScale(2);
    r = QVTextRenderer::alloc()->init();
    r->setFontFilenameLatin(ns(kLatin));
    r->setFontFilenameAsian(ns(kAsian));
    r->setPageWidth(100);
  }
  void TearDown() override {
    UIGraphicsSetMainScreenScale(2);
    if (r) EnginesTest::TearDown();
  }
  static CGSize pixels(const Ref<UIImage>& image) {
    if (!image) return CGSizeZero;
    return CGSizeMake(CGImageGetWidth(image->CGImage()), CGImageGetHeight(image->CGImage()));
  }
  Ref<QVTextRenderer> r;
};

TEST_F(TextRenderer, Defaults) {
  const Ref<QVTextRenderer> d = QVTextRenderer::alloc()->init();
  EXPECT_EQ(d->fontFilenameLatin(), nullptr);
  EXPECT_EQ(d->fontFilenameAsian(), nullptr);
  EXPECT_EQ(d->fontSize(), 17.0);
  EXPECT_EQ(d->lineGap(), 1.0);
  EXPECT_EQ(d->paraSpacing(), 0);
  EXPECT_EQ(d->tabStop(), 0);
  EXPECT_EQ(d->firstLineIndent(), 0);
  EXPECT_EQ(d->pageWidth(), 0);
  EXPECT_EQ(d->maxPageHeight(), 0);
  EXPECT_EQ(d->maxLineCount(), 0u);
  EXPECT_EQ(d->margins(), UIEdgeInsetsZero);
  CGFloat red, green, blue, alpha;
  ASSERT_TRUE(d->textColor()->getRed_green_blue_alpha(&red, &green, &blue, &alpha));
  EXPECT_EQ(std::vector<CGFloat>({red, green, blue, alpha}), std::vector<CGFloat>({0, 0, 0, 1}));
  ASSERT_TRUE(d->backgroundColor()->getRed_green_blue_alpha(&red, &green, &blue, &alpha));
  EXPECT_EQ(std::vector<CGFloat>({red, green, blue, alpha}), std::vector<CGFloat>({1, 1, 1, 0}));
  // Without fonts nothing is laid out.
  EXPECT_EQ(d->measureText(ns("abc")), CGSizeZero);
  EXPECT_EQ(d->drawText_fitToSize(ns("abc"), false), nullptr);
}

TEST_F(TextRenderer, MeasuresInPoints) {
  // Scale 2: a 100-point box is 200 pixels wide and measures 100 points.
  const Ref<NSString> two = ns("A first line of text that wraps onto a second line.");
  CGSize m = CGSizeMake(-1, -1);
  EXPECT_EQ(r->drawText_fitToSize_scale_measureSize(two, false, 2, &m), nullptr);
  EXPECT_EQ(m.width, 100);
  EXPECT_GT(m.height, 0);
  const CGSize drawn = pixels(r->drawText_fitToSize_scale(two, false, 2));
  EXPECT_EQ(drawn.width, 200);
  EXPECT_EQ(drawn.height, m.height * 2);
  EXPECT_EQ(r->measureText(two), m) << "measureText uses the main screen's scale (2)";

  // An empty or nil text measures zero; a caller's size is left as it was.
  EXPECT_EQ(r->measureText(ns("")), CGSizeZero);
  EXPECT_EQ(r->measureText(nullptr), CGSizeZero);
  CGSize kept = CGSizeMake(7, 9);
  r->drawText_fitToSize_scale_measureSize(ns(""), false, 2, &kept);
  EXPECT_EQ(kept, CGSizeMake(7, 9));
  EXPECT_EQ(r->drawText_fitToSize(ns(""), false), nullptr);
}

TEST_F(TextRenderer, FitNarrowsOnlyOneLine) {
  r->setMargins(UIEdgeInsetsMake(3, 4, 5, 6));
  struct Case {
    const char* text;
    bool fit;
    bool narrow;
  } cases[] = {
      {"Hi 你好", true, true},
      {"Hi 你好", false, false},
      {"A first line of text that wraps onto a second line.", true, false},
  };
  for (const Case& c : cases) {
    const CGSize px = pixels(r->drawText_fitToSize(ns(c.text), c.fit));
    ASSERT_GT(px.width, 0) << c.text;
    if (c.narrow) {
      EXPECT_LT(px.width, 100) << c.text;
      EXPECT_GT(px.width, 6 + 20) << c.text;
    } else {
      EXPECT_EQ(px.width, 100) << c.text << " fit " << c.fit;
    }
  }
  // Heights include both margins.
  CGSize one;
  r->drawText_fitToSize_scale_measureSize(ns("Hi"), false, 1, &one);
  r->setMargins(UIEdgeInsetsZero);
  CGSize bare;
  r->drawText_fitToSize_scale_measureSize(ns("Hi"), false, 1, &bare);
  EXPECT_EQ(one.height, bare.height + 8);
}

TEST_F(TextRenderer, LineAndHeightLimits) {
  const Ref<NSString> many = ns(
      "Many words make many lines in a narrow box: one two three four five six seven eight nine "
      "ten eleven twelve thirteen fourteen.");
  const auto height = [&](double maxHeight, uint64_t maxLines) {
    r->setMaxPageHeight(maxHeight);
    r->setMaxLineCount(maxLines);
    CGSize m = CGSizeZero;
    r->drawText_fitToSize_scale_measureSize(many, false, 1, &m);
    return m.height;
  };
  const double full = height(0, 0);
  const double twoLines = height(0, 2);
  const double oneLine = height(0, 1);
  EXPECT_GT(full, twoLines);
  EXPECT_GT(twoLines, oneLine);
  EXPECT_GT(oneLine, 0);
  // The line limit wins whatever the height limit is.
  EXPECT_EQ(height(1, 2), twoLines);
  EXPECT_EQ(height(10000, 2), twoLines);
  // A height limit of two lines' room cuts the text.
  EXPECT_LE(height(twoLines + 1, 0), twoLines + 1);
  EXPECT_EQ(height(1000000, 0), full);
}

TEST_F(TextRenderer, DelegateSeesScreenScaleBoxesAndPremultipliedPixels) {
  const auto rec = std::make_shared<Recorder>();
  r->setDelegate(rec);
  UIGraphicsSetMainScreenScale(3);
  const Ref<UIImage> image = r->drawText_fitToSize_scale(ns("Ink 墨"), false, 1);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(rec->calls, 1);
  EXPECT_EQ(rec->w, 100u);
  EXPECT_EQ(static_cast<double>(rec->h), pixels(image).height);
  ASSERT_EQ(rec->infos.size(), 5u);
  for (size_t i = 0; i < rec->infos.size(); ++i) EXPECT_EQ(rec->infos[i]->index(), int64_t(i));
  // Boxes come in points of the main screen (3), not the drawing's scale (1).
  const CGRect last = rec->infos.back()->characterBounds();
  EXPECT_GT(last.size.width, 0);
  EXPECT_LT(CGRectGetMaxX(last), 100.0 / 3);
  EXPECT_LT(rec->infos.back()->baseLine(), rec->h / 3.0 + 0.01);

  // Default black on clear: every pixel a valid premultiplied word, the
  // untouched ones fully clear, the ink dark.
  size_t inked = 0;
  for (uint32_t px : rec->words) {
    const uint32_t a = px >> 24, red = px >> 16 & 255, green = px >> 8 & 255, blue = px & 255;
    ASSERT_LE(std::max({red, green, blue}), a) << std::hex << px;
    if (a == 0) {
      EXPECT_EQ(px, 0u);
    }
    if (a > 128) {
      ++inked;
      EXPECT_LT(std::max({red, green, blue}), 40u) << std::hex << px;
    }
  }
  EXPECT_GT(inked, 10u);
  EXPECT_EQ(rec->words.front(), 0u);

  // Measuring draws nothing and tells no delegate.
  CGSize m;
  r->drawText_fitToSize_scale_measureSize(ns("Ink"), false, 1, &m);
  EXPECT_EQ(rec->calls, 1);
}

TEST_F(TextRenderer, BackgroundAndTextColours) {
  const auto rec = std::make_shared<Recorder>();
  r->setDelegate(rec);
  r->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0, 0, 1, 0.5));
  r->setTextColor(UIColor::colorWithRed_green_blue_alpha(1, 0, 0, 1));
  ASSERT_NE(r->drawText_fitToSize(ns("Red"), false), nullptr);
  ASSERT_FALSE(rec->words.empty());
  const uint32_t corner = rec->words.front(), a = corner >> 24;
  EXPECT_TRUE(a == 127 || a == 128) << std::hex << corner;
  EXPECT_EQ(corner, a << 24 | a) << std::hex << corner;
  bool red = false;
  for (uint32_t px : rec->words) red |= (px >> 16 & 255) > 200 && (px & 255) < 60;
  EXPECT_TRUE(red);
}

}  // namespace
