// The purchased-books page and one category's screen over the fixture's
// 40 books and 2 serials from the local service, on the iPhone 6 Plus and
// the iPad: the three orders, the categories and their screens, search,
// hiding (both kinds, one failing), the stuck-indicator mends and a
// download notice that redraws only its row.
#include "Classes/Bookshelf/MyBooks/Header/UserOwnedBooksViewController.h"

#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Bookshelf/MyBooks/Tests/MyBooksTestCase.h"
#include "Classes/Library/Header/DownloadNotifications.h"
#include "Platform/UIKit/Header/UIViewController.h"

namespace mybooks_test {
namespace {

std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }

class RecordingContainer : public NSObject, public UserOwnedBooksViewControllerDelegate {
  NS_CLASS(RecordingContainer, NSObject)
 public:
  void userOwnedBooksViewControllerSelectChanged(const Ref<UserOwnedBooksViewController>&) override { ++selectChanged; }
  void userOwnedBooksViewController_editModeChanged(const Ref<UserOwnedBooksViewController>& page, bool edit) override {
    edits.push_back(edit);
    if (!edit) {
      page->setIsEditMode(false);
      page->setSelectAll(false);
    }
  }
  void userOwnedBooksViewController_sortTypeChanged(const Ref<UserOwnedBooksViewController>&, NSInteger t) override {
    sorts.push_back(t);
  }
  void userOwnedBooksViewControllerSearchModeChanged(const Ref<UserOwnedBooksViewController>&) override { ++searches; }
  int selectChanged = 0, searches = 0;
  std::vector<bool> edits;
  std::vector<NSInteger> sorts;
};

// A data source whose one id is no text.
class NoTextSource : public NSObject, public CategoryBooksViewControllerDatasource {
  NS_CLASS(NoTextSource, NSObject)
 public:
  Ref<NSArray> subCategories(const Ref<CategoryBooksViewController>&) override { return NSArray::of({"Sub"_ns}); }
  Ref<NSArray> booksOfSubCategories_forSubCategory(const Ref<CategoryBooksViewController>&, const Ref<NSString>&) override {
    return NSArray::of({NSArray::array()});
  }
  Ref<NSDictionary> bookInfo_forBookID(const Ref<CategoryBooksViewController>&, const Ref<NSString>&) override {
    return nullptr;
  }
};

class PurchasedPageTest : public MyBooksTestCase {
 protected:
  void show(const std::string& profile) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    auto below = UIViewController::alloc()->init();
    nav = UINavigationController::alloc()->initWithRootViewController(below);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    page = UserOwnedBooksViewController::alloc()->init();
    container = RecordingContainer::new_();
    page->setDelegate(std::static_pointer_cast<UserOwnedBooksViewControllerDelegate>(container));
    nav->pushViewController_animated(page, false);
    for (int i = 0; i < 6; ++i) {
      settle();
      TestKit::advance(0.2);
    }
    window->layoutIfNeeded();
  }
  void hide() {
    page.reset();
    nav.reset();
    window.reset();
    settle();
  }
  void relayout() {
    settle();
    TestKit::advance(0.3);
    settle();
    window->layoutIfNeeded();
    page->mainCollectionView()->layoutIfNeeded();
  }
  std::string hudOf(const Ref<UIView>& v) {
    auto h = QVProgressHUD::HUDForView(v);
    return h && UIView_QVExtend::qvIsShowingHUD(v) ? S(h->labelText()) : "";
  }
  std::vector<std::string> rowTitles(NSInteger section) {
    std::vector<std::string> out;
    auto cv = page->mainCollectionView();
    for (NSInteger i = 0; i < cv->numberOfItemsInSection(section); ++i) {
      auto r = as<NSDictionary>(page->bookModel()->itemInfoForIndexPath(NSIndexPath::indexPathForItem_inSection(i, section)));
      out.push_back(S(r ? as<NSString>(r->objectForKey("title"_ns)) : nullptr));
    }
    return out;
  }
  Ref<PurchasedBookViewCell> visibleRow(const std::string& title) {
    auto visible = page->mainCollectionView()->visibleCells();
    for (const id& o : *visible)
      if (auto c = as<PurchasedBookViewCell>(o); c && c->data() && S(as<NSString>(c->data()->objectForKey("title"_ns))) == title)
        return c;
    return nullptr;
  }
  void chooseSort(NSInteger index) {
    auto button = as<UIButton>(page->segmentedControl()->buttons()->objectAtIndex(index));
    page->mainCollectionView()->setContentOffset(CGPointMake(0, -UserOwnedBooksViewController::kSortBarHeight));
    window->layoutIfNeeded();
    TestKit::tap(button);
    relayout();
    page->mainCollectionView()->setContentOffset(CGPointMake(0, 0));
    relayout();
  }
  void select(NSInteger section, const std::string& title) {
    auto cv = page->mainCollectionView();
    for (NSInteger i = 0; i < cv->numberOfItemsInSection(section); ++i) {
      auto p = NSIndexPath::indexPathForItem_inSection(i, section);
      auto r = as<NSDictionary>(page->bookModel()->itemInfoForIndexPath(p));
      if (S(as<NSString>(r->objectForKey("title"_ns))) != title) continue;
      cv->selectItemAtIndexPath_animated_scrollPosition(p, false, UICollectionViewScrollPositionNone);
      page->collectionView_didSelectItemAtIndexPath(cv, p);
      return;
    }
    ADD_FAILURE() << "no row " << title;
  }

