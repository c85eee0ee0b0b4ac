#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"
#include "Classes/Reader/Viewer/Media/Header/MediaCache.h"
#include "Classes/Reader/Viewer/Media/Header/QVAudioBrowser.h"
#include "Classes/Reader/Viewer/Media/Header/QVMediaOverlayPlayer.h"
#include "Classes/Reader/Viewer/Media/Header/QVVideoBrowser.h"
#include "Classes/Reader/Viewer/Media/MediaFixtures_test.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

using media_test::ns;
namespace fs = std::filesystem;

namespace {

std::string Text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr)->utf8();
}

::testing::AssertionResult Frame(const Ref<UIView>& v, double x, double y) {
  const CGRect f = v->frame();
  if (f.origin.x == x && f.origin.y == y && f.size.width == 66 && f.size.height == 66) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "frame (" << f.origin.x << ", " << f.origin.y << ", " << f.size.width << ", "
                                       << f.size.height << ")";
}

Ref<QVEHitTestObjectInfo> Element(int type, const Ref<QVStreamWrapper>& stream, const std::string& src, CGRect box) {
  auto info = QVEHitTestObjectInfo::new_();
  info->setObjType(type);
  info->setBoundingBox(box);
  auto media = MediaObjectInfo::new_();
  media->setStream(stream);
  media->setSrcUrl(ns(src));
  media->setTitle(ns("A tone"));
  info->setMediaInfo(media);
  return info;
}

// Video and sound in a book, each named by an overlay so the test can
// have the book's streams.
class InlineMediaTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    TestKit::UITestCase::SetUp();
    media_test::UseAppBundle();
    TestKit::useProfile("iphone6plus");
    window = TestKit::makeKeyWindow();
  }
  void TearDown() override {
    MediaCache::removeAll();
    TestKit::UITestCase::TearDown();
  }
  fs::path cache(const char* folder) const { return fs::path(NSTemporaryDirectory()->utf8()) / folder; }
  Ref<UIWindow> window;
};

TEST_F(InlineMediaTest, BackgroundCopyRule) {
  struct Case {
    uint64_t length;
    bool seekable, background;
  } cases[] = {{8388608, true, false}, {8388609, true, true}, {8388609, false, false}, {100, false, false},
               {1ull << 33, false, false}};
  for (const auto& c : cases)
    EXPECT_EQ(QVVideoBrowser::extractsInBackground(c.length, c.seekable), c.background) << c.length << c.seekable;
}

