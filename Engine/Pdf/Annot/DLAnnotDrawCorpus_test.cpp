// Every annotation of the sample PDFs as the page draws it, next to
// mutool's page: the ink inside each annotation's rectangle has the same
// bounds within 2 px. Skipped without the corpus or mutool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Objects/PdfCorpusUtil.h"

namespace fs = std::filesystem;

namespace {

struct Ink {
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = -1, y1 = -1;
  bool Empty() const { return x1 < 0; }
};

// Pixels darker than near-white inside [x0, x1) × [y0, y1).
Ink InkIn(const slpage::Image& image, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  Ink ink;
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min(x1, image.width);
  y1 = std::min(y1, image.height);
  for (int64_t y = y0; y < y1; ++y) {
    for (int64_t x = x0; x < x1; ++x) {
      const int darkest = std::min({image.Channel(x, y, 0), image.Channel(x, y, 1),
                                    image.Channel(x, y, 2)});
      if (darkest > 240) continue;
      ink.x0 = std::min(ink.x0, x);
      ink.y0 = std::min(ink.y0, y);
      ink.x1 = std::max(ink.x1, x);
      ink.y1 = std::max(ink.y1, y);
    }
  }
  return ink;
}

TEST(AnnotDrawCorpus, AppearancesLandWhereMutoolDrawsThem) {
  const fs::path dir = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  if (!slpage::HaveMutool()) GTEST_SKIP() << "no mutool";
  int checked = 0;
  for (const fs::path& file : pdfcorpus::PdfFiles(dir)) {
    const std::string stem = file.stem().string();
    const std::string password = pdfcorpus::PasswordOf(stem);
    if (!password.empty() || stem == "encrypted-attachment") continue;
    slpage::Doc doc;
    if (!doc.OpenFile(file)) continue;
    for (int32_t n = 1; n <= doc.PageCount(); ++n) {
      auto* page = static_cast<DLPage*>(doc.Get()->GetPage(n));
      if (page == nullptr) continue;
      DLAnnotList* list = static_cast<DLAnnotList*>(page->GetAnnotations());
      QV_BOX crop;
      page->GetPageBox(QVP_BOX_CROP, &crop);
      const bool plain = page->GetAttributes()->rotation == 0;
      if (list == nullptr || list->GetCount() == 0 || !plain) {
        doc.Get()->ReleasePage(page, 0);
        continue;
      }
      SCOPED_TRACE(stem + " page " + std::to_string(n));
      const slpage::Image ours = doc.Render(n);
      const slpage::Image theirs = slpage::ReferencePage(file, n);
      ASSERT_FALSE(theirs.pixels.empty());
      ASSERT_EQ(ours.width, theirs.width);
      ASSERT_EQ(ours.height, theirs.height);
      const double s = 96.0 / 72.0;
      for (uint32_t i = 0; i < list->GetCount(); ++i) {
        DLAnnotation* a = list->At(i);
        // Hidden and no-view annotations are not drawn by either.
        if (a == nullptr || (a->GetFlags() & (2 | 32)) != 0) continue;
        QVP_ANNOT_RECT r;
        a->GetRect(&r);
        const double left = std::min(r.left, r.right), right = std::max(r.left, r.right);
        const double top = std::max(r.top, r.bottom), bottom = std::min(r.top, r.bottom);
        const auto px = [&](double x) { return static_cast<int64_t>(std::floor((x - crop.x0) * s)); };
        const auto py = [&](double y) { return static_cast<int64_t>(std::floor((crop.y0 - y) * s)); };
        const int64_t x0 = px(left) - 3, x1 = px(right) + 4, y0 = py(top) - 3, y1 = py(bottom) + 4;
        const Ink a0 = InkIn(ours, x0, y0, x1, y1), b0 = InkIn(theirs, x0, y0, x1, y1);
        if (a0.Empty() && b0.Empty()) continue;
        ++checked;
        const bool close = !a0.Empty() && !b0.Empty() && std::abs(a0.x0 - b0.x0) <= 2 &&
                           std::abs(a0.y0 - b0.y0) <= 2 && std::abs(a0.x1 - b0.x1) <= 2 &&
                           std::abs(a0.y1 - b0.y1) <= 2;
        EXPECT_TRUE(close) << "annotation " << i << " (subtype " << a->GetSubtype() << "): ours ["
                           << a0.x0 << "," << a0.y0 << " - " << a0.x1 << "," << a0.y1
                           << "], mutool's [" << b0.x0 << "," << b0.y0 << " - " << b0.x1 << ","
                           << b0.y1 << "]";
      }
      doc.Get()->ReleasePage(page, 0);
    }
  }
  std::printf("%d annotations compared\n", checked);
  EXPECT_GT(checked, 0);
}

}  // namespace
