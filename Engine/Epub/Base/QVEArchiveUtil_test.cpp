#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Engine/Epub/Base/Header/QVEResourceOpener.h"

namespace {

std::string Resolve(const char* base, const char* href, int32_t* rc) {
  UnicodeString b, h, out;
  b.SetUtf8(base);
  h.SetUtf8(href);
  *rc = QVEPathUtil::ResolveHref(b, h, &out);
  return *rc == 0 ? std::string(out.GetUtf8()) : std::string();
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/qvebase-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path full = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A tiny PNG header: signature, IHDR of 3 x 2.
const char kPngHead[] =
    "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x03\0\0\0\x02\x08\x06\0\0\0\0\0\0\0";

}  // namespace

TEST(QVEPathUtil, ResolveHref) {
  const std::string deep = Repeat("d/", 126);
  const struct { std::string base, href; int32_t rc; std::string want; } cases[] = {
      {"OEBPS/Text/ch1.xhtml", "../Images/a%20b.png", 0, "OEBPS/Images/a b.png"},
      {"OEBPS/toc.ncx", "ch1.html#p3", 0, "OEBPS/ch1.html#p3"},
      {"OEBPS/ch.html", "../../x.html", 1, ""},       // above the root
      {"/OEBPS/a.opf", "x.html", 1, ""},              // base starts with '/'
      {"./a.opf", "x.html", 1, ""},
      {"content.opf", "a/./b/../c.html", 0, "a/c.html"},  // no folder in the base
      {"OEBPS/c.opf", "a/./b/../c.html", 0, "OEBPS/a/c.html"},
      {"OEBPS\\c.opf", "x.html", 0, "OEBPS/x.html"},  // backslash folder
      {"a/b.opf", "x//y.html", 0, "a/x//y.html"},     // empty segments kept
      // Decoded before the dot rules: encoded dots climb, and out of the book.
      {"OEBPS/c.opf", "%2e%2e/%2e%2e/x", 1, ""},
      {"OEBPS/Text/c.html", "%2e%2e/x.html", 0, "OEBPS/x.html"},
      {"a/b.opf", "a%2Fb", 1, ""},                    // a decoded separator
      {"a/b.opf", "a%5Cb", 1, ""},
      {"a/b.opf", "a%00b", 1, ""},                    // a decoded NUL
      {"a/b.opf", "x/..", 1, ""},                     // a final ".."
      {"a/b.opf", "x/.", 1, ""},
      {"a/b.opf", "%zz", 1, ""},                      // decodes to nothing
      {"a.opf", deep + "x", 0, deep + "x"},           // 127 segments
      {"a.opf", deep + "d/x", 0, deep + "d/x"},       // 128
      {"a.opf", deep + "d/d/x", 1, ""},               // 129 segments
      {"", "x", 5, ""},
      {"a.opf", "", 5, ""},
  };
  for (const auto& c : cases) {
    int32_t rc = -1;
    std::string got = Resolve(c.base.c_str(), c.href.c_str(), &rc);
    EXPECT_EQ(rc, c.rc) << c.base << " + " << c.href;
    EXPECT_EQ(got, c.want) << c.base << " + " << c.href;
  }
  UnicodeString b(L"a.opf"), h(L"x");
  EXPECT_EQ(QVEPathUtil::ResolveHref(b, h, nullptr), 6);
}

TEST(QVEPathUtil, LengthLimit) {
  // Base and href of 2048 bytes together are refused; 2047 are accepted.
  const std::string base = "a.opf";
  int32_t rc = -1;
  Resolve(base.c_str(), std::string(2048 - base.size(), 'x').c_str(), &rc);
  EXPECT_EQ(rc, 1);
  Resolve(base.c_str(), std::string(2047 - base.size(), 'x').c_str(), &rc);
  EXPECT_EQ(rc, 0);
}

TEST(QVEPathUtil, PercentDecode) {
  UnicodeString out;
  EXPECT_EQ(QVEPathUtil::PercentDecode("a%20b+c", &out), 0);
  EXPECT_STREQ(out.GetUtf8(), "a b+c");
  EXPECT_EQ(QVEPathUtil::PercentDecode("%E8%8D%89", &out), 0);
  EXPECT_STREQ(out.GetUtf8(), "\xE8\x8D\x89");
  EXPECT_EQ(QVEPathUtil::PercentDecode("ab%4", &out), 0);  // decoding ends at the bad escape
  EXPECT_STREQ(out.GetUtf8(), "ab");
  EXPECT_EQ(QVEPathUtil::PercentDecode("%zz", &out), 1);
  EXPECT_EQ(QVEPathUtil::PercentDecode("", &out), 5);
  EXPECT_EQ(QVEPathUtil::PercentDecode("a", nullptr), 6);
}

TEST(QVEArchiveUtil, FolderEntries) {
  ScratchFolder dir;
  dir.Write("OEBPS/a b.txt", "hello");
  dir.Write("OEBPS/sub/x.bin", std::string("\0\1\2", 3));
  std::unique_ptr<IQvArchive> archive(CreateArchiveFromPath(QV_ARCHIVE_FOLDER, dir.path().c_str()));
  ASSERT_NE(archive, nullptr);
  uint8_t* data = nullptr;
  int64_t length = 0;
  ASSERT_EQ(QVEArchiveUtil::ReadFile(archive.get(), "OEBPS/a b.txt", &data, &length), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), "hello");
  std::free(data);
  EXPECT_EQ(QVEArchiveUtil::ReadFile(archive.get(), "oebps/a b.txt", &data, &length), 1);  // exact
  EXPECT_EQ(QVEArchiveUtil::ReadFile(nullptr, "x", &data, &length), 5);
  EXPECT_EQ(QVEArchiveUtil::ReadFileByName(archive.get(), UnicodeString(), &data, &length), 5);
  int64_t size = 0;
  EXPECT_EQ(QVEArchiveUtil::GetFileSize(archive.get(), UnicodeString(L"OEBPS/sub/x.bin"), &size), 0);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(QVEArchiveUtil::GetFileSize(archive.get(), UnicodeString(L"nope"), &size), 1);
  EXPECT_TRUE(QVEArchiveUtil::HasFile(archive.get(), "OEBPS/sub/x.bin"));
  EXPECT_FALSE(QVEArchiveUtil::HasFile(archive.get(), ""));
  EXPECT_FALSE(QVEArchiveUtil::HasFileByName(nullptr, UnicodeString(L"x")));
  IQvStream* stream = nullptr;
  EXPECT_EQ(QVEArchiveUtil::OpenStream(archive.get(), UnicodeString(L"OEBPS/a b.txt"), nullptr), 6);
  EXPECT_EQ(QVEArchiveUtil::OpenStream(archive.get(), UnicodeString(L"missing"), &stream), 1);
  ASSERT_EQ(QVEArchiveUtil::OpenStream(archive.get(), UnicodeString(L"OEBPS/a b.txt"), &stream), 0);
  EXPECT_EQ(stream->GetState(), QV_STATE_READY);
  delete stream;
}

