// Selection, hit tests, the bookmark pull, temporary highlights and digests
// on the reading view, over a book of word grids.
#include <gtest/gtest.h>

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Reader/View/ReadingViewMarksTestUtil.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace {

using TestKit::advance;

class MarksTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(nsstr(SORVEL_APP_BUNDLE));
    ReadingPanel::setPageFactory([](const Ref<ReadingPanel>&) -> Ref<ReadingPanelPage> { return MarksPage::new_(); });
    ReadingView::selectEdgeLatch() = false;
    book = TextBook::new_();
    book->count = 12;
    book->setting = BookSetting::alloc()->initWithBookID_format("b"_ns, 3);
    book->setting->setReadingMode(1);
    book->setting->setHorizontalFlip(true);
  }
  void TearDown() override {
    if (observer) NSNotificationCenter::defaultCenter()->removeObserver(observer);
    ReadingPanel::setPageFactory(nullptr);
    if (view) view->removeFromSuperview();
    view = nullptr;
    UITestCase::TearDown();
  }
  // The reading view on screen at page n, on the page view controller
  // (one page, or a spread of two on a tablet held sideways).
  void make(bool spread = false, int64_t n = 3) {
    const CGSize screen = TestKit::currentProfile().screen;
    const CGSize size = spread ? CGSizeMake(screen.height, screen.width) : screen;
    size_ = size;
    book->aspect = spread ? (size.width / 2) / size.height : size.width / size.height;
    window = TestKit::makeKeyWindow();
    view = ReadingView::alloc()->initWithFrame_delegate_dataSourceDelegate_fictionDatasource(
        CGRectMake(0, 0, size.width, size.height), std::static_pointer_cast<ReadingViewDelegate>(book),
        std::static_pointer_cast<ReadingViewDataSourceDelegate>(book), {});
    window->addSubview(view);
    view->setPageViewDoubleColumn(spread);
    show(n);
    turns = 0;
    if (observer) NSNotificationCenter::defaultCenter()->removeObserver(observer);
    observer = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        NSString::stringWithUTF8String(kReadingViewChangeIndexNotification), nullptr, nullptr,
        [this](const Ref<NSNotification>&) { ++turns; });
  }
  void show(int64_t n) {
    view->reloadDataAtPageNumber_isAsync(book->page(n), false);
    TestKit::runUntilIdle();
  }
  int64_t current() const { return FakeBook::number(view->curReadingIndex()); }
  // A point of word (line, word) on the left page (or the right page of a
  // spread), in view coordinates.
  CGPoint word(int l, int w, bool right = false) const {
    CGRect r = TextBook::wordRect(l, w);
    return view->convertPoint_fromPageAtLeft(CGPointMake(r.origin.x + 10, r.origin.y + 10), !right);
  }
  Ref<MarksPage> page(const Ref<ReadingPanel>& panel) const { return std::static_pointer_cast<MarksPage>(panel->firstPage()); }
  std::string selected() {
    auto s = view->selectString();
    return s ? s->utf8() : "(nil)";
  }
  Ref<TextBook> book;
  Ref<ReadingView> view;
  Ref<UIWindow> window;
  CGSize size_{};
  id observer;
  int turns = 0;
};

// ------------------------------------------------------------- selection

TEST_F(MarksTest, PressSelectsAWordAndWhiteSpaceNothing) {
  make();
  view->selectByPoint(word(2, 1));
  EXPECT_TRUE(view->isSelectString());
  EXPECT_EQ(selected(), "p3l2w1");
  ASSERT_EQ(view->selectRectViews().size(), 1u);
  const CGRect r = view->selectRectViews()[0]->frame();
  EXPECT_EQ(view->beginSign()->superview(), view);
  EXPECT_DOUBLE_EQ(view->beginSign()->frame().origin.x, r.origin.x - 2);
  EXPECT_DOUBLE_EQ(view->beginSign()->frame().size.width, 4);
  EXPECT_DOUBLE_EQ(view->selectEndPoint().x, r.origin.x + r.size.width);
  EXPECT_FALSE(view->curPanel()->isUserInteractionEnabled()) << "the panel's gestures stay quiet";

  view->selectByPoint(CGPointMake(45, 30));  // above the first line
  EXPECT_FALSE(view->isSelectString());
  EXPECT_TRUE(view->selectRectViews().empty());
  EXPECT_EQ(view->beginSign()->superview(), nullptr);
  const CGRect none = view->selectRect();
  EXPECT_EQ(none.size.width, 1);
  EXPECT_EQ(none.origin.x, std::trunc(view->center().x));
  EXPECT_TRUE(view->curPanel()->isUserInteractionEnabled());
}

