#include <map>
#include <set>

#include "Classes/Library/LibraryTestUtil.h"

using namespace library_test;

namespace {

class LibraryCorpusTest : public LibraryTest {};

struct Snapshot {
  std::string title;
  NSInteger format;
  long long group, sortedIndex, index;
  std::string file;
  bool operator==(const Snapshot&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
  return os << s.title << "/" << s.format << "/" << s.group << "/" << s.sortedIndex << "/" << s.index;
}

std::map<std::string, Snapshot> snapshot(const Ref<BookManager>& library) {
  std::map<std::string, Snapshot> out;
  for (auto all = library->allBookInfos(); const id& o : *all) {
    auto b = as<BookInfo>(o);
    out[b->bookID()->utf8()] = {b->title()->utf8(), b->format(), b->bookGroupId(), b->sortedIndex(),
                                b->index(), b->bookURL()->utf8()};
  }
  return out;
}

}  // namespace

TEST_F(LibraryCorpusTest, EveryCorpusBookImportsAndComesBackAfterARestart) {
  const std::filesystem::path corpus = SORVEL_CORPUS;
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::vector<std::filesystem::path> files;
  for (auto& e : std::filesystem::recursive_directory_iterator(corpus))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());

  auto library = BookManager::new_();
  std::map<NSInteger, int> formats;
  std::set<std::string> ids;
  int refused = 0;
  for (const auto& f : files) {
    auto ext = f.extension().string();
    auto b = library->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(f.string())),
                                                           false);
    bool book = ext == ".epub" || ext == ".pdf" || ext == ".txt";
    if (!book) {
      EXPECT_FALSE(b) << f;
      ++refused;
      continue;
    }
    ASSERT_TRUE(b) << f;
    NSInteger want = ext == ".epub" ? 3 : ext == ".pdf" ? 2 : 1;
    EXPECT_EQ(b->format(), want) << f;
    if (ids.insert(b->bookID()->utf8()).second) {
      ++formats[b->format()];
      EXPECT_EQ(b->bookURL()->utf8(), f.filename().string());
      EXPECT_EQ(b->title()->utf8(), f.stem().string()) << "the fake probe reads no titles of these";
      EXPECT_EQ(readFile(documents() + "/" + b->bookURL()->utf8()), readFile(f.string()));
    }
  }
  EXPECT_GT(refused, 0) << "the corpus has files of other endings";
  EXPECT_GT(formats[1], 0);
  EXPECT_GT(formats[2], 0);
  EXPECT_GT(formats[3], 0);
  ASSERT_EQ(library->allBookInfos()->count(), ids.size());

  // Three groups, the books dealt out among them and some left loose.
  std::vector<Ref<BookGroup>> groups = {library->createBookGroup("EPUB"_ns),
                                        library->createBookGroup("PDF 'files'"_ns),
                                        library->createBookGroup("Text"_ns)};
  auto books = as<NSArray>(library->allBookInfos()->copy());
  long long n = 0;
  for (const id& o : *books) {
    auto b = as<BookInfo>(o);
    if (n % 4 != 3) b->setBookGroupId(groups[b->format() - 1]->bookGroupID());
    b->setSortedIndex(1000 - n++);
  }
  ASSERT_TRUE(library->updateBookGroup_withDatabase(books, nullptr));
  auto before = snapshot(library);

  auto again = relaunch();
  EXPECT_EQ(snapshot(again), before) << "the same records, titles, formats, groups and order";
  ASSERT_EQ(again->bookGroups()->count(), 3u);
  for (const auto& g : groups) {
    auto stored = again->bookGroupById(g->bookGroupID());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->groupName()->isEqualToString(g->groupName()));
    EXPECT_EQ(stored->sortedIndex(), g->sortedIndex());
  }
  for (const auto& [bookID, s] : before) {
    auto found = again->getBookInfoByBookID(nsstr(bookID)->uppercaseString());
    ASSERT_TRUE(found) << bookID;
    EXPECT_EQ(found->title()->utf8(), s.title);
  }
  // The files are all there: a rescan finds nothing to add or forget.
  again->rescanDocumentsDir();
  EXPECT_EQ(snapshot(again), before);
}
