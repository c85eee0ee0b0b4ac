// Tapping books: getting, stopping and opening them, the opening context
// and the data the close animation asks for.
#include "Classes/Bookshelf/ShelfScreenSupport_test.h"

#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

using namespace shelf_screen_test;

namespace {
class ShelfOpeningTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    hub->userSetting()->setBookShelfViewMode(0);
  }
  void TearDown() override {
    if (service) {
      service.reset();
      QVServerURL::resetSharedInstance();
    }
    ScreenTest::TearDown();
  }
  // The store is the local service, holding the serial's detail when given.
  void serveStore(const std::string& serial, const std::string& detail) {
    service = std::make_unique<ServiceFixture>();
    ASSERT_TRUE(service->running());
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()), kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    if (!detail.empty()) SerialRoutes::setDetail(service->service(), serial, detail, 1);
  }
  void settleStore() {
    for (int i = 0; i < 8; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  std::unique_ptr<ServiceFixture> service;
  void invoke(const Ref<NSDictionary>& context, const char* key, const std::any& argument) {
    auto inv = context->objectForKeyAs<NSInvocation>(NSString::fromUTF8(key));
    ASSERT_TRUE(inv) << key;
    inv->setArgumentValue(argument, 2);
    inv->invoke();
    // The context holds the invocation: an argument left in it would keep
    // the context alive for ever.
    inv->setArgumentValue(std::any(), 2);
  }
};
}  // namespace

TEST_F(ShelfOpeningTest, TapRuleByDownloadStatus) {
  enum What { kResume, kCancel, kOpen, kNothing };
  struct Case {
    NSInteger status;
    What shelfTap;
  } cases[] = {{0, kResume}, {1, kCancel}, {2, kCancel}, {3, kResume}, {4, kResume},
               {5, kOpen},   {6, kOpen},   {7, kNothing}};
  auto side = addBook("side");
  auto bought = addBook("bought", 0, 0, 0x04);
  bought->setContentType("book"_ns);
  lib->updateBookInfo(bought);
  arrange({side, bought});
  makeShelf();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    for (NSInteger item : {0, 1}) {
      auto book = item == 0 ? side : bought;
      book->setDownloadStatus(c.status);
      requests.clear();
      store->added.clear();
      store->cancelled.clear();
      cloudDownloads->resumed.clear();
      cloudDownloads->cancelled.clear();
      tapItem(item);
      const bool local = item == 0;
      const size_t resumed = local ? cloudDownloads->resumed.size() : store->added.size();
      const size_t cancelled = local ? cloudDownloads->cancelled.size() : store->cancelled.size();
      EXPECT_EQ(resumed, c.shelfTap == kResume ? 1u : 0u) << (local ? "side-loaded" : "store");
      EXPECT_EQ(cancelled, c.shelfTap == kCancel ? 1u : 0u);
      EXPECT_EQ(requests.size(), c.shelfTap == kOpen ? 1u : 0u);
      if (c.shelfTap == kOpen) {
        EXPECT_EQ(requests[0].tag, 4);
      }
      EXPECT_FALSE(cellAt(item)->isSelected()) << "a tap in normal state selects nothing";
    }
  }
  EXPECT_EQ(shelf->shelfState(), 0);
}

TEST_F(ShelfOpeningTest, StripTapsFollowTheRuleOnlyInNormalState) {
  hub->userSetting()->setBookShelfViewMode(1);
  auto a = addBook("a", 0, 3);
  hub->userSetting()->addRecentBook(a);
  makeShelf();
  auto strip = shelf->existingRecentBooksViewController();
  ASSERT_TRUE(strip && strip->cells()->count() == 1);
  auto cell = strip->cells()->objectAtIndexAs<RecentBookCoverView>(0);
  shelf->recentBooksViewController_didClickCell_withBookInfo(strip, cell, a);
  EXPECT_EQ(cloudDownloads->resumed.size(), 1u);
  a->setDownloadStatus(5);
  shelf->recentBooksViewController_didClickCell_withBookInfo(strip, cell, a);
  ASSERT_EQ(requests.size(), 1u);
  auto context = requests[0].parameters;
  EXPECT_EQ(S(context->objectForKeyAs<NSString>("book_id"_ns)), S(a->bookID()));
  EXPECT_TRUE(context->objectForKeyAs<NSNumber>("opened_from_recent_books"_ns)->boolValue());
  for (const char* key : {"invoke_for_cover", "invoke_for_restore_controller", "invoke_for_cancel_opening",
                          "invoke_for_pre_opening", "invoke_for_post_opening", "imgCover", "coverRect"})
    EXPECT_TRUE(context->objectForKey(NSString::fromUTF8(key))) << key;
  EXPECT_FALSE(context->objectForKey("invoke_for_cell_index"_ns));
  // Pre-opening hides the strip cell until the book closes.
  invoke(context, "invoke_for_pre_opening", std::any(Ref<NSDictionary>(context)));
  EXPECT_TRUE(cell->isHidden());
  invoke(context, "invoke_for_post_opening", std::any(Ref<NSDictionary>(context)));
  TestKit::advance(1.5);
  EXPECT_TRUE(cell->isHidden());
  shelf->setShelfState(1);
  requests.clear();
  shelf->recentBooksViewController_didClickCell_withBookInfo(strip, cell, a);
  EXPECT_TRUE(requests.empty());
}

