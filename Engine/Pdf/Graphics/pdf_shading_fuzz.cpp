// Reads the input as a shading: the text before the first "stream" line is
// its dictionary, the bytes after it the mesh data. Every shading built is
// drawn into a small surface, straight and turned, with a clip.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Graphics/SLColorTestUtil.h"
#include "Engine/Pdf/Header/SLShadingPattern.h"
#include "Engine/Pdf/Header/SLState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t cut = bytes.find("\nstream\n");
  const std::string dict = bytes.substr(0, cut);
  const std::string body = cut == std::string::npos ? std::string() : bytes.substr(cut + 8);
  cstest::Doc doc;
  OLStream* stream = doc.Stream(dict, body);
  SLShadingPattern* shading = SLShadingPattern::Parse(stream, stream->GetDecodedStream(1));
  if (shading == nullptr) return 0;
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  std::vector<uint32_t> pixels(48 * 48, 0xFFFFFFFFu);
  QV_BITMAP bitmap{48, 48, QV_PIXEL_ARGB32, 48 * 4, 96, pixels.data()};
  double dpiX, dpiY;
  QvPaintContext ctx = out->BeginPaint(1, &bitmap, &dpiX, &dpiY);
  const SLMatrix pages[2] = {{0.5, 0, 0, -0.5, 0, 48}, {0, 0.4, 0.4, 0, 3, -2}};
  for (const SLMatrix& page : pages) {
    SLState state;
    out->Save(ctx);
    const QV_BOX clip(4, 4, 40, 44);
    out->ClipRect(ctx, &clip, QV_CLIP_INTERSECT);
    shading->Draw(out.get(), ctx, &page, nullptr, 0, 0, &state);
    out->Restore(ctx);
  }
  out->EndPaint(ctx);
  ISLGraphics::Release(shading);
  return 0;
}
