// The recent-books strip: the fan, its shadows, touches and transfers.
#include <algorithm>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Bookshelf/ShelfItems.h"
#include "Classes/Bookshelf/ShelfScreenSupport_test.h"

using namespace shelf_screen_test;

namespace {

class StripHost : public NSObject, public RecentBooksViewControllerDelegate {
  NS_CLASS(StripHost, NSObject)
 public:
  std::vector<Ref<BookInfo>> books;
  std::vector<std::string> taps, presses;
  Ref<NSArray> recentBookInfosForRecentBooksViewController(const Ref<RecentBooksViewController>&) override {
    auto list = NSMutableArray::array();
    for (const auto& b : books) list->addObject(b);
    return list;
  }
  void recentBooksViewController_didClickCell_withBookInfo(const Ref<RecentBooksViewController>&,
                                                           const Ref<RecentBookCoverView>&,
                                                           const Ref<BookInfo>& b) override {
    taps.push_back(S(b->title()));
  }
  void recentBooksViewController_didLongPressCell_withBookInfo(const Ref<RecentBooksViewController>&,
                                                               const Ref<RecentBookCoverView>&,
                                                               const Ref<BookInfo>& b) override {
    presses.push_back(S(b->title()));
  }
};

class StripTest : public ScreenTest {
 protected:
  void useProfile(const char* name) {
    TestKit::useProfile(name);
    window = TestKit::makeKeyWindow();
  }
  void makeStrip(int count) {
    host = StripHost::new_();
    for (int i = 0; i < count; ++i) host->books.push_back(addBook("r" + std::to_string(i)));
    strip = RecentBooksViewController::new_();
    strip->setDelegate(Weak<RecentBooksViewControllerDelegate>(host));
    strip->view()->setFrame(CGRectMake(0, 64, window->bounds().size.width, 160));
    window->addSubview(strip->view());
    strip->loadData();
    strip->view()->layoutIfNeeded();
  }
  void TearDown() override {
    if (strip) strip->view()->removeFromSuperview();
    strip = nullptr;
    host = nullptr;
    ScreenTest::TearDown();
  }
  Ref<RecentBookCoverView> cover(NSUInteger i) { return strip->cells()->objectAtIndexAs<RecentBookCoverView>(i); }
  // Recency indexes from left to right.
  std::vector<int> leftToRight() {
    std::vector<int> idx;
    for (NSUInteger i = 0; i < strip->cells()->count(); ++i) idx.push_back(static_cast<int>(i));
    std::sort(idx.begin(), idx.end(), [&](int a, int b) { return cover(a)->frame().origin.x < cover(b)->frame().origin.x; });
    return idx;
  }
  size_t shadows() { return strip->shadowView()->subviews()->count(); }
  CGPoint inWindow(const Ref<UIView>& v, CGPoint p) { return v->convertPoint_toView(p, nullptr); }

