#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVPBookWrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Classes/EngineBridge/BridgeTestUtil.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Fonts/GlyphEngine/Header/IQVFontManager.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Txt/Header/QVTEngine.h"

using bridge_test::EnginesTest;
using bridge_test::ns;
using bridge_test::TempDir;
using bridge_test::TestBookWrapper;
using bridge_test::testMakers;

namespace {

const char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char kSerifBold[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
const char kSerifItalic[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf";
const char kCjkSerif[] = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

bool haveFonts() {
  return std::filesystem::exists(kSerif) && std::filesystem::exists(kCjkSerif);
}

std::vector<int32_t> wordEnds(const std::string& utf8, int32_t capacity, int32_t* answer) {
  std::vector<int32_t> ends(static_cast<size_t>(std::max(capacity, 1)), -1);
  int32_t count = -1;
  *answer = PlatformWordSegmentCallback(utf8.c_str(), ends.data(), capacity, &count);
  if (count < 0) return {};
  ends.resize(static_cast<size_t>(count));
  return ends;
}

}  // namespace

TEST(DocKernelAdapterStart, MediaEnvironmentOfTheDevice) {
  const struct {
    const char* device;
    QVEngineScreen screen;
    uint32_t width, height, dpi;
  } rows[] = {
      {"iPhone 6 Plus", {414, 736, 3, false}, 1242, 2208, 401},
      {"iPhone 6 Plus in landscape", {736, 414, 3, false}, 1242, 2208, 401},
      {"a Plus-sized screen at scale 2 is still the Plus", {414, 736, 2, false}, 828, 1472, 401},
      {"scale-2 phone", {375, 667, 2, false}, 750, 1334, 326},
      {"scale-3 phone of another size", {414, 896, 3, false}, 1242, 2688, 489},
      {"scale-1 phone", {320, 480, 1, false}, 320, 480, 163},
      {"scale-2 iPad in landscape", {1024, 768, 2, true}, 1536, 2048, 264},
      {"a tablet of Plus size in points is a tablet", {414, 736, 1, true}, 414, 736, 132},
  };
  for (const auto& r : rows) {
    DocKernelAdapter::setScreenProvider([s = r.screen] { return s; });
    ASSERT_TRUE(DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR))) << r.device;
    EXPECT_EQ(QVE_GetDeviceWidth(), r.width) << r.device;
    EXPECT_EQ(QVE_GetDeviceHeight(), r.height) << r.device;
    EXPECT_EQ(QVE_GetDeviceDpi(), r.dpi) << r.device;
    EXPECT_EQ(QVE_GetColorBits(), 8u);
    EXPECT_EQ(QVE_GetColorIndex(), 0u);
    EXPECT_EQ(QVE_GetMonochromeBits(), 0u);
    EXPECT_TRUE(QVE_GetPreBlockSwitch());
    EXPECT_TRUE(DocKernelAdapter::destroy());
  }
  // Without a screen: the engines' own values.
  DocKernelAdapter::setScreenProvider(nullptr);
  ASSERT_TRUE(DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR)));
  EXPECT_EQ(QVE_GetDeviceWidth(), 768u);
  EXPECT_EQ(QVE_GetDeviceHeight(), 1024u);
  EXPECT_EQ(QVE_GetDeviceDpi(), 132u);
  EXPECT_TRUE(DocKernelAdapter::destroy());
}

// The app may end before its launch started the engines; that stop, and
// any second one, leaves the engines' counts as they were.
TEST(DocKernelAdapterStart, AStopWithoutAStartChangesNothing) {
  if (!haveFonts()) GTEST_SKIP() << "fonts-dejavu-core and fonts-noto-cjk are needed";
  const int32_t before = QVP_GetStartCount();
  EXPECT_TRUE(DocKernelAdapter::destroy());
  EXPECT_EQ(QVP_GetStartCount(), before);
  ASSERT_TRUE(DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR)));
  EXPECT_EQ(QVP_GetStartCount(), before + 1);
  EXPECT_TRUE(DocKernelAdapter::destroy());
  EXPECT_TRUE(DocKernelAdapter::destroy());
  EXPECT_EQ(QVP_GetStartCount(), before) << "the second stop is not the engines'";
}

