#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "Platform/Media/Header/AVFoundation.h"
#include "Platform/Media/Header/AudioOutput.h"
#include "Platform/Media/Source/MediaContainer.h"
#include "Platform/Media/Tests/MediaFixtures.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

using media_test::Fixture;

class Listener : public NSObject, public AVAudioPlayerDelegate {
  NS_CLASS(Listener, NSObject)
 public:
  explicit Listener(bool withOptions = true) {
    implements(&AVAudioPlayerDelegate::audioPlayerDidFinishPlaying_successfully,
               &AVAudioPlayerDelegate::audioPlayerDecodeErrorDidOccur_error,
               &AVAudioPlayerDelegate::audioPlayerBeginInterruption,
               &AVAudioPlayerDelegate::audioPlayerEndInterruption_withFlags);
    if (withOptions) implements(&AVAudioPlayerDelegate::audioPlayerEndInterruption_withOptions);
  }
  std::vector<std::string> calls;
  double finishedAt = -1;
  void audioPlayerDidFinishPlaying_successfully(const Ref<AVAudioPlayer>&, bool ok) override {
    calls.push_back(ok ? "finished" : "finished-badly");
    finishedAt = TestKit::now();
  }
  void audioPlayerDecodeErrorDidOccur_error(const Ref<AVAudioPlayer>&, const Ref<NSError>& e) override {
    calls.push_back(e ? "decode-error" : "decode-error-nil");
  }
  void audioPlayerBeginInterruption(const Ref<AVAudioPlayer>&) override { calls.push_back("begin"); }
  void audioPlayerEndInterruption_withOptions(const Ref<AVAudioPlayer>&, NSUInteger o) override {
    calls.push_back("end-options-" + std::to_string(o));
  }
  void audioPlayerEndInterruption_withFlags(const Ref<AVAudioPlayer>&, NSUInteger f) override {
    calls.push_back("end-flags-" + std::to_string(f));
  }
};

class AudioTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    AVAudioSession::sharedInstance()->reset();
  }
  Ref<AVAudioPlayer> Open(const std::string& name) {
    const std::string path = Fixture(name);
    if (path.empty()) return nullptr;
    Ref<NSError> error;
    auto p = AVAudioPlayer::alloc()->initWithContentsOfURL_error(
        NSURL::fileURLWithPath(NSString::stringWithUTF8String(path.c_str())), &error);
    EXPECT_TRUE(p) << name << ": " << (error ? error->description()->UTF8String() : "");
    return p;
  }
};

// The same steps on each kind of file: duration, play on the clock, pause,
// seek, stop, and the end with its delegate call.
TEST_F(AudioTest, PlaysEachKindOnTheClock) {
  for (const char* name : {"tone.wav", "tone.mp3", "tone.aac", "tone.m4a"}) {
    SCOPED_TRACE(name);
    auto p = Open(name);
    if (!p) GTEST_SKIP() << "no encoder program";
    auto l = Listener::new_();
    p->setDelegate(l);
    EXPECT_NEAR(p->duration(), 1.0, 0.06);
    EXPECT_EQ(p->numberOfChannels(), std::string(name) == "tone.wav" ? 2u : 1u);
    const uint64_t before = AudioOutput::framesWritten();
    ASSERT_TRUE(p->play());
    TestKit::advance(0.3);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_NEAR(p->currentTime(), 0.3, 1e-6);
    EXPECT_GT(AudioOutput::framesWritten(), before + 0.3 * AudioOutput::kRate);
    p->pause();
    TestKit::advance(2);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_NEAR(p->currentTime(), 0.3, 1e-6);
    p->setCurrentTime(0.5);
    p->play();
    TestKit::advance(0.2);
    EXPECT_NEAR(p->currentTime(), 0.7, 1e-6);
    p->stop();  // keeps its place
    EXPECT_NEAR(p->currentTime(), 0.7, 1e-6);
    const double start = TestKit::now();
    p->play();
    TestKit::advance(1);
    EXPECT_EQ(l->calls, std::vector<std::string>{"finished"});
    EXPECT_NEAR(l->finishedAt - start, p->duration() - 0.7, 0.011);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->currentTime(), 0);
  }
}

TEST_F(AudioTest, LoopsPlayAgainBeforeFinishing) {
  auto p = Open("tone.wav");
  if (!p) GTEST_SKIP();
  auto l = Listener::new_();
  p->setDelegate(l);
  p->setNumberOfLoops(2);
  p->play();
  TestKit::advance(2.5);
  EXPECT_TRUE(l->calls.empty());
  EXPECT_NEAR(p->currentTime(), 0.5, 0.011);
  TestKit::advance(1);
  EXPECT_EQ(l->calls, std::vector<std::string>{"finished"});
}

