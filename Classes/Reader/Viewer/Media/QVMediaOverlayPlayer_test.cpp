#include "Classes/Reader/Viewer/Media/Header/QVMediaOverlayPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "Classes/Reader/Viewer/Media/Header/MediaCache.h"
#include "Classes/Reader/Viewer/Media/MediaFixtures_test.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/TestKit/Header/TestKit.h"

using media_test::ns;
namespace fs = std::filesystem;

namespace {

std::string Pos(const QVFlowPosition& p) {
  return std::to_string(p.chapterIndex) + ":" + std::to_string(p.paraIndex) + ":" + std::to_string(p.atomIndex);
}

// The reading screen's side: answers the book's streams and writes down
// what it hears, with the clock's time.
class Listener : public NSObject, public QVMediaOverlayPlayerDelegate {
  NS_CLASS(Listener, NSObject)
 public:
  Ref<QVEBookWrapper> book;
  // Streams by URL, for clips that name no resource of the book.
  std::map<std::string, Ref<QVStreamWrapper>> streams;
  std::vector<std::string> events;
  std::vector<double> beginTimes;
  std::vector<std::string> asked;

  Ref<QVStreamWrapper> mediaOverlayGetAudioStreamForURL_chapterIndex(const Ref<NSString>& url, int64_t chapter) override {
    asked.push_back(url ? url->utf8() : "");
    auto it = streams.find(url ? url->utf8() : "");
    if (it != streams.end()) return it->second;
    return book ? book->getChapterMedia_withUrl(chapter, url) : nullptr;
  }
  void mediaOverlayWillBeginPlayChapter(int64_t chapter) override { events.push_back("will " + std::to_string(chapter)); }
  void mediaOverlayBeginPlayTextStart_textEnd(const QVFlowPosition& s, const QVFlowPosition& e) override {
    events.push_back("begin " + Pos(s) + "-" + Pos(e));
    beginTimes.push_back(TestKit::now());
  }
  void mediaOverlayPausePlay() override { events.push_back("pause"); }
  void mediaOverlayStopPlay() override { events.push_back("stop"); }
  void mediaOverlayFinishPlayChapter() override { events.push_back("finish"); }
  size_t count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
    return n;
  }
};

Ref<QVESmilParInfo> Clip(const std::string& url, float begin, float end, int64_t para) {
  auto c = QVESmilParInfo::new_();
  c->setAudioURL(ns(url));
  c->setClipBegin(begin);
  c->setClipEnd(end);
  c->setTextStartPos(QVFlowPositionMake(0, para, 0));
  c->setTextEndPos(QVFlowPositionMake(0, para, 10));
  return c;
}

Ref<NSArray> Clips(std::vector<Ref<QVESmilParInfo>> clips) {
  std::vector<id> v(clips.begin(), clips.end());
  return NSArray::arrayWithVector(v);
}

class MediaOverlayTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    TestKit::UITestCase::SetUp();
    media_test::UseAppBundle();
    listener = Listener::new_();
    player = QVMediaOverlayPlayer::new_();
    player->setDelegate(Weak<QVMediaOverlayPlayerDelegate>(listener));
  }
  void TearDown() override {
    player = nullptr;
    listener = nullptr;
    MediaCache::removeAll();
    TestKit::UITestCase::TearDown();
  }
  fs::path audioCache() const { return fs::path(NSTemporaryDirectory()->utf8()) / "AudioCache"; }
  Ref<Listener> listener;
  Ref<QVMediaOverlayPlayer> player;
};

