// The batch screen: the run's first and last chapter, the note for
// chapters left out, the button's title after the balance, and the buy
// request with the discounted total.
#include "Classes/Fiction/Header/ReadingFictionBatchViewController.h"

#include <gtest/gtest.h>

#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/SystemProfile.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }
std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }

class ChapterRun : public NSObject, public ReadingFictionDatasource, public ReadingFictionBatchDelegate {
  NS_CLASS(ChapterRun, NSObject)
 public:
  int64_t skipped = 0, total = 1200, discounted = 900;
  std::vector<std::function<void(int64_t)>> balanceAsks;
  std::vector<std::pair<size_t, int64_t>> bought;
  int64_t skipChapters(const Ref<NSArray>&) const override { return skipped; }
  Ref<NSString> fictionChapterNameById(const Ref<NSString>& id) const override {
    return NSString::fromUTF8("Chapter " + S(id));
  }
  Ref<NSArray> fictionChapterPriceByChapterIds(const Ref<NSArray>&) const override {
    return NSArray::of({NSNumber::numberWithLongLong(total), NSNumber::numberWithLongLong(discounted)});
  }
  void asyncUserBalance(std::function<void(int64_t)> block) override { balanceAsks.push_back(std::move(block)); }
  void ReadingFictionBatchViewController_wantToBuyChapters_totalPrice(const Ref<ReadingFictionBatchViewController>&,
                                                                     const Ref<NSArray>& ids, int64_t price) override {
    bought.push_back({ids->count(), price});
  }
};

Ref<NSArray> ids(int from, int count) {
  auto out = NSMutableArray::array();
  for (int i = 0; i < count; ++i) out->addObject(NSString::fromUTF8(std::to_string(from + i)));
  return out;
}

class BatchScreenTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    run = ChapterRun::new_();
  }
  void TearDown() override {
    SystemProfile::setPreferredLanguages({"en"});
    UITestCase::TearDown();
  }
  Ref<ReadingFictionBatchViewController> make(const Ref<NSArray>& chapters) {
    auto screen = ReadingFictionBatchViewController::alloc()->initWithChapterIDs_fictionDelegate_fictionDatasource(
        chapters, std::static_pointer_cast<ReadingFictionBatchDelegate>(run),
        std::static_pointer_cast<ReadingFictionDatasource>(run));
    screen->view();
    return screen;
  }
  Ref<ChapterRun> run;
};

TEST_F(BatchScreenTest, TheRunItsNoteAndItsHeight) {
  struct Case {
    const char* name;
    int first, count;
    int64_t skipped;
    const char* last;
  };
  const Case cases[] = {
      {"one chapter: both lines name it", 5, 1, 0, "Chapter 5"},
      {"ten of twelve, two bought already", 5, 10, 2, "Chapter 14"},
      {"ten of twelve, two unavailable", 5, 10, 0, "Chapter 14"},
  };
  double plain = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run->skipped = c.skipped;
    auto screen = make(ids(c.first, c.count));
    EXPECT_EQ(screen->skipChapterCount(), c.skipped);
    EXPECT_EQ(S(screen->firstChapterLabel()->text()),
              S(NSString::stringWithFormat(NSLocalizedString("READING_FICTION_PRICE_FIRSTCHAPTER"_ns, nullptr), "Chapter 5"_ns)));
    EXPECT_EQ(S(screen->lastChapterLabel()->text()),
              S(NSString::stringWithFormat(NSLocalizedString("READING_FICTION_PRICE_LASTCHAPTER"_ns, nullptr),
                                           NSString::fromUTF8(c.last))));
    EXPECT_EQ(screen->noteLabel() != nullptr, c.skipped > 0);
    EXPECT_DOUBLE_EQ(screen->view()->frame().size.height, screen->minHeight());
    if (c.skipped == 0) plain = screen->minHeight();
  }
  run->skipped = 2;
  const double f = QVLayoutBase::getValuebyIPhone6plus_other(16, 14);
  const double g = (QVLayoutBase::isIPhone6() || QVLayoutBase::isIPhone6Plus()) ? 15 : 10;
  EXPECT_DOUBLE_EQ(make(ids(1, 10))->minHeight(), plain + g + f + 2) << "the note adds its line";
}

TEST_F(BatchScreenTest, TheButtonFollowsTheBalanceAndBuysAtTheDiscountedTotal) {
  auto screen = make(ids(3, 5));
  ASSERT_EQ(run->balanceAsks.size(), 1u) << "the price line asks once";
  EXPECT_EQ(screen->totalPrice(), 1200);
  EXPECT_EQ(screen->discountPrice(), 900);
  auto title = [&] { return S(screen->buyButton()->titleForState(UIControlStateNormal)); };
  EXPECT_EQ(title(), L("READING_FICTION_SELECT_RECHARGE_NOW")) << "before any answer";
  struct Case {
    int64_t balance;
    const char* key;
  };
  const Case cases[] = {
      {1000, "READING_FICTION_SELECT_BUY_NOW"},
      {800, "READING_FICTION_SELECT_RECHARGE_NOW"},
      {900, "READING_FICTION_SELECT_BUY_NOW"},
      {-1, "READING_FICTION_SELECT_BUY_NOW"},  // the request failed: buying finds out
      {0, "READING_FICTION_SELECT_RECHARGE_NOW"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.balance);
    run->balanceAsks[0](c.balance);
    EXPECT_EQ(title(), L(c.key));
    EXPECT_EQ(screen->priceView()->userBalance(), c.balance) << "the price line gets it too";
  }
  screen->onBuySomeClicked(nullptr);
  ASSERT_EQ(run->bought.size(), 1u);
  EXPECT_EQ(run->bought[0], (std::pair<size_t, int64_t>{5, 900}));
  // An answer after the screen is gone changes nothing.
  auto late = run->balanceAsks[0];
  screen = nullptr;
  late(500);
}

TEST_F(BatchScreenTest, Snapshots) {
  SystemProfile::setPreferredLanguages({"zh-Hans"});
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto window = TestKit::makeKeyWindow();
    run->skipped = 2;
    auto screen = make(ids(21, 10));
    run->balanceAsks.back()(1000);
    window->addSubview(screen->view());
    screen->view()->layoutIfNeeded();
    EXPECT_SNAPSHOT(screen->view(), "fiction_batch_note");
    screen->view()->removeFromSuperview();
  }
}

}  // namespace
