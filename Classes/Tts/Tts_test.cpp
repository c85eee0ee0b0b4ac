#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Classes/Tts/Header/TtsConfigViewController.h"
#include "Classes/Tts/Header/TtsController.h"
#include "Classes/Tts/Header/TtsEngine.h"
#include "Classes/Tts/Header/TtsSentences.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Media/Header/AudioOutput.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

std::u32string U(const std::string& utf8) { return NSString::fromUTF8(utf8)->ucs4(); }

std::vector<std::string> Pieces(const std::u32string& text, const std::vector<TtsSentenceRange>& ranges) {
  std::vector<std::string> out;
  for (const auto& r : ranges) out.push_back(NSString::fromUCS4(text.substr(r.begin, r.end - r.begin))->utf8());
  return out;
}

TEST(TtsSentences, SplitsByLanguageAndTrims) {
  struct Case {
    const char* language;
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"en", "Call me Ishmael. Some years ago, never mind how long!  Whale?", {"Call me Ishmael.", "Some years ago, never mind how long!", "Whale?"}},
      {"en", "  \n\t ", {}},
      {"zh", "鲸很大。它游得很快！对吗？", {"鲸很大。", "它游得很快！", "对吗？"}},
      {"en", "No end", {"No end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto text = U(c.text);
    EXPECT_EQ(Pieces(text, TtsSentences::split(text, c.language)), c.want);
  }
  // A sentence without a stop is cut at a space before the cap.
  std::string longText;
  for (int i = 0; i < 200; ++i) longText += "word ";
  const auto text = U(longText);
  const auto ranges = TtsSentences::split(text, "en");
  ASSERT_GE(ranges.size(), 3u);
  size_t covered = 0;
  for (const auto& r : ranges) {
    EXPECT_LE(r.end - r.begin, TtsSentences::kMaxSentence);
    EXPECT_NE(text[r.begin], U' ');
    covered += r.end - r.begin;
  }
  EXPECT_GE(covered, text.size() - ranges.size() - 1) << "nothing is dropped but the spaces between pieces";
}

TEST(TtsEngine, VoicesForTheBooksLanguage) {
  ASSERT_TRUE(TtsEngine::available());
  EXPECT_GT(TtsEngine::sampleRate(), 8000);
  for (const char* language : {"en", "en-US", "en_GB", "zh", "zh-CN"}) {
    SCOPED_TRACE(language);
    const auto voices = TtsEngine::voicesForLanguage(language);
    ASSERT_FALSE(voices.empty());
    for (const auto& v : voices) EXPECT_NE(v.identifier.rfind("mb/", 0), 0u) << "MBROLA voices need more than the engine";
  }
  EXPECT_EQ(TtsEngine::voicesForLanguage("en-US").front().language.substr(0, 2), "en");
  EXPECT_TRUE(TtsEngine::voicesForLanguage("").empty());
  EXPECT_TRUE(TtsEngine::voicesForLanguage("qq").empty());
  // The stored voice wins only where it speaks the language.
  const auto english = TtsEngine::voicesForLanguage("en");
  ASSERT_GE(english.size(), 2u);
  EXPECT_EQ(TtsEngine::chooseVoice(english, english[1].identifier)->identifier, english[1].identifier);
  EXPECT_EQ(TtsEngine::chooseVoice(english, "sit/cmn")->identifier, english[0].identifier);
  EXPECT_EQ(TtsEngine::chooseVoice({}, "x"), nullptr);
}

TEST(TtsEngine, TextIsReadPlainAndSpeedFollowsTheRate) {
  const std::string voice = TtsEngine::voicesForLanguage("en").front().identifier;
  const int rate = TtsEngine::sampleRate();
  std::vector<int16_t> plain, slow, markup;
  ASSERT_TRUE(TtsEngine::synthesize("Call me Ishmael.", voice, 175, &plain));
  ASSERT_TRUE(TtsEngine::synthesize("Call me Ishmael.", voice, 90, &slow));
  EXPECT_GT(plain.size(), static_cast<size_t>(rate / 2));
  EXPECT_GT(slow.size(), plain.size() * 3 / 2);
  // Markup is not obeyed: a ten-second pause asked for in SSML is read out
  // as words, far shorter than the pause.
  ASSERT_TRUE(TtsEngine::synthesize("<break time=\"10s\"/>", voice, 175, &markup));
  EXPECT_LT(markup.size(), static_cast<size_t>(rate * 5));
  // Control characters are spaces, not engine commands.
  std::vector<int16_t> control;
  EXPECT_TRUE(TtsEngine::synthesize(std::string("Call\x01" "60S me Ishmael."), voice, 175, &control));
  std::vector<int16_t> none;
  EXPECT_FALSE(TtsEngine::synthesize("", voice, 175, &none));
  EXPECT_FALSE(TtsEngine::synthesize("Hello", "no/such-voice", 175, &none));
  // The WAV wrapping states its sizes.
  const auto wav = TtsEngine::wavBytes(plain, rate);
  ASSERT_EQ(wav.size(), 44 + plain.size() * 2);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(wav[24] | (wav[25] << 8) | (wav[26] << 16), rate);
}

// Pages of text, each character at (chapter 0, paragraph = page, atom = i).
class FakeBook : public NSObject, public TtsControllerDatasource, public TtsControllerDelegate {
  NS_CLASS(FakeBook, NSObject)
 public:
  std::vector<std::string> pages;
  std::string language = "en";
  std::vector<std::pair<int64_t, int64_t>> lit;  // page, first atom of each sentence spoken
  std::vector<int64_t> turns;
  int stops = 0;
  void ttsController_textContent_positions_forReadingIndex(const Ref<TtsController>&, Ref<NSString>* text,
                                                           Ref<NSArray>* positions, const ReadingIndex& index) override {
    if (index.pageNum < 0 || index.pageNum >= static_cast<int64_t>(pages.size())) return;
    *text = NSString::fromUTF8(pages[index.pageNum]);
    auto list = NSMutableArray::array();
    for (size_t i = 0; i < (*text)->ucs4().size(); ++i)
      list->addObject(NSValue_QVFlowPosition::valueWithFlowPosition({0, index.pageNum, static_cast<int64_t>(i)}));
    *positions = list;
  }
  ReadingIndex ttsController_nextReadingIndexOf(const Ref<TtsController>&, const ReadingIndex& index) override {
    ReadingIndex next = index;
    next.pageNum = index.pageNum + 1;
    next.type = next.pageNum < static_cast<int64_t>(pages.size()) ? 2 : 3;
    return next;
  }
  bool ttsController_flowPosition_atPoint_ofReadingIndex(const Ref<TtsController>&, QVFlowPosition* pos, CGPoint p,
                                                         const ReadingIndex& index) override {
    // One character per 10 points across.
    *pos = {0, index.pageNum, static_cast<int64_t>(p.x / 10)};
    return true;
  }
  std::string ttsControllerBookLanguage(const Ref<TtsController>&) override { return language; }
  void ttsController_willSpeakFrom_to(const Ref<TtsController>&, const QVFlowPosition& b,
                                      const QVFlowPosition&) override {
    lit.push_back({b.paraIndex, b.atomIndex});
  }
  void ttsController_didTurnToReadingIndex(const Ref<TtsController>&, const ReadingIndex& index) override {
    turns.push_back(index.pageNum);
  }
  void ttsControllerDidStopSpeaking(const Ref<TtsController>&) override { ++stops; }
};

ReadingIndex Page(int64_t n) {
  ReadingIndex i;
  i.type = 2;
  i.pageNum = n;
  return i;
}

class TtsControllerTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    // A device of its own: voice and rate are kept in its user settings.
    sandbox_.emplace("tts-test");
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    AccountManager::sharedManager()->postInit();
    book = FakeBook::new_();
    book->pages = {"Call me Ishmael. It is a way I have.", "", "Whale ahoy!"};
    tts = TtsController::new_();
    tts->setDatasource(Weak<TtsControllerDatasource>(std::static_pointer_cast<TtsControllerDatasource>(book)));
    tts->setDelegate(Weak<TtsControllerDelegate>(std::static_pointer_cast<TtsControllerDelegate>(book)));
  }
  void TearDown() override {
    tts->stopSpeaking();
    TestKit::runUntilIdle();
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    sandbox_.reset();
    UITestCase::TearDown();
  }
  std::optional<test_support::TestSandbox> sandbox_;
  // Runs the clock in small steps, letting the speech worker answer.
  void play(double seconds) {
    for (double t = 0; t < seconds; t += 0.1) {
      TestKit::runUntilIdle();
      TestKit::advance(0.1);
    }
    TestKit::runUntilIdle();
  }
  Ref<FakeBook> book;
  Ref<TtsController> tts;
};

