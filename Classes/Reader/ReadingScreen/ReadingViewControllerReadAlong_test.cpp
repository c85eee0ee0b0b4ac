// Read-along audio through the reading screen on moby-dick-mo.epub: the
// spoken span's highlight, the page following the audio, the saved place
// to resume, the now-playing record, the next chapter, the media panel, and
// the comic frame view's taps.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"
#include "Classes/Tts/Header/TtsConfigViewController.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Tts/Header/TtsController.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/ReadingScreen/Tests/ReaderScreenTestCase.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Reader/Viewer/Media/Header/ComicFrameView.h"
#include "Classes/Reader/Viewer/Media/Header/MediaControlViewController.h"
#include "Classes/Reader/Viewer/Media/Header/QVMediaOverlayPlayer.h"
#include "Platform/Media/Header/MediaPlayer.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace fs = std::filesystem;

namespace {

class MediaScreenTest : public reading_screen_test::ReaderScreenTestCase {
 protected:
  MediaScreenTest() : ReaderScreenTestCase("reading-media") {}
  void SetUp() override {
    ReaderScreenTestCase::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    MPNowPlayingInfoCenter::defaultCenter()->reset();
  }
  void TearDown() override {
    if (screen && screen->mediaOverlayPlayer()) screen->mediaOverlayPlayer()->stop();
    ReaderScreenTestCase::TearDown();
  }
  // Opens the read-along book at the first page with a clip.
  bool open(const char* profile) {
    TestKit::useProfile(profile);
    if (!show("epub/moby-dick-mo.epub")) return false;
    auto ds = screen->readingDataSource();
    const int64_t chapters = ds->bookWrapper()->getChapterCount();
    for (int64_t c = 0; c < chapters && chapter < 0; ++c)
      if (auto clips = ds->getMediaOverlaysForChapter(c); clips && clips->count() > 3) chapter = c;
    if (chapter < 0) return false;
    clips = ds->getMediaOverlaysForChapter(chapter);
    screen->jumpToPage(indexOfClip(0));
    TestKit::runUntilIdle();
    return true;
  }
  Ref<QVESmilParInfo> clip(NSUInteger i) { return clips->objectAtIndexAs<QVESmilParInfo>(i); }
  ReadingIndex indexOfClip(NSUInteger i) {
    return screen->readingDataSource()->getReadingIndexWithFlowPos(clip(i)->textStartPos());
  }
  int64_t pageOf(const ReadingIndex& i) { return screen->readingDataSource()->getTotalPageNumberByIndex(i); }
  int64_t curPage() { return pageOf(screen->readingView()->curReadingIndex()); }
  // The first clip whose page is `ahead` pages after the shown one (or at least that far when atLeast).
  int64_t clipAhead(int64_t ahead, bool atLeast) {
    const int64_t here = curPage();
    for (NSUInteger i = 0; i < clips->count(); ++i) {
      const int64_t d = pageOf(indexOfClip(i)) - here;
      if (d == ahead || (atLeast && d > ahead)) return static_cast<int64_t>(i);
    }
    return -1;
  }
  Ref<BookSetting> setting() { return screen->readingDataSource()->bookSetting(); }

