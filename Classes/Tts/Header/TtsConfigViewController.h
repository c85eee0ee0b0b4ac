// The read-aloud panel: the voice (its list opens in the panel), the rate
// in words a minute, leaving read-aloud, and closing. Choices are stored in
// the user settings and the speech goes on with them. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Tts/Header/TtsController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class TtsConfigViewController;

class TtsConfigViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void ttsConfigViewControllerDidClose(const Ref<TtsConfigViewController>& panel) = 0;
  // Leave read-aloud (the panel closes too).
  virtual void ttsConfigViewControllerDidExit(const Ref<TtsConfigViewController>&) {}
};

// The voices of the book's language, one check row each.
class TtsVoiceListViewController : public QVViewController {
  NS_CLASS(TtsVoiceListViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<TtsVoiceListViewController> initWithVoices_selected(const std::vector<TtsVoice>& voices,
                                                         const std::string& selected);
  void viewDidLoad() override;
  void onVoiceClick(const id& sender);
  void onBackClick(const id& sender);
  std::function<void(const TtsVoice&)> onChoose;
  std::function<void()> onBack;
  const std::vector<TtsVoice>& voices() const { return voices_; }
  const std::string& selected() const { return selected_; }
  const Ref<UIScrollView>& rows() const { return rows_; }

 private:
  std::vector<TtsVoice> voices_;
  std::string selected_;
  Ref<UIScrollView> rows_;
};

class TtsConfigViewController : public QVViewController {
  NS_CLASS(TtsConfigViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<TtsConfigViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<TtsConfigViewControllerDelegate>& d) { delegate_ = d; }
  // The controller whose voice and rate the panel shows and changes.
  const Ref<TtsController>& ttsController() const { return tts_; }
  void setTtsController(const Ref<TtsController>& tts) { tts_ = tts; }
  void viewDidLoad() override;

  void onClose(const id& sender);
  void onExit(const id& sender);
  void onVoice(const id& sender);
  void onSlower(const id& sender);
  void onFaster(const id& sender);
  void refresh();

  const Ref<UIButton>& voiceButton() const { return voiceButton_; }
  const Ref<UILabel>& rateLabel() const { return rateLabel_; }
  const Ref<UIButton>& slowerButton() const { return slowerButton_; }
  const Ref<UIButton>& fasterButton() const { return fasterButton_; }
  const Ref<UIButton>& exitButton() const { return exitButton_; }
  const Ref<TtsVoiceListViewController>& voiceList() const { return voiceList_; }

  // Rate steps of the panel.
  static constexpr int kRateStep = 25;

 private:
  void changeRate(int delta);
  void closeVoiceList();
  Weak<TtsConfigViewControllerDelegate> delegate_;
  Ref<TtsController> tts_;
  Ref<UILabel> titleLabel_, voiceTitle_, rateTitle_, rateLabel_;
  Ref<UIButton> voiceButton_, slowerButton_, fasterButton_, exitButton_, closeButton_;
  Ref<TtsVoiceListViewController> voiceList_;
};
