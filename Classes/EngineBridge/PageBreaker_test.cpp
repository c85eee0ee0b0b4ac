#include "Classes/EngineBridge/Header/PageBreaker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Classes/EngineBridge/Header/QVTocPointWrapper.h"
#include "Platform/Foundation/Header/RunLoop.h"

namespace {

class CountedBook : public QVBookWrapper {
  NS_CLASS(CountedBook, QVBookWrapper)
 public:
  std::vector<int64_t> counts;
  std::atomic<int> laidOut{0};
  std::function<void()> duringLayout;
  int64_t getChapterCount() override { return static_cast<int64_t>(counts.size()); }
  int64_t getPageCountOfChapter(int64_t c) override { return counts.at(c); }
  int64_t breakBookIntoPages(int64_t c) override {
    ++laidOut;
    if (duringLayout) duringLayout();
    return counts.at(c);
  }
  // Page i of chapter c starts at (c, 100 i, 0); every anchor is at 200.
  std::atomic<int> startsAsked{0};
  Ref<NSArray> startFlowPostionOfPage(int64_t c) override {
    ++startsAsked;
    auto starts = NSMutableArray::array();
    for (int64_t i = 0; i < counts.at(c); ++i)
      starts->addObject(NSValue_QVFlowPosition::valueWithFlowPosition({c, i * 100, 0}));
    return starts;
  }
  QVFlowPosition getFlowPositionByChapterIndex_anchorName(int64_t c, const Ref<NSString>&) override {
    return {c, 200, 0};
  }
};

class Entry : public QVTocPointWrapper {
  NS_CLASS(Entry, QVTocPointWrapper)
 public:
  QVFlowPosition dest;
  std::string anchor;
  static Ref<Entry> at(QVFlowPosition p, std::string a = "") {
    auto e = Entry::new_();
    e->dest = p;
    e->anchor = std::move(a);
    return e;
  }
  QVFlowPosition getDestPosition() override { return dest; }
  Ref<NSString> getDestAnchor() override { return anchor.empty() ? nullptr : nsstr(anchor); }
};

struct Rig {
  Ref<CountedBook> book = CountedBook::alloc();
  std::atomic<int> opens{0}, closes{0}, saves{0};
  bool canOpen = true;
  Ref<PageBreaker> breaker;

  explicit Rig(int64_t chapters, int64_t pages = 2, int32_t format = 3) {
    book->counts.assign(chapters, pages);
    PageBreakerHooks hooks;
    hooks.bookFormat = format;
    hooks.openCopy = [this]() -> Ref<QVBookWrapper> {
      if (!canOpen) return nullptr;
      ++opens;
      return book;
    };
    hooks.closeCopy = [this](const Ref<QVBookWrapper>&) { ++closes; };
    hooks.save = [this] { ++saves; };
    breaker = PageBreaker::alloc()->initWithHooks(std::move(hooks));
    breaker->addPageTableForWidth_height_chapterCount(1182, 1986, chapters,
                                                      QVDeviceClass::kIPhone6Plus, 3);
  }
  ~Rig() {
    breaker->stop();
    breaker->waitUntilIdle();
    RunLoop::main().runUntilIdle();
  }
  Ref<QVPageBreakEnv> level(int n) {
    return QVPageBreakEnv::alloc()->initWithWidth_andHeight_andFontSize(
        1182, 1986, PageBreaker::fontSizeOfLevel(QVDeviceClass::kIPhone6Plus, n, 3));
  }
};

}  // namespace

TEST(PageBreaker, LevelsAndSaveRhythm) {
  Rig rig(30);
  EXPECT_EQ(rig.breaker->tableKeys().size(), 12u);
  EXPECT_EQ(rig.breaker->tableKeys().front(), "1182x1986@42.0");
  EXPECT_EQ(rig.breaker->tableKeys().back(), "1182x1986@105.0");
  const struct {
    QVDeviceClass device;
    int level;
    double want;
  } sizes[] = {{QVDeviceClass::kIPhone, 6, 24}, {QVDeviceClass::kIPad, 7, 24},
               {QVDeviceClass::kIPadMini, 12, 38}, {QVDeviceClass::kIPhone, 0, 0},
               {QVDeviceClass::kIPhone, 13, 0}};
  for (const auto& s : sizes) {
    EXPECT_EQ(PageBreaker::fontSizeOfLevel(s.device, s.level, 1), s.want) << s.level;
  }
  const int64_t rhythm[][2] = {{250, 25}, {50, 10}, {100, 10}, {5, 10}, {0, 10}};
  for (const auto& r : rhythm) EXPECT_EQ(PageBreaker::saveInterval(r[0]), r[1]) << r[0];
}

