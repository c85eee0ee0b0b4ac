// A small pop-up bar of command items in rows, shown in a popover: text
// buttons, image buttons, radio items that toggle, and caller's views.
// Items of a row share its width: fixed-width items keep theirs, the others
// divide the rest; a row holding only a custom view centres it. Set row
// heights and gaps first, then add items (the first one loads the view and
// fixes its height), then show the bar. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"

class QVPrivateMenuBarItem : public UIView {
  NS_CLASS(QVPrivateMenuBarItem, UIView)
 public:
  Ref<QVPrivateMenuBarItem> initWithFrame(CGRect frame);
  bool firstColumn() const { return firstColumn_; }
  // Hides the left separator on the first item of a row.
  void setFirstColumn(bool first);
  id target() const { return target_.lock(); }
  void setTarget(const id& t) { target_ = t; }
  SEL sel() const { return sel_; }
  void setSel(SEL s) { sel_ = s; }
  const Ref<UIButton>& button() const { return button_; }
  const Ref<UIView>& bgView() const { return bgView_; }
  const Ref<UIImageView>& borderLeft() const { return borderLeft_; }
  void setBorderLeft(const Ref<UIImageView>& v) { borderLeft_ = v; }
  double fixedWidth() const { return fixedWidth_; }
  void setFixedWidth(double w) { fixedWidth_ = w; }

 private:
  bool firstColumn_ = false;
  Weak<NSObject> target_;
  SEL sel_;
  Ref<UIButton> button_;
  Ref<UIView> bgView_;
  Ref<UIImageView> borderLeft_;
  double fixedWidth_ = 0;
};

class QVPrivateMenuBarRedioButton : public QVPrivateMenuBarItem {
  NS_CLASS(QVPrivateMenuBarRedioButton, QVPrivateMenuBarItem)
 public:
  Ref<QVPrivateMenuBarRedioButton> initWithFrame(CGRect frame);
  bool checked() const { return checked_; }
  void setChecked(bool checked);

 private:
  bool checked_ = false;
};

class QVPrivateMenuBarCustomView : public QVPrivateMenuBarItem {
  NS_CLASS(QVPrivateMenuBarCustomView, QVPrivateMenuBarItem)
 public:
  Ref<QVPrivateMenuBarCustomView> initWithFrame(CGRect frame) {
    QVPrivateMenuBarItem::initWithFrame(frame);
    return self();
  }
};

class QVMenubar : public QVViewController {
  NS_CLASS(QVMenubar, QVViewController)
 public:
  Ref<QVMenubar> initWithObject_width_rowCount(const id& object, double width, NSInteger rowCount);
  void viewDidLoad() override;

  id object() const { return object_.lock(); }
  bool firstRowNoSplit() const { return firstRowNoSplit_; }
  void setFirstRowNoSplit(bool b) { firstRowNoSplit_ = b; }
  double width() const { return width_; }
  double rowCount() const { return rowCount_; }
  void setMenuWidth(double width);
  const Ref<NSMutableArray>& mainArray() const { return mainArray_; }
  // The items of a row; nil for a row the bar does not have.
  Ref<NSMutableArray> arrForIndex(NSInteger row) const;
  const Ref<NSArray>& rowsHeight() const { return rowsHeight_; }
  void setRowsHeight(const Ref<NSArray>& heights) { rowsHeight_ = heights; }
  NSInteger itemsSpaceX() const { return itemsSpaceX_; }
  void setItemsSpaceX(NSInteger x) { itemsSpaceX_ = x; }
  NSInteger itemsSpaceY() const { return itemsSpaceY_; }
  void setItemsSpaceY(NSInteger y) { itemsSpaceY_ = y; }

  // Every add answers nil and adds nothing for a row at or above the count.
  Ref<QVPrivateMenuBarItem> addMenuByTitle_target_sel_atRowIndex(const Ref<NSString>& title, const id& target, SEL sel,
                                                                 NSInteger row);
  Ref<QVPrivateMenuBarItem> addMenuByTitle_target_sel_atRowIndex_fixedWidth(const Ref<NSString>& title,
                                                                            const id& target, SEL sel, NSInteger row,
                                                                            double width);
  Ref<QVPrivateMenuBarItem> addMenuByTitle_imageName_target_sel_atRowIndex_fixedWidth(
      const Ref<NSString>& title, const Ref<NSString>& imageName, const id& target, SEL sel, NSInteger row,
      double width);
  Ref<QVPrivateMenuBarItem> addMenuByImageName_target_sel_atRowIndex_selected(const Ref<NSString>& imageName,
                                                                              const id& target, SEL sel,
                                                                              NSInteger row, bool selected);
  Ref<QVPrivateMenuBarItem> addMenuByImageName_target_sel_atRowIndex_selected_fixedWidth(
      const Ref<NSString>& imageName, const id& target, SEL sel, NSInteger row, bool selected, double width);
  Ref<QVPrivateMenuBarRedioButton> addMenuByRadioButton_target_sel_atRowIndex_selected(const Ref<NSString>& title,
                                                                                       const id& target, SEL sel,
                                                                                       NSInteger row, bool checked);
  Ref<QVPrivateMenuBarRedioButton> addMenuByRadioButton_target_sel_atRowIndex_selected_fixedWidth(
      const Ref<NSString>& title, const id& target, SEL sel, NSInteger row, bool checked, double width);
  Ref<QVPrivateMenuBarItem> addSubView_atRowIndex(const Ref<UIView>& view, NSInteger row);
  Ref<QVPrivateMenuBarCustomView> addCustomView_atRowIndex_withFixedWidth(const Ref<UIView>& view, NSInteger row,
                                                                          NSInteger width);
  Ref<QVPrivateMenuBarItem> addItemByTarget_sel_atRowIndex_fixedWidth(const id& target, SEL sel, NSInteger row,
                                                                      double width);
  Ref<QVPrivateMenuBarRedioButton> addRedioButtonTarget_sel_atRowIndex_fixedWidth(const id& target, SEL sel,
                                                                                  NSInteger row, double width);
  Ref<QVPrivateMenuBarCustomView> addCustomViewAtRowIndex_fixedWidth(NSInteger row, double width);

  void reLayoutViews();
  void didItemClick(const Ref<UIButton>& button);

  static void registerMethods(NSMethodTable& t);

 private:
  bool hasRow(NSInteger row) const { return row >= 0 && row < static_cast<NSInteger>(rowCount_); }
  void append(const Ref<QVPrivateMenuBarItem>& item, NSInteger row, bool clickable);

  Weak<NSObject> object_;
  bool firstRowNoSplit_ = false;
  double width_ = 0;
  double rowCount_ = 0;
  Ref<NSMutableArray> mainArray_;
  Ref<NSArray> rowsHeight_;
  NSInteger itemsSpaceX_ = 9;
  NSInteger itemsSpaceY_ = 9;
};
