// Every chapter of the corpus books, shown as a section over its body at a
// tablet page size: it paginates and every page draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Book/Header/QVESection.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Book/BookTestUtil.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace fs = std::filesystem;

namespace {

const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

bool IsXhtml(const std::string& name) {
  const std::string ext = fs::path(name).extension().string();
  return ext == ".xhtml" || ext == ".html" || ext == ".htm";
}

std::string Utf8(const UnicodeString& s) {
  std::string out;
  for (const wchar_t* p = s.GetBuffer(); p && *p; ++p) out += *p < 128 ? char(*p) : '?';
  return out;
}

TEST(SectionCorpusTest, EveryChapterPaginatesAndDraws) {
  const fs::path dir = fs::path(SORVEL_CORPUS) / "epub";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  if (!fs::exists(kSerif)) GTEST_SKIP() << "no DejaVu Serif";
  qve_book_test::BuildTables();
  LG_Initialize(SORVEL_RESOURCE_ROOT);
  std::vector<fs::path> books;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".epub") books.push_back(e.path());
  std::sort(books.begin(), books.end());
  std::map<uint32_t, std::wstring> fonts{{0, kSerif}};
  std::vector<uint32_t> pixels(768 * 1024);
  QV_BITMAP bitmap{768, 1024, QV_PIXEL_ARGB32, 768 * 4, 96, pixels.data()};
  QVE_RENDER_OPTION option;
  option.bitmap = &bitmap;
  int64_t pages = 0;
  const char* sweep = std::getenv("SORVEL_CORPUS_FULL");
  const bool full = sweep && std::string(sweep) == "1";
  int chapters = 0;
  for (const fs::path& bookPath : books) {
    const std::string name = bookPath.filename().string();
    QVEHTMLBookAdapter book;
    ASSERT_EQ(book.Open(bookPath.string().c_str()), 0) << name;
    IQVFontEngineLite* engine = book.GetFontEngine();
    engine->Initialize();
    engine->RegisterFontFile(L"DejaVu Serif", kSerif);
    engine->SetDefaultFont(L"DejaVu Serif");
    int seen = 0;
    for (int32_t i = 0; i < book.GetSpineCount(); ++i) {
      const UnicodeString entry = book.GetSpinePath(i);
      if (!IsXhtml(Utf8(entry))) continue;
      // The whole sweep takes a minute under the sanitizers: by default one
      // chapter in four (the first of each book among them) and the first
      // and last page of each; SORVEL_CORPUS_FULL=1 takes every page.
      if (!full && seen++ % 4 != 0) continue;
      const std::string where = name + " " + Utf8(entry);
      SCOPED_TRACE(where);
      std::unique_ptr<QVEHTMLParseDriver> driver;
      ASSERT_EQ(book.ParseEntry(entry, i, true, &driver), 0);
      const QVEHTMLStructureDoc* doc = driver->structureDoc.get();
      const QVEHTMLStructureNode* body = nullptr;
      for (const QVEHTMLStructureNode* n = doc->GetFirstNode(); n && !body; n = n->next)
        if (n->phase == 1 && n->tag == QVE_TAG_BODY) body = n;
      QVESection section(
          doc, body,
          [&book](const UnicodeString& p, IQvStream** out) { return book.OpenEntry(p, out); },
          nullptr, engine);
      section.GetLayoutOptions().bodyFontFamilies = &fonts;
      const QV_BOX box(0, 0, 768, 1024);
      section.SetPageBox(&box);
      const int32_t r = section.Paginate(true);
      ++chapters;
      if (doc->GetEndPosition() == doc->GetChapterIndex()) {
        EXPECT_EQ(r, 1);  // nothing to show
        continue;
      }
      ASSERT_EQ(r, 0);
      ASSERT_GT(section.GetPageCount(), 0);
      const int64_t count = section.GetPageCount();
      for (int64_t k = 0; k < count; ++k) {
        if (!full && k != 0 && k != count - 1) continue;
        IQVEPage* page = section.GetPage(k);
        std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
        EXPECT_EQ(page->Render(&option, nullptr), 0) << "page " << k;
        page->FreeElements();
        ++pages;
      }
    }
  }
  EXPECT_GE(chapters, 11);
  std::printf("%d chapters, %lld pages\n", chapters, static_cast<long long>(pages));
  LG_Uninitialize();
  qve_book_test::ClearTables();
}

}  // namespace
