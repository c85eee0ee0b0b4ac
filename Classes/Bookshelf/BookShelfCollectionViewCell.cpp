#include "Classes/Bookshelf/Header/BookShelfCollectionViewCell.h"

void BookShelfCollectionViewCell::setCellData(const id& item) {
  auto d = delegate_.lock();
  if (auto book = as<BookInfo>(item)) {
    bookInfo_ = book;
    groupInfo_ = nullptr;
    cellType_ = book->isFictionBook() ? kShelfCellTypeFictionBook : kShelfCellTypeBook;
    coverCell_ = d ? d->bookContentForCell(self()) : nullptr;
    if (coverCell_) {
      coverCell_->setSelected(isSelected());
      contentView()->addSubview(coverCell_);
    }
  } else if (auto group = as<BookGroup>(item)) {
    groupInfo_ = group;
    bookInfo_ = nullptr;
    cellType_ = kShelfCellTypeGroup;
    groupCell_ = d ? d->groupContentForCell(self()) : nullptr;
    if (groupCell_) {
      groupCell_->setSelected(isSelected());
      CGRect f = groupCell_->frame();
      f.origin = CGPointZero;
      groupCell_->setFrame(f);
      contentView()->addSubview(groupCell_);
    }
  }
}

void BookShelfCollectionViewCell::prepareForReuse() {
  bookInfo_ = nullptr;
  groupInfo_ = nullptr;
  for (auto all = contentView()->subviews(); const id& v : *all) as<UIView>(v)->removeFromSuperview();
  if (coverCell_) coverCell_->stopIndicatorAnimations();
  coverCell_ = nullptr;
  groupCell_ = nullptr;
  UICollectionViewCell::prepareForReuse();
}

void BookShelfCollectionViewCell::setSelected(bool selected) {
  UICollectionViewCell::setSelected(selected);
  if (coverCell_) coverCell_->setSelected(selected);
  else if (groupCell_) groupCell_->setSelected(selected);
}

void BookShelfCollectionViewCell::reloadCover() {
  for (auto all = contentView()->subviews(); const id& v : *all)
    if (auto content = as<BookShelfCellContentView>(v)) content->reloadCover();
}

void BookShelfCollectionViewCell::updateStatus() {
  for (auto all = contentView()->subviews(); const id& v : *all)
    if (auto content = as<BookShelfCellContentView>(v)) content->setStatusIndicator();
}

void BookShelfCollectionViewCell::allowCombineCells(bool allow) {
  if (coverCell_) coverCell_->allowCombineCells(allow);
  else if (groupCell_) groupCell_->allowCombineCells(allow);
}
