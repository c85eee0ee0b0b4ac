// Every page of the corpus's PDF files drawn at 96 dpi into a target the
// size of its crop box: each request is taken, and the pixels outside the
// target stay untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Engine/Pdf/Objects/PdfCorpusUtil.h"

namespace fs = std::filesystem;

namespace {

// The user passwords of the corpus's encrypted files; empty for the others.
using pdfcorpus::UserPasswordOf;

constexpr uint32_t kGuard = 0x5A5A5A5Au;
constexpr int64_t kGuardRows = 2;

TEST(PdfRenderCorpus, EveryPageDrawsAt96Dpi) {
  const fs::path dir = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  QVP_Initialize(nullptr);
  int pages = 0;
  for (const fs::path& file : files) {
    const std::string stem = file.stem().string();
    SCOPED_TRACE(stem);
    std::unique_ptr<IQvStream> stream(CreateFileStream(file.c_str()));
    ASSERT_NE(stream, nullptr);
    IQVPDoc* doc = nullptr;
    ASSERT_EQ(QVP_OpenDoc(&doc), 0);
    const std::string password = UserPasswordOf(stem);
    const int32_t rc =
        password.empty()
            ? doc->Open(stream.get())
            : doc->OpenWithPassword(stream.get(), reinterpret_cast<const uint8_t*>(password.data()),
                                    static_cast<int32_t>(password.size()));
    // Its password is not known.
    if (stem == "encrypted-attachment") {
      EXPECT_EQ(rc, 1012);
      QVP_CloseDoc(&doc);
      continue;
    }
    ASSERT_EQ(rc, 0);
    for (int32_t n = 1; n <= doc->GetPageCount(); ++n) {
      SCOPED_TRACE(n);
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
      // Guard rows above and below the target.
      std::vector<uint32_t> pixels(static_cast<size_t>(w * (h + 2 * kGuardRows)), kGuard);
      std::fill(pixels.begin() + w * kGuardRows, pixels.end() - w * kGuardRows, 0xFFFFFFFFu);
      QV_BITMAP bitmap{w, h, QV_PIXEL_ARGB32, w * 4, 96, pixels.data() + w * kGuardRows};
      QVP_RENDER_REQUEST request;
      request.pageNumber = n;
      request.target = &bitmap;
      request.x1 = size.x1;
      request.y1 = size.y0;
      request.flags = 14;
      request.releaseImages = 1;
      EXPECT_EQ(doc->RenderPage(&request), 1);
      for (int64_t i = 0; i < w * kGuardRows; ++i) {
        ASSERT_EQ(pixels[static_cast<size_t>(i)], kGuard);
        ASSERT_EQ(pixels[pixels.size() - 1 - static_cast<size_t>(i)], kGuard);
      }
      doc->ReleasePage(page, 0);
      ++pages;
    }
    QVP_CloseDoc(&doc);
  }
  QVP_Destroy();
  EXPECT_GT(pages, 100);
}

}  // namespace
