// Every page of the corpus's PDF files through the document's render path
// at 96 dpi against a reference renderer, within the page metric: mutool
// for pages without annotations, pdftoppm with annotations hidden for the
// others (annotations are not drawn by this path). The whole sweep takes
// minutes under the sanitizers: a few pages of forms, transparency and
// patterns run always, every page when SORVEL_PAGE_METRIC is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Objects/PdfQpdfUtil.h"
#include "Engine/Pdf/Objects/PdfCorpusUtil.h"

namespace fs = std::filesystem;

namespace {

using pdfcorpus::UserPasswordOf;

slpage::Image MutoolPage(const fs::path& file, const std::string& password, int32_t page) {
  if (password.empty()) return slpage::ReferencePage(file, page);
  const fs::path out =
      fs::temp_directory_path() / ("dlmetric-" + std::to_string(::getpid()) + ".ppm");
  slpage::Image image;
  if (pdfqpdf::RunProgram({"mutool", "draw", "-q", "-p", password, "-r", "96", "-F", "ppm", "-o",
                           out.string(), file.string(), std::to_string(page)},
                          "") == 0) {
    image = slpage::ReadPpm(out);
  }
  fs::remove(out);
  return image;
}

// Pages outside the metric, with the reason; each is reported when it
// comes within.
const std::map<std::pair<std::string, int32_t>, const char*> kOutside = {};

// Pages of forms, groups, soft masks and patterns that run without the
// variable (0: every page of the file).
const std::set<std::pair<std::string, int32_t>> kAlways = {
    {"TAMReview", 2},    {"TAMReview", 10},   {"alphatrans", 0},  {"tiling-pattern-box", 0},
    {"tracemonkey", 2},  {"tracemonkey", 6},  {"tracemonkey", 7}, {"tracemonkey", 10},
    {"tracemonkey", 11}, {"tracemonkey", 13},
};

bool Always(const std::string& stem, int32_t page) {
  return kAlways.count({stem, 0}) != 0 || kAlways.count({stem, page}) != 0;
}

bool AnyAlways(const std::string& stem) {
  for (const auto& p : kAlways) {
    if (p.first == stem) return true;
  }
  return false;
}

TEST(PdfRenderMetricCorpus, EveryPageWithinTheMetric) {
  const fs::path dir = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus";
  if (!slpage::HaveMutool()) GTEST_SKIP() << "no mutool";
  const bool all = std::getenv("SORVEL_PAGE_METRIC") != nullptr;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  int32_t compared = 0;
  for (const fs::path& file : files) {
    const std::string stem = file.stem().string();
    if (stem == "encrypted-attachment") continue;  // its password is not known
    if (!all && !AnyAlways(stem)) continue;
    const std::string password = UserPasswordOf(stem);
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenFile(file, password)) << stem;
    for (int32_t n = 1; n <= doc.PageCount(); ++n) {
      if (!all && !Always(stem, n)) continue;
      const slpage::Image ours = doc.Render(n);
      // Annotations are drawn too, as mutool draws them.
      const slpage::Image reference = MutoolPage(file, password, n);
      ASSERT_GT(reference.width, 0) << stem << " " << n;
      const slpage::Difference d = slpage::Compare(ours, reference);
      std::printf("%-40s page %3d: mean %.2f, far %.3f%%\n", stem.c_str(), n, d.mean,
                  100 * d.farShare);
      const auto outside = kOutside.find({stem, n});
      if (outside != kOutside.end()) {
        if (d.Passes()) std::printf("%s page %d now within the metric\n", stem.c_str(), n);
        continue;
      }
      EXPECT_TRUE(d.Passes()) << stem << " page " << n << ": mean " << d.mean << ", far "
                              << 100 * d.farShare << "%";
      if (const char* dump = std::getenv("SORVEL_METRIC_DUMP")) {
        const std::string base = std::string(dump) + "/" + stem + "-" + std::to_string(n);
        slpage::WritePpm(ours, base + "-ours.ppm");
        slpage::WritePpm(reference, base + "-ref.ppm");
      }
      ++compared;
    }
  }
  EXPECT_GE(compared, all ? 100 : 8);
}

}  // namespace
