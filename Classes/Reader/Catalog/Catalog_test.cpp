// The catalog's bookmark list and contents views over real books
// (moby-dick's bookmarks, jlreq-in-japanese's nested contents) and a
// made-up model for the row rules, on the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <tuple>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/EngineBridge/Header/QVPageTable.h"
#include "Classes/Reader/Catalog/Header/BookmarkView.h"
#include "Classes/Reader/Catalog/Header/LevelChapterView.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/ReadingData/Header/BookmarkModel.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/ReadingData/ListModels/Header/ReadingBookmarkModel.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr char kCjkSerif[] = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

class CatalogTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    for (const char* f : {kSerif, kCjkSerif})
      if (!fs::exists(f)) GTEST_SKIP() << "fonts-dejavu-core and fonts-noto-cjk are needed";
    sandbox_.emplace("catalog-test");
    NSBundle::setMainBundlePath(nsstr(SORVEL_APP_BUNDLE));
    DocKernelAdapter::setBookWrapperMakers({});
    QVEBridgeServices::install({});
    DocKernelAdapter::setScreenProvider(nullptr);
    ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(SORVEL_BINARY_DIR)));
    started_ = true;
    DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, nsstr(kSerif));
    DocKernelAdapter::registerFont_withPath("Noto Serif CJK JP"_ns, nsstr(kCjkSerif));
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    DocKernelAdapter::setBackupFont("DejaVu Serif"_ns);
    for (int32_t charset : {128, 130, 134, 136})
      DocKernelAdapter::setDefaultFont_withCharset("Noto Serif CJK JP"_ns, charset);
    use("iphone6plus");
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    window = nullptr;
    if (source_) source_->closeBook();
    source_ = nullptr;
    data_ = nullptr;
    if (started_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    QVEBridgeServices::install({});
    sandbox_.reset();
    UITestCase::TearDown();
  }
  void use(const char* profile) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    window->setBackgroundColor(UIColor::colorWithWhite_alpha(0.95, 1));
  }
  bool open(const std::string& name) {
    auto path = std::string(SORVEL_CORPUS_DIR) + "/" + name;
    if (!fs::exists(path)) return false;
    auto wrapper = DocKernelAdapter::openBook_andWorkingDir(nsstr(path), nullptr);
    if (!wrapper || !wrapper->prepareParseContent()) return false;
    source_ = ReadingViewDataSource::new_();
    source_->adoptBook_bookID_format(wrapper, "book"_ns, 3);
    data_ = ReadingDataModel::alloc()->initWithPath(nsstr(sandbox_->file("ReadingData.xml")));
    data_->loadDataWithDocument_bookID_isSorvelBook(wrapper, "book"_ns, false);
    source_->setDataModel(data_);
    return true;
  }
  Ref<UIWindow> window;
  std::optional<test_support::TestSandbox> sandbox_;
  bool started_ = false;
  Ref<ReadingViewDataSource> source_;
  Ref<ReadingDataModel> data_;
};

class Picks : public NSObject, public BookmarkViewDelegate, public ChapterViewDelegate {
  NS_CLASS(Picks, NSObject)
 public:
  std::vector<NSUInteger> selected, deleted;
  std::vector<int64_t> chapters;
  void bookmarkView_didSelectBookmarkIndex(const Ref<BookmarkView>&, NSUInteger i) override { selected.push_back(i); }
  void bookmarkView_didDelectBookmarkIndex(const Ref<BookmarkView>&, NSUInteger i) override { deleted.push_back(i); }
  void chapterView_didSelectChapterIndex(const Ref<ChapterBaseView>&, int64_t c) override { chapters.push_back(c); }
};

Ref<NSIndexPath> at(NSInteger row, NSInteger section) { return NSIndexPath::indexPathForRow_inSection(row, section); }