TEST_F(TtsControllerTest, SentencesInTurnThenTheNextPagesThenTheEnd) {
  tts->speakWithReadingIndex(Page(0));
  EXPECT_TRUE(tts->isSpeaking());
  EXPECT_EQ(tts->sentenceCount(), 2u);
  play(20);
  // The empty page is passed over; both turns are told.
  EXPECT_EQ(book->lit, (std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {0, 17}, {2, 0}}));
  EXPECT_EQ(book->turns, (std::vector<int64_t>{1, 2}));
  EXPECT_FALSE(tts->isSpeaking());
  EXPECT_EQ(book->stops, 1) << "the book's end stops speech once";
  EXPECT_EQ(tts->failedSentences(), 0);
}

TEST_F(TtsControllerTest, PauseHoldsTheSoundResumeAndStopEndIt) {
  tts->speakWithReadingIndex(Page(0));
  play(0.5);
  tts->pauseSpeaking();
  EXPECT_TRUE(tts->isSpeaking()) << "a paused controller still speaks";
  EXPECT_TRUE(tts->isPaused());
  const uint64_t held = AudioOutput::framesWritten();
  play(3);
  EXPECT_LT(AudioOutput::framesWritten() - held, static_cast<uint64_t>(AudioOutput::kRate / 2))
      << "no more than what was queued before the pause";
  EXPECT_EQ(book->lit.size(), 1u);
  tts->resumeSpeaking();
  EXPECT_FALSE(tts->isPaused());
  play(1);
  EXPECT_GT(AudioOutput::framesWritten(), held + AudioOutput::kRate / 2);
  tts->stopSpeaking();
  EXPECT_FALSE(tts->isSpeaking());
  EXPECT_EQ(book->stops, 1);
  const size_t lit = book->lit.size();
  play(10);
  EXPECT_EQ(book->lit.size(), lit) << "nothing more after a stop";
  // Resuming or pausing when stopped does nothing.
  tts->resumeSpeaking();
  tts->pauseSpeaking();
  EXPECT_FALSE(tts->isSpeaking());
}

