#include "Classes/Reader/ImageBrowser/Header/QVGifBrowser.h"

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "Classes/Reader/Viewer/Media/Header/QVGifView.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

Ref<UIImage> Frame(int w, int h, double hue) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), true, 1);
  CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(),
                                 UIColor::colorWithRed_green_blue_alpha(hue, 0.5, 1 - hue, 1)->CGColor());
  CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, w, h));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

// Frames of given delays; it remembers which frame each image it made is,
// and how often it was asked.
class Frames : public QVGifFrameSource {
 public:
  std::vector<uint64_t> delays;
  int width = 30, height = 20;
  std::set<uint64_t> failing;
  int slowMs = 0;
  std::atomic<int> decodes{0};
  std::mutex m;
  std::map<UIImage*, uint64_t> made;
  std::vector<CGImageRef> pictures;
  std::map<const CGImage*, uint64_t> madePictures;

  uint64_t frameCount() override { return delays.size(); }
  uint64_t frameDelay(uint64_t i) override { return delays[i]; }
  Ref<UIImage> frameImage(uint64_t i, double scale) override {
    ++decodes;
    if (slowMs) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
    if (failing.count(i)) return nullptr;
    auto image = Frame(std::max(1, int(width * scale)), std::max(1, int(height * scale)),
                       double(i) / std::max<size_t>(1, delays.size()));
    std::lock_guard<std::mutex> g(m);
    made[image.get()] = i;
    // Held, so a picture's address is never reused by another.
    pictures.push_back(image->CGImage());
    madePictures[image->CGImage().get()] = i;
    return image;
  }
  // The frame index the GIF view shows, or -1.
  int64_t shown(const Ref<QVGifView>& p) {
    std::lock_guard<std::mutex> g(m);
    auto c = as<CGImage>(p->layer()->presentation().contents);
    auto it = c ? madePictures.find(c.get()) : madePictures.end();
    return it == madePictures.end() ? -1 : static_cast<int64_t>(it->second);
  }
  // The width of the frame on show, 0 for none.
  static size_t shownWidth(const Ref<QVGifView>& p) {
    auto image = as<CGImage>(p->layer()->presentation().contents);
    return image ? image->width() : 0;
  }
};

class GifBrowserTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    TestKit::useProfile("iphone6plus");
    window = TestKit::makeKeyWindow();
  }
  void TearDown() override {
    window = nullptr;
    UITestCase::TearDown();
  }
  Ref<QVGifBrowser> Make(std::shared_ptr<Frames> frames, double pageScale = 0.5) {
    auto info = QVEHitTestObjectInfo::new_();
    info->setObjType(22);
    QVEMatrix m;
    m.m11 = pageScale;
    info->setMatrix(m);
    info->setImageInfo(ImageObjectInfo::new_());
    info->imageInfo()->setMainTitle("Spouting"_ns);
    auto b = QVGifBrowser::alloc()->initWithFrame_andQVEObjectInfo_frameSource(CGRectMake(20, 40, 150, 100), info,
                                                                              frames);
    b->initialize();
    window->addSubview(b);
    return b;
  }
  Ref<UIWindow> window;
};

TEST_F(GifBrowserTest, ShortGifDecodedOnceAndLooping) {
  auto frames = std::make_shared<Frames>();
  frames->delays = {40, 80, 120};
  auto b = Make(frames);
  EXPECT_EQ(b->frameCount(), 3u);
  ASSERT_TRUE(b->firstImage());
  EXPECT_EQ(b->firstImage()->size().width, 30) << "the first frame at scale 1";
  EXPECT_EQ(b->getCurrentImage(), b->firstImage());
  EXPECT_EQ(b->mainTitle()->utf8(), "Spouting");
  EXPECT_FALSE(b->enableZoom());
  auto player = b->gifImageView();
  EXPECT_TRUE(player->isHidden());

  b->startAnimating();
  EXPECT_TRUE(player->isAnimating());
  EXPECT_FALSE(player->isHidden());
  EXPECT_TRUE(b->firstImageView()->isHidden());
  EXPECT_TRUE(b->fetchAllOnce());
  EXPECT_EQ(player->animationRepeatCount(), QVGifView::kEndlessRepeats) << "a whole GIF repeats without end";
  EXPECT_NEAR(player->totalTime(), 0.24, 1e-6);
  EXPECT_EQ(Frames::shownWidth(player), 15u) << "on the page at the page's scale";
  std::vector<int64_t> seen;
  for (int i = 0; i < 12; ++i) {
    seen.push_back(frames->shown(player));
    TestKit::advance(0.04);
  }
  EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 1, 2, 2, 2, 0, 1, 1, 2, 2, 2}));
  const int decoded = frames->decodes;  // first frame plus one batch
  EXPECT_EQ(decoded, 4);
  TestKit::advance(3);
  b->stopAnimating();
  EXPECT_FALSE(b->firstImageView()->isHidden());
  b->startAnimating();
  b->waitStopingThread();
  EXPECT_EQ(frames->decodes, decoded) << "stopping and starting reuses the frames";
  // Full screen decodes anew, at scale 1.
  b->prepareToFullScreen();
  b->setFrame_forThumb(window->bounds(), false);
  b->startFullScreen();
  b->waitStopingThread();
  EXPECT_EQ(frames->decodes, decoded + 3);
  EXPECT_EQ(Frames::shownWidth(player), 30u);
  b->toggleZoom(CGPointMake(100, 100));
  EXPECT_EQ(b->zoomScale(), 1) << "no zoom on a GIF";
  b->stopFullScreen();
  EXPECT_FALSE(player->isAnimating());
}

