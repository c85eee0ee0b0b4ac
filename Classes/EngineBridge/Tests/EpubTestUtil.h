// Test support for the EPUB wrappers: books written by the test (see
// Classes/TestSupport/EngineBridge/Header/EpubMaker.h), the engines started
// with the reader's fonts, and books opened and laid out through the adapter.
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
#include "Classes/TestSupport/EngineBridge/Header/EpubMaker.h"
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