  void hideFlow(const char* profile);

  Ref<UIWindow> window;
  Ref<UINavigationController> nav;
  Ref<UserOwnedBooksViewController> page;
  Ref<RecordingContainer> container;
};

TEST_F(PurchasedPageTest, FirstOpeningOfAnEmptyListShowsLoadingThenTheEmptyState) {
  TestKit::useProfile("iphone6plus");
  window = TestKit::makeKeyWindow();
  nav = UINavigationController::alloc()->initWithRootViewController(UIViewController::alloc()->init());
  nav->setNavigationBarHidden(true);
  window->setRootViewController(nav);
  page = UserOwnedBooksViewController::alloc()->init();
  nav->pushViewController_animated(page, false);
  window->layoutIfNeeded();
  settle();
  TestKit::advance(1);
  EXPECT_EQ(hudOf(page->view()), "");
  EXPECT_EQ(page->bookModel()->bookCount(), 0);
  EXPECT_FALSE(page->firstLoad());
  EXPECT_EQ(requests("/store/v0/payment/book/list"), 0) << "the first opening asks no server";
  window->layoutIfNeeded();
  EXPECT_SNAPSHOT(window, "mybooks_purchased_empty");
  hide();
}

TEST_F(PurchasedPageTest, OrdersCategoriesAndSearchOnBothDevices) {
  sellFixture();
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    const bool pad = std::string(profile) == "ipad";
    hub()->userSetting()->setSortTypePurchased(0);
    show(profile);
    relayout();
    // By time: the gifts, the book with an update, then the newest.
    auto rows = rowTitles(2);
    ASSERT_EQ(rows.size(), 42u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4),
              (std::vector<std::string>{"Redeemed Essays", "A Gift of Stories", "Revised Atlas", "Made Book 24"}));
    EXPECT_TRUE(page->canEdit());
    auto sortBar = page->viewSegmentedControl();
    EXPECT_EQ(sortBar->frame().origin.y, -UserOwnedBooksViewController::kSortBarHeight);
    EXPECT_EQ(page->segmentedControl()->frame().size.width, pad ? 600 : 384);
    // iPad rows in two columns; the left column's cells have a right line.
    auto first = visibleRow("Redeemed Essays");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frame().size.width, pad ? page->mainCollectionView()->bounds().size.width / 2
                                             : page->mainCollectionView()->bounds().size.width);
    EXPECT_EQ(first->frame().size.height, pad ? 110 : 95);
    EXPECT_EQ(S(first->actionButton()->titleForState(UIControlStateNormal)), L("WEB_PRICE_DOWNLOAD_GIFT"));
    EXPECT_EQ(S(visibleRow("Revised Atlas")->actionButton()->titleForState(UIControlStateNormal)),
              L("STRING_BOOKSHELF_HAS_UPDATE"));
    EXPECT_SNAPSHOT(window, "mybooks_purchased_time");

    // By name: "Vol 10" before "Vol 9", right after gifts and the update.
    chooseSort(1);
    EXPECT_EQ(container->sorts.back(), 1);
    EXPECT_EQ(hub()->userSetting()->sortTypePurchased(), 1);
    rows = rowTitles(2);
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 3, rows.begin() + 6),
              (std::vector<std::string>{"Vol 10", "Vol 9", "The Waste Land"}));
    EXPECT_SNAPSHOT(window, "mybooks_purchased_name");
    // The same segment again changes nothing.
    const size_t sorts = container->sorts.size();
    chooseSort(1);
    EXPECT_EQ(container->sorts.size(), sorts);

    // By category: two sections with headers, no rows, no editing.
    chooseSort(2);
    EXPECT_EQ(page->mainCollectionView()->numberOfItemsInSection(2), 0);
    EXPECT_EQ(page->mainCollectionView()->numberOfItemsInSection(0), 10);
    EXPECT_EQ(page->mainCollectionView()->numberOfItemsInSection(1), 2);
    EXPECT_FALSE(page->canEdit());
    auto layout = page->mainCollectionView()->collectionViewLayout();
    EXPECT_EQ(page->collectionView_layout_referenceSizeForHeaderInSection(page->mainCollectionView(), layout, 0).height, 30);
    EXPECT_EQ(page->collectionView_layout_referenceSizeForHeaderInSection(page->mainCollectionView(), layout, 2).height, 0);
    EXPECT_SNAPSHOT(window, "mybooks_purchased_category");

    // A category opens its screen: sub categories as sections.
    auto fictionPath = NSIndexPath::indexPathForItem_inSection(0, 0);
    page->collectionView_didSelectItemAtIndexPath(page->mainCollectionView(), fictionPath);
    TestKit::advance(0.5);
    auto screen = as<CategoryBooksViewController>(nav->topViewController());
    ASSERT_TRUE(screen);
    screen->view()->layoutIfNeeded();
    screen->mainCollectionView()->layoutIfNeeded();
    EXPECT_EQ(S(screen->mainCategory()), "Fiction");
    EXPECT_FALSE(screen->isFiction());
    EXPECT_EQ(S(screen->titleLabel()->text()), "Fiction");
    EXPECT_EQ(screen->numberOfSectionsInCollectionView(screen->mainCollectionView()), 7);
    EXPECT_EQ(screen->bookCount(), 5 + 5) << "five named fiction books and five made";
    // Sea stories holds one book: on iPad a blank filler evens the row.
    EXPECT_EQ(screen->collectionView_numberOfItemsInSection(screen->mainCollectionView(), 0), pad ? 2 : 1);
    EXPECT_SNAPSHOT(window, "mybooks_category");
    nav->popViewControllerAnimated(false);
    relayout();

    // Search: a title and an author, in any order of the list.
    chooseSort(0);
    page->searchBar()->setText("moby"_ns);
    page->searchBar_textDidChange(page->searchBar(), "moby"_ns);
    relayout();
    EXPECT_EQ(rowTitles(3), (std::vector<std::string>{"Moby-Dick"}));
    EXPECT_FALSE(as<UIButton>(page->segmentedControl()->buttons()->objectAtIndex(0))->isEnabled());
    EXPECT_GE(container->searches, 1);
    page->searchBar()->resignFirstResponder();
    window->layoutIfNeeded();
    EXPECT_SNAPSHOT(window, "mybooks_search");
    page->updateSearchResult("Eliot"_ns);
    EXPECT_EQ(rowTitles(3), (std::vector<std::string>{"The Waste Land"}));
    page->searchBar_textDidChange(page->searchBar(), "  \n "_ns);
    EXPECT_FALSE(page->bookModel()->searchMode()) << "blanks only end the search";
    EXPECT_TRUE(as<UIButton>(page->segmentedControl()->buttons()->objectAtIndex(0))->isEnabled());
    hide();
  }
}

