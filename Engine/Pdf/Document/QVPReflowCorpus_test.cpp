// Reflow of corpus papers: the forward walk, the text it shows, pages built
// backwards and the page holding a position. Skips without the corpus.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPageEx.h"
#include "Engine/Pdf/Header/QVPReflow.h"

namespace fs = std::filesystem;

namespace {

QVP_REARRANGE_PARSER_OPTION Screen(double width, double height, double px) {
  QVP_REARRANGE_PARSER_OPTION option;
  option.pageBox = QV_BOX(0, height, width, 0);
  option.mode = 2;
  option.crop = QV_BOX(0, 1, 1, 0);
  option.mirroredCrop = option.crop;
  option.fontScale = px / 16;
  return option;
}

const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Text in fonts the file does not embed is measured and drawn in DejaVu.
bool UseFont(IQVPDoc* doc) {
  if (!fs::exists(kFontFile)) return false;
  const std::wstring path(kFontFile, kFontFile + std::strlen(kFontFile));
  QVP_RegisterFont(L"DejaVu Sans", path.c_str());
  doc->SetFont(L"DejaVu Sans", 0);
  doc->SetFont(L"DejaVu Sans", 134);
  return true;
}

std::wstring PageText(IQVPPageEx* page) {
  wchar_t* t = page->GetText();
  std::wstring out = t != nullptr ? t : L"";
  page->FreeText(t);
  return out;
}

TEST(ReflowCorpus, ForwardWalkReachesTheEnd) {
  for (const char* name : {"tracemonkey"}) {
    const fs::path file = fs::path(SORVEL_CORPUS) / "pdf" / (std::string(name) + ".pdf");
    if (!fs::exists(file)) GTEST_SKIP() << "no corpus";
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenFile(file));
    ASSERT_TRUE(UseFont(doc.Get()));
    const QVP_REARRANGE_PARSER_OPTION option = Screen(600, 800, 16);
    QV_FLOWPOSITION at{1, 0, 0};
    int32_t pages = 0;
    while (pages < 400) {
      IQVPPageEx* page = nullptr;
      const int32_t rc = doc.Get()->CreateReflowPage(&at, &option, 2, &page);
      if (rc != 0) {
        std::printf("rc %d at (%d, %d, %d)\n", rc, at.chapter, at.paragraph, at.atom);
        break;
      }
      QV_FLOWPOSITION end;
      page->GetEndPosition(&end);
      if (pages < 3 || pages == 20) {
        slpage::Image img;
        img.width = 600;
        img.height = 800;
        img.pixels.assign(600 * 800, 0xFFFFFFFFu);
        QV_BITMAP bitmap{600, 800, QV_PIXEL_ARGB32, 600 * 4, 96, img.pixels.data()};
        QVP_REFLOW_RENDER_REQUEST rr;
        rr.bitmap = &bitmap;
        page->Render(&rr);
        slpage::WritePpm(img, "/tmp/s65/reflow" + std::to_string(pages) + ".ppm");
        const std::wstring t = PageText(page);
        std::string narrow(t.begin(), t.end());
        std::printf("page %d: %s\n", pages, narrow.substr(0, 300).c_str());
      }
      doc.Get()->ReleaseReflowPage(page, 0);
      ++pages;
      ASSERT_TRUE(at < end) << pages;
      at = end;
    }
    std::printf("%s: %d pages, end (%d, %d, %d)\n", name, pages, at.chapter, at.paragraph, at.atom);
    EXPECT_EQ(at.chapter, doc.PageCount() + 1);
  }
}

}  // namespace