TEST_F(InlineMediaTest, VideoCopiesOnceAndPlays) {
  const std::string mp4 = media_test::PatternMp4();
  if (mp4.empty()) GTEST_SKIP() << "ffmpeg is needed";
  const std::string at = media_test::PaddedMp4(mp4, MediaCache::kVideoSyncLimit);
  const std::string above = media_test::PaddedMp4(mp4, MediaCache::kVideoSyncLimit + 1);
  media_test::Book book;
  ASSERT_TRUE(book.make("video.epub",
                        {{"<p id=\"p0\">x</p>", media_test::Par("p0", "v/at.mp4", 0, 1) +
                                                    media_test::Par("p0", "v/above.mp4", 0, 1) +
                                                    media_test::Par("p0", "small.mp4", 0, 1)}},
                        {{"v/at.mp4", at, "video/mp4"}, {"v/above.mp4", above, "video/mp4"},
                         {"small.mp4", mp4, "video/mp4"}}));
  const CGRect box = CGRectMake(20, 100, 320, 240);

  // Exactly 8 MiB: copied before the call returns.
  auto video = QVVideoBrowser::alloc()->initWithFrame_andQVEObjectInfo(box, Element(6, book.stream("v/at.mp4"), "v/at.mp4", box));
  window->addSubview(video);
  EXPECT_TRUE(Frame(video->playBtn(), 127, 87));
  video->addToReadingPageAndPlay(false);
  const fs::path atCopy = cache("VideoCache") / "v" / "at.mp4";
  EXPECT_EQ(fs::file_size(atCopy), MediaCache::kVideoSyncLimit);
  ASSERT_TRUE(video->mediaPlayer());
  EXPECT_EQ(video->mediaPlayer()->view()->superview(), video);
  EXPECT_EQ(video->extractions(), 1);
  TestKit::advance(1);
  EXPECT_EQ(video->mediaPlayer()->playbackState(), MPMoviePlaybackStatePlaying);
  // Played again, by a new page's browser: nothing is copied.
  auto again = QVVideoBrowser::alloc()->initWithFrame_andQVEObjectInfo(box, Element(6, book.stream("v/at.mp4"), "v/at.mp4", box));
  again->addToReadingPageAndPlay(false);
  EXPECT_EQ(again->extractions(), 0);
  EXPECT_TRUE(again->videoFileUrl());
  video->resetMediaPalyer();
  EXPECT_EQ(video->mediaPlayer(), nullptr);

  // One byte more: in the background, with the percentage shown.
  auto big = QVVideoBrowser::alloc()->initWithFrame_andQVEObjectInfo(box, Element(6, book.stream("v/above.mp4"), "v/above.mp4", box));
  window->addSubview(big);
  std::vector<std::string> shown;
  big->addToReadingPageAndPlay(false);
  EXPECT_TRUE(big->playBtn()->isHidden());
  EXPECT_EQ(big->videoFileUrl(), nullptr);
  for (int i = 0; i < 2000 && !big->videoFileUrl(); ++i) {
    TestKit::advance(0.001);
    if (auto hud = QVProgressHUD::HUDForView(big))
      if (hud->labelText()) shown.push_back(hud->labelText()->utf8());
  }
  ASSERT_TRUE(big->videoFileUrl());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().back(), '%');
  EXPECT_FALSE(big->playBtn()->isHidden());
  EXPECT_EQ(fs::file_size(cache("VideoCache") / "v" / "above.mp4"), MediaCache::kVideoSyncLimit + 1);
  EXPECT_EQ(big->mediaPlayer()->view()->superview(), big);

  // A copy cut short is made again.
  const fs::path smallCopy = cache("VideoCache") / "small.mp4";
  fs::create_directories(smallCopy.parent_path());
  std::ofstream(smallCopy, std::ios::binary) << mp4.substr(0, 100);
  auto small = QVVideoBrowser::alloc()->initWithFrame_andQVEObjectInfo(box, Element(6, book.stream("small.mp4"), "small.mp4", box));
  small->addToReadingPageAndPlay(false);
  EXPECT_EQ(small->extractions(), 1);
  EXPECT_EQ(fs::file_size(smallCopy), mp4.size());
}

// Pictures to look at: the video idle and playing, the audio panel, on
// the phone and the tablet.
TEST_F(InlineMediaTest, PicturesOnBothDevices) {
  const std::string mp4 = media_test::PatternMp4();
  if (mp4.empty()) GTEST_SKIP() << "ffmpeg is needed";
  media_test::Book book;
  ASSERT_TRUE(book.make("pictures.epub",
                        {{"<p id=\"p0\">x</p>", media_test::Par("p0", "small.mp4", 0, 1) + media_test::Par("p0", "t.wav", 0, 1)}},
                        {{"small.mp4", mp4, "video/mp4"}, {"t.wav", media_test::Wav(44 + 3 * 44100 * 4), "audio/wav"}}));
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto w = TestKit::makeKeyWindow();
    const CGRect box = CGRectMake(20, 100, 320, 240);
    auto video = QVVideoBrowser::alloc()->initWithFrame_andQVEObjectInfo(box, Element(6, book.stream("small.mp4"), "small.mp4", box));
    w->addSubview(video);
    media_test::WritePicture(w, "video_idle");
    video->addToReadingPageAndPlay(false);
    TestKit::advance(1);
    ASSERT_TRUE(video->mediaPlayer());
    EXPECT_EQ(video->mediaPlayer()->playbackState(), MPMoviePlaybackStatePlaying);
    media_test::WritePicture(w, "video_playing");
    video->resetMediaPalyer();
    auto audio = QVAudioBrowser::alloc()->initWithFrame_andQVEObjectInfo(box, Element(5, book.stream("t.wav"), "t.wav", box));
    auto panel = AudioPlayerViewController::alloc()->initWithNibName_bundle_andAudioBrowser(ns("AudioPlayerView"), nullptr, audio);
    w->addSubview(panel->view());
    TestKit::advance(1.2);
    EXPECT_TRUE(audio->isPlaying());
    media_test::WritePicture(panel->view(), "audio_panel");
    audio->stop();
    panel->view()->removeFromSuperview();
  }
}

