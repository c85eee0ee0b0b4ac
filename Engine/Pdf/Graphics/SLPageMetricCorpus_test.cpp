// Corpus pages of paths and text against the reference renderer at 96 dpi:
// each within the page metric (mean difference and share of pixels far
// off, after a 3 x 3 blur that forgives anti-aliasing and half-pixel
// placement).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"

namespace fs = std::filesystem;

namespace {

struct CorpusPage {
  const char* file;
  int32_t page;  // 0: every page
};

TEST(PdfPageMetricCorpus, PathAndTextPagesMatchTheReference) {
  const fs::path dir = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus";
  if (!slpage::HaveMutool()) GTEST_SKIP() << "no mutool";
  const CorpusPage pages[] = {
      {"tracemonkey.pdf", 1},     {"tracemonkey.pdf", 3},       {"tracemonkey.pdf", 4},
      {"tracemonkey.pdf", 5},     {"tracemonkey.pdf", 8},       {"tracemonkey.pdf", 9},
      {"tracemonkey.pdf", 12},    {"tracemonkey.pdf", 14},      {"nested_outline.pdf", 0},
      {"vertical.pdf", 0},        {"ArabicCIDTrueType.pdf", 0}, {"arial_unicode_ab_cidfont.pdf", 0},
      {"cid_cff.pdf", 0},         {"text_clip_cff_cid.pdf", 0}, {"Type3WordSpacing.pdf", 0},
      {"simpletype3font.pdf", 0},
  };
  // The whole list takes half a minute under the sanitizers: a few pages
  // unless SORVEL_PAGE_METRIC asks for all.
  const bool all = std::getenv("SORVEL_PAGE_METRIC") != nullptr;
  for (const CorpusPage& p : pages) {
    const std::string name = p.file;
    if (!all && !(name == "tracemonkey.pdf" && p.page == 1) && name != "vertical.pdf" &&
        name != "simpletype3font.pdf") {
      continue;
    }
    const fs::path file = dir / p.file;
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenFile(file)) << p.file;
    const int32_t first = p.page == 0 ? 1 : p.page;
    const int32_t last = p.page == 0 ? doc.PageCount() : p.page;
    for (int32_t n = first; n <= last; ++n) {
      const slpage::Image ours = doc.Render(n);
      const slpage::Image reference = slpage::ReferencePage(file, n);
      ASSERT_GT(reference.width, 0) << p.file << " " << n;
      const slpage::Difference d = slpage::Compare(ours, reference);
      std::printf("%-32s page %3d: mean %.2f, far %.3f%%\n", p.file, n, d.mean, 100 * d.farShare);
      EXPECT_TRUE(d.Passes()) << p.file << " page " << n << ": mean " << d.mean << ", far "
                              << 100 * d.farShare << "%";
    }
  }
}

}  // namespace
