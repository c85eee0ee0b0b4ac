// The ink of every plain page of the corpus's PDF files, drawn at 96 dpi,
// against mutool's drawing of it: the bounding boxes of the non-white pixels
// agree within 2 px. Pages with forms, patterns, shadings or annotations are
// compared elsewhere; the test skips when mutool is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/QVPRender.h"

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

// Pages known to differ from mutool, with the reason.
const std::map<std::pair<std::string, int>, const char*> kKnownDiffer = {};

// A channel at or below this is ink; above it, colour management may make
// white differ by a step or two between renderers.
constexpr int kInk = 250;
constexpr int kTolerance = 2;

struct Bounds {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; x1 < x0 when empty
  bool Empty() const { return x1 < x0; }
  void Add(int x, int y) {
    if (Empty()) {
      x0 = x1 = x;
      y0 = y1 = y;
      return;
    }
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
};

std::string Describe(const Bounds& b) {
  if (b.Empty()) return "empty";
  std::ostringstream s;
  s << "[" << b.x0 << "," << b.y0 << " - " << b.x1 << "," << b.y1 << "]";
  return s.str();
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool HaveMutool() { return std::system("mutool -v > /dev/null 2>&1") == 0; }

std::string PasswordArg(const std::string& password) {
  return password.empty() ? std::string() : " -p " + Quote(password);
}

// Pages that hold forms, patterns or shadings, from mutool's resource listing.
std::set<int> PagesWithComplexResources(const fs::path& file, const std::string& password) {
  const std::string text = Capture("mutool info -X -P -S" + PasswordArg(password) + " " +
                                   Quote(file.string()) + " 2>/dev/null");
  std::set<int> pages;
  std::istringstream lines(text);
  std::string line;
  bool inSection = false;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    if (line[0] != '\t') {
      inSection = line.find("orm") != std::string::npos || line.find("attern") != std::string::npos ||
                  line.find("hading") != std::string::npos;
      continue;
    }
    if (inSection) pages.insert(std::atoi(line.c_str() + 1));
  }
  return pages;
}

bool HasAnnotations(const fs::path& file, const std::string& password, int page) {
  const std::string text = Capture("mutool show" + PasswordArg(password) + " " +
                                   Quote(file.string()) + " pages/" + std::to_string(page) +
                                   "/Annots 2>/dev/null");
  return text.find('[') != std::string::npos || text.find("R") != std::string::npos;
}

// mutool's drawing of the page as a binary PPM; false when it fails.
bool MutoolBounds(const fs::path& file, const std::string& password, int page,
                  const fs::path& scratch, Bounds* bounds) {
  const std::string command = "mutool draw -q -r 96 -c rgb -F pnm" + PasswordArg(password) + " -o " +
                              Quote(scratch.string()) + " " + Quote(file.string()) + " " +
                              std::to_string(page) + " > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  std::ifstream in(scratch, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return false;
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  if (!in) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      if (p[0] <= kInk || p[1] <= kInk || p[2] <= kInk) bounds->Add(x, y);
    }
  return true;
}

TEST(PdfRenderCorpus, InkBoundsMatchMutoolAt96Dpi) {
  const fs::path dir = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus";
  if (!HaveMutool()) GTEST_SKIP() << "no mutool";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  const fs::path scratch =
      fs::temp_directory_path() / ("sorvel-bounds-" + std::to_string(::getpid()) + ".ppm");
  QVP_Initialize(nullptr);
  int compared = 0;
  for (const fs::path& file : files) {
    const std::string stem = file.stem().string();
    if (stem == "encrypted-attachment") continue;  // its password is not known
    SCOPED_TRACE(stem);
    const std::string password = UserPasswordOf(stem);
    const std::set<int> complex = PagesWithComplexResources(file, password);
    std::unique_ptr<IQvStream> stream(CreateFileStream(file.c_str()));
    ASSERT_NE(stream, nullptr);
    IQVPDoc* doc = nullptr;
    ASSERT_EQ(QVP_OpenDoc(&doc), 0);
    const int32_t rc =
        password.empty()
            ? doc->Open(stream.get())
            : doc->OpenWithPassword(stream.get(), reinterpret_cast<const uint8_t*>(password.data()),
                                    static_cast<int32_t>(password.size()));
    ASSERT_EQ(rc, 0);
    for (int32_t n = 1; n <= doc->GetPageCount(); ++n) {
      if (complex.count(n) != 0 || HasAnnotations(file, password, n)) continue;
      SCOPED_TRACE(n);
      Bounds theirs;
      ASSERT_TRUE(MutoolBounds(file, password, n, scratch, &theirs));
      auto* page = static_cast<DLPage*>(doc->GetPage(n));
      ASSERT_NE(page, nullptr);
      QV_BOX size;
      page->GetPageBox(QVP_BOX_SIZE, &size);
      const double ppu = 96.0 * page->GetAttributes()->userUnit / 72.0;
      const auto w = static_cast<int64_t>(std::ceil(size.x1 * ppu - 1e-6));
      const auto h = static_cast<int64_t>(std::ceil(size.y0 * ppu - 1e-6));
      ASSERT_GT(w, 0);
      ASSERT_GT(h, 0);
      ASSERT_LE(w * h, 100'000'000);
      std::vector<uint32_t> pixels(static_cast<size_t>(w * h), 0xFFFFFFFFu);
      QV_BITMAP bitmap{w, h, QV_PIXEL_ARGB32, w * 4, 96, pixels.data()};
      QVP_RENDER_REQUEST request;
      request.pageNumber = n;
      request.target = &bitmap;
      request.x1 = size.x1;
      request.y1 = size.y0;
      request.flags = 14;
      request.releaseImages = 1;
      EXPECT_EQ(doc->RenderPage(&request), 1);
      Bounds ours;
      for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
          const uint32_t p = pixels[static_cast<size_t>(y * w + x)];
          if (static_cast<int>((p >> 16) & 0xFF) <= kInk || static_cast<int>((p >> 8) & 0xFF) <= kInk ||
              static_cast<int>(p & 0xFF) <= kInk)
            ours.Add(static_cast<int>(x), static_cast<int>(y));
        }
      doc->ReleasePage(page, 0);
      const bool same =
          ours.Empty() == theirs.Empty() &&
          (ours.Empty() ||
           (std::abs(ours.x0 - theirs.x0) <= kTolerance && std::abs(ours.y0 - theirs.y0) <= kTolerance &&
            std::abs(ours.x1 - theirs.x1) <= kTolerance && std::abs(ours.y1 - theirs.y1) <= kTolerance));
      const auto known = kKnownDiffer.find({stem, n});
      if (known != kKnownDiffer.end()) {
        if (same) std::printf("%s page %d now agrees with mutool\n", stem.c_str(), n);
        continue;
      }
      EXPECT_TRUE(same) << "ours " << Describe(ours) << ", mutool's " << Describe(theirs);
      ++compared;
    }
    QVP_CloseDoc(&doc);
  }
  QVP_Destroy();
  fs::remove(scratch);
  EXPECT_GT(compared, 20);
}

}  // namespace