TEST_F(MarksTest, DragGrowsOverLinesAndHandlesFindTheirEnds) {
  make();
  view->selectByPoint(word(1, 3));
  view->selectByHoldPoint_movePoint(word(1, 3), word(3, 1));
  EXPECT_EQ(view->selectRectViews().size(), 3u);
  EXPECT_EQ(selected(), "p3l1w3 p3l1w4 p3l2w0 p3l2w1 p3l2w2 p3l2w3 p3l2w4 p3l3w0 p3l3w1");
  EXPECT_EQ(view->selectBeginPos().paraIndex, 3 * 15 + 1);
  EXPECT_EQ(view->selectEndPos().paraIndex, 3 * 15 + 3);
  // Views are reused: a shorter result drops the rest.
  view->selectByHoldPoint_movePoint(word(1, 3), word(1, 4));
  EXPECT_EQ(view->selectRectViews().size(), 1u);
  EXPECT_TRUE(view->pointIsInBeginSelectView(view->selectBeginPoint()));
  EXPECT_TRUE(view->pointIsInEndSelectView(view->selectEndPoint()));
  EXPECT_FALSE(view->pointIsInEndSelectView(CGPointMake(view->selectEndPoint().x + 80, view->selectEndPoint().y)));
  // The end handle's zone reaches 20 pt further down in horizontal writing.
  const CGRect e = view->endSign()->frame();
  EXPECT_TRUE(view->pointIsInEndSelectView(CGPointMake(e.origin.x, e.origin.y + e.size.height + 39)));
  EXPECT_FALSE(view->pointIsInBeginSelectView(CGPointMake(e.origin.x, e.origin.y + e.size.height + 39)));
  EXPECT_TRUE(view->selectTextContainsPoint(word(1, 4)));
  // A digest-style drag hides the handles.
  view->selectByHoldPoint_movePoint_withDigestStyle(word(1, 3), word(2, 0), true);
  EXPECT_TRUE(view->beginSign()->isHidden());
  EXPECT_EQ(view->selectRectViews().size(), 2u);
}

// A drag from the left page of a spread to the right one is one record.
TEST_F(MarksTest, SpreadDragJoinsBothPagesWithOrWithoutABreak) {
  TestKit::useProfile("ipad");
  for (bool continued : {true, false}) {
    SCOPED_TRACE(continued ? "paragraph goes on" : "new paragraph");
    book->continued = continued;
    make(true, 4);
    auto data = view->getSelectRectArrWithBeginPoint_andEndPoint_strictMode(word(14, 3), word(0, 1, true), true);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->textRects()->count(), 2u);
    const std::string text = data->content()->utf8();
    EXPECT_EQ(text, continued ? "p4l14w3 p4l14w4p5l0w0 p5l0w1" : "p4l14w3 p4l14w4\np5l0w0 p5l0w1");
    CGRect second = std::dynamic_pointer_cast<NSValue>(data->textRects()->objectAtIndex(1))->CGRectValue();
    EXPECT_GT(second.origin.x, size_.width / 2) << "the right page's part stays on the right";
    view->selectByPoint(word(14, 3));
    view->selectByHoldPoint_movePoint(word(14, 3), word(0, 1, true));
    EXPECT_EQ(view->selectRectViews().size(), 2u);
    EXPECT_EQ(selected(), text);
    view->removeFromSuperview();
  }
}

