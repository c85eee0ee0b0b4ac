#pragma once
// Golden-image checks for tests that paint into 32-bit pixels: a painting is
// compared with a PNG, a pixel matching when each channel is within the
// tolerance and a painting when no more than a share of its pixels differ.
// On a mismatch the painting is written under the build folder for a person
// to look at; SORVEL_UPDATE_GOLDEN=1 rewrites the goldens instead.
// Header-only; the test links libpng and the image encoders.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace sorvel_test {

struct Raster {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
};

inline bool ReadPng(const std::string& path, Raster* out) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;  // the page's own memory order
  out->w = static_cast<int>(image.width);
  out->h = static_cast<int>(image.height);
  out->px.assign(static_cast<size_t>(out->w) * out->h, 0);
  return png_image_finish_read(&image, nullptr, out->px.data(), 0, nullptr) != 0;
}

inline bool WritePng(const std::string& path, const Raster& r) {
  std::unique_ptr<IQvStream> file(CreateFileStream(path.c_str()));
  if (!file) return false;
  QV_BITMAP b{r.w, r.h, QV_PIXEL_ARGB32, r.w * 4, 96, const_cast<uint32_t*>(r.px.data())};
  const int32_t rc = EncodePngToStream(&b, file.get());
  file->Close();
  return rc == 0;
}

// Where the goldens of one test program lie and how it judges them.
struct GoldenSet {
  std::string folder;  // of the goldens, <folder>/<name>.png
  std::string dumps;   // of the paintings that missed
  const char* what;    // what a painting is called in messages: "page", "line"
  int channelTolerance;
  double mismatchShare;
};

inline void ExpectMatchesGolden(const GoldenSet& set, const std::string& name,
                                const Raster& actual) {
  const std::string golden = set.folder + "/" + name + ".png";
  const char* update = std::getenv("SORVEL_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(WritePng(golden, actual)) << golden;
    return;
  }
  auto dumpActual = [&] {
    mkdir(set.dumps.c_str(), 0755);
    const std::string path = set.dumps + "/" + name + ".png";
    WritePng(path, actual);
    return path;
  };
  Raster expected;
  if (!ReadPng(golden, &expected)) {
    ADD_FAILURE() << "no golden " << golden << "; painted " << set.what << " in " << dumpActual();
    return;
  }
  if (expected.w != actual.w || expected.h != actual.h) {
    ADD_FAILURE() << name << ": golden is " << expected.w << "x" << expected.h << ", " << set.what
                  << " is " << actual.w << "x" << actual.h << "; painted " << set.what << " in "
                  << dumpActual();
    return;
  }
  size_t bad = 0;
  int worst = 0;
  for (size_t i = 0; i < actual.px.size(); ++i) {
    int d = 0;
    for (int k = 0; k < 32; k += 8) {
      d = std::max(d, std::abs(static_cast<int>((actual.px[i] >> k) & 255) -
                               static_cast<int>((expected.px[i] >> k) & 255)));
    }
    worst = std::max(worst, d);
    if (d > set.channelTolerance) ++bad;
  }
  if (bad > set.mismatchShare * actual.px.size()) {
    ADD_FAILURE() << name << ": " << bad << " pixels differ (worst channel by " << worst
                  << "); painted " << set.what << " in " << dumpActual();
  }
}

}  // namespace sorvel_test