TEST(DocKernelAdapterStart, StartStopStart) {
  if (!haveFonts()) GTEST_SKIP() << "fonts-dejavu-core and fonts-noto-cjk are needed";
  ASSERT_TRUE(DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR)));
  EXPECT_EQ(DocKernelAdapter::getKernelVersion()->utf8(), "1.0.6.5547");
  ASSERT_TRUE(DocKernelAdapter::registerFont_withPath(ns("DejaVu Serif"), ns(kSerif)));
  ASSERT_TRUE(DocKernelAdapter::destroy());
  // The engines forgot the font, and so did the registry.
  EXPECT_EQ(DocKernelAdapter::allRegisteredFontNames(), nullptr);
  ASSERT_TRUE(DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR)));
  EXPECT_FALSE(QVE_FontCoversText(L"DejaVu Serif", L"Moby"));
  EXPECT_TRUE(DocKernelAdapter::registerFont_withPath(ns("DejaVu Serif"), ns(kSerif)));
  EXPECT_TRUE(QVE_FontCoversText(L"DejaVu Serif", L"Moby"));
  EXPECT_TRUE(DocKernelAdapter::destroy());
}

// Stopping the engines waits for the work other threads hold, gives none
// from then on, and closes every book still open; a new start gives again.
TEST(DocKernelAdapterStart, StopWaitsForEngineWorkAndClosesTheBooks) {
  TempDir dir;
  std::filesystem::copy_file(SORVEL_TESTDATA "/zip/sample.epub", dir.file("sample.epub"));
  dir.write("notes.txt", "Call me Ishmael.\n");
  DocKernelAdapter::setScreenProvider(nullptr);
  DocKernelAdapter::setBookWrapperMakers(testMakers());
  ASSERT_TRUE(DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR)));
  auto epub = as<TestBookWrapper>(DocKernelAdapter::openBook_andWorkingDir(ns(dir.file("sample.epub")), nullptr));
  auto text = as<TestBookWrapper>(DocKernelAdapter::openBook_andWorkingDir(ns(dir.file("notes.txt")), nullptr));
  auto closed = as<TestBookWrapper>(DocKernelAdapter::openBook_andWorkingDir(ns(dir.file("notes.txt")), nullptr));
  ASSERT_TRUE(epub && text && closed);
  DocKernelAdapter::closeBook(closed);
  EXPECT_EQ(DocKernelAdapter::openBookCount(), 2u);

  // A thread holds engine work until the stop has begun.
  std::atomic<bool> holding{false}, release{false}, stopped{false};
  std::thread worker([&] {
    QVEngineWork work;
    EXPECT_TRUE(work);
    holding = true;
    while (!release) std::this_thread::yield();
  });
  while (!holding) std::this_thread::yield();
  std::thread stopper([&] {
    EXPECT_TRUE(DocKernelAdapter::destroy());
    stopped = true;
  });
  // Once the stop has begun no work is given, and it is still waiting.
  while (QVEngineWork()) std::this_thread::yield();
  EXPECT_FALSE(stopped.load());
  EXPECT_EQ(epub->closes, 0);
  release = true;
  worker.join();
  stopper.join();
  EXPECT_TRUE(stopped.load());

  struct Case {
    const char* name;
    Ref<TestBookWrapper> book;
    int closes;
  };
  for (const Case& c : {Case{"epub", epub, 1}, Case{"text", text, 1}, Case{"closed before", closed, 1}}) {
    EXPECT_EQ(c.book->closes, c.closes) << c.name;
    EXPECT_EQ(c.book->getHandle(), nullptr) << c.name;
  }
  EXPECT_EQ(DocKernelAdapter::openBookCount(), 0u);
  EXPECT_EQ(DocKernelAdapter::openBook_andWorkingDir(ns(dir.file("notes.txt")), nullptr), nullptr);
  EXPECT_FALSE(QVEngineWork());

  ASSERT_TRUE(DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR)));
  EXPECT_TRUE(QVEngineWork());
  auto again = DocKernelAdapter::openBook_andWorkingDir(ns(dir.file("notes.txt")), nullptr);
  EXPECT_TRUE(again);
  DocKernelAdapter::closeBook(again);
  DocKernelAdapter::setBookWrapperMakers({});
  EXPECT_TRUE(DocKernelAdapter::destroy());
}