TEST(QVEResourceOpener, MediaDataAndImageSize) {
  ScratchFolder dir;
  dir.Write("audio/track01.mp3", "ID3");
  dir.Write("img/p.png", std::string(kPngHead, sizeof kPngHead - 1));
  std::unique_ptr<IQvArchive> archive(CreateArchiveFromPath(QV_ARCHIVE_FOLDER, dir.path().c_str()));
  ASSERT_NE(archive, nullptr);
  int opens = 0;
  QVEResourceOpenFunction open = [&](const UnicodeString& path, IQvStream** out) {
    ++opens;
    return QVEArchiveUtil::OpenStream(archive.get(), path, out);
  };
  QVEMediaResource* media = nullptr;
  ASSERT_EQ(QVEResourceOpener::OpenMedia(open, UnicodeString(L"audio/track01.mp3"), &media), 0);
  EXPECT_EQ(std::wcscmp(media->extension, L"MP3"), 0);
  ASSERT_NE(media->stream, nullptr);
  QVEResourceOpener::ReleaseMedia(&media);
  EXPECT_EQ(media, nullptr);
  EXPECT_EQ(QVEResourceOpener::OpenMedia(open, UnicodeString(L"audio/none.mp3"), &media), 1);
  EXPECT_EQ(QVEResourceOpener::OpenMedia(QVEResourceOpenFunction(), UnicodeString(L"x"), &media), 5);
  QVEResourceData* data = nullptr;
  ASSERT_EQ(QVEResourceOpener::OpenData(open, UnicodeString(L"audio/track01.mp3"), &data), 0);
  EXPECT_EQ(data->length, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data->data), 3), "ID3");
  QVEResourceOpener::ReleaseData(&data);

  QVEImageSizeCache cache;
  int32_t w = 0, h = 0;
  opens = 0;
  ASSERT_TRUE(QVEResourceOpener::GetImageSize(UnicodeString(L"img/p.png"), open, &cache, &w, &h));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  ASSERT_TRUE(QVEResourceOpener::GetImageSize(UnicodeString(L"img/p.png"), open, &cache, &w, &h));
  EXPECT_EQ(opens, 1);  // the second answer came from the cache
  // An unknown image type still answers, with a zero size cached.
  ASSERT_TRUE(QVEResourceOpener::GetImageSize(UnicodeString(L"audio/track01.mp3"), open, &cache, &w, &h));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(cache.Size(), 2u);
  EXPECT_FALSE(QVEResourceOpener::GetImageSize(UnicodeString(L"img/none.png"), open, &cache, &w, &h));
  EXPECT_FALSE(QVEResourceOpener::GetImageSize(UnicodeString(), open, &cache, &w, &h));
}
