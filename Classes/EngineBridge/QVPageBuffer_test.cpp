#include "Classes/EngineBridge/Header/QVPageBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

TEST(QVPageBuffer, Sizes) {
  const struct {
    const char* what;
    int64_t width, height;
    bool made;
  } rows[] = {
      {"a phone page", 1242, 2208, true},
      {"one pixel", 1, 1, true},
      {"no width", 0, 10, false},
      {"a negative side", 10, -1, false},
      {"bytes that overflow", INT64_MAX, INT64_MAX, false},
      {"a side past the cap", 1, (1LL << 26) + 1, false},
      {"past the cap in all", 8193, 8192, false},
  };
  for (const auto& r : rows) {
    auto b = QVPageBuffer::make(r.width, r.height);
    EXPECT_EQ(b != nullptr, r.made) << r.what;
    if (!b) continue;
    const QV_BITMAP bm = b->bitmap(326);
    EXPECT_EQ(bm.rowBytes, r.width * 4);
    EXPECT_EQ(bm.format, QV_PIXEL_ARGB32);
    EXPECT_EQ(bm.dpi, 326);
    EXPECT_EQ(bm.pixels, b->bytes());
    EXPECT_EQ(b->bytes()[r.width * r.height * 4 - 1], 0);  // zeroed to the last byte
  }
}

TEST(QVPageBuffer, BecomesTheImageWithoutACopy) {
  UIGraphicsSetMainScreenScale(2);
  for (int i = 0; i < 1000; ++i) {  // each buffer freed once (the sanitizers watch)
    auto b = QVPageBuffer::make(2, 1);
    ASSERT_TRUE(b);
    const uint8_t red_blue[8] = {0, 0, 255, 255, 255, 0, 0, 255};
    std::memcpy(b->bytes(), red_blue, 8);
    const uint8_t* pixels = b->bytes();
    auto image = QVPageBuffer::imageFrom(std::move(b), i % 2 == 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(CGImageGetWidth(image->CGImage()), 2u);
    EXPECT_EQ(CGImageGetDataProvider(image->CGImage())->bytes(), pixels);
  }
  // A buffer the image kit refuses (wider than its cap) is freed here.
  auto wide = QVPageBuffer::make(40000, 1);
  ASSERT_TRUE(wide);
  EXPECT_EQ(QVPageBuffer::imageFrom(std::move(wide), true), nullptr);
  EXPECT_EQ(QVPageBuffer::imageFrom(nullptr, true), nullptr);
  UIGraphicsSetMainScreenScale(1);
}
