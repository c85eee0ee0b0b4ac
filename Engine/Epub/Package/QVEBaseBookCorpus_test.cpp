// The sample books of the corpus, each opened as a zip file and unpacked
// into a folder: spines, titles, page progression and resource access.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Epub/Package/PackageTestUtil.h"

using namespace qve_package_test;

namespace {

std::string CorpusBook(const std::string& name) {
  return std::string(SORVEL_CORPUS) + "/epub/" + name;
}

std::wstring Wide(const std::string& s) {
  UnicodeString u;
  u.SetUtf8(s.c_str());
  return std::wstring(u.GetBuffer(), u.GetLength());
}

std::string Utf8(const wchar_t* w) {
  if (!w) return "(null)";
  UnicodeString s(w);
  return s.GetUtf8();
}

// Writes every file entry of the zip into dir.
bool Unpack(const std::string& zip, const std::string& dir) {
  std::unique_ptr<IQvArchive> archive(CreateArchiveFromPath(QV_ARCHIVE_ZIP, zip.c_str()));
  if (!archive) return false;
  for (int32_t i = 0; i < archive->GetEntryCount(); ++i) {
    if (!archive->IsFileEntry(i)) continue;
    char* name = archive->GetEntryName(i);
    uint8_t* data = archive->ReadEntry(i);
    const int64_t size = archive->GetEntrySize(i);
    if (name && data && size >= 0)
      WriteFile(dir + "/" + name, std::string(reinterpret_cast<char*>(data), size));
    std::free(name);
    std::free(data);
  }
  return true;
}

struct Expect {
  int32_t spine;
  const char* title;  // null: not checked
  int32_t mode, direction;
  std::set<std::string> absent = {};  // manifest items the book lacks
  const char* missing = nullptr;       // a file it names elsewhere but lacks
  int32_t kind = 1;                    // page kind of every chapter
};

const std::map<std::string, Expect> kBooks = {
    {"childrens-literature.epub", {3, nullptr, 0, 0}},
    {"georgia-cfi.epub", {2, nullptr, 0, 0}},
    {"haruko-html-jpeg.epub", {13, nullptr, 1, 1, {}, nullptr, 0}},  // page-spread-*
    {"internallinks.epub", {7, nullptr, 0, 0}},
    {"jlreq-in-japanese.epub", {159, nullptr, 0, 0}},
    {"kusamakura-japanese-vertical-writing.epub",
     {16, "草枕", 1, 1, {"OPS/audio/fmse004b.mp3", "OPS/audio/ulnr0036.mp3"}}},
    {"moby-dick-mo.epub",
     {144, nullptr, 0, 0, {"OPS/audio/mobydick_001_002_melville.mp4"}, "OPS/toc.ncx"}},
    {"moby-dick.epub", {144, "Moby-Dick", 0, 0, {}, "OPS/toc.ncx"}},
    {"page-blanche.epub", {10, nullptr, 0, 0, {}, nullptr, 0}},
    {"regime-anticancer-arabic.epub", {3, nullptr, 0, 1}},
    {"wasteland-otf-obf.epub", {1, nullptr, 0, 0}},
};

class CorpusBooks : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(CorpusBooks, ZipAndUnpacked) {
  const std::string zip = CorpusBook(GetParam());
  if (!std::filesystem::exists(zip)) GTEST_SKIP() << "no corpus book " << zip;
  const Expect& want = kBooks.at(GetParam());
  ScratchDir dir;
  const std::string folder = dir.path() + "/book";
  ASSERT_TRUE(Unpack(zip, folder));
  for (int32_t kind : {QVE_ARCHIVE_KIND_ZIP, QVE_ARCHIVE_KIND_FOLDER}) {
    SCOPED_TRACE(kind == QVE_ARCHIVE_KIND_ZIP ? "zip" : "folder");
    QVEBaseBook book;
    ASSERT_EQ(book.Open(Wide(kind == QVE_ARCHIVE_KIND_ZIP ? zip : folder).c_str(), kind, 0), 0);
    EXPECT_EQ(book.GetChapterCount(), want.spine);
    const QVE_BOOKINFO* info = book.GetBookInfo();
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->title, nullptr);
    if (want.title) {
      EXPECT_EQ(Utf8(info->title), want.title);
    }
    int32_t mode = -1, direction = -1;
    book.GetWritingMode(&mode, &direction);
    EXPECT_EQ(mode, want.mode);
    EXPECT_EQ(direction, want.direction);
    ASSERT_EQ(book.Prepare(), 0);
    // Every chapter opens; every manifest item opens unless the book lacks
    // its file.
    for (int32_t i = 0; i < book.GetChapterCount(); ++i) {
      EXPECT_GE(book.GetChapterSize(i, false), 0) << Utf8(book.GetChapterHref(i));
      EXPECT_EQ(book.GetChapterType(i), want.kind) << i;
    }
    std::vector<UnicodeString> paths;
    book.GetManifestItemPaths(&paths);
    std::set<std::string> absent;
    for (UnicodeString& p : paths) {
      IQvStream* stream = nullptr;
      const int32_t rc = book.OpenResource(p, &stream);
      delete stream;
      EXPECT_TRUE(rc == 0 || rc == 1) << p.GetUtf8();
      if (rc == 1) absent.insert(p.GetUtf8());
    }
    EXPECT_EQ(absent, want.absent);
    if (want.missing) {
      IQvStream* stream = nullptr;
      UnicodeString path;
      path.SetUtf8(want.missing);
      EXPECT_EQ(book.OpenResource(path, &stream), 1);
      EXPECT_EQ(stream, nullptr);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusBooks,
                         ::testing::Values("childrens-literature.epub", "georgia-cfi.epub",
                                           "haruko-html-jpeg.epub", "internallinks.epub",
                                           "jlreq-in-japanese.epub",
                                           "kusamakura-japanese-vertical-writing.epub",
                                           "moby-dick-mo.epub", "moby-dick.epub",
                                           "page-blanche.epub", "regime-anticancer-arabic.epub",
                                           "wasteland-otf-obf.epub"),
                         [](const auto& info) {
                           std::string n = info.param.substr(0, info.param.find('.'));
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });
