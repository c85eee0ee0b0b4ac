// How the shelf looks: the preferences panel the add-more menu opens (two
// mode buttons and the reading-progress switch, each change stored at
// once) and the mode chooser the settings screen pushes (two cards, stored
// on OK). Both post "BookShelfModeChanged" or
// "BookShelfShowReadingProgressChanged" after a stored change only.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UISwitch.h"

class BookShelfPreferenceViewController : public QVViewController {
  NS_CLASS(BookShelfPreferenceViewController, QVViewController)
 public:
  void viewDidLoad() override;
  Ref<UIView> createShelfModeView();
  Ref<UIView> createSwitchViewsWithSize(CGSize size);
  void onCompactButtonClick(const id& sender);
  void onClassicButtonClick(const id& sender);
  void onSwitchShowReadingProgressChanged(const id& sender);
  void onSetRoundRadius() override;

  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UIButton>& compactButton() const { return compactButton_; }
  const Ref<UIButton>& classicButton() const { return classicButton_; }
  const Ref<UISwitch>& progressSwitch() const { return switch_; }
  static void registerMethods(NSMethodTable& t);

 private:
  void chooseMode(int32_t mode);
  Ref<UILabel> titleLabel_;
  Ref<UIButton> compactButton_, classicButton_;
  Ref<UISwitch> switch_;
};

class BookshelfModeCell;

class BookshelfModeCellDelegate : public virtual NSProtocol {
 public:
  virtual void bookshelfModeCellDidClicked(const Ref<BookshelfModeCell>& cell) = 0;
};

// One mode as a card: a grey title band (blue while selected) over the
// mode's picture, framed in blue while selected.
class BookshelfModeCell : public UIView {
  NS_CLASS(BookshelfModeCell, UIView)
 public:
  // Type 1 classic, any other compact.
  Ref<BookshelfModeCell> initWithFrame_type(CGRect frame, int32_t type);
  ~BookshelfModeCell() override;
  bool selected() const { return selected_; }
  void setSelected(bool s);
  Weak<BookshelfModeCellDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<BookshelfModeCellDelegate>& d) { delegate_ = d; }
  const Ref<UILabel>& labelTitle() const { return labelTitle_; }
  const Ref<UIImageView>& imageView() const { return imageView_; }
  const Ref<UIImageView>& bgView() const { return bgView_; }
  const Ref<UIView>& bandView() const { return card_; }
  void onTapGesture(const id& sender);
  static void registerMethods(NSMethodTable& t);

 private:
  bool selected_ = false;
  Weak<BookshelfModeCellDelegate> delegate_;
  Ref<UILabel> labelTitle_;
  Ref<UIImageView> imageView_, bgView_;
  Ref<UIView> card_;
};

class BookshelfModeViewController;

class BookshelfModeViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void bookshelfModeViewControllerDidBackClicked(const Ref<BookshelfModeViewController>& chooser) = 0;
  virtual void bookshelfModeViewControllerDidOKClicked(const Ref<BookshelfModeViewController>& chooser) = 0;
};

class BookshelfModeViewController : public QVViewController, public BookshelfModeCellDelegate {
  NS_CLASS(BookshelfModeViewController, QVViewController)
 public:
  ~BookshelfModeViewController() override;
  void viewDidLoad() override;
  void bookshelfModeCellDidClicked(const Ref<BookshelfModeCell>& cell) override;
  void onBtnOKClicked(const id& sender);
  void onCancelClicked(const id& sender);
  Weak<BookshelfModeViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<BookshelfModeViewControllerDelegate>& d) { delegate_ = d; }
  const Ref<NSMutableArray>& arrCells() const { return arrCells_; }
  int32_t pendingMode() const { return viewMode_; }
  const Ref<UIButton>& okButton() const { return okButton_; }
  static void registerMethods(NSMethodTable& t);

 private:
  int32_t viewMode_ = 0;
  Weak<BookshelfModeViewControllerDelegate> delegate_;
  Ref<NSMutableArray> arrCells_ = NSMutableArray::array();
  Ref<UIButton> okButton_;
};
