#include "Classes/Library/LibraryFiles.h"
#include "Classes/Library/LibraryTestUtil.h"

using namespace library_test;

namespace {

class BookImportTest : public LibraryTest {
 protected:
  Ref<NSData> bytes(const std::string& s) { return NSData::dataWithBytes_length(s.data(), s.size()); }
  std::vector<std::string> documentNames() {
    std::vector<std::string> out;
    if (!std::filesystem::exists(documents())) return out;
    for (auto& e : std::filesystem::directory_iterator(documents()))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string outsideFile(const std::string& name, const std::string& body) {
    auto p = (root_ / "inbox" / name).string();
    writeFile(p, body);
    return p;
  }
};

}  // namespace

TEST_F(BookImportTest, OutsideNamesStayInDocuments) {
  struct Case {
    const char* given;
    const char* stored;  // nullptr: refused, nothing copied
  } cases[] = {
      {"../x.epub", "x.epub"},
      {"a/b.txt", "b.txt"},
      {"..\\..\\win.pdf", "win.pdf"},
      {"/etc/abs.txt", "abs.txt"},
      {".hidden.txt", "hidden.txt"},
      {"  spaced .txt ", "spaced .txt"},
      {"ctrl\x01\n.txt", "ctrl.txt"},
      {"book.mobi", nullptr},
      {"..", nullptr},
      {"a/", nullptr},
      {"", nullptr},
      {"../.txt", nullptr},
  };
  auto library = BookManager::new_();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    auto before = documentNames();
    auto b = library->importExternalData_fileName(bytes("body " + std::to_string(n++)), nsstr(c.given));
    if (!c.stored) {
      EXPECT_FALSE(b);
      EXPECT_EQ(documentNames(), before);
      continue;
    }
    ASSERT_TRUE(b);
    EXPECT_EQ(b->bookURL()->utf8(), c.stored);
    EXPECT_TRUE(std::filesystem::exists(documents() + "/" + c.stored));
  }
  EXPECT_FALSE(std::filesystem::exists(root_ / "x.epub"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(documents()).parent_path() / "x.epub"));
  EXPECT_FALSE(library->importExternalData_fileName(nullptr, "a.txt"_ns));

  auto longName = std::string(300, 'n') + ".epub";
  auto b = library->importExternalData_fileName(bytes("long"), nsstr(longName));
  ASSERT_TRUE(b);
  EXPECT_LE(b->bookURL()->utf8().size(), 200u);
  EXPECT_TRUE(b->bookURL()->hasSuffix(".epub"_ns));
}

TEST_F(BookImportTest, TakenNamesGetANumber) {
  auto library = BookManager::new_();
  writeFile(documents() + "/clash.epub", "not a book of the library");
  auto a = library->importExternalData_fileName(bytes("first"), "clash.epub"_ns);
  auto b = library->importExternalData_fileName(bytes("second"), "clash.epub"_ns);
  auto c = library->importExternalFile_excludeFromBackup(
      NSURL::fileURLWithPath(nsstr(outsideFile("clash.epub", "third"))), false);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->bookURL()->utf8(), "clash (2).epub");
  EXPECT_EQ(b->bookURL()->utf8(), "clash (3).epub");
  EXPECT_EQ(c->bookURL()->utf8(), "clash (4).epub");
  EXPECT_EQ(readFile(documents() + "/clash.epub"), "not a book of the library");
  EXPECT_EQ(readFile(documents() + "/clash (4).epub"), "third");
  EXPECT_EQ(library->importExternalData_fileName(bytes("x"), "noext"_ns), nullptr);
}

