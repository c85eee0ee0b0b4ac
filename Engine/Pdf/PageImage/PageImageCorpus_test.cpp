// Rendered pages of a two-column paper from the corpus through the
// analyser, as the page reflow passes them: 32-bit pixels at 100 dpi.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Engine/Pdf/PageImage/Header/PageImageAnalyzer.h"

namespace fs = std::filesystem;

namespace {

TEST(PageImageCorpus, TracemonkeyColumnPages) {
  const fs::path file = fs::path(SORVEL_CORPUS) / "pdf" / "tracemonkey.pdf";
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus";
  QVP_Initialize(nullptr);
  std::unique_ptr<IQvStream> stream(CreateFileStream(file.c_str()));
  ASSERT_NE(nullptr, stream);
  IQVPDoc* doc = nullptr;
  ASSERT_EQ(0, QVP_OpenDoc(&doc));
  ASSERT_EQ(0, doc->Open(stream.get()));
  // Pages without a figure across both columns.
  for (int32_t n : {2, 4, 5, 6, 7, 8, 9, 10}) {
    SCOPED_TRACE(n);
    auto* page = static_cast<DLPage*>(doc->GetPage(n));
    ASSERT_NE(nullptr, page);
    QV_BOX size;
    page->GetPageBox(QVP_BOX_SIZE, &size);
    const auto w = static_cast<int64_t>(std::ceil(size.x1 * 100 / 72.0 - 1e-6));
    const auto h = static_cast<int64_t>(std::ceil(size.y0 * 100 / 72.0 - 1e-6));
    std::vector<uint32_t> pixels(static_cast<size_t>(w * h), 0xFFFFFFFFu);
    QV_BITMAP bitmap{w, h, QV_PIXEL_ARGB32, w * 4, 100, pixels.data()};
    QVP_RENDER_REQUEST request;
    request.pageNumber = n;
    request.paintKind = 1;
    request.target = &bitmap;
    request.x1 = size.x1;
    request.y1 = size.y0;
    request.flags = 14;
    ASSERT_EQ(1, doc->RenderPage(&request));

    PageImageAnalyzer a;
    float angle = 1;
    int32_t count = 0;
    IntRect* areas = nullptr;
    ASSERT_EQ(0, a.Analyze(reinterpret_cast<const uint8_t*>(pixels.data()),
                           static_cast<int32_t>(w), static_cast<int32_t>(h),
                           static_cast<int32_t>(w * 4), 32, true, true, &angle, &count, &areas));
    EXPECT_EQ(0.0f, angle);
    // Two column areas split in the gutter near the middle.
    int32_t left = -1, right = -1;
    for (int32_t k = 0; k < count; ++k) {
      if (areas[k].x0 == 0 && areas[k].x1 < w - 1) left = k;
      if (areas[k].x0 > 0 && areas[k].x1 == w - 1) right = k;
    }
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    EXPECT_GE(areas[right].x0, 0.45 * w);
    EXPECT_LE(areas[right].x0, 0.55 * w);
    EXPECT_GT(areas[left].y1 - areas[left].y0, h / 2);
    std::free(areas);
    int32_t blocks = 0;
    const int32_t* blockLines = nullptr;
    const int32_t* lineCells = nullptr;
    const IntRect* cells = nullptr;
    ASSERT_EQ(0, a.GetBlocks(&blocks, &blockLines, &lineCells, &cells));
    EXPECT_GT(blockLines[blocks - 1], 60);
    EXPECT_EQ(0, CheckTextLines(blocks, blockLines, lineCells, cells));
    doc->ReleasePage(page, 0);
  }
  QVP_CloseDoc(&doc);
  QVP_Destroy();
}

}  // namespace