// The corpus book's sound files are not in it: every clip is silent and
// lasts its own length, in order, with its text.
TEST_F(MediaOverlayTest, CorpusChapterPlaysEachClipForItsLength) {
  const std::string path = media_test::kCorpus + "moby-dick-mo.epub";
  if (!fs::exists(path)) GTEST_SKIP() << "the corpus is needed";
  media_test::Book book;
  ASSERT_TRUE(book.open(path));
  listener->book = book.book();
  Ref<NSArray> pars;
  int64_t chapter = 0;
  for (; chapter < 40 && !(pars && pars->count() > 2); ++chapter) pars = book.book()->getChapterMediaOverlayParInfo(chapter);
  ASSERT_TRUE(pars && pars->count() > 2);
  --chapter;
  const size_t n = std::min<size_t>(pars->count(), 12);
  std::vector<id> some;
  for (size_t i = 0; i < n; ++i) some.push_back(pars->objectAtIndex(i));
  pars = NSArray::arrayWithVector(some);

  player->setOverlays_forChapter(pars, chapter);
  EXPECT_EQ(listener->events, std::vector<std::string>{"will " + std::to_string(chapter)});
  const double start = TestKit::now();
  player->playOverlayBeginChapter();
  double expected = start;
  std::vector<std::string> want{"will " + std::to_string(chapter)};
  std::string file;
  for (size_t i = 0; i < n; ++i) {
    auto clip = as<QVESmilParInfo>(pars->objectAtIndex(i));
    // A new file stops the last one first.
    if (clip->audioURL()->utf8() != file) want.push_back("stop");
    file = clip->audioURL()->utf8();
    want.push_back("begin " + Pos(clip->textStartPos()) + "-" + Pos(clip->textEndPos()));
    ASSERT_EQ(listener->beginTimes.size(), i + 1) << "clip " << i;
    EXPECT_NEAR(listener->beginTimes[i], expected, 1e-6) << "clip " << i;
    EXPECT_EQ(player->state(), 1);
    EXPECT_EQ(player->currentOverlayIndex(), i);
    EXPECT_EQ(player->currentOverlayTime(), -1);  // no sound to ask
    const double length = std::max(0.0, static_cast<double>(clip->clipEnd()) - clip->clipBegin());
    expected += length;
    TestKit::advance(length + 1e-5);
  }
  want.push_back("stop");
  want.push_back("finish");
  EXPECT_EQ(listener->events, want);
  EXPECT_EQ(player->state(), 0);
  EXPECT_EQ(player->currentOverlayTime(), -1);
}

// One recording and then another, through the book's own streams.
TEST_F(MediaOverlayTest, JoinedClipsPlayOnAndGapsSeek) {
  const std::string m4a = media_test::ToneM4a();
  if (m4a.empty()) GTEST_SKIP() << "ffmpeg is needed";
  const std::string wav = media_test::Wav(44 + 4 * 44100 * 4);  // 4 s
  media_test::Book book;
  const std::string smil =
      "<par><text src=\"c0.xhtml#p0\"/><audio src=\"a.wav\" clipBegin=\"0s\" clipEnd=\"0.5s\"/></par>"
      "<par><text src=\"c0.xhtml#p1\"/><audio src=\"a.wav\" clipBegin=\"0.8s\" clipEnd=\"1.2s\"/></par>"
      "<par><text src=\"c0.xhtml#p2\"/><audio src=\"a.wav\" clipBegin=\"2.5s\" clipEnd=\"2.8s\"/></par>"
      "<par><text src=\"c0.xhtml#p3\"/><audio src=\"b.m4a\" clipBegin=\"0.2s\" clipEnd=\"0.6s\"/></par>";
  ASSERT_TRUE(book.make("joined.epub",
                        {{"<p id=\"p0\">One.</p><p id=\"p1\">Two.</p><p id=\"p2\">Three.</p><p id=\"p3\">Four.</p>",
                          smil}},
                        {{"a.wav", wav, "audio/wav"}, {"b.m4a", m4a, "audio/mp4"}}));
  listener->book = book.book();
  auto pars = book.book()->getChapterMediaOverlayParInfo(0);
  ASSERT_TRUE(pars);
  ASSERT_EQ(pars->count(), 4u);

  std::vector<id> posted;
  auto observer = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kAnyMediaBeginToPlay, nullptr, nullptr, [&posted](const Ref<NSNotification>& n) { posted.push_back(n->object()); });
  player->setOverlays_forChapter(pars, 0);
  player->playOverlayBeginChapter();
  ASSERT_TRUE(player->player());
  auto first = player->player();
  EXPECT_TRUE(first->data());  // small: from memory
  EXPECT_NEAR(player->currentOverlayTime(), 0, 1e-3);
  TestKit::advance(0.5 + 1e-4);
  // 0.3 s apart: played on from where the first clip ended.
  EXPECT_EQ(player->currentOverlayIndex(), 1u);
  EXPECT_EQ(player->player(), first);
  EXPECT_NEAR(player->currentOverlayTime(), 0.5, 0.01);
  TestKit::advance(0.7 + 1e-4);
  // 1.3 s apart: moved to the clip's begin.
  EXPECT_EQ(player->currentOverlayIndex(), 2u);
  EXPECT_NEAR(player->currentOverlayTime(), 2.5, 0.01);
  const size_t stopsBefore = listener->count("stop");
  TestKit::advance(0.3 + 1e-4);
  // Another file: a stop, then the new file from the clip's begin.
  EXPECT_EQ(listener->count("stop"), stopsBefore + 1);
  EXPECT_EQ(player->currentOverlayIndex(), 3u);
  ASSERT_TRUE(player->player());
  EXPECT_NE(player->player(), first);
  EXPECT_NEAR(player->currentOverlayTime(), 0.2, 0.01);
  EXPECT_TRUE(player->curAudioURL()->hasSuffix(ns("b.m4a")));
  TestKit::advance(0.4 + 1e-4);
  EXPECT_EQ(listener->events.back(), "finish");
  EXPECT_EQ(listener->count("begin"), 4u);
  ASSERT_EQ(posted.size(), 4u);
  EXPECT_EQ(posted[0], id(first));
  NSNotificationCenter::defaultCenter()->removeObserver(observer);
}