TEST_F(PurchasedPageTest, HidingABookAndASerialOneFailingOnTheIPhone) { hideFlow("iphone6plus"); }
TEST_F(PurchasedPageTest, HidingABookAndASerialOneFailingOnTheIPad) { hideFlow("ipad"); }

void PurchasedPageTest::hideFlow(const char* profile) {
  sellFixture();
  {
    hub()->userSetting()->setSortTypePurchased(0);
    show(profile);
    relayout();
    page->setIsEditMode(true);
    relayout();
    EXPECT_FALSE(page->btnHide()->isHidden());
    EXPECT_FALSE(page->btnHide()->isEnabled());
    // Nothing selected: the tips, no alert.
    page->onHideButtonClicked(nullptr);
    EXPECT_EQ(hudOf(page->view()), L("STRING_PERSONAL_CLOUD_DELETE_NONE_TIPS"));
    TestKit::advance(2);

    select(2, "Made Book 24");
    select(2, "Night Market");
    EXPECT_TRUE(page->btnHide()->isEnabled());
    relayout();
    EXPECT_SNAPSHOT(window, "mybooks_edit");

    // The serial's request fails: only the book goes.
    service->service().injectFailures("/store/v0/payment/fiction/hide", 500, 1);
    page->onHideButtonClicked(nullptr);
    auto alert = QVAlertViewController::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_NE(S(alert->message()).find("Made Book 24"), std::string::npos) << "names the first title";
    pressAlert(1);
    settle();
    TestKit::advance(0.1);
    settle();
    const auto tips = S(NSString::stringWithFormat(NSLocalizedString("STRING_PURCHASED_HIDE_PUBLISH_TIPS"_ns, nullptr), 1L, 0L)) +
                      "\n" + S(NSString::stringWithFormat(NSLocalizedString("STRING_PURCHASED_HIDE_FICTION_TIPS"_ns, nullptr), 0L, 1L));
    EXPECT_EQ(hudOf(page->view()), tips);
    EXPECT_TRUE(PurchaseRoutes::isHidden(service->service(), kReader, Kind::book, "made24"));
    EXPECT_FALSE(PurchaseRoutes::isHidden(service->service(), kReader, Kind::fiction, "f2"));
    auto rows = rowTitles(2);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Made Book 24"), 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Night Market"), 1);
    ASSERT_FALSE(container->edits.empty());
    EXPECT_FALSE(container->edits.back()) << "the container leaves edit mode";
    EXPECT_FALSE(page->isEditMode());
    TestKit::advance(2);

    // Both at once succeed: two lines, both gone.
    page->setIsEditMode(true);
    relayout();
    select(2, "Made Book 23");
    select(2, "Night Market");
    page->onHideButtonClicked(nullptr);
    pressAlert(1);
    settle();
    TestKit::advance(0.1);
    settle();
    rows = rowTitles(2);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Made Book 23"), 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Night Market"), 0);
    EXPECT_EQ(rows.size(), 39u);
    EXPECT_EQ(S(page->searchBar()->placeholder()),
              S(NSString::stringWithFormat(NSLocalizedString("STRING_PERSONAL_SEARCH_BOOKS_WITH_COUNT"_ns, nullptr),
                                           NSNumber::numberWithInteger(39))));
    TestKit::advance(2);
    hide();
  }
}

