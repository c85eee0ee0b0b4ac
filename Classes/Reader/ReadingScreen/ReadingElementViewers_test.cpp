// The viewers a reading screen places over a test-made page that holds two
// image blocks, a gallery, a GIF, an interactive image, code, video and
// audio, and over the spread that follows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/TestSupport/Reader/Header/ElementBook.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ImageBrowser/Header/QVGifBrowser.h"
#include "Classes/EngineBridge/Header/QVEPageIteratorWrappers.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/Viewer/Media/Header/QVAudioBrowser.h"
#include "Classes/Reader/Viewer/Media/Header/QVCodeBrowser.h"
#include "Classes/Reader/Viewer/Media/Header/QVVideoBrowser.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Reader/View/Header/ReadingPageElements.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Reader/ReadingPage/Header/ReadingPage.h"
#include "Classes/Reader/Viewer/Browsers/Header/QVImageBlockBrowser.h"
#include "Classes/Reader/Viewer/Browsers/Header/QVImageGalleryBrowser.h"
#include "Classes/Reader/Viewer/Browsers/Header/QVImageSpreadBrowser.h"
#include "Classes/Reader/Viewer/Header/QVGalleryTitleView.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;

namespace {

class ElementViewersTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(reading_screen_test::kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    // The phone, as the other screen tests here: pictures the app caches
    // by name are drawn at its scale.
    TestKit::useProfile("iphone6plus");
    ASSERT_TRUE(reading_screen_test::startReadingDevice("element-viewers", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR,
                                                        &root_, &hub));
    engine_ = true;
  }
  void TearDown() override {
    // Running GIFs would go on ticking on the clock of the tests after.
    if (view) view->gifStopAnimating();
    TestKit::runUntilIdle();
    if (view && !nav) view->removeFromSuperview();
    view = nullptr;
    if (nav) window->setRootViewController(nullptr);
    nav = nullptr;
    window = nullptr;
    if (screen) screen->onClose();
    screen = nullptr;
    TestKit::runUntilIdle();
    if (engine_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    ReadingElementViewers::reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  bool open() {
    const std::string path = (root_ / "elements.epub").string();
    if (!element_book::writeBook(path)) return false;
    auto book = hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(path)), false);
    if (!book) return false;
    screen = ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(nullptr, book->bookID(),
                                                                                         nullptr, nullptr);
    if (!screen) return false;
    auto ds = screen->readingDataSource();
    const double px = UIScreen::mainScreen()->scale();
    const CGSize size = CGSizeMake(414, 736);
    ds->layoutWithFontSize_andRect(12 * px, CGRectMake(0, 0, size.width * px, size.height * px));
    if (ds->pageBreaker()) ds->pageBreaker()->waitUntilIdle();
    view = ReadingView::alloc()->initWithFrame_delegate_dataSourceDelegate_fictionDatasource(
        CGRectMake(0, 0, size.width, size.height), std::static_pointer_cast<ReadingViewDelegate>(screen),
        std::static_pointer_cast<ReadingViewDataSourceDelegate>(screen), {});
    screen->setReadingView(view);
    window = TestKit::makeKeyWindow();
    window->addSubview(view);
    return true;
  }
  // As the shell opens it: the screen in its navigation, the first page shown.
  bool show() {
    const std::string path = (root_ / "elements.epub").string();
    if (!element_book::writeBook(path)) return false;
    auto book = hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(path)), false);
    if (!book) return false;
    screen = ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(nullptr, book->bookID(),
                                                                                         nullptr, nullptr);
    if (!screen) return false;
    window = TestKit::makeKeyWindow();
    nav = UINavigationController::alloc()->initWithRootViewController(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    TestKit::runUntilIdle();
    if (auto pb = screen->readingDataSource()->pageBreaker()) pb->waitUntilIdle();
    TestKit::runUntilIdle();
    view = screen->readingView();
    if (!view) return false;
    screen->jumpToPage(ReadingIndexForPage(0));
    TestKit::runUntilIdle();
    return true;
  }
  Ref<ReadingPanelPage> pageOf(const ReadingIndex& index) {
    for (auto& panel : view->panels())
      for (auto& page : panel->readingPages())
        // The book's first page may come as the first-page index.
        if (page && page->pageNumber().type != 0 && page->pageNumber().chapterIndex == index.chapterIndex &&
            page->pageNumber().pageNum == index.pageNum)
          return page;
    return nullptr;
  }
  Ref<AccountManager> hub;
  Ref<ReadingViewController> screen;
  Ref<ReadingView> view;
  Ref<UIWindow> window;
  Ref<UINavigationController> nav;
  fs::path root_;
  bool engine_ = false;
};

