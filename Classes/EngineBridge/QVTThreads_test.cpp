// Plain-text pagination and text drawing from several threads at once, as
// the paginator's queue, the reader and the screens do it. Run under
// ThreadSanitizer by scripts/tsan-bridge.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Classes/EngineBridge/Tests/EpubTestUtil.h"
#include "Classes/EngineBridge/Header/QVTBookWrapper.h"
#include "Classes/EngineBridge/Header/QVTPageTable.h"
#include "Classes/EngineBridge/Header/QVTextRenderer.h"
#include "Platform/Foundation/Header/RunLoop.h"

namespace {

using bridge_test::ns;

struct BookDelegate : QVPageTableDelegate {
  Ref<QVBookWrapper> book;
  Ref<QVBookWrapper> pageTableGetBookWrapper() override { return book; }
};

class BridgeTextThreads : public epub_test::EpubTest {};

TEST_F(BridgeTextThreads, TextTableReadWhilePaginatedAndTextsDrawnTogether) {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += (i % 15 == 14) ? "sea.\n" : "sea ";
  auto copy = as<QVTBookWrapper>(
      DocKernelAdapter::openBook_andWorkingDir(ns(dir_.write("sea.txt", text)), nullptr));
  ASSERT_TRUE(copy);
  open_.push_back(copy);
  ASSERT_TRUE(copy->prepareParseContent());
  copy->setBodyFontSize(16);
  auto option = QVParseOption::new_();
  option->setPageBox(CGRectMake(0, 0, 300, 400));
  copy->setParseOption(option);
  auto delegate = std::make_shared<BookDelegate>();
  delegate->book = copy;
  auto table = QVTPageTable::alloc()->initWithDelegate(delegate);

  std::atomic<bool> done{false};
  std::thread paginator([&] {
    for (int i = 0; i < 10000 && !table->parsed(); ++i) table->parseNextSection();
    done = true;
  });
  std::vector<std::thread> drawers;
  for (int t = 0; t < 2; ++t) {
    drawers.emplace_back([&, t] {
      auto r = QVTextRenderer::alloc()->init();
      r->setFontFilenameLatin(ns(epub_test::kSans));
      r->setFontFilenameAsian(ns(epub_test::kCjkSerif));
      r->setPageWidth(120 + 40 * t);
      while (!done) {
        EXPECT_TRUE(r->drawText_fitToSize(ns("Thread text 文字"), t == 0));
        EXPECT_GT(r->measureText(ns("Thread text")).width, 0);
      }
    });
  }
  int64_t lastProgress = 0;
  while (!done) {
    const int64_t progress = static_cast<int64_t>(table->currentParseProgress());
    EXPECT_GE(progress, lastProgress);
    lastProgress = progress;
    const ReadingIndex r =
        table->getReadingIndexByPosition_bookWrapper(QVFlowPositionMake(1, 0, progress / 2), copy);
    EXPECT_TRUE(r.chapterIndex == -1 || r.chapterIndex == 1);
    table->totalPageCount();
    table->getNumbers();
    table->offsetForPage(table->pageCount() - 1);
  }
  paginator.join();
  for (auto& d : drawers) d.join();
  RunLoop::main().runUntilIdle();
  ASSERT_TRUE(table->parsed());
  EXPECT_EQ(table->currentParseProgress(), copy->bookFileSize());
}

}  // namespace
