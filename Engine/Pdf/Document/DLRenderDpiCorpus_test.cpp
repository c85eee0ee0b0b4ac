// Page 1 of every corpus PDF at 72 and 150 dpi against mutool, within the
// page metric, except the pages listed with their reason (each reported
// when it comes within); and every page of every corpus PDF drawn at 72
// dpi, which the sanitizer builds watch. Skipped without the corpus (or,
// for the comparison, mutool).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Objects/PdfCorpusUtil.h"

namespace fs = std::filesystem;

namespace {

// (file, dpi) outside the metric, and why.
const std::map<std::pair<std::string, int32_t>, const char*> kOutside = {};

TEST(PdfRenderDpiCorpus, FirstPagesAt72And150Dpi) {
  const fs::path dir = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus";
  if (!slpage::HaveMutool()) GTEST_SKIP() << "no mutool";
  int32_t compared = 0;
  for (const fs::path& file : pdfcorpus::PdfFiles(dir)) {
    const std::string stem = file.stem().string();
    if (stem == "encrypted-attachment") continue;  // its password is not known
    const std::string password = pdfcorpus::UserPasswordOf(stem);
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenFile(file, password)) << stem;
    for (int32_t dpi : {72, 150}) {
      const slpage::Image ours = doc.Render(1, dpi);
      const slpage::Image reference = slpage::ReferencePage(file, 1, dpi, password);
      ASSERT_GT(reference.width, 0) << stem << " " << dpi;
      const slpage::Difference d = slpage::Compare(ours, reference);
      std::printf("%-36s %3d dpi: mean %.2f, far %.3f%%\n", stem.c_str(), dpi, d.mean,
                  100 * d.farShare);
      if (const char* dump = std::getenv("SORVEL_METRIC_DUMP")) {
        const std::string base = std::string(dump) + "/" + stem + "-" + std::to_string(dpi);
        slpage::WritePpm(ours, base + "-ours.ppm");
        slpage::WritePpm(reference, base + "-ref.ppm");
      }
      ++compared;
      const auto outside = kOutside.find({stem, dpi});
      if (outside != kOutside.end()) {
        if (d.Passes()) std::printf("%s at %d dpi now within the metric\n", stem.c_str(), dpi);
        continue;
      }
      EXPECT_TRUE(d.Passes()) << stem << " at " << dpi << " dpi: mean " << d.mean << ", far "
                              << 100 * d.farShare << "%";
    }
  }
  EXPECT_GT(compared, 0);
}

TEST(PdfRenderDpiCorpus, EveryPageDrawsAt72Dpi) {
  const fs::path dir = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus";
  int32_t drawn = 0;
  for (const fs::path& file : pdfcorpus::PdfFiles(dir)) {
    const std::string stem = file.stem().string();
    if (stem == "encrypted-attachment") continue;
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenFile(file, pdfcorpus::UserPasswordOf(stem))) << stem;
    for (int32_t n = 1; n <= doc.PageCount(); ++n) {
      EXPECT_GT(doc.Render(n, 72).width, 0) << stem << " page " << n;
      ++drawn;
    }
  }
  EXPECT_GT(drawn, 0);
}

}  // namespace