// Held past the last line in the forward edge zone, the finger carries the
// selection onto the next page after one second; and back again.
TEST_F(MarksTest, EdgeHoldTurnsAfterOneSecondBackAndForth) {
  make();
  const CGPoint hold = word(13, 2);
  view->selectByPoint(hold);
  view->selectByHoldPoint_movePoint(hold, word(14, 4));
  const CGPoint past = CGPointMake(size_.width - 20, 500);
  view->selectByHoldPoint_movePoint(hold, past);
  EXPECT_TRUE(view->hasSelectHoldPointTimer());
  advance(0.9);
  view->selectByHoldPoint_movePoint(hold, CGPointMake(size_.width - 22, 505));  // still there: no change
  EXPECT_EQ(turns, 0);
  advance(0.2);
  EXPECT_EQ(turns, 1);
  EXPECT_EQ(view->selectPageState(), ReadingView::kSelectNext);
  EXPECT_EQ(current(), 4);
  EXPECT_EQ(view->selectBeginPos().paraIndex, 3 * 15 + 13) << "the start stays on the first page";
  EXPECT_EQ(selected(), "p3l13w2 p3l13w3 p3l13w4 p3l14w0 p3l14w1 p3l14w2 p3l14w3 p3l14w4\np4l0w0 p4l0w1 p4l0w2 p4l0w3 p4l0w4 p4l1w0 p4l1w1 p4l1w2 p4l1w3 p4l1w4 p4l2w0 p4l2w1 p4l2w2 p4l2w3 p4l2w4 p4l3w0 p4l3w1 p4l3w2 p4l3w3 p4l3w4 p4l4w0 p4l4w1 p4l4w2 p4l4w3 p4l4w4 p4l5w0 p4l5w1 p4l5w2 p4l5w3 p4l5w4 p4l6w0 p4l6w1 p4l6w2 p4l6w3 p4l6w4 p4l7w0 p4l7w1 p4l7w2 p4l7w3 p4l7w4 p4l8w0 p4l8w1 p4l8w2 p4l8w3 p4l8w4 p4l9w0 p4l9w1 p4l9w2 p4l9w3 p4l9w4 p4l10w0 p4l10w1 p4l10w2 p4l10w3 p4l10w4 p4l11w0 p4l11w1 p4l11w2 p4l11w3 p4l11w4 p4l12w0 p4l12w1 p4l12w2 p4l12w3 p4l12w4 p4l13w0 p4l13w1 p4l13w2 p4l13w3 p4l13w4 p4l14w0 p4l14w1 p4l14w2 p4l14w3 p4l14w4");
  EXPECT_FALSE(view->pointIsInBeginSelectView(view->selectBeginPoint())) << "no begin handle on the next page";
  // On the new page, a short drag keeps the part from the start corner.
  view->selectByHoldPoint_movePoint(hold, word(0, 2));
  EXPECT_EQ(selected(), "p3l13w2 p3l13w3 p3l13w4 p3l14w0 p3l14w1 p3l14w2 p3l14w3 p3l14w4\np4l0w0 p4l0w1 p4l0w2");
  EXPECT_EQ(view->nextSelectRectViews().size(), 1u);

  // Back before the first text: the return after one second.
  view->selectByHoldPoint_movePoint(hold, CGPointMake(10, 30));
  advance(1.1);
  EXPECT_EQ(turns, 2);
  EXPECT_EQ(view->selectPageState(), ReadingView::kSelectMain);
  EXPECT_EQ(current(), 3);
  EXPECT_TRUE(view->nextSelectRectViews().empty());

  // The latch keeps the edges quiet until the finger leaves them well.
  view->selectByHoldPoint_movePoint(hold, past);
  EXPECT_FALSE(view->hasSelectHoldPointTimer());
  view->selectByHoldPoint_movePoint(hold, word(14, 0));  // still within 10 pt of the zone
  view->selectByHoldPoint_movePoint(hold, past);
  EXPECT_FALSE(view->hasSelectHoldPointTimer());
  view->selectByHoldPoint_movePoint(hold, word(14, 2));
  view->selectByHoldPoint_movePoint(hold, past);
  EXPECT_TRUE(view->hasSelectHoldPointTimer());
  advance(1.1);
  EXPECT_EQ(turns, 3);
  EXPECT_EQ(view->selectPageState(), ReadingView::kSelectNext);
  EXPECT_FALSE(view->nextSelectRectViews().empty()) << "the next part shows again";
}

