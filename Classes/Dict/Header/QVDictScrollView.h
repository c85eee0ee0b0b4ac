// The lookup result: the word with its pronunciation button (the word is
// spoken), its meanings and a settings button, in a vertically scrolling
// view. Main thread.
#pragma once

#include "Classes/Dict/Header/CBPowerWord.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class QVDictScrollView;

class QVDictScrollViewDelegate : public virtual NSProtocol {
 public:
  virtual void dictSetting(const Ref<QVDictScrollView>& view) = 0;
};

class QVDictScrollView : public UIScrollView {
  NS_CLASS(QVDictScrollView, UIScrollView)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<QVDictScrollView> initWithFrame_datasource_delegate(CGRect frame, const Ref<CBPowerWord>& datasource,
                                                          const Weak<QVDictScrollViewDelegate>& delegate);
  // 0.8 times the reader's font size in points, rounded.
  static double dictFontSize();

  // The content's height, rounded up.
  double getMinHeight() const { return minHeight_; }
  void refreshContent();
  void refreshContentByWidth(double width);

  const Ref<UILabel>& wordLabel() const { return wordLabel_; }
  const Ref<UILabel>& meaningLabel() const { return meaningLabel_; }
  const Ref<UIButton>& settingButton() const { return settingButton_; }
  const Ref<UIButton>& pronounceButton() const { return pronounceButton_; }
  void onSettingClicked(const id& sender);
  void onPronounceClicked(const id& sender);
  // The language the word is spoken in: Chinese for a word with Han
  // characters, else English.
  static std::string languageOfWord(const Ref<NSString>& word);

 private:
  void layoutContent(double width);
  Ref<CBPowerWord> datasource_;
  Weak<QVDictScrollViewDelegate> dictDelegate_;
  Ref<UILabel> wordLabel_;
  Ref<UILabel> meaningLabel_;
  Ref<UIButton> settingButton_;
  Ref<UIButton> pronounceButton_;
  double minHeight_ = 0;
};
