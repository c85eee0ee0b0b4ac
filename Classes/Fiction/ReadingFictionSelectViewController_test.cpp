// The chapter selection screen: sections of 100 around the current chapter,
// ticking rows, sections and all, the buy button, and the serial's updates.
#include "Classes/Fiction/Header/ReadingFictionSelectViewController.h"

#include <gtest/gtest.h>

#include "Classes/Fiction/Header/ReadingFictionModel.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/SystemProfile.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }
std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }

// Chapters "c1".. still to buy, 3 each, 10 off from ten on.
class ToBuy : public NSObject, public ReadingFictionDatasource, public ReadingFictionSelectViewControllerDelegate {
  NS_CLASS(ToBuy, NSObject)
 public:
  int count = 250;
  std::vector<std::function<void(int64_t)>> balanceAsks;
  std::vector<std::string> sent;
  int64_t each = 3;
  Ref<NSString> fictionBookID() const override { return NSString::fromUTF8("Serial7"); }
  Ref<NSArray> fictionNeedBuyChapters() override {
    auto out = NSMutableArray::array();
    for (int i = 1; i <= count; ++i) out->addObject(NSString::fromUTF8("c" + std::to_string(i)));
    return out;
  }
  Ref<NSString> fictionChapterNameById(const Ref<NSString>& id) const override { return NSString::fromUTF8("Chapter " + S(id)); }
  Ref<NSArray> fictionChapterPriceByChapterIds(const Ref<NSArray>& ids) const override {
    const int64_t n = static_cast<int64_t>(ids->count()), total = each * n;
    return NSArray::of({NSNumber::numberWithLongLong(total), NSNumber::numberWithLongLong(n >= 10 ? total * 9 / 10 : total)});
  }
  void asyncUserBalance(std::function<void(int64_t)> block) override { balanceAsks.push_back(std::move(block)); }
  void readingFictionSelectViewController_wantToBuyChapters_totalPrice(const Ref<ReadingFictionSelectViewController>&,
                                                                      const Ref<NSArray>& ids, int64_t price) override {
    sent.push_back("buy " + std::to_string(ids->count()) + " at " + std::to_string(price));
  }
  void onCancleButtonClickedWithReadingFictionSelectViewController(const Ref<ReadingFictionSelectViewController>&) override {
    sent.push_back("close");
  }
};

bool flag(const Ref<NSArray>& list, NSUInteger i, const char* key) {
  auto d = as<NSDictionary>(list->objectAtIndex(i));
  return as<NSNumber>(d->objectForKey(NSString::fromUTF8(key)))->boolValue();
}

class SelectScreenTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    source = ToBuy::new_();
  }
  void TearDown() override {
    SystemProfile::setPreferredLanguages({"en"});
    NSBundle::mainBundle()->flushLocalizedStrings();
    UITestCase::TearDown();
  }
  Ref<ReadingFictionSelectViewController> make(const char* current) {
    auto screen = ReadingFictionSelectViewController::alloc()->init();
    screen->setCurrentChapterID(NSString::fromUTF8(current));
    screen->setDelegate(std::static_pointer_cast<ReadingFictionSelectViewControllerDelegate>(source));
    screen->setDatasource(std::static_pointer_cast<ReadingFictionDatasource>(source));
    screen->view()->setFrame(CGRectMake(0, 0, 414, 736));
    screen->view()->layoutIfNeeded();
    return screen;
  }
  static std::string title(const Ref<UIButton>& b) { return S(b->titleForState(UIControlStateNormal)); }
  static void tapRow(const Ref<ReadingFictionSelectViewController>& s, NSInteger section, NSInteger row) {
    s->tableView_willSelectRowAtIndexPath(s->tableView(), NSIndexPath::indexPathForRow_inSection(row, section));
  }
  static Ref<ReadingFictionSelectChapterSectionCell> header(const Ref<ReadingFictionSelectViewController>& s, NSInteger k) {
    return std::dynamic_pointer_cast<ReadingFictionSelectChapterSectionCell>(s->tableView_viewForHeaderInSection(s->tableView(), k));
  }
  Ref<ToBuy> source;
};

