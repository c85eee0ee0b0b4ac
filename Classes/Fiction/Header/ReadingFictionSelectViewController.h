// The chapter selection screen: every chapter of the open serial still to
// buy, in sections of 100 that expand and collapse, ticked one by one, by
// section or all at once; the count, the price line and a buy or top-up
// button. The delegate closes the screen and buys; the screen buys nothing.
#pragma once

#include "Classes/BaseModule/Controls/Header/QVCustomToolBar.h"
#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Fiction/Header/ReadingFictionDatasource.h"
#include "Classes/Purchase/Header/ReadingFictionPriceView.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UITableView.h"

inline constexpr NSConstantString ReadingFictionSelectSectionCellReuseIdentifier{
    "ReadingFictionSelectSectionCellReuseIdentifier"};
inline constexpr NSConstantString ReadingFictionSelectChapterCellReuseIdentifier{
    "ReadingFictionSelectChapterCellReuseIdentifier"};

class ReadingFictionSelectChapterSectionCell;
class ReadingFictionSelectViewController;

class ReadingFictionSelectChapterSectionCellDelegate : public virtual NSProtocol {
 public:
  virtual void didCellClicked(const Ref<ReadingFictionSelectChapterSectionCell>&) = 0;
  virtual void didCheckBoxClicked(const Ref<ReadingFictionSelectChapterSectionCell>&) {}
};

// A section's header: the arrow and title, and the section's check box.
class ReadingFictionSelectChapterSectionCell : public UITableViewHeaderFooterView {
  NS_CLASS(ReadingFictionSelectChapterSectionCell, UITableViewHeaderFooterView)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<ReadingFictionSelectChapterSectionCell> initWithReuseIdentifier_withFrame(const Ref<NSString>& identifier, CGRect frame);
  void layoutSubviews() override;
  void onTitleClicked(const id& sender);
  void onCheckBoxClicked(const id& sender);
  void setDelegate(const Weak<ReadingFictionSelectChapterSectionCellDelegate>& d) { delegate_ = d; }
  const Ref<UILabel>& labelTitle() const { return labelTitle_; }
  const Ref<UIImageView>& imageArrow() const { return imageArrow_; }
  const Ref<UIImageView>& imageSelected() const { return imageSelected_; }
  const Ref<UIControl>& titleContainer() const { return titleContainer_; }
  const Ref<UIControl>& checkBox() const { return checkBox_; }

 private:
  Weak<ReadingFictionSelectChapterSectionCellDelegate> delegate_;
  Ref<UILabel> labelTitle_;
  Ref<UIImageView> imageArrow_, imageSelected_;
  Ref<UIControl> titleContainer_, checkBox_;
  Ref<UIView> line_;
};

// A chapter's row: its title and check box, drawn from its entry.
class ReadingFictionSelectChapterCell : public UITableViewCell {
  NS_CLASS(ReadingFictionSelectChapterCell, UITableViewCell)
 public:
  Ref<ReadingFictionSelectChapterCell> initWithStyle_reuseIdentifier(UITableViewCellStyle style, const Ref<NSString>& identifier);
  void setChapterInfo(const Ref<NSMutableDictionary>& info);
  const Ref<NSMutableDictionary>& chapterInfo() const { return chapterInfo_; }
  void setSelected_animated(bool selected, bool animated) override;
  void layoutSubviews() override;
  CGFloat getMinHeight();
  const Ref<UILabel>& labelTitle() const { return labelTitle_; }
  const Ref<UIImageView>& imageSelected() const { return imageSelected_; }

 private:
  Ref<NSMutableDictionary> chapterInfo_;
  Ref<UIView> titleContainer_;
  Ref<UILabel> labelTitle_;
  Ref<UIImageView> imageSelected_;
};

class ReadingFictionSelectViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void readingFictionSelectViewController_wantToBuyChapters_totalPrice(const Ref<ReadingFictionSelectViewController>&,
                                                                              const Ref<NSArray>&, int64_t) = 0;
  virtual void onCancleButtonClickedWithReadingFictionSelectViewController(const Ref<ReadingFictionSelectViewController>&) = 0;
};