TEST_F(InlineMediaTest, VideoNamesLeavingTheCacheShowTheFailure) {
  const std::string mp4 = media_test::PatternMp4();
  if (mp4.empty()) GTEST_SKIP() << "ffmpeg is needed";
  media_test::Book book;
  ASSERT_TRUE(book.make("video-names.epub", {{"<p id=\"p0\">x</p>", media_test::Par("p0", "small.mp4", 0, 1)}},
                        {{"small.mp4", mp4, "video/mp4"}}));
  const fs::path outside = fs::path(NSTemporaryDirectory()->utf8()).parent_path() / "x.mp4";
  for (const std::string& name : std::vector<std::string>{"../../x.mp4", "../x.mp4", outside.string()}) {
    SCOPED_TRACE(name);
    const CGRect box = CGRectMake(0, 0, 200, 150);
    auto video = QVVideoBrowser::alloc()->initWithFrame_andQVEObjectInfo(box, Element(6, book.stream("small.mp4"), name, box));
    window->addSubview(video);
    video->addToReadingPageAndPlay(false);
    EXPECT_EQ(video->videoFileUrl(), nullptr);
    auto hud = QVProgressHUD::HUDForView(video);
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText()->utf8(), Text("STRING_VIDEO_EXTRAC_FAIELD"));
    EXPECT_FALSE(video->playBtn()->isHidden());
    TestKit::advance(1.5);
    video->removeFromSuperview();
  }
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(outside.parent_path().parent_path() / "x.mp4"));
}

TEST_F(InlineMediaTest, AudioFromMemoryOrCache) {
  const std::string small = media_test::Wav(MediaCache::kAudioInMemoryLimit);
  const std::string large = media_test::Wav(MediaCache::kAudioInMemoryLimit + 1);
  media_test::Book book;
  ASSERT_TRUE(book.make("audio.epub",
                        {{"<p id=\"p0\">x</p>",
                          media_test::Par("p0", "small.wav", 0, 1) + media_test::Par("p0", "a/large.wav", 0, 1)}},
                        {{"small.wav", small, "audio/wav"}, {"a/large.wav", large, "audio/wav"}}));
  const CGRect box = CGRectMake(0, 0, 60, 60);
  std::vector<id> posted;
  auto observer = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kAnyMediaBeginToPlay, nullptr, nullptr, [&posted](const Ref<NSNotification>& n) { posted.push_back(n->object()); });

  auto memory = QVAudioBrowser::alloc()->initWithFrame_andQVEObjectInfo(box, Element(5, book.stream("small.wav"), "small.wav", box));
  EXPECT_FALSE(memory->isPlaying());
  EXPECT_EQ(memory->progress(), 0);
  memory->play();
  EXPECT_TRUE(memory->isPlaying());
  EXPECT_TRUE(memory->audioData());
  EXPECT_EQ(memory->audioFileUrl(), nullptr);
  EXPECT_FALSE(fs::exists(cache("AudioCache")));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], id(memory));
  TestKit::advance(2);
  EXPECT_NEAR(memory->progress(), 2 / memory->duration(), 0.01);
  // The app going to the background pauses it.
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kAppDidEnterBackgroundNotification, nullptr);
  EXPECT_FALSE(memory->isPlaying());

  auto file = QVAudioBrowser::alloc()->initWithFrame_andQVEObjectInfo(box, Element(5, book.stream("a/large.wav"), "a/large.wav", box));
  file->play();
  EXPECT_TRUE(file->isPlaying());
  EXPECT_EQ(file->audioData(), nullptr);
  ASSERT_TRUE(file->audioFileUrl());
  EXPECT_EQ(fs::file_size(cache("AudioCache") / "a" / "large.wav"), MediaCache::kAudioInMemoryLimit + 1);
  file->stop();
  EXPECT_FALSE(file->isPlaying());
  NSNotificationCenter::defaultCenter()->removeObserver(observer);

  // A name that leaves the folder: no copy and no sound.
  auto away = QVAudioBrowser::alloc()->initWithFrame_andQVEObjectInfo(box, Element(5, book.stream("a/large.wav"), "../../a.wav", box));
  away->play();
  EXPECT_FALSE(away->isPlaying());
  EXPECT_EQ(away->progress(), 0);
  EXPECT_EQ(away->duration(), 0);
}

