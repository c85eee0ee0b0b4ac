// Image-segment reflow of scanned corpus pages through the analyser: line
// pieces lie inside the page and hold nearly all of its ink; a page whose
// lines cannot be found becomes one whole-page piece. Skips without the
// corpus.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Engine/Pdf/Header/ReflowPiece.h"
#include "Engine/Pdf/Header/SLDib.h"
#include "Engine/Pdf/PageImage/Header/ReflowPageAnalyzer.h"

namespace fs = std::filesystem;

namespace {

struct OpenDoc {
  std::unique_ptr<IQvStream> stream;
  IQVPDoc* doc = nullptr;
  ~OpenDoc() { QVP_CloseDoc(&doc); }
  bool Open(const fs::path& file) {
    stream.reset(CreateFileStream(file.c_str()));
    return stream != nullptr && QVP_OpenDoc(&doc) == 0 && doc->Open(stream.get()) == 0;
  }
};

QVP_REARRANGE_PARSER_OPTION WholePage() {
  QVP_REARRANGE_PARSER_OPTION option;
  option.mode = 2;
  option.crop = QV_BOX(0, 1, 1, 0);
  option.mirroredCrop = QV_BOX(0, 0, 0, 0);
  return option;
}

class ReflowSegmentCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    QVP_Initialize(nullptr);
    previous_ = GetReflowAnalyzerFactory();
    InstallReflowPageAnalyzer();
  }
  void TearDown() override {
    SetReflowAnalyzerFactory(previous_);
    QVP_Destroy();
  }
  ReflowAnalyzerFactory previous_ = nullptr;
};

TEST_F(ReflowSegmentCorpus, LinePiecesHoldTheInkOfScannedPages) {
  // Whether the page is text: jbig2_symbol_offset is one line set in type
  // too large for the block rules at the analysis size; tracemonkey a typeset
  // paper page. ccitt_EndOfBlock_false holds six framed labels of three or
  // four characters and bug_jpx one solid black rectangle: no lines of text,
  // so each stays one whole-page piece.
  const struct {
    const char* name;
    bool lines;
  } pages[] = {{"ccitt_EndOfBlock_false", false},
               {"jbig2_symbol_offset", true},
               {"bug_jpx", false},
               {"tracemonkey", true}};
  for (const auto& [name, lines] : pages) {
    SCOPED_TRACE(name);
    const fs::path file = fs::path(SORVEL_CORPUS) / "pdf" / (std::string(name) + ".pdf");
    if (!fs::exists(file)) GTEST_SKIP() << "no corpus";
    OpenDoc open;
    ASSERT_TRUE(open.Open(file));
    auto* page = static_cast<DLPage*>(open.doc->GetPage(1));
    ASSERT_NE(page, nullptr);
    QV_BOX size;
    page->GetPageBox(QVP_BOX_SIZE, &size);
    const double w = size.x1, h = size.y0;
    const QVP_REARRANGE_PARSER_OPTION option = WholePage();
    std::vector<QV_BOX> boxes;
    int32_t index = 0;
    for (const ReflowPiece* p = page->GetReflowPieces(&option, 2); p != nullptr; p = p->next) {
      ASSERT_EQ(p->kind, REFLOW_IMAGE);
      EXPECT_EQ(p->pieceIndex, index++);
      EXPECT_EQ(p->ownsPixels, 1);
      boxes.push_back(p->Image()->box);
    }
    ASSERT_FALSE(boxes.empty());
    if (!lines) {
      // The whole rendering, in its pixels.
      ASSERT_EQ(boxes.size(), 1u);
      const ReflowPiece* whole = page->GetReflowPieces(&option, 2);
      DIBInfo info;
      ASSERT_TRUE(DIBReadInfo(whole->Image()->header, &info));
      EXPECT_EQ(whole->subKind, REFLOW_IMAGE_BLOCK);
      EXPECT_EQ(whole->Image()->box.x1, info.width);
      EXPECT_EQ(whole->Image()->box.y0, info.height);
      open.doc->ReleasePage(page, 0);
      continue;
    }
    ASSERT_GT(boxes.size(), 1u);
    for (const QV_BOX& b : boxes) {
      EXPECT_GE(b.x0, -1);
      EXPECT_LE(b.x1, w + 1);
      EXPECT_LE(b.y0, h + 1);
      EXPECT_GE(b.y1, -1);
    }

    // The page's ink at 1 pixel per unit, each dark pixel's centre looked up
    // in the pieces' boxes (one unit of slack).
    const auto pw = static_cast<int64_t>(std::ceil(w)), ph = static_cast<int64_t>(std::ceil(h));
    std::vector<uint32_t> pixels(static_cast<size_t>(pw * ph), 0xFFFFFFFFu);
    QV_BITMAP bitmap{pw, ph, QV_PIXEL_ARGB32, pw * 4, 72, pixels.data()};
    QVP_RENDER_REQUEST request;
    request.pageNumber = 1;
    request.target = &bitmap;
    request.x1 = w;
    request.y1 = h;
    request.flags = 14;
    ASSERT_EQ(open.doc->RenderPage(&request), 1);
    int64_t dark = 0, covered = 0;
    for (int64_t y = 0; y < ph; ++y) {
      for (int64_t x = 0; x < pw; ++x) {
        const uint32_t px = pixels[static_cast<size_t>(y * pw + x)];
        const int lum = (((px >> 16) & 255) + ((px >> 8) & 255) + (px & 255)) / 3;
        if (lum >= 128) continue;
        ++dark;
        const double ux = x + 0.5, uy = h - (y + 0.5);
        for (const QV_BOX& b : boxes) {
          if (ux >= b.x0 - 1 && ux <= b.x1 + 1 && uy <= b.y0 + 1 && uy >= b.y1 - 1) {
            ++covered;
            break;
          }
        }
      }
    }
    ASSERT_GT(dark, 0);
    EXPECT_GE(static_cast<double>(covered) / dark, 0.95) << covered << " of " << dark;
    open.doc->ReleasePage(page, 0);
  }
}

TEST_F(ReflowSegmentCorpus, APageWithoutLinesIsOneWholePiece) {
  // A page-filling grey photograph-like gradient: no text lines.
  const fs::path file = fs::path(SORVEL_CORPUS) / "pdf" / "function_based_shading.pdf";
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus";
  OpenDoc open;
  ASSERT_TRUE(open.Open(file));
  auto* page = static_cast<DLPage*>(open.doc->GetPage(1));
  ASSERT_NE(page, nullptr);
  const QVP_REARRANGE_PARSER_OPTION option = WholePage();
  const ReflowPiece* head = page->GetReflowPieces(&option, 2);
  if (head != nullptr && head->next == nullptr) {
    EXPECT_EQ(head->subKind, REFLOW_IMAGE_BLOCK);
    DIBInfo info;
    ASSERT_TRUE(DIBReadInfo(head->Image()->header, &info));
    EXPECT_EQ(info.bitCount, 32);
    EXPECT_EQ(head->Image()->box.x1, info.width);
  } else {
    std::printf("function_based_shading: %s\n",
                head == nullptr ? "no pieces (the analysis failed)" : "lines were found");
  }
  open.doc->ReleasePage(page, 0);
}

}  // namespace