TEST_F(ShelfOpeningTest, SerialThatCannotBeAddedHidesTheHudAndStops) {
  serveStore("serial", "");
  auto serial = addBook("serial", 0, 0);
  serial->setBookType(kBookTypeFiction);
  serial->setContentType("fiction"_ns);
  makeShelf();
  tapItem(0);
  settleStore();
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(store->added.empty());
  TestKit::advance(1);
  EXPECT_EQ(hud(), "");
}

TEST_F(ShelfOpeningTest, SerialIsFetchedThenOpenedFromItsCell) {
  auto other = addBook("other");
  auto serial = addBook("serial", 0, 0);
  serial->setBookType(kBookTypeFiction);
  serial->setContentType("fiction"_ns);
  lib->updateBookInfo(serial);
  serveStore(S(serial->bookID()), R"({"result": 0, "item": {"title": "A serial", "toc": [{"chapter_id": "1"}]}})");
  arrange({other, serial});
  makeShelf();
  tapItem(1);
  TestKit::advance(1);  // past the indicator's grace time
  settleStore();
  EXPECT_EQ(hud(), "");
  // The store had it: the record is downloaded, the cell redrawn and the
  // book opens from it.
  auto fetched = lib->getBookInfoByBookID(serial->bookID());
  EXPECT_EQ(fetched->downloadStatus(), 5);
  EXPECT_EQ(S(fetched->title()), "A serial");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].tag, 4);
  auto context = requests[0].parameters;
  EXPECT_EQ(context->objectForKeyAs<NSNumber>("invoke_for_cell_index"_ns)->integerValue(), 1);
  EXPECT_EQ(context->objectForKeyAs<UIView>("cell_view"_ns), cellAt(1));
  EXPECT_TRUE(context->objectForKey("coverRect"_ns));
}

TEST_F(ShelfOpeningTest, ContextCallbacksAndTheClosingAnswer) {
  TestKit::useProfile("iphone6plus");
  main->view()->setFrame(TestKit::makeKeyWindow()->bounds());
  auto other = addBook("other");
  auto book = addBook("moby");
  arrange({other, book});
  makeShelf();
  tapItem(1);
  ASSERT_EQ(requests.size(), 1u);
  auto context = requests[0].parameters;
  EXPECT_EQ(context->objectForKeyAs<NSNumber>("invoke_for_cell_index"_ns)->integerValue(), 1);
  EXPECT_EQ(context->objectForKeyAs<UIView>("cell_view"_ns), cellAt(1));
  auto cover = as<BookCoverCellView>(cellAt(1)->coverCell());
  const CGRect expected = cover->coverView()->convertRect_toView(cover->coverView()->bounds(), main->view());
  EXPECT_EQ(CGRectFromString(context->objectForKeyAs<NSString>("coverRect"_ns)), expected);
  EXPECT_EQ(expected.size, CGSizeMake(96, 128));
  auto image = context->objectForKeyAs<UIImage>("imgCover"_ns);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), CGSizeMake(96, 128));

  invoke(context, "invoke_for_pre_opening", std::any(Ref<NSDictionary>(context)));
  EXPECT_TRUE(cellAt(1)->coverCell()->isHidden());
  invoke(context, "invoke_for_post_opening", std::any(Ref<NSDictionary>(context)));
  TestKit::advance(0.9);
  EXPECT_TRUE(cellAt(1)->coverCell()->isHidden());
  TestKit::advance(0.2);
  EXPECT_FALSE(cellAt(1)->coverCell()->isHidden());

  // Closing: the answer is the book's cover where it now sits.
  auto inv = context->objectForKeyAs<NSInvocation>("invoke_for_cover"_ns);
  auto ask = [&](const Ref<BookInfo>& b) {
    inv->setArgumentValue(std::any(Ref<NSDictionary>(NSDictionary::of(
                              {{"opened_from_recent_books"_ns, box(false)}, {"book_info"_ns, b}}))),
                          2);
    inv->invoke();
    return inv->returnValueAs<Ref<NSDictionary>>();
  };
  auto answer = ask(book);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->count(), 2u);
  EXPECT_EQ(CGRectFromString(answer->objectForKeyAs<NSString>("coverRect"_ns)).size, CGSizeMake(96, 128));
  EXPECT_TRUE(answer->objectForKeyAs<UIImage>("imgCover"_ns));

  // A reload pending at the close runs before measuring: a book added
  // meanwhile moves the closed one.
  auto added = addBook("new");
  added->setSortedIndex(100);
  lib->updateBookInfo(added);
  shelf->delayReloadBooks();
  answer = ask(book);
  EXPECT_FALSE(shelf->reloadBookTimer());
  EXPECT_EQ(listed().size(), 3u);
  auto at = shelf->collectionView()->layoutAttributesForItemAtIndexPath(path(shelf->shelfDataSource()->indexOfBookInfo(book)));
  const CGRect item = shelf->collectionView()->convertRect_toView(at->frame(), main->view());
  const CGRect rect = CGRectFromString(answer->objectForKeyAs<NSString>("coverRect"_ns));
  EXPECT_TRUE(CGRectContainsRect(item, rect));

  // A book removed meanwhile goes back to item 0's place.
  auto gone = BookInfo::new_();
  gone->setBookID("gone"_ns);
  gone->setTitle("gone"_ns);
  answer = ask(gone);
  auto first = shelf->collectionView()->layoutAttributesForItemAtIndexPath(path(0));
  EXPECT_TRUE(CGRectContainsRect(shelf->collectionView()->convertRect_toView(first->frame(), main->view()),
                                 CGRectFromString(answer->objectForKeyAs<NSString>("coverRect"_ns))));
}