TEST_F(CatalogTest, MobyDickBookmarksUnderTheirContentsEntries) {
  if (!open("epub/moby-dick.epub")) GTEST_SKIP() << "no corpus";
  auto picks = Picks::new_();
  auto model = ReadingBookmarkModel::alloc()->initWithDatasource_dataModel(source_, data_);
  model->reloadBookmarkCache();
  CGRect frame = CGRectMake(0, 0, 360, 600);
  auto view = BookmarkView::alloc()->initWithFrame_datasource_delegate(frame, model,
                                                                      std::static_pointer_cast<BookmarkViewDelegate>(picks));
  window->addSubview(view);
  view->reloadData();
  view->refreshUI();
  // Empty: the help shows with the reflow picture, the table does not scroll.
  EXPECT_FALSE(view->bookmarkHelpView()->isHidden());
  EXPECT_FALSE(view->bookmarkTableView()->isScrollEnabled());
  EXPECT_EQ(view->bookmarkHelpView()->subviews()->count(), 3u) << "picture, title and tip";

  // Bookmarks in three chapters: two, one and two.
  auto wrapper = source_->bookWrapper();
  auto mark = [&](int64_t chapter, int64_t para) {
    QVFlowPosition pos{chapter, para, 0};
    auto b = BookmarkModel::alloc()->initWithBookWrapper_content_refPos(
        wrapper, nsstr("Call me Ishmael, chapter " + std::to_string(chapter)), pos);
    b->setCreateTime(NSDate::dateWithTimeIntervalSinceNow(-120));
    data_->addBookMark(b);
  };
  int64_t chapters = source_->getChapterCount();
  ASSERT_GT(chapters, 12);
  mark(4, 1);
  mark(4, 5);
  mark(8, 2);
  mark(12, 1);
  mark(12, 3);
  model->reloadBookmarkCache();
  view->reloadData();
  view->refreshUI();
  EXPECT_TRUE(view->bookmarkHelpView()->isHidden());
  EXPECT_TRUE(view->bookmarkTableView()->isScrollEnabled());
  auto table = view->bookmarkTableView();
  ASSERT_EQ(view->numberOfSectionsInTableView(table), 3);
  std::vector<NSInteger> rows;
  for (NSInteger s = 0; s < 3; ++s) rows.push_back(view->tableView_numberOfRowsInSection(table, s));
  EXPECT_EQ(rows, (std::vector<NSInteger>{2, 1, 2}));
  auto cell = std::dynamic_pointer_cast<BookmarkCell>(view->tableView_cellForRowAtIndexPath(table, at(0, 0)));
  ASSERT_TRUE(cell);
  EXPECT_TRUE(cell->underLineView()->isHidden()) << "not the section's last row";
  auto minutes = NSBundle::mainBundle()->localizedStringForKey_value_table("STRING_MINS_AGO"_ns, ""_ns, nullptr);
  EXPECT_EQ(cell->lblTime()->text()->utf8(), "2" + minutes->utf8());
  EXPECT_EQ(cell->lblContent()->text()->utf8(), "Call me Ishmael, chapter 4");
  EXPECT_EQ(cell->lblPageNumber()->text()->utf8(), "") << "no pages before pagination";
  auto last = std::dynamic_pointer_cast<BookmarkCell>(view->tableView_cellForRowAtIndexPath(table, at(1, 0)));
  EXPECT_FALSE(last->underLineView()->isHidden());
  auto head = std::dynamic_pointer_cast<BasicSectionCell>(view->tableView_viewForHeaderInSection(table, 1));
  ASSERT_TRUE(head);
  ASSERT_TRUE(head->labelChapter()->text());
  auto first = std::dynamic_pointer_cast<BasicSectionCell>(view->tableView_viewForHeaderInSection(table, 0));
  EXPECT_NE(head->labelChapter()->text()->utf8(), "");
  EXPECT_NE(head->labelChapter()->text()->utf8(), first->labelChapter()->text()->utf8());
  EXPECT_FALSE(view->tableView_viewForHeaderInSection(table, 3));

  // Taps and deletes report the bookmark's index in the reading data.
  view->tableView_didSelectRowAtIndexPath(table, at(0, 1));
  view->tableView_commitEditingStyle_forRowAtIndexPath(table, UITableViewCellEditingStyleDelete, at(1, 2));
  ASSERT_EQ(picks->selected.size(), 1u);
  ASSERT_EQ(picks->deleted.size(), 1u);
  auto& all = data_->bookMarks();
  EXPECT_EQ(all.at(picks->selected[0])->content()->utf8(), "Call me Ishmael, chapter 8");
  auto deleted = all.at(picks->deleted[0]);
  EXPECT_EQ(deleted->content()->utf8(), "Call me Ishmael, chapter 12");
  EXPECT_EQ(deleted, model->bookmarkModelByIndexPath(at(1, 2)));
  EXPECT_EQ(view->tableView_editingStyleForRowAtIndexPath(table, at(5, 0)), UITableViewCellEditingStyleNone);

  // Pagination fills the page numbers through the page table's notifications.
  source_->layoutWithFontSize_andRect(48, CGRectMake(0, 0, 1242, 2208));
  source_->pageBreaker()->waitUntilIdle();
  TestKit::runUntilIdle();
  table->layoutIfNeeded();
  auto visible = table->visibleCells();
  ASSERT_GT(visible->count(), 0u);
  for (NSUInteger i = 0; i < visible->count(); ++i) {
    auto c = visible->objectAtIndexAs<BookmarkCell>(i);
    ASSERT_TRUE(c);
    EXPECT_NE(c->lblPageNumber()->text()->utf8(), "") << i;
  }
  EXPECT_SNAPSHOT(view, "catalog_bookmarks_moby_dick");
}