  Ref<NSArray> clips;
  int64_t chapter = -1;
};

TEST_F(MediaScreenTest, PlaybackHighlightsEachClipAndTheSettingKeepsThePlace) {
  if (!open("iphone6plus")) GTEST_SKIP() << "no corpus";
  auto view = screen->readingView();
  EXPECT_TRUE(view->currentPageHasMediaOverlay());
  screen->updateMediaOverlayButtonState();
  ASSERT_TRUE(screen->mediaPlayButton());
  EXPECT_FALSE(screen->mediaPlayButton()->isHidden()) << "a page with clips offers read-along";
  EXPECT_TRUE(screen->pronounceEnabled());

  screen->onPlayMediaClicked();
  TestKit::runUntilIdle();
  auto player = screen->mediaOverlayPlayer();
  ASSERT_TRUE(player);
  EXPECT_EQ(player->state(), 1);
  EXPECT_EQ(player->chapterIndex(), chapter);
  EXPECT_EQ(player->currentOverlayIndex(), 0u);
  EXPECT_TRUE(view->highLightBeginPos() == clip(0)->textStartPos());
  EXPECT_TRUE(view->highLightEndPos() == clip(0)->textEndPos());
  EXPECT_TRUE(view->isHighLightStringOnCurrentPage());
  EXPECT_FALSE(screen->mediaShowMenuButton()->isHidden()) << "the panel button shows while playing";
  EXPECT_EQ(setting()->playingChapterIndex(), chapter);
  EXPECT_EQ(setting()->playingOverlayIndex(), 0);
  EXPECT_EQ(setting()->playingOverlayTime(), -1.0f);
  // The highlight colour: the book's, else 218/125/28.
  auto colour = screen->readingViewGetOverlayHighlightColor();
  auto bookColour = screen->readingDataSource()->bookWrapper()->getMediaOverlayActiveColor();
  if (bookColour) {
    EXPECT_TRUE(colour->isEqual(bookColour));
  } else {
    EXPECT_TRUE(colour->isEqual(UIColor::colorWithRed_green_blue_alpha(218 / 255.0, 125 / 255.0, 28 / 255.0, 1)));
  }

  // The next clip takes the highlight when the first ends.
  TestKit::advance(std::max(0.0f, clip(0)->clipEnd() - clip(0)->clipBegin()) + 1e-4);
  TestKit::runUntilIdle();
  EXPECT_EQ(player->currentOverlayIndex(), 1u);
  EXPECT_TRUE(view->highLightBeginPos() == clip(1)->textStartPos());
  EXPECT_EQ(setting()->playingOverlayIndex(), 1);

  // Now playing names the book and the chapter.
  auto info = MPNowPlayingInfoCenter::defaultCenter()->nowPlayingInfo();
  ASSERT_TRUE(info);
  EXPECT_TRUE(as<NSString>(info->objectForKey(MPMediaItemPropertyAlbumTitle))
                  ->isEqualToString(screen->readingDataSource()->getBookTitle()));
  EXPECT_TRUE(as<NSString>(info->objectForKey(MPMediaItemPropertyTitle)));
  if (screen->readingDataSource()->getBookCover()) {
    EXPECT_TRUE(info->objectForKey(MPMediaItemPropertyArtwork));
  }

  // The media panel with the highlight, as both devices show it.
  screen->showMediaControlViewController();
  TestKit::advance(0.5);
  ASSERT_TRUE(as<MediaControlViewController>(screen->shownBarPanel()));
  EXPECT_SNAPSHOT(window, "reader_read_along_media_panel");
  screen->showMediaControlViewController();
  TestKit::advance(0.5);
  EXPECT_FALSE(screen->shownBarPanel()) << "a second call closes it";

  // Pause drops the highlight; stop forgets the place to resume.
  player->pause();
  TestKit::runUntilIdle();
  EXPECT_TRUE(screen->mediaShowMenuButton()->isHidden());
  EXPECT_EQ(screen->currentOverlayTextStartPos().chapterIndex, -1);
  EXPECT_EQ(setting()->playingChapterIndex(), chapter) << "pause keeps the place";
  player->stop();
  TestKit::runUntilIdle();
  EXPECT_EQ(setting()->playingChapterIndex(), -1);
}

TEST_F(MediaScreenTest, ThePageFollowsOneTurnOrAReloadOrStays) {
  if (!open("iphone6plus")) GTEST_SKIP() << "no corpus";
  if (!screen->readingDataSource()->isTotalPageReady()) GTEST_SKIP() << "pages not counted";
  auto view = screen->readingView();
  const int64_t start = curPage();
  const int64_t next = clipAhead(1, false);
  const int64_t far = clipAhead(2, true);
  if (next < 0 || far < 0) GTEST_SKIP() << "the chapter's clips span fewer than three pages";
  screen->ensureMediaOverlayPlayer();

  // A clip on the next page turns exactly one page.
  screen->mediaOverlayBeginPlayTextStart_textEnd(clip(next)->textStartPos(), clip(next)->textEndPos());
  TestKit::advance(1);
  EXPECT_EQ(curPage(), start + 1);
  EXPECT_EQ(pageOf(screen->readingDataSource()->getSaveReadingIndex()), start + 1);

  // Two or more pages ahead the view reloads at the clip's page.
  screen->mediaOverlayBeginPlayTextStart_textEnd(clip(far)->textStartPos(), clip(far)->textEndPos());
  TestKit::advance(1);
  EXPECT_EQ(curPage(), pageOf(indexOfClip(far)));
  EXPECT_TRUE(view->isHighLightStringOnCurrentPage());

  // Not following, and the reader elsewhere: the page stays.
  setting()->setSyncPlayAndPage(false);
  screen->jumpToPage(screen->readingDataSource()->getIndexByPercent(0));
  TestKit::runUntilIdle();
  const int64_t elsewhere = curPage();
  screen->mediaOverlayBeginPlayTextStart_textEnd(clip(0)->textStartPos(), clip(0)->textEndPos());
  TestKit::advance(1);
  EXPECT_EQ(curPage(), elsewhere);
  // A place to resume keeps the button on a page without clips.
  setting()->setPlayingChapterIndex(chapter);
  screen->updateMediaOverlayButtonState();
  EXPECT_FALSE(screen->mediaPlayButton()->isHidden());
  setting()->setPlayingChapterIndex(-1);
  screen->updateMediaOverlayButtonState();
  EXPECT_TRUE(screen->mediaPlayButton()->isHidden());
  EXPECT_FALSE(screen->pronounceEnabled());
}

TEST_F(MediaScreenTest, TheNextChapterContinuesOnlyWhenNear) {
  if (!open("iphone6plus")) GTEST_SKIP() << "no corpus";
  auto ds = screen->readingDataSource();
  if (!ds->isTotalPageReady()) GTEST_SKIP() << "pages not counted";
  const int64_t later = ds->getChapterForNextMediaOverlay_isNext(chapter, true);
  if (later < 0) GTEST_SKIP() << "one chapter with clips";
  ReadingIndex first = ReadingIndexForPage(later);
  auto view = screen->readingView();
  struct Case {
    int64_t before;
    bool continues;
  };
  for (const Case& c : {Case{2, true}, Case{8, false}}) {
    SCOPED_TRACE(c.before);
    ReadingIndex at = first;
    for (int64_t i = 0; i < c.before; ++i) at = screen->readingView_getPrevPageNumber(view, at);
    ds->saveReadingIndex(at);
    ASSERT_EQ(pageOf(first) - pageOf(at), c.before);
    auto player = screen->ensureMediaOverlayPlayer();
    player->setOverlays_forChapter(clips, chapter);
    screen->mediaOverlayFinishPlayChapter();
    TestKit::runUntilIdle();
    EXPECT_EQ(player->chapterIndex() == later && player->state() == 1, c.continues);
    player->stop();
    TestKit::runUntilIdle();
  }
}

TEST_F(MediaScreenTest, TheMediaPanelOnTheTabletAndComicTaps) {
  if (!open("ipad")) GTEST_SKIP() << "no corpus";
  screen->onPlayMediaClicked();
  TestKit::runUntilIdle();
  screen->showMediaControlViewController();
  TestKit::advance(0.5);
  ASSERT_TRUE(as<MediaControlViewController>(screen->popController()));
  EXPECT_SNAPSHOT(window, "reader_read_along_media_panel");
  screen->hideAllPopControllerWithAnimated(false);

  // A tap on the comic frame view closes a modal panel first.
  auto comic = screen->comicFrameDelegate().lock();
  ASSERT_TRUE(comic);
  auto panel = QVViewController::alloc()->init();
  screen->modalController_withRect_roundRect_inView(std::static_pointer_cast<QVViewController>(panel),
                                                    CGRectMake(0, 0, 200, 200), false, screen->view());
  TestKit::runUntilIdle();
  ASSERT_TRUE(screen->modalController());
  const bool menus = screen->showMenus();
  comic->comicFrameOnTapGesture(nullptr);
  TestKit::advance(1);
  EXPECT_FALSE(screen->modalController());
  EXPECT_EQ(screen->showMenus(), menus) << "the tap does nothing else";
}

TEST_F(MediaScreenTest, TheSpeechPanelPausesSpeechAndTogglesFromTheMoreBar) {
  if (!open("iphone6plus")) GTEST_SKIP() << "no corpus";
  auto tts = screen->ensureTtsController();
  tts->speakWithReadingIndex(screen->readingView()->curReadingIndex());
  ASSERT_TRUE(tts->isSpeaking());
  screen->onToggleTtsButtonClicked();
  TestKit::advance(0.5);
  ASSERT_TRUE(as<TtsConfigViewController>(screen->modalController()));
  CGRect f = screen->controllerPanel()->frame();
  EXPECT_DOUBLE_EQ(f.origin.y + f.size.height, screen->view()->bounds().size.height);
  EXPECT_TRUE(tts->isPaused()) << "speech pauses under the panel";
  screen->onToggleTtsButtonClicked();
  TestKit::advance(0.5);
  EXPECT_FALSE(screen->shownBarPanel());

  // The more bar's read-aloud starts and pauses the book's audio.
  screen->didPronounceClicked();
  TestKit::runUntilIdle();
  ASSERT_TRUE(screen->mediaOverlayPlayer());
  EXPECT_EQ(screen->mediaOverlayPlayer()->state(), 1);
  screen->didPronounceClicked();
  EXPECT_EQ(screen->mediaOverlayPlayer()->state(), 2);
}

}  // namespace
