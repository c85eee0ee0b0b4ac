#include "Engine/Epub/Book/Header/QVEEngine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/Epub/Book/QVEEngineState.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"

namespace {

const std::string kSample = std::string(SORVEL_TESTDATA) + "/zip/sample.epub";

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string Utf8(const wchar_t* w) {
  if (!w) return "(null)";
  UnicodeString s(w);
  return s.GetUtf8();
}

class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/qvebook-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path full = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
  }

 private:
  std::string path_;
};

// The sample book unpacked into a folder.
void Unpack(const std::string& zip, const ScratchDir& dir) {
  std::unique_ptr<IQvArchive> archive(CreateArchiveFromPath(QV_ARCHIVE_ZIP, zip.c_str()));
  ASSERT_NE(archive, nullptr);
  for (int32_t i = 0; i < archive->GetEntryCount(); ++i) {
    if (!archive->IsFileEntry(i)) continue;
    char* name = archive->GetEntryName(i);
    uint8_t* data = archive->ReadEntry(i);
    dir.Write(name, std::string(reinterpret_cast<char*>(data), archive->GetEntrySize(i)));
    std::free(name);
    std::free(data);
  }
}

}  // namespace

TEST(QVEEngineStart, CountedStartAndStop) {
  ASSERT_EQ(qve_engine::StartCount(), 0);
  const int32_t runs = qve_engine::StartupRuns();
  // A stop before any start answers 0 and leaves the count at 0.
  EXPECT_EQ(QVE_Destroy(), 0);
  EXPECT_EQ(qve_engine::StartCount(), 0);
  // A start still starts the engine.
  EXPECT_EQ(QVE_Initialize(L"/nonexistent"), 1);
  EXPECT_TRUE(qve_engine::IsStarted());
  EXPECT_EQ(qve_engine::StartupRuns(), runs + 1);
  // Two starts and one stop leave it running; the second stop stops it; a
  // third answers 0.
  EXPECT_EQ(QVE_Initialize(L"/nonexistent"), 1);
  EXPECT_EQ(qve_engine::StartupRuns(), runs + 1);  // counted only
  EXPECT_EQ(QVE_Destroy(), 1);
  EXPECT_TRUE(qve_engine::IsStarted());
  EXPECT_EQ(QVE_Destroy(), 1);
  EXPECT_FALSE(qve_engine::IsStarted());
  EXPECT_EQ(QVE_Destroy(), 0);
  // After the unmatched stop a start and stop pair stops the engine again,
  // and the next start runs start-up once more.
  EXPECT_EQ(QVE_Initialize(nullptr), 1);
  EXPECT_EQ(QVE_Destroy(), 1);
  EXPECT_FALSE(qve_engine::IsStarted());
  EXPECT_EQ(qve_engine::StartCount(), 0);
  EXPECT_EQ(qve_engine::StartupRuns(), runs + 2);
}

TEST(QVEEngineStart, StartMakesTheGlobalFontEngineAndItsPool) {
  ASSERT_EQ(QVE_Initialize(L"/nonexistent"), 1);
  EXPECT_NE(QVEFontEngine::Get(), nullptr);
  ILigareFontEngine* engine = QVEFontEngine::AcquireTypographyEngine(0, 96);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(QVEFontEngine::ReleaseTypographyEngine(engine), 1);
  EXPECT_EQ(QVEFontEngine::AcquireTypographyEngine(0, 96), engine);  // pooled
  EXPECT_EQ(QVEFontEngine::ReleaseTypographyEngine(engine), 1);
  EXPECT_EQ(QVE_Destroy(), 1);
  EXPECT_EQ(QVEFontEngine::Get(), nullptr);
}

TEST(QVEEngineBooks, OpenAndClose) {
  EXPECT_EQ(QVE_OpenBook(L"", 1, nullptr), nullptr);
  EXPECT_EQ(QVE_OpenBook(nullptr, 1, nullptr), nullptr);
  EXPECT_EQ(QVE_OpenBook(L"/nonexistent.epub", 1, nullptr), nullptr);
  EXPECT_EQ(QVE_OpenBook(Wide(kSample).c_str(), 2, nullptr), nullptr);
  EXPECT_EQ(QVE_CloseBook(nullptr), 1);

  ScratchDir dir;
  Unpack(kSample, dir);
  for (const auto& [path, kind] : {std::pair{kSample, 1}, std::pair{dir.path(), 0}}) {
    IQVEBook* book = QVE_OpenBook(Wide(path).c_str(), kind, L"/tmp");
    ASSERT_NE(book, nullptr) << path;
    EXPECT_EQ(book->GetChapterCount(), 1);
    EXPECT_EQ(Utf8(book->GetChapterHref(0)), "OEBPS/chapter1.xhtml");
    EXPECT_EQ(Utf8(book->GetChapterID(0)), "chapter1");
    EXPECT_EQ(book->GetChapterType(0), 1);
    EXPECT_EQ(book->GetChapterID(1), nullptr);
    EXPECT_EQ(book->GetTocRoot(), nullptr);  // not prepared, and the sample has no NCX
    const QVE_BOOKINFO* info = book->GetBookInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Utf8(info->title), "A Small Sample");
    auto* impl = static_cast<QVEBook*>(book);
    EXPECT_EQ(impl->GetWorkingDirectory(), L"/tmp");
    EXPECT_EQ(impl->Open(Wide(path).c_str(), kind), 0);  // already open
    EXPECT_EQ(QVE_CloseBook(book), 1);
  }
}

