// The digests page of the catalog panel: the book's digests by chapter with
// colour, text, note, time and page, swipe deletion, a help text when there
// are none and the export button. Main thread.
#pragma once

#include "Classes/ReadingData/ListModels/Header/ReadingBookmarkModel.h"
#include "Classes/ReadingData/ListModels/Header/ReadingDigestModelDatasource.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UITableView.h"

class DigestView;

class DigestViewDelegate : public virtual NSProtocol {
 public:
  // Indexes are places in the reading data's digest list.
  virtual void digestView_didSelectDigestIndex(const Ref<DigestView>& view, NSUInteger index) = 0;
  virtual void digestView_didDelectDigestIndex(const Ref<DigestView>& view, NSUInteger index) = 0;
  virtual void digestViewDidClickExport(const Ref<DigestView>& view) = 0;
};

class DigestView : public UIView, public UITableViewDataSource, public UITableViewDelegate {
  NS_CLASS(DigestView, UIView)
 public:
  Ref<DigestView> initWithFrame_datasource_delegate(CGRect frame, const Weak<ReadingDigestModelDatasource>& dataSource,
                                                    const Weak<DigestViewDelegate>& delegate);
  ~DigestView() override;

  void reloadData();
  void refreshUI();
  void stopScroll();
  void onExportClick();
  void onNotifyPageTableChange(const Ref<NSNotification>& note);

  NSInteger numberOfSectionsInTableView(const Ref<UITableView>& tableView) override;
  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>& tableView, NSInteger section) override;
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& tableView,
                                                       const Ref<NSIndexPath>& indexPath) override;
  bool tableView_canEditRowAtIndexPath(const Ref<UITableView>& tableView, const Ref<NSIndexPath>& indexPath) override;
  void tableView_commitEditingStyle_forRowAtIndexPath(const Ref<UITableView>& tableView,
                                                      UITableViewCellEditingStyle style,
                                                      const Ref<NSIndexPath>& indexPath) override;
  CGFloat tableView_heightForRowAtIndexPath(const Ref<UITableView>& tableView,
                                            const Ref<NSIndexPath>& indexPath) override;
  CGFloat tableView_heightForHeaderInSection(const Ref<UITableView>& tableView, NSInteger section) override;
  Ref<UIView> tableView_viewForHeaderInSection(const Ref<UITableView>& tableView, NSInteger section) override;
  UITableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(const Ref<UITableView>& tableView,
                                                                      const Ref<NSIndexPath>& indexPath) override;
  Ref<NSString> tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(const Ref<UITableView>&,
                                                                           const Ref<NSIndexPath>&) override;
  void tableView_didSelectRowAtIndexPath(const Ref<UITableView>& tableView,
                                         const Ref<NSIndexPath>& indexPath) override;

  Weak<DigestViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<DigestViewDelegate>& d) { delegate_ = d; }
  Weak<ReadingDigestModelDatasource> dataSource() const { return dataSource_; }
  void setDataSource(const Weak<ReadingDigestModelDatasource>& d) { dataSource_ = d; }
  const Ref<UIView>& digestHelpView() const { return digestHelpView_; }
  const Ref<UITableView>& digestTableView() const { return digestTableView_; }
  const Ref<UIView>& bottomMask() const { return bottomMask_; }
  const Ref<UIView>& bottomView() const { return bottomView_; }
  const Ref<UIButton>& btnExport() const { return btnExport_; }

  static void registerMethods(NSMethodTable& t);

 private:
  // A digest row filled as it is shown.
  Ref<UITableViewCell> makeCell(const Ref<UITableView>& tableView, const Ref<NSIndexPath>& indexPath);
  Ref<UIView> makeHeader(const Ref<UITableView>& tableView, NSInteger section);

  Weak<DigestViewDelegate> delegate_;
  Weak<ReadingDigestModelDatasource> dataSource_;
  Ref<UIView> digestHelpView_;
  Ref<UITableView> digestTableView_;
  Ref<UIView> bottomMask_;
  Ref<UIView> bottomView_;
  Ref<UIButton> btnExport_;
};
