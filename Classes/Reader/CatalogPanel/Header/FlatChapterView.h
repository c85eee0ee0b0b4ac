// The flat contents page: one table row per entry, and for books that build
// their own catalog, the create button and swipe deletion. Main thread.
#pragma once

#include "Classes/Reader/Chapters/Header/ChapterBaseView.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UITableView.h"

class FlatChapterView : public ChapterBaseView, public UITableViewDataSource, public UITableViewDelegate {
  NS_CLASS(FlatChapterView, ChapterBaseView)
 public:
  Ref<FlatChapterView> initWithFrame_chapterModel_delegate(CGRect frame, const Ref<ReadingChapterModel>& model,
                                                           const Weak<ChapterViewDelegate>& delegate);
  ~FlatChapterView() override;

  void reloadData() override;
  void refreshPageNumber() override;
  void scrollToSelectIndexPath() override;
  void updateSelectedStatus() override;
  Ref<UIScrollView> scrollView() const override { return tableView_; }
  bool rowsReadAtFirstLayout() const override { return readAtFirstLayout_ && reloads_ == 0; }

  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>& tableView, NSInteger section) override;
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& tableView,
                                                       const Ref<NSIndexPath>& indexPath) override;
  bool tableView_canEditRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) override { return false; }
  CGFloat tableView_heightForRowAtIndexPath(const Ref<UITableView>& tableView,
                                            const Ref<NSIndexPath>& indexPath) override;
  CGFloat tableView_heightForHeaderInSection(const Ref<UITableView>&, NSInteger) override { return 1; }
  void tableView_didSelectRowAtIndexPath(const Ref<UITableView>& tableView,
                                         const Ref<NSIndexPath>& indexPath) override;
  UITableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(const Ref<UITableView>&,
                                                                      const Ref<NSIndexPath>&) override {
    return UITableViewCellEditingStyleNone;
  }

  const Ref<UITableView>& tableView() const { return tableView_; }

 protected:
  // The selected entry's row, or nil when it has none.
  Ref<NSIndexPath> selectedRow() const;
  void selectRowWithoutScrolling();

 private:
  Ref<UITableView> tableView_;
  // Reloads asked of this view, and whether the table read its rows on its
  // own before the first of them.
  uint64_t reloads_ = 0;
  bool reloading_ = false;
  bool readAtFirstLayout_ = false;
};

class TxtChapterView : public FlatChapterView {
  NS_CLASS(TxtChapterView, FlatChapterView)
 public:
  Ref<UIView> createEmptyHelpView() override;
  void onCreateCatalogClick(const id& sender);

  bool tableView_canEditRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) override { return true; }
  UITableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(const Ref<UITableView>&,
                                                                      const Ref<NSIndexPath>&) override {
    return UITableViewCellEditingStyleDelete;
  }
  Ref<NSString> tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(const Ref<UITableView>&,
                                                                           const Ref<NSIndexPath>&) override;
  void tableView_commitEditingStyle_forRowAtIndexPath(const Ref<UITableView>& tableView,
                                                      UITableViewCellEditingStyle style,
                                                      const Ref<NSIndexPath>& indexPath) override;

  const Ref<UIButton>& createButton() const { return createButton_; }

  static void registerMethods(NSMethodTable& t);

 private:
  Ref<UIButton> createButton_;
};
