// The shelf's collection-view cell: hosts the cover view of a book or the
// tile of a group, both made by its delegate, and passes selection, cover
// reloads, status refreshes and the combine highlight on to it.
#pragma once

#include "Classes/Library/Header/BookGroup.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Platform/UIKit/Header/UICollectionView.h"

// What a cell asks of the view it hosts; the book cover view and the group
// tile are both of this kind.
class BookShelfCellContentView : public UIView {
  NS_CLASS(BookShelfCellContentView, UIView)
 public:
  virtual void setSelected(bool selected) { selected_ = selected; }
  bool isSelected() const { return selected_; }
  virtual void allowCombineCells(bool) {}
  virtual void reloadCover() {}
  virtual void setStatusIndicator() {}
  // Ends any running progress animation of its transfer indicators.
  virtual void stopIndicatorAnimations() {}

 private:
  bool selected_ = false;
};

class BookCoverCellView;
class GroupCellView;
class BookShelfCollectionViewCell;

class BookShelfCollectionViewCellDelegate : public virtual NSProtocol {
 public:
  virtual Ref<BookShelfCellContentView> bookContentForCell(const Ref<BookShelfCollectionViewCell>& cell) = 0;
  virtual Ref<BookShelfCellContentView> groupContentForCell(const Ref<BookShelfCollectionViewCell>& cell) = 0;
};

enum : uint64_t {
  kShelfCellTypeBook = 0,
  kShelfCellTypeGroup = 1,
  kShelfCellTypeFictionBook = 2,
};

class BookShelfCollectionViewCell : public UICollectionViewCell {
  NS_CLASS(BookShelfCollectionViewCell, UICollectionViewCell)
 public:
  Weak<BookShelfCollectionViewCellDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<BookShelfCollectionViewCellDelegate>& d) { delegate_ = d; }
  uint64_t cellType() const { return cellType_; }
  const Ref<BookInfo>& bookInfo() const { return bookInfo_; }
  const Ref<BookGroup>& groupInfo() const { return groupInfo_; }
  const Ref<BookShelfCellContentView>& coverCell() const { return coverCell_; }
  const Ref<BookShelfCellContentView>& groupCell() const { return groupCell_; }

  // A BookInfo or a BookGroup; anything else changes nothing.
  void setCellData(const id& item);
  void prepareForReuse() override;
  void setSelected(bool selected) override;
  void reloadCover();
  void updateStatus();
  void allowCombineCells(bool allow);

 private:
  Weak<BookShelfCollectionViewCellDelegate> delegate_;
  uint64_t cellType_ = kShelfCellTypeBook;
  Ref<BookInfo> bookInfo_;
  Ref<BookGroup> groupInfo_;
  Ref<BookShelfCellContentView> coverCell_;
  Ref<BookShelfCellContentView> groupCell_;
};
