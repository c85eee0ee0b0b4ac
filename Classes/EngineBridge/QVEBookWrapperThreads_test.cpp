// One book wrapper used from three threads at once, as the reader uses it:
// pages drawn on the main thread and on the default global queue while
// another thread searches and reads text. scripts/tsan-bridge.sh runs it
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Classes/EngineBridge/Tests/EpubTestUtil.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Graphics/Header/UIImage.h"

using epub_test::Chapter;
using epub_test::EpubTest;
using epub_test::ns;
using epub_test::paragraphs;

namespace {

using BridgeThreads = EpubTest;

TEST_F(BridgeThreads, RendersWhileAnotherThreadSearches) {
  std::vector<Chapter> chapters;
  for (int i = 0; i < 20; ++i) chapters.push_back({paragraphs(5, "w" + std::to_string(i) + "x")});
  auto book = openMade(chapters);
  ASSERT_TRUE(book);
  constexpr int kRounds = 24;
  std::atomic<int> drawn{0}, searched{0};
  // Each side walks its own chapters, so parses and evictions cross.
  const auto draw = [&](int first) {
    for (int r = 0; r < kRounds; ++r) {
      const int64_t chapter = (first + r * 3) % 20;
      setCurrent(book, chapter, 0);
      auto page = as<QVEPageWrapper>(book->getPage_ofChapter(r % 2, chapter));
      // A page whose chapter the other side gave back draws nothing.
      if (page && page->renderPageWithColorMode(r % 2 ? 1 : 0)) ++drawn;
      if (page) page->getTextContent();
      book->freePageCache_ofChapter(0, chapter);
    }
  };
  auto group = dispatch_group_create();
  dispatch_group_async(group, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                       [&] { draw(1); });
  std::thread searcher([&] {
    for (int r = 0; r < kRounds / 2; ++r) {
      QVFlowPosition next;
      auto hits = book->findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
          ns("w" + std::to_string(r) + "x3"), QVFlowPositionMake(0, 0, 0), 5, INT64_MAX, &next);
      if (hits) ++searched;
      book->findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
          ns("x4"), QVFlowPositionMake(r % 20, 0, 0), 3, &next, nullptr, nullptr);
      book->getTextFromPosition_toPosition(QVFlowPositionMake(r % 20, 0, 0),
                                           QVFlowPositionMake(r % 20 + 1, 2, 0));
      book->getChapterOffsetByFlowPosition(QVFlowPositionMake(r % 20, 1, 0));
    }
  });
  draw(0);
  searcher.join();
  ASSERT_EQ(dispatch_group_wait(group, DISPATCH_TIME_FOREVER), 0);
  EXPECT_GT(drawn.load(), kRounds);
  EXPECT_EQ(searched.load(), kRounds / 2);
}

}  // namespace