template <class T>
std::vector<Ref<T>> kind(const Ref<NSMutableArray>& list) {
  std::vector<Ref<T>> out;
  for (NSUInteger i = 0; list && i < list->count(); ++i)
    if (auto v = std::dynamic_pointer_cast<T>(list->objectAtIndex(i))) out.push_back(v);
  return out;
}

// Viewers by kind with their element indexes, counted on the page.
std::multimap<std::string, int64_t> viewersOf(const Ref<ReadingPanelPage>& page) {
  std::multimap<std::string, int64_t> out;
  auto images = page->imageBrowsers();
  for (NSUInteger i = 0; i < images->count(); ++i) {
    auto v = images->objectAtIndex(i);
    auto b = std::dynamic_pointer_cast<QVImageBrowser>(v);
    const int64_t n = b && b->imageModel() ? b->imageModel()->elementIndex() : -1;
    if (std::dynamic_pointer_cast<QVImageGalleryBrowser>(v)) out.emplace("gallery", n);
    else if (std::dynamic_pointer_cast<QVImageBlockBrowser>(v)) out.emplace("image block", n);
    else if (std::dynamic_pointer_cast<QVImageSpreadBrowser>(v)) out.emplace("spread", n);
    else if (std::dynamic_pointer_cast<QVGifBrowser>(v)) out.emplace("gif", n);
    else if (std::dynamic_pointer_cast<QVGalleryTitleView>(v)) out.emplace("gallery titles", -1);
    else if (b) out.emplace("image", n);
    else out.emplace("other", -1);
  }
  for (size_t i = 0; i < kind<QVVideoBrowser>(page->videoBrowsers()).size(); ++i) out.emplace("video", -1);
  for (size_t i = 0; i < kind<QVAudioBrowser>(page->audioBrowsers()).size(); ++i) out.emplace("audio", -1);
  for (auto& v : kind<QVCodeBrowser>(page->codeBrowsers())) out.emplace("code", static_cast<int64_t>(v->indexOnPage()));
  return out;
}