TEST_F(PurchasedPageTest, AHideWithoutAnyIdTakesTheIndicatorDown) {
  // A record whose id the store gave as something else than a text or a
  // number cannot be hidden: no request, and no indicator left up.
  ASSERT_TRUE(PurchaseRoutes::addPurchase(service->service(), kReader, Kind::book,
                                          R"({"book_id":"odd","title":"Odd One","time":5})"));
  refreshLists();
  show("iphone6plus");
  relayout();
  // The category screen with an id list holding no text.
  auto screen = CategoryBooksViewController::alloc()->init();
  auto source = NoTextSource::new_();
  screen->setDataSource(std::static_pointer_cast<CategoryBooksViewControllerDatasource>(source));
  screen->setMainCategory("Main"_ns);
  nav->pushViewController_animated(screen, false);
  screen->view()->layoutIfNeeded();
  screen->setIsEditMode(true);
  TestKit::advance(0.3);
  screen->setSelectAll(true);
  screen->onHideButtonClicked(nullptr);
  ASSERT_TRUE(QVAlertViewController::currentAlert());
  pressAlert(1);
  settle();
  EXPECT_EQ(hudOf(screen->view()), L("STRING_PERSONAL_CLOUD_DELETE_NONE_TIPS"));
  TestKit::advance(2);
  EXPECT_EQ(hudOf(screen->view()), "") << "no indicator stays up";
  EXPECT_EQ(requests("/store/v0/payment/book/hide"), 0);
  nav->popViewControllerAnimated(false);
  hide();
}

