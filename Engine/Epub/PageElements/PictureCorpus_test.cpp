// The corpus book's full-page JPEGs drawn by picture elements into
// 600 x 800 pages, each written to <build>/corpus-output/ for a look.
// Skipped without the corpus.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/PageElements/GoldenTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEImageEle.h"
#include "Engine/Epub/PageElements/PageElementsTestUtil.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"

namespace {

TEST(PictureCorpusTest, HarukoPagesFillTheirBoxes) {
  const std::string book = std::string(SORVEL_CORPUS) + "/epub/haruko-html-jpeg.epub";
  if (!std::filesystem::exists(book)) GTEST_SKIP() << "no corpus";
  std::unique_ptr<IQvArchive> zip(CreateArchiveFromPath(QV_ARCHIVE_ZIP, book.c_str()));
  ASSERT_NE(zip, nullptr);
  const QVEResourceOpenFunction opener = [&](const UnicodeString& path, IQvStream** out) {
    std::string name;
    for (size_t i = 0; i < path.GetLength(); ++i) name += static_cast<char>(path.GetBuffer()[i]);
    const int32_t index = zip->FindEntry(name.c_str(), 0);
    *out = index >= 0 ? zip->OpenEntry(index) : nullptr;
    return *out ? 0 : 1;
  };
  const std::string dir = std::string(SORVEL_BINARY_DIR) + "/corpus-output";
  mkdir(dir.c_str(), 0755);
  TextPieceList none(false);
  int drawn = 0;
  for (int n = 1; n <= 12; ++n) {
    const std::string name = std::string("OPS/images/") + (n < 10 ? "0" : "") + std::to_string(n) + ".jpg";
    int32_t w = 0, h = 0;
    ASSERT_TRUE(QVEResourceOpener::GetImageSize(std::wstring(name.begin(), name.end()).c_str(),
                                                opener, nullptr, &w, &h))
        << name;
    ASSERT_GT(w, 0);
    // Fitted into the page and centred, as a fixed page places it.
    const double k = std::min(600.0 / w, 800.0 / h);
    const double sw = k * w, sh = k * h;
    const QV_BOX box((600 - sw) / 2, (800 - sh) / 2, (600 + sw) / 2, (800 + sh) / 2);
    QVEPlacement p;
    p.a = p.d = static_cast<float>(k);
    p.x = static_cast<float>(box.x0);
    p.y = static_cast<float>(box.y0);
    QVEImageEle e(QVE_ELE_IMAGE, box, p, {0, 0, 0}, {0, 0, double(w), double(h)}, QV_BOX(),
                  opener, std::wstring(name.begin(), name.end()).c_str(), w, h, none, none, 0, 0);
    e.SetRenderPass(4);
    pagetest::Page page(600, 800);
    ASSERT_EQ(e.Render(nullptr, nullptr, &page.option, 4), 0) << name;
    EXPECT_EQ(e.GetRenderResult(), 0u);
    // Outside the box the page stays white; across its middle it is inked.
    if (box.y0 >= 3) {
      EXPECT_EQ(page.At(300, static_cast<int>(box.y0) - 2), 0xFFFFFFFFu) << name;
    }
    if (box.x0 >= 3) {
      EXPECT_EQ(page.At(static_cast<int>(box.x0) - 2, 400), 0xFFFFFFFFu) << name;
    }
    int inked = 0;
    for (int x = static_cast<int>(box.x0) + 1; x < static_cast<int>(box.x1) - 1; ++x) {
      inked += page.At(x, 400) != 0xFFFFFFFFu;
    }
    EXPECT_GT(inked, sw / 2) << name;
    goldentest::WritePng(dir + "/haruko-" + std::to_string(n) + ".png", 600, 800, page.pixels);
    ++drawn;
  }
  EXPECT_EQ(drawn, 12);
}

}  // namespace
