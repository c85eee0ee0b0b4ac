// The my-books container: the segment and the swipe, the edit bar and the
// select-all titles, the edge swipe that pops it from either page, the
// iPad's rotation and Edit hidden signed out; the cloud page's looks with a
// quota, empty and signed out, on the iPhone 6 Plus and the iPad.
#include <gtest/gtest.h>

#include "Classes/Bookshelf/MyBooks/Tests/CloudSpaceTestCase.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Service/Core/Header/PurchaseRoutes.h"

namespace mybooks_test {
namespace {

class ContainerTest : public CloudSpaceTestCase {
 protected:
  Ref<QVUserBooksViewController> show(const std::string& profile) {
    auto screen = QVUserBooksViewController::alloc()->init();
    showOnNav(screen, profile);
    return screen;
  }
  void purchases() {
    for (int i = 1; i <= 3; ++i)
      ASSERT_TRUE(PurchaseRoutes::addPurchase(service->service(), kPassportUser, PurchaseRoutes::Kind::book,
                                              "{\"book_id\":\"p" + std::to_string(i) + "\",\"time\":" +
                                                  std::to_string(1700000000 + i) + ",\"title\":\"Book " +
                                                  std::to_string(i) + "\",\"labels\":[\"Fiction-->Sea\"]}"));
    int answers = 0;
    library()->asynUpdatePurchaseList([&](bool) { ++answers; });
    settle();
  }
  // The browse bar: Back and (when allowed) Edit; the edit bar: All, Cancel.
  static std::string bar(const Ref<QVUserBooksViewController>& s) {
    std::string out;
    if (!s->btnBack()->isHidden()) out += "back ";
    if (!s->btnEdit()->isHidden()) out += "edit ";
    if (!s->btnAll()->isHidden()) out += "all ";
    if (!s->btnCancel()->isHidden()) out += "cancel ";
    return out;
  }
  static std::string allTitle(const Ref<QVUserBooksViewController>& s) {
    return S(s->btnAll()->titleForState(UIControlStateNormal));
  }
  // A finger from the left screen edge across most of the screen.
  void edgeSwipe() {
    const CGSize size = window->bounds().size;
    TestKit::drag(CGPointMake(4, size.height / 2), CGPointMake(size.width * 0.8, size.height / 2), 0.3);
    run(1);
  }
};

TEST_F(ContainerTest, SegmentSwipeAndTheEditBar) {
  passportSignIn();
  purchases();
  // Uploaded on 2025-11-02, -04 and -03.
  seed({"Novel.epub", "Moby Dick.epub", "poems.txt"}, {1762041600000, 1762214400000, 1762128000000});
  ASSERT_TRUE(DrvRoutes::setQuota(service->service(), kPassportUser, 10LL << 30));
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    const bool pad = std::string(profile) == "ipad";
    auto screen = show(profile);
    const CGFloat W = screen->view()->bounds().size.width;
    EXPECT_EQ(screen->viewNavBar()->frame().size.height, 20 + (pad ? 58 : 56));
    EXPECT_EQ(screen->viewSegment()->frame().size.width, pad ? 200 : 160);
    EXPECT_EQ(screen->scrollView()->contentSize().width, 2 * W);
    EXPECT_EQ(screen->uploadController()->view()->frame().origin.x, W);
    EXPECT_TRUE(screen->btnPurchased()->isSelected());
    EXPECT_FALSE(screen->btnUpload()->isSelected());
    EXPECT_EQ(bar(screen), "back edit ");
    EXPECT_SNAPSHOT(window, "mybooks_container");

    // The cloud page by the segment; its quota read on appearing.
    TestKit::tap(screen->btnUpload());
    run(1);
    EXPECT_TRUE(screen->btnUpload()->isSelected());
    EXPECT_EQ(screen->scrollView()->contentOffset().x, W);
    const CGFloat segW = screen->viewSegment()->bounds().size.width;
    const CGFloat iw = screen->viewIndicator()->frame().size.width;
    EXPECT_EQ(screen->viewIndicator()->frame().origin.x,
              std::round(segW / 2 + (screen->btnPurchased()->frame().size.width - iw) / 2));
    auto cloud = screen->uploadController();
    EXPECT_EQ(names(cloud->books()), (std::vector<std::string>{"Moby Dick.epub", "poems.txt", "Novel.epub"}));
    EXPECT_EQ(S(cloud->cloudSpaceLabel()->text()).substr(S(cloud->cloudSpaceLabel()->text()).rfind(' ') + 1), "0%");
    window->layoutIfNeeded();
    EXPECT_SNAPSHOT(window, "mybooks_cloud");
    // The chosen segment again: nothing moves.
    TestKit::tap(screen->btnUpload());
    run(0.5);
    EXPECT_TRUE(screen->btnUpload()->isSelected());
    EXPECT_EQ(screen->scrollView()->contentOffset().x, W);

    // Edit, Select all and back to a partial selection.
    TestKit::tap(screen->btnEdit());
    run(0.5);
    EXPECT_EQ(bar(screen), "all cancel ");
    EXPECT_TRUE(cloud->isEditMode());
    EXPECT_EQ(allTitle(screen), L("STRING_BOOKSHELF_SELECT_ALL"));
    TestKit::tap(screen->btnAll());
    EXPECT_TRUE(cloud->selectAll());
    EXPECT_EQ(allTitle(screen), L("STRING_BOOKSHELF_DESELECT_ALL"));
    window->layoutIfNeeded();
    EXPECT_SNAPSHOT(window, "mybooks_cloud_editing");
    auto first = NSIndexPath::indexPathForItem_inSection(0, 0);
    cloud->mainCollectionView()->deselectItemAtIndexPath_animated(first, false);
    cloud->collectionView_didDeselectItemAtIndexPath(cloud->mainCollectionView(), first);
    EXPECT_FALSE(cloud->selectAll());
    EXPECT_EQ(allTitle(screen), L("STRING_BOOKSHELF_SELECT_ALL"));

    // A swipe to the purchased page ends the cloud page's edit mode.
    screen->scrollView()->setContentOffset(CGPointZero);
    screen->scrollViewDidEndDecelerating(screen->scrollView());
    run(0.5);
    EXPECT_TRUE(screen->btnPurchased()->isSelected());
    EXPECT_EQ(bar(screen), "back edit ");
    EXPECT_FALSE(cloud->isEditMode());
    EXPECT_FALSE(cloud->selectAll());
    EXPECT_EQ(cloud->mainCollectionView()->indexPathsForSelectedItems()->count(), 0u);
    // One that settles where it was changes nothing.
    screen->scrollViewDidEndDecelerating(screen->scrollView());
    EXPECT_TRUE(screen->btnPurchased()->isSelected());
    // Half way the indicator is half way.
    screen->scrollView()->setContentOffset(CGPointMake(W / 2, 0));
    EXPECT_EQ(screen->viewIndicator()->frame().origin.x,
              std::round(segW / 4 + (screen->btnPurchased()->frame().size.width - iw) / 2));
    screen->scrollView()->setContentOffset(CGPointZero);

    // A deletion on the cloud page returns the bar to browsing.
    TestKit::tap(screen->btnUpload());
    run(0.5);
    TestKit::tap(screen->btnEdit());
    run(0.5);
    cloud->mainCollectionView()->selectItemAtIndexPath_animated_scrollPosition(first, false,
                                                                                UICollectionViewScrollPositionNone);
    cloud->collectionView_didSelectItemAtIndexPath(cloud->mainCollectionView(), first);
    TestKit::tap(cloud->btnDelete());
    press(1);
    run(1);
    EXPECT_EQ(cloud->books()->count(), 2u);
    EXPECT_EQ(bar(screen), "back edit ");
    EXPECT_FALSE(cloud->isEditMode());
    // The deleted one is back for the next profile.
    seed({"Moby Dick.epub"}, {1762214400000});
    TestKit::tap(screen->btnPurchased());
    run(0.5);
    screen.reset();
    nav.reset();
    window.reset();
    settle();
  }
}

// What the pages tell the container: a sort change leaves edit mode, a
// page's wish for edit mode is the Edit button's, and Edit is looked at
// again each time.
TEST_F(ContainerTest, ThePagesCallsMoveTheBar) {
  passportSignIn();
  purchases();
  auto screen = show("iphone6plus");
  auto purchased = screen->purchasedController();
  ASSERT_EQ(bar(screen), "back edit ");
  screen->userOwnedBooksViewController_sortTypeChanged(purchased, 1);
  EXPECT_EQ(bar(screen), "back edit ") << "browsing: only Edit looked at";
  TestKit::tap(screen->btnEdit());
  run(0.5);
  EXPECT_TRUE(purchased->isEditMode());
  EXPECT_EQ(bar(screen), "all cancel ");
  screen->userOwnedBooksViewController_sortTypeChanged(purchased, 0);
  run(0.5);
  EXPECT_FALSE(purchased->isEditMode());
  EXPECT_EQ(bar(screen), "back edit ");
  screen->userOwnedBooksViewController_editModeChanged(purchased, true);
  run(0.5);
  EXPECT_EQ(bar(screen), "all cancel ");
  screen->userOwnedBooksViewController_editModeChanged(purchased, false);
  run(0.5);
  EXPECT_EQ(bar(screen), "back edit ");
  // On the cloud page the page's own wish works the same way.
  TestKit::tap(screen->btnUpload());
  run(0.5);
  screen->cloudSpaceViewController_editModeChanged(screen->uploadController(), true);
  run(0.5);
  EXPECT_TRUE(screen->uploadController()->isEditMode());
  EXPECT_EQ(bar(screen), "all cancel ");
  TestKit::tap(screen->btnCancel());
  run(0.5);
  EXPECT_FALSE(screen->uploadController()->isEditMode());
  EXPECT_EQ(bar(screen), "back edit ");
  // Signed out, Edit goes at the next look.
  hub()->account()->logoutWithBlock([] {});
  settle();
  screen->userOwnedBooksViewControllerSearchModeChanged(purchased);
  EXPECT_EQ(bar(screen), "back ");
}

TEST_F(ContainerTest, AnEdgeSwipePopsFromEitherPage) {
  passportSignIn();
  for (bool cloudPage : {false, true}) {
    SCOPED_TRACE(cloudPage ? "cloud page" : "purchased page");
    auto screen = show("iphone6plus");
    auto pop = nav->interactivePopGestureRecognizer();
    ASSERT_TRUE(pop);
    EXPECT_EQ(pop->delegate().lock().get(), static_cast<UIGestureRecognizerDelegate*>(screen.get()));
    EXPECT_TRUE(screen->gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer(
        pop, screen->scrollView()->panGestureRecognizer()));
    EXPECT_FALSE(screen->gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer(
        screen->scrollView()->panGestureRecognizer(), pop));
    if (cloudPage) {
      TestKit::tap(screen->btnUpload());
      run(0.5);
    }
    edgeSwipe();
    EXPECT_EQ(nav->viewControllers()->count(), 1u) << "popped";
    EXPECT_NE(pop->delegate().lock().get(), static_cast<UIGestureRecognizerDelegate*>(screen.get()));
    screen.reset();
    nav.reset();
    window.reset();
    settle();
  }
  // The back button pops only while the screen is on top.
  auto screen = show("iphone6plus");
  nav->pushViewController_animated(UIViewController::alloc()->init(), false);
  screen->onBackButtonClick(screen->btnBack());
  run(1);
  EXPECT_EQ(nav->viewControllers()->count(), 3u);
  nav->popViewControllerAnimated(false);
  run(0.5);
  TestKit::tap(screen->btnBack());
  run(1);
  EXPECT_EQ(nav->viewControllers()->count(), 1u);
}

TEST_F(ContainerTest, OnlyTheIPadRelaysOutOnRotation) {
  passportSignIn();
  seed({"a.epub"}, {1});
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    auto screen = show(profile);
    TestKit::tap(screen->btnUpload());
    run(0.5);
    const CGSize before = screen->scrollView()->contentSize();
    const CGSize b = UIScreen::mainScreen()->bounds().size;
    const CGFloat s = std::min(b.width, b.height), l = std::max(b.width, b.height);
    const CGFloat barBottom = CGRectGetMaxY(screen->viewNavBar()->frame());
    // Face up changes nothing anywhere.
    TestKit::rotate(UIDeviceOrientationFaceUp);
    run(0.5);
    EXPECT_EQ(screen->scrollView()->contentSize().width, before.width);
    TestKit::rotate(UIDeviceOrientationLandscapeLeft);
    run(0.5);
    if (std::string(profile) == "ipad") {
      EXPECT_EQ(screen->scrollView()->contentSize().width, 2 * l);
      EXPECT_EQ(screen->scrollView()->contentSize().height, s - barBottom);
      EXPECT_EQ(screen->scrollView()->contentOffset().x, l) << "the cloud page stays in view";
      EXPECT_EQ(screen->uploadController()->view()->frame().origin.x, l);
      EXPECT_EQ(screen->purchasedController()->view()->frame().origin.x, 0);
      TestKit::rotate(UIDeviceOrientationPortrait);
      run(0.5);
      EXPECT_EQ(screen->scrollView()->contentSize().width, 2 * s);
      EXPECT_EQ(screen->scrollView()->contentOffset().x, s);
    } else {
      EXPECT_EQ(screen->scrollView()->contentSize().width, before.width);
      EXPECT_EQ(screen->scrollView()->contentOffset().x, screen->uploadController()->view()->frame().origin.x);
      TestKit::rotate(UIDeviceOrientationPortrait);
      run(0.5);
    }
    screen.reset();
    nav.reset();
    window.reset();
    settle();
  }
}