TEST(DocKernelAdapterWords, Callback) {
  const struct {
    const char* what;
    std::string text;
    int32_t capacity;
    std::vector<int32_t> ends;
  } rows[] = {
      {"capacity 1: only the length", "call me Ishmael", 1, {15}},
      {"one word: only the length", "whale", 256, {5}},
      {"no token: nothing", "", 256, {}},
      {"every token start, then the length", "call me Ishmael", 256, {4, 5, 7, 8, 15}},
      {"never more than the capacity", "call me Ishmael", 3, {4, 5, 15}},
      {"characters, not UTF-16 units", "\xF0\xA0\x80\x80 ab", 256, {1, 2, 4}},
      {"an emoji is one character", "\xF0\x9F\x98\x80 x", 256, {1, 2, 3}},
  };
  for (const auto& r : rows) {
    int32_t answer = 0;
    EXPECT_EQ(wordEnds(r.text, r.capacity, &answer), r.ends) << r.what;
    EXPECT_EQ(answer, 1) << r.what;
  }
  int32_t answer = 1;
  wordEnds("\xFF\xFE not UTF-8", 256, &answer);
  EXPECT_EQ(answer, 0);
  int32_t ends[4];
  int32_t count = 0;
  EXPECT_EQ(PlatformWordSegmentCallback(nullptr, ends, 4, &count), 0);
  EXPECT_EQ(PlatformWordSegmentCallback("a", nullptr, 4, &count), 0);
  EXPECT_EQ(PlatformWordSegmentCallback("a", ends, 4, nullptr), 0);
}

TEST_F(EnginesTest, EnginesTakeTheWordEnds) {
  // Installed by the start: the engine's own segmentation uses it.
  std::vector<uint32_t> ends;
  ASSERT_TRUE(SegmentWords(UnicodeString(L"\U00020000 ab"), ends, nullptr));
  EXPECT_EQ(ends, (std::vector<uint32_t>{1, 2, 4}));
}