TEST_F(ElementViewersTest, EachElementGetsItsViewerOnceWithItsIndex) {
  if (!open()) GTEST_SKIP() << "the book could not be made";
  const auto first = ReadingIndexForPage(0);
  ASSERT_EQ(screen->readingDataSource()->getNextIndexByIndex(first).chapterIndex, 1)
      << "the elements fill more than one page";
  view->reloadDataAtPageNumber_isAsync(first, false);
  TestKit::runUntilIdle();
  auto page = pageOf(first);
  ASSERT_TRUE(page);
  // Image blocks count in the whole block list; galleries and images among
  // their own kind; a code block by its place among the page's blocks.
  const std::multimap<std::string, int64_t> expected = {
      {"gallery", 0}, {"gallery titles", -1}, {"image block", 0}, {"image block", 1}, {"gif", -1},
      {"image", 0},   {"video", -1},          {"audio", -1},      {"code", 0}};
  EXPECT_EQ(viewersOf(page), expected);

  // The strip is linked to its gallery and shows the gallery's dots.
  auto gallery = kind<QVImageGalleryBrowser>(page->imageBrowsers());
  ASSERT_EQ(gallery.size(), 1u);
  ASSERT_TRUE(gallery[0]->titleView());
  EXPECT_EQ(gallery[0]->titleView()->cellCount(), 2);
  EXPECT_EQ(gallery[0]->superview(), page);

  // A reload places the same set again, nothing doubled.
  view->reloadDataAtPageNumber_isAsync(first, false);
  TestKit::runUntilIdle();
  page = pageOf(first);
  ASSERT_TRUE(page);
  EXPECT_EQ(viewersOf(page), expected);

  // A viewer under a finger is what the hit test answers, with its type.
  auto block = kind<QVImageBlockBrowser>(page->imageBrowsers());
  ASSERT_FALSE(block.empty());
  const CGRect f = block[0]->frame();
  auto hit = view->hitTestObject(view->convertPoint_fromView(CGPointMake(CGRectGetMidX(f), f.origin.y + 5), page));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->objType(), 20u);
  EXPECT_EQ(as<UIView>(hit->otherPoint()), block[0]);

  // The spread's left half on its own page.
  view->reloadDataAtPageNumber_isAsync(ReadingIndexForPage(1), false);
  TestKit::runUntilIdle();
  auto spreadPage = pageOf(ReadingIndexForPage(1));
  ASSERT_TRUE(spreadPage);
  EXPECT_EQ(viewersOf(spreadPage), (std::multimap<std::string, int64_t>{{"spread", 0}}));
}

TEST_F(ElementViewersTest, TheGifPlaysOnlyOnTheCurrentPanelAndNotWhilePaused) {
  if (!open()) GTEST_SKIP() << "the book could not be made";
  auto playing = [&](const ReadingIndex& index) {
    auto page = pageOf(index);
    auto gifs = page ? kind<QVGifBrowser>(page->imageBrowsers()) : std::vector<Ref<QVGifBrowser>>{};
    EXPECT_EQ(gifs.size(), 1u);
    return !gifs.empty() && gifs[0]->isPlaying();
  };
  // The page with the GIF beside the current one: placed, not started.
  view->reloadDataAtPageNumber_isAsync(ReadingIndexForPage(1), false);
  TestKit::runUntilIdle();
  EXPECT_FALSE(playing(ReadingIndexForPage(0)));

  view->reloadDataAtPageNumber_isAsync(ReadingIndexForPage(0), false);
  TestKit::advance(0.5);
  EXPECT_TRUE(playing(ReadingIndexForPage(0)));
  view->gifPauseAnimating();
  TestKit::advance(0.5);
  EXPECT_FALSE(playing(ReadingIndexForPage(0)));

  // Paused, the page's elements placed again do not start.
  auto page = pageOf(ReadingIndexForPage(0));
  ASSERT_TRUE(page);
  page->setState(kReadingPanelPageIdle);
  view->tryLoadAllImageWithAsync(true);
  TestKit::advance(0.5);
  EXPECT_FALSE(playing(ReadingIndexForPage(0)));
  view->gifResumeAnimating();
  TestKit::advance(0.5);
  EXPECT_TRUE(playing(ReadingIndexForPage(0)));
}