TEST_F(MarksTest, LeavingTheZoneFirstCancelsAndFixedPagesNeverStart) {
  make();
  const CGPoint hold = word(13, 2);
  view->selectByPoint(hold);
  view->selectByHoldPoint_movePoint(hold, CGPointMake(size_.width - 20, 500));
  EXPECT_TRUE(view->hasSelectHoldPointTimer());
  view->selectByHoldPoint_movePoint(hold, word(14, 1));
  EXPECT_FALSE(view->hasSelectHoldPointTimer());
  advance(2);
  EXPECT_EQ(turns, 0);
  EXPECT_EQ(view->selectPageState(), ReadingView::kSelectMain);

  book->setting->setReadingMode(2);
  EXPECT_FALSE(view->allowMultiPageSelection());
  view->selectByHoldPoint_movePoint(hold, CGPointMake(size_.width - 20, 500));
  EXPECT_FALSE(view->hasSelectHoldPointTimer());
  advance(2);
  EXPECT_EQ(turns, 0);
}

// -------------------------------------------------------------- hit tests

class ImageViewer : public UIView, public ReadingPageImageBrowser {
  NS_CLASS(ImageViewer, UIView)
 public:
  CGRect active = CGRectZero;
  CGRect getInteractiveRect() const override { return active; }
  CGRect browserClipBox() override { return CGRectMake(1, 2, 3, 4); }
  uint64_t imageModelObjType() override { return 20; }
};

class CodeViewer : public UIView, public ReadingPageCodeBrowser {
  NS_CLASS(CodeViewer, UIView)
 public:
  bool marker = true;
  CGRect triggerRect() override { return CGRectMake(0, 0, 30, 30); }
  void showMarker() override { marker = true; }
  void hideMarker() override { marker = false; }
};

Ref<DigestModel> digestWithNote(const char* note, int64_t para) {
  auto d = DigestModel::new_();
  d->setStart(RefContent::refContentWithBookWrapper_flowPos(nullptr, QVFlowPositionMake(0, para, 0)));
  d->setEnd(RefContent::refContentWithBookWrapper_flowPos(nullptr, QVFlowPositionMake(0, para, 4)));
  if (note) d->setNotes(nsstr(note));
  return d;
}