TEST(DocKernelAdapterVersions, Supported) {
  const struct {
    const char* version;
    bool supported;
  } rows[] = {
      {"", true},      {"2", true},      {"2.6", true},   {"2.6.0", true},
      {"2.5.9", true}, {"1.9", true},    {"2.6.1", false}, {"2.7", false},
      {"2.10", false}, {"3", false},     {"3.0", false},  {"x.y", true},
      {"2.6.1beta", false}, {"02.06", true}, {"99999999999999999999", false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(DocKernelAdapter::supportFileFormatVersion(ns(r.version)), r.supported) << r.version;
  EXPECT_TRUE(DocKernelAdapter::supportFileFormatVersion(nullptr));
}

TEST_F(EnginesTest, OpensByExtension) {
  TempDir dir;
  std::filesystem::copy_file(SORVEL_TESTDATA "/zip/sample.epub", dir.file("Sample.EPUB"));
  std::filesystem::create_symlink(dir.file("Sample.EPUB"), dir.file("shelf-link.epub"));
  dir.write("notes.TxT", "Call me Ishmael.\n");
  dir.write("scan.pdf", "%PDF-1.4\n");
  dir.write("book.mobi", "BOOKMOBI");

  // No wrapper for a format yet: nothing opens, nothing is left open. EPUB
  // and PDF books have the bridge's own (a PDF's file is read later).
  auto pdf = DocKernelAdapter::openBook_andWorkingDir(ns(dir.file("scan.pdf")), nullptr);
  EXPECT_TRUE(as<QVPBookWrapper>(pdf));
  DocKernelAdapter::closeBook(pdf);
  auto own = DocKernelAdapter::openBook_andWorkingDir(ns(dir.file("Sample.EPUB")), nullptr);
  EXPECT_TRUE(as<QVEBookWrapper>(own));
  DocKernelAdapter::closeBook(own);

  DocKernelAdapter::setBookWrapperMakers(testMakers());
  const struct {
    const char* file;
    QVBookEngine engine;
  } rows[] = {
      {"Sample.EPUB", QVBookEngine::kEpub},
      {"notes.TxT", QVBookEngine::kText},
      {"scan.pdf", QVBookEngine::kPdf},
  };
  for (const auto& r : rows) {
    auto book = as<TestBookWrapper>(DocKernelAdapter::openBook_withPassword_andWorkingDir_reflow(
        ns(dir.file(r.file)), ns("secret"), nullptr, false));
    ASSERT_TRUE(book) << r.file;
    EXPECT_EQ(book->engineKind(), r.engine) << r.file;
    EXPECT_FALSE(book->fiction());
    EXPECT_EQ(book->bookFilePath()->utf8(), std::filesystem::canonical(dir.file(r.file)).string());
    EXPECT_EQ(book->bookFileSize(), std::filesystem::file_size(dir.file(r.file)));
    DocKernelAdapter::closeBook(book);
    EXPECT_EQ(book->closes, 1);
    EXPECT_EQ(book->getHandle(), nullptr);
    // A second close reaches no engine.
    DocKernelAdapter::closeBook(book);
  }
  // Links are resolved: the wrapper names the file itself.
  auto linked = DocKernelAdapter::openBook_andWorkingDir(ns(dir.file("shelf-link.epub")), nullptr);
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->bookFilePath()->lastPathComponent()->utf8(), "Sample.EPUB");
  DocKernelAdapter::closeBook(linked);

  EXPECT_EQ(DocKernelAdapter::openBook_andWorkingDir(ns(dir.file("book.mobi")), nullptr), nullptr);
  EXPECT_EQ(DocKernelAdapter::openBook_andWorkingDir(ns(dir.file("missing.epub")), nullptr), nullptr);
  EXPECT_EQ(DocKernelAdapter::openBook_andWorkingDir(nullptr, nullptr), nullptr);
  DocKernelAdapter::closeBook(nullptr);
}

TEST_F(EnginesTest, ClosedPdfLeavesTheDocumentList) {
  if (!haveFonts()) GTEST_SKIP();
  TempDir dir;
  dir.write("a.pdf", "%PDF-1.4\n");
  DocKernelAdapter::setBookWrapperMakers(testMakers());
  ASSERT_TRUE(DocKernelAdapter::registerFont_withPath(ns("DejaVu Serif"), ns(kSerif)));
  ASSERT_TRUE(DocKernelAdapter::setDefaultFont_withCharset(ns("DejaVu Serif"), 0));
  auto first = DocKernelAdapter::openBook_andWorkingDir(ns(dir.file("a.pdf")), nullptr);
  auto second = DocKernelAdapter::openBook_andWorkingDir(ns(dir.file("a.pdf")), nullptr);
  ASSERT_TRUE(first && second);
  DocKernelAdapter::closeBook(first);
  DocKernelAdapter::closeBook(first);
  // The default-font loop reaches only documents still open.
  EXPECT_TRUE(DocKernelAdapter::setDefaultFont_withCharset(ns("DejaVu Serif"), 0));
  DocKernelAdapter::removePDFDocHandle(nullptr);
  DocKernelAdapter::closeBook(second);
  EXPECT_TRUE(DocKernelAdapter::setDefaultFont_withCharset(ns("DejaVu Serif"), 134));
}

TEST_F(EnginesTest, SerialFiction) {
  TempDir dir;
  dir.write("serial/c1.xhtml", "<html><body><p>One</p></body></html>");
  dir.write("serial/c2.xhtml", "<html><body><p>Two</p></body></html>");
  dir.write("outside.xhtml", "<html/>");
  const auto folder = ns(dir.file("serial"));
  const auto list = [](Ref<NSArray> chapters, Ref<NSArray> paths) {
    return NSDictionary::of({{"toc"_ns, "<ncx/>"_ns}, {"chapters"_ns, chapters}, {"paths"_ns, paths}});
  };
  const auto ids = NSArray::of({"c1"_ns, "c2"_ns});
  DocKernelAdapter::setBookWrapperMakers(testMakers());

  const struct {
    const char* what;
    Ref<NSDictionary> toc;
  } bad[] = {
      {"counts differ", list(ids, NSArray::of({"c1.xhtml"_ns}))},
      {"a path that is no string", list(ids, NSArray::of({"c1.xhtml"_ns, box(2)}))},
      {"a chapter id that is no string", list(NSArray::of({"c1"_ns, box(2)}), NSArray::of({"c1.xhtml"_ns, "c2.xhtml"_ns}))},
      {"a path climbing out", list(ids, NSArray::of({"c1.xhtml"_ns, "../outside.xhtml"_ns}))},
      {"an absolute path", list(ids, NSArray::of({"c1.xhtml"_ns, ns(dir.file("outside.xhtml"))}))},
      {"no paths", NSDictionary::of({{"chapters"_ns, ids}})},
      {"a contents document that is no string", NSDictionary::of({{"toc"_ns, box(1)}, {"chapters"_ns, ids}, {"paths"_ns, NSArray::of({"c1.xhtml"_ns, "c2.xhtml"_ns})}})},
  };
  for (const auto& b : bad)
    EXPECT_EQ(DocKernelAdapter::openFictionBook_bookId_tocInfo_andWorkingDir(folder, ns("s1"), b.toc, nullptr), nullptr) << b.what;

  auto book = as<TestBookWrapper>(DocKernelAdapter::openFictionBook_bookId_tocInfo_andWorkingDir(
      folder, ns("s1"), list(ids, NSArray::of({"c1.xhtml"_ns, "c2.xhtml"_ns})), nullptr));
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->fiction());
  EXPECT_EQ(book->engineKind(), QVBookEngine::kEpub);
  EXPECT_EQ(book->bookFilePath()->utf8(), dir.file("serial"));
  auto* engineBook = static_cast<IQVEBook*>(book->getHandle());
  ASSERT_EQ(engineBook->PrepareParseContent(nullptr), 0);
  EXPECT_EQ(engineBook->GetChapterCount(), 2);
  DocKernelAdapter::closeBook(book);
}

