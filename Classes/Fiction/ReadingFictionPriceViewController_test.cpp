// The price panel: which cards a serial gets, the button's title after the
// balance, what each choice hands to the reader, the discount badges in
// Chinese and English, and the card grid.
#include "Classes/Fiction/Header/ReadingFictionPriceViewController.h"

#include <gtest/gtest.h>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/SystemProfile.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }
std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }

Ref<NSArray> ids(int from, int count) {
  auto out = NSMutableArray::array();
  for (int i = 0; i < count; ++i) out->addObject(NSString::fromUTF8(std::to_string(from + i)));
  return out;
}

// A serial of which `toBuy` chapters from chapter 120 on are still for sale,
// 10 each, with a discount strategy {10: 5, 30: 15}.
class PricedSerial : public NSObject, public ReadingFictionDatasource, public ReadingFictionPriceDelegate {
  NS_CLASS(PricedSerial, NSObject)
 public:
  int toBuy = 130;
  int64_t special = 0;
  bool discounts = true;
  std::vector<std::function<void(int64_t)>> balanceAsks;
  std::vector<std::string> sent;

  int64_t fictionSpecialPrice() const override { return special; }
  Ref<NSDictionary> fictionDiscountStrategyInfo() const override {
    return discounts ? NSDictionary::of({{"10"_ns, NSNumber::numberWithInteger(5)}, {"30"_ns, NSNumber::numberWithInteger(15)}})
                     : nullptr;
  }
  int64_t fictionDiscountStrategyByChapterCount(int64_t n) const override { return !discounts ? 0 : n >= 30 ? 15 : n >= 10 ? 5 : 0; }
  Ref<NSArray> fictionNeedBuyChapters() override { return ids(2, 250); }
  Ref<NSArray> fictionNeedBuyChaptersFromChapterID_count(const Ref<NSString>&, int64_t count) override {
    return ids(120, static_cast<int>(std::min<int64_t>(toBuy, count)));
  }
  int64_t fictionChapterIndexByChapterID(const Ref<NSString>& id) const override { return std::stoll(S(id)) - 1; }
  Ref<NSString> fictionChapterNameByIndex(int64_t i) const override { return NSString::fromUTF8("Chapter " + std::to_string(i + 1)); }
  Ref<NSArray> fictionChapterPriceByChapterIds(const Ref<NSArray>& chapters) const override {
    const int64_t n = static_cast<int64_t>(chapters->count()), total = 10 * n;
    return NSArray::of({NSNumber::numberWithLongLong(total),
                        NSNumber::numberWithLongLong(total * (100 - fictionDiscountStrategyByChapterCount(n)) / 100)});
  }
  int64_t fictionTotalPrice() const override { return 2500; }
  void asyncUserBalance(std::function<void(int64_t)> block) override { balanceAsks.push_back(std::move(block)); }

  void readingFictionPriceViewController_wantToBuyChapters_totalPrice(P, const Ref<NSArray>& c, int64_t price) override {
    sent.push_back("buy " + std::to_string(c->count()) + " from " + S(as<NSString>(c->objectAtIndex(0))) + " at " +
                   std::to_string(price));
  }
  void readingFictionPriceViewController_wantToBuyChapters(P, const Ref<NSArray>& c) override {
    sent.push_back("batch " + std::to_string(c->count()));
  }
  void readingFictionPriceViewController_wantToBuyFullFictionWithPrice(P, int64_t price) override {
    sent.push_back("full " + std::to_string(price));
  }
  void didBuyMore(const Ref<NSString>& id) override { sent.push_back("choose from " + S(id)); }
};

class PricePanelTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    serial = PricedSerial::new_();
  }
  void TearDown() override {
    language("en");
    UITestCase::TearDown();
  }
  static void language(const char* l) {
    SystemProfile::setPreferredLanguages({l});
    NSBundle::mainBundle()->flushLocalizedStrings();
  }
  Ref<ReadingFictionPriceViewController> make() {
    auto panel = ReadingFictionPriceViewController::alloc()->initWithCurrentChapterID_fictionDelegate_fictionDatasource(
        "120"_ns, std::static_pointer_cast<ReadingFictionPriceDelegate>(serial),
        std::static_pointer_cast<ReadingFictionDatasource>(serial));
    panel->view();
    return panel;
  }
  Ref<PricedSerial> serial;
};

