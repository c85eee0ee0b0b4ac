// Six bytes of matrix, then an image dictionary written as text, the word
// "stream" and a newline, then the image's (decoded) data. The image is
// decoded, with objects 1 to 3 as a soft mask, a stencil mask and an
// Indexed lookup that /SMask, /Mask and colour spaces may name, and drawn
// into a 64 x 64 page under the matrix, plainly and with alpha 0.5.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Graphics/SLColorTestUtil.h"
#include "Engine/Pdf/Header/SLImage.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

// Larger images only slow the harness down: the size checks are tested.
constexpr int64_t kFuzzMaxPixels = int64_t{1} << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 6, size - 6);
  const size_t split = rest.find("stream\n");
  const std::string dict = rest.substr(0, split);
  const std::string body = split == std::string::npos ? std::string() : rest.substr(split + 7);

  cstest::Doc doc;
  doc.PutStream(
      1, "<< /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
      std::string("\x00\x40\x80\xff\x10\x20\x30\x40\xff\x00\x00\x00\x01\x02\x03\x04", 16));
  doc.PutStream(2, "<< /Width 8 /Height 2 /ImageMask true /Decode [1 0] >>", "\x0f\xf0");
  doc.PutStream(3, "<< >>", std::string("\x00\x00\x00\xff\xff\xff\x80\x40\x20", 9));
  OLObject* resources = doc.Read(
      "<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 2 3 0 R] /CS1 [/ICCBased << /N 1 >>] >> >>");
  SLResources scope(nullptr, resources, nullptr, nullptr, 0);

  auto* image = static_cast<SLImage*>(ISLGraphics::Create(SL_IMAGE));
  ISLGraphics::Retain(image);
  image->SetResources(&scope);
  image->Init(doc.Stream(dict, body), nullptr, true, false);
  if (image->Load(SL_IMAGE_SIZE_ONLY, -1, -1) &&
      int64_t{image->GetWidth()} * image->GetHeight() <= kFuzzMaxPixels &&
      image->Load(SL_IMAGE_DECODE, -1, -1)) {
    std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
    std::vector<uint32_t> px(64 * 64, 0xFFFFFFFF);
    QV_BITMAP bmp{64, 64, QV_PIXEL_ARGB32, 64 * 4, 96, px.data()};
    double dx = 0, dy = 0;
    QvPaintContext ctx = out->BeginPaint(1, &bmp, &dx, &dy);
    if (ctx != nullptr) {
      SLState state;
      const auto v = [&](int i, double scale) { return (static_cast<int>(data[i]) - 128) * scale; };
      state.SetMatrix(v(0, 1.0), v(1, 0.25), v(2, 0.25), v(3, 1.0), v(4, 0.5) + 32, v(5, 0.5) + 32);
      const SLMatrix page{};
      const QV_BOX update(0, 0, 63, 63);
      image->Draw(out.get(), ctx, &page, &update, 0, (data[0] & 3) * 90.0, &state);
      state.fillAlpha = 0.5;
      image->DrawWithAlpha(out.get(), ctx, &page, &update, 0, 0, &state);
      const uint8_t* h = nullptr;
      const uint8_t* p = nullptr;
      image->GetUprightCopy(&h, &p);
      out->EndPaint(ctx);
    }
  }
  ISLGraphics::Release(image);
  return 0;
}
