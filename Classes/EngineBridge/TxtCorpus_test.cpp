// Real plain-text books in several encodings: opened through the adapter,
// every page drawn, the first page equal to what sorvel-cli draws with the
// same settings, and paginated in the background on the paginator's copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Classes/EngineBridge/BridgeTestUtil.h"
#include "Classes/EngineBridge/Header/PageBreaker.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/EngineBridge/Header/QVTBookWrapper.h"
#include "Classes/EngineBridge/Header/QVTPageTable.h"
#include "Classes/EngineBridge/Header/QVTPageWrapper.h"
#include "Engine/Txt/Header/QVTEngine.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

using bridge_test::ns;

const char* const kBooks[] = {"zh_gb18030.txt", "zh_big5.txt", "ja_shift_jis.txt", "ru_koi8-r.txt",
                              "en_utf-8.txt"};
const std::string kCli = std::string(SORVEL_BINARY_DIR) + "/tools/sorvel-cli";

struct Profile {
  const char* name;
  QVEngineScreen screen;
};
const Profile kProfiles[] = {{"iphone6plus", {414, 736, 3, false}}, {"ipad", {768, 1024, 2, true}}};

std::string corpusText(const std::string& name) { return std::string(SORVEL_CORPUS) + "/txt/" + name; }

// sorvel-cli's reading settings and its default margin on every side.
constexpr double kMargin = 24;
constexpr double kFontPoints = 16;

class TxtCorpus : public ::testing::TestWithParam<const char*> {
 protected:
  void TearDown() override {
    for (const auto& b : open_) DocKernelAdapter::closeBook(b);
    open_.clear();
    QVEBridgeServices::install({});
    UIGraphicsSetMainScreenScale(2);
    if (started_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    DocKernelAdapter::setScreenProvider(nullptr);
  }
  bool start(const QVEngineScreen& screen) {
    if (started_ && !DocKernelAdapter::destroy()) return false;
    started_ = false;
    DocKernelAdapter::setScreenProvider([screen] { return screen; });
    UIGraphicsSetMainScreenScale(screen.scale);
    QVEBridgeServices s;
    s.readingEdgeInsets = [] { return UIEdgeInsetsMake(kMargin, kMargin, kMargin, kMargin); };
    s.readingTextColor = [] {
      const QVARGB c = QVT_GetDefaultTextColor();
      return UIColor::colorWithRed_green_blue_alpha(c.red / 255.0, c.green / 255.0, c.blue / 255.0,
                                                    c.alpha / 255.0);
    };
    QVEBridgeServices::install(s);
    started_ = DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR));
    return started_;
  }
  // Opened and set up as sorvel-cli sets text books up.
  Ref<QVTBookWrapper> openAsCli(const std::string& path, double width, double height, double fontSize) {
    auto b = as<QVTBookWrapper>(DocKernelAdapter::openBook_andWorkingDir(ns(path), nullptr));
    if (!b) return nullptr;
    open_.push_back(b);
    b->setBodyFontSize(fontSize);
    b->setLineGap(1.2);
    b->setParaSpacing(0.3);
    b->setFirstLineIndent(2.0);
    if (!b->prepareParseContent()) return nullptr;
    auto option = QVParseOption::new_();
    option->setPageBox(CGRectMake(0, 0, width, height));
    b->setParseOption(option);
    return b;
  }
  std::vector<Ref<QVBookWrapper>> open_;
  bool started_ = false;
};

TEST_P(TxtCorpus, OpensDrawsAndMatchesTheCommandLine) {
  const std::string path = corpusText(GetParam());
  if (!std::filesystem::exists(path) || !std::filesystem::exists(kCli))
    GTEST_SKIP() << "the corpus and sorvel-cli are needed";
  for (const Profile& profile : kProfiles) {
    ASSERT_TRUE(start(profile.screen));
    const int64_t width = static_cast<int64_t>(profile.screen.width * profile.screen.scale);
    const int64_t height = static_cast<int64_t>(profile.screen.height * profile.screen.scale);
    const double fontSize = kFontPoints * profile.screen.scale;
    auto book = openAsCli(path, width, height, fontSize);
    ASSERT_TRUE(book) << profile.name;

    // Every page, walked as the reader turns them, draws ink.
    std::vector<Ref<UIImage>> images;
    QVFlowPosition p = QVFlowPositionMake(1, 0, 0);
    while (p.chapterIndex == 1 && static_cast<uint64_t>(p.atomIndex) < book->bookFileSize()) {
      auto page = as<QVTPageWrapper>(book->getPageFromPosition(p));
      ASSERT_TRUE(page) << profile.name << " at " << p.atomIndex;
      auto image = page->renderPageWithColorMode(0);
      ASSERT_TRUE(image) << profile.name << " at " << p.atomIndex;
      const uint8_t* px = CGImageGetDataProvider(image->CGImage())->bytes();
      size_t inked = 0;
      for (int64_t i = 0; i < width * height; ++i) inked += px[4 * i + 3] > 128;
      EXPECT_GT(inked, 50u) << profile.name << " at " << p.atomIndex;
      images.push_back(image);
      const QVFlowPosition next = book->getNextPagePosition(p);
      ASSERT_EQ(next.chapterIndex, 1) << profile.name;
      ASSERT_GT(next.atomIndex, p.atomIndex);
      p = next;
    }
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(static_cast<uint64_t>(p.atomIndex), book->bookFileSize());

    // Page 1 as sorvel-cli draws it on white.
    bridge_test::TempDir out;
    const std::string png = out.file("p1.png");
    const std::string cmd = "'" + kCli + "' render '" + path + "' 1 '" + png + "' --size " +
                            std::to_string(width) + "x" + std::to_string(height) + " --font-size " +
                            std::to_string(static_cast<int>(fontSize)) + " --dpi " +
                            std::to_string(book->deviceDPI()) + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto theirs = UIImage::imageWithContentsOfFile(ns(png));
    ASSERT_TRUE(theirs);
    ASSERT_EQ(CGImageGetWidth(theirs->CGImage()), static_cast<size_t>(width));
    const uint8_t* a = CGImageGetDataProvider(images[0]->CGImage())->bytes();
    const uint8_t* b = CGImageGetDataProvider(theirs->CGImage())->bytes();
    size_t differing = 0;
    for (int64_t i = 0; i < width * height; ++i) {
      // Ours is drawn clear: over white it must be theirs.
      const int alpha = a[4 * i + 3];
      for (int k = 0; k < 3; ++k) {
        const int over = a[4 * i + k] + (255 - alpha);
        differing += std::abs(over - b[4 * i + k]) > 2;
      }
    }
    EXPECT_EQ(differing, 0u) << GetParam() << " " << profile.name;
    if (const char* dir = std::getenv("SORVEL_LOOK_DIR")) {
      auto data = UIImagePNGRepresentation(images[0]);
      std::ofstream(std::string(dir) + "/" + GetParam() + "-" + profile.name + ".png", std::ios::binary)
          .write(static_cast<const char*>(data->bytes()), static_cast<std::streamsize>(data->length()));
    }
    for (const auto& bk : open_) DocKernelAdapter::closeBook(bk);
    open_.clear();
  }
}