TEST_F(TtsControllerTest, APointStartsAtItsSentence) {
  // Character 20 lies in the second sentence (from 17).
  tts->speakWithPoint_andReadingIndex(CGPointMake(205, 10), Page(0));
  TestKit::runUntilIdle();
  ASSERT_EQ(book->lit.size(), 1u);
  EXPECT_EQ(book->lit[0], (std::pair<int64_t, int64_t>{0, 17}));
  EXPECT_EQ(tts->currentSentence(), 1u);
}

TEST_F(TtsControllerTest, RateStaysInTheEnginesRange) {
  auto settings = AccountManager::sharedManager()->userSetting();
  EXPECT_EQ(tts->rate(), TtsEngine::kDefaultRate);
  for (auto [asked, kept] : {std::pair{1000, TtsEngine::kMaxRate}, {10, TtsEngine::kMinRate}, {300, 300}}) {
    settings->setTtsSpeed(asked);
    EXPECT_EQ(tts->rate(), kept) << asked;
  }
}

TEST_F(TtsControllerTest, NoVoiceForTheLanguageNoSpeech) {
  book->language = "qq";
  EXPECT_FALSE(tts->canSpeak());
  tts->speakWithReadingIndex(Page(0));
  EXPECT_FALSE(tts->isSpeaking());
  // Nor at the book's end.
  book->language = "en";
  ReadingIndex end;
  end.type = 3;
  tts->speakWithReadingIndex(end);
  EXPECT_FALSE(tts->isSpeaking());
  EXPECT_TRUE(book->lit.empty());
}

}  // namespace

