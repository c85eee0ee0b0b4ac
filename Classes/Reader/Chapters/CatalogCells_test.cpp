#include "Classes/Reader/Chapters/Header/CatalogCells.h"

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Reader/Chapters/Header/ChapterBaseView.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

class CatalogCellsTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    TestKit::UITestCase::SetUp();
    NSBundle::setMainBundlePath(nsstr(SORVEL_APP_BUNDLE));
  }
};

bool SameColor(const Ref<UIColor>& a, const Ref<UIColor>& b) { return a && b && a->isEqual(b); }

void PostSelection(int64_t chapter, int64_t section, bool expand) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      nsstr(kCatalogListSelectedIndexPathChanged), nullptr,
      NSDictionary::of({{"chapterIndex"_ns, NSNumber::numberWithLongLong(chapter)},
                        {"section"_ns, NSNumber::numberWithLongLong(section)},
                        {"expand"_ns, NSNumber::numberWithBool(expand)}}));
}

TEST_F(CatalogCellsTest, TitleColourAndPageTextFollowTheChapterType) {
  auto res = QVResourceObjects::shareObject();
  struct Case {
    int64_t type;
    Ref<UIColor> colour;
    bool pageShown, lock;
  } cases[] = {
      {0, res->catalogMainColor(), true, false},
      {kChapterTypeDisabled, res->catalogDisableColor(), false, false},
      {kChapterTypeNeedBuy, res->catalogMainColor(), false, true},
      {kChapterTypeSelected, res->catalogSelectedColor(), true, false},
      {kChapterTypeNotLocal, res->catalogDisableColor(), true, false},
      {kChapterTypeNotLocal | kChapterTypeSelected, res->catalogSelectedColor(), true, false},
      {kChapterTypeDisabled | kChapterTypeSelected, res->catalogDisableColor(), false, false},
  };
  for (auto& c : cases) {
    auto cell = LevelChapterCell::alloc()->initWithFrame(CGRectMake(0, 0, 300, 48));
    cell->setChapterType(c.type);
    cell->setChapterName("Chapter"_ns);
    cell->updatePageNumber("12"_ns);
    EXPECT_TRUE(SameColor(cell->titleColor(), c.colour)) << c.type;
    EXPECT_TRUE(SameColor(cell->labelTitle()->textColor(), c.colour)) << c.type;
    EXPECT_EQ(cell->lblPageNumber()->text()->utf8(), c.pageShown ? "12" : "") << c.type;
    EXPECT_EQ(!cell->lockView()->isHidden(), c.lock) << c.type;
  }
}

TEST_F(CatalogCellsTest, LevelCellIndentAndSelectionNotice) {
  auto cell = LevelChapterCell::alloc()->initWithFrame(CGRectMake(0, 0, 300, 48));
  cell->setChapterDepth(2);
  auto in = LevelChapterCell::chapterEdgeInsets_chapterType(2, kChapterTypeNeedBuy);
  EXPECT_EQ(in.left, 72);
  EXPECT_EQ(in.right, 50);
  EXPECT_EQ(cell->labelTitle()->frame().origin.x, 72);
  EXPECT_EQ(cell->labelTitle()->frame().size.width, 300 - 72 - 50);
  const CGFloat one = LevelChapterCell::minHeightForWidth_withText_chapterDepth_chapterType(300, "A"_ns, 0, 0);
  const CGFloat many = LevelChapterCell::minHeightForWidth_withText_chapterDepth_chapterType(
      300, "A very long title that needs more than one line in a narrow cell of the contents"_ns, 2, 0);
  EXPECT_GT(one, 30);
  EXPECT_GT(many, one);

  cell->setTag(7);
  PostSelection(7, 0, false);
  EXPECT_EQ(cell->chapterType(), kChapterTypeSelected);
  PostSelection(8, 0, false);
  EXPECT_EQ(cell->chapterType(), 0);
  cell->setSelected(true);
  EXPECT_TRUE(cell->chapterType() & kChapterTypeSelected);
  cell->setChapterType(kChapterTypeDisabled);
  PostSelection(7, 0, false);
  EXPECT_EQ(cell->chapterType(), kChapterTypeDisabled) << "a disabled entry keeps its type";
}

class HeaderListener : public NSObject, public LevelChapterHeaderDelegate {
  NS_CLASS(HeaderListener, NSObject)
 public:
  std::vector<std::string> heard;
  void didCellClicked(const Ref<LevelChapterHeader>&) override { heard.push_back("cell"); }
  void didExpandClicked(const Ref<LevelChapterHeader>&) override { heard.push_back("expand"); }
};

TEST_F(CatalogCellsTest, HeaderStatusesTapsAndSelection) {
  auto header = LevelChapterHeader::alloc()->initWithFrame(CGRectMake(0, 0, 300, 48));
  auto listener = HeaderListener::new_();
  header->setDelegate(listener);
  header->setTag(3);
  header->setSection(1);
  auto dot = header->btnArrow()->imageForState(UIControlStateNormal);
  ASSERT_TRUE(dot);
  // Without sub-entries the arrow is a dot in both states and selects.
  header->onImageSelectedClick();
  header->setCellStatus(LevelChapterHeader::kCollapsed);
  EXPECT_FALSE(header->btnArrow()->isSelected());
  header->onImageSelectedClick();
  header->setCellStatus(LevelChapterHeader::kExpanded);
  EXPECT_TRUE(header->btnArrow()->isSelected());
  header->onCellClick();
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"cell", "expand", "cell"}));

  auto res = QVResourceObjects::shareObject();
  struct Case {
    int64_t chapter, section;
    bool expand;
    int32_t status;
  } cases[] = {{3, 0, false, 1}, {5, 1, false, 1}, {5, 1, true, 0}, {9, 2, false, 0}};
  for (auto& c : cases) {
    PostSelection(c.chapter, c.section, c.expand);
    EXPECT_EQ(header->textStatus(), c.status) << c.chapter << " " << c.section;
  }
  header->setTextStatus(LevelChapterHeader::kTextDisabled);
  PostSelection(3, 1, false);
  EXPECT_EQ(header->textStatus(), LevelChapterHeader::kTextDisabled);
  EXPECT_TRUE(SameColor(header->titleColor(), res->catalogDisableColor()));

  header->layoutSubviews();
  EXPECT_EQ(CGRectGetMaxX(header->labelTitle()->frame()), CGRectGetMinX(header->lblPageNumber()->frame()));
}

TEST_F(CatalogCellsTest, HairlineIsOneDevicePixel) {
  for (CGFloat scale : {1.0, 2.0, 3.0}) {
    TestKit::DeviceProfile profile = TestKit::DeviceProfile::named("iphone6plus");
    profile.scale = scale;
    TestKit::useProfile(profile);
    auto cell = BasicCatalogCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, "c"_ns);
    cell->setFrame(CGRectMake(0, 0, 320, 48));
    cell->layoutSubviews();
    EXPECT_DOUBLE_EQ(cell->underLineView()->frame().size.height * scale, 1.0) << scale;
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(cell->underLineView()->frame()), 48.0);
    EXPECT_EQ(cell->minHeightForWidth(320), 48);
  }
}

}  // namespace
