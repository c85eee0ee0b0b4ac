// Reads the input as one PDF object and parses it as a colour space, in a
// document whose objects 1 to 4 are an ICC profile stream, a calculator
// tint transform, an Indexed lookup stream and a stitching function, so
// that references to them (and to missing objects) resolve; then 64
// conversions to RGB, grey and CMYK, and a clone.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Engine/Pdf/Graphics/SLColorTestUtil.h"
#include "Engine/Pdf/Header/SLColorSpace.h"

namespace {

void Check(double v) {
  if (!(v >= 0 && v <= 1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cstest::Doc doc;
  doc.PutStream(1, "<< /N 3 /Alternate /DeviceRGB >>", "profile");
  doc.PutStream(2, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>",
                "{ 2 copy mul 3 1 roll dup 0.5 gt { pop 1 } { 2 mul } ifelse }");
  doc.PutStream(3, "<< >>", std::string("\x00\x40\x80\xff\x10\x20\x30\x40\xff\x00\x00\x00", 12));
  doc.Put(4,
          "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 1 0] /Functions "
          "[<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 2 >> "
          "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0 1] /N 0.5 >>] >>");
  OLObject* object = doc.Read(std::string(reinterpret_cast<const char*>(data), size));
  std::unique_ptr<SLColorSpace> space(SLColorSpace::Parse(object));
  if (space == nullptr) return 0;
  std::unique_ptr<SLColorSpace> copy(space->Clone());
  const int32_t n = space->GetComponentCount();
  double low[8], extent[8];
  space->GetDefaultDecode(low, extent, 255);
  for (int i = 0; i < 64; ++i) {
    SLColor color;
    for (int c = 0; c < n; ++c) {
      const uint8_t b = size > 0 ? data[(i * 8 + c) % size] : 0;
      color.values[c] = low[c] + (b - 32) / 191.0 * extent[c];
    }
    SLRGB rgb;
    SLCMYK cmyk;
    double gray = 0;
    const SLColorSpace& s = (i % 2 == 0 || copy == nullptr) ? *space : *copy;
    s.GetRGB(color.values, &rgb, i % 4 < 2);
    s.GetCMYK(color.values, &cmyk);
    s.GetGray(color.values, &gray);
    for (double v : {rgb.r, rgb.g, rgb.b, cmyk.c, cmyk.m, cmyk.y, cmyk.k, gray}) Check(v);
    uint8_t pixel[4];
    SLPackColor(rgb, pixel);
  }
  return 0;
}