TEST_F(ElementViewersTest, TapsAndPinchesOpenWhatThePageHolds) {
  if (!show()) GTEST_SKIP() << "the book could not be made";
  auto page = pageOf(ReadingIndexForPage(0));
  ASSERT_TRUE(page);
  auto inWindow = [&](const Ref<UIView>& v, CGPoint local) { return TestKit::pointIn(v, local); };

  // The interactive image: a tap lifts it full screen; a tap on its close
  // button would bring it back.
  Ref<QVImageBrowser> image;
  for (auto& b : kind<QVImageBrowser>(page->imageBrowsers()))
    if (b->imageModel() && b->imageModel()->objType() == 4) image = b;
  ASSERT_TRUE(image);
  TestKit::tap(TestKit::centerOf(image));
  TestKit::advance(1);
  EXPECT_EQ(screen->curImageBrowser(), image);
  EXPECT_FALSE(image->isThumb());
  EXPECT_EQ(image->superview(), view);
  screen->imageBrowserShouldClose();
  TestKit::advance(1);
  EXPECT_FALSE(screen->curImageBrowser());
  EXPECT_EQ(image->superview(), page) << "back on its page";

  // Two fingers spread on the gallery pinch it out of the page; on text
  // they drag.
  auto gallery = kind<QVImageGalleryBrowser>(page->imageBrowsers());
  ASSERT_EQ(gallery.size(), 1u);
  const double apart = std::min(60.0, gallery[0]->bounds().size.width / 2);
  // On its pictures, above the title strip.
  const CGRect g = gallery[0]->bounds();
  TestKit::pinch(inWindow(gallery[0], CGPointMake(CGRectGetMidX(g), g.size.height / 4)), apart, apart * 1.5, 0.25);
  TestKit::advance(1);
  EXPECT_EQ(screen->curImageBrowser(), gallery[0]);
  EXPECT_FALSE(gallery[0]->isThumb());
  screen->imageBrowserShouldClose();
  TestKit::advance(1);
  EXPECT_EQ(gallery[0]->superview(), page);

  // The footnote mark: its note pops up.
  auto notes = screen->readingDataSource()->getPage(page->pageNumber())->getFootnoteIteratorWrapper();
  ASSERT_TRUE(notes && notes->moveToNext());
  const CGRect mark = notes->getCurrentFootnoteInfo()->boundingBox();
  TestKit::tap(inWindow(page, CGPointMake(CGRectGetMidX(mark), CGRectGetMidY(mark))));
  TestKit::advance(0.5);
  EXPECT_TRUE(screen->popController()) << "the note's popup";
  screen->clearAll();
  TestKit::runUntilIdle();
}

TEST_F(ElementViewersTest, LongPressesSharePicturesAndQuickHighlight) {
  if (!show()) GTEST_SKIP() << "the book could not be made";
  Analytics::reset();
  const auto last = ReadingIndexForPage(4);
  screen->jumpToPage(last);
  TestKit::runUntilIdle();
  auto page = pageOf(last);
  ASSERT_TRUE(page);
  // With quick highlighting, a press dragged along the first line becomes a
  // highlight in the default colour, with no menu.
  hub->userSetting()->setAutoMakeDigest(true);
  auto model = screen->readingDataModel();
  const size_t before = model->digests().size();
  const double y = page->bounds().size.height * 0.25;
  const CGPoint from = TestKit::pointIn(page, CGPointMake(60, y)), to = TestKit::pointIn(page, CGPointMake(160, y));
  // The press as the recogniser reports it, straight to its handler.
  auto press = UILongPressGestureRecognizer::alloc()->init();
  view->addGestureRecognizer(press);
  TestKit::simulate(press, UIGestureRecognizerStateBegan, from);
  screen->selfOnLongPress(press);
  for (int i = 1; i <= 5; ++i) {
    TestKit::simulate(press, UIGestureRecognizerStateChanged,
                      CGPointMake(from.x + (to.x - from.x) * i / 5, from.y));
    screen->selfOnLongPress(press);
  }
  EXPECT_TRUE(view->isSelectString()) << "selected in highlight style while moving";
  // Drawn as the page draws a saved digest: its hand-drawn underline.
  size_t underlines = 0;
  for (NSUInteger i = 0; i < view->subviews()->count(); ++i)
    if (std::dynamic_pointer_cast<ReadingDigestView>(view->subviews()->objectAtIndex(i))) ++underlines;
  EXPECT_GT(underlines, 0u);
  EXPECT_SNAPSHOT(window, "reader-quick-highlight-drag");
  TestKit::simulate(press, UIGestureRecognizerStateEnded, to);
  screen->selfOnLongPress(press);
  TestKit::advance(0.5);
  ASSERT_EQ(model->digests().size(), before + 1);
  EXPECT_FALSE(view->isSelectString());
  EXPECT_EQ(Analytics::eventsNamed("V3_READING_EASY_DIGEST"_ns).size(), 1u);
  hub->userSetting()->setAutoMakeDigest(false);

  // A press on a plain picture offers to share it.
  auto picturePage = page;
  ASSERT_TRUE(picturePage);
  auto images = screen->readingDataSource()->getInteractiveImageForIndex(picturePage->pageNumber());
  ASSERT_TRUE(images && images->count() == 1);
  const CGRect box = images->objectAtIndexAs<QVEHitTestObjectInfo>(0)->boundingBox();
  const CGPoint on = TestKit::pointIn(picturePage, CGPointMake(CGRectGetMidX(box), CGRectGetMidY(box)));
  TestKit::simulate(press, UIGestureRecognizerStateBegan, on);
  screen->selfOnLongPress(press);
  TestKit::simulate(press, UIGestureRecognizerStateEnded, on);
  screen->selfOnLongPress(press);
  TestKit::advance(0.5);
  EXPECT_TRUE(screen->popController()) << "the share-image menu";
  EXPECT_TRUE(screen->imageToShare());
  EXPECT_FALSE(view->isSelectString());
}

}  // namespace