// A made-up fixed-layout list for the help's text and the digest rows.
class FixedMarks : public ReadingBookmarkModelDatasource {
 public:
  NSUInteger bookmarkCount() const override { return 0; }
  NSUInteger sectionCount() const override { return 0; }
  NSUInteger numberOfRowsInSection(int64_t) const override { return 0; }
  Ref<NSString> chapterNameOfSection(int64_t) const override { return nullptr; }
  int64_t chapterIndexByFlowPostion(const QVFlowPosition&) const override { return 0; }
  Ref<NSString> totalPageNumberByFlowPosition(const QVFlowPosition&) const override { return ""_ns; }
  Ref<BookmarkModel> bookmarkModelByIndexPath(const Ref<NSIndexPath>&) const override { return nullptr; }
  NSUInteger bookmarkIndexByIndexPath(const Ref<NSIndexPath>&) const override { return NSNotFound; }
  bool isReflow() const override { return false; }
  bool isCurPageTable(const Ref<QVPageTable>&) const override { return false; }
};

TEST_F(CatalogTest, FixedBookHelpAndDigestRows) {
  auto marks = std::make_shared<FixedMarks>();
  auto view = BookmarkView::alloc()->initWithFrame_datasource_delegate(CGRectMake(0, 0, 360, 600), marks, {});
  EXPECT_EQ(view->bookmarkHelpView()->subviews()->count(), 2u) << "no picture for fixed pages";
  auto tip = view->bookmarkHelpView()->subviews()->objectAtIndexAs<UILabel>(1);
  EXPECT_EQ(tip->text()->utf8(), NSBundle::mainBundle()
                                     ->localizedStringForKey_value_table("STRING_NO_BOOKMARK_TIP_FIXED"_ns, ""_ns, nullptr)
                                     ->utf8());
  view->tableView_didSelectRowAtIndexPath(view->bookmarkTableView(), at(0, 0));  // NSNotFound: nothing

  auto digest = DigestCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, "d"_ns);
  digest->setFrame(CGRectMake(0, 0, 360, 140));
  digest->setDigestColor(UIColor::redColor());
  CGSize swatch = digest->colorView()->image()->size();
  EXPECT_LE(swatch.width, 10);
  EXPECT_LE(swatch.height, 10);
  digest->setContent_note("A quoted line of the book."_ns, nullptr);
  EXPECT_TRUE(digest->noteViews()->isHidden());
  double plain = digest->minHeightForWidth(360);
  digest->setContent_note("A quoted line of the book."_ns, "My note on it."_ns);
  EXPECT_FALSE(digest->noteViews()->isHidden());
  EXPECT_GT(digest->minHeightForWidth(360), plain);
  digest->layoutIfNeeded();
  CGRect note = digest->noteViews()->frame();
  EXPECT_DOUBLE_EQ(note.origin.y + note.size.height, digest->noteViews()->superview()->bounds().size.height)
      << "the note sits at the bottom";

  auto head = BasicSectionCell::alloc()->initWithReuseIdentifier_withFrame("h"_ns, CGRectMake(0, 0, 200, 40));
  EXPECT_EQ(head->minHeight(), 5);
  head->labelChapter()->setText("Chapter"_ns);
  double one = head->minHeight();
  head->labelChapter()->setText("A much longer chapter title that needs more than one line here"_ns);
  EXPECT_GT(head->minHeight(), one);
}

