// UITableView: rows in sections over a scroll view. Only the cells that
// show are made (each from the data source, which dequeues them by reuse
// identifier); cells that scroll out wait in the reuse queue. Heights come
// from the delegate or rowHeight; section headers and footers from titles
// or the delegate's views, floating at the top in the plain style.
//
// A touch highlights its row and a lift selects it (willSelect, then
// didDeselect of the old row, then didSelect); a drag that scrolls takes
// the touch away first. A left swipe on a row the data source can edit
// shows its delete confirmation button; a tap on it commits the delete.
//
// A data source that answers no cell is a counted fault ("uikit"); the row
// shows an empty cell.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "Platform/Foundation/Header/NSIndexSet.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class UITableView;

enum UITableViewStyle : NSInteger {
  UITableViewStylePlain = 0,
  UITableViewStyleGrouped = 1,
};

enum UITableViewCellStyle : NSInteger {
  UITableViewCellStyleDefault = 0,  // image, one label on the left
  UITableViewCellStyleValue1 = 1,   // label left, detail right (grey)
  UITableViewCellStyleValue2 = 2,   // small blue label, then the detail
  UITableViewCellStyleSubtitle = 3, // label over a smaller detail
};

enum UITableViewCellSelectionStyle : NSInteger {
  UITableViewCellSelectionStyleNone = 0,
  UITableViewCellSelectionStyleBlue = 1,
  UITableViewCellSelectionStyleGray = 2,
  UITableViewCellSelectionStyleDefault = 3,
};

enum UITableViewCellAccessoryType : NSInteger {
  UITableViewCellAccessoryNone = 0,
  UITableViewCellAccessoryDisclosureIndicator = 1,
  UITableViewCellAccessoryDetailDisclosureButton = 2,
  UITableViewCellAccessoryCheckmark = 3,
  UITableViewCellAccessoryDetailButton = 4,
};

enum UITableViewCellEditingStyle : NSInteger {
  UITableViewCellEditingStyleNone = 0,
  UITableViewCellEditingStyleDelete = 1,
  UITableViewCellEditingStyleInsert = 2,
};

enum UITableViewCellSeparatorStyle : NSInteger {
  UITableViewCellSeparatorStyleNone = 0,
  UITableViewCellSeparatorStyleSingleLine = 1,
};

enum UITableViewScrollPosition : NSInteger {
  UITableViewScrollPositionNone = 0,
  UITableViewScrollPositionTop = 1,
  UITableViewScrollPositionMiddle = 2,
  UITableViewScrollPositionBottom = 3,
};

enum UITableViewRowAnimation : NSInteger {
  UITableViewRowAnimationFade = 0,
  UITableViewRowAnimationRight = 1,
  UITableViewRowAnimationLeft = 2,
  UITableViewRowAnimationTop = 3,
  UITableViewRowAnimationBottom = 4,
  UITableViewRowAnimationNone = 5,
  UITableViewRowAnimationMiddle = 6,
  UITableViewRowAnimationAutomatic = 100,
};

constexpr CGFloat UITableViewAutomaticDimension = -1;

