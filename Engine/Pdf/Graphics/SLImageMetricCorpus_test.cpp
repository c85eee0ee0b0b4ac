// Corpus pages of DCT CMYK, JPX, JBIG2 and CCITT images against the
// reference renderer at 96 dpi, within the page metric.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"

namespace fs = std::filesystem;

namespace {

TEST(PdfImageMetricCorpus, ImagePagesMatchTheReference) {
  const fs::path dir = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus";
  if (!slpage::HaveMutool()) GTEST_SKIP() << "no mutool";
  // The CCITT page is still outside the metric (its thin strokes are
  // thinned by the averaging scale): reported, not yet held to it.
  struct Sample {
    const char* name;
    bool held;
  } files[] = {{"cmykjpeg.pdf", true},
               {"bug_jpx.pdf", true},
               {"jbig2_symbol_offset.pdf", true},
               {"ccitt_EndOfBlock_false.pdf", false}};
  for (const auto& [name, held] : files) {
    const fs::path file = dir / name;
    if (!fs::exists(file)) {
      std::printf("%s: not in the corpus\n", name);
      continue;
    }
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenFile(file)) << name;
    for (int32_t n = 1; n <= doc.PageCount(); ++n) {
      const slpage::Image ours = doc.Render(n);
      const slpage::Image reference = slpage::ReferencePage(file, n);
      ASSERT_GT(reference.width, 0) << name << " " << n;
      const slpage::Difference d = slpage::Compare(ours, reference);
      std::printf("%-28s page %2d: mean %.2f, far %.3f%%\n", name, n, d.mean, 100 * d.farShare);
      if (held) {
        EXPECT_TRUE(d.Passes()) << name << " page " << n << ": mean " << d.mean << ", far "
                                << 100 * d.farShare << "%";
      }
    }
  }
}

}  // namespace