TEST_F(CatalogTest, JlreqNestedContentsExpandAndCentreTheCurrentEntry) {
  if (!open("epub/jlreq-in-japanese.epub")) GTEST_SKIP() << "no corpus";
  auto model = std::dynamic_pointer_cast<LevelChapterModel>(ReadingChapterModel::chapterModelWithDataSource(source_));
  ASSERT_TRUE(model);
  auto picks = Picks::new_();
  auto view = LevelChapterView::alloc()->initWithFrame_chapterModel_delegate(
      CGRectMake(0, 0, 360, 500), model, std::static_pointer_cast<ChapterViewDelegate>(picks));
  window->addSubview(view);
  view->reloadData();
  TestKit::runUntilIdle();
  // An entry at depth 2 or more inside a section with children, from the
  // middle of the book so that it can be centred.
  std::vector<std::pair<int64_t, int64_t>> deep;
  for (uint64_t s = 0; s < model->sectionCount(); ++s) {
    uint64_t n = model->chapterCountBySection(static_cast<int64_t>(s));
    for (uint64_t k = 1; k < n; ++k) {
      auto i = static_cast<int64_t>(model->chapterIndexByIndexPath(NSIndexPath::indexPathForItem_inSection(k, s)));
      if (model->chapterDepthByChapterIndex(i) >= 2) deep.push_back({static_cast<int64_t>(s), i});
    }
  }
  int64_t section = -1, entry = -1;
  if (!deep.empty()) std::tie(section, entry) = deep[deep.size() / 2];
  ASSERT_GE(entry, 0) << "three levels";
  EXPECT_FALSE(view->sectionIsExpand(section));
  EXPECT_FALSE(view->sectionIsExpand(-1));
  EXPECT_FALSE(view->sectionIsExpand(100000));
  std::vector<Ref<NSDictionary>> posted;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      nsstr(kCatalogListSelectedIndexPathChanged), view, nullptr,
      [&](const Ref<NSNotification>& n) { posted.push_back(n->userInfo()); });
  view->setSelectedChapterIndex(entry);
  auto path = view->selectedIndexPath();
  ASSERT_TRUE(path);
  EXPECT_EQ(path->section(), section);
  EXPECT_EQ(path->item(), 0) << "collapsed: the header stands for the entry";
  ASSERT_FALSE(posted.empty());
  EXPECT_FALSE(as<NSNumber>(posted.back()->objectForKey("expand"_ns))->boolValue());

  view->checkExpandSelectedSection();
  EXPECT_TRUE(view->sectionIsExpand(section));
  path = view->selectedIndexPath();
  EXPECT_EQ(static_cast<int64_t>(model->chapterIndexByIndexPath(path)), entry);
  view->layoutIfNeeded();
  auto cell = view->collectionView()->cellForItemAtIndexPath(path);
  ASSERT_TRUE(cell) << path->section() << "/" << path->item() << " offset " << view->collectionView()->contentOffset().y << " size " << view->collectionView()->contentSize().height;
  CGRect box = cell->frame();
  CGPoint offset = view->collectionView()->contentOffset();
  double middle = box.origin.y + box.size.height / 2 - offset.y;
  EXPECT_NEAR(middle, 250, box.size.height) << "centred";

  // The header of the expanded section no longer marks itself.
  auto header = std::dynamic_pointer_cast<LevelChapterHeader>(
      view->collectionView_viewForSupplementaryElementOfKind_atIndexPath(
          view->collectionView(), UICollectionElementKindSectionHeader, NSIndexPath::indexPathForItem_inSection(0, section)));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->textStatus(), LevelChapterHeader::kTextNormal);
  EXPECT_EQ(header->cellStatus(), LevelChapterHeader::kExpanded);
  view->didExpandClicked(header);
  EXPECT_FALSE(view->sectionIsExpand(section));
  view->didCellClicked(header);
  EXPECT_EQ(picks->chapters.back(), header->tag());
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  view->setSectionExpand_withIndex(true, section);
  view->reloadData();
  view->scrollToSelectIndexPath();
  TestKit::runUntilIdle();
  EXPECT_SNAPSHOT(view, "catalog_contents_jlreq");
}

TEST_F(CatalogTest, FlatRowLockAndGreyRules) {
  auto res = QVResourceObjects::shareObject();
  struct Case {
    const char* name;
    int64_t type;
    bool lock, blank;
    Ref<UIColor> colour;
  };
  for (const auto& c : {Case{"plain", 0, false, false, res->catalogMainColor()},
                        Case{"disabled", kChapterTypeDisabled, false, true, res->catalogDisableColor()},
                        Case{"to buy", kChapterTypeNeedBuy, true, true, res->catalogMainColor()},
                        Case{"not on device", kChapterTypeNotLocal, false, false, res->catalogDisableColor()},
                        Case{"not on device, current", kChapterTypeNotLocal | kChapterTypeSelected, false, false,
                             res->catalogSelectedColor()},
                        Case{"current", kChapterTypeSelected, false, false, res->catalogSelectedColor()}}) {
    SCOPED_TRACE(c.name);
    auto cell = FlatChapterCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, "f"_ns);
    cell->setChapterType(c.type);
    cell->updatePageNumber_forceUpdate("12"_ns, false);
    cell->setChapterName("Chapter One"_ns);
    EXPECT_EQ(!cell->lockView()->isHidden(), c.lock);
    EXPECT_EQ(cell->lblPageNumber()->text()->utf8(), c.blank ? "" : "12");
    EXPECT_TRUE(cell->titleColor()->isEqual(c.colour));
  }
  auto cell = FlatChapterCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, "f"_ns);
  cell->setSelected_animated(true, false);
  EXPECT_TRUE(cell->chapterType() & kChapterTypeSelected);
  cell->setSelected_animated(false, false);
  EXPECT_FALSE(cell->chapterType() & kChapterTypeSelected);
  cell->setChapterName(nullptr);  // nothing
  double two = FlatChapterCell::minHeightForWidth_withText(300, "Line\nline"_ns);
  double three = FlatChapterCell::minHeightForWidth_withText(300, "Line\nline\nline"_ns);
  EXPECT_GT(three, two) << "a three-line title gets room for all its lines";
}

}  // namespace