// A clip from a begin to an end time, timed by the end less the current
// time as the read-along player does, lands on the end; the next clip of
// the same recording follows without a seek.
TEST_F(AudioTest, ClipTimesHoldOnTheNullSink) {
  auto data = NSData::dataWithVector(media_test::ReadAll(Fixture("tone.mp3")));
  if (data->length() == 0) GTEST_SKIP();
  auto p = AVAudioPlayer::alloc()->initWithData_error(data, nullptr);
  ASSERT_TRUE(p);
  const double clips[][2] = {{0.20, 0.45}, {0.45, 0.80}};
  p->setCurrentTime(clips[0][0]);
  p->play();
  double ends[2] = {0, 0};
  int clip = 0;
  std::function<void()> next = [&] {
    ends[clip] = p->currentTime();
    if (++clip < 2) RunLoop::main().schedule(clips[clip][1] - p->currentTime(), next);
  };
  RunLoop::main().schedule(clips[0][1] - p->currentTime(), next);
  TestKit::advance(1);
  EXPECT_NEAR(ends[0], 0.45, 1e-6);
  EXPECT_NEAR(ends[1], 0.80, 1e-6);
  // A stopped player moved to a time starts there.
  p->stop();
  p->setCurrentTime(0.1);
  p->play();
  TestKit::advance(0.05);
  EXPECT_NEAR(p->currentTime(), 0.15, 1e-6);
}

TEST_F(AudioTest, UnreadableBytesMakeNoPlayer) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"text", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"a PNG's signature", std::vector<uint8_t>{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13}},
      {"a tag and nothing", std::vector<uint8_t>{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}},
  };
  auto wav = media_test::ReadAll(Fixture("tone.wav"));
  if (!wav.empty()) cases.push_back({"a WAV header alone", std::vector<uint8_t>(wav.begin(), wav.begin() + 40)});
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<NSError> error;
    auto p = AVAudioPlayer::alloc()->initWithData_error(NSData::dataWithVector(c.bytes), &error);
    EXPECT_FALSE(p);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), AVAudioPlayerErrorUnreadable);
  }
  Ref<NSError> error;
  EXPECT_FALSE(AVAudioPlayer::alloc()->initWithContentsOfURL_error(
      NSURL::URLWithString("http://127.0.0.1/a.mp3"_ns), &error));
  EXPECT_TRUE(error);
}

// Sound whose packets are garbage after a good start: the player stops and
// its delegate hears of the decode error.
TEST_F(AudioTest, CorruptSoundReportsDecodeError) {
  auto bytes = media_test::ReadAll(Fixture("tone.m4a"));
  if (bytes.empty()) GTEST_SKIP();
  // The MP4's sound data lies in its mdat box: everything after its header
  // is overwritten with a pattern no AAC frame decodes from.
  const uint8_t mdat[] = {'m', 'd', 'a', 't'};
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(mdat), std::end(mdat));
  ASSERT_NE(at, bytes.end());
  for (auto it = at + 4 + 200; it < bytes.end() && it < at + 4 + 6000; ++it) *it = 0xFF;
  auto p = AVAudioPlayer::alloc()->initWithData_error(NSData::dataWithVector(bytes), nullptr);
  ASSERT_TRUE(p);
  auto l = Listener::new_();
  p->setDelegate(l);
  p->play();
  TestKit::advance(1.5);
  EXPECT_EQ(l->calls, std::vector<std::string>{"decode-error"});
  EXPECT_FALSE(p->isPlaying());
}

TEST_F(AudioTest, InterruptionsPauseAndTellTheDelegate) {
  auto session = AVAudioSession::sharedInstance();
  EXPECT_TRUE(session->setCategory_error(AVAudioSessionCategoryPlayback, nullptr));
  Ref<NSError> error;
  EXPECT_FALSE(session->setCategory_error("Nonsense"_ns, &error));
  EXPECT_TRUE(error);
  EXPECT_TRUE(session->category()->isEqualToString(AVAudioSessionCategoryPlayback));
  for (bool withOptions : {true, false}) {
    SCOPED_TRACE(withOptions);
    auto p = Open("tone.wav");
    if (!p) GTEST_SKIP();
    auto l = std::make_shared<Listener>(withOptions);
    p->setDelegate(l);
    std::vector<NSUInteger> types;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        AVAudioSessionInterruptionNotification, nullptr, nullptr, [&](const Ref<NSNotification>& n) {
          types.push_back(as<NSNumber>(n->userInfo()->objectForKey(AVAudioSessionInterruptionTypeKey))->unsignedIntegerValue());
        });
    p->play();
    TestKit::advance(0.25);
    session->simulateInterruptionBegan();
    EXPECT_FALSE(p->isPlaying());
    EXPECT_FALSE(p->play());  // the system holds the sound while interrupted
    TestKit::advance(1);
    EXPECT_NEAR(p->currentTime(), 0.25, 1e-6);
    session->simulateInterruptionEnded(true);
    EXPECT_EQ(l->calls, (std::vector<std::string>{"begin", withOptions ? "end-options-1" : "end-flags-1"}));
    EXPECT_EQ(types, (std::vector<NSUInteger>{1, 0}));
    EXPECT_TRUE(p->play());
    TestKit::advance(0.25);
    EXPECT_NEAR(p->currentTime(), 0.5, 1e-6);
    NSNotificationCenter::defaultCenter()->removeObserver(token);
  }
}