TEST_F(ContainerTest, SignedOutEditIsHiddenAndTheCloudPageAsksForASignIn) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    auto screen = show(profile);
    EXPECT_TRUE(screen->editDisable());
    EXPECT_EQ(bar(screen), "back ");
    TestKit::tap(screen->btnUpload());
    run(1);
    EXPECT_EQ(bar(screen), "back ");
    EXPECT_EQ(screen->uploadController()->fetchStatus(), 5);
    EXPECT_TRUE(screen->uploadController()->cloudSpaceToolbarView()->isHidden());
    window->layoutIfNeeded();
    EXPECT_SNAPSHOT(window, "mybooks_cloud_signed_out");
    screen.reset();
    nav.reset();
    window.reset();
    settle();
  }
}

TEST_F(ContainerTest, AnEmptyCloudSpace) {
  passportSignIn();
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    auto screen = show(profile);
    TestKit::tap(screen->btnUpload());
    run(1);
    EXPECT_EQ(screen->uploadController()->fetchStatus(), 2);
    EXPECT_EQ(bar(screen), "back edit ") << "the cloud page can always edit";
    window->layoutIfNeeded();
    EXPECT_SNAPSHOT(window, "mybooks_cloud_empty");
    screen.reset();
    nav.reset();
    window.reset();
    settle();
  }
}

}  // namespace
}  // namespace mybooks_test