namespace {

// The screen's own answers under each viewer of the page, as a tap asks them.
TEST_F(ElementViewersTest, HitTestsAnswerEachViewersTypeThroughTheScreen) {
  if (!show()) GTEST_SKIP() << "the book could not be made";
  auto page = pageOf(ReadingIndexForPage(0));
  ASSERT_TRUE(page);
  auto typeAt = [&](CGPoint local) {
    auto hit = view->hitTestObject(view->convertPoint_fromView(local, page));
    return hit ? hit->objType() : QVEHitTestObjectInfo::kNoObject;
  };
  auto middle = [](CGRect r) { return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)); };
  auto videos = kind<QVVideoBrowser>(page->videoBrowsers());
  auto audios = kind<QVAudioBrowser>(page->audioBrowsers());
  auto codes = kind<QVCodeBrowser>(page->codeBrowsers());
  Ref<QVImageBrowser> image;
  for (auto& b : kind<QVImageBrowser>(page->imageBrowsers()))
    if (b->imageModel() && b->imageModel()->objType() == 4) image = b;
  ASSERT_EQ(videos.size(), 1u);
  ASSERT_EQ(audios.size(), 1u);
  ASSERT_EQ(codes.size(), 1u);
  ASSERT_TRUE(image);
  const CGRect audio = audios[0]->frame();
  struct Case {
    const char* name;
    CGPoint at;
    uint64_t type;
  };
  const Case cases[] = {
      {"interactive image", middle(image->frame()), 4},
      {"video", middle(videos[0]->frame()), 5},
      {"audio", middle(audio), 6},
      {"code block trigger", page->convertRect_fromView(codes[0]->triggerRect(), codes[0]).origin, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGPoint at = c.at;
    if (c.type == 19) at = CGPointMake(at.x + 2, at.y + 2);
    EXPECT_EQ(typeAt(at), c.type);
  }
  // A small audio mark answers a finger beside it, up to a 30 pt square.
  if (audio.size.width < 30) {
    const double reach = (30 - audio.size.width) / 2;
    EXPECT_EQ(typeAt(CGPointMake(audio.origin.x - reach + 1, CGRectGetMidY(audio))), 6u);
    EXPECT_NE(typeAt(CGPointMake(audio.origin.x - reach - 2, CGRectGetMidY(audio))), 6u);
  }
  // The footnote mark where no viewer lies over it: its note is a part of
  // the book, the rich kind.
  auto notes = screen->readingDataSource()->getPage(page->pageNumber())->getFootnoteIteratorWrapper();
  ASSERT_TRUE(notes && notes->moveToNext());
  EXPECT_EQ(typeAt(middle(notes->getCurrentFootnoteInfo()->boundingBox())), 9u);
}

}  // namespace