class UITableViewCell : public UIView {
  NS_CLASS(UITableViewCell, UIView)
 public:
  Ref<UITableViewCell> init() { return initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, nullptr); }
  Ref<UITableViewCell> initWithFrame(CGRect frame);
  Ref<UITableViewCell> initWithStyle_reuseIdentifier(UITableViewCellStyle style, const Ref<NSString>& identifier);

  Ref<NSString> reuseIdentifier() const { return reuseIdentifier_; }
  UITableViewCellStyle style() const { return style_; }
  Ref<UIView> contentView() const { return contentView_; }
  // Made on first use.
  Ref<UILabel> textLabel();
  // nil in the default style.
  Ref<UILabel> detailTextLabel();
  Ref<UIImageView> imageView();

  Ref<UIView> backgroundView() const { return backgroundView_; }
  void setBackgroundView(const Ref<UIView>& v);
  // The default is a grey view, shown while selected or highlighted.
  Ref<UIView> selectedBackgroundView();
  void setSelectedBackgroundView(const Ref<UIView>& v);
  UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(UITableViewCellSelectionStyle s) { selectionStyle_ = s; }
  UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(UITableViewCellAccessoryType t);
  Ref<UIView> accessoryView() const { return accessoryView_; }
  void setAccessoryView(const Ref<UIView>& v);

  bool isSelected() const { return selected_; }
  void setSelected(bool s) { setSelected_animated(s, false); }
  virtual void setSelected_animated(bool selected, bool animated);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { setHighlighted_animated(h, false); }
  virtual void setHighlighted_animated(bool highlighted, bool animated);
  bool isEditing() const { return editing_; }
  virtual void setEditing_animated(bool editing, bool animated);
  // The delete confirmation button is out.
  bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }

  // Called before the table hands the cell out again.
  virtual void prepareForReuse();
  void layoutSubviews() override;
  static void registerMethods(NSMethodTable& t);

  // Kit-internal.
  Ref<UIButton> deleteConfirmationButton() const { return deleteButton_; }
  void showDeleteConfirmation(const Ref<NSString>& title, const id& target, SEL action);
  void hideDeleteConfirmation();
  void setSeparator(bool shown, const Ref<UIColor>& color, UIEdgeInsets inset, CGFloat thickness);
  Weak<UITableView> table;
  Ref<NSIndexPath> indexPath;

 private:
  void updateSelectionLook();
  UITableViewCellStyle style_ = UITableViewCellStyleDefault;
  Ref<NSString> reuseIdentifier_;
  Ref<UIView> contentView_, backgroundView_, selectedBackgroundView_, accessoryView_, accessoryDefault_;
  Ref<UILabel> textLabel_, detailTextLabel_;
  Ref<UIImageView> imageView_;
  Ref<UIButton> deleteButton_;
  Ref<UIView> separator_;
  UIEdgeInsets separatorInset_{};
  CGFloat separatorThickness_ = 0.5;
  UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyleDefault;
  UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryNone;
  bool selected_ = false, highlighted_ = false, editing_ = false;
};

class UITableViewHeaderFooterView : public UIView {
  NS_CLASS(UITableViewHeaderFooterView, UIView)
 public:
  Ref<UITableViewHeaderFooterView> init() { return initWithReuseIdentifier(nullptr); }
  Ref<UITableViewHeaderFooterView> initWithReuseIdentifier(const Ref<NSString>& identifier);
  Ref<NSString> reuseIdentifier() const { return reuseIdentifier_; }
  Ref<UIView> contentView() const { return contentView_; }
  Ref<UILabel> textLabel();
  virtual void prepareForReuse() {}
  void layoutSubviews() override;

 private:
  Ref<NSString> reuseIdentifier_;
  Ref<UIView> contentView_;
  Ref<UILabel> textLabel_;
};

class UITableViewDataSource : public virtual NSProtocol {
 public:
  virtual NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>& tableView, NSInteger section) = 0;
  virtual Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& tableView,
                                                               const Ref<NSIndexPath>& indexPath) = 0;
  // Optional.
  virtual NSInteger numberOfSectionsInTableView(const Ref<UITableView>&) { return 1; }
  virtual Ref<NSString> tableView_titleForHeaderInSection(const Ref<UITableView>&, NSInteger) { return nullptr; }
  virtual Ref<NSString> tableView_titleForFooterInSection(const Ref<UITableView>&, NSInteger) { return nullptr; }
  virtual bool tableView_canEditRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) { return true; }
  virtual void tableView_commitEditingStyle_forRowAtIndexPath(const Ref<UITableView>&, UITableViewCellEditingStyle,
                                                              const Ref<NSIndexPath>&) {}
};

