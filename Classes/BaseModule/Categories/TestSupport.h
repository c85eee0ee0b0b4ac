// The fixture of the module's tests: the app bundle as main bundle, a
// phone of scale 2 speaking English in Shanghai, a fixed moment on the
// virtual clock, no account answers, and a failure on any programming fault
// a test did not expect.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Classes/BaseModule/Categories/Header/QVAccountHooks.h"
#include "Classes/BaseModule/Categories/Localized.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace qv_test {

// 2024-03-10 12:00:00 in Shanghai (UTC+8).
inline constexpr double kNoon = 1710043200.0;

inline void UseLanguage(const char* language) {
  SystemProfile::setPreferredLanguages({language});
  NSBundle::mainBundle()->flushLocalizedStrings();
  qv_detail::ResetWesternLanguageAnswer();
}

class BaseModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    UIGraphicsSetMainScreenScale(2);
    SystemProfile::setTimeZoneName("Asia/Shanghai");
    SystemProfile::setLocaleIdentifier("en_US");
    UseLanguage("en");
    QVAccountHooks::reset();
    RunLoop::main().runUntilIdle();
    RunLoop::main().setVirtualWallTime(kNoon);
    faults_ = ProgrammingFaults::count();
  }
  void TearDown() override {
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(ProgrammingFaults::count(), faults_) << "unexpected fault: " << ProgrammingFaults::last();
    QVAccountHooks::reset();
  }

  // A scratch folder of this test, empty.
  std::string Scratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string path = Sandbox::temporaryDirectory() + "/" + info->test_suite_name() + "." + info->name();
    NSFileManager::defaultManager()->removeItemAtPath_error(NSString::fromUTF8(path), nullptr);
    NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
        NSString::fromUTF8(path), true, nullptr, nullptr);
    return path;
  }

 private:
  uint64_t faults_ = 0;
};

// One pixel as images hold it: blue, green, red, alpha (premultiplied).
struct Px {
  uint8_t b = 0, g = 0, r = 0, a = 0;
  bool operator==(const Px&) const = default;
};
inline Px Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return {b, g, r, a}; }

inline std::ostream& operator<<(std::ostream& os, const Px& p) {
  return os << "rgba(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}

// The pixel at (x, y) of the bitmap (top row 0); an image whose alpha byte
// is skipped reads as opaque.
inline Px PixelAt(const Ref<UIImage>& image, size_t x, size_t y) {
  const CGImageRef& cg = image->CGImage();
  const uint8_t* p = CGImageGetDataProvider(cg)->bytes() + CGImageGetBytesPerRow(cg) * y + x * 4;
  Px v{p[0], p[1], p[2], p[3]};
  if (CGImageGetAlphaInfo(cg) == kCGImageAlphaNoneSkipFirst) v.a = 255;
  return v;
}

// An image of w x h pixels at the scale, every pixel from fn(x, y).
template <class F>
Ref<UIImage> ImageOf(size_t w, size_t h, CGFloat scale, F fn,
                     UIImageOrientation orientation = UIImageOrientationUp) {
  auto* mem = new uint8_t[w * h * 4];
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      Px p = fn(x, y);
      std::memcpy(mem + (y * w + x) * 4, &p, 4);
    }
  auto cg = CGImageCreateByAdoptingPixels(mem, w, h, w * 4,
                                          kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst,
                                          [](void* p) { delete[] static_cast<uint8_t*>(p); });
  return UIImage::imageWithCGImage_scale_orientation(cg, scale, orientation);
}

inline Ref<UIImage> Solid(size_t w, size_t h, Px p, CGFloat scale = 1) {
  return ImageOf(w, h, scale, [p](size_t, size_t) { return p; });
}

}  // namespace qv_test
