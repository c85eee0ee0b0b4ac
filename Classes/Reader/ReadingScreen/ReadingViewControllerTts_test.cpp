// Read-aloud on the reading screen of a real book: sentences lit in turn,
// the page turned at its end, pause, resume, a tap, headphones out, stop,
// and the sound heard against the espeak-ng command's of the same text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/PageBreaker.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Tts/Header/TtsConfigViewController.h"
#include "Classes/Tts/Header/TtsController.h"
#include "Platform/Media/Header/AudioOutput.h"
#include "Platform/Media/Header/AVFoundation.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace fs = std::filesystem;

namespace {

bool Before(const QVFlowPosition& a, const QVFlowPosition& b) {
  if (a.chapterIndex != b.chapterIndex) return a.chapterIndex < b.chapterIndex;
  if (a.paraIndex != b.paraIndex) return a.paraIndex < b.paraIndex;
  return a.atomIndex < b.atomIndex;
}

// Seconds of the WAV file espeak-ng writes for a text in a voice and rate.
double EspeakSeconds(const std::string& text, const std::string& voice, int rate, const fs::path& dir) {
  const fs::path in = dir / "page.txt", out = dir / "page.wav";
  std::ofstream(in) << text;
  const std::string cmd = "espeak-ng -v '" + voice + "' -s " + std::to_string(rate) + " -f '" + in.string() +
                          "' -w '" + out.string() + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0 || !fs::exists(out)) return -1;
  std::ifstream wav(out, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44) return -1;
  const uint32_t rateHz = bytes[24] | (bytes[25] << 8) | (bytes[26] << 16) | (bytes[27] << 24);
  // The data chunk's size is the file's rest (espeak-ng writes one chunk).
  return static_cast<double>(bytes.size() - 44) / 2.0 / rateHz;
}

class ReadAloudTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(reading_screen_test::kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    ASSERT_TRUE(reading_screen_test::startReadingDevice("read-aloud", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, &root_, &hub));
    engine_ = true;
  }
  void TearDown() override {
    if (screen) {
      screen->prepareCloseBook();
      screen->onClose();
      if (window) window->setRootViewController(nullptr);
    }
    screen = nullptr;
    nav = nullptr;
    window = nullptr;
    // The book's settings (page 5 read last) stay cached for the same book id.
    BookSettingCache::shareCache()->cacheBookSetting_forBookID(nullptr, nullptr);
    QVAlertViewController::installQueue({});
    TestKit::runUntilIdle();
    if (engine_) EXPECT_TRUE(DocKernelAdapter::destroy());
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  bool open(const char* profile, const std::string& path) {
    if (!fs::exists(path)) return false;
    auto book = hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(path)), false);
    if (!book) return false;
    reading_screen_test::useDevice(profile);
    Ref<NSString> error;
    screen = ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(nullptr, book->bookID(),
                                                                                          nullptr, &error);
    if (!screen) return false;
    window = TestKit::makeKeyWindow();
    nav = UINavigationController::alloc()->initWithRootViewController(screen);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    TestKit::runUntilIdle();
    if (auto pb = screen->readingDataSource()->pageBreaker()) pb->waitUntilIdle();
    TestKit::runUntilIdle();
    return true;
  }
  // The clock in small steps, the speech worker answering in between;
  // stops early when `until` holds.
  void play(double seconds, const std::function<bool()>& until = nullptr) {
    for (double t = 0; t < seconds; t += 0.05) {
      TestKit::runUntilIdle();
      if (until && until()) return;
      TestKit::advance(0.05);
    }
    TestKit::runUntilIdle();
  }
  std::string pageText(const ReadingIndex& index) {
    Ref<NSString> text;
    Ref<NSArray> positions;
    screen->readingDataSource()->getTextContent_positions_byPageIndex(&text, &positions, index);
    return text ? text->utf8() : std::string();
  }
  fs::path root_;
  bool engine_ = false;
  Ref<AccountManager> hub;
  Ref<ReadingViewController> screen;
  Ref<UINavigationController> nav;
  Ref<UIWindow> window;
};

