// A rounded floating box above the bottom bar: the chapter title and page
// text of a place, with a switch back to the place before a jump and on
// again. Main thread.
#pragma once

#include "Classes/EngineBridge/Header/ReadingIndex.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

class ReadingChapterInfoBar;

class ReadingChapterInfoBarDatasource : public virtual NSProtocol {
 public:
  virtual Ref<NSString> getChapterNameByIndex(const ReadingIndex& index) = 0;
  // isNumber says whether the text is a plain number.
  virtual Ref<NSString> getPageNumberStringByIndex_isNumber(const ReadingIndex& index, bool* isNumber) = 0;
};

class ReadingChapterInfoBarDelegate : public virtual NSProtocol {
 public:
  virtual void readingChapterInfoBar_didSwitch(const Ref<ReadingChapterInfoBar>& bar, bool toPrev) = 0;
};

class ReadingChapterInfoBar : public UIView {
  NS_CLASS(ReadingChapterInfoBar, UIView)
 public:
  Ref<ReadingChapterInfoBar> initWithFrame_datasource_delegate(CGRect frame,
                                                               const Weak<ReadingChapterInfoBarDatasource>& datasource,
                                                               const Weak<ReadingChapterInfoBarDelegate>& delegate);
  void updateChapterInfoByIndex(const ReadingIndex& index);
  // The separator and the switch together.
  void setSwitchHidden(bool hidden);
  void updateSwitchButton();
  void didSwitchClicked(const id& sender);

  bool toPrev() const { return toPrev_; }
  const Ref<UIButton>& btnSwitch() const { return btnSwitch_; }
  const Ref<UILabel>& labelTitle() const { return labelTitle_; }
  const Ref<UILabel>& labelPageNumber() const { return labelPageNumber_; }
  const Ref<UIView>& lineView() const { return lineView_; }

  static void registerMethods(NSMethodTable& t);

 private:
  Weak<ReadingChapterInfoBarDatasource> datasource_;
  Weak<ReadingChapterInfoBarDelegate> delegate_;
  bool toPrev_ = true;
  Ref<UIButton> btnSwitch_;
  Ref<UILabel> labelTitle_;
  Ref<UILabel> labelPageNumber_;
  Ref<UIView> lineView_;
};
