// The corpus taken into the library through the engines' probe: permanent
// ids, titles, and a written cover for every book.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "Classes/EngineBridge/Tests/EpubTestUtil.h"
#include "Classes/EngineBridge/Header/QVBookFileProbe.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Library/Header/BookManagerHost.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"

using epub_test::EpubTest;
using epub_test::ns;

namespace {

class CorpusLibraryTest : public EpubTest {
 protected:
  void SetUp() override {
    EpubTest::SetUp();
    if (IsSkipped()) return;
    if (!std::filesystem::exists(std::string(SORVEL_CORPUS) + "/epub")) GTEST_SKIP() << "the corpus is needed";
    BookManagerDB::closeDatabase();
    Sandbox::setRoot(dir_.file("device"));
    BookManager::setHost(BookManagerHost::new_());
    BookManager::setBookFileProbe(QVBookFileProbe::new_());
  }
  void TearDown() override {
    RunLoop::main().runUntilIdle();
    BookManagerDB::closeDatabase();
    BookManager::setHost(nullptr);
    BookManager::setBookFileProbe(nullptr);
    EpubTest::TearDown();
  }
};

TEST_F(CorpusLibraryTest, EveryBookGetsItsIdTitleAndACover) {
  auto library = BookManager::new_();
  auto host = BookManager::host();
  std::set<std::string> ids;
  for (const char* sub : {"epub", "pdf", "txt"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(SORVEL_CORPUS) + "/" + sub)) {
      if (entry.path().extension() != std::string(".") + sub) continue;
      const std::string path = entry.path().string();
      auto book = library->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(ns(path)), false);
      ASSERT_TRUE(book) << path;
      const std::string id = book->bookID()->utf8();
      EXPECT_NE(id.front(), '[') << path << ": the engines' id, not a temporary one";
      EXPECT_TRUE(ids.insert(id).second) << path << ": ids are distinct";
      EXPECT_GT(book->title()->length(), 0u) << path;
      ASSERT_TRUE(library->generateBookCoverWithBookInfo(book)) << path;
      auto cover = UIImage::imageWithContentsOfFile(host->bookCoverFile(book->bookID()));
      ASSERT_TRUE(cover) << path;
      // Never one colour: a page, a picture, or the drawn cover with its title.
      const auto first = TestKit::pixelAt(cover, 0, 0);
      bool varied = false;
      const int w = static_cast<int>(cover->size().width * cover->scale());
      const int h = static_cast<int>(cover->size().height * cover->scale());
      for (int y = 0; y < h && !varied; ++y)
        for (int x = 0; x < w && !varied; ++x) {
          const auto p = TestKit::pixelAt(cover, x, y);
          varied = p.r != first.r || p.g != first.g || p.b != first.b;
        }
      EXPECT_TRUE(varied) << path;
    }
  }
  EXPECT_GT(ids.size(), 20u);
}

}  // namespace
