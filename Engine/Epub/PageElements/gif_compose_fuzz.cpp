// The animated-picture interface over the input bytes as a GIF: frames are
// composed within the budget and each one is drawn into a small bitmap.
// Memory errors show under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Engine/Epub/PageElements/Header/QVEImageEle.h"
#include "Engine/Epub/PageElements/Header/QVEPageEleImpl.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"

namespace {
// Small enough that a run composes a few screens, large enough to reach the
// disposal paths.
constexpr uint64_t kFuzzBudget = 8ull << 20;
constexpr uint32_t kDrawnFrames = 4;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  QVEResourceOpenFunction open = [&bytes](const UnicodeString&, IQvStream** out) {
    *out = CreateMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size()),
                              static_cast<int64_t>(bytes.size()));
    return 0;
  };
  TextPieceList none(false);
  QVEImageEle element(QVE_ELE_MULTIFRAME, QV_BOX(0, 0, 64, 64), QVEPlacement(),
                      QV_FLOWPOSITION{0, 0, 0}, QVEImageSource{0, 0, 64, 64}, QV_BOX(), open,
                      L"fuzz.gif", 64, 64, none, none, 0, 0);
  QVEGIFEleImpl impl(&element, kFuzzBudget);
  if (impl.GetComposedCount() > impl.GetFrameCount()) {
    std::fprintf(stderr, "gif compose fuzz: more frames composed than read\n");
    std::abort();
  }
  std::vector<uint32_t> pixels(32 * 32, 0xFFFFFFFFu);
  QV_BITMAP bitmap = {32, 32, QV_PIXEL_ARGB32, 32 * 4, 96, pixels.data()};
  QVE_RENDER_TARGET target;
  target.bitmap = &bitmap;
  target.scale = impl.GetWidth() > 0 ? 32.0 / impl.GetWidth() : 1.0;
  for (uint32_t i = 0; i < kDrawnFrames && i < impl.GetComposedCount(); ++i) {
    impl.GetImageByIndex(i, &target);
    int32_t delay = 0;
    impl.GetFrameInfoByIndex(i, &delay);
  }
  return 0;
}
