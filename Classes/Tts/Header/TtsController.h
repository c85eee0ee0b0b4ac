// Reading aloud. The page's text (from the data source) is cut into
// sentences; each is synthesised on the speech worker, played through an
// audio player and announced to the delegate, which lights it. At the end
// of a page the data source gives the next one, the delegate turns to it
// and speech goes on. Voice and rate come from the user settings. Main
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Header/QVFlowPosition.h"
#include "Classes/EngineBridge/Header/ReadingIndex.h"
#include "Classes/Tts/Header/TtsEngine.h"
#include "Classes/Tts/Header/TtsSentences.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Foundation/Header/CGGeometry.h"
#include "Platform/Media/Header/AVFoundation.h"

class TtsController;

class TtsControllerDatasource : public virtual NSProtocol {
 public:
  // The page's text and each character's flow position (nil: no page).
  virtual void ttsController_textContent_positions_forReadingIndex(const Ref<TtsController>& tts, Ref<NSString>* text,
                                                                   Ref<NSArray>* positions,
                                                                   const ReadingIndex& index) = 0;
  // The page after it (type 0 or 3: there is none).
  virtual ReadingIndex ttsController_nextReadingIndexOf(const Ref<TtsController>& tts, const ReadingIndex& index) = 0;
  // The flow position of the text under a page point; false when none.
  virtual bool ttsController_flowPosition_atPoint_ofReadingIndex(const Ref<TtsController>& tts, QVFlowPosition* pos,
                                                                 CGPoint point, const ReadingIndex& index) = 0;
  // The book's language ("en", "zh-CN"); empty when unknown.
  virtual std::string ttsControllerBookLanguage(const Ref<TtsController>& tts) = 0;
};

class TtsControllerDelegate : public virtual NSProtocol {
 public:
  // A sentence starts: [begin, end) of the flow.
  virtual void ttsController_willSpeakFrom_to(const Ref<TtsController>& tts, const QVFlowPosition& begin,
                                              const QVFlowPosition& end) = 0;
  // Speech moved on to a page the reader should show.
  virtual void ttsController_didTurnToReadingIndex(const Ref<TtsController>& tts, const ReadingIndex& index) = 0;
  // Speech ended (stopped, the book's end, or nothing to read).
  virtual void ttsControllerDidStopSpeaking(const Ref<TtsController>& tts) = 0;
  // Speaking, paused or stopped changed (the speech panel follows it).
  virtual void ttsControllerDidChangeState(const Ref<TtsController>&) {}
};

class TtsController : public NSObject, public AVAudioPlayerDelegate {
  NS_CLASS(TtsController, NSObject)
 public:
  Ref<TtsController> init();
  ~TtsController() override;

  Ref<TtsControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<TtsControllerDelegate>& d) { delegate_ = d; }
  Ref<TtsControllerDatasource> datasource() const { return datasource_.lock(); }
  void setDatasource(const Weak<TtsControllerDatasource>& d) { datasource_ = d; }

  // The voices for the book's language and the one speech uses (nullptr:
  // none speaks it, read-aloud is not offered).
  std::vector<TtsVoice> availableVoices() const;
  bool currentVoice(TtsVoice* voice) const;
  bool canSpeak() const;
  int rate() const;

  // From the start of a page, or from the sentence under a page point.
  void speakWithReadingIndex(const ReadingIndex& index);
  void speakWithPoint_andReadingIndex(CGPoint point, const ReadingIndex& index);
  ReadingIndex currentReadingIndex() const { return current_; }

  // Speaking stays true while paused, as with the system's synthesiser.
  bool isSpeaking() const { return speaking_; }
  bool isPaused() const { return paused_; }
  void pauseSpeaking();
  void resumeSpeaking();
  void stopSpeaking();
  // Voice or rate changed: the current sentence starts again with them.
  void settingsChanged();
  // The views were laid out again: the spoken sentence is lit again.
  void doRotate();

  // The sentence being spoken: its index on the page and its flow range.
  size_t currentSentence() const { return sentence_; }
  size_t sentenceCount() const { return sentences_.size(); }
  bool currentSentenceRange(QVFlowPosition* begin, QVFlowPosition* end) const;
  // Times synthesis ended without sound (errors are skipped over).
  int failedSentences() const { return failed_; }

  void audioPlayerDidFinishPlaying_successfully(const Ref<AVAudioPlayer>& player, bool ok) override;
  void audioPlayerDecodeErrorDidOccur_error(const Ref<AVAudioPlayer>& player, const Ref<NSError>& error) override;

 private:
  struct Sentence {
    std::string text;
    QVFlowPosition begin, end;
  };
  bool loadPage(const ReadingIndex& index);
  void speakSentence(size_t index);
  void played(const std::vector<int16_t>& samples, uint64_t generation, int sampleRate);
  void nextSentence();
  void nextPage();
  void endSpeaking();
  void changed();

  Weak<TtsControllerDelegate> delegate_;
  Weak<TtsControllerDatasource> datasource_;
  bool speaking_ = false;
  bool paused_ = false;
  ReadingIndex current_;
  std::vector<Sentence> sentences_;
  size_t sentence_ = 0;
  uint64_t generation_ = 0;
  int failed_ = 0;
  Ref<AVAudioPlayer> player_;
};

// Says one word or phrase (the dictionary's pronunciation) in a voice of
// the language, apart from reading aloud; a new word replaces the last.
namespace TtsWordSpeaker {
void speak(const Ref<NSString>& text, const std::string& language);
bool isPlaying();
}  // namespace TtsWordSpeaker
