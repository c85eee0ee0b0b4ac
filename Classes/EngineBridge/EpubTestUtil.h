// Test support for the EPUB wrappers: books written by the test as ZIP
// files, the engines started with the reader's fonts, and books opened and
// laid out through the adapter.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/EngineBridge/BridgeTestUtil.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/EngineBridge/Header/QVEPageWrapper.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace epub_test {

using bridge_test::ns;
using bridge_test::TempDir;

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The corpus books the whole-book tests walk (each skips when absent).
inline constexpr const char* kCorpusEpubs[] = {
    "childrens-literature.epub", "georgia-cfi.epub",
    "haruko-html-jpeg.epub",     "internallinks.epub",
    "jlreq-in-japanese.epub",    "kusamakura-japanese-vertical-writing.epub",
    "moby-dick-mo.epub",         "moby-dick.epub",
    "page-blanche.epub",         "regime-anticancer-arabic.epub",
    "wasteland-otf-obf.epub"};
constexpr char kCjkSerif[] = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

inline bool haveFonts() {
  return std::filesystem::exists(kSerif) && std::filesystem::exists(kSans) &&
         std::filesystem::exists(kCjkSerif);
}

inline uint32_t crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string* out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// A ZIP file of stored entries, in the order given.
inline std::string makeZip(const Entries& entries) {
  std::string out, central;
  for (const auto& [name, bytes] : entries) {
    const uint32_t crc = crc32(bytes), offset = static_cast<uint32_t>(out.size());
    const auto header = [&](std::string* to, bool centralRecord) {
      put32(to, centralRecord ? 0x02014b50 : 0x04034b50);
      if (centralRecord) put16(to, 20);
      put16(to, 20);
      put16(to, 0x0800);
      put16(to, 0);
      put32(to, 0);
      put32(to, crc);
      put32(to, static_cast<uint32_t>(bytes.size()));
      put32(to, static_cast<uint32_t>(bytes.size()));
      put16(to, static_cast<uint32_t>(name.size()));
      put16(to, 0);
      if (centralRecord) {
        put16(to, 0);
        put16(to, 0);
        put16(to, 0);
        put32(to, 0);
        put32(to, offset);
      }
      *to += name;
    };
    header(&out, false);
    out += bytes;
    header(&central, true);
  }
  const uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  put32(&out, 0x06054b50);
  put16(&out, 0);
  put16(&out, 0);
  put16(&out, static_cast<uint32_t>(entries.size()));
  put16(&out, static_cast<uint32_t>(entries.size()));
  put32(&out, static_cast<uint32_t>(central.size()));
  put32(&out, centralOffset);
  put16(&out, 0);
  return out;
}

// A serial's chapter file as the service delivers it: "QVZA", the length,
// 8 reserved bytes and the content as raw deflate (stored blocks here).
inline std::string serialChapterFile(const std::string& content) {
  std::string out = "QVZA";
  put32(&out, static_cast<uint32_t>(content.size()));
  out += std::string(8, '\0');
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(content.size() - at, 65535);
    out.push_back(at + n == content.size() ? 1 : 0);
    put16(&out, static_cast<uint32_t>(n));
    put16(&out, static_cast<uint32_t>(~n & 0xFFFF));
    out.append(content, at, n);
    at += n;
  } while (at < content.size());
  return out;
}

struct Chapter {
  std::string body;              // inside <body>
  std::string properties = "";   // of the itemref
  std::string id = "";           // manifest id; c0, c1, ... when empty
  std::string title = "";        // its contents entry; none when empty
  std::string itemAttributes = "";  // more attributes of its manifest item
};

// What a book holds besides its chapters.
struct BookExtras {
  Entries files;             // more entries under OPS/
  Entries rootFiles;         // more entries from the archive's root
  std::string manifest;      // more manifest items
  std::string metadata;      // more metadata elements
  std::string packageTail;   // package children after the spine
  std::string css;           // OPS/style.css, linked from every chapter
  std::string identifierId = "id";  // "sorvel-book-id" makes a store book
  std::string identifier = "test-book";
  std::string title = "Test Book";
};

inline std::string chapterId(const std::vector<Chapter>& chapters, size_t i) {
  return chapters[i].id.empty() ? "c" + std::to_string(i) : chapters[i].id;
}

