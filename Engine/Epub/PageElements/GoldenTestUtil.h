#pragma once
// Compares a painted page with a PNG under testdata/page_elements/. A pixel
// matches when each channel is within kGoldenChannelTolerance; the page
// matches when at most kGoldenMismatchShare of its pixels differ. A page that
// does not match is written to <build>/golden-output/<name>;
// SORVEL_UPDATE_GOLDEN=1 rewrites the golden instead.
#include <png.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace goldentest {

// Anti-aliased edges may move by a few levels between library versions.
constexpr int kGoldenChannelTolerance = 8;
constexpr double kGoldenMismatchShare = 0.003;

inline bool ReadPng(const std::string& path, int w, int h, std::vector<uint32_t>* out) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  if (static_cast<int>(image.width) != w || static_cast<int>(image.height) != h) {
    png_image_free(&image);
    return false;
  }
  out->assign(static_cast<size_t>(w) * h, 0);
  return png_image_finish_read(&image, nullptr, out->data(), 0, nullptr) != 0;
}

inline bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& px) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr) != 0;
}

// The number of differing pixels, or -1 when the golden is missing or of
// another size.
inline long Compare(const std::string& name, int w, int h, const std::vector<uint32_t>& px) {
  const std::string golden = std::string(SORVEL_TESTDATA) + "/page_elements/" + name;
  const char* update = std::getenv("SORVEL_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") return WritePng(golden, w, h, px) ? 0 : -1;
  std::vector<uint32_t> expected;
  long differ = -1;
  if (ReadPng(golden, w, h, &expected)) {
    differ = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      for (int s = 0; s < 32; s += 8) {
        const int d = static_cast<int>((expected[i] >> s) & 0xFF) -
                      static_cast<int>((px[i] >> s) & 0xFF);
        if (d > kGoldenChannelTolerance || d < -kGoldenChannelTolerance) {
          ++differ;
          break;
        }
      }
    }
  }
  if (differ < 0 || differ > static_cast<long>(kGoldenMismatchShare * w * h)) {
    const std::string dir = std::string(SORVEL_BINARY_DIR) + "/golden-output";
    mkdir(dir.c_str(), 0755);
    WritePng(dir + "/" + name, w, h, px);
    if (differ == 0) differ = -1;
  }
  return differ;
}

inline bool Matches(long differ, int w, int h) {
  return differ >= 0 && differ <= static_cast<long>(kGoldenMismatchShare * w * h);
}

}  // namespace goldentest
