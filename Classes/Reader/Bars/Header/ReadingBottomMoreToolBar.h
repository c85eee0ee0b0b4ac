// The panels of the bottom bar's "more" and page-layout buttons: a column
// of full-width rows each. Built from the data source's answers when the
// panel loads. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UISwitch.h"

class ReadingBottomMoreToolBar;
class ReadingBottomViewModelToolBar;

class ReadingBottomMoreToolBarDelegate : public virtual NSProtocol {
 public:
  virtual void readingBottomMoreToolBar_autoPayStatus(const Ref<ReadingBottomMoreToolBar>&, bool) {}
  virtual void didPronounceClicked(const Ref<ReadingBottomMoreToolBar>&) {}
  virtual void didBookmarkClickedIsLeft_Toolbar(bool, const Ref<ReadingBottomMoreToolBar>&) {}
  virtual void didShareClicked(const Ref<ReadingBottomMoreToolBar>&) {}
  virtual void didSettingClicked(const Ref<ReadingBottomMoreToolBar>&) {}
};

class ReadingBottomMoreToolBarDataSource : public virtual NSProtocol {
 public:
  virtual bool hasBookmarkedLeftPage(bool) { return false; }
  virtual bool pronounceEnabled() { return false; }
  virtual bool autoPayEnabled() { return false; }
  virtual bool isAutoPay() { return false; }
  virtual bool isDoublePage() { return false; }
};

class ReadingBottomMoreToolBar : public QVViewController {
  NS_CLASS(ReadingBottomMoreToolBar, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  ~ReadingBottomMoreToolBar() override;
  void viewDidLoad() override;
  Ref<UIView> autoPayViews();
  void normalizeVerticalButton(const Ref<UIButton>& button);

  void onAutoPaySwitchClicked(const id& sender);
  void onBookmarkClicked(const id& sender);
  void onPronounceClicked(const id& sender);
  void onShareClicked(const id& sender);
  void onSettingClicked(const id& sender);

  Ref<ReadingBottomMoreToolBarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<ReadingBottomMoreToolBarDelegate>& d) { delegate_ = d; }
  Ref<ReadingBottomMoreToolBarDataSource> datasource() const { return datasource_.lock(); }
  void setDatasource(const Weak<ReadingBottomMoreToolBarDataSource>& d) { datasource_ = d; }
  const Ref<UIButton>& autoPayBtn() const { return autoPayBtn_; }
  const Ref<UISwitch>& autoPaySwitch() const { return autoPaySwitch_; }
  const Ref<UIButton>& bookmarkButton() const { return bookmarkButton_; }
  const Ref<UIButton>& pronounceButton() const { return pronounceButton_; }
  const Ref<UIButton>& shareButton() const { return shareButton_; }
  const Ref<UIButton>& settingButton() const { return settingButton_; }
  // The rows from the top, as laid out.
  const std::vector<Ref<UIView>>& rows() const { return rows_; }

 private:
  Ref<ReadingBottomMoreToolBar> me();
  Weak<ReadingBottomMoreToolBarDelegate> delegate_;
  Weak<ReadingBottomMoreToolBarDataSource> datasource_;
  Ref<UIView> autoPayViews_;
  Ref<UIButton> autoPayBtn_, bookmarkButton_, pronounceButton_, shareButton_, settingButton_;
  Ref<UISwitch> autoPaySwitch_;
  std::vector<Ref<UIView>> rows_;
};

class ReadingBottomViewModelToolBarDelegate : public virtual NSProtocol {
 public:
  virtual void didLayoutModeClicked_newMode(const Ref<ReadingBottomViewModelToolBar>&, int64_t) {}
};

class ReadingBottomViewModelToolBarDataSource : public virtual NSProtocol {
 public:
  virtual int64_t layoutMode() { return 0; }
};

class ReadingBottomViewModelToolBar : public QVViewController {
  NS_CLASS(ReadingBottomViewModelToolBar, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  void viewDidLoad() override;
  void normalizeVerticalButton(const Ref<UIButton>& button);
  void updateLayoutButtonsStatus(int64_t mode);
  void onFitPageClicked(const id& sender);
  void onFitWidthClicked(const id& sender);
  void onTwoPagesClicked(const id& sender);

  Ref<ReadingBottomViewModelToolBarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<ReadingBottomViewModelToolBarDelegate>& d) { delegate_ = d; }
  Ref<ReadingBottomViewModelToolBarDataSource> datasource() const { return datasource_.lock(); }
  void setDatasource(const Weak<ReadingBottomViewModelToolBarDataSource>& d) { datasource_ = d; }
  const Ref<UIButton>& fitPageButton() const { return fitPageButton_; }
  const Ref<UIButton>& fitWidthButton() const { return fitWidthButton_; }
  const Ref<UIButton>& twoPagesButton() const { return twoPagesButton_; }

 private:
  void choose(int64_t mode);
  Weak<ReadingBottomViewModelToolBarDelegate> delegate_;
  Weak<ReadingBottomViewModelToolBarDataSource> datasource_;
  Ref<UIButton> fitPageButton_, fitWidthButton_, twoPagesButton_;
};