TEST_F(GifBrowserTest, LongGifPlaysBatchAfterBatchHoldingOneAhead) {
  auto frames = std::make_shared<Frames>();
  frames->delays.assign(30, 200);  // 6 s
  auto b = Make(frames);
  auto player = b->gifImageView();
  b->startAnimating();
  EXPECT_FALSE(b->fetchAllOnce());
  EXPECT_EQ(player->animationImages()->count(), 10u) << "2 s of frames";
  EXPECT_EQ(player->animationRepeatCount(), 1);
  b->waitStopingThread();
  EXPECT_EQ(b->pendingFrames(), 10u) << "the next batch waits";
  EXPECT_EQ(b->startIndex(), 20u);
  std::vector<int64_t> firsts;
  TestKit::advance(0.1);
  for (int batch = 0; batch < 4; ++batch) {
    firsts.push_back(frames->shown(player));
    EXPECT_LE(b->pendingFrames(), 10u);
    TestKit::advance(2.0);
    b->waitStopingThread();
    TestKit::runUntilIdle();
  }
  EXPECT_EQ(firsts, (std::vector<int64_t>{0, 10, 20, 0})) << "after the last frame, frame 0";
  EXPECT_TRUE(player->isAnimating());
  b->resetToInitStatus();
  EXPECT_EQ(b->startIndex(), 0u);
}

TEST_F(GifBrowserTest, BatchLimitsDelaysAndFailedFrames) {
  auto zero = std::make_shared<Frames>();
  zero->delays = {0, 0};
  auto b = Make(zero);
  b->startAnimating();
  EXPECT_NEAR(b->gifImageView()->totalTime(), 0.2, 1e-6) << "a 0 delay plays 0.1 s";
  TestKit::advance(0.11);
  EXPECT_EQ(zero->shown(b->gifImageView()), 1);
  b->resetToInitStatus();

  // 4 MB frames: the third crosses 10 MB and ends the batch.
  auto big = std::make_shared<Frames>();
  big->delays.assign(6, 10);
  big->width = big->height = 1000;
  auto m = Make(big, 1);
  m->startAnimating();
  EXPECT_EQ(m->gifImageView()->animationImages()->count(), 3u);
  m->resetToInitStatus();

  // A frame that cannot be composed keeps its time on the frame before.
  auto holes = std::make_shared<Frames>();
  holes->delays = {100, 300, 100};
  holes->failing = {1};
  auto h = Make(holes);
  h->startAnimating();
  EXPECT_EQ(h->gifImageView()->animationImages()->count(), 2u);
  EXPECT_NEAR(h->gifImageView()->totalTime(), 0.5, 1e-6);
  TestKit::advance(0.35);
  EXPECT_EQ(holes->shown(h->gifImageView()), 0) << "frame 0 shows for 0.4 s";
  TestKit::advance(0.1);
  EXPECT_EQ(holes->shown(h->gifImageView()), 2);
  h->resetToInitStatus();
}

TEST_F(GifBrowserTest, PauseResumeAndResetAfterABatchInProgress) {
  auto frames = std::make_shared<Frames>();
  frames->delays = {100, 100, 100, 100};
  auto b = Make(frames);
  auto player = b->gifImageView();
  b->resumeAnimating();
  EXPECT_TRUE(player->isAnimating()) << "resume on a stopped GIF starts it";
  EXPECT_EQ(frames->shown(player), 0);
  TestKit::advance(0.15);
  EXPECT_EQ(frames->shown(player), 1);
  b->pauseAnimating();
  EXPECT_FALSE(player->isAnimating());
  TestKit::advance(1);
  EXPECT_EQ(frames->shown(player), 1) << "paused at its frame";
  b->resumeAnimating();
  TestKit::advance(0.04);
  EXPECT_EQ(frames->shown(player), 1);
  TestKit::advance(0.02);
  EXPECT_EQ(frames->shown(player), 2) << "the rest of the frame, then on";
  b->resetToInitStatus();

  // A slow decode is queued; the reset returns only once it has finished.
  auto slow = std::make_shared<Frames>();
  slow->delays.assign(40, 100);
  auto s = Make(slow);
  s->startAnimating();
  s->waitStopingThread();
  slow->slowMs = 15;
  const uint64_t before = s->batchesDecoded();
  s->resetGifInfoAsync();
  s->resetToInitStatus();
  EXPECT_EQ(s->batchesDecoded(), before + 1) << "the batch in progress has finished";
  EXPECT_FALSE(s->gifImageView()->isAnimating());
  EXPECT_FALSE(s->firstImageView()->isHidden());
}

TEST_F(GifBrowserTest, GifOnThePageSnapshot) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    auto frames = std::make_shared<Frames>();
    frames->delays = {100, 100, 100};
    frames->width = 300;
    frames->height = 200;
    auto b = Make(frames, 1);
    b->resetView();
    b->startAnimating();
    TestKit::advance(0.15);
    EXPECT_SNAPSHOT(window, "gif-browser-on-page");
    b->resetToInitStatus();
  }
}

}  // namespace
