// Reflow of corpus papers at 16 px (and 12 and 24 px with SORVEL_LONG_TESTS): the forward walk reaches the
// end and shows every gathered character once, in order; a page built
// backwards from a page end ends there; the page holding a position holds
// it. Skips without the corpus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwctype>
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

std::wstring Ink(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (!std::iswspace(static_cast<wint_t>(c)) && c != 0xA0 && c != 0x3000) out.push_back(c);
  }
  return out;
}

std::wstring PageText(IQVPPageEx* page) {
  wchar_t* t = page->GetText();
  std::wstring out = t != nullptr ? t : L"";
  page->FreeText(t);
  return out;
}

struct Shown {
  QV_FLOWPOSITION begin, end;
  std::wstring ink;
};

TEST(ReflowCorpus, WalksShowEverythingOnceAndPagesAreFoundAgain) {
  for (const char* name : {"TAMReview", "tracemonkey"}) {
    const fs::path file = fs::path(SORVEL_CORPUS) / "pdf" / (std::string(name) + ".pdf");
    if (!fs::exists(file)) GTEST_SKIP() << "no corpus";
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenFile(file));
    if (!UseFont(doc.Get())) GTEST_SKIP() << "no DejaVu Sans";
    auto* dl = static_cast<DLDoc*>(doc.Get());
    const int32_t count = doc.PageCount();
    EXPECT_EQ(dl->GetReflowMode(), 1);
    // 12 and 24 px on request: each walk takes seconds under the sanitizers.
    const bool everything = std::getenv("SORVEL_LONG_TESTS") != nullptr;
    for (double px : {12.0, 16.0, 24.0}) {
      if (px != 16 && !everything) continue;
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(px));
      const QVP_REARRANGE_PARSER_OPTION option = Screen(600, 800, px);
      // What the layout is given: the whole document's pieces, joined.
      QVPReflow::WorkList all;
      ASSERT_EQ(QVPReflow::GatherPieces(dl, option, QV_FLOWPOSITION{1, 0, 0},
                                        QV_FLOWPOSITION{count + 1, 0, 0}, true, &all),
                1);
      QVPReflow::JoinLines(dl, &all);
      std::wstring gathered;
      for (const QVPReflow::WorkPiece& w : all) {
        if (w.text == nullptr || w.synthetic != 0) continue;
        for (int32_t i = 0; i < w.TextLength(); ++i) gathered.push_back(w.text->run.text[i]);
      }
      gathered = Ink(gathered);

      std::vector<Shown> pages;
      QV_FLOWPOSITION at{1, 0, 0};
      std::wstring shown;
      while (pages.size() < 1000) {
        IQVPPageEx* page = nullptr;
        if (doc.Get()->CreateReflowPage(&at, &option, 2, &page) != 0) break;
        Shown s;
        page->GetBeginPosition(&s.begin);
        page->GetEndPosition(&s.end);
        s.ink = Ink(PageText(page));
        doc.Get()->ReleaseReflowPage(page, 0);
        // The first piece shown: placeholders before it are passed over.
        EXPECT_FALSE(s.begin < at);
        ASSERT_TRUE(at < s.end) << pages.size();
        shown += s.ink;
        pages.push_back(s);
        at = s.end;
      }
      EXPECT_EQ(at, (QV_FLOWPOSITION{count + 1, 0, 0}));
      EXPECT_TRUE(shown == gathered) << shown.size() << " shown, " << gathered.size()
                                     << " gathered";

      // A few pages looked up again: the one ending at a page's end, and
      // the one holding a page's first character.
      // (TAMReview shows little outside its forms: looking back walks to
      // its first page, seconds under the sanitizers.)
      const bool look = px == 16 && (everything || std::string(name) != "TAMReview");
      for (size_t k : {size_t{1}, pages.size() / 2, pages.size() - 1}) {
        if (!look) break;
        if (k >= pages.size()) continue;
        SCOPED_TRACE(k);
        IQVPPageEx* before = nullptr;
        ASSERT_EQ(doc.Get()->CreateReflowPage(&pages[k].end, &option, 0, &before), 0);
        QV_FLOWPOSITION b, e;
        before->GetBeginPosition(&b);
        before->GetEndPosition(&e);
        // Less than a screen of content before the end gives the first page.
        EXPECT_TRUE(e == pages[k].end || b == pages[0].begin);
        EXPECT_TRUE(b < e);
        doc.Get()->ReleaseReflowPage(before, 0);

        IQVPPageEx* holding = nullptr;
        ASSERT_EQ(doc.Get()->CreateReflowPage(&pages[k].begin, &option, 1, &holding), 0);
        holding->GetBeginPosition(&b);
        holding->GetEndPosition(&e);
        EXPECT_FALSE(pages[k].begin < b);
        EXPECT_TRUE(pages[k].begin < e);
        doc.Get()->ReleaseReflowPage(holding, 0);
      }
    }
  }
}

TEST(ReflowCorpus, ScannedPagesReflowAsLineImages) {
  const fs::path file = fs::path(SORVEL_CORPUS) / "pdf" / "ccitt_EndOfBlock_false.pdf";
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus";
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenFile(file));
  ASSERT_TRUE(UseFont(doc.Get()));
  EXPECT_EQ(doc.Get()->GetReflowMode(), 2);
  const QVP_REARRANGE_PARSER_OPTION option = Screen(600, 800, 16);
  const QV_FLOWPOSITION start{1, 0, 0};
  IQVPPageEx* page = nullptr;
  ASSERT_EQ(doc.Get()->CreateReflowPage(&start, &option, 2, &page), 0);
  auto* ex = static_cast<DLPageEx*>(page);
  EXPECT_FALSE(ex->ImageElements().empty());
  EXPECT_EQ(ex->GetMode(), 2);
  doc.Get()->ReleaseReflowPage(page, 0);
}

}  // namespace