class ReadingFictionSelectViewController : public QVViewController,
                                           public UITableViewDataSource,
                                           public UITableViewDelegate,
                                           public ReadingFictionSelectChapterSectionCellDelegate,
                                           public ReadingFictionPriceViewDatasource,
                                           public QVCustomToolBarDelegate {
  NS_CLASS(ReadingFictionSelectViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<ReadingFictionSelectViewController> init();
  ~ReadingFictionSelectViewController() override;
  void setCurrentChapterID(const Ref<NSString>& id) { currentChapterID_ = id; }
  void setDelegate(const Weak<ReadingFictionSelectViewControllerDelegate>& d) { delegate_ = d; }
  void setDatasource(const Weak<ReadingFictionDatasource>& d) { datasource_ = d; }
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

  void viewDidLoad() override;
  void updateFictionDetailInfo();
  void updateBuyStatus();
  void updateBtnAllTitle();
  bool selectedAllChapters() const;
  Ref<NSArray> getSelectedChapterIds() const;
  NSInteger convertToIndex(const Ref<NSIndexPath>& path) const;
  void onSelectAllClicked(const id& sender);
  void onBtnBuyClicked(const id& sender);
  void onBackClick() override;
  void onFictionModelUpdated(const Ref<NSNotification>& n);

  NSInteger numberOfSectionsInTableView(const Ref<UITableView>& t) override;
  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>& t, NSInteger section) override;
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& t, const Ref<NSIndexPath>& p) override;
  CGFloat tableView_heightForRowAtIndexPath(const Ref<UITableView>& t, const Ref<NSIndexPath>& p) override;
  CGFloat tableView_heightForHeaderInSection(const Ref<UITableView>& t, NSInteger section) override;
  Ref<UIView> tableView_viewForHeaderInSection(const Ref<UITableView>& t, NSInteger section) override;
  Ref<NSIndexPath> tableView_willSelectRowAtIndexPath(const Ref<UITableView>& t, const Ref<NSIndexPath>& p) override;
  void didCellClicked(const Ref<ReadingFictionSelectChapterSectionCell>& header) override;
  void didCheckBoxClicked(const Ref<ReadingFictionSelectChapterSectionCell>& header) override;
  void readingFictionPriceView_asyncUserBalance(const Ref<ReadingFictionPriceView>& view,
                                                std::function<void(int64_t)> block) override;

  const Ref<NSMutableArray>& chapterInfos() const { return chapterInfos_; }
  const Ref<NSMutableArray>& sectionInfos() const { return sectionInfos_; }
  const Ref<UIButton>& btnAll() const { return btnAll_; }
  const Ref<UIButton>& btnBuy() const { return btnBuy_; }
  const Ref<UILabel>& labelTotalChapters() const { return labelTotalChapters_; }
  const Ref<ReadingFictionPriceView>& priceView() const { return priceView_; }
  const Ref<UITableView>& tableView() const { return tableView_; }
  int64_t userBalance() const { return userBalance_; }

 private:
  Ref<ReadingFictionSelectViewController> me() {
    return std::static_pointer_cast<ReadingFictionSelectViewController>(self());
  }
  Ref<NSMutableDictionary> sectionAt(NSInteger k) const;
  NSRange rangeOfSection(NSInteger k) const;
  bool sectionAllTicked(NSInteger k) const;
  Weak<ReadingFictionDatasource> datasource_;
  Weak<ReadingFictionSelectViewControllerDelegate> delegate_;
  Ref<NSString> currentChapterID_;
  Ref<UIButton> btnAll_, btnBuy_;
  Ref<UILabel> labelTotalChapters_;
  Ref<ReadingFictionPriceView> priceView_;
  Ref<UITableView> tableView_;
  Ref<QVCustomToolBar> toolBar_;
  Ref<NSMutableArray> chapterInfos_, sectionInfos_;
  Ref<ReadingFictionSelectChapterCell> offscreenCell_;
  int64_t userBalance_ = -1;
  id observer_;
};
