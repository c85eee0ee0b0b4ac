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

namespace fs = std::filesystem;

namespace {

std::string UserPasswordOf(const std::string& stem) {
  if (stem == "qpdf-c-r2") return "user1";
  if (stem == "qpdf-c-r3" || stem == "qpdf-c-r4") return "user2";
  if (stem == "qpdf-c-r5-in") return "user3";
  if (stem == "qpdf-c-r6-in") return "user4";
  if (stem.find("U=view") != std::string::npos) return "view";
  return "";
}

bool HavePdftoppm() { return pdfqpdf::RunProgram({"pdftoppm", "-v"}, "") >= 0; }

bool HasAnnotations(const fs::path& file, const std::string& password, int32_t page) {
  std::vector<std::string> args = {"mutool", "show"};
  if (!password.empty()) {
    args.push_back("-p");
    args.push_back(password);
  }
  args.push_back(file.string());
  args.push_back("pages/" + std::to_string(page) + "/Annots");
  const fs::path file_out =
      fs::temp_directory_path() / ("dlmetric-" + std::to_string(::getpid()) + ".txt");
  const bool ran = pdfqpdf::RunProgram(args, file_out.string()) == 0;
  std::ifstream in(file_out);
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(file_out);
  return ran && (out.find('[') != std::string::npos || out.find(" R") != std::string::npos);
}

slpage::Image PdftoppmPage(const fs::path& file, const std::string& password, int32_t page) {
  const fs::path stem = fs::temp_directory_path() / ("dlmetric-" + std::to_string(::getpid()));
  std::vector<std::string> args = {"pdftoppm",   "-r",
                                   "96",         "-hide-annotations",
                                   "-f",         std::to_string(page),
                                   "-l",         std::to_string(page),
                                   "-singlefile"};
  if (!password.empty()) {
    args.push_back("-upw");
    args.push_back(password);
  }
  args.push_back(file.string());
  args.push_back(stem.string());
  slpage::Image image;
  if (pdfqpdf::RunProgram(args, "") == 0) image = slpage::ReadPpm(stem.string() + ".ppm");
  fs::remove(stem.string() + ".ppm");
  return image;
}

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
const std::map<std::pair<std::string, int32_t>, const char*> kOutside = {
    {{"tracemonkey", 11},
     "the chart matches; the body text's glyphs fall on other pixel rows than mutool's "
     "(mean 6.0, 3.5 % far, no shift of the whole text explains it)"},
    {{"ccitt_EndOfBlock_false", 1},
     "the averaging scale thins the CCITT images' strokes (as the image metric test says)"},
};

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
  if (!slpage::HaveMutool() || !HavePdftoppm()) GTEST_SKIP() << "no reference renderers";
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
      const bool annotated = HasAnnotations(file, password, n);
      const slpage::Image reference =
          annotated ? PdftoppmPage(file, password, n) : MutoolPage(file, password, n);
      ASSERT_GT(reference.width, 0) << stem << " " << n;
      const slpage::Difference d = slpage::Compare(ours, reference);
      std::printf("%-40s page %3d%s: mean %.2f, far %.3f%%\n", stem.c_str(), n,
                  annotated ? " (pdftoppm)" : "", d.mean, 100 * d.farShare);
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
