// Reading aloud. The speech engine lands later: the controller only keeps
// whether it was told to speak, pause or resume, and from which page.
#pragma once

#include "Classes/EngineBridge/Header/ReadingIndex.h"
#include "Platform/Foundation/Header/NSObject.h"

class TtsController : public NSObject {
  NS_CLASS(TtsController, NSObject)
 public:
  bool isSpeaking() const { return speaking_; }
  bool isPaused() const { return paused_; }
  void startSpeaking() {
    speaking_ = true;
    paused_ = false;
  }
  void stopSpeaking() {
    speaking_ = paused_ = false;
    ++stops_;
  }
  // Speech stays where it is (no engine here: it only stops counting as speaking).
  void pauseSpeaking() {
    if (!speaking_) return;
    speaking_ = false;
    paused_ = true;
  }
  void resumeSpeaking() {
    if (!paused_) return;
    paused_ = false;
    speaking_ = true;
  }
  // Speaks from the page's start; the page is where reading aloud is now.
  void speakWithReadingIndex(const ReadingIndex& index) {
    current_ = index;
    startSpeaking();
  }
  ReadingIndex currentReadingIndex() const { return current_; }
  void setCurrentReadingIndex(const ReadingIndex& index) { current_ = index; }
  int stopCount() const { return stops_; }
  id delegate() const { return delegate_.lock(); }
  void setDelegate(const id& d) { delegate_ = d; }
  id dataSource() const { return dataSource_.lock(); }
  void setDataSource(const id& d) { dataSource_ = d; }

 private:
  bool speaking_ = false;
  bool paused_ = false;
  int stops_ = 0;
  ReadingIndex current_;
  Weak<NSObject> delegate_, dataSource_;
};
