#include <gtest/gtest.h>

#include "Platform/Media/Header/MediaPlayer.h"
#include "Platform/Media/Tests/MediaFixtures.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

// Names of the player's notifications as they are posted, with the state
// and the finish reason where they matter.
class Log {
 public:
  explicit Log(const Ref<MPMoviePlayerController>& player) {
    for (const NSConstantString* n :
         {&MPMoviePlayerWillEnterFullscreenNotification, &MPMoviePlayerDidEnterFullscreenNotification,
          &MPMoviePlayerWillExitFullscreenNotification, &MPMoviePlayerDidExitFullscreenNotification,
          &MPMoviePlayerPlaybackStateDidChangeNotification, &MPMoviePlayerPlaybackDidFinishNotification,
          &MPMoviePlayerIsAirPlayVideoActiveDidChangeNotification}) {
      tokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
          *n, player, nullptr, [this, player](const Ref<NSNotification>& note) {
            std::string s = note->name()->UTF8String();
            s = s.substr(std::string("MPMoviePlayer").size());
            s = s.substr(0, s.size() - std::string("Notification").size());
            if (s == "PlaybackStateDidChange") s += "=" + std::to_string(player->playbackState());
            if (s == "PlaybackDidFinish")
              s += "=" + std::to_string(as<NSNumber>(note->userInfo()->objectForKey(
                                             MPMoviePlayerPlaybackDidFinishReasonUserInfoKey))->integerValue());
            lines.push_back(s);
          }));
    }
  }
  ~Log() {
    for (auto& t : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(t);
  }
  std::vector<std::string> take() { return std::exchange(lines, {}); }
  std::vector<std::string> lines;

 private:
  std::vector<id> tokens_;
};

class MovieTest : public TestKit::UITestCase {
 protected:
  Ref<MPMoviePlayerController> Make() {
    const std::string path = media_test::Fixture("movie.mp4");
    if (path.empty()) return nullptr;
    auto p = MPMoviePlayerController::alloc()->initWithContentURL(
        NSURL::fileURLWithPath(NSString::stringWithUTF8String(path.c_str())));
    p->view()->setFrame(CGRectMake(0, 0, 64, 48));
    return p;
  }
};

TEST_F(MovieTest, PlaysInlineThenFullScreenAndFinishes) {
  auto window = TestKit::makeKeyWindow();
  auto p = Make();
  if (!p) GTEST_SKIP() << "no encoder program";
  Log log(p);
  window->addSubview(p->view());
  p->setShouldAutoplay(true);
  p->prepareToPlay();
  EXPECT_TRUE(p->isPreparedToPlay());
  EXPECT_EQ(p->playbackState(), MPMoviePlaybackStatePlaying);
  EXPECT_NEAR(p->duration(), 2.0, 0.05);
  EXPECT_EQ(p->naturalSize().width, 64);
  TestKit::advance(0.5);
  EXPECT_NEAR(p->currentPlaybackTime(), 0.5, 1e-6);
  p->setFullscreen_animated(true, true);
  EXPECT_EQ(log.lines.back(), "WillEnterFullscreen");
  EXPECT_TRUE(p->fullscreenWindow());
  TestKit::advance(0.3);
  EXPECT_TRUE(p->isFullscreen());
  p->pause();
  TestKit::advance(1);
  EXPECT_NEAR(p->currentPlaybackTime(), 0.8, 1e-6);
  p->play();
  p->setFullscreen_animated(false, false);
  EXPECT_FALSE(p->fullscreenWindow());
  TestKit::advance(1.5);
  EXPECT_EQ(log.take(), (std::vector<std::string>{
                            "PlaybackStateDidChange=1", "WillEnterFullscreen", "DidEnterFullscreen",
                            "PlaybackStateDidChange=2", "PlaybackStateDidChange=1", "WillExitFullscreen",
                            "DidExitFullscreen", "PlaybackStateDidChange=0", "PlaybackDidFinish=0"}));
  EXPECT_EQ(p->currentPlaybackTime(), 0);
}

TEST_F(MovieTest, RepeatOneLoopsAndStopIsAUserExit) {
  auto p = Make();
  if (!p) GTEST_SKIP();
  Log log(p);
  p->setRepeatMode(MPMovieRepeatModeOne);
  p->play();
  TestKit::advance(4.5);
  EXPECT_EQ(p->playbackState(), MPMoviePlaybackStatePlaying);
  EXPECT_NEAR(p->currentPlaybackTime(), 0.5, 0.11);
  p->stop();
  EXPECT_EQ(log.take(), (std::vector<std::string>{"PlaybackStateDidChange=1", "PlaybackStateDidChange=0",
                                                  "PlaybackDidFinish=2"}));
}

TEST_F(MovieTest, OnlyFilesPlay) {
  for (const char* url : {"http://127.0.0.1:9/movie.mp4", "file:///nonexistent/movie.mp4"}) {
    SCOPED_TRACE(url);
    auto p = MPMoviePlayerController::alloc()->initWithContentURL(NSURL::URLWithString(NSString::stringWithUTF8String(url)));
    Log log(p);
    p->play();
    EXPECT_EQ(log.take(), std::vector<std::string>{"PlaybackDidFinish=1"});
    EXPECT_EQ(p->playbackState(), MPMoviePlaybackStateStopped);
  }
}

TEST_F(MovieTest, AirPlayFlagFollowsTheRoute) {
  auto p = Make();
  if (!p) GTEST_SKIP();
  Log log(p);
  p->setAllowsAirPlay(false);
  p->simulateAirPlayVideoActive(true);
  EXPECT_FALSE(p->isAirPlayVideoActive());
  p->setAllowsAirPlay(true);
  p->simulateAirPlayVideoActive(true);
  EXPECT_TRUE(p->isAirPlayVideoActive());
  EXPECT_EQ(log.take(), std::vector<std::string>{"IsAirPlayVideoActiveDidChange"});
}

// The picture one second in: the test pattern's frame, scaled into the
// player's view.
TEST_F(MovieTest, FrameSnapshot) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    auto p = Make();
    if (!p) GTEST_SKIP();
    p->view()->setFrame(CGRectMake(0, 0, 96, 54));
    p->setCurrentPlaybackTime(1.0);
    EXPECT_SNAPSHOT(p->view(), "movie-frame");
    auto thumb = p->thumbnailImageAtTime(1.0);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size().width, 64);
  }
}

}  // namespace