// An EPUB 3 book: chapters OPS/c<i>.xhtml with an NCX listing the titled ones.
inline std::string makeEpub(const std::vector<Chapter>& chapters, const BookExtras& extras = {}) {
  Entries entries = {{"mimetype", "application/epub+zip"},
                     {"META-INF/container.xml",
                      "<?xml version=\"1.0\"?><container version=\"1.0\" "
                      "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                      "<rootfile full-path=\"OPS/p.opf\" "
                      "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"}};
  std::string manifest, spine, nav;
  int order = 1;
  for (size_t i = 0; i < chapters.size(); ++i) {
    const std::string id = chapterId(chapters, i), file = "c" + std::to_string(i) + ".xhtml";
    manifest += "<item id=\"" + id + "\" href=\"" + file + "\" media-type=\"application/xhtml+xml\" " +
                chapters[i].itemAttributes + "/>";
    spine += "<itemref idref=\"" + id + "\"" +
             (chapters[i].properties.empty() ? "" : " properties=\"" + chapters[i].properties + "\"") +
             "/>";
    entries.push_back({"OPS/" + file,
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?><html "
                       "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>"
                       "<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/></head><body>" +
                           chapters[i].body + "</body></html>"});
    if (!chapters[i].title.empty()) {
      const std::string n = std::to_string(order++);
      nav += "<navPoint id=\"n" + n + "\" playOrder=\"" + n + "\"><navLabel><text>" +
             chapters[i].title + "</text></navLabel><content src=\"" + file + "\"/></navPoint>";
    }
  }
  entries.push_back({"OPS/style.css", extras.css});
  entries.push_back({"OPS/toc.ncx",
                     "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
                     "version=\"2005-1\"><head/><docTitle><text>T</text></docTitle><navMap>" +
                         nav + "</navMap></ncx>"});
  for (const auto& f : extras.files) entries.push_back({"OPS/" + f.first, f.second});
  for (const auto& f : extras.rootFiles) entries.push_back(f);
  entries.push_back(
      {"OPS/p.opf",
       "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
       "unique-identifier=\"" + extras.identifierId +
           "\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"" +
           extras.identifierId + "\">" + extras.identifier + "</dc:identifier><dc:title>" +
           extras.title + "</dc:title><dc:language>en</dc:language>" + extras.metadata +
           "</metadata><manifest><item id=\"ncx\" href=\"toc.ncx\" "
           "media-type=\"application/x-dtbncx+xml\"/><item id=\"css\" href=\"style.css\" "
           "media-type=\"text/css\"/>" +
           manifest + extras.manifest + "</manifest><spine toc=\"ncx\">" + spine + "</spine>" +
           extras.packageTail + "</package>"});
  return makeZip(entries);
}

// Paragraphs of plain words.
inline std::string paragraphs(int count, const std::string& word = "whale", int words = 40) {
  std::string out;
  for (int p = 0; p < count; ++p) {
    out += "<p>";
    for (int w = 0; w < words; ++w) out += (w ? " " : "") + word + std::to_string(w % 10);
    out += "</p>";
  }
  return out;
}

// The engines started as the app starts them, with fonts as sorvel-cli
// registers them and no reading margins; everything is put back after.
class EpubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveFonts()) GTEST_SKIP() << "fonts-dejavu-core and fonts-noto-cjk are needed";
    DocKernelAdapter::setBookWrapperMakers({});
    QVEBridgeServices::install({});
    ASSERT_TRUE(startEngines(std::nullopt));
  }
  // Started for the screen (the engines' own without one), fonts and all;
  // the main screen's scale follows.
  bool startEngines(std::optional<QVEngineScreen> screen) {
    if (started_) {
      if (!DocKernelAdapter::destroy()) return false;
      started_ = false;
    }
    if (screen)
      DocKernelAdapter::setScreenProvider([s = *screen] { return s; });
    else
      DocKernelAdapter::setScreenProvider(nullptr);
    UIGraphicsSetMainScreenScale(screen ? screen->scale : 1);
    if (!DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR))) return false;
    started_ = true;
    DocKernelAdapter::registerFont_withPath(ns("DejaVu Serif"), ns(kSerif));
    DocKernelAdapter::registerFont_withPath(ns("DejaVu Sans"), ns(kSans));
    DocKernelAdapter::registerFont_withPath(ns("QV-SYMBOL"), ns(kSans));
    DocKernelAdapter::registerFont_withPath(ns("Noto Serif CJK JP"), ns(kCjkSerif));
    DocKernelAdapter::setDefaultFont_withCharset(ns("DejaVu Serif"), 0);
    DocKernelAdapter::setBackupFont(ns("DejaVu Serif"));
    for (int32_t charset : {128, 130, 134, 136})
      DocKernelAdapter::setDefaultFont_withCharset(ns("Noto Serif CJK JP"), charset);
    return true;
  }
  void TearDown() override {
    for (const auto& b : open_) DocKernelAdapter::closeBook(b);
    open_.clear();
    QVEBridgeServices::install({});
    UIGraphicsSetMainScreenScale(1);
    DocKernelAdapter::setScreenProvider(nullptr);
    if (started_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
  }

  // Opened through the adapter, prepared and laid out into width x height
  // pixels at the font size; closed after the test.
  Ref<QVEBookWrapper> open(const std::string& path, double width = 300, double height = 400,
                           double fontSize = 16) {
    auto book = as<QVEBookWrapper>(DocKernelAdapter::openBook_andWorkingDir(ns(path), nullptr));
    if (!book) return nullptr;
    open_.push_back(book);
    if (!book->prepareParseContent()) return nullptr;
    book->setBodyFontSize(fontSize);
    layOut(book, width, height);
    return book;
  }
  Ref<QVEBookWrapper> openMade(const std::vector<Chapter>& chapters, const BookExtras& extras = {},
                               double width = 300, double height = 400) {
    const std::string path = dir_.write("book" + std::to_string(made_++) + ".epub",
                                        makeEpub(chapters, extras));
    return open(path, width, height);
  }
  static void layOut(const Ref<QVEBookWrapper>& book, double width, double height) {
    auto option = QVParseOption::new_();
    option->setPageBox(CGRectMake(0, 0, width, height));
    book->setParseOption(option);
  }
  static void setCurrent(const Ref<QVEBookWrapper>& book, int64_t chapter, int64_t page) {
    ReadingIndex index;
    index.type = 2;
    index.chapterIndex = chapter;
    index.pageNum = page;
    book->setCachedPageIndex(index);
  }
  static Ref<QVEPageWrapper> page(const Ref<QVEBookWrapper>& book, int64_t page, int64_t chapter) {
    return as<QVEPageWrapper>(book->getPage_ofChapter(page, chapter));
  }

  TempDir dir_;
  std::vector<Ref<QVBookWrapper>> open_;
  bool started_ = false;
  int made_ = 0;
};

}  // namespace epub_test