TEST_F(InlineMediaTest, TimeLine) {
  struct Case {
    double current, total;
    const char* text;
  } cases[] = {{75.9, 130, "01:15 / 02:10"}, {0, 0, "00:00 / 00:00"}, {59.99, 3600, "00:59 / 60:00"},
               {-4, std::nan(""), "00:00 / 00:00"}};
  for (const auto& c : cases) EXPECT_EQ(QVAudioBrowser::timeLineFor(c.current, c.total)->utf8(), c.text);
}

TEST_F(InlineMediaTest, AudioPanelPlaysPausesAndFollowsTheSlider) {
  const std::string wav = media_test::Wav(44 + 10 * 44100 * 4);  // 10 s
  media_test::Book book;
  ASSERT_TRUE(book.make("panel.epub", {{"<p id=\"p0\">x</p>", media_test::Par("p0", "t.wav", 0, 1)}},
                        {{"t.wav", wav, "audio/wav"}}));
  const CGRect box = CGRectMake(0, 0, 60, 60);
  auto browser = QVAudioBrowser::alloc()->initWithFrame_andQVEObjectInfo(box, Element(5, book.stream("t.wav"), "t.wav", box));
  auto panel = AudioPlayerViewController::alloc()->initWithNibName_bundle_andAudioBrowser(ns("AudioPlayerView"), nullptr, browser);
  window->addSubview(panel->view());
  ASSERT_TRUE(panel->btnPlay && panel->btnPause && panel->sdProgress && panel->lblTimeline);
  EXPECT_EQ(panel->lblTitle->text()->utf8(), "A tone");
  EXPECT_FALSE(browser->isPlaying());
  TestKit::advance(0.11);  // plays 0.1 s after loading
  EXPECT_TRUE(browser->isPlaying());
  EXPECT_FALSE(panel->btnPause->isHidden());
  EXPECT_TRUE(panel->btnPlay->isHidden());
  TestKit::advance(2.5);
  EXPECT_EQ(panel->lblTimeline->text()->utf8(), "00:02 / 00:10");
  // Dragged while playing: the label follows on the next tick.
  panel->sdProgress->setValue(0.5);
  panel->sdProgressValueChanged(panel->sdProgress);
  EXPECT_EQ(panel->lblTimeline->text()->utf8(), "00:02 / 00:10");
  TestKit::advance(0.5);
  EXPECT_EQ(panel->lblTimeline->text()->utf8(), "00:05 / 00:10");
  // Paused: at once.
  TestKit::tap(panel->btnPause);
  EXPECT_FALSE(browser->isPlaying());
  EXPECT_EQ(panel->timer(), nullptr);
  EXPECT_FALSE(panel->btnPlay->isHidden());
  panel->sdProgress->setValue(0.8);
  panel->sdProgressValueChanged(panel->sdProgress);
  EXPECT_EQ(panel->lblTimeline->text()->utf8(), "00:08 / 00:10");
  TestKit::tap(panel->btnPlay);
  EXPECT_TRUE(browser->isPlaying());
  // Played to the end: the play button is back and the timer stops.
  TestKit::advance(2.5);
  EXPECT_FALSE(browser->isPlaying());
  EXPECT_FALSE(panel->btnPlay->isHidden());
  EXPECT_TRUE(panel->btnPause->isHidden());
  EXPECT_EQ(panel->timer(), nullptr);
  EXPECT_FALSE(panel->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
}

}  // namespace
