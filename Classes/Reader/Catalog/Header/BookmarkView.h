// The catalog's bookmark tab: one section per contents entry holding
// bookmarks, each row a colour mark, its page number, how long ago it was
// made and the quote; the digest row adds the note. Main thread.
#pragma once

#include "Classes/Reader/Chapters/Header/CatalogCells.h"
#include "Classes/ReadingData/ListModels/Header/ReadingBookmarkModelDatasource.h"
#include "Platform/UIKit/Header/UITableView.h"

inline constexpr const char* kBookmarkCellReueseIdentifier = "kBookmarkCellReueseIdentifier";
inline constexpr const char* kBasicSectionCellReueseIdentifier = "kBasicSectionCellReueseIdentifier";

class BookmarkView;

class BookmarkViewDelegate : public virtual NSProtocol {
 public:
  virtual void bookmarkView_didSelectBookmarkIndex(const Ref<BookmarkView>& view, NSUInteger index) = 0;
  virtual void bookmarkView_didDelectBookmarkIndex(const Ref<BookmarkView>& view, NSUInteger index) = 0;
};

class BookmarkCell : public BasicCatalogCell {
  NS_CLASS(BookmarkCell, BasicCatalogCell)
 public:
  Ref<BookmarkCell> initWithStyle_reuseIdentifier(UITableViewCellStyle style, const Ref<NSString>& identifier);
  void setLastCell(bool last);
  void updatePageNumber_forceUpdate(const Ref<NSString>& text, bool force) override;
  CGFloat minHeightForWidth(CGFloat width) override;
  const Ref<UIImageView>& colorView() const { return colorView_; }
  const Ref<UILabel>& lblPageNumber() const { return lblPageNumber_; }
  const Ref<UILabel>& lblTime() const { return lblTime_; }
  const Ref<QVMultiFontLabel>& lblContent() const { return lblContent_; }

 protected:
  Ref<UIImageView> colorView_;
  Ref<UILabel> lblPageNumber_, lblTime_;
  Ref<QVMultiFontLabel> lblContent_;
};

class DigestCell : public BookmarkCell {
  NS_CLASS(DigestCell, BookmarkCell)
 public:
  Ref<DigestCell> initWithStyle_reuseIdentifier(UITableViewCellStyle style, const Ref<NSString>& identifier);
  void setDigestColor(const Ref<UIColor>& color);
  void setContent_note(const Ref<NSString>& content, const Ref<NSString>& note);
  CGFloat minHeightForWidth(CGFloat width) override;
  void layoutSubviews() override;
  const Ref<QVMultiFontLabel>& lblNote() const { return lblNote_; }
  const Ref<UIView>& noteViews() const { return noteViews_; }

 private:
  Ref<UIView> container_;
  Ref<QVMultiFontLabel> lblNote_;
  Ref<UIView> noteViews_;
};

class BasicSectionCell : public UITableViewHeaderFooterView {
  NS_CLASS(BasicSectionCell, UITableViewHeaderFooterView)
 public:
  Ref<BasicSectionCell> initWithReuseIdentifier_withFrame(const Ref<NSString>& identifier, CGRect frame);
  CGFloat minHeight();
  const Ref<UILabel>& labelChapter() const { return labelChapter_; }

 private:
  Ref<UILabel> labelChapter_;
};

class BookmarkView : public UIView, public UITableViewDataSource, public UITableViewDelegate {
  NS_CLASS(BookmarkView, UIView)
 public:
  Ref<BookmarkView> initWithFrame_datasource_delegate(CGRect frame,
                                                      const std::shared_ptr<ReadingBookmarkModelDatasource>& datasource,
                                                      const Weak<BookmarkViewDelegate>& delegate);
  ~BookmarkView() override;
  void reloadData();
  void refreshUI();
  void stopScroll();
  void onNotifyPageTableChange(const Ref<NSNotification>& note);

  NSInteger numberOfSectionsInTableView(const Ref<UITableView>&) override;
  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger section) override;
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) override;
  CGFloat tableView_heightForRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) override;
  Ref<UIView> tableView_viewForHeaderInSection(const Ref<UITableView>&, NSInteger section) override;
  CGFloat tableView_heightForHeaderInSection(const Ref<UITableView>&, NSInteger section) override;
  UITableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(const Ref<UITableView>&,
                                                                      const Ref<NSIndexPath>&) override;
  Ref<NSString> tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(const Ref<UITableView>&,
                                                                           const Ref<NSIndexPath>&) override;
  void tableView_commitEditingStyle_forRowAtIndexPath(const Ref<UITableView>&, UITableViewCellEditingStyle,
                                                      const Ref<NSIndexPath>&) override;
  void tableView_didSelectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>&) override;

  const Ref<UIView>& bookmarkHelpView() const { return bookmarkHelpView_; }
  const Ref<UITableView>& bookmarkTableView() const { return bookmarkTableView_; }

 private:
  Ref<BookmarkCell> fill(const Ref<UITableView>& table, const Ref<NSIndexPath>& path);
  Ref<BookmarkView> me() { return std::static_pointer_cast<BookmarkView>(self()); }
  std::weak_ptr<ReadingBookmarkModelDatasource> dataSource_;
  Weak<BookmarkViewDelegate> delegate_;
  Ref<UIView> bookmarkHelpView_;
  Ref<UITableView> bookmarkTableView_;
  std::vector<id> observers_;
};