TEST_F(EnginesTest, FontRegistry) {
  if (!haveFonts()) GTEST_SKIP() << "fonts-dejavu-core and fonts-noto-cjk are needed";
  EXPECT_EQ(DocKernelAdapter::allRegisteredFontNames(), nullptr);
  EXPECT_FALSE(DocKernelAdapter::isChineseFont(ns("DejaVu Serif")));
  EXPECT_EQ(DocKernelAdapter::fontPathByName(ns("DejaVu Serif")), nullptr);

  ASSERT_TRUE(DocKernelAdapter::registerFont_withPath(ns("DejaVu Serif"), ns(kSerif)));
  ASSERT_TRUE(DocKernelAdapter::registerFont_withPath(ns("Noto Serif CJK"), ns(kCjkSerif)));
  // The second registration of a name changes nothing.
  EXPECT_FALSE(DocKernelAdapter::registerFont_withPath(ns("DejaVu Serif"), ns(kCjkSerif)));
  EXPECT_EQ(DocKernelAdapter::fontPathByName(ns("DejaVu Serif"))->utf8(), kSerif);
  EXPECT_EQ(DocKernelAdapter::allRegisteredFontNames()->count(), 2u);
  EXPECT_FALSE(DocKernelAdapter::isChineseFont(ns("DejaVu Serif")));
  EXPECT_TRUE(DocKernelAdapter::isChineseFont(ns("Noto Serif CJK")));

  // In all three engines.
  for (const wchar_t* name : {L"DejaVu Serif", L"Noto Serif CJK"}) {
    EXPECT_TRUE(QVE_FontCoversText(name, L"Moby")) << name;
    EXPECT_EQ(QVT_SetBackupFont(name), 1) << name;
    UnicodeString path;
    EXPECT_EQ(QVP_GetFontManager()->GetFontFile(name, &path, nullptr), 1) << name;
  }
  EXPECT_EQ(QVT_SetBackupFont(L"No Such Family"), 0);

  // Codes outside the five mean simplified Chinese.
  EXPECT_TRUE(DocKernelAdapter::setDefaultFont_withCharset(ns("Noto Serif CJK"), 129));
  EXPECT_STREQ(QVEFontEngine::Get()->GetFontForCharset(134), L"Noto Serif CJK");
  EXPECT_TRUE(DocKernelAdapter::setDefaultFont_withCharset(ns("DejaVu Serif"), -5));
  EXPECT_STREQ(QVEFontEngine::Get()->GetFontForCharset(134), L"DejaVu Serif");
  EXPECT_TRUE(DocKernelAdapter::setDefaultFont_withCharset(ns("Noto Serif CJK"), 136));
  EXPECT_STREQ(QVEFontEngine::Get()->GetFontForCharset(136), L"Noto Serif CJK");
  EXPECT_TRUE(DocKernelAdapter::setBackupFont(ns("DejaVu Serif")));

  EXPECT_TRUE(DocKernelAdapter::unregisterFont(ns("DejaVu Serif")));
  EXPECT_FALSE(DocKernelAdapter::isRegisteredFont(ns("DejaVu Serif")));
  EXPECT_TRUE(DocKernelAdapter::isRegisteredFont(ns("Noto Serif CJK")));
}

