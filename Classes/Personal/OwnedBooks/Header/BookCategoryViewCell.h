// A category of the owned books as one cell (a coloured block with the
// number of books, the category's name and the titles in it), and the
// section header of the category lists. Main thread.
#pragma once

#include "Classes/BaseModule/Views/Header/QvBorderCollectionViewCell.h"
#include "Platform/UIKit/Header/UIKit.h"

// What a category cell's screen is to it: nothing is asked of it yet.
class BookCategoryViewCellDelegate : public virtual NSProtocol {};

class BookCategoryViewCell : public QvBorderCollectionViewCell {
  NS_CLASS(BookCategoryViewCell, QvBorderCollectionViewCell)
 public:
  Ref<BookCategoryViewCell> initWithFrame(CGRect frame);

  // A category record: "book_count", "label", "sub_labels".
  void buildCell(const Ref<NSDictionary>& record);
  // The titles of a category and its name; both nil hides the block and
  // the texts.
  void buildCell_forCategory(const Ref<NSArray>& titles, const Ref<NSString>& categoryName);

  Ref<UIColor> itemColor();
  void setItemColor(const Ref<UIColor>& color);

  Ref<NSDictionary> data() const { return data_; }
  Ref<BookCategoryViewCellDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<BookCategoryViewCellDelegate>& d) { delegate_ = d; }
  const Ref<UILabel>& countLabel() const { return countLabel_; }
  const Ref<UILabel>& categoryNameLabel() const { return categoryNameLabel_; }
  const Ref<UILabel>& categoryDescriptLabel() const { return categoryDescriptLabel_; }
  const Ref<UIView>& rectView() const { return rectView_; }

 private:
  void setupIfNeeded();
  void fitDescription();
  bool initialised_ = false;
  Ref<NSDictionary> data_;
  Weak<BookCategoryViewCellDelegate> delegate_;
  Ref<UILabel> countLabel_, categoryNameLabel_, categoryDescriptLabel_;
  Ref<UIView> rectView_;
};

class BookCategoryHeader : public UICollectionReusableView {
  NS_CLASS(BookCategoryHeader, UICollectionReusableView)
 public:
  Ref<BookCategoryHeader> initWithFrame(CGRect frame);
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }

 private:
  Ref<UILabel> titleLabel_;
};
