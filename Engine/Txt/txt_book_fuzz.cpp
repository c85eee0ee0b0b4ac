// The input as a plain-text book over a memory stream: prepared, then paged
// forwards and backwards at offsets the input picks, and one page drawn;
// then the chapter-heading scan, a search for a piece of the input with a
// snippet of its first match, and the start of its text laid out and drawn
// as a label by the free-standing renderer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Txt/Header/IQVTBook.h"
#include "Engine/Txt/Header/IQVTRender.h"
#include "Engine/Txt/Header/QVTEngine.h"
#include "Engine/Txt/QVTBook.h"

namespace {
// Larger inputs only repeat what smaller ones reach.
constexpr size_t kMaxInput = 1 << 18;
// Page requests per input.
constexpr int kMaxSteps = 24;
// Bytes of the input laid out as a label.
constexpr uint32_t kMaxLabelBytes = 512;
constexpr wchar_t kLatinFont[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr wchar_t kAsianFont[] = L"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

bool Started() {
  static const bool started = [] {
    QVT_Initialize(L"" SORVEL_RESOURCE_ROOT);
    return true;
  }();
  return started;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput || !Started()) return 0;
  std::vector<uint8_t> copy(data, data + size);
  IQvStream* stream = CreateMemoryStream(copy.data(), static_cast<int64_t>(copy.size()),
                                         static_cast<int64_t>(copy.size()));
  if (stream == nullptr) return 0;
  QVTBook book(stream);
  book.SetBodyFontSize(12);
  book.SetLineGap(1.2);
  if (book.PrepareContent(size > 0 ? 10 + data[0] % 64 : 10) != 0) return 0;
  const uint32_t length = book.GetFileSize();
  QVT_PARSER_OPTION option{QV_BOX(0, 0, 160, 120), 0, 96, size > 1 && (data[1] & 1) != 0};
  if (size > 3) {
    const uint32_t chapters[2] = {data[2] % (length + 1), data[3] % (length + 1)};
    book.SetChapterOffsets(chapters, 2);
  }
  uint32_t offset = 0;
  for (int step = 0; step < kMaxSteps && offset < length; ++step) {
    uint32_t next = 0;
    if (book.GetNextPageOffset(&option, offset, &next) != 0) break;
    offset = next;
  }
  for (size_t i = 4; i + 1 < size && i < 4 + 2 * kMaxSteps; i += 2) {
    const uint32_t at = (static_cast<uint32_t>(data[i]) << 8 | data[i + 1]) % (length + 1);
    IQVTPage* page = nullptr;
    if (book.CreatePage(&option, at, (data[i] & 1) ? QVT_FORWARD : QVT_BACKWARD, &page) == 0 && page) {
      page->GetText();
      if (i == 4) {
        std::vector<uint32_t> pixels(160 * 120, 0xFFFFFFFFu);
        QV_BITMAP bitmap{160, 120, QV_PIXEL_ARGB32, 160 * 4, 96, pixels.data()};
        QV_RENDER_INFO info{1, &bitmap, nullptr, 0, 1.0, 0};
        page->Render(&info, nullptr);
      }
    }
    book.DestroyPage(page);
  }

  uint32_t* offsets = nullptr;
  int32_t count = 0;
  if (book.BuildToc(&offsets, &count) == 0) {
    for (int32_t i = 0; i < count && i < 8; ++i) {
      wchar_t title[51];
      book.GetTocTitle(offsets[i], title);
    }
  }
  book.FreeToc(offsets);
  // A search text made of the input's bytes as characters: up to four, from
  // byte 5 on.
  if (size >= 9) {
    wchar_t text[5];
    const size_t n = 1 + data[4] % 4;
    for (size_t k = 0; k < n; ++k) text[k] = static_cast<wchar_t>(data[5 + k] ? data[5 + k] : 'a');
    text[n] = 0;
    uint32_t* results = nullptr;
    const uint32_t from = data[5] % (length + 1);
    if (book.FindText(from, text, 64, &results, &count) == 0 && count > 0) {
      wchar_t snippet[40 + 2 * 3 + 1];
      int32_t start = 0, end = 0;
      book.GetFoundTextSnippet(results[0], text, L"...", 40, snippet, &start, &end);
    }
    book.FreeFindResults(results);
  }
  if (size > 8 && length > 0) {
    static const std::unique_ptr<IQVTRender> render(QVT_CreateRender());
    wchar_t* label = book.GetText(0, length < kMaxLabelBytes ? length : kMaxLabelBytes);
    if (render && label != nullptr && label[0] != 0) {
      const QVT_TEXT_STYLE style{8.0 + data[6] % 24, 1.0 + (data[7] % 4) * 0.25, 0.0,
                                 static_cast<double>(data[8] % 4), 0.0, data[6] % 5,
                                 data[7] % 3, static_cast<uint8_t>(data[8] & 1)};
      const bool ellipsis = (data[8] & 2) != 0;
      uint8_t truncated = 0;
      QVT_LAYOUT_CHAR* chars = nullptr;
      QVT_LAYOUT_LINE* lines = nullptr;
      int32_t n = 0, lineCount = 0;
      const double width = 20.0 + data[7] * 2;
      const int32_t rc =
          (data[8] & 4) != 0
              ? render->LayoutTextLines(label, &style, kAsianFont, kLatinFont, data[6] % 6,
                                        ellipsis, &truncated, width, &chars, &n, &lines, &lineCount)
              : render->LayoutText(label, &style, kAsianFont, kLatinFont, ellipsis, &truncated,
                                   &chars, width, 10.0 + data[6], &n, &lines, &lineCount);
      if (rc == 0 && n > 0) {
        std::vector<uint32_t> pixels(160 * 120, 0xFFFFFFFFu);
        QV_BITMAP bitmap{160, 120, QV_PIXEL_ARGB32, 160 * 4, 96, pixels.data()};
        QV_RENDER_INFO info{1, &bitmap, nullptr, 0, 1.0, 0};
        render->DrawText(&info, data[8] & 8, QVARGB{255, 0, 0, 0}, kAsianFont, kLatinFont, chars,
                         chars + n, 0, 0, style.fontSize);
      }
      render->FreeLayout(chars, lines);
    }
    book.FreeText(label);
  }
  return 0;
}
