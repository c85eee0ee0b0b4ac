// Read-aloud start: TtsController::speakWithReadingIndex on page 5 of
// moby-dick.epub (iPhone 6 Plus, the reader's pagination) until its first
// sample reaches the audio output. The page's sentences are cut, the first
// is synthesised on the speech worker and handed to the player. The
// target: median at most 150 ms.
//
// Whole processes in the same run, one core each: this program speaking
// the page once from its text (--child FILE: the controller made, the page
// cut, the first sentence synthesised and its first sample written) against
// `espeak-ng --stdout` of that first sentence, same voice and rate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Classes/Tts/Header/TtsController.h"
#include "Classes/Tts/Header/TtsSentences.h"
#include "Platform/Media/Header/AudioOutput.h"
#include "bench/BenchProcess.h"
#include "bench/ReaderScreenBench.h"

namespace {

namespace fs = std::filesystem;
using reader_screen_bench::ThreadCpuSeconds;

// One page of text, each character at (0, 0, i).
class PageText : public NSObject, public TtsControllerDatasource, public TtsControllerDelegate {
  NS_CLASS(PageText, NSObject)
 public:
  std::string text;
  void ttsController_textContent_positions_forReadingIndex(const Ref<TtsController>&, Ref<NSString>* t,
                                                           Ref<NSArray>* positions, const ReadingIndex&) override {
    *t = NSString::fromUTF8(text);
    auto list = NSMutableArray::array();
    const size_t n = (*t)->ucs4().size();
    for (size_t i = 0; i < n; ++i)
      list->addObject(NSValue_QVFlowPosition::valueWithFlowPosition({0, 0, static_cast<int64_t>(i)}));
    *positions = list;
  }
  ReadingIndex ttsController_nextReadingIndexOf(const Ref<TtsController>&, const ReadingIndex&) override {
    ReadingIndex end;
    end.type = 3;
    return end;
  }
  bool ttsController_flowPosition_atPoint_ofReadingIndex(const Ref<TtsController>&, QVFlowPosition*, CGPoint,
                                                         const ReadingIndex&) override {
    return false;
  }
  std::string ttsControllerBookLanguage(const Ref<TtsController>&) override { return "en"; }
  void ttsController_willSpeakFrom_to(const Ref<TtsController>&, const QVFlowPosition&, const QVFlowPosition&) override {}
  void ttsController_didTurnToReadingIndex(const Ref<TtsController>&, const ReadingIndex&) override {}
  void ttsControllerDidStopSpeaking(const Ref<TtsController>&) override {}
};

// Seconds from speakWithReadingIndex until the output has its first sample.
double SpeakToFirstSample(const Ref<TtsController>& tts) {
  ReadingIndex page;
  page.type = 2;
  const uint64_t before = AudioOutput::framesWritten();
  const auto t0 = std::chrono::steady_clock::now();
  tts->speakWithReadingIndex(page);
  while (AudioOutput::framesWritten() == before && tts->isSpeaking()) RunLoop::main().runUntilIdle();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  tts->stopSpeaking();
  RunLoop::main().runUntilIdle();
  return s;
}

Ref<TtsController> MakeController(const Ref<PageText>& page) {
  auto tts = TtsController::new_();
  tts->setDatasource(Weak<TtsControllerDatasource>(std::static_pointer_cast<TtsControllerDatasource>(page)));
  tts->setDelegate(Weak<TtsControllerDelegate>(std::static_pointer_cast<TtsControllerDelegate>(page)));
  return tts;
}

struct Prepared {
  std::string text, firstSentence, voice, textFile;
  int rate = TtsEngine::kDefaultRate;
  bool ready = false;
};

// Page 5's text, as the reading screen paginates it.
Prepared& Prepare() {
  static Prepared p = [] {
    Prepared p;
    auto& world = reader_screen_bench::Setup("tts-start-bench");
    const std::string path = reader_screen_bench::Book("epub/moby-dick.epub");
    if (!world.ready || !fs::exists(path)) return p;
    auto book = world.hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(path)), false);
    if (!book) return p;
    Ref<NSString> error;
    auto screen = ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(nullptr, book->bookID(),
                                                                                              nullptr, &error);
    if (!screen) return p;
    auto window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 414, 736));
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    RunLoop::main().runUntilIdle();
    auto ds = screen->readingDataSource();
    if (auto pb = ds->pageBreaker()) pb->waitUntilIdle();
    RunLoop::main().runUntilIdle();
    ReadingIndex page = screen->readingView()->curReadingIndex();
    for (int i = 1; i < 5; ++i) page = ds->getNextIndexByIndex(page);
    Ref<NSString> text;
    Ref<NSArray> positions;
    ds->getTextContent_positions_byPageIndex(&text, &positions, page);
    screen->onClose();
    window->setRootViewController(nullptr);
    RunLoop::main().runUntilIdle();
    if (!text) return p;
    p.text = text->utf8();
    const std::u32string chars = text->ucs4();
    const auto sentences = TtsSentences::split(chars, "en");
    if (sentences.empty()) return p;
    p.firstSentence = NSString::fromUCS4(chars.substr(sentences[0].begin, sentences[0].end - sentences[0].begin))->utf8();
    p.voice = TtsEngine::voicesForLanguage("en").front().identifier;
    p.textFile = (world.root / "page5.txt").string();
    std::ofstream(p.textFile) << p.text;
    p.ready = true;
    return p;
  }();
  return p;
}

void BM_SpeakToFirstSample(benchmark::State& state) {
  auto& p = Prepare();
  if (!p.ready) {
    state.SkipWithError("moby-dick.epub or the fonts are missing");
    return;
  }
  auto page = PageText::new_();
  page->text = p.text;
  auto tts = MakeController(page);
  SpeakToFirstSample(tts);  // the engine's data loaded once, as in the app
  std::vector<double> times;
  const double cpu0 = ThreadCpuSeconds();
  for (auto _ : state) {
    const double s = SpeakToFirstSample(tts);
    state.SetIterationTime(s);
    times.push_back(s * 1e3);
  }
  reader_screen_bench::ReportFrameTimes(state, times, ThreadCpuSeconds() - cpu0);
  state.counters["sentences"] = static_cast<double>(tts->sentenceCount());
}

// The child: a process that speaks the page from its text once.
int Child(const char* file) {
  // The settings the controller reads live in a folder of the child's own.
  const fs::path root = fs::temp_directory_path() / ("tts-start-child-" + std::to_string(::getpid()));
  fs::create_directories(root);
  Sandbox::setRoot(root.string());
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  auto page = PageText::new_();
  page->text = text.str();
  auto tts = MakeController(page);
  SpeakToFirstSample(tts);
  const int rc = AudioOutput::framesWritten() > 0 ? 0 : 1;
  std::error_code ec;
  fs::remove_all(root, ec);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2]);
  benchmark::RegisterBenchmark("tts_speak_to_first_sample", BM_SpeakToFirstSample)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(20)
      ->Repetitions(1);
  auto& p = Prepare();
  if (p.ready) {
    const std::string out = (fs::temp_directory_path() / "tts-start-bench-out").string();
    bench_spawn::RegisterProcessBench("process/ours_speak_page5_first_sample",
                                      {"taskset", "-c", "0", argv[0], "--child", p.textFile}, out);
    bench_spawn::RegisterProcessBench("process/espeak_ng_stdout_first_sentence",
                                      {"taskset", "-c", "0", "espeak-ng", "--stdout", "-v", p.voice, "-s",
                                       std::to_string(p.rate), p.firstSentence},
                                      out);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