TEST_F(MediaOverlayTest, PauseAndResumeKeepThePlace) {
  const std::string wav = media_test::Wav(44 + 3 * 44100 * 4);
  media_test::Book book;
  ASSERT_TRUE(book.make("pause.epub",
                        {{"<p id=\"p0\">One.</p><p id=\"p1\">Two.</p>",
                          "<par><text src=\"c0.xhtml#p0\"/><audio src=\"a.wav\" clipBegin=\"0s\" clipEnd=\"2s\"/></par>"
                          "<par><text src=\"c0.xhtml#p1\"/><audio src=\"a.wav\" clipBegin=\"2s\" clipEnd=\"2.5s\"/></par>"}},
                        {{"a.wav", wav, "audio/wav"}}));
  listener->book = book.book();
  player->setOverlays_forChapter(book.book()->getChapterMediaOverlayParInfo(0), 0);
  player->playOverlayBeginChapter();
  TestKit::advance(0.7);
  player->pause();
  EXPECT_EQ(player->state(), 2);
  EXPECT_NEAR(player->currentOverlayTime(), 0.7, 0.01);
  TestKit::advance(5);  // the clip timer is gone
  EXPECT_EQ(player->currentOverlayIndex(), 0u);
  EXPECT_NEAR(player->currentOverlayTime(), 0.7, 0.01);
  EXPECT_EQ(listener->events.back(), "pause");
  player->play();
  EXPECT_EQ(player->state(), 1);
  EXPECT_NEAR(player->currentOverlayTime(), 0.7, 0.01);
  TestKit::advance(1.3 - 0.01);
  EXPECT_EQ(player->currentOverlayIndex(), 0u);
  TestKit::advance(0.02);
  EXPECT_EQ(player->currentOverlayIndex(), 1u);

  // The system's interruptions pause and resume the same way.
  AVAudioSession::sharedInstance()->simulateInterruptionBegan();
  EXPECT_EQ(player->state(), 2);
  EXPECT_EQ(listener->events.back(), "pause");
  AVAudioSession::sharedInstance()->simulateInterruptionEnded(true);
  EXPECT_EQ(player->state(), 1);
  EXPECT_EQ(listener->events.back().rfind("begin", 0), 0u);

  player->stop();
  EXPECT_EQ(player->currentOverlayTime(), -1);
  EXPECT_EQ(player->player(), nullptr);
  EXPECT_EQ(player->curAudioURL(), nullptr);
  EXPECT_EQ(player->currentOverlayIndex(), 0u);
  AVAudioSession::sharedInstance()->reset();
}

// 4 MiB plays from memory; a byte more goes through the cache, which the
// stop empties again.
TEST_F(MediaOverlayTest, LargeAudioGoesThroughTheCache) {
  const std::string small = media_test::Wav(MediaCache::kAudioInMemoryLimit);
  const std::string large = media_test::Wav(MediaCache::kAudioInMemoryLimit + 1);
  media_test::Book book;
  ASSERT_TRUE(book.make("sizes.epub",
                        {{"<p id=\"p0\">x</p>",
                          media_test::Par("p0", "small.wav", 0, 1) + media_test::Par("p0", "sound/large.wav", 0, 1)}},
                        {{"small.wav", small, "audio/wav"}, {"sound/large.wav", large, "audio/wav"}}));
  listener->streams["small.wav"] = book.stream("small.wav");
  listener->streams["sound/large.wav"] = book.stream("sound/large.wav");
  ASSERT_TRUE(listener->streams["small.wav"]);
  ASSERT_TRUE(listener->streams["sound/large.wav"]);

  player->setOverlays_forChapter(Clips({Clip("small.wav", 1, 2, 0), Clip("sound/large.wav", 3, 4, 1)}), 0);
  player->playOverlayBeginChapter();
  ASSERT_TRUE(player->player());
  EXPECT_TRUE(player->player()->data());
  EXPECT_EQ(player->player()->url(), nullptr);
  EXPECT_FALSE(fs::exists(audioCache()));
  EXPECT_NEAR(player->currentOverlayTime(), 1, 0.01);

  TestKit::advance(1 + 1e-4);
  ASSERT_TRUE(player->player());
  ASSERT_TRUE(player->player()->url());
  const fs::path copy = audioCache() / "sound" / "large.wav";
  EXPECT_EQ(player->player()->url()->path()->utf8(), copy.string());
  EXPECT_EQ(fs::file_size(copy), MediaCache::kAudioInMemoryLimit + 1);
  EXPECT_NEAR(player->currentOverlayTime(), 3, 0.01);
  player->stop();
  EXPECT_FALSE(fs::exists(copy));

  // A copy cut short is made again; a whole copy found there is used and
  // left alone, since this player did not write it.
  fs::create_directories(copy.parent_path());
  std::ofstream(copy, std::ios::binary) << large.substr(0, 1000);
  player->playOverlayIndex(1);
  EXPECT_EQ(fs::file_size(copy), MediaCache::kAudioInMemoryLimit + 1);
  EXPECT_TRUE(player->player());
  player->stop();
  EXPECT_FALSE(fs::exists(copy));
  std::ofstream(copy, std::ios::binary) << large;
  player->playOverlayIndex(1);
  EXPECT_TRUE(player->player());
  player->stop();
  EXPECT_TRUE(fs::exists(copy));
}