TEST_F(EnginesTest, FontFamilies) {
  if (!haveFonts()) GTEST_SKIP();
  // Styled faces only: processed, but no engine hears of the family.
  EXPECT_TRUE(DocKernelAdapter::registerFontFamily_withPathes(
      ns("Serif Styles"), NSDictionary::of({{"Bold"_ns, ns(kSerifBold)}, {"Italic"_ns, ns(kSerifItalic)}})));
  EXPECT_FALSE(DocKernelAdapter::isRegisteredFont(ns("Serif Styles")));
  EXPECT_FALSE(QVE_FontCoversText(L"Serif Styles", L"Moby"));

  EXPECT_TRUE(DocKernelAdapter::registerFontFamily_withPathes(
      ns("Book Serif"), NSDictionary::of({{"plain"_ns, ns(kSerif)}, {"BOLD"_ns, ns(kSerifBold)},
                                          {"Bold-Italic"_ns, ns(kSerifItalic)}})));
  EXPECT_TRUE(DocKernelAdapter::isRegisteredFont(ns("Book Serif")));
  EXPECT_EQ(DocKernelAdapter::fontPathByName(ns("Book Serif"))->utf8(), kSerif);
  EXPECT_TRUE(QVE_FontCoversText(L"Book Serif", L"Moby"));
  EXPECT_FALSE(DocKernelAdapter::isChineseFont(ns("Book Serif")));
  // A CJK family is told apart once the engine has it.
  EXPECT_TRUE(DocKernelAdapter::registerFontFamily_withPathes(
      ns("Book CJK"), NSDictionary::of({{"Plain"_ns, ns(kCjkSerif)}})));
  EXPECT_TRUE(DocKernelAdapter::isChineseFont(ns("Book CJK")));

  EXPECT_FALSE(DocKernelAdapter::registerFontFamily_withPathes(
      ns("Book Serif"), NSDictionary::of({{"Plain"_ns, ns(kSerif)}})));
  EXPECT_FALSE(DocKernelAdapter::registerFontFamily_withPathes(ns("Empty"), NSDictionary::dictionary()));
  EXPECT_FALSE(DocKernelAdapter::registerFontFamily_withPathes(ns("Nil"), nullptr));
}

TEST_F(EnginesTest, Switches) {
  DocKernelAdapter::setGBToBig5(true);
  EXPECT_TRUE(DocKernelAdapter::getGBToBig5());
  DocKernelAdapter::setGBToBig5(false);
  EXPECT_FALSE(DocKernelAdapter::getGBToBig5());
  DocKernelAdapter::setUseBookStyle(true);
  EXPECT_TRUE(QVE_GetUseBookStyle());
  DocKernelAdapter::setUseBookStyle(false);
  EXPECT_FALSE(QVE_GetUseBookStyle());
}

// A face registered in the background is there for every book opened after
// the call, however soon, and destroy waits for it too.
TEST_F(EnginesTest, BackgroundFontsLandBeforeAnyBookOpens) {
  if (!haveFonts()) GTEST_SKIP();
  TempDir dir;
  dir.write("a.txt", "Call me Ishmael.\n");
  std::atomic<bool> registered{false};
  DocKernelAdapter::registerFontsInBackground([&registered] {
    registered = DocKernelAdapter::registerFont_withPath(ns("Noto Serif CJK JP"), ns(kCjkSerif));
  });
  auto book = DocKernelAdapter::openBook_andWorkingDir(ns(dir.file("a.txt")), nullptr);
  ASSERT_TRUE(book);
  EXPECT_TRUE(registered.load());
  EXPECT_TRUE(DocKernelAdapter::isRegisteredFont(ns("Noto Serif CJK JP")));
  EXPECT_TRUE(DocKernelAdapter::isChineseFont(ns("Noto Serif CJK JP")));
  EXPECT_TRUE(QVE_FontCoversText(L"Noto Serif CJK JP", L"中文"));
  DocKernelAdapter::closeBook(book);

  std::atomic<bool> second{false};
  DocKernelAdapter::registerFontsInBackground([&second] {
    second = DocKernelAdapter::registerFont_withPath(ns("DejaVu Serif"), ns(kSerif));
  });
  EXPECT_TRUE(DocKernelAdapter::destroy());
  EXPECT_TRUE(second.load());
  ASSERT_TRUE(DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR)));
}
