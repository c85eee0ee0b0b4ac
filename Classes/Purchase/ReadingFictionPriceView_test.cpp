// The price block: the current price, the struck-through one after it, the
// balance in the same right-aligned column.
#include "Classes/Purchase/Header/ReadingFictionPriceView.h"

#include <gtest/gtest.h>

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/Purchase/Tests/PurchaseTestSupport.h"

namespace {

using namespace purchase_test;

class Balances : public NSObject, public ReadingFictionPriceViewDatasource {
  NS_CLASS(Balances, NSObject)
 public:
  std::vector<std::function<void(int64_t)>> asked;
  void readingFictionPriceView_asyncUserBalance(const Ref<ReadingFictionPriceView>&,
                                                std::function<void(int64_t)> block) override {
    asked.push_back(std::move(block));
  }
};

class PriceViewTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
  static std::string text(const Ref<UILabel>& l) { return S(l->text()); }
  static std::string count(double v) {
    return S(NSString::stringWithFormat(NSLocalizedString("READING_FICTION_SELECT_PRICE_COUNT"_ns, nullptr), v));
  }
};

TEST_F(PriceViewTest, PricesAndTheStruckThroughPrice) {
  struct Case {
    const char* name;
    int64_t total, discounted;
    CGFloat width;
    bool oldShown;
  };
  const Case cases[] = {
      {"no discount: the current price alone", 300, 300, 300, false},
      {"a discount: the old price follows", 300, 240, 300, true},
      {"an old price too wide is cut at the edge", 123456789, 240, 200, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = ReadingFictionPriceView::alloc()->initWithFrame_andFontSize_datasource(CGRectMake(0, 0, c.width, 40), 14, {});
    EXPECT_FALSE(v->isUserInteractionEnabled());
    EXPECT_EQ(v->layoutCount(), 0) << "nothing laid out before a change";
    v->setTotalPrice_discountPrice(c.total, c.discounted);
    EXPECT_EQ(text(v->curPriceLabel()), count(static_cast<double>(c.discounted) / 100));
    EXPECT_EQ(text(v->oldPriceLabel()), count(static_cast<double>(c.total) / 100));
    EXPECT_EQ(!v->oldPriceLabel()->isHidden(), c.oldShown);
    EXPECT_TRUE(v->balanceLabel()->isHidden()) << "balance unknown";
    const CGRect cur = v->curPriceLabel()->frame(), old = v->oldPriceLabel()->frame();
    EXPECT_DOUBLE_EQ(cur.size.width, UILabel_QVExtend::getTextWidth(v->curPriceLabel()));
    EXPECT_DOUBLE_EQ(old.origin.x, cur.origin.x + cur.size.width + 10);
    EXPECT_LE(old.origin.x + old.size.width, c.width + 1e-9);
    EXPECT_EQ(cur.size.height, 20);
  }
}

TEST_F(PriceViewTest, TheBalanceComesFromTheDataSourceAndWidensTheColumn) {
  auto source = Balances::new_();
  auto v = ReadingFictionPriceView::alloc()->initWithFrame_andFontSize_datasource(CGRectMake(0, 0, 320, 40), 14, source);
  ASSERT_EQ(source->asked.size(), 1u) << "asked once, when built";
  v->setTotalPrice_discountPrice(300, 300);
  const int before = v->layoutCount();
  source->asked[0](0);
  EXPECT_FALSE(v->balanceLabel()->isHidden()) << "from -1 to 0 shows the line";
  EXPECT_EQ(text(v->balanceLabel()),
            S(NSString::stringWithFormat(NSLocalizedString("READING_FICTION_SELECT_ACCOUNT_BALANCE"_ns, nullptr), 0.0)));
  EXPECT_EQ(v->layoutCount(), before + 1);
  v->setUserBalance(0);
  EXPECT_EQ(v->layoutCount(), before + 1) << "an equal balance changes nothing";
  v->setUserBalance(123456789);
  const CGFloat balW = UILabel_QVExtend::getTextWidth(v->balanceLabel());
  EXPECT_GT(balW, UILabel_QVExtend::getTextWidth(v->curPriceLabel()));
  EXPECT_DOUBLE_EQ(v->curPriceLabel()->frame().size.width, balW) << "one column as wide as the balance";
  EXPECT_DOUBLE_EQ(v->balanceLabel()->frame().size.width, balW);
  EXPECT_DOUBLE_EQ(v->balanceLabel()->frame().origin.x, v->curPriceLabel()->frame().origin.x);
  v->setUserBalance(-1);
  EXPECT_TRUE(v->balanceLabel()->isHidden());
  // An answer after the view is gone changes nothing.
  auto late = Balances::new_();
  {
    auto gone = ReadingFictionPriceView::alloc()->initWithFrame_andFontSize_datasource(CGRectMake(0, 0, 320, 40), 14, late);
  }
  ASSERT_EQ(late->asked.size(), 1u);
  late->asked[0](500);
}

}  // namespace
