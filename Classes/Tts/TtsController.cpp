#include "Classes/Tts/Header/TtsController.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"

namespace {

bool before(const QVFlowPosition& a, const QVFlowPosition& b) {
  if (a.chapterIndex != b.chapterIndex) return a.chapterIndex < b.chapterIndex;
  if (a.paraIndex != b.paraIndex) return a.paraIndex < b.paraIndex;
  return a.atomIndex < b.atomIndex;
}

std::string utf8Of(const std::u32string& s, size_t b, size_t e) {
  std::string out;
  for (size_t i = b; i < e; ++i) {
    char32_t c = s[i];
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

Ref<UserSettings> userSettings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

// Only the first page and plain pages hold text to read (not the book end
// nor a serial chapter that is not on the device).
bool pageEnds(const ReadingIndex& index) { return index.type != 1 && index.type != 2; }

// Plays synthesised samples; nil when the bytes are refused.
Ref<AVAudioPlayer> playerFor(const std::vector<int16_t>& samples, int rate) {
  const std::vector<uint8_t> wav = TtsEngine::wavBytes(samples, rate);
  return AVAudioPlayer::alloc()->initWithData_error(NSData::dataWithBytes_length(wav.data(), wav.size()), nullptr);
}

}  // namespace

Ref<TtsController> TtsController::init() {
  if (!NSObject::init()) return nullptr;
  implements(&AVAudioPlayerDelegate::audioPlayerDidFinishPlaying_successfully,
             &AVAudioPlayerDelegate::audioPlayerDecodeErrorDidOccur_error);
  return self();
}

TtsController::~TtsController() {
  if (player_) {
    player_->setDelegate({});
    player_->stop();
  }
}

std::vector<TtsVoice> TtsController::availableVoices() const {
  auto source = datasource();
  if (!source) return {};
  return TtsEngine::voicesForLanguage(source->ttsControllerBookLanguage(ref()));
}

bool TtsController::currentVoice(TtsVoice* voice) const {
  const auto voices = availableVoices();
  auto settings = userSettings();
  auto preferred = settings ? settings->ttsVoice() : nullptr;
  const TtsVoice* chosen = TtsEngine::chooseVoice(voices, preferred ? preferred->utf8() : std::string());
  if (chosen && voice) *voice = *chosen;
  return chosen != nullptr;
}

bool TtsController::canSpeak() const { return currentVoice(nullptr); }

int TtsController::rate() const {
  auto settings = userSettings();
  return settings ? static_cast<int>(settings->ttsSpeed()) : TtsEngine::kDefaultRate;
}

bool TtsController::loadPage(const ReadingIndex& index) {
  sentences_.clear();
  sentence_ = 0;
  current_ = index;
  auto source = datasource();
  if (!source) return false;
  Ref<NSString> text;
  Ref<NSArray> positions;
  source->ttsController_textContent_positions_forReadingIndex(self(), &text, &positions, index);
  if (!text || !positions) return true;  // a page without text: go on to the next
  const std::u32string chars = text->ucs4();
  const size_t count = std::min<size_t>(chars.size(), positions->count());
  const std::u32string usable = chars.substr(0, count);
  for (const auto& r : TtsSentences::split(usable, source->ttsControllerBookLanguage(self()))) {
    Sentence s;
    s.text = utf8Of(usable, r.begin, r.end);
    s.begin = NSValue_QVFlowPosition::flowPostionValue(as<NSValue>(positions->objectAtIndex(r.begin)));
    s.end = NSValue_QVFlowPosition::flowPostionValue(as<NSValue>(positions->objectAtIndex(r.end - 1)));
    ++s.end.atomIndex;  // one past the last character
    sentences_.push_back(std::move(s));
  }
  return true;
}

void TtsController::speakWithReadingIndex(const ReadingIndex& index) {
  stopSpeaking();
  if (pageEnds(index) || !canSpeak() || !loadPage(index)) {
    changed();
    return;
  }
  speaking_ = true;
  paused_ = false;
  changed();
  if (sentences_.empty())
    nextPage();
  else
    speakSentence(0);
}

void TtsController::speakWithPoint_andReadingIndex(CGPoint point, const ReadingIndex& index) {
  auto source = datasource();
  QVFlowPosition at;
  if (!source || !source->ttsController_flowPosition_atPoint_ofReadingIndex(self(), &at, point, index)) {
    speakWithReadingIndex(index);
    return;
  }
  stopSpeaking();
  if (pageEnds(index) || !canSpeak() || !loadPage(index) || sentences_.empty()) {
    changed();
    return;
  }
  // The sentence that holds the point; past the last one, the last.
  size_t start = 0;
  for (size_t i = 0; i < sentences_.size(); ++i)
    if (!before(at, sentences_[i].begin)) start = i;
  speaking_ = true;
  paused_ = false;
  changed();
  speakSentence(start);
}

void TtsController::speakSentence(size_t index) {
  sentence_ = index;
  if (player_) {
    player_->setDelegate({});
    player_->stop();
    player_ = nullptr;
  }
  const uint64_t generation = ++generation_;
  TtsVoice voice;
  if (!currentVoice(&voice)) {
    endSpeaking();
    return;
  }
  auto d = delegate();
  if (d) d->ttsController_willSpeakFrom_to(self(), sentences_[index].begin, sentences_[index].end);
  const std::string text = sentences_[index].text;
  const int words = rate();
  Weak<TtsController> weak = self();
  // One worker does all synthesis; the sound is played from the main queue.
  dispatch_async(TtsEngine::workerQueue(), [weak, text, voice, words, generation] {
    auto samples = std::make_shared<std::vector<int16_t>>();
    if (!TtsEngine::synthesize(text, voice.identifier, words, samples.get())) samples->clear();
    const int sampleRate = TtsEngine::sampleRate();
    dispatch_async(dispatch_get_main_queue(), [weak, samples, generation, sampleRate] {
      if (auto self = weak.lock()) self->played(*samples, generation, sampleRate);
    });
  });
}

void TtsController::played(const std::vector<int16_t>& samples, uint64_t generation, int sampleRate) {
  if (generation != generation_ || !speaking_) return;
  player_ = samples.empty() || sampleRate <= 0 ? nullptr : playerFor(samples, sampleRate);
  if (!player_) {
    ++failed_;
    nextSentence();
    return;
  }
  player_->setDelegate(Weak<AVAudioPlayerDelegate>(std::static_pointer_cast<AVAudioPlayerDelegate>(self())));
  player_->prepareToPlay();
  if (!paused_) player_->play();
}

void TtsController::audioPlayerDidFinishPlaying_successfully(const Ref<AVAudioPlayer>& player, bool) {
  if (player != player_ || !speaking_) return;
  nextSentence();
}

void TtsController::audioPlayerDecodeErrorDidOccur_error(const Ref<AVAudioPlayer>& player, const Ref<NSError>&) {
  if (player != player_ || !speaking_) return;
  ++failed_;
  nextSentence();
}

void TtsController::nextSentence() {
  if (sentence_ + 1 < sentences_.size()) {
    speakSentence(sentence_ + 1);
    return;
  }
  nextPage();
}

void TtsController::nextPage() {
  auto source = datasource();
  // Pages without text are passed over; a bounded run of them ends speech.
  ReadingIndex index = current_;
  for (int skipped = 0; source && skipped < 64; ++skipped) {
    index = source->ttsController_nextReadingIndexOf(self(), index);
    if (pageEnds(index)) break;
    loadPage(index);
    if (auto d = delegate()) d->ttsController_didTurnToReadingIndex(self(), index);
    if (!speaking_) return;  // the turn stopped speech
    if (!sentences_.empty()) {
      speakSentence(0);
      return;
    }
  }
  endSpeaking();
}

void TtsController::pauseSpeaking() {
  if (!speaking_ || paused_) return;
  paused_ = true;
  if (player_) player_->pause();
  changed();
}

void TtsController::resumeSpeaking() {
  if (!speaking_ || !paused_) return;
  paused_ = false;
  if (player_) player_->play();
  changed();
}

void TtsController::stopSpeaking() {
  ++generation_;
  if (player_) {
    player_->setDelegate({});
    player_->stop();
    player_ = nullptr;
  }
  if (!speaking_) return;
  speaking_ = paused_ = false;
  if (auto d = delegate()) d->ttsControllerDidStopSpeaking(self());
  changed();
}

void TtsController::endSpeaking() { stopSpeaking(); }

void TtsController::settingsChanged() {
  if (!speaking_ || sentences_.empty()) return;
  const bool wasPaused = paused_;
  speakSentence(sentence_);
  paused_ = wasPaused;
}

void TtsController::doRotate() {
  if (!speaking_ || sentence_ >= sentences_.size()) return;
  if (auto d = delegate()) d->ttsController_willSpeakFrom_to(self(), sentences_[sentence_].begin, sentences_[sentence_].end);
}

bool TtsController::currentSentenceRange(QVFlowPosition* begin, QVFlowPosition* end) const {
  if (!speaking_ || sentence_ >= sentences_.size()) return false;
  if (begin) *begin = sentences_[sentence_].begin;
  if (end) *end = sentences_[sentence_].end;
  return true;
}

void TtsController::changed() {
  if (auto d = delegate()) d->ttsControllerDidChangeState(self());
}

// ------------------------------------------------------------ word speaker

namespace TtsWordSpeaker {
namespace {
Ref<AVAudioPlayer>& current() {
  static auto& player = *new Ref<AVAudioPlayer>();
  return player;
}
uint64_t& asked() {
  static uint64_t n = 0;
  return n;
}
}  // namespace

void speak(const Ref<NSString>& text, const std::string& language) {
  if (!text || text->length() == 0) return;
  const auto voices = TtsEngine::voicesForLanguage(language);
  if (voices.empty()) return;
  if (current()) current()->stop();
  current() = nullptr;
  const std::string words = text->utf8();
  const std::string voice = voices.front().identifier;
  auto settings = userSettings();
  const int rate = settings ? static_cast<int>(settings->ttsSpeed()) : TtsEngine::kDefaultRate;
  const uint64_t ticket = ++asked();
  dispatch_async(TtsEngine::workerQueue(), [words, voice, rate, ticket] {
    auto samples = std::make_shared<std::vector<int16_t>>();
    if (!TtsEngine::synthesize(words, voice, rate, samples.get())) return;
    const int sampleRate = TtsEngine::sampleRate();
    dispatch_async(dispatch_get_main_queue(), [samples, sampleRate, ticket] {
      if (ticket != asked()) return;  // a newer word replaced it
      current() = playerFor(*samples, sampleRate);
      if (current()) current()->play();
    });
  });
}

bool isPlaying() { return current() && current()->isPlaying(); }

}  // namespace TtsWordSpeaker
