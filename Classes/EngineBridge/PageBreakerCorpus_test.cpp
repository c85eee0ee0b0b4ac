// Real books paginated in the background on the paginator's own copy while
// the reader's copy keeps drawing.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/EngineBridge/Tests/EpubTestUtil.h"
#include "Classes/EngineBridge/Header/PageBreaker.h"
#include "Platform/Foundation/Header/RunLoop.h"

namespace {

using namespace epub_test;

std::string corpusBook(const std::string& name) {
  return std::string(SORVEL_CORPUS) + "/epub/" + name;
}

class PageBreakerCorpus : public EpubTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PageBreakerCorpus, CountsEqualTheReadersAtTheIPhone6PlusSize) {
  const std::string path = corpusBook(GetParam());
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "the corpus is needed";
  const QVEngineScreen screen{414, 736, 3, false};
  ASSERT_TRUE(startEngines(screen));
  const uint64_t width = 414 * 3, height = 736 * 3;
  const double fontSize = PageBreaker::fontSizeOfLevel(QVDeviceClass::kIPhone6Plus, 2, 3);
  auto reader = open(path, width, height, fontSize);
  ASSERT_TRUE(reader);

  std::atomic<int> opened{0}, closed{0};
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
  hooks.closeCopy = [&](const Ref<QVBookWrapper>& copy) {
    ++closed;
    DocKernelAdapter::closeBook(copy);
  };
  hooks.prepareStep = [](const Ref<QVBookWrapper>& copy, const Ref<QVPageBreakEnv>& env) {
    copy->setBodyFontSize(env->bodyFontSize());
    auto option = QVParseOption::new_();
    option->setPageBox(CGRectMake(0, 0, env->pageWidth(), env->pageHeight()));
    copy->setParseOption(option);
  };
  auto breaker = PageBreaker::alloc()->initWithHooks(std::move(hooks));
  const int64_t chapters = reader->getChapterCount();
  breaker->addPageTableForWidth_height_chapterCount(width, height, chapters,
                                                    QVDeviceClass::kIPhone6Plus, 3);
  auto env = QVPageBreakEnv::alloc()->initWithWidth_andHeight_andFontSize(width, height, fontSize);
  auto table = breaker->tableForEnv(env);
  ASSERT_TRUE(table);

  int changes = 0, finishes = 0;
  auto center = NSNotificationCenter::defaultCenter();
  RunLoop::main().runUntilIdle();
  auto a = center->addObserverForName_object_queue_usingBlock(
      QVPageTableProgressChangeNotification(), table, nullptr, [&](const Ref<NSNotification>&) {
        EXPECT_EQ(finishes, 0);
        ++changes;
      });
  auto b = center->addObserverForName_object_queue_usingBlock(
      QVPageTableProgressFinishNotification(), table, nullptr,
      [&](const Ref<NSNotification>&) { ++finishes; });

  breaker->startInBackground(env);
  // The reader draws its first page while the paginator works.
  setCurrent(reader, 0, 0);
  auto first = page(reader, 0, 0);
  if (reader->getPageCountOfChapter(0) > 0) {
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->renderPageWithColorMode(0));
  }
  breaker->waitUntilIdle();
  RunLoop::main().runUntilIdle();
  center->removeObserver(a);
  center->removeObserver(b);

  ASSERT_TRUE(table->parsed());
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(changes, chapters - 1);
  EXPECT_EQ(opened.load(), 1);
  EXPECT_EQ(closed.load(), 1);  // given up once the size is done
  for (int64_t c = 0; c < chapters; ++c) {
    EXPECT_EQ(table->pageCountOfChapter_ofBook(c, nullptr), reader->breakBookIntoPages(c))
        << GetParam() << " chapter " << c;
  }
}


INSTANTIATE_TEST_SUITE_P(Corpus, PageBreakerCorpus, ::testing::ValuesIn(epub_test::kCorpusEpubs),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