TEST_F(MarksTest, HitTestAnswersInOrder) {
  make();
  auto p = page(view->curPanel());
  auto image = std::static_pointer_cast<ImageViewer>(ImageViewer::alloc()->initWithFrame(CGRectMake(20, 40, 100, 100)));
  image->active = CGRectMake(0, 0, 100, 50);  // the top half reacts
  p->imageBrowsers()->addObject(image);
  p->addSubview(image);
  auto video = UIView::alloc()->initWithFrame(CGRectMake(200, 40, 100, 60));
  p->videoBrowsers()->addObject(video);
  auto audio = UIView::alloc()->initWithFrame(CGRectMake(200, 150, 12, 12));
  p->audioBrowsers()->addObject(audio);
  auto code = std::static_pointer_cast<CodeViewer>(CodeViewer::alloc()->initWithFrame(CGRectMake(20, 300, 200, 80)));
  p->codeBrowsers()->addObject(code);
  p->addSubview(code);
  book->footnoteBox = CGRectMake(60, 110, 20, 20);  // under the image's lower half
  auto noted = digestWithNote("a note", 3 * 15 + 12);
  p->addDigestViewByDigestModel_andRect_andIsLastRect(noted, CGRectMake(20, 400, 290, 20), true);
  book->footnoteBox = CGRectMake(60, 110, 20, 20);

  struct Case {
    const char* name;
    CGPoint point;
    uint64_t type;
  };
  auto icon = QVResourceObjects::imageForName("v3_yuedu_pizhu"_ns);
  ASSERT_TRUE(icon);
  const CGPoint nearIcon = CGPointMake(20 + 290 - icon->size().width / 2 - 25, 410);
  const Case cases[] = {
      {"interactive image", CGPointMake(40, 60), 20},
      {"image off its active part hides the footnote", CGPointMake(70, 120), QVEHitTestObjectInfo::kNoObject},
      {"video", CGPointMake(250, 70), 5},
      {"audio inside", CGPointMake(205, 155), 6},
      {"audio 9 pt beside", CGPointMake(200 - 9, 156), 6},
      {"audio 10 pt beside", CGPointMake(200 - 10, 156), QVEHitTestObjectInfo::kNoObject},
      {"code block trigger", CGPointMake(30, 310), 19},
      {"code block off its trigger", CGPointMake(150, 350), QVEHitTestObjectInfo::kNoObject},
      {"near the note icon", nearIcon, 11},
      {"digest elsewhere", CGPointMake(40, 410), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadingIndex index{};
    auto r = view->hitTest_readingIndex(c.point, &index);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->objType(), c.type);
    EXPECT_EQ(FakeBook::number(index), 3);
  }
  // The footnote answers where no viewer lies over it.
  book->footnoteBox = CGRectMake(250, 500, 20, 20);
  EXPECT_EQ(view->hitTestObject(CGPointMake(255, 505))->objType(), 8u);
  auto r = view->hitTestObject(CGPointMake(40, 60));
  EXPECT_EQ(r->otherPoint(), image);
  EXPECT_EQ(r->clipBox().size.width, 3);
  auto noteHit = view->hitTestObject(nearIcon);
  EXPECT_EQ(noteHit->otherPoint(), noted);
  EXPECT_DOUBLE_EQ(noteHit->boundingBox().size.width, icon->size().width);

  view->setShowCurrentCodeMarkers(false);
  EXPECT_FALSE(code->marker);
  view->setShowCurrentCodeMarkers(true);
  EXPECT_TRUE(code->marker);
}

// ---------------------------------------------------------- bookmark pull

TEST_F(MarksTest, BookmarkPull) {
  make();
  auto panel = view->curRightReadingPanel();
  auto tipText = [&] {
    auto tip = view->bookmarkTipView();
    auto label = std::dynamic_pointer_cast<UILabel>(tip->subviewList().front());
    return label && label->text() ? label->text()->utf8() : std::string();
  };
  auto key = [](const char* k) { return NSLocalizedString(nsstr(k), ""_ns)->utf8(); };
  // 30 pt: nothing changes.
  view->dragPanelBegin();
  view->dragPanelMove(30);
  EXPECT_EQ(tipText(), key("STRING_READING_BOOKMARK_DRAG_TO_ADD"));
  EXPECT_DOUBLE_EQ(panel->frame().origin.y, 30);
  view->dragPanelEnd(30);
  advance(0.4);
  EXPECT_FALSE(panel->marked());
  EXPECT_EQ(book->bookmarkEdits, 0);
  EXPECT_DOUBLE_EQ(panel->frame().origin.y, 0);
  // 40 pt: the tip says release to add; releasing marks and slides back.
  view->dragPanelBegin();
  view->dragPanelMove(40);
  EXPECT_EQ(tipText(), key("STRING_READING_BOOKMARK_RELEASE_TO_ADD"));
  view->dragPanelEnd(40);
  EXPECT_TRUE(panel->marked());
  EXPECT_EQ(book->bookmarkEdits, 1);
  EXPECT_TRUE(book->lastMarked);
  advance(0.15);
  EXPECT_FALSE(view->bookmarkTipView()->isHidden()) << "sliding back for 0.3 s";
  advance(0.2);
  EXPECT_DOUBLE_EQ(panel->frame().origin.y, 0);
  EXPECT_TRUE(view->bookmarkTipView()->isHidden());

  // The book end of a book with its own last page never changes.
  book->customLastPage = true;
  show(book->count - 1);
  auto end = view->curRightReadingPanel();
  view->dragPanelBegin();
  view->dragPanelMove(60);
  view->dragPanelEnd(60);
  EXPECT_FALSE(end->marked());
  EXPECT_EQ(book->bookmarkEdits, 1);
}