TEST_F(AudioTest, RouteChangesNameTheRouteAndPauseOnUnplug) {
  auto session = AVAudioSession::sharedInstance();
  auto port = [&] {
    return as<AVAudioSessionPortDescription>(session->currentRoute()->outputs()->firstObject())->portType();
  };
  EXPECT_TRUE(port()->isEqualToString(AVAudioSessionPortBuiltInSpeaker));
  std::vector<std::pair<NSUInteger, std::string>> seen;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      AVAudioSessionRouteChangeNotification, nullptr, nullptr, [&](const Ref<NSNotification>& n) {
        auto reason = as<NSNumber>(n->userInfo()->objectForKey(AVAudioSessionRouteChangeReasonKey));
        auto previous = as<AVAudioSessionRouteDescription>(
            n->userInfo()->objectForKey(AVAudioSessionRouteChangePreviousRouteKey));
        seen.emplace_back(reason->unsignedIntegerValue(),
                          as<AVAudioSessionPortDescription>(previous->outputs()->firstObject())->portType()->UTF8String());
      });
  auto p = Open("tone.wav");
  if (!p) GTEST_SKIP();
  p->play();
  session->simulateRouteChange(AVAudioSessionPortHeadphones, AVAudioSessionRouteChangeReasonNewDeviceAvailable);
  EXPECT_TRUE(p->isPlaying());
  EXPECT_TRUE(port()->isEqualToString(AVAudioSessionPortHeadphones));
  TestKit::advance(0.1);
  session->simulateRouteChange(AVAudioSessionPortBuiltInSpeaker, AVAudioSessionRouteChangeReasonOldDeviceUnavailable);
  EXPECT_FALSE(p->isPlaying());
  EXPECT_EQ(seen, (std::vector<std::pair<NSUInteger, std::string>>{{1, "Speaker"}, {2, "Headphones"}}));
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

// A raw AAC stream whose channels and rate change midway (one stream's
// frames after another's) converts each part with its own settings: all of
// it comes out, the second part as loud as the first.
TEST_F(AudioTest, SoundChangingItsChannelsMidwayPlaysThrough) {
  const auto mono = media_test::ReadAll(Fixture("tone.aac"));
  const auto stereo = media_test::ReadAll(Fixture("tone-stereo.aac"));
  if (mono.empty() || stereo.empty()) GTEST_SKIP() << "no encoder program";
  const std::vector<uint8_t>* orders[][2] = {{&mono, &stereo}, {&stereo, &mono}};
  for (const auto& order : orders) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(*order[0]);
    bytes->insert(bytes->end(), order[1]->begin(), order[1]->end());
    std::string error;
    auto c = media::MediaContainer::openData(bytes, &error);
    ASSERT_TRUE(c) << error;
    std::vector<int16_t> pcm;
    int16_t block[1024 * 2];
    bool failed = false;
    while (size_t n = c->readAudio(block, 1024, &failed)) pcm.insert(pcm.end(), block, block + 2 * n);
    EXPECT_FALSE(failed);
    const double seconds = static_cast<double>(pcm.size() / 2) / media::kOutputRate;
    EXPECT_NEAR(seconds, 2.0, 0.15);
    auto peak = [&](double from, double to) {
      int m = 0;
      for (size_t i = static_cast<size_t>(from * media::kOutputRate) * 2;
           i < pcm.size() && i < static_cast<size_t>(to * media::kOutputRate) * 2; ++i)
        m = std::max(m, std::abs(static_cast<int>(pcm[i])));
      return m;
    };
    const int first = peak(0.2, 0.8), second = peak(1.2, 1.8);
    EXPECT_GT(first, 1000);
    EXPECT_GT(second, first / 2);
  }
}

// A 163-byte WAV whose INFO tag claims 1.7 GB: the demuxer's buffer for it
// is refused rather than made, so opening and reading it stays small.
TEST_F(AudioTest, TagClaimingGigabytesIsNotAllocated) {
  std::ifstream in(SORVEL_TESTDATA "/fuzz/media_container/wav-info-tag-of-gigabytes.wav",
                   std::ios::binary);
  auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                      std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes->size(), 163u);
  const auto peakKB = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
  };
  const long before = peakKB();
  std::string error;
  if (auto c = media::MediaContainer::openData(bytes, &error)) {
    int16_t block[1024 * 2];
    bool failed = false;
    while (c->readAudio(block, 1024, &failed) > 0) {
    }
  }
  EXPECT_LT(peakKB() - before, 256 * 1024);
}

}  // namespace
