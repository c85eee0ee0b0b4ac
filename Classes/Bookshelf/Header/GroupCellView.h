// A group as the shelf shows it: a framed tile with the covers of its first
// four books, its name and book count, the summed new serial chapters, the
// selection tick and a swelling while a dragged book hovers. Main thread.
#pragma once

#include "Classes/Bookshelf/Header/BookShelfCellTitleView.h"
#include "Classes/Bookshelf/Header/BookShelfCollectionViewCell.h"
#include "Classes/Bookshelf/Header/QVBadgeView.h"
#include "Classes/Library/Header/BookGroup.h"
#include "Platform/UIKit/Header/UIImageView.h"

class GroupCellView : public BookShelfCellContentView {
  NS_CLASS(GroupCellView, BookShelfCellContentView)
 public:
  void buildWithBookGroupInfo_andChildren(const Ref<BookGroup>& group, const Ref<NSArray>& children);
  void reloadCover() override { generateGroupCover(); }
  void setSelected(bool selected) override;
  void setStatusIndicator() override;
  void updateNumberOfNewChapterCount();
  void allowCombineCells(bool allow) override;
  Ref<GroupCellView> getGroupCellView();

  void initialize();
  void generateGroupCover();
  void generateCreateGroupCover() {}
  void setTitle();
  void setSelectIconHidden(bool hidden);

  bool initialized() const { return initialized_; }
  const Ref<UIImageView>& selectIcon() const { return selectIcon_; }
  const Ref<UIView>& coverView() const { return coverView_; }
  const Ref<BookShelfCellTitleView>& titleView() const { return titleView_; }
  const Ref<UIImageView>& groupBackgroundView() const { return groupBackgroundView_; }
  const Ref<QVBadgeView>& numberOfChaptersView() const { return numberOfChaptersView_; }
  const Ref<BookGroup>& group() const { return group_; }
  const Ref<NSArray>& books() const { return books_; }
  // The composite cover's small covers, by place.
  const std::vector<Ref<UIImageView>>& smallCovers() const { return smallCovers_; }

 private:
  bool initialized_ = false;
  Ref<UIImageView> selectIcon_;
  Ref<UIView> coverView_;
  Ref<BookShelfCellTitleView> titleView_;
  Ref<UIImageView> groupBackgroundView_;
  Ref<QVBadgeView> numberOfChaptersView_;
  Ref<BookGroup> group_;
  Ref<NSArray> books_;
  std::vector<Ref<UIImageView>> smallCovers_;
};