TEST_F(ShelfOpeningTest, ClosingWithNothingToMeasureZoomsIntoTheDefaultCover) {
  makeShelf();  // an empty shelf: no item 0 either
  auto answer = shelf->prepareDataForClosingBook(
      NSDictionary::of({{"opened_from_recent_books"_ns, box(false)}, {"book_info"_ns, BookInfo::new_()}}));
  auto image = answer->objectForKeyAs<UIImage>("imgCover"_ns);
  ASSERT_TRUE(image);
  auto fallback = UIImage::imageNamed("bookcover_default"_ns);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(image->size(), fallback->size());
  const CGRect b = shelf->view()->bounds();
  const CGSize s = fallback->size();
  EXPECT_EQ(CGRectFromString(answer->objectForKeyAs<NSString>("coverRect"_ns)),
            CGRectMake((b.size.width - s.width) / 2, (b.size.height - s.height) / 2, s.width, s.height));
}

TEST_F(ShelfOpeningTest, BookOfAClosedGroupHasNoItemOnTheShelf) {
  // Its place in its group's list must not send the zoom to another book.
  auto g = addGroup("g");
  auto inside = addBook("inside", g->bookGroupID());
  auto a = addBook("a");
  auto b = addBook("b");
  arrange({a, b, g});
  makeShelf();
  EXPECT_FALSE(shelf->indexPathForBookInfo(inside));
  EXPECT_EQ(shelf->indexPathForBookInfo(b)->item(), 1);
  EXPECT_FALSE(shelf->indexPathForBookInfo(nullptr));
  auto answer = shelf->prepareDataForClosingBook(
      NSDictionary::of({{"opened_from_recent_books"_ns, box(false)}, {"book_info"_ns, inside}}));
  auto first = shelf->collectionView()->layoutAttributesForItemAtIndexPath(path(0));
  EXPECT_TRUE(CGRectContainsRect(shelf->collectionView()->convertRect_toView(first->frame(), main->view()),
                                 CGRectFromString(answer->objectForKeyAs<NSString>("coverRect"_ns))));
  // With the group open, the book is found in the group's grid.
  shelf->openGroupWithCell(cellAt(2));
  TestKit::advance(0.35);
  ASSERT_TRUE(shelf->groupViewController());
  EXPECT_EQ(shelf->indexPathForBookInfo(inside)->item(), 0);
  EXPECT_FALSE(shelf->indexPathForBookInfo(a));
}

TEST_F(ShelfOpeningTest, RestoringClosesAnOpenGroupFirst) {
  auto loose = addBook("loose");
  auto g = addGroup("g");
  addBook("g1", g->bookGroupID());
  arrange({g, loose});
  makeShelf();
  int runs = 0;
  shelf->restoreByOpeningContext(NSBlockOperation::blockOperationWithBlock([&] { ++runs; }));
  EXPECT_EQ(runs, 1);
  shelf->openGroupWithCell(cellAt(0));
  TestKit::advance(0.35);
  shelf->restoreByOpeningContext(NSBlockOperation::blockOperationWithBlock([&] { ++runs; }));
  EXPECT_EQ(runs, 1);
  TestKit::advance(0.35);
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(shelf->groupViewController());
}