TEST_F(MarksTest, FixedPagesIgnoreThePullButTheButtonFlips) {
  book->setting->setReadingMode(2);
  make();
  view->reloadDataAtPageNumber_isAsync(book->page(3), false);
  auto panel = view->curRightReadingPanel();
  ASSERT_TRUE(panel);
  const double y = panel->frame().origin.y;
  view->dragPanelMove(50);
  EXPECT_DOUBLE_EQ(panel->frame().origin.y, y);
  view->dragPanelEnd(30);
  EXPECT_FALSE(panel->marked());
  view->dragPanelEnd(37);
  EXPECT_TRUE(panel->marked());
  EXPECT_EQ(book->bookmarkEdits, 1);
}

// ----------------------------------------------------- highlights, digests

TEST_F(MarksTest, TemporaryHighlightStyles) {
  make();
  auto p = page(view->curPanel());
  book->rangePage = 3;
  book->rangeRects = {CGRectMake(10.6, 20.2, 30.9, 12.5), CGRectMake(20, 50, 100, 20)};
  view->highLightWithBeginPos_endPos_makeVisible(QVFlowPositionMake(0, 1, 0), QVFlowPositionMake(0, 2, 0), false);
  EXPECT_TRUE(view->isHighLightString());
  EXPECT_TRUE(view->isHighLightStringOnCurrentPage());
  std::vector<CGRect> frames;
  for (auto& v : p->subviewList())
    if (v->tag() == ReadingView::kHighLightViewTag) frames.push_back(v->frame());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].origin.x, 9);
  EXPECT_EQ(frames[0].origin.y, 19);
  EXPECT_EQ(frames[0].size.width, 32);
  EXPECT_EQ(frames[0].size.height, 14);

  // Style 1: the page's image of the range, in place.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(40, 10), false, 1);
  book->rangeImage = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  book->rangeImageAt = CGPointMake(33, 44);
  view->highLightWithBeginPos_endPos_makeVisible_style(QVFlowPositionMake(0, 1, 0), QVFlowPositionMake(0, 2, 0), false, 1);
  std::vector<Ref<UIView>> tagged;
  for (auto& v : p->subviewList())
    if (v->tag() == ReadingView::kHighLightViewTag) tagged.push_back(v);
  ASSERT_EQ(tagged.size(), 1u) << "the last highlight went first";
  EXPECT_TRUE(std::dynamic_pointer_cast<UIImageView>(tagged[0]));
  EXPECT_EQ(tagged[0]->frame().origin.x, 33);

  // Off the current pages: nothing drawn, no highlight.
  book->rangePage = 9;
  view->highLightWithBeginPos_endPos(QVFlowPositionMake(0, 1, 0), QVFlowPositionMake(0, 2, 0));
  EXPECT_FALSE(view->isHighLightString());
  EXPECT_FALSE(view->isHighLightStringOnCurrentPage());
  book->rangePage = 3;
  view->highLightWithBeginPos_endPos_makeVisible(QVFlowPositionMake(0, 1, 0), QVFlowPositionMake(0, 2, 0), false);
  view->highLightNothing();
  EXPECT_FALSE(view->isHighLightString());
  for (auto& v : p->subviewList()) EXPECT_NE(v->tag(), ReadingView::kHighLightViewTag);
  EXPECT_EQ(view->highLightBeginPos().paraIndex, 1) << "the passage stays for a redraw";
}