TEST_F(PricePanelTest, CardsAndHeights) {
  struct Case {
    const char* name;
    int toBuy;
    int64_t special;
    std::vector<int64_t> cards;
  };
  const Case cases[] = {
      {"a hundred or more to buy", 130, 0, {20, 40, 100, -1}},
      {"ninety-nine", 99, 0, {99, -1}},
      {"two", 2, 0, {2, -1}},
      {"one: no cards", 1, 0, {}},
      {"a special price", 130, 150, {0, -1}},
  };
  const double f = QVLayoutBase::getValuebyIPhone6plus_other(16, 14), C = QVLayoutBase::getValuebyIPhone6plus_other(80, 62);
  const double g = (QVLayoutBase::isIPhone6() || QVLayoutBase::isIPhone6Plus()) ? 15 : 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serial->toBuy = c.toBuy;
    serial->special = c.special;
    auto panel = make();
    EXPECT_EQ(panel->cellArray(), c.cards);
    const double rows = static_cast<double>((c.cards.size() + 1) / 2);
    EXPECT_DOUBLE_EQ(panel->bottomHeight(), c.cards.empty() ? 0 : g + f + 15 + rows * C + (rows - 1) * g + 15);
    EXPECT_DOUBLE_EQ(panel->view()->frame().size.height, panel->topHeight() + panel->bottomHeight());
    EXPECT_EQ(panel->collectionView() != nullptr, !c.cards.empty());
    EXPECT_EQ(S(panel->titleLabel()->text()), L("READING_FICTION_PRICE_TITLE") + "Chapter 120");
  }
}

TEST_F(PricePanelTest, TheButtonFollowsTheBalance) {
  auto panel = make();
  ASSERT_EQ(serial->balanceAsks.size(), 1u);
  auto title = [&] { return S(panel->buyButton()->titleForState(UIControlStateNormal)); };
  EXPECT_EQ(title(), L("READING_FICTION_SELECT_BUY_NOW")) << "no balance yet";
  EXPECT_EQ(panel->priceView()->discountPrice(), 10) << "the current chapter alone";
  struct Case {
    int64_t balance;
    const char* key;
  };
  const Case cases[] = {
      {10, "READING_FICTION_SELECT_BUY_NOW"},      // just enough
      {9, "READING_FICTION_SELECT_RECHARGE_NOW"},  // one short
      {0, "READING_FICTION_SELECT_RECHARGE_NOW"},
      {-1, "READING_FICTION_SELECT_BUY_NOW"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.balance);
    serial->balanceAsks[0](c.balance);
    EXPECT_EQ(title(), L(c.key));
    EXPECT_EQ(panel->priceView()->userBalance(), c.balance);
  }
}

TEST_F(PricePanelTest, ChoicesReachTheReader) {
  auto panel = make();
  auto tap = [&](NSInteger i) {
    panel->collectionView_didSelectItemAtIndexPath(panel->collectionView(), NSIndexPath::indexPathForItem_inSection(i, 0));
  };
  tap(1);  // 40
  EXPECT_EQ(panel->selectedChaptersCount(), 40);
  tap(3);  // more
  panel->onBuySomeClicked(nullptr);
  EXPECT_EQ(panel->selectedChaptersCount(), 1) << "the button always buys the current chapter";
  serial->special = 150;
  auto whole = make();
  whole->collectionView_didSelectItemAtIndexPath(whole->collectionView(), NSIndexPath::indexPathForItem_inSection(0, 0));
  EXPECT_TRUE(whole->isSelectedAll());
  EXPECT_EQ(whole->getSelectedChapterIds()->count(), 250u);
  EXPECT_EQ(serial->sent, (std::vector<std::string>{"batch 40", "choose from 120", "buy 1 from 120 at 10", "full 150"}));
}