class UITableViewDelegate : public virtual UIScrollViewDelegate {
 public:
  // All optional.
  virtual CGFloat tableView_heightForRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) { return 44; }
  virtual CGFloat tableView_heightForHeaderInSection(const Ref<UITableView>&, NSInteger) { return 0; }
  virtual CGFloat tableView_heightForFooterInSection(const Ref<UITableView>&, NSInteger) { return 0; }
  virtual Ref<UIView> tableView_viewForHeaderInSection(const Ref<UITableView>&, NSInteger) { return nullptr; }
  virtual Ref<UIView> tableView_viewForFooterInSection(const Ref<UITableView>&, NSInteger) { return nullptr; }
  virtual void tableView_willDisplayCell_forRowAtIndexPath(const Ref<UITableView>&, const Ref<UITableViewCell>&,
                                                           const Ref<NSIndexPath>&) {}
  virtual void tableView_didEndDisplayingCell_forRowAtIndexPath(const Ref<UITableView>&, const Ref<UITableViewCell>&,
                                                                const Ref<NSIndexPath>&) {}
  virtual bool tableView_shouldHighlightRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) {
    return true;
  }
  // Answers the row to select instead, or nil for none.
  virtual Ref<NSIndexPath> tableView_willSelectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& p) {
    return p;
  }
  virtual void tableView_didSelectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) {}
  virtual Ref<NSIndexPath> tableView_willDeselectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& p) {
    return p;
  }
  virtual void tableView_didDeselectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) {}
  virtual UITableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(const Ref<UITableView>&,
                                                                              const Ref<NSIndexPath>&) {
    return UITableViewCellEditingStyleDelete;
  }
  virtual Ref<NSString> tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(const Ref<UITableView>&,
                                                                                   const Ref<NSIndexPath>&) {
    return nullptr;
  }
  virtual void tableView_accessoryButtonTappedForRowWithIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) {}
};

class UITableView : public UIScrollView {
  NS_CLASS(UITableView, UIScrollView)
 public:
  Ref<UITableView> init() { return initWithFrame_style(CGRectZero, UITableViewStylePlain); }
  Ref<UITableView> initWithFrame(CGRect frame) { return initWithFrame_style(frame, UITableViewStylePlain); }
  Ref<UITableView> initWithFrame_style(CGRect frame, UITableViewStyle style);

  UITableViewStyle style() const { return style_; }
  Weak<UITableViewDataSource> dataSource() const { return dataSource_; }
  void setDataSource(const Weak<UITableViewDataSource>& d);
  // A delegate that is a UITableViewDelegate is also told the table's calls.
  void setDelegate(const Weak<UIScrollViewDelegate>& d) override;
  Weak<UITableViewDelegate> tableDelegate() const { return tableDelegate_; }