TEST(QVEEngineBooks, BookBeforeOpening) {
  QVEBook book(nullptr);
  EXPECT_EQ(book.GetChapterCount(), 0);
  EXPECT_EQ(book.GetChapterHref(0), nullptr);
  EXPECT_EQ(book.GetBookInfo(), nullptr);
  EXPECT_EQ(book.GetChapterType(0), 0);
  EXPECT_EQ(book.GetTocRoot(), nullptr);
  EXPECT_EQ(book.Open(L"", 1), 5);
  EXPECT_EQ(book.GetLayoutValues().bodyFontSize, 16);
  EXPECT_EQ(book.GetLayoutValues().lineGap, 1.12);
  EXPECT_TRUE(book.GetLayoutValues().useBookTextColor);
  EXPECT_EQ(book.Open(L"/nonexistent.epub", 1), 2002);
  EXPECT_EQ(book.GetBaseBook(), nullptr);
}

TEST(QVEEngineBooks, FictionBook) {
  ScratchDir dir;
  dir.Write("a.txt", "x");
  const QVE_FICTION_CHAPTERFILE files[] = {{L"c1", L"a.txt"}, {L"c2", L"b.txt"}};
  const wchar_t* order[] = {L"c2", L"c1"};
  QVE_FICTION_TOCINFO toc{nullptr, files, 2, order, 2};
  QVE_FICTION_EXTINFO ext{L"", 0, 0, 0, 0, 0, 1, 0, 0};
  const char navMap[] = "<navMap><navPoint><navLabel><text>One</text></navLabel><content src=\"a.txt\"/>"
                        "</navPoint></navMap>";
  IQVEBook* book = QVE_OpenFictionBook(Wide(dir.path()).c_str(), 0, nullptr, 1, &toc, navMap, &ext);
  ASSERT_NE(book, nullptr);
  ASSERT_EQ(book->GetChapterCount(), 2);
  EXPECT_EQ(Utf8(book->GetChapterID(0)), "c2");
  EXPECT_EQ(Utf8(book->GetChapterHref(1)), "a.txt");
  IQVETocPoint* toc1 = book->GetTocRoot();
  ASSERT_NE(toc1, nullptr);
  ASSERT_EQ(toc1->GetChildCount(), 1u);
  EXPECT_EQ(Utf8(toc1->GetChild(0)->GetTitle()), "One");
  QV_FLOWPOSITION pos;
  EXPECT_EQ(toc1->GetChild(0)->GetDestPosition(&pos), 0);
  EXPECT_EQ(pos.chapter, 1);
  QVE_CloseBook(book);
  // A failed build still gives a book, without chapters.
  QVE_FICTION_TOCINFO empty{nullptr, files, 0, order, 0};
  book = QVE_OpenFictionBook(Wide(dir.path()).c_str(), 0, nullptr, 1, &empty, nullptr, &ext);
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->GetChapterCount(), 0);
  EXPECT_EQ(book->GetBookInfo(), nullptr);
  EXPECT_EQ(book->GetTocRoot(), nullptr);
  QVE_CloseBook(book);
  book = QVE_OpenFictionBook(Wide(dir.path()).c_str(), 3, nullptr, 1, &toc, nullptr, &ext);
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->GetChapterCount(), 0);
  QVE_CloseBook(book);
}

TEST(QVEEngineFonts, EntryPointsForwardToTheGlobalEngine) {
  const wchar_t* kFont = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "DejaVu Sans is not installed";
  // Not started: everything answers 0.
  EXPECT_EQ(QVE_RegisterFont(L"Deja", kFont), 0);
  EXPECT_FALSE(QVE_FontCoversText(L"Deja", L"A"));

  ASSERT_EQ(QVE_Initialize(L"/nonexistent"), 1);
  EXPECT_EQ(QVE_RegisterFont(nullptr, kFont), 0);
  EXPECT_EQ(QVE_RegisterFont(L"Deja", nullptr), 0);
  EXPECT_EQ(QVE_RegisterFont(L"Deja", kFont), 1);
  EXPECT_EQ(QVE_RegisterFont(L"Missing", L"/nonexistent/font.ttf"), 0);

  const QV_FONT_LIST_RECORD records[] = {{L"DejaList", kFont, 0, 0}, {L"DejaList", kFont, 0, 1}};
  EXPECT_EQ(QVE_RegisterFontFamily(records, 0), 0);
  EXPECT_EQ(QVE_RegisterFontFamily(nullptr, 2), 0);
  EXPECT_EQ(QVE_RegisterFontFamily(records, 2), 1);

  EXPECT_EQ(QVE_SetDefaultFont(L"Deja", 134), 1);
  EXPECT_EQ(QVE_SetBackupFont(L"Deja"), 1);
  EXPECT_EQ(QVE_SetBackupFont(nullptr), 0);

  const struct { const wchar_t* text; bool covered; } cases[] = {
      {L"Ab c", true},
      {L" \t\r\n\v\f", false},  // blanks only: nothing rendered
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(QVE_FontCoversText(L"Deja", c.text), c.covered);
  EXPECT_FALSE(QVE_FontCoversText(nullptr, L"A"));

  EXPECT_EQ(QVE_UnregisterFont(L"DejaList"), 1);
  EXPECT_EQ(QVE_UnregisterFont(nullptr), 0);
  EXPECT_EQ(QVE_Destroy(), 1);
  EXPECT_EQ(QVE_SetBackupFont(L"Deja"), 0);
}

TEST(QVEEngineStart, StartsAndStopsTheTypesettingKit) {
  ASSERT_EQ(LG_GetResourceDirectory(), nullptr);
  ASSERT_EQ(QVE_Initialize(L"/nonexistent"), 1);
  ASSERT_NE(LG_GetResourceDirectory(), nullptr);
  EXPECT_EQ(std::wstring(LG_GetResourceDirectory()), L"/nonexistent/");
  EXPECT_EQ(QVE_Destroy(), 1);
  EXPECT_EQ(LG_GetResourceDirectory(), nullptr);
}