  Ref<StripHost> host;
  Ref<RecentBooksViewController> strip;
};

TEST_F(StripTest, SevenBooksFanOutAsFourWithShadowsBetweenNeighbours) {
  useProfile("iphone6plus");
  makeStrip(7);
  ASSERT_EQ(strip->cells()->count(), 4u);
  EXPECT_EQ(leftToRight(), (std::vector<int>{2, 0, 1, 3}));
  const CGFloat scales[] = {1.15, 1.0, 1.0, 0.85};
  const CGSize s = RecentBooksViewController::coverSize();
  EXPECT_EQ(s, CGSizeMake(96, 128));
  for (NSUInteger i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(cover(i)->transform().a, scales[i], 1e-9);
    EXPECT_NEAR(CGRectGetMaxY(cover(i)->frame()), strip->view()->bounds().size.height, 1e-6) << "on the bottom edge";
  }
  // The most recent cover is in front, each older one behind the newer.
  auto subs = strip->containerView()->subviews();
  auto at = [&](const Ref<UIView>& v) { return subs->indexOfObject(v); };
  EXPECT_GT(at(cover(0)), at(cover(1)));
  EXPECT_GT(at(cover(1)), at(cover(2)));
  EXPECT_EQ(subs->lastObject(), strip->shadowView());
  // Neighbours overlap by 8 points on this phone; the row is centred.
  auto order = leftToRight();
  for (size_t k = 1; k < order.size(); ++k)
    EXPECT_NEAR(cover(order[k])->frame().origin.x, CGRectGetMaxX(cover(order[k - 1])->frame()) - 8, 1e-6);
  const CGRect c = strip->containerView()->frame();
  EXPECT_NEAR(c.origin.x, std::round((strip->view()->bounds().size.width - c.size.width) / 2), 1e-6);
  EXPECT_EQ(shadows(), 3u) << "one shadow on each older neighbour";
  EXPECT_FALSE(strip->emptyView() && !strip->emptyView()->isHidden());
}

TEST_F(StripTest, NoneOneAndAHiddenCover) {
  useProfile("iphone6plus");
  makeStrip(0);
  ASSERT_TRUE(strip->emptyView());
  EXPECT_FALSE(strip->emptyView()->isHidden());
  EXPECT_EQ(shadows(), 0u);
  host->books.push_back(addBook("only"));
  strip->loadData();
  EXPECT_TRUE(strip->emptyView()->isHidden());
  ASSERT_EQ(strip->cells()->count(), 1u);
  EXPECT_NEAR(cover(0)->transform().a, 1.15, 1e-9);
  EXPECT_NEAR(CGRectGetMidX(cover(0)->frame()) + strip->containerView()->frame().origin.x,
              strip->view()->bounds().size.width / 2, 1);
  EXPECT_EQ(shadows(), 0u);
  // While cover 1 is hidden (its book opening) cover 0 casts no shadow.
  host->books.push_back(addBook("second"));
  host->books.push_back(addBook("third"));
  strip->loadData();
  EXPECT_EQ(shadows(), 2u);
  cover(1)->setHidden(true);
  strip->regenerateShadow();
  EXPECT_EQ(shadows(), 0u) << "cover 0 casts none; cover 2 has no older neighbour";
  cover(1)->setHidden(false);
  strip->regenerateShadow();
  EXPECT_EQ(shadows(), 2u);
}

TEST_F(StripTest, TouchesPickTheNewerCoverOnAnOverlap) {
  useProfile("iphone6plus");
  makeStrip(3);
  const CGRect c0 = cover(0)->frame();
  const CGPoint overlap = inWindow(strip->containerView(), CGPointMake(CGRectGetMaxX(c0) - 3, CGRectGetMidY(c0)));
  TestKit::simulate(strip->tapGesture(), UIGestureRecognizerStateEnded, overlap);
  EXPECT_EQ(host->taps, (std::vector<std::string>{S(host->books[0]->title())}));
  const CGPoint beside = inWindow(strip->view(), CGPointMake(5, 5));
  TestKit::simulate(strip->tapGesture(), UIGestureRecognizerStateEnded, beside);
  EXPECT_EQ(host->taps.size(), 1u);
  TestKit::simulate(strip->longGesture(), UIGestureRecognizerStateBegan, beside);
  EXPECT_TRUE(host->presses.empty());
  EXPECT_TRUE(strip->longGesture()->isEnabled());
  const CGRect c2 = cover(2)->frame();
  TestKit::simulate(strip->longGesture(), UIGestureRecognizerStateBegan,
                    inWindow(strip->containerView(), CGPointMake(CGRectGetMidX(c2) - 10, CGRectGetMidY(c2))));
  EXPECT_EQ(host->presses, (std::vector<std::string>{S(host->books[2]->title())}));
}

TEST_F(StripTest, ATabletShowsFiveUprightAndSixSideways) {
  useProfile("ipad");
  makeStrip(7);
  EXPECT_EQ(strip->maxNumberOfItems(), 5);
  EXPECT_EQ(strip->cells()->count(), 5u);
  strip->willRotateToInterfaceOrientation_duration(UIInterfaceOrientationLandscapeLeft, 0.3);
  EXPECT_EQ(strip->cells()->count(), 6u);
  EXPECT_NEAR(cover(5)->transform().a, 0.7, 1e-9);
}

TEST_F(StripTest, TransfersUpdateOnlyTheirCover) {
  useProfile("iphone6plus");
  makeStrip(2);
  auto stranger = addBook("not on the strip");
  auto center = NSNotificationCenter::defaultCenter();
  const int loads = strip->loads();
  center->postNotificationName_object_userInfo(DownloadManagerDidReceiveBytesNotification, nullptr,
                                               NSDictionary::of({{"BookInfo"_ns, stranger}}));
  EXPECT_FALSE(strip->cellForNotification(
      NSNotification::notificationWithName_object_userInfo(DownloadManagerDidFinishDownloadNotification, nullptr,
                                                           NSDictionary::of({{"BookInfo"_ns, stranger}}))));
  auto mine = NSNotification::notificationWithName_object_userInfo(
      DownloadManagerDidFinishDownloadNotification, nullptr, NSDictionary::of({{"BookInfo"_ns, host->books[1]}}));
  EXPECT_EQ(strip->cellForNotification(mine), cover(1));
  center->postNotification(mine);
  center->postNotificationName_object_userInfo(
      kCloudShelfUploadedFile, nullptr,
      NSDictionary::of({{"name"_ns, host->books[0]->bookURL()}, {"status"_ns, NSNumber::numberWithInt(3)}}));
  EXPECT_EQ(lib->getBookInfoByFileName(host->books[0]->bookURL())->uploadStatus(), 3);
  EXPECT_EQ(strip->cellForFileName(host->books[0]->bookURL()), cover(0));
  center->postNotificationName_object_userInfo(kSorvelRecentBooksSynchronized, nullptr, nullptr);
  EXPECT_EQ(strip->loads(), loads + 1);
}

TEST_F(StripTest, ALongPressOnTheShelfRemovesTheBookFromTheListOnly) {
  hub->userSetting()->setBookShelfViewMode(1);
  auto a = addBook("kept a"), b = addBook("kept b");
  hub->userSetting()->addRecentBook(a);
  hub->userSetting()->addRecentBook(b);
  makeShelf();
  auto s = shelf->existingRecentBooksViewController();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->cells()->count(), 2u);
  auto first = s->cells()->objectAtIndexAs<RecentBookCoverView>(0);
  EXPECT_EQ(first->bookInfo(), b);
  shelf->recentBooksViewController_didLongPressCell_withBookInfo(s, first, b);
  ASSERT_TRUE(queue->front());
  press(0);
  EXPECT_EQ(hub->userSetting()->recentBooks()->count(), 2u) << "cancelled";
  shelf->recentBooksViewController_didLongPressCell_withBookInfo(s, first, b);
  press(1);
  TestKit::runUntilIdle();
  EXPECT_EQ(hub->userSetting()->recentBooks()->count(), 1u);
  EXPECT_EQ(s->cells()->count(), 1u);
  EXPECT_TRUE(lib->getBookInfoByBookID(b->bookID())) << "the book stays in the library";
}

}  // namespace
