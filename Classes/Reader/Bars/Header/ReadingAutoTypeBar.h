// The automatic-reading choices: listening (the book's narration, or speech)
// and automatic page turning; and, while pages turn, the speed panel with
// slower, faster and stop. Both only lay out their controls and report
// choices; the reader does the work. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

class ReadingAutoTypeBar;
class ReadingAutoPageSettingBar;

class ReadingAutoTypeBarDelegate : public virtual NSProtocol {
 public:
  virtual bool supportMediaOverlayForReadingAutoTypeBar(const Ref<ReadingAutoTypeBar>& bar) = 0;
  virtual bool currentPageHasMediaOverlayForReadingAutoTypeBar(const Ref<ReadingAutoTypeBar>& bar) = 0;
  virtual bool supportTtsForReadingAutoTypeBar(const Ref<ReadingAutoTypeBar>& bar) = 0;
  virtual void readingAutoTypeBarDidSelectTTS(const Ref<ReadingAutoTypeBar>& bar) = 0;
  virtual void readingAutoTypeBarDidSelectAutoPage(const Ref<ReadingAutoTypeBar>& bar) = 0;
};

class ReadingAutoTypeBar : public QVViewController {
  NS_CLASS(ReadingAutoTypeBar, QVViewController)
 public:
  void viewDidLoad() override;
  void onTtsButtonClick(const id& sender);
  void onAutoPageButtonClick(const id& sender);

  Weak<ReadingAutoTypeBarDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<ReadingAutoTypeBarDelegate>& d) { delegate_ = d; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UIButton>& ttsButton() const { return ttsButton_; }
  const Ref<UIButton>& autoPageButton() const { return autoPageButton_; }

  static void registerMethods(NSMethodTable& t);

 private:
  Weak<ReadingAutoTypeBarDelegate> delegate_;
  Ref<UILabel> titleLabel_;
  Ref<UIButton> ttsButton_;
  Ref<UIButton> autoPageButton_;
};

class ReadingAutoPageSettingBarDataSource : public virtual NSProtocol {
 public:
  virtual NSInteger readingAutoPageSettingBarCurrentSpeed(const Ref<ReadingAutoPageSettingBar>& bar) = 0;
  virtual NSInteger readingAutoPageSettingBarMinSpeed(const Ref<ReadingAutoPageSettingBar>& bar) = 0;
  virtual NSInteger readingAutoPageSettingBarMaxSpeed(const Ref<ReadingAutoPageSettingBar>& bar) = 0;
};

class ReadingAutoPageSettingBarDelegate : public virtual NSProtocol {
 public:
  virtual void readingAutoPageSettingBar_newSpeed(const Ref<ReadingAutoPageSettingBar>& bar, NSInteger speed) = 0;
  virtual void readingAutoPageSettingBarDidCloseClicked(const Ref<ReadingAutoPageSettingBar>& bar) = 0;
};

class ReadingAutoPageSettingBar : public QVViewController {
  NS_CLASS(ReadingAutoPageSettingBar, QVViewController)
 public:
  void viewDidLoad() override;
  void onUpClicked(const id& sender);
  void onDownClicked(const id& sender);
  void onCancelClicked(const id& sender);
  void updateViewsStatus();

  Weak<ReadingAutoPageSettingBarDataSource> dataSource() const { return dataSource_; }
  void setDataSource(const Weak<ReadingAutoPageSettingBarDataSource>& d) { dataSource_ = d; }
  Weak<ReadingAutoPageSettingBarDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<ReadingAutoPageSettingBarDelegate>& d) { delegate_ = d; }
  int64_t curSpeed() const { return curSpeed_; }
  int64_t minSpeed() const { return minSpeed_; }
  int64_t maxSpeed() const { return maxSpeed_; }
  const Ref<UILabel>& labelCurrentSpeed() const { return labelCurrentSpeed_; }
  const Ref<UIButton>& btnUp() const { return btnUp_; }
  const Ref<UIButton>& btnDown() const { return btnDown_; }
  const Ref<UIButton>& btnStop() const { return btnStop_; }

  static void registerMethods(NSMethodTable& t);

 private:
  Weak<ReadingAutoPageSettingBarDataSource> dataSource_;
  Weak<ReadingAutoPageSettingBarDelegate> delegate_;
  int64_t curSpeed_ = 0, minSpeed_ = 0, maxSpeed_ = 0;
  Ref<UILabel> labelCurrentSpeed_;
  Ref<UIButton> btnUp_, btnDown_, btnStop_;
};