namespace {

Ref<UIButton> ButtonTitled(const Ref<UIView>& root, const std::string& title) {
  if (auto b = as<UIButton>(root); b && b->currentTitle() && b->currentTitle()->utf8() == title) return b;
  for (const auto& sub : root->subviewList())
    if (auto found = ButtonTitled(sub, title)) return found;
  return nullptr;
}

class PanelOwner : public NSObject, public TtsConfigViewControllerDelegate {
  NS_CLASS(PanelOwner, NSObject)
 public:
  std::vector<std::string> calls;
  void ttsConfigViewControllerDidClose(const Ref<TtsConfigViewController>&) override { calls.push_back("close"); }
  void ttsConfigViewControllerDidExit(const Ref<TtsConfigViewController>&) override { calls.push_back("exit"); }
};

TEST_F(TtsControllerTest, PanelChangesRateAndVoiceAndLeavesReadAloud) {
  auto owner = PanelOwner::new_();
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    owner->calls.clear();
    TestKit::useProfile(profile);
    auto window = TestKit::makeKeyWindow();
    window->setBackgroundColor(UIColor::colorWithWhite_alpha(0.6, 1));
    tts->speakWithReadingIndex(Page(0));
    auto panel = TtsConfigViewController::new_();
    panel->setTtsController(tts);
    panel->setDelegate(Weak<TtsConfigViewControllerDelegate>(std::static_pointer_cast<TtsConfigViewControllerDelegate>(owner)));
    const CGSize size = panel->view()->bounds().size;
    const CGRect b = window->bounds();
    panel->view()->setFrame(CGRectMake((b.size.width - size.width) / 2, b.size.height - size.height, size.width, size.height));
    window->addSubview(panel->view());
    TestKit::runUntilIdle();
    TtsVoice voice;
    ASSERT_TRUE(tts->currentVoice(&voice));
    EXPECT_EQ(panel->rateLabel()->text()->utf8(), std::to_string(TtsEngine::kDefaultRate));
    EXPECT_SNAPSHOT(window, "settings_tts_panel");
    // Faster twice, slower once: one step above the default.
    TestKit::tap(panel->fasterButton());
    TestKit::tap(panel->fasterButton());
    TestKit::tap(panel->slowerButton());
    TestKit::runUntilIdle();
    EXPECT_EQ(tts->rate(), TtsEngine::kDefaultRate + TtsConfigViewController::kRateStep);
    EXPECT_TRUE(tts->isSpeaking()) << "speech goes on at the new rate";
    // The voice list: the language's voices, the current one checked.
    TestKit::tap(panel->voiceButton());
    TestKit::runUntilIdle();
    auto list = panel->voiceList();
    ASSERT_TRUE(list);
    ASSERT_GE(list->voices().size(), 2u);
    EXPECT_EQ(list->selected(), voice.identifier);
    EXPECT_SNAPSHOT(window, "settings_tts_voices");
    auto rows = list->rows()->subviewList();
    ASSERT_EQ(rows.size(), list->voices().size());
    TestKit::tap(as<UIButton>(rows[1]));
    TestKit::runUntilIdle();
    EXPECT_FALSE(panel->voiceList()) << "a choice closes the list";
    ASSERT_TRUE(tts->currentVoice(&voice));
    EXPECT_EQ(voice.identifier, TtsEngine::voicesForLanguage("en")[1].identifier);
    // Leave read-aloud.
    TestKit::tap(panel->exitButton());
    TestKit::runUntilIdle();
    EXPECT_FALSE(tts->isSpeaking());
    EXPECT_EQ(owner->calls, std::vector<std::string>{"exit"});
    panel->view()->removeFromSuperview();
    // Back to the defaults for the next profile.
    if (auto hub = AccountManager::sharedManager(); hub && hub->userSetting()) {
      hub->userSetting()->setTtsSpeed(TtsEngine::kDefaultRate);
      hub->userSetting()->setTtsVoice(nullptr);
    }
  }
}

}  // namespace