TEST_F(ReadAloudTest, MobyDickPageFiveAloudThenPageSix) {
  if (!open("iphone6plus", std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub")) GTEST_SKIP() << "no corpus";
  auto ds = screen->readingDataSource();
  auto view = screen->readingView();
  // Page 5 of the book, counting its first page as 1.
  ReadingIndex page = view->curReadingIndex();
  for (int i = 1; i < 5; ++i) page = ds->getNextIndexByIndex(page);
  const ReadingIndex six = ds->getNextIndexByIndex(page);
  ASSERT_EQ(page.type, 2);
  ASSERT_EQ(six.type, 2);
  screen->jumpToPage(page);
  TestKit::runUntilIdle();
  ASSERT_TRUE(view->currentPageContainsReadingIndex(page));
  const std::string text = pageText(page);
  ASSERT_GT(text.size(), 200u) << "page 5 holds text";

  ASSERT_TRUE(screen->supportTtsForReadingAutoTypeBar(nullptr));
  const uint64_t start = AudioOutput::framesWritten();
  screen->readingAutoTypeBarDidSelectTTS(nullptr);
  auto tts = screen->ttsController();
  ASSERT_TRUE(tts && tts->isSpeaking());
  EXPECT_FALSE(screen->toggleTtsButton()->isHidden()) << "the speech button shows while speaking";
  const size_t sentences = tts->sentenceCount();
  ASSERT_GE(sentences, 3u);

  // Each sentence of the page is lit in style 0 in its turn.
  std::vector<QVFlowPosition> lit;
  play(600, [&] {
    if (tts->currentReadingIndex().pageNum != page.pageNum || tts->currentReadingIndex().chapterIndex != page.chapterIndex)
      return true;
    if (view->isHighLightString() && (lit.empty() || Before(lit.back(), view->highLightBeginPos())))
      lit.push_back(view->highLightBeginPos());
    return false;
  });
  const uint64_t pageFrames = AudioOutput::framesWritten() - start;
  EXPECT_EQ(lit.size(), sentences) << "every sentence was lit, in order";
  // Then page 6 is shown and read from its start.
  play(1);
  EXPECT_TRUE(view->currentPageContainsReadingIndex(six));
  EXPECT_TRUE(tts->isSpeaking());
  EXPECT_EQ(tts->currentSentence(), 0u);
  EXPECT_TRUE(view->isHighLightString());

  // What was heard lasts as long as espeak-ng's reading of the same text.
  TtsVoice voice;
  ASSERT_TRUE(tts->currentVoice(&voice));
  const double peer = EspeakSeconds(text, voice.identifier, tts->rate(), root_);
  ASSERT_GT(peer, 1);
  const double ours = static_cast<double>(pageFrames) / AudioOutput::kRate;
  EXPECT_NEAR(ours, peer, peer * 0.10) << "ours " << ours << " s, espeak-ng " << peer << " s";
  std::printf("page 5 heard: ours %.2f s, espeak-ng %.2f s\n", ours, peer);

  // Pause: nothing more is heard; resume: speech goes on.
  tts->pauseSpeaking();
  uint64_t held = AudioOutput::framesWritten();
  play(3);
  EXPECT_LT(AudioOutput::framesWritten() - held, static_cast<uint64_t>(AudioOutput::kRate / 2));
  EXPECT_TRUE(view->isHighLightString()) << "the sentence stays lit while paused";
  tts->resumeSpeaking();
  play(1);
  EXPECT_GT(AudioOutput::framesWritten(), held + AudioOutput::kRate / 2);

  // Headphones out pause it; back in, it goes on.
  TestKit::routeChange(AVAudioSessionRouteChangeReasonOldDeviceUnavailable);
  TestKit::runUntilIdle();
  EXPECT_TRUE(tts->isPaused());
  TestKit::routeChange(AVAudioSessionRouteChangeReasonNewDeviceAvailable);
  TestKit::runUntilIdle();
  EXPECT_FALSE(tts->isPaused());

  // A tap on the page's last sentence starts speech there.
  Ref<NSString> sixText;
  Ref<NSArray> positions;
  ds->getTextContent_positions_byPageIndex(&sixText, &positions, six);
  ASSERT_TRUE(positions && positions->count() > 10);
  QVFlowPosition b = NSValue_QVFlowPosition::flowPostionValue(as<NSValue>(positions->objectAtIndex(positions->count() - 3)));
  QVFlowPosition e = b;
  ++e.atomIndex;
  bool isEnd = false;
  auto box = ds->getContentDataByPageIndex_startPos_endPos_isEnd(six, &b, &e, &isEnd);
  ASSERT_TRUE(box && box->textRects() && box->textRects()->count() > 0);
  const CGRect r = as<NSValue>(box->textRects()->objectAtIndex(0))->CGRectValue();
  const CGPoint inView = view->convertPoint_fromPageAtLeft(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)), true);
  TestKit::tap(view->convertPoint_toView(inView, nullptr));
  TestKit::advance(0.5);
  TestKit::runUntilIdle();
  EXPECT_TRUE(tts->isSpeaking());
  EXPECT_EQ(tts->currentSentence(), tts->sentenceCount() - 1) << "the tapped sentence is spoken";

  // The speech panel pauses speech; a tap beside it closes it and speech goes on.
  screen->onToggleTtsButtonClicked();
  TestKit::advance(0.5);
  EXPECT_TRUE(tts->isPaused());
  TestKit::tap(CGPointMake(window->bounds().size.width / 2, 100));
  TestKit::advance(0.5);
  EXPECT_FALSE(tts->isPaused());

  // Stop: the light goes out and the button hides.
  tts->stopSpeaking();
  TestKit::runUntilIdle();
  EXPECT_FALSE(tts->isSpeaking());
  EXPECT_FALSE(view->isHighLightString());
  EXPECT_TRUE(screen->toggleTtsButton()->isHidden());
}

}  // namespace