  CGFloat rowHeight() const { return rowHeight_; }
  void setRowHeight(CGFloat h);
  CGFloat sectionHeaderHeight() const { return headerHeight_; }
  void setSectionHeaderHeight(CGFloat h);
  CGFloat sectionFooterHeight() const { return footerHeight_; }
  void setSectionFooterHeight(CGFloat h);
  CGFloat estimatedRowHeight() const { return estimatedRowHeight_; }
  void setEstimatedRowHeight(CGFloat h) { estimatedRowHeight_ = h; }
  Ref<UIView> tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(const Ref<UIView>& v);
  Ref<UIView> tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(const Ref<UIView>& v);
  Ref<UIView> backgroundView() const { return backgroundView_; }
  void setBackgroundView(const Ref<UIView>& v);
  UITableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(UITableViewCellSeparatorStyle s);
  Ref<UIColor> separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const Ref<UIColor>& c);
  UIEdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(UIEdgeInsets i);

  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool a) { allowsSelection_ = a; }
  bool allowsMultipleSelection() const { return allowsMultiple_; }
  void setAllowsMultipleSelection(bool a) { allowsMultiple_ = a; }
  bool allowsSelectionDuringEditing() const { return allowsSelectionEditing_; }
  void setAllowsSelectionDuringEditing(bool a) { allowsSelectionEditing_ = a; }
  bool isEditing() const { return editing_; }
  void setEditing(bool e) { setEditing_animated(e, false); }
  virtual void setEditing_animated(bool editing, bool animated);

  // Reuse: a registered factory makes a cell when the queue has none.
  void registerCellFactory(const Ref<NSString>& identifier,
                           std::function<Ref<UITableViewCell>(const Ref<NSString>&)> make);
  template <class Cell>
  void registerClass_forCellReuseIdentifier(const Ref<NSString>& identifier) {
    registerCellFactory(identifier, [](const Ref<NSString>& reuse) -> Ref<UITableViewCell> {
      return Cell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, reuse);
    });
  }
  void registerHeaderFooterFactory(const Ref<NSString>& identifier,
                                   std::function<Ref<UITableViewHeaderFooterView>(const Ref<NSString>&)> make);
  template <class View>
  void registerClass_forHeaderFooterViewReuseIdentifier(const Ref<NSString>& identifier) {
    registerHeaderFooterFactory(identifier, [](const Ref<NSString>& reuse) -> Ref<UITableViewHeaderFooterView> {
      return View::alloc()->initWithReuseIdentifier(reuse);
    });
  }
  // A waiting cell of that identifier, else a registered one, else nil.
  Ref<UITableViewCell> dequeueReusableCellWithIdentifier(const Ref<NSString>& identifier);
  // The same, but an unregistered identifier is a fault and answers a
  // default cell.
  Ref<UITableViewCell> dequeueReusableCellWithIdentifier_forIndexPath(const Ref<NSString>& identifier,
                                                                     const Ref<NSIndexPath>& indexPath);
  Ref<UITableViewHeaderFooterView> dequeueReusableHeaderFooterViewWithIdentifier(const Ref<NSString>& identifier);

  void reloadData();
  void reloadRowsAtIndexPaths_withRowAnimation(const Ref<NSArray>& indexPaths, UITableViewRowAnimation animation);
  void reloadSections_withRowAnimation(const Ref<NSIndexSet>& sections, UITableViewRowAnimation animation);
  void insertRowsAtIndexPaths_withRowAnimation(const Ref<NSArray>& indexPaths, UITableViewRowAnimation animation);
  void deleteRowsAtIndexPaths_withRowAnimation(const Ref<NSArray>& indexPaths, UITableViewRowAnimation animation);
  void insertSections_withRowAnimation(const Ref<NSIndexSet>& sections, UITableViewRowAnimation animation);
  void deleteSections_withRowAnimation(const Ref<NSIndexSet>& sections, UITableViewRowAnimation animation);
  // Changes between these take effect together at endUpdates.
  void beginUpdates();
  void endUpdates();

  NSInteger numberOfSections() const { return static_cast<NSInteger>(sections_.size()); }
  NSInteger numberOfRowsInSection(NSInteger section) const;
  CGRect rectForSection(NSInteger section) const;
  CGRect rectForHeaderInSection(NSInteger section) const;
  CGRect rectForFooterInSection(NSInteger section) const;
  CGRect rectForRowAtIndexPath(const Ref<NSIndexPath>& indexPath) const;
  // Points are in the table's (content) coordinates.
  Ref<NSIndexPath> indexPathForRowAtPoint(CGPoint point) const;
  Ref<NSArray> indexPathsForRowsInRect(CGRect rect) const;
  Ref<NSIndexPath> indexPathForCell(const Ref<UITableViewCell>& cell) const;
  // nil when the row is not showing.
  Ref<UITableViewCell> cellForRowAtIndexPath(const Ref<NSIndexPath>& indexPath);
  Ref<NSArray> visibleCells();
  Ref<NSArray> indexPathsForVisibleRows();
  Ref<UIView> headerViewForSection(NSInteger section) const;
  Ref<UIView> footerViewForSection(NSInteger section) const;

  Ref<NSIndexPath> indexPathForSelectedRow() const;
  Ref<NSArray> indexPathsForSelectedRows() const;
  // Without delegate calls, as on the phone.
  void selectRowAtIndexPath_animated_scrollPosition(const Ref<NSIndexPath>& indexPath, bool animated,
                                                    UITableViewScrollPosition position);
  void deselectRowAtIndexPath_animated(const Ref<NSIndexPath>& indexPath, bool animated);
  void scrollToRowAtIndexPath_atScrollPosition_animated(const Ref<NSIndexPath>& indexPath,
                                                        UITableViewScrollPosition position, bool animated);

  // How many cells were made by the data source's dequeues and factories
  // (tests and benchmarks watch reuse with it).
  size_t cellsMade() const { return cellsMade_; }

  void layoutSubviews() override;
  void setFrame(CGRect frame) override;
  void touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesCancelled_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  bool gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>& recognizer) override;
  static void registerMethods(NSMethodTable& t);

  // Kit-internal targets.
  void handleSwipe(const Ref<UISwipeGestureRecognizer>& swipe);
  void deleteConfirmed(const id& sender);

 protected:
  void contentOffsetDidChange() override;

 private:
  struct Section {
    CGFloat top = 0, header = 0, footer = 0, rowsHeight = 0;
    std::vector<CGFloat> rowTops;  // from the section's first row
    std::vector<CGFloat> heights;
    Ref<NSString> headerTitle, footerTitle;
  };
  struct Shown {
    Ref<NSIndexPath> path;
    Ref<UITableViewCell> cell;
  };
  void recompute();
  void layoutCells();
  void placeHeaders();
  CGFloat headerHeightFor(NSInteger section, const Ref<NSString>& title) const;
  CGFloat footerHeightFor(NSInteger section, const Ref<NSString>& title) const;
  Ref<UITableViewCell> makeCell(const Ref<NSIndexPath>& path);
  void enqueue(const Ref<UITableViewCell>& cell, const Ref<NSIndexPath>& path);
  Ref<UIView> makeHeaderFooter(NSInteger section, bool header);
  void selectFromTouch(const Ref<NSIndexPath>& path);
  bool isSelected(const Ref<NSIndexPath>& path) const;
  void clearHighlight();
  void hideDeleteConfirmation();
  bool validPath(const Ref<NSIndexPath>& path) const;
  void applyUpdates(bool animated);

  UITableViewStyle style_ = UITableViewStylePlain;
  Weak<UITableViewDataSource> dataSource_;
  Weak<UITableViewDelegate> tableDelegate_;
  std::vector<Section> sections_;
  CGFloat contentHeight_ = 0;
  CGFloat rowHeight_ = 44, headerHeight_ = 22, footerHeight_ = 22, estimatedRowHeight_ = 0;
  Ref<UIView> tableHeaderView_, tableFooterView_, backgroundView_;
  UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyleSingleLine;
  Ref<UIColor> separatorColor_;
  UIEdgeInsets separatorInset_{0, 15, 0, 0};
  bool allowsSelection_ = true, allowsMultiple_ = false, allowsSelectionEditing_ = false;
  bool editing_ = false;
  std::vector<Shown> shown_;
  std::map<std::string, std::vector<Ref<UITableViewCell>>> queue_;
  std::map<std::string, std::function<Ref<UITableViewCell>(const Ref<NSString>&)>> factories_;
  std::map<std::string, std::vector<Ref<UITableViewHeaderFooterView>>> headerQueue_;
  std::map<std::string, std::function<Ref<UITableViewHeaderFooterView>(const Ref<NSString>&)>> headerFactories_;
  std::map<NSInteger, Ref<UIView>> headers_, footers_;
  std::vector<Ref<NSIndexPath>> selected_;
  Ref<NSIndexPath> highlighted_;
  Weak<UITouch> touch_;
  Ref<UISwipeGestureRecognizer> swipe_;
  Ref<UITableViewCell> confirming_;
  Ref<NSIndexPath> confirmingPath_;
  size_t cellsMade_ = 0;
  int updateDepth_ = 0;
  bool pendingUpdate_ = false, pendingAnimated_ = false;
  bool loaded_ = false;
  bool inLayout_ = false;
};
