// The library's book-file questions answered by the engines: ids, titles
// and covers of made books and corpus books of each format.
#include "Classes/EngineBridge/Header/QVBookFileProbe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Classes/EngineBridge/Tests/EpubTestUtil.h"
#include "Platform/TestKit/Header/TestKit.h"

using epub_test::EpubTest;
using epub_test::ns;

namespace {

std::string Corpus(const std::string& sub) { return std::string(SORVEL_CORPUS) + "/" + sub; }

// How much a cover varies: a blank page is one colour.
bool Varied(const Ref<UIImage>& image) {
  if (!image) return false;
  const auto size = image->size();
  const double s = image->scale();
  const int w = static_cast<int>(size.width * s), h = static_cast<int>(size.height * s);
  const auto first = TestKit::pixelAt(image, 0, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto p = TestKit::pixelAt(image, x, y);
      if (p.r != first.r || p.g != first.g || p.b != first.b) return true;
    }
  return false;
}

// Whether a PDF opens only with a password.
bool Locked(const std::string& path) {
  if (std::filesystem::path(path).extension() != ".pdf") return false;
  auto book = DocKernelAdapter::openBook_andWorkingDir(ns(path), nullptr);
  const bool locked = !book || !book->prepareParseContent() || book->needPassword();
  DocKernelAdapter::closeBook(book);
  return locked;
}

class BookFileProbeTest : public EpubTest {
 protected:
  Ref<QVBookFileProbe> probe = QVBookFileProbe::new_();
};

TEST_F(BookFileProbeTest, MadeBooksGiveTheirIdsTitlesAndFirstPages) {
  epub_test::BookExtras extras;
  extras.title = "Probe Title";
  extras.metadata = "<dc:creator>Ann Writer</dc:creator>";
  const std::string epub = dir_.write(
      "probe.epub", epub_test::makeEpub({{"<h1>Chapter One</h1><p>Call me reader. " + std::string(400, 'x') + "</p>"}},
                                        extras));
  auto meta = probe->metadataForFile(ns(epub), 0);
  ASSERT_TRUE(meta);
  EXPECT_EQ(as<NSString>(meta->objectForKey(kBookFileProbeTitleKey))->utf8(), "Probe Title");
  auto author = as<NSString>(meta->objectForKey(kBookFileProbeAuthorKey));
  ASSERT_TRUE(author) << "a creator without a role stands for the author";
  EXPECT_EQ(author->utf8(), "Ann Writer");
  auto id = probe->localBookIDForFile(ns(epub));
  ASSERT_TRUE(id);
  EXPECT_EQ(id->utf8(), probe->localBookIDForFile(ns(epub))->utf8()) << "the same file, the same id";

  // No cover named: the first page, drawn at the miniature's box.
  auto cover = probe->coverImageForFile(ns(epub), 0);
  ASSERT_TRUE(cover);
  const CGSize box = QVBookFileProbe::firstPageBox();
  EXPECT_EQ(cover->size().width * cover->scale(), box.width);
  EXPECT_TRUE(Varied(cover)) << "the chapter's text shows";

  // A blank first chapter gives way to the next page with ink.
  const std::string blank = dir_.write(
      "blank.epub", epub_test::makeEpub({{"<p> </p>"}, {"<p>The story begins here.</p>"}}, extras));
  EXPECT_TRUE(Varied(probe->coverImageForFile(ns(blank), 0)));

  const std::string text = dir_.write("notes.txt", "First line of the notes.\nSecond line.\n");
  EXPECT_TRUE(Varied(probe->coverImageForFile(ns(text), 0)));
  EXPECT_TRUE(probe->metadataForFile(ns(text), 0)) << "a text book opens, with no title of its own";

  // What does not open answers nil, never a blank picture.
  const std::string broken = dir_.write("broken.epub", "not a zip at all");
  EXPECT_FALSE(probe->coverImageForFile(ns(broken), 0));
  EXPECT_FALSE(probe->metadataForFile(ns(broken), 0));
  EXPECT_FALSE(probe->coverImageForFile(ns(dir_.file("missing.pdf")), 0));
  EXPECT_FALSE(probe->coverImageForFile(nullptr, 0));
}

TEST_F(BookFileProbeTest, CorpusCoversAreNeverBlank) {
  struct Case {
    const char* file;
    bool cover;
  } cases[] = {{"epub/moby-dick.epub", true},      {"epub/jlreq-in-japanese.epub", true},
               {"pdf/tracemonkey.pdf", true},      {"txt/zh_utf-8.txt", true},
               {"pdf/qpdf-enc-R2,V1,U=view,O=master.pdf", false}};
  const std::string shots = std::string(SORVEL_BINARY_DIR) + "/snapshots/covers";
  std::filesystem::create_directories(shots);
  for (const auto& c : cases) {
    const std::string path = Corpus(c.file);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "the corpus is needed";
    auto cover = probe->coverImageForFile(ns(path), 0);
    EXPECT_EQ(cover != nullptr, c.cover) << c.file;
    if (!c.cover) continue;
    EXPECT_TRUE(Varied(cover)) << c.file;
    const std::string name = std::filesystem::path(c.file).stem().string();
    UIImagePNGRepresentation(cover)->writeToFile_atomically(ns(shots + "/" + name + ".png"), true);
  }
}

// Every book of the corpus: a cover that is not blank, except where the
// file asks for a password (the library then draws its own).
TEST_F(BookFileProbeTest, EveryCorpusBookHasACoverUnlessLocked) {
  const std::string root = std::string(SORVEL_CORPUS);
  if (!std::filesystem::exists(root + "/epub")) GTEST_SKIP() << "the corpus is needed";
  int covers = 0;
  for (const char* sub : {"epub", "pdf", "txt"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root + "/" + sub)) {
      const std::string path = entry.path().string();
      // The library takes in books by these names only.
      if (entry.path().extension() != std::string(".") + sub) continue;
      auto cover = probe->coverImageForFile(ns(path), 0);
      if (Locked(path)) {
        EXPECT_FALSE(cover) << path;
        continue;
      }
      EXPECT_TRUE(Varied(cover)) << path;
      covers += cover != nullptr;
    }
  }
  EXPECT_GT(covers, 0);
}

}  // namespace