TEST_F(PurchasedPageTest, CategoryScreenHidesUntilEmptyThenCloses) {
  sellFixture();
  hub()->userSetting()->setSortTypePurchased(2);
  show("ipad");
  relayout();
  // "Health" holds one book: hiding it closes the screen.
  NSInteger health = -1;
  for (NSInteger i = 0; i < page->mainCollectionView()->numberOfItemsInSection(0); ++i) {
    auto item = as<NSDictionary>(page->bookModel()->itemInfoForIndexPath(NSIndexPath::indexPathForItem_inSection(i, 0)));
    if (S(as<NSString>(item->objectForKey("category"_ns))) == "Health") health = i;
  }
  ASSERT_GE(health, 0);
  page->collectionView_didSelectItemAtIndexPath(page->mainCollectionView(), NSIndexPath::indexPathForItem_inSection(health, 0));
  TestKit::advance(0.5);
  auto screen = as<CategoryBooksViewController>(nav->topViewController());
  ASSERT_TRUE(screen);
  screen->view()->layoutIfNeeded();
  EXPECT_FALSE(screen->btnEdit()->isHidden());
  screen->onEditButtonClicked(nullptr);
  TestKit::advance(0.3);
  EXPECT_FALSE(screen->btnHide()->isHidden());
  EXPECT_TRUE(screen->btnBack()->isHidden());
  // Select all takes the filler too, but hides only the book.
  screen->onSelectAllButtonClicked(nullptr);
  EXPECT_EQ(S(screen->btnAll()->titleForState(UIControlStateNormal)), L("STRING_BOOKSHELF_DESELECT_ALL"));
  EXPECT_EQ(screen->mainCollectionView()->indexPathsForSelectedItems()->count(), 2u);
  screen->onHideButtonClicked(nullptr);
  auto alert = QVAlertViewController::currentAlert();
  ASSERT_TRUE(alert);
  EXPECT_NE(S(alert->message()).find("Regime Anticancer"), std::string::npos);
  pressAlert(1);
  settle();
  TestKit::advance(0.5);
  settle();
  EXPECT_TRUE(PurchaseRoutes::isHidden(service->service(), kReader, Kind::book, "regime"));
  EXPECT_NE(nav->topViewController(), Ref<UIViewController>(screen)) << "the emptied screen closed";
  EXPECT_EQ(page->mainCollectionView()->numberOfItemsInSection(0), 9);
  hide();
}

