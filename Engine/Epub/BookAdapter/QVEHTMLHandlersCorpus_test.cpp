// The element handlers over every spine chapter of the sample books, parsed
// through the book adapter's drivers: image records against ImageMagick's
// identify, links against the book's entries, tables, rows and cells against
// xmllint's counts. Skips when the corpus or the tools are absent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"
#include "Engine/Epub/Html/Header/QVEHTMLTableInfo.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"

namespace {

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

bool HaveTool(const char* name) {
  return RunCommand(std::string("command -v ") + name + " 2>/dev/null").size() > 0;
}

// A scratch file of ours; its name holds no quote.
class TempFile {
 public:
  explicit TempFile(const void* data, size_t length) {
    char name[] = "/tmp/sorvel-handlers-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    path_ = name;
    const ssize_t written = write(fd, data, length);
    close(fd);
    if (written != static_cast<ssize_t>(length)) path_.clear();
  }
  ~TempFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::string Local(const char* name) {
  return std::string("//*[local-name()='") + name + "']";
}

// xmllint's counts of img, a with a target and something to show, table,
// tr and td|th; empty when it fails.
std::vector<long> XmllintCounts(const std::string& file) {
  const std::string expr = "concat(count(" + Local("img") + "),' ',count(" + Local("a") +
                           "[normalize-space(@href)!=''][normalize-space(.)!='' or .//*[local-"
                           "name()='img']]),' ',count(" + Local("table") + "),' ',count(" +
                           Local("tr") + "),' ',count(" + Local("td") + "|" + Local("th") + "))";
  const std::string out =
      RunCommand("xmllint --recover --xpath \"" + expr + "\" '" + file + "' 2>/dev/null");
  std::vector<long> counts(5, -1);
  if (std::sscanf(out.c_str(), "%ld %ld %ld %ld %ld", &counts[0], &counts[1], &counts[2],
                  &counts[3], &counts[4]) != 5)
    counts.clear();
  return counts;
}

std::string Utf8(const UnicodeString& s) {
  UnicodeString copy(s);
  const char* p = copy.GetLength() ? copy.GetUtf8() : nullptr;
  return p ? p : "";
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// The chapter's document and its footnote fragments.
std::vector<const QVEHTMLStructureFrag*> Fragments(const QVEHTMLStructureDoc& doc) {
  std::vector<const QVEHTMLStructureFrag*> frags = {&doc};
  for (const auto& kv : doc.GetFootnoteFragments()) frags.push_back(kv.second.get());
  return frags;
}

// Images, links, tables, rows and cells recorded.
std::vector<long> Counts(const QVEHTMLStructureDoc& doc) {
  std::vector<long> n(5, 0);
  for (const QVEHTMLStructureFrag* f : Fragments(doc)) {
    n[0] += static_cast<long>(f->GetImageItems().size());
    n[1] += static_cast<long>(f->GetLinks().size());
    for (const auto& kv : f->GetTables()) {
      ++n[2];
      for (const QVEHTMLTableRow* row : kv.second->rows) {
        if (!row) continue;
        ++n[3];
        for (const QVEHTMLTableCell* cell : row->cells) n[4] += cell != nullptr;
      }
    }
  }
  return n;
}

bool ReadEntry(QVEHTMLBookAdapter& book, const UnicodeString& path, std::string* out) {
  IQvStream* raw = nullptr;
  if (book.OpenEntry(path, &raw) != 0 || !raw) return false;
  std::unique_ptr<IQvStream> s(raw);
  if (s->Open(3) != 0) return false;
  uint8_t* data = nullptr;
  int64_t length = 0;
  if (s->ReadAll(&data, &length) != 0) return false;
  out->assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  std::free(data);
  return true;
}

// One parse of a spine chapter by the adapter's driver; without sheets,
// nothing the book's style sheets hide is hidden. Every path the parse asks
// the size of must be an entry of the book.
std::unique_ptr<QVEHTMLParseDriver> ParseChapter(QVEHTMLBookAdapter& book, int32_t index,
                                                 bool withSheets) {
  int32_t rc = 0;
  std::unique_ptr<QVEHTMLParseDriver> driver =
      book.CreateDriver(book.GetSpinePath(index), withSheets, &rc);
  EXPECT_NE(driver, nullptr) << rc;
  if (!driver) return driver;
  bool askedOutside = false;
  auto inner = driver->getImageSize;
  driver->getImageSize = [&book, &askedOutside, inner](const UnicodeString& path, unsigned* w,
                                                       unsigned* h) {
    if (!book.HasResource(path)) askedOutside = true;
    return inner && inner(path, w, h);
  };
  EXPECT_EQ(driver->Parse(book.ChapterOptions(index)), 0);
  EXPECT_FALSE(askedOutside);
  driver->getImageSize = nullptr;
  if (driver->structureDoc) {
    std::string problem;
    EXPECT_TRUE(ValidateStructure(*driver->structureDoc, &problem)) << problem;
  }
  return driver;
}

// The natural sizes recorded against identify's, in one run per book.
void ExpectIdentifySizes(QVEHTMLBookAdapter& book,
                         const std::map<std::string, std::pair<uint32_t, uint32_t>>& sizes) {
  if (sizes.empty()) return;
  char dirName[] = "/tmp/sorvel-images-XXXXXX";
  ASSERT_NE(mkdtemp(dirName), nullptr);
  const std::filesystem::path dir(dirName);
  std::vector<std::string> paths;
  std::string files;
  for (const auto& kv : sizes) {
    UnicodeString path;
    path.SetUtf8(kv.first.c_str());
    std::string bytes;
    ASSERT_TRUE(ReadEntry(book, path, &bytes)) << kv.first;
    const std::string name = std::to_string(paths.size());
    std::ofstream(dir / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    paths.push_back(kv.first);
    files += " '" + (dir / name).string() + "'";
  }
  // One line per file: its name (an index into paths) and its size.
  const std::string out = RunCommand("identify -format '%t %w %h\\n'" + files + " 2>/dev/null");
  std::istringstream lines(out);
  std::map<std::string, std::pair<uint32_t, uint32_t>> identified;
  size_t index = 0;
  uint32_t w = 0, h = 0;
  while (lines >> index >> w >> h) {
    if (index < paths.size()) identified.emplace(paths[index], std::make_pair(w, h));
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(identified, sizes);
}

TEST(QVEHTMLHandlersCorpusTest, ImagesLinksAndTablesOfEverySpineChapter) {
  const std::filesystem::path dir = std::filesystem::path(SORVEL_CORPUS) / "epub";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  if (!HaveTool("identify") || !HaveTool("xmllint")) GTEST_SKIP() << "identify or xmllint missing";

  int books = 0;
  int64_t images = 0, outside = 0, links = 0, external = 0, hiddenLinks = 0;
  int64_t tables = 0, rows = 0, cells = 0;
  std::map<std::string, int64_t> linksByBook;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".epub") continue;
    const std::string bookName = entry.path().stem().string();
    SCOPED_TRACE(bookName);
    QVEHTMLBookAdapter book;
    ASSERT_EQ(book.Open(entry.path().string().c_str()), 0);
    ++books;
    std::map<std::string, std::pair<uint32_t, uint32_t>> recordSizes;  // by path in the book
    for (int32_t i = 0; i < book.GetSpineCount(); ++i) {
      const UnicodeString href = book.GetSpinePath(i);
      SCOPED_TRACE(Utf8(href));
      std::string bytes;
      ASSERT_TRUE(ReadEntry(book, href, &bytes));
      const TempFile chapterFile(bytes.data(), bytes.size());
      std::unique_ptr<QVEHTMLParseDriver> styled = ParseChapter(book, i, true);
      std::unique_ptr<QVEHTMLParseDriver> unstyled = ParseChapter(book, i, false);
      ASSERT_TRUE(styled && styled->structureDoc && unstyled && unstyled->structureDoc);
      const QVEHTMLStructureDoc& doc = *styled->structureDoc;
      const QVEHTMLStructureDoc& plain = *unstyled->structureDoc;

      // Every element counted, as xmllint counts them, when no sheet hides
      // any; the styled parse records no more.
      const std::vector<long> want = XmllintCounts(chapterFile.Path());
      ASSERT_EQ(want.size(), 5u);
      const std::vector<long> got = Counts(doc);
      EXPECT_EQ(Counts(plain), want);
      for (size_t k = 0; k < 5; ++k) EXPECT_LE(got[k], want[k]) << k;
      hiddenLinks += want[1] - got[1];

      // Image records sized as identify sizes their files; a source that
      // leaves the book gives an invalid record and is never read.
      for (const QVEHTMLStructureFrag* f : Fragments(doc)) {
        for (const auto& kv : f->GetImageItems()) {
          const QVEHTMLImageItem& img = kv.second;
          const std::string path = Utf8(img.sourcePath);
          if (path.empty()) {
            EXPECT_EQ(img.valid, 0);
            ++outside;
            continue;
          }
          // Sized once per file, checked against identify per book.
          auto it = recordSizes.emplace(path, std::make_pair(img.naturalWidth, img.naturalHeight));
          EXPECT_EQ(it.first->second, std::make_pair(img.naturalWidth, img.naturalHeight)) << path;
          EXPECT_EQ(img.valid, 1) << path;
          ++images;
        }
      }

      // Link targets are the book's files, or web and mail references as
      // written.
      for (const QVEHTMLStructureFrag* f : Fragments(doc)) {
        for (const QVEHTMLLinkItem& link : f->GetLinks()) {
          const std::string t = Utf8(link.targetPath);
          EXPECT_EQ(link.linkType, 1) << t;
          if (StartsWith(t, "http://") || StartsWith(t, "https://") || StartsWith(t, "mailto:")) {
            ++external;
          } else {
            EXPECT_TRUE(book.HasResource(link.targetPath)) << t;
          }
        }
      }
      links += got[1];
      linksByBook[bookName] += got[1];
      tables += got[2];
      rows += got[3];
      cells += got[4];
    }
    ExpectIdentifySizes(book, recordSizes);
  }

  if (books == 0) GTEST_SKIP() << "no sample books in " << dir;
  std::cout << books << " books: " << images << " images sized as identify sizes them, "
            << outside << " whose source leaves the book; " << links << " links (" << external
            << " external, " << hiddenLinks << " more hidden by the book's sheets); " << tables
            << " tables, " << rows << " rows, " << cells << " cells\n";
  for (const auto& kv : linksByBook) std::cout << "  " << kv.first << ": " << kv.second << " links\n";
}

}  // namespace