// A book's path that leaves the cache folder gets no file: the clip is
// silent, and nothing outside is written or deleted.
TEST_F(MediaOverlayTest, NamesLeavingTheCacheTouchNothing) {
  const std::string large = media_test::Wav(MediaCache::kAudioInMemoryLimit + 100);
  media_test::Book book;
  ASSERT_TRUE(book.make("names.epub", {{"<p id=\"p0\">x</p>", media_test::Par("p0", "large.wav", 0, 1)}},
                        {{"large.wav", large, "audio/wav"}}));
  const fs::path tmp(NSTemporaryDirectory()->utf8());
  const fs::path victim = tmp.parent_path() / "victim.wav";
  std::ofstream(victim) << "keep me";
  const std::vector<std::string> names = {"../../x.wav", "../victim.wav", victim.string(), "a/../../victim.wav"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    listener->streams[name] = book.stream("large.wav");
    ASSERT_TRUE(listener->streams[name]);
    player->setOverlays_forChapter(Clips({Clip(name, 0, 0.5, 0)}), 0);
    const double start = TestKit::now();
    player->playOverlayBeginChapter();
    EXPECT_EQ(player->player(), nullptr);
    EXPECT_EQ(player->state(), 1);
    TestKit::advance(0.5 + 1e-4);
    EXPECT_EQ(listener->events.back(), "finish");
    EXPECT_NEAR(listener->beginTimes.back(), start, 1e-6);
  }
  EXPECT_EQ(media_test::Slurp(victim.string()), "keep me");
  EXPECT_FALSE(fs::exists(tmp.parent_path().parent_path() / "x.wav"));
  EXPECT_FALSE(fs::exists(tmp / "x.wav"));
  fs::remove(victim);
}

// Times are the book's: no clip waits a negative or endless time, and the
// ends of the list finish the chapter.
TEST_F(MediaOverlayTest, BadTimesAndListEnds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float begin, end;
    double lasts;
  } cases[] = {{2, 1, 0}, {nan, 1, 1}, {0, nan, 0}, {0, inf, 0}, {-5, -1, 0}, {0.25f, 0.75f, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.begin) + " " + std::to_string(c.end));
    player->setOverlays_forChapter(Clips({Clip("none.wav", c.begin, c.end, 0)}), 0);
    player->playOverlayBeginChapter();
    TestKit::advance(c.lasts - 1e-3 > 0 ? c.lasts - 1e-3 : 0);
    if (c.lasts > 0) {
      EXPECT_EQ(player->state(), 1);
    }
    TestKit::advance(2e-3);
    EXPECT_EQ(listener->events.back(), "finish");
  }
  listener->events.clear();
  player->setOverlays_forChapter(Clips({Clip("none.wav", 0, 1, 0)}), 0);
  player->playOverlayIndex(1);
  EXPECT_EQ(listener->events, (std::vector<std::string>{"will 0", "stop", "finish"}));
  listener->events.clear();
  player->setOverlays_forChapter(NSArray::array(), 3);
  player->playOverlayBeginChapter();
  EXPECT_EQ(listener->events, (std::vector<std::string>{"will 3", "stop", "finish"}));

  // From a text position: the clip whose span holds it; none, nothing.
  player->setOverlays_forChapter(Clips({Clip("none.wav", 0, 1, 0), Clip("none.wav", 1, 2, 1)}), 0);
  listener->events.clear();
  player->playFromPosition(QVFlowPositionMake(0, 1, 10));  // the end is outside
  EXPECT_TRUE(listener->events.empty());
  player->playFromPosition(QVFlowPositionMake(0, 1, 3));
  EXPECT_EQ(player->currentOverlayIndex(), 1u);
  EXPECT_EQ(listener->events.back(), "begin 0:1:0-0:1:10");
  player->stop();
}

}  // namespace