TEST_F(PurchasedPageTest, PullToRefreshBringsNewPurchasesAndKeepsTheListOnFailure) {
  sellFixture();
  hub()->userSetting()->setSortTypePurchased(0);
  show("iphone6plus");
  relayout();
  EXPECT_EQ(S(page->searchBar()->placeholder()), L("STRING_PERSONAL_SEARCH_BOOKS"));
  sell(Kind::book, {"late", "Late Arrival", "Someone", "buy", {"Fiction-->Late"}, 9000});
  const int before = container->selectChanged;
  page->refreshPurchasedBooks();
  settle();
  relayout();
  EXPECT_EQ(rowTitles(2)[3], "Late Arrival");
  EXPECT_GT(container->selectChanged, before) << "the container is told after the refresh";
  EXPECT_EQ(S(page->searchBar()->placeholder()),
            S(NSString::stringWithFormat(NSLocalizedString("STRING_PERSONAL_SEARCH_BOOKS_WITH_COUNT"_ns, nullptr),
                                         NSNumber::numberWithInteger(43))));
  TestKit::advance(2);
  // The service refusing: the list stays, a short text says so.
  service->injectFailure("/store/v0/payment/book/list", 500);
  page->refreshPurchasedBooks();
  settle();
  EXPECT_EQ(hudOf(page->view()), L("STRING_FETCH_DATA_FAILED_TITLE"));
  EXPECT_EQ(page->mainCollectionView()->numberOfItemsInSection(2), 43);
  TestKit::advance(2);
  hide();
}

TEST_F(PurchasedPageTest, ADownloadNoticeRedrawsOnlyItsRow) {
  sellFixture();
  auto moby = holdBook("moby", "Moby-Dick", 0);
  hub()->userSetting()->setSortTypePurchased(1);
  show("iphone6plus");
  relayout();
  // Moby-Dick into view.
  NSInteger row = 0;
  auto rows = rowTitles(2);
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == "Moby-Dick") row = static_cast<NSInteger>(i);
  page->mainCollectionView()->setContentOffset(CGPointMake(0, std::max<CGFloat>(0, 95 * (row - 2))));
  relayout();
  auto cell = visibleRow("Moby-Dick");
  ASSERT_TRUE(cell);
  std::map<std::string, std::string> before;
  auto visible = page->mainCollectionView()->visibleCells();
  for (const id& o : *visible)
    if (auto c = as<PurchasedBookViewCell>(o); c && c->data())
      before[S(as<NSString>(c->data()->objectForKey("title"_ns)))] = S(c->actionButton()->titleForState(UIControlStateNormal));
  moby->setDownloadStatus(2);
  moby->setTotalBytes(10000000);
  moby->setLoadedBytes(1234567);
  auto note = NSNotification::notificationWithName_object_userInfo(DownloadManagerDidReceiveBytesNotification, nullptr,
                                                                   NSDictionary::of({{"BookInfo"_ns, moby}}));
  EXPECT_EQ(page->cellForNotification(note), Ref<UserOwnedBookViewCell>(cell));
  NSNotificationCenter::defaultCenter()->postNotification(note);
  EXPECT_EQ(S(cell->actionButton()->titleForState(UIControlStateNormal)), "12.35%");
  visible = page->mainCollectionView()->visibleCells();
  for (const id& o : *visible)
    if (auto c = as<PurchasedBookViewCell>(o); c && c != cell && c->data()) {
      auto t = S(as<NSString>(c->data()->objectForKey("title"_ns)));
      EXPECT_EQ(S(c->actionButton()->titleForState(UIControlStateNormal)), before[t]) << t;
    }
  // A record that is another object, or no record: nothing.
  auto other = BookInfo::alloc()->init();
  other->setBookID("moby"_ns);
  EXPECT_FALSE(page->cellForNotification(NSNotification::notificationWithName_object_userInfo(
      DownloadManagerDidReceiveBytesNotification, nullptr, NSDictionary::of({{"BookInfo"_ns, other}}))));
  EXPECT_FALSE(page->cellForNotification(
      NSNotification::notificationWithName_object_userInfo(DownloadManagerDidReceiveBytesNotification, nullptr, nullptr)));
  hide();
}

}  // namespace
}  // namespace mybooks_test
