#include "Classes/Bookshelf/Header/RecentBooksViewController.h"

#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Platform/Graphics/Header/UIColor.h"

void RecentBookCoverView::buildWithBookInfo(const Ref<BookInfo>& book) {
  bookInfo_ = book;
  if (coverCellView_) coverCellView_->removeFromSuperview();
  coverCellView_ = BookCoverCellView::alloc();
  coverCellView_->initWithFrame(bounds());
  coverCellView_->setUserInteractionEnabled(false);
  coverCellView_->buildWithBookInfo(book);
  addSubview(coverCellView_);
}

Ref<UIView> RecentBookCoverView::coverView() const { return coverCellView_ ? coverCellView_->coverView() : nullptr; }

void RecentBooksViewController::registerMethods(NSMethodTable& t) {
  t.add("onCellTap:", &RecentBooksViewController::onCellTap);
  t.add("onCellLongPress:", &RecentBooksViewController::onCellLongPress);
}

void RecentBooksViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(228 / 255.0, 232 / 255.0, 236 / 255.0, 1));
}

void RecentBooksViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  layoutCells();
}

void RecentBooksViewController::loadData() {
  ++loads_;
  auto d = delegate_.lock();
  auto books = d ? d->recentBookInfosForRecentBooksViewController(self()) : nullptr;
  for (const id& c : *cells_) as<UIView>(c)->removeFromSuperview();
  cells_ = NSMutableArray::array();
  if (!books) return;
  const CGSize box = BookCoverCellView::coverBoxSize();
  for (const id& item : *books) {
    auto book = as<BookInfo>(item);
    if (!book) continue;
    if (cells_->count() >= kMaxCells) break;
    auto cell = RecentBookCoverView::alloc();
    cell->initWithFrame(CGRectMake(0, 0, box.width + 8, box.height + 8));
    cell->buildWithBookInfo(book);
    cell->addGestureRecognizer(UITapGestureRecognizer::alloc()->initWithTarget_action(self(), "onCellTap:"));
    cell->addGestureRecognizer(
        UILongPressGestureRecognizer::alloc()->initWithTarget_action(self(), "onCellLongPress:"));
    view()->addSubview(cell);
    cells_->addObject(cell);
  }
  layoutCells();
}

void RecentBooksViewController::layoutCells() {
  if (!isViewLoaded()) return;
  const CGRect b = view()->bounds();
  const CGSize box = BookCoverCellView::coverBoxSize();
  const CGFloat gap = QVLayoutBase::getValuebyIPhone_iPad(16, 30);
  CGFloat x = gap;
  for (const id& c : *cells_) {
    auto cell = as<UIView>(c);
    cell->setFrame(CGRectMake(x, std::round((b.size.height - box.height - 8) / 2), box.width + 8, box.height + 8));
    x += box.width + 8 + gap;
  }
}

void RecentBooksViewController::resizeCoverWithBookInfo(const Ref<BookInfo>& book) {
  for (const id& c : *cells_) {
    auto cell = as<RecentBookCoverView>(c);
    if (cell && cell->bookInfo() == book && cell->coverCellView()) cell->coverCellView()->resizeCover();
  }
}

void RecentBooksViewController::onCellTap(const Ref<UIGestureRecognizer>& g) {
  auto cell = g ? as<RecentBookCoverView>(g->view()) : nullptr;
  if (auto d = delegate_.lock(); d && cell) d->recentBooksViewController_didClickCell_withBookInfo(self(), cell, cell->bookInfo());
}

void RecentBooksViewController::onCellLongPress(const Ref<UIGestureRecognizer>& g) {
  if (!g || g->state() != UIGestureRecognizerStateBegan) return;
  auto cell = as<RecentBookCoverView>(g->view());
  if (auto d = delegate_.lock(); d && cell)
    d->recentBooksViewController_didLongPressCell_withBookInfo(self(), cell, cell->bookInfo());
}
