// The corpus's picture books: every pre-paginated page is one page, and a
// page that shows one picture matches that picture scaled whole onto the
// page and centred (ImageMagick draws the reference), by the page metric.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Kernel/TestSupport/PageMetric.h"

namespace fs = std::filesystem;

namespace {

const wchar_t kSans[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kW = 600, kH = 800;

std::string Narrow(const wchar_t* w) {
  UnicodeString s(w ? w : L"");
  const char* u = s.GetUtf8();
  return u ? u : "";
}

// The picture scaled whole into kW x kH on white, centred, as 0xAARRGGBB.
bool Reference(const std::string& bytes, std::vector<uint32_t>* out) {
  const fs::path dir = fs::temp_directory_path();
  const std::string in = (dir / ("fixedref-" + std::to_string(::getpid()) + ".img")).string();
  const std::string ppm = (dir / ("fixedref-" + std::to_string(::getpid()) + ".ppm")).string();
  std::ofstream(in, std::ios::binary) << bytes;
  const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
  const std::string cmd = "convert '" + in + "' -resize " + size +
                          " -background white -gravity center -extent " + size + " -depth 8 '" +
                          ppm + "' 2>/dev/null";
  const bool ran = std::system(cmd.c_str()) == 0;
  fs::remove(in);
  std::ifstream f(ppm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  f >> magic >> w >> h >> max;
  f.get();
  bool ok = ran && magic == "P6" && w == kW && h == kH && max == 255;
  if (ok) {
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    ok = static_cast<bool>(f.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size())));
    out->resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; ok && i < out->size(); ++i)
      (*out)[i] = 0xFF000000u | rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
  }
  fs::remove(ppm);
  return ok;
}

bool HaveConvert() { return std::system("convert -version >/dev/null 2>&1") == 0; }

class FixedLayoutCorpus : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    QVE_Initialize(SORVEL_RESOURCE_ROOT);
    QVE_RegisterFont(L"DejaVu Sans", kSans);
    QVE_SetDefaultFont(L"DejaVu Sans", 0);
    QVE_SetBackupFont(L"DejaVu Sans");
  }
  static void TearDownTestSuite() { QVE_Destroy(); }
};

TEST_P(FixedLayoutCorpus, PagesMatchTheirPictures) {
  const fs::path file = fs::path(SORVEL_CORPUS) / "epub" / GetParam();
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus book " << file;
  if (!HaveConvert()) GTEST_SKIP() << "no ImageMagick";
  QVEBook book(nullptr);
  ASSERT_EQ(book.Open(file.wstring().c_str(), QVE_ARCHIVE_KIND_ZIP), 0);
  ASSERT_EQ(book.PrepareParseContent(nullptr), 0);
  const QVEOPFPackage* pkg = book.GetBaseBook()->GetPackage();
  ASSERT_NE(pkg, nullptr);
  int compared = 0;
  for (int32_t c = 0; c < book.GetChapterCount(); ++c) {
    const QVEOPFSpineItem* item = pkg->GetSpineEntry(c);
    if (!item || item->layout != QVE_LAYOUT_PRE_PAGINATED) continue;
    SCOPED_TRACE(Narrow(item->filePath.GetBuffer()));
    QVE_PARSER_OPTION o;
    o.pageBox = QV_BOX(0, 0, kW, kH);
    o.chapter = c;
    ASSERT_EQ(book.ParseChapter(&o), 0);
    ASSERT_EQ(book.GetPageCountOfChapter(c), 1) << "a fixed page is one page";
    // The one picture the page's document shows, if any.
    uint8_t* data = nullptr;
    int64_t length = 0;
    ASSERT_EQ(book.GetBaseBook()->ReadResource(item->filePath, &data, &length), 0);
    const std::string doc(reinterpret_cast<char*>(data), static_cast<size_t>(length));
    std::free(data);
    std::smatch m;
    if (!std::regex_search(doc, m, std::regex("<img[^>]*src=\"([^\"]+)\""))) continue;
    UnicodeString src, resolved;
    src.SetUtf8(m[1].str().c_str());
    ASSERT_EQ(QVEPathUtil::ResolveHref(item->filePath, src, &resolved), 0);
    ASSERT_EQ(book.GetBaseBook()->ReadResource(resolved, &data, &length), 0);
    const std::string picture(reinterpret_cast<char*>(data), static_cast<size_t>(length));
    std::free(data);
    std::vector<uint32_t> want;
    ASSERT_TRUE(Reference(picture, &want));

    std::vector<uint32_t> got(static_cast<size_t>(kW) * kH, 0xFFFFFFFFu);
    QV_BITMAP bitmap{kW, kH, QV_PIXEL_ARGB32, kW * 4, 96, got.data()};
    QVE_RENDER_OPTION render;
    render.bitmap = &bitmap;
    IQVEPage* page = book.GetPage(c, 0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Render(&render, nullptr), 0);
    page->FreeElements();
    const sorvel_test::PageDifference d = sorvel_test::ComparePages(got, kW, kH, want, kW, kH);
    EXPECT_TRUE(d.Passes()) << "mean " << d.mean << ", far " << d.farShare;
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(PictureBooks, FixedLayoutCorpus,
                         ::testing::Values("haruko-html-jpeg.epub", "page-blanche.epub"));

}  // namespace
