#include "Classes/Bookshelf/Header/BookShelfGroupViewController.h"

#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"
#include "Platform/Graphics/Header/UIColor.h"

void BookShelfGroupViewController::registerMethods(NSMethodTable& t) {
  t.add("onTapOutside:", &BookShelfGroupViewController::onTapOutside);
}

Ref<BookShelfGroupViewController> BookShelfGroupViewController::initWithParentController_andBookGroup(
    const Ref<BookShelfViewController>& parent, const Ref<BookGroup>& group) {
  // The shelf page observes the app; an opened group is driven by it.
  QVViewController::init();
  parent_ = parent;
  group_ = group;
  isShelfPage_ = false;
  if (parent) setShelfDataSource(parent->shelfDataSource());
  return self();
}

long long BookShelfGroupViewController::currentGroupId() { return group_ ? group_->bookGroupID() : 0; }

void BookShelfGroupViewController::initializeBookShelf() {
  view()->setBackgroundColor(UIColor::clearColor());
  auto backdrop = UIView::alloc()->initWithFrame(view()->bounds());
  backdrop->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.4));
  backdrop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  backdrop->addGestureRecognizer(UITapGestureRecognizer::alloc()->initWithTarget_action(self(), "onTapOutside:"));
  view()->addSubview(backdrop);

  const CGRect b = view()->bounds();
  panel_ = UIView::alloc()->initWithFrame(CGRectMake(10, 80, b.size.width - 20, b.size.height - 160));
  panel_->setBackgroundColor(UIColor::colorWithWhite_alpha(0.97, 1));
  panel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(panel_);

  groupNameTextField_ = UITextField::alloc()->initWithFrame(CGRectMake(12, 8, panel_->bounds().size.width - 24, 32));
  groupNameTextField_->setText(group_ ? group_->groupName() : nullptr);
  groupNameTextField_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  panel_->addSubview(groupNameTextField_);

  shelfLayout_ = BookShelfLayout::new_();
  shelfLayout_->setDelegate(Weak<BookShelfLayoutDelegate>(self()));
  const CGRect pb = panel_->bounds();
  collectionView_ = ShelfCollectionView::alloc();
  collectionView_->initWithFrame_collectionViewLayout(CGRectMake(0, 48, pb.size.width, pb.size.height - 48), shelfLayout_);
  collectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  if (shelfDataSource_) collectionView_->setDataSource(Weak<UICollectionViewDataSource>(shelfDataSource_));
  collectionView_->setDelegate(Weak<UIScrollViewDelegate>(self()));
  collectionView_->setBackgroundColor(UIColor::clearColor());
  collectionView_->registerClass_forCellWithReuseIdentifier<BookShelfCollectionViewCell>(
      BookShelfDataSource::kCellIdentifier);
  collectionView_->setAllowsMultipleSelection(true);
  panel_->addSubview(collectionView_);
}

UIEdgeInsets BookShelfGroupViewController::baseEdgeIntsets() { return UIEdgeInsetsMake(0, 0, 0, 0); }

void BookShelfGroupViewController::openGroupWithAnimation_andCompletion(bool animated, std::function<void()> completion) {
  auto v = view();
  if (collectionView_) collectionView_->reloadData();
  v->setAlpha(animated ? 0 : 1);
  UIView::animateWithDuration_animations_completion(
      animated ? 0.3 : 0, [v] { v->setAlpha(1); },
      [completion](bool) {
        if (completion) completion();
      });
}

void BookShelfGroupViewController::closeGroupWithAnimation_andCompletion(bool animated, std::function<void()> completion) {
  auto v = view();
  if (groupNameTextField_ && groupNameTextField_->isFirstResponder()) groupNameTextField_->resignFirstResponder();
  UIView::animateWithDuration_animations_completion(
      animated ? 0.3 : 0, [v] { v->setAlpha(0); },
      [completion](bool) {
        if (completion) completion();
      });
}

void BookShelfGroupViewController::saveGroupName() {
  if (!group_ || !groupNameTextField_ || !shelfDataSource_) return;
  auto name = groupNameTextField_->text();
  if (name && name->length()) shelfDataSource_->updateGroupName_forGroup(name, group_);
}

Ref<BookInfo> BookShelfGroupViewController::selectedItemBookInfo() {
  auto path = shelfLayout_ ? shelfLayout_->selectedItemIndexPath() : nullptr;
  if (!path || !shelfDataSource_) return nullptr;
  return as<BookInfo>(shelfDataSource_->cellDataForIndex_andGroupId(path->item(), currentGroupId()));
}

void BookShelfGroupViewController::onTapOutside(const Ref<UIGestureRecognizer>&) {
  if (auto d = delegate_.lock()) d->groupViewControllerDidTapOutside(self());
}
