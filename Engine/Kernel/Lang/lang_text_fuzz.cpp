// Book bytes of any kind: detect their encoding, decode them, segment the
// text with the dictionary segmenter and collect it converted to traditional
// characters.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Kernel/Lang/Header/CharsetDetect.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace {

// Inputs beyond this size add nothing but time.
constexpr size_t kMaxInput = 64 * 1024;

WordSegHandle Segmenter() {
  static WordSegHandle slot = [] {
    WordSegHandle s = nullptr;
    LoadWordSegmentDict(UnicodeString(L"" SORVEL_SOURCE_DIR_W), &s);
    return s;
  }();
  return slot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A byte length of 0 would make the string measure up to a terminator.
  if (size == 0 || size > kMaxInput) return 0;
  int32_t encoding = 1;
  std::unique_ptr<IQvStream> stream(
      CreateMemoryStream(data, static_cast<int64_t>(size), static_cast<int64_t>(size)));
  if (stream != nullptr && stream->Open(QV_STATE_READ) == 0) {
    encoding = DetectStreamEncoding(stream.get());
  }
  UnicodeString text;
  text.SetEncodedText(data, encoding, size);
  WordSegHandle slot = Segmenter();
  std::vector<uint32_t> ends;
  SegmentWords(text, ends, &slot);
  TextPieceList pieces(true);
  pieces.Append(TextPiece{text.GetBuffer()});
  pieces.GetText();
  return 0;
}