TEST_F(PricePanelTest, DiscountBadges) {
  struct Case {
    const char* language;
    bool western;
    int64_t discount;
    std::string text;
  };
  const Case cases[] = {
      {"zh-Hans", false, 15, "8.5折"},  // the share paid, in tenths
      {"zh-Hans", false, 20, "8折"},
      {"en", true, 15, "15% off"},
      {"en", true, 20, "20% off"},
      {"zh-Hans", false, -1, "更多优惠"},
      {"en", true, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.discount));
    language(c.language);
    EXPECT_EQ(S(FictionViewCell::getDiscountString(c.discount, c.western)), c.text);
  }
  language("en");
  // The more card carries the badge only for a discounted serial without a special price.
  struct More {
    bool discounts;
    int64_t special;
    bool badge;
  };
  for (const More m : {More{true, 0, true}, More{false, 0, false}, More{true, 150, false}}) {
    serial->discounts = m.discounts;
    serial->special = m.special;
    auto panel = make();
    panel->view()->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<FictionViewCell>(panel->collectionView_cellForItemAtIndexPath(
        panel->collectionView(), NSIndexPath::indexPathForItem_inSection(static_cast<NSInteger>(panel->cellArray().size()) - 1, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(!cell->discountBGView()->isHidden(), m.badge) << m.discounts << " " << m.special;
  }
}

TEST_F(PricePanelTest, TheGrid) {
  struct Case {
    NSInteger count;
    CGSize item;
    std::vector<CGPoint> origins;
  };
  const Case cases[] = {
      {1, CGSizeMake(300, 100), {{0, 0}}},
      {2, CGSizeMake(145, 100), {{0, 0}, {155, 0}}},
      {4, CGSizeMake(145, 45), {{0, 0}, {155, 0}, {0, 55}, {155, 55}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    CGSize content{};
    auto rects = FictionPriceViewLayout::prepareLayoutForBounds_contentSize(c.item, c.count, 10, &content);
    ASSERT_EQ(rects.size(), c.origins.size());
    for (size_t i = 0; i < rects.size(); ++i) {
      EXPECT_EQ(rects[i].origin.x, c.origins[i].x);
      EXPECT_EQ(rects[i].origin.y, c.origins[i].y);
      EXPECT_TRUE(CGSizeEqualToSize(rects[i].size, c.item));
    }
    EXPECT_EQ(content.width, 2 * c.item.width + 10);
  }
  // The panel sizes its cards: four in two rows, two in one full-height row.
  auto four = make();
  four->view()->layoutIfNeeded();
  const CGSize box = four->collectionView()->frame().size;
  const double g = (QVLayoutBase::isIPhone6() || QVLayoutBase::isIPhone6Plus()) ? 15 : 10;
  const CGSize item = four->collectionView_layout(four->collectionView(), nullptr);
  EXPECT_EQ(item.width, std::floor((box.width - g) / 2));
  EXPECT_EQ(item.height, std::floor((box.height - g) / 2));
  serial->toBuy = 50;
  auto two = make();
  EXPECT_EQ(two->collectionView_layout(two->collectionView(), nullptr).height, two->collectionView()->frame().size.height);
}

TEST_F(PricePanelTest, Snapshots) {
  language("zh-Hans");
  struct Shot {
    const char* name;
    int64_t special;
  };
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto window = TestKit::makeKeyWindow();
    for (const Shot s : {Shot{"fiction_price_counts", 0}, Shot{"fiction_price_special", 150}}) {
      serial->special = s.special;
      auto panel = make();
      serial->balanceAsks.back()(500);
      window->addSubview(panel->view());
      panel->view()->layoutIfNeeded();
      panel->collectionView()->layoutIfNeeded();
      EXPECT_SNAPSHOT(panel->view(), s.name);
      panel->view()->removeFromSuperview();
    }
  }
}

}  // namespace
