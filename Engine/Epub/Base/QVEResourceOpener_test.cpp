// Image sizes read from the first bytes of a book's entries: the same sizes
// the whole entry gives, found without inflating it.
#include "Engine/Epub/Base/Header/QVEResourceOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Codecs/Factory/Header/Codec.h"
#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Kernel/TestSupport/EpubCorpus.h"
#include "Engine/OutputImage/Header/ImageSniff.h"

namespace {

// A JPEG's markers: SOI, `padding` bytes of APPn segments, SOF0 of w x h,
// then `tail` bytes standing for the scan.
std::string Jpeg(size_t padding, int w, int h, size_t tail) {
  std::string s = "\xFF\xD8";
  while (padding > 0) {
    const size_t n = std::min<size_t>(padding, 65000);
    s += "\xFF\xE2";
    s += static_cast<char>((n + 2) >> 8);
    s += static_cast<char>((n + 2) & 0xFF);
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(i * 131 % 251);
    padding -= n;
  }
  s += std::string("\xFF\xC0\x00\x11\x08", 5);
  s += static_cast<char>(h >> 8);
  s += static_cast<char>(h & 0xFF);
  s += static_cast<char>(w >> 8);
  s += static_cast<char>(w & 0xFF);
  s += std::string(12, '\x01');
  for (size_t i = 0; i < tail; ++i) s += static_cast<char>(i * 7 % 253);
  return s + "\xFF\xD9";
}

std::vector<uint8_t> RawDeflate(const std::string& plain) {
  std::vector<uint8_t> packed(plain.size() + plain.size() / 100 + 1024);
  auto n = static_cast<uint32_t>(packed.size());
  EXPECT_EQ(EncodeBuffer(CODEC_ZIP, nullptr, plain.data(), static_cast<uint32_t>(plain.size()),
                         packed.data(), &n),
            0);
  packed.resize(n);
  return packed;
}

// An entry stream as the archive makes one: raw deflate of `plain`, cut to
// `keep` bytes of input when keep is not 0, declaring the whole size.
struct Book {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> packed;
  std::vector<uint32_t> sizes;
  int opens = 0;
  void Add(const std::string& name, const std::string& plain, size_t keep = 0) {
    std::vector<uint8_t> p = RawDeflate(plain);
    if (keep != 0 && keep < p.size()) p.resize(keep);
    packed.emplace_back(name, std::move(p));
    sizes.push_back(static_cast<uint32_t>(plain.size()));
  }
  QVEResourceOpenFunction Opener() {
    return [this](const UnicodeString& path, IQvStream** out) {
      ++opens;
      for (size_t i = 0; i < packed.size(); ++i) {
        if (packed[i].first != UnicodeString(path).GetUtf8()) continue;
        const auto& p = packed[i].second;
        IQvStream* source = CreateMemoryStream(p.data(), static_cast<int64_t>(p.size()),
                                               static_cast<int64_t>(p.size()));
        *out = CreateDecodeStream(CODEC_ZIP_CHUNKED, source, nullptr, sizes[i]);
        return *out ? 0 : 1;
      }
      return 1;
    };
  }
};

TEST(QVEResourceOpener, ImageSizesFromTheEntryHead) {
  Book book;
  const std::string nearHead = Jpeg(40000, 300, 200, 2000000);
  book.Add("near.jpg", nearHead);
  // A size past the first megabyte is found in the whole entry.
  book.Add("far.jpg", Jpeg(1200000, 640, 480, 1000));
  // Damage after the header goes unseen (the entry is not inflated whole);
  // damage in it fails as before.
  book.Add("damaged-tail.jpg", nearHead, RawDeflate(nearHead).size() / 2);
  book.Add("damaged-head.jpg", nearHead, 100);
  book.Add("text.xhtml", "<html>" + std::string(3000000, ' ') + "</html>");
  struct Case {
    const char* path;
    bool found;
    int32_t w, h;
    int opens;  // a second open: the whole entry was asked
  } cases[] = {
      {"near.jpg", true, 300, 200, 1},
      {"far.jpg", true, 640, 480, 2},
      {"damaged-tail.jpg", true, 300, 200, 1},
      {"damaged-head.jpg", false, 0, 0, 2},
      {"text.xhtml", true, 0, 0, 2},
      {"missing.png", false, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    QVEImageSizeCache cache;
    int32_t w = -1, h = -1;
    book.opens = 0;
    UnicodeString path;
    path.SetUtf8(c.path);
    EXPECT_EQ(QVEResourceOpener::GetImageSize(path, book.Opener(), &cache, &w, &h), c.found);
    if (c.found) {
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
    }
    EXPECT_EQ(book.opens, c.opens);
    EXPECT_EQ(cache.Size(), c.found ? 1u : 0u);
  }
}

// Every entry of every corpus book: the size from the head is the size the
// whole entry gives.
TEST(QVEResourceOpener, CorpusSizesMatchTheWholeEntry) {
  const std::vector<std::string> books = sorvel_corpus::EpubBooks();
  if (books.empty()) GTEST_SKIP() << "no EPUB corpus at " << SORVEL_CORPUS;
  int images = 0;
  for (const std::string& path : books) {
    SCOPED_TRACE(path);
    std::unique_ptr<IQvArchive> zip(CreateArchiveFromPath(QV_ARCHIVE_ZIP, path.c_str()));
    ASSERT_NE(zip, nullptr);
    QVEResourceOpenFunction open = [&](const UnicodeString& name, IQvStream** out) {
      return QVEArchiveUtil::OpenStream(zip.get(), name, out);
    };
    for (int32_t i = 0; i < zip->GetEntryCount(); ++i) {
      if (!zip->IsFileEntry(i)) continue;
      char* raw = zip->GetEntryName(i);
      ASSERT_NE(raw, nullptr);
      UnicodeString name;
      name.SetUtf8(raw);
      SCOPED_TRACE(raw);
      std::free(raw);
      int32_t wantW = 0, wantH = 0;
      IQvStream* s = nullptr;
      ASSERT_EQ(open(name, &s), 0);
      std::unique_ptr<IQvStream> whole(s);
      const bool wholeOpens = whole->Open(QV_STATE_READ) == QV_STREAM_OK;
      if (wholeOpens && GetImageTypeAndSize(whole.get(), &wantW, &wantH) != QV_IMAGE_UNKNOWN)
        ++images;
      int32_t w = -1, h = -1;
      EXPECT_EQ(QVEResourceOpener::GetImageSize(name, open, nullptr, &w, &h), wholeOpens);
      if (wholeOpens) {
        EXPECT_EQ(w, wantW);
        EXPECT_EQ(h, wantH);
      }
    }
  }
  EXPECT_GT(images, 300);
}

}  // namespace