TEST(PageBreaker, PaginatesTheSizeThenClosesTheCopy) {
  Rig rig(12, 3);
  auto env = rig.level(3);
  rig.breaker->start();
  rig.breaker->startInBackground(env);
  rig.breaker->waitUntilIdle();
  auto table = rig.breaker->tableForEnv(env);
  ASSERT_TRUE(table->parsed()) << std::dynamic_pointer_cast<QVEPageTable>(table)->parsedChapterCount() << " laid " << rig.book->laidOut.load() << " opens " << rig.opens.load();
  EXPECT_EQ(table->totalPageCount(), 12 * 3 + 1);
  // Only the one table of this size exists: the step ends by saving (12 of
  // 12 steps is past one save, two left over) and closing its copy.
  EXPECT_EQ(rig.saves.load(), 2);
  EXPECT_EQ(rig.opens.load(), 1);
  EXPECT_EQ(rig.closes.load(), 1);
  EXPECT_EQ(rig.breaker->currentEnv(), nullptr);
  // Another level was never laid out.
  EXPECT_FALSE(rig.breaker->tableForEnv(rig.level(4))->parsed());
}

TEST(PageBreaker, SwitchingSizesResetsOnlyOtherSizes) {
  Rig rig(4);
  auto l3 = rig.level(3), l5 = rig.level(5), l7 = rig.level(7);
  for (const auto& env : {l3, l7}) {
    rig.breaker->tableForEnv(env)->setNumbers(NSArray::of({NSNumber::numberWithInt(1)}));
  }
  rig.breaker->stop();  // keep the queue out of it
  rig.breaker->startInBackground(l3);
  rig.breaker->startInBackground(l5);
  EXPECT_EQ(rig.breaker->tableForEnv(l3)->getNumbers()->objectAtIndexAs<NSNumber>(0)->intValue(),
            1);
  EXPECT_EQ(rig.breaker->tableForEnv(l7)->getNumbers()->objectAtIndexAs<NSNumber>(0)->intValue(),
            -1);
  // A size that is no level gets a table of its own.
  auto custom = QVPageBreakEnv::alloc()->initWithWidth_andHeight_andFontSize(1182, 1986, 44.5);
  rig.breaker->startInBackground(custom);
  ASSERT_NE(rig.breaker->tableForEnv(custom), nullptr);
  EXPECT_EQ(rig.breaker->tableKeys().back(), "1182x1986@44.5");
}

TEST(PageBreaker, StopAndClearThenStartQueuesNothing) {
  Rig rig(5);
  auto env = rig.level(2);
  rig.breaker->stopAndClear();
  rig.breaker->startInBackground(env);  // only consumes the stop
  rig.breaker->waitUntilIdle();
  EXPECT_EQ(rig.book->laidOut.load(), 0);
  rig.breaker->startInBackground(env);
  rig.breaker->waitUntilIdle();
  EXPECT_TRUE(rig.breaker->tableForEnv(env)->parsed());
  EXPECT_EQ(rig.book->laidOut.load(), 5);
}

TEST(PageBreaker, WithoutACopyNothingIsStored) {
  Rig rig(3);
  rig.canOpen = false;
  auto env = rig.level(1);
  rig.breaker->startInBackground(env);
  rig.breaker->waitUntilIdle();
  auto table = std::dynamic_pointer_cast<QVEPageTable>(rig.breaker->tableForEnv(env));
  EXPECT_EQ(table->parsedChapterCount(), 0);
  EXPECT_FALSE(table->parsed());
  rig.canOpen = true;
  rig.breaker->startInBackground(env);
  rig.breaker->waitUntilIdle();
  EXPECT_TRUE(table->parsed());
  EXPECT_EQ(table->totalPageCount(), 7);
}

TEST(PageBreaker, ACountLaidOutAcrossAClearIsDropped) {
  Rig rig(3);
  auto env = rig.level(1);
  std::atomic<bool> once{false};
  // The main thread clears while the first chapter is being laid out; the
  // step must not store that count into the emptied table.
  rig.book->duringLayout = [&] {
    if (!once.exchange(true)) rig.breaker->stopAndClear();
  };
  rig.breaker->startInBackground(env);
  rig.breaker->waitUntilIdle();
  auto table = std::dynamic_pointer_cast<QVEPageTable>(rig.breaker->tableForEnv(env));
  EXPECT_EQ(table->parsedChapterCount(), 0);
  rig.book->duringLayout = nullptr;
  rig.breaker->start();
  rig.breaker->startInBackground(env);
  rig.breaker->waitUntilIdle();
  EXPECT_EQ(table->parsedChapterCount(), 3);
}

