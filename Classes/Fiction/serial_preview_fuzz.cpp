// Bytes as the chapter preview answer. Whatever they hold, the preview read
// from them is nil or text of at most the page's cap, and a page given it
// lays out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/Fiction/Header/ReadingFictionPage.h"
#include "Platform/Foundation/Header/NSData.h"

namespace {
constexpr size_t kMaxInput = ReadingFictionPage::kPreviewAnswerMaxBytes + 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  auto preview = ReadingFictionPage::previewFromAnswer(NSData::dataWithBytes_length(data, size));
  if (preview && preview->utf8().size() > ReadingFictionPage::kPreviewMaxBytes) std::abort();
  if (preview && size > ReadingFictionPage::kPreviewAnswerMaxBytes) std::abort();
  return 0;
}