TEST_F(BookImportTest, ImportedRecords) {
  auto library = BookManager::new_();
  auto src = outsideFile("Moby.TXT", "Title:  Moby-Dick \nAuthor: Herman Melville\ncall me");
  auto b = library->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(src)), true);
  ASSERT_TRUE(b);
  EXPECT_TRUE(std::filesystem::exists(src)) << "the outside file is copied, not moved";
  EXPECT_EQ(b->format(), kBookFormatTXT);
  EXPECT_EQ(b->title()->utf8(), "Moby-Dick");
  EXPECT_EQ(b->author()->utf8(), "Herman Melville");
  EXPECT_EQ(b->bookURL()->utf8(), "Moby.TXT");
  EXPECT_TRUE(b->isLocalBook());
  EXPECT_EQ(b->bookType(), kBookTypeNormal);
  EXPECT_EQ(b->downloadStatus(), kDownloadFinished);
  EXPECT_EQ(b->cloudStatus(), kCloudStatusLocalCopy);
  EXPECT_EQ(b->uploadStatus(), kUploadNoTask);
  EXPECT_EQ(b->readingProgress(), -1);
  EXPECT_GT(b->index(), 0);
  EXPECT_EQ(b->bookID()->utf8(), probe->localBookIDForFile(nsstr(src))->utf8());
  id excluded;
  ASSERT_TRUE(NSURL::fileURLWithPath(nsstr(documents() + "/Moby.TXT"))
                  ->getResourceValue_forKey_error(&excluded, NSURLIsExcludedFromBackupKey, nullptr));
  EXPECT_TRUE(as<NSNumber>(excluded) && as<NSNumber>(excluded)->boolValue()) << "kept out of backups";

  // Without metadata the title is the file name without its extension.
  auto pdf = library->importExternalData_fileName(bytes("%PDF-1.4 fake"), "Report 2024.pdf"_ns);
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->title()->utf8(), "Report 2024");
  EXPECT_EQ(pdf->author()->utf8(), "");
  EXPECT_EQ(pdf->format(), kBookFormatPDF);

  // The same book again answers its record and copies nothing.
  size_t files = documentNames().size();
  auto again = library->importExternalFile_excludeFromBackup(
      NSURL::fileURLWithPath(nsstr(outsideFile("copy of moby.txt", readFile(src)))), false);
  EXPECT_EQ(again, b);
  EXPECT_EQ(documentNames().size(), files);

  EXPECT_FALSE(library->importExternalFile_excludeFromBackup(
      NSURL::fileURLWithPath(nsstr((root_ / "missing.epub").string())), false));
  EXPECT_FALSE(library->importExternalFile_excludeFromBackup(
      NSURL::URLWithString("https://example.com/a.epub"_ns), false));
  auto folder = root_ / "inbox" / "folder.epub";
  std::filesystem::create_directories(folder);
  EXPECT_FALSE(library->importExternalFile_excludeFromBackup(
      NSURL::fileURLWithPath(nsstr(folder.string())), false));
  EXPECT_FALSE(library->importExternalFile_excludeFromBackup(
      NSURL::fileURLWithPath(nsstr(outsideFile("notes.docx", "x"))), false));
  EXPECT_EQ(documentNames().size(), files);
  // Nothing is left behind in the temporary folder.
  size_t temps = 0;
  if (std::filesystem::exists(Sandbox::temporaryDirectory()))
    for (auto& e : std::filesystem::directory_iterator(Sandbox::temporaryDirectory())) temps += !e.is_directory();
  EXPECT_EQ(temps, 0u);
}

TEST_F(BookImportTest, TemporaryIdsUntilTheProbeKnowsTheFile) {
  host->user = "reader@example.com"_ns;
  probe->answerIDs = false;
  auto library = BookManager::new_();
  auto b = library->importExternalData_fileName(bytes("later id"), "later.txt"_ns);
  auto stays = library->importExternalData_fileName(bytes("noid ever"), "never.txt"_ns);
  ASSERT_TRUE(b && stays);
  auto temp = b->bookID();
  EXPECT_TRUE(temp->hasPrefix("["_ns));
  EXPECT_EQ(temp->length(), 37u);
  EXPECT_EQ(library->getBookInfoByBookID(temp), b);
  // Two files without ids are two books.
  EXPECT_FALSE(stays->bookID()->isEqualToString(temp));

  writeFile(host->bookDataDir(temp)->utf8() + "/LastReadConfig.plist", "pos");
  writeFile(host->userBookConfigDir(temp)->utf8() + "/ReadingData.xml", "notes");
  library->upgradeLocalBookIDs();
  EXPECT_TRUE(b->bookID()->hasPrefix("["_ns)) << "the probe still knows nothing";

  probe->answerIDs = true;
  library->upgradeLocalBookIDs();
  auto permanent = probe->localBookIDForFile(nsstr(documents() + "/later.txt"));
  EXPECT_TRUE(b->bookID()->isEqualToString(permanent));
  EXPECT_EQ(library->getBookInfoByBookID(permanent), b);
  EXPECT_FALSE(library->getBookInfoByBookID(temp));
  EXPECT_EQ(readFile(host->bookDataDir(permanent)->utf8() + "/LastReadConfig.plist"), "pos");
  EXPECT_EQ(readFile(host->userBookConfigDir(permanent)->utf8() + "/ReadingData.xml"), "notes");
  EXPECT_FALSE(exists(host->bookDataDir(temp)));
  EXPECT_TRUE(stays->bookID()->hasPrefix("["_ns));
  auto stored = relaunch();
  EXPECT_TRUE(stored->getBookInfoByBookID(permanent));
  EXPECT_TRUE(stored->getBookInfoByBookID(stays->bookID()));
}