TEST(PageBreaker, ProgressReachesMainInOrderWithOneFinish) {
  Rig rig(6);
  auto env = rig.level(4);
  auto table = rig.breaker->tableForEnv(env);
  RunLoop::main().runUntilIdle();
  std::vector<std::string> heard;
  auto center = NSNotificationCenter::defaultCenter();
  auto on = [&](const Ref<NSString>& name) {
    return center->addObserverForName_object_queue_usingBlock(
        name, table, nullptr, [&heard, name, &table](const Ref<NSNotification>&) {
          EXPECT_TRUE(NSThread::isMainThread());
          heard.push_back(name->utf8() + std::to_string(std::dynamic_pointer_cast<QVEPageTable>(
                                                              table)->parsedChapterCount()));
        });
  };
  auto a = on(QVPageTableProgressChangeNotification());
  auto b = on(QVPageTableProgressFinishNotification());
  rig.breaker->startInBackground(env);
  rig.breaker->waitUntilIdle();
  RunLoop::main().runUntilIdle();
  center->removeObserver(a);
  center->removeObserver(b);
  ASSERT_EQ(heard.size(), 6u);
  EXPECT_EQ(heard.back(), "PageTableProgressFinishNotification6");
  for (size_t i = 0; i + 1 < heard.size(); ++i) {
    EXPECT_EQ(heard[i].rfind("PageTableProgressChangeNotification", 0), 0u) << heard[i];
  }
}

// Contents page numbers: the page that holds each entry's place, counted on
// a copy opened for the count and closed after it.
TEST(PageBreaker, ContentsPageNumbers) {
  auto list = [](std::vector<Ref<Entry>> entries) {
    auto a = NSMutableArray::array();
    for (auto& e : entries) a->addObject(e);
    return a;
  };
  auto ask = [](Rig& rig, const Ref<NSArray>& entries, const Ref<QVPageTable>& table) {
    std::atomic<bool> done{false};
    bool finished = false;
    std::vector<long long> got;
    bool nil = true;
    rig.breaker->asyncPageNumberWithChapterList_withRect_pageTable_completion(
        entries, CGRectMake(0, 0, 1242, 2208), table, [&](bool ok, const Ref<NSArray>& numbers) {
          finished = ok;
          nil = !numbers;
          for (NSUInteger i = 0; numbers && i < numbers->count(); ++i)
            got.push_back(numbers->objectAtIndexAs<NSNumber>(i)->longLongValue());
          done = true;
        });
    rig.breaker->waitUntilIdle();
    EXPECT_TRUE(done.load());
    return std::make_tuple(finished, nil, got);
  };
  auto paginated = [](Rig& rig) {
    auto env = rig.level(3);
    rig.breaker->start();
    rig.breaker->startInBackground(env);
    rig.breaker->waitUntilIdle();
    return rig.breaker->tableForEnv(env);
  };

  {
    // Four chapters of three pages, as a flowed book.
    Rig rig(4, 3);
    auto table = paginated(rig);
    ASSERT_TRUE(table->parsed());
    const int opensBefore = rig.opens.load(), closesBefore = rig.closes.load();
    auto [ok, nil, got] = ask(rig,
                              list({Entry::at({0, 0, 0}), Entry::at({1, 0, 0}), Entry::at({1, 150, 0}),
                                    Entry::at({2, 0, 0}, "x"), Entry::at({3, 250, 0})}),
                              table);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(nil);
    EXPECT_EQ(got, (std::vector<long long>{0, 3, 4, 8, 11}));
    EXPECT_EQ(rig.opens.load() - opensBefore, 1);
    EXPECT_EQ(rig.closes.load() - closesBefore, 1);
    // Entries at a chapter's start need no layout.
    EXPECT_EQ(rig.book->startsAsked.load(), 3);

    // An empty list, or a table not complete, answers at once.
    std::tie(ok, nil, got) = ask(rig, NSArray::array(), table);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(nil);
    std::tie(ok, nil, got) = ask(rig, list({Entry::at({0, 0, 0})}), rig.breaker->tableForEnv(rig.level(5)));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(nil);
    // No copy: NO.
    rig.canOpen = false;
    std::tie(ok, nil, got) = ask(rig, list({Entry::at({1, 0, 0})}), table);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(nil);
  }
  {
    // Fixed pages: an entry's chapter is its page, counted from 1.
    Rig rig(4, 1, 2);
    auto table = paginated(rig);
    auto [ok, nil, got] = ask(rig, list({Entry::at({1, 0, 0}), Entry::at({3, 0, 0}), Entry::at({0, 0, 0})}), table);
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, (std::vector<long long>{0, 2, 0}));
  }
  {
    // A book of unknown format has no numbers.
    Rig rig(2, 1, 0);
    auto table = paginated(rig);
    auto [ok, nil, got] = ask(rig, list({Entry::at({1, 0, 0})}), table);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(nil);
  }
}
