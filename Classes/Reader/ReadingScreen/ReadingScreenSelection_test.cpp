// Selection on moby-dick through the reading screen itself (its answers to
// the reading view, not a stand-in): a long press, and a handle held past
// the page's last line that carries the selection onto the next page.
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Reader/ReadingScreen/Tests/ReaderScreenTestCase.h"
#include "Classes/Reader/View/Header/ReadingView.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }

class ReaderSelectionTest : public reading_screen_test::ReaderScreenTestCase {
 protected:
  ReaderSelectionTest() : ReaderScreenTestCase("reader-selection") {}
  // Opens moby-dick at the page that starts chapter 1's text, its pages
  // inside the user's margins as the app lays them.
  bool open() {
    TestKit::useProfile("iphone6plus");
    QVEBridgeServices services;
    services.readingEdgeInsets = [] {
      const UIEdgeInsets m = QVReadingSettingsHooks::readingEdgeInsets();
      const double k = UIScreen::mainScreen()->scale();
      return UIEdgeInsetsMake(m.top * k, m.left * k, m.bottom * k, m.right * k);
    };
    QVEBridgeServices::install(std::move(services));
    if (!show("epub/moby-dick.epub")) return false;
    page = pageWith("Call me Ishmael");
    if (page.type == 0) return false;
    screen->jumpToPage(page);
    TestKit::runUntilIdle();
    return true;
  }
  // Drives the screen's handle drag with a recogniser on the reading view.
  void began(CGPoint at) {
    g = pan();
    TestKit::simulate(g, UIGestureRecognizerStateBegan, toWindow(at));
    screen->selectPan(g);
  }
  void moved(CGPoint to) {
    TestKit::simulate(g, UIGestureRecognizerStateChanged, toWindow(to));
    screen->selectPan(g);
  }
  void ended(CGPoint at) {
    TestKit::simulate(g, UIGestureRecognizerStateEnded, toWindow(at));
    screen->selectPan(g);
  }
  // A word on the page's last line selected; the end handle in the view.
  CGPoint selectOnLastLine(CGRect* last) {
    auto view = screen->readingView();
    CGRect f;
    view->getFirstRect_lastRect(&f, last);
    view->selectByPoint(CGPointMake(last->origin.x + 12, CGRectGetMidY(*last)));
    view->selectEnd();
    return view->curPanel()->convertPoint_toView(view->selectEndPoint(), view);
  }
  void TearDown() override {
    close();
    QVEBridgeServices::install({});
    ReaderScreenTestCase::TearDown();
  }
  ReadingIndex page{};
  Ref<UIPanGestureRecognizer> g;
};

TEST_F(ReaderSelectionTest, ALongPressSelectsAWordAndWhiteSpaceNothing) {
  if (!open()) GTEST_SKIP() << "corpus absent";
  auto view = screen->readingView();
  auto word = rectsOf("Ishmael", 2, 3);
  ASSERT_FALSE(word.empty());
  TestKit::longPress(toWindow(CGPointMake(CGRectGetMidX(word[0]), CGRectGetMidY(word[0]))));
  TestKit::advance(0.5);
  ASSERT_TRUE(view->isSelectString());
  EXPECT_EQ(S(view->selectString()).substr(0, 7), "Ishmael");
  EXPECT_EQ(S(view->selectString()).find(' '), std::string::npos);
  screen->clearAll();
  TestKit::runUntilIdle();
  ASSERT_FALSE(view->isSelectString());

  // Below the page's last line there is no word.
  CGRect f, l;
  view->getFirstRect_lastRect(&f, &l);
  const double below = (CGRectGetMaxY(l) + view->bounds().size.height) / 2;
  TestKit::longPress(toWindow(CGPointMake(view->bounds().size.width / 2, below)));
  TestKit::advance(0.5);
  EXPECT_FALSE(view->isSelectString()) << S(view->selectString());
}

TEST_F(ReaderSelectionTest, AHandleHeldPastTheLastLineTurnsAndJoinsBothParts) {
  if (!open()) GTEST_SKIP() << "corpus absent";
  auto view = screen->readingView();
  const ReadingIndex first = view->curReadingIndex();
  CGRect last{};
  const CGPoint handle = selectOnLastLine(&last);
  ASSERT_TRUE(view->isSelectString());
  const std::string word = S(view->selectString());
  ASSERT_FALSE(word.empty());
  const double W = view->bounds().size.width;
  ASSERT_GT(W - 4, CGRectGetMaxX(last)) << "the last line reaches the page edge";
  const CGPoint edge = CGPointMake(W - 4, CGRectGetMaxY(last) - 2);

  // In the zone and back out before a second: nothing turns.
  began(handle);
  moved(edge);
  TestKit::advance(0.5);
  moved(CGPointMake(W / 2, CGRectGetMidY(last)));
  TestKit::advance(1.0);
  EXPECT_EQ(view->curReadingIndex().pageNum, first.pageNum);
  EXPECT_EQ(view->selectPageState(), ReadingView::kSelectMain);

  // Held there: after 1.0 s the next page, the selection's start kept.
  const QVFlowPosition begin = view->selectBeginPos();
  moved(edge);
  TestKit::advance(0.9);
  EXPECT_EQ(view->curReadingIndex().pageNum, first.pageNum) << "not before a second";
  TestKit::advance(0.2);
  TestKit::runUntilIdle();
  EXPECT_EQ(view->selectPageState(), ReadingView::kSelectNext);
  EXPECT_NE(view->curReadingIndex().pageNum, first.pageNum);
  EXPECT_EQ(view->selectBeginPos().chapterIndex, begin.chapterIndex);
  EXPECT_EQ(view->selectBeginPos().paraIndex, begin.paraIndex);
  EXPECT_EQ(view->selectBeginPos().atomIndex, begin.atomIndex);

  // On the new page down to its second line: both parts in one string.
  CGRect f2, l2;
  view->getFirstRect_lastRect(&f2, &l2);
  const CGPoint onNext = CGPointMake(W / 2, CGRectGetMaxY(f2) + f2.size.height / 2 + 2);
  moved(onNext);
  const std::string joined = S(view->selectString());
  EXPECT_EQ(joined.rfind(word.substr(0, 3), 0), 0u) << joined;
  EXPECT_GT(joined.size(), word.size() + 20) << joined;

  // Back before the new page's first line: after a second the first page again.
  const CGPoint back = CGPointMake(4, f2.origin.y + 2);
  moved(back);
  TestKit::advance(1.1);
  TestKit::runUntilIdle();
  EXPECT_EQ(view->selectPageState(), ReadingView::kSelectMain);
  EXPECT_EQ(view->curReadingIndex().pageNum, first.pageNum);
  ended(back);
  TestKit::runUntilIdle();
  EXPECT_TRUE(view->isSelectString());
}

}  // namespace
