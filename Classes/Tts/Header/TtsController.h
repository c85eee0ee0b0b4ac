// Reading aloud. The speech engine lands later: the controller only keeps
// whether it was told to speak.
#pragma once

#include "Platform/Foundation/Header/NSObject.h"

class TtsController : public NSObject {
  NS_CLASS(TtsController, NSObject)
 public:
  bool isSpeaking() const { return speaking_; }
  void startSpeaking() { speaking_ = true; }
  void stopSpeaking() {
    speaking_ = false;
    ++stops_;
  }
  // Speech stays where it is (no engine here: it only stops counting as speaking).
  void pauseSpeaking() { speaking_ = false; }
  int stopCount() const { return stops_; }
  id delegate() const { return delegate_.lock(); }
  void setDelegate(const id& d) { delegate_ = d; }
  id dataSource() const { return dataSource_.lock(); }
  void setDataSource(const id& d) { dataSource_ = d; }

 private:
  bool speaking_ = false;
  int stops_ = 0;
  Weak<NSObject> delegate_, dataSource_;
};