TEST_P(TxtCorpus, PaginatesInTheBackgroundOnItsOwnCopy) {
  const std::string path = corpusText(GetParam());
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "the corpus is needed";
  const QVEngineScreen screen{414, 736, 3, false};
  ASSERT_TRUE(start(screen));
  const uint64_t width = 414 * 3, height = 736 * 3;
  const double fontSize = PageBreaker::fontSizeOfLevel(QVDeviceClass::kIPhone6Plus, 2, 3);
  auto reader = openAsCli(path, width, height, fontSize);
  ASSERT_TRUE(reader);
  std::atomic<int> opened{0};
  PageBreakerHooks hooks;
  hooks.openCopy = [&]() -> Ref<QVBookWrapper> {
    auto copy = DocKernelAdapter::openBook_andWorkingDir(ns(path), nullptr);
    if (!copy || !copy->prepareParseContent()) {
      if (copy) DocKernelAdapter::closeBook(copy);
      return nullptr;
    }
    ++opened;
    return copy;
  };
  hooks.closeCopy = [](const Ref<QVBookWrapper>& copy) { DocKernelAdapter::closeBook(copy); };
  hooks.prepareStep = [](const Ref<QVBookWrapper>& copy, const Ref<QVPageBreakEnv>& env) {
    copy->setBodyFontSize(env->bodyFontSize());
    auto option = QVParseOption::new_();
    option->setPageBox(CGRectMake(0, 0, env->pageWidth(), env->pageHeight()));
    copy->setParseOption(option);
  };
  hooks.makeTable = [](int64_t) -> Ref<QVPageTable> { return QVTPageTable::alloc()->init(); };
  auto breaker = PageBreaker::alloc()->initWithHooks(std::move(hooks));
  breaker->addPageTableForWidth_height_chapterCount(width, height, 2, QVDeviceClass::kIPhone6Plus, 3);
  auto env = QVPageBreakEnv::alloc()->initWithWidth_andHeight_andFontSize(width, height, fontSize);
  auto table = as<QVTPageTable>(breaker->tableForEnv(env));
  ASSERT_TRUE(table);
  RunLoop::main().runUntilIdle();
  int finishes = 0;
  auto center = NSNotificationCenter::defaultCenter();
  auto obs = center->addObserverForName_object_queue_usingBlock(
      QVPageTableProgressFinishNotification(), table, nullptr,
      [&](const Ref<NSNotification>&) { ++finishes; });
  breaker->startInBackground(env);
  auto first = reader->getPageFromPosition(QVFlowPositionMake(1, 0, 0));
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->renderPageWithColorMode(0));
  breaker->waitUntilIdle();
  RunLoop::main().runUntilIdle();
  center->removeObserver(obs);

  ASSERT_TRUE(table->parsed());
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(opened.load(), 1);
  uint64_t sum = 0;
  auto sizes = table->arrPageSize();
  for (NSUInteger i = 0; i < sizes->count(); ++i) sum += sizes->objectAtIndexAs<NSNumber>(i)->unsignedLongLongValue();
  EXPECT_EQ(sum, reader->bookFileSize());
  // The reader's own walk at the same size finds the same pages.
  reader->setBodyFontSize(fontSize);
  int64_t pages = 0;
  for (QVFlowPosition p = QVFlowPositionMake(1, 0, 0); p.chapterIndex == 1 &&
                                                       static_cast<uint64_t>(p.atomIndex) < reader->bookFileSize();
       p = reader->getNextPagePosition(p)) {
    EXPECT_EQ(table->offsetForPage(pages), static_cast<uint64_t>(p.atomIndex));
    ++pages;
  }
  EXPECT_EQ(table->pageCountOfChapter_ofBook(1, nullptr), pages);
}

INSTANTIATE_TEST_SUITE_P(Corpus, TxtCorpus, ::testing::ValuesIn(kBooks),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
