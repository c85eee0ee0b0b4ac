// The page search through the page's own distiller on tracemonkey.pdf: the
// hits of "TraceMonkey" on the pages where pdftotext and mutool agree.
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <memory>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/QVPPageText.h"

namespace fs = std::filesystem;

TEST(PdfPageFindCorpus, TraceMonkeyHitsPerPage) {
  const fs::path file = fs::path(SORVEL_CORPUS) / "pdf" / "tracemonkey.pdf";
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus";
  QVP_Initialize(nullptr);
  std::unique_ptr<IQvStream> stream(CreateFileStream(file.c_str()));
  ASSERT_NE(stream, nullptr);
  IQVPDoc* doc = nullptr;
  ASSERT_EQ(QVP_OpenDoc(&doc), 0);
  ASSERT_EQ(doc->Open(stream.get()), 0);
  const struct {
    int32_t page;
    int32_t hits;
  } kCases[] = {{4, 9}, {5, 4}, {6, 1}, {9, 4}, {10, 5}, {1, 0}};
  QVP_FIND_OPTION option;
  option.pattern = L"TraceMonkey";
  option.context = 20;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.page);
    IQVPPage* page = doc->GetPage(c.page);
    ASSERT_NE(page, nullptr);
    QVP_FIND_RESULT* results = nullptr;
    int32_t count = -1;
    const int32_t rc = page->FindText(&option, &results, &count);
    if (c.hits == 0) {
      EXPECT_EQ(rc, 2);
    } else {
      ASSERT_EQ(rc, 1);
      ASSERT_EQ(count, c.hits);
      for (int32_t i = 0; i < count; ++i) {
        ASSERT_NE(results[i].text, nullptr);
        EXPECT_NE(std::wcsstr(results[i].text, L"TraceMonkey"), nullptr) << i;
        EXPECT_GT(results[i].count, 0);
      }
    }
    doc->ReleasePage(page, 0);
  }
  QVP_CloseDoc(&doc);
  QVP_Destroy();
}