TEST_F(BookImportTest, RescanFollowsDocuments) {
  auto library = BookManager::new_();
  auto counts = NoteCounter::observing(BookCountChangeNotification);
  auto gone = library->importExternalData_fileName(bytes("gone"), "gone.txt"_ns);
  // A book downloaded from the cloud space later, not yet here.
  auto pending = library->importExternalData_fileName(bytes("pending"), "pending.txt"_ns);
  pending->setDownloadStatus(kDownloadNotStarted);
  pending->setCloudStatus(kCloudStatusCloudSpace);
  ASSERT_TRUE(library->updateBookInfo(pending));
  std::filesystem::remove(documents() + "/pending.txt");
  std::filesystem::remove(documents() + "/gone.txt");
  writeFile(documents() + "/dropped.epub", "dropped book");
  writeFile(documents() + "/Title.TXT", "Title: Dropped text\n");
  writeFile(documents() + "/readme.md", "not a book");
  writeFile(documents() + "/.partial.epub", "being written");
  std::filesystem::create_directories(documents() + "/Inbox.pdf");
  size_t before = counts->count();

  library->rescanDocumentsDir();
  EXPECT_FALSE(library->getBookInfoByBookID(gone->bookID()));
  EXPECT_EQ(library->getBookInfoByBookID(pending->bookID()), pending) << "not downloaded: kept";
  auto dropped = library->getBookInfoByFileName("dropped.epub"_ns);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->format(), kBookFormatEPUB);
  EXPECT_EQ(dropped->title()->utf8(), "dropped");
  auto text = library->getBookInfoByFileName("Title.TXT"_ns);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->title()->utf8(), "Dropped text");
  EXPECT_FALSE(library->getBookInfoByFileName("readme.md"_ns));
  EXPECT_FALSE(library->getBookInfoByFileName(".partial.epub"_ns));
  EXPECT_FALSE(library->getBookInfoByFileName("Inbox.pdf"_ns));
  EXPECT_EQ(library->allBookInfos()->count(), 3u);
  EXPECT_EQ(counts->count(), before + 1) << "one notice for the whole rescan";

  // A copy of a book it has is no new book.
  writeFile(documents() + "/dropped copy.epub", "dropped book");
  auto records = relaunch();
  BookManagerDB::closeDatabase();
  std::string dbBefore = readFile(dbPath());
  size_t noticed = counts->count();
  records->rescanDocumentsDir();
  records->rescanDocumentsDir();
  EXPECT_EQ(records->allBookInfos()->count(), 3u);
  EXPECT_EQ(counts->count(), noticed);
  BookManagerDB::closeDatabase();
  EXPECT_EQ(readFile(dbPath()), dbBefore) << "a second rescan changes nothing";
}

TEST(LibraryFilesTest, SanitizedNames) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain.epub", "plain.epub"}, {"../x.epub", "x.epub"}, {"a/b/c.txt", "c.txt"},
      {"a\\b.txt", "b.txt"},       {"...dots.txt", "dots.txt"}, {"tab\there.pdf", "tabhere.pdf"},
      {"书名.epub", "书名.epub"},   {"/", nullptr},            {". .", nullptr},
  };
  for (const auto& c : cases) {
    auto r = library_files::sanitizedFileName(nsstr(c.in));
    if (!c.out)
      EXPECT_FALSE(r) << c.in;
    else
      EXPECT_EQ(r ? r->utf8() : "(nil)", c.out) << c.in;
  }
  // Long names keep whole characters and their extension.
  std::string longName;
  for (int i = 0; i < 100; ++i) longName += "书";
  auto r = library_files::sanitizedFileName(nsstr(longName + ".txt"));
  ASSERT_TRUE(r);
  EXPECT_LE(r->utf8().size(), 200u);
  EXPECT_TRUE(r->hasSuffix("书.txt"_ns));
  EXPECT_TRUE(nsstr(r->utf8()));  // still valid UTF-8
}