TEST_F(SelectScreenTest, SectionsAroundTheCurrentChapter) {
  struct Case {
    const char* name;
    int count;
    const char* current;
    std::vector<std::string> titles;
    std::vector<NSInteger> rows;  // when expanded
    NSInteger expanded;           // the one open section
    std::vector<bool> selected;
    NSUInteger ticked;
  };
  auto t = [](long long a, long long b) {
    return S(NSString::stringWithFormat(NSLocalizedString("READING_FICTION_SELECT_CHAPTER_SECTION_TITLE"_ns, nullptr), a, b));
  };
  const Case cases[] = {
      {"250, current at index 120", 250, "c121", {t(1, 100), t(101, 200), t(201, 250)}, {100, 100, 50}, 1,
       {false, false, false}, 1},
      {"200", 200, "c5", {t(1, 100), t(101, 200)}, {100, 100}, 0, {false, false}, 1},
      {"101, the last current", 101, "c101", {t(1, 100), t(101, 101)}, {100, 1}, 1, {false, true}, 1},
      {"the current chapter not to buy", 150, "c999", {t(1, 100), t(101, 150)}, {100, 50}, 1, {false, false}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    source->count = c.count;
    auto s = make(c.current);
    ASSERT_EQ(s->sectionInfos()->count(), c.titles.size());
    for (NSUInteger k = 0; k < c.titles.size(); ++k) {
      auto info = as<NSDictionary>(s->sectionInfos()->objectAtIndex(k));
      EXPECT_EQ(S(info->objectForKeyAs<NSString>("section_title"_ns)), c.titles[k]);
      EXPECT_EQ(flag(s->sectionInfos(), k, "section_expanded"), static_cast<NSInteger>(k) == c.expanded) << k;
      EXPECT_EQ(flag(s->sectionInfos(), k, "section_selected"), c.selected[k]) << k;
      EXPECT_EQ(s->tableView_numberOfRowsInSection(s->tableView(), static_cast<NSInteger>(k)),
                static_cast<NSInteger>(k) == c.expanded ? c.rows[k] : 0);
    }
    EXPECT_EQ(s->getSelectedChapterIds()->count(), c.ticked);
    EXPECT_EQ(S(s->labelTotalChapters()->text()),
              S(NSString::stringWithFormat(NSLocalizedString("READING_FICTION_SELECT_CHAPTER_COUNT"_ns, nullptr),
                                           static_cast<long long>(c.ticked))));
    EXPECT_EQ(s->btnBuy()->isEnabled(), c.ticked > 0);
    EXPECT_EQ(title(s->btnAll()), L("READING_FICTION_SELECT_ALL"));
  }
  // Opening a closed section shows its rows.
  source->count = 250;
  auto s = make("c121");
  auto h = header(s, 2);
  h->onTitleClicked(nullptr);
  EXPECT_EQ(s->tableView_numberOfRowsInSection(s->tableView(), 2), 50);
  EXPECT_TRUE(h->imageArrow()->isHighlighted());
}

TEST_F(SelectScreenTest, TicksBySectionRowAndAll) {
  source->count = 150;
  auto s = make("c5");
  // Tick the section: every row of it; untick one row: the section clears.
  auto h = header(s, 0);
  h->onCheckBoxClicked(nullptr);
  EXPECT_EQ(s->getSelectedChapterIds()->count(), 100u);
  EXPECT_TRUE(flag(s->sectionInfos(), 0, "section_selected"));
  tapRow(s, 0, 7);
  EXPECT_FALSE(flag(s->sectionInfos(), 0, "section_selected"));
  EXPECT_EQ(s->getSelectedChapterIds()->count(), 99u);
  tapRow(s, 0, 7);
  EXPECT_TRUE(flag(s->sectionInfos(), 0, "section_selected")) << "ticking the last one sets it again";
  // All, then none.
  s->onSelectAllClicked(nullptr);
  EXPECT_EQ(s->getSelectedChapterIds()->count(), 150u);
  EXPECT_EQ(title(s->btnAll()), L("READING_FICTION_SELECT_NONE"));
  s->onSelectAllClicked(nullptr);
  EXPECT_EQ(s->getSelectedChapterIds()->count(), 0u);
  EXPECT_EQ(title(s->btnAll()), L("READING_FICTION_SELECT_ALL"));
  EXPECT_FALSE(s->btnBuy()->isEnabled());
  // A row's check box follows its entry.
  auto cell = std::dynamic_pointer_cast<ReadingFictionSelectChapterCell>(
      s->tableView_cellForRowAtIndexPath(s->tableView(), NSIndexPath::indexPathForRow_inSection(3, 0)));
  ASSERT_TRUE(cell);
  EXPECT_FALSE(cell->imageSelected()->isHighlighted());
  cell->setSelected_animated(true, false);
  EXPECT_FALSE(cell->imageSelected()->isHighlighted()) << "the table's own selection does not tick it";
}

TEST_F(SelectScreenTest, TheButtonAndTheBalance) {
  source->count = 300;
  source->each = 60;
  auto s = make("c1");
  ASSERT_EQ(source->balanceAsks.size(), 1u);
  for (int r = 1; r < 10; ++r) tapRow(s, 0, r);  // ten chapters: 600, 540 after the discount
  EXPECT_EQ(s->priceView()->discountPrice(), 540);
  EXPECT_EQ(title(s->btnBuy()), L("READING_FICTION_SELECT_BUY_NOW")) << "no balance yet";
  source->balanceAsks[0](500);
  EXPECT_EQ(title(s->btnBuy()), L("READING_FICTION_SELECT_RECHARGE_NOW"));
  s->onBtnBuyClicked(nullptr);
  source->balanceAsks[0](-1);
  EXPECT_EQ(title(s->btnBuy()), L("READING_FICTION_SELECT_BUY_NOW"));
  // Free chapters close the screen instead of buying.
  source->each = 0;
  source->balanceAsks[0](0);
  EXPECT_EQ(title(s->btnBuy()), L("READING_FICTION_SELECT_BUY_NOW"));
  s->onBtnBuyClicked(nullptr);
  EXPECT_EQ(source->sent, (std::vector<std::string>{"buy 10 at 540", "close"}));
}

TEST_F(SelectScreenTest, UpdatesOfTheSerial) {
  source->count = 150;
  auto s = make("c5");
  s->onSelectAllClicked(nullptr);
  auto post = [](const char* fiction) {
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        ReadingFictionModelNotificationUpdated, nullptr, NSDictionary::of({{"fictionId"_ns, NSString::fromUTF8(fiction)}}));
  };
  post("other");
  EXPECT_EQ(s->getSelectedChapterIds()->count(), 150u) << "another serial";
  post("SERIAL7");
  EXPECT_EQ(s->getSelectedChapterIds()->count(), 1u) << "rebuilt: the current chapter alone";
  source->count = 0;
  post("serial7");
  EXPECT_EQ(source->sent, (std::vector<std::string>{"close"})) << "nothing left to buy";
}

TEST_F(SelectScreenTest, Snapshots) {
  SystemProfile::setPreferredLanguages({"zh-Hans"});
  NSBundle::mainBundle()->flushLocalizedStrings();
  source->count = 250;
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto window = TestKit::makeKeyWindow();
    auto s = ReadingFictionSelectViewController::alloc()->init();
    s->setCurrentChapterID("c121"_ns);
    s->setDelegate(std::static_pointer_cast<ReadingFictionSelectViewControllerDelegate>(source));
    s->setDatasource(std::static_pointer_cast<ReadingFictionDatasource>(source));
    const CGRect frame = std::string(profile) == "ipad" ? CGRectMake(0, 0, 400, 500) : window->bounds();
    s->view()->setFrame(frame);
    source->balanceAsks.back()(1000);
    tapRow(s, 1, 21);
    window->addSubview(s->view());
    s->view()->layoutIfNeeded();
    s->tableView()->layoutIfNeeded();
    EXPECT_SNAPSHOT(s->view(), "fiction_select");
    s->view()->removeFromSuperview();
  }
}

}  // namespace