TEST_F(MarksTest, DigestsFollowAddUpdateRemove) {
  make();
  auto p = page(view->curPanel());
  auto digest = digestWithNote(nullptr, 3 * 15 + 2);
  book->digestPage = 3;
  book->digests->addObject(digest);
  book->rangePage = 3;
  book->rangeRects = {CGRectMake(20, 100, 290, 20), CGRectMake(20, 130, 290, 20), CGRectMake(20, 160, 100, 20)};
  view->loadDigestAndNotes(p);
  ASSERT_EQ(p->digestViews()->count(), 3u);
  auto line = [&](NSUInteger i) { return p->digestViews()->objectAtIndexAs<MarkLine>(i); };
  EXPECT_FALSE(line(0)->last);
  EXPECT_TRUE(line(2)->last);
  const CGRect box = view->getRectByDigestModel(digest);
  EXPECT_DOUBLE_EQ(box.size.height, 80);

  view->addDigestModel(digest);  // already shown
  EXPECT_EQ(p->digestViews()->count(), 3u);
  auto center = NSNotificationCenter::defaultCenter();
  book->rangeRects = {CGRectMake(20, 100, 290, 20)};
  center->postNotificationName_object("sorvel_notify_digest_update"_ns, digest);
  EXPECT_EQ(p->digestViews()->count(), 1u) << "updated: drawn again from its new range";
  center->postNotificationName_object("sorvel_notify_digest_remove"_ns, digest);
  EXPECT_EQ(p->digestViews()->count(), 0u);
  const CGRect none = view->getRectByDigestModel(digest);
  EXPECT_EQ(none.origin.x, size_.width);
  EXPECT_EQ(none.size.width, -size_.width);
  center->postNotificationName_object("sorvel_notify_digest_add"_ns, digest);
  EXPECT_EQ(p->digestViews()->count(), 1u);
}

TEST_F(MarksTest, FadeOutTempViewPostsOnlyWithAPanel) {
  make();
  int posts = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      "ReadingViewFadeInNotification"_ns, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++posts; });
  view->fadeOutTempView();
  EXPECT_EQ(posts, 0);
  auto temp = ReadingPanel::alloc()->initWithFrame_bookSetting(CGRectMake(0, 0, 100, 100), book->setting);
  temp->setFadeStyle(2);
  view->addSubview(temp);
  view->setTempPanel(temp);
  view->fadeOutTempView();
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(view->tempPanel(), nullptr);
  advance(0.3);
  EXPECT_EQ(temp->superview(), view) << "a style-2 fade takes 0.5 s";
  advance(0.3);
  EXPECT_EQ(temp->superview(), nullptr);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

}  // namespace

namespace {

// The image viewers' data source finds the element again by the model's
// place; a page that has no such element answers nothing.
class ElementBook : public TextBook {
  NS_CLASS(ElementBook, TextBook)
 public:
  std::vector<std::pair<int64_t, int64_t>> asked;
  id readingView_galleryForIndex_andElementIndex(V, I i, int64_t e) override {
    asked.emplace_back(number(i), e);
    return nullptr;
  }
  id readingView_getMultiCalloutForIndex_andElementIndex(V, I i, int64_t e) override {
    asked.emplace_back(number(i), e);
    return nullptr;
  }
};

TEST_F(MarksTest, ImageModelQuestionsWithoutAnElementAnswerNothing) {
  auto elements = ElementBook::new_();
  elements->setting = book->setting;
  book = elements;
  make();
  auto model = QVReadingImageModel::new_();
  model->setReadingIndex(book->page(3));
  model->setElementIndex(2);
  EXPECT_FALSE(view->getBaseImageInfo(model));
  EXPECT_FALSE(view->readingImageModel_getImageInfoByIndex(model, 0));
  auto info = view->readingImageModel_getCalloutBasicInfo(model, 1);
  ASSERT_TRUE(info) << "a record of zeros";
  EXPECT_EQ(view->getCurrentCellIndex(model), 0);
  view->readingImageModel_setCurrentCellIndex(model, 3);
  EXPECT_FALSE(view->readingImageModel_hitTestTextByPoint(model, CGPointMake(1, 1)));
  EXPECT_FALSE(view->readingImageModel_hitTestLinkWithPoint(model, CGPointMake(1, 1)));
  ASSERT_FALSE(elements->asked.empty());
  for (auto& [page, element] : elements->asked) {
    EXPECT_EQ(page, 3);
    EXPECT_EQ(element, 2);
  }
}

}  // namespace
