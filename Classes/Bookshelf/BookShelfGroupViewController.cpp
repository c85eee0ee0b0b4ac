#include "Classes/Bookshelf/Header/BookShelfGroupViewController.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/QVTextControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Bookshelf/Header/BookShelfEditTopBar.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"
#include "Classes/Bookshelf/ShelfItems.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIToolbar.h"
#include "Platform/UIKit/Header/UIVisualEffectView.h"

namespace {

using NSBundle_QvLocalized::Localized;
const Ref<NSString> kContentSize = "contentSize"_ns;
}  // namespace

void BookShelfGroupViewController::registerMethods(NSMethodTable& t) {
  t.add("onTap:", &BookShelfGroupViewController::onTap);
}

Ref<BookShelfGroupViewController> BookShelfGroupViewController::initWithParentController_andBookGroup(
    const Ref<BookShelfViewController>& parent, const Ref<BookGroup>& group) {
  // The shelf page observes the app; an opened group is driven by it.
  QVViewController::init();
  implements(&UICollectionViewDelegate::collectionView_shouldSelectItemAtIndexPath,
             &UICollectionViewDelegate::collectionView_shouldDeselectItemAtIndexPath,
             &UICollectionViewDelegate::collectionView_didSelectItemAtIndexPath,
             &UICollectionViewDelegate::collectionView_didDeselectItemAtIndexPath,
             &UIGestureRecognizerDelegate::gestureRecognizer_shouldReceiveTouch,
             &UIScrollViewDelegate::scrollViewDidScroll);
  parent_ = parent;
  group_ = group;
  isShelfPage_ = false;
  if (parent) {
    setShelfDataSource(parent->shelfDataSource());
    shelfState_ = parent->shelfState();
    topBar_ = parent->topBar();
  }
  return self();
}

// The grid holds its observers weakly: nothing to undo here.
BookShelfGroupViewController::~BookShelfGroupViewController() = default;

long long BookShelfGroupViewController::currentGroupId() { return group_ ? group_->bookGroupID() : 0; }

UIEdgeInsets BookShelfGroupViewController::baseEdgeIntsets() { return UIEdgeInsetsMake(0, 0, 0, 0); }

void BookShelfGroupViewController::initializeBookShelf() {
  BookShelfViewController::initializeBookShelf();
  auto v = view();
  v->setBackgroundColor(UIColor::clearColor());
  for (auto* bar : {&loginBarView_, &bottomBar_}) {
    if (*bar) (*bar)->removeFromSuperview();
    *bar = nullptr;
  }
  if (addMoreButton_) addMoreButton_->removeFromSuperview();
  addMoreButton_ = nullptr;
  if (topBackgroundView_) topBackgroundView_->removeFromSuperview();
  topBackgroundView_ = nullptr;
  UIScrollView_FetchDataViews::setResultDefault(collectionView_);

  const CGRect b = v->bounds();
  // Older systems have no blur: a light toolbar stands in for it.
  if (UIDevice::currentDevice()->systemVersion()->compare_options("8.0"_ns, NSNumericSearch) == NSOrderedAscending) {
    backgroundBlurView_ = UIToolbar::alloc()->initWithFrame(b);
  } else {
    auto blur = UIVisualEffectView::alloc()->initWithEffect(UIBlurEffect::effectWithStyle(UIBlurEffectStyleExtraLight));
    blur->setFrame(b);
    backgroundBlurView_ = blur;
  }
  backgroundBlurView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  v->insertSubview_atIndex(backgroundBlurView_, 0);

  const CGFloat W = b.size.width, H = b.size.height;
  const float t = std::round((static_cast<float>(H) - 0.618f * static_cast<float>(H) - 40) * 0.5f);
  const CGRect nameArea = CGRectMake(b.origin.x, b.origin.y + t, W, 40);
  collectionContainer_ = UIView::alloc()->initWithFrame(CGRectMake(b.origin.x, b.origin.y + t + 40, W, H - (2 * t + 40)));
  collectionContainer_->setBackgroundColor(UIColor::clearColor());
  collectionContainer_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight |
                                            UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
  const CGSize band = collectionContainer_->bounds().size;
  collectionView_->removeFromSuperview();
  collectionView_->setFrame(CGRectMake(0, 1, band.width, band.height - 2));
  collectionView_->setContentInset(UIEdgeInsetsMake(0, 0, 0, 0));
  collectionContainer_->addSubview(collectionView_);

  auto border = [&](CGRect f, UIViewAutoresizing mask) {
    auto line = UIView::alloc()->initWithFrame(f);
    line->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(229 / 255.0, 229 / 255.0, 229 / 255.0, 1));
    line->setAutoresizingMask(mask);
    collectionContainer_->addSubview(line);
    collectionContainer_->sendSubviewToBack(line);
    return line;
  };
  topBorder_ = border(CGRectMake(0, 0, band.width, 1), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  bottomBorder_ =
      border(CGRectMake(0, band.height - 1, band.width, 1), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  collectionView_->addObserver_forKeyPath_options_context(self(), kContentSize, NSKeyValueObservingOptionNew, nullptr);
  observing_ = true;

  const CGFloat fontSize = QVLayoutBase::getValuebyIPhone_iPad(18, 20);
  const UIViewAutoresizing margins = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                     UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin;
  groupNameLabel_ = UILabel::alloc()->initWithFrame(nameArea);
  UILabel_QVExtend::changeFontFzlth(groupNameLabel_);
  UILabel_QVExtend::changeFontSize(groupNameLabel_, fontSize);
  groupNameLabel_->setTextColor(UIColor::colorWithWhite_alpha(0.4, 1));
  groupNameLabel_->setTextAlignment(NSTextAlignmentCenter);
  groupNameLabel_->setAutoresizingMask(margins);
  groupNameLabel_->setText(group_ ? group_->groupName() : nullptr);
  v->addSubview(groupNameLabel_);

  groupNameTextField_ = UITextField::alloc()->initWithFrame(nameArea);
  UITextField_QVExtend::changeFontFzlth(groupNameTextField_);
  UITextField_QVExtend::changeFontSize(groupNameTextField_, fontSize);
  groupNameTextField_->setTextColor(UIColor::colorWithWhite_alpha(0.4, 1));
  groupNameTextField_->setTextAlignment(NSTextAlignmentCenter);
  groupNameTextField_->setAutoresizingMask(margins);
  groupNameTextField_->setText(group_ ? group_->groupName() : nullptr);
  groupNameTextField_->setHidden(true);
  groupNameTextField_->setAlpha(0);
  groupNameTextField_->setReturnKeyType(UIReturnKeyDone);
  groupNameTextField_->setDelegate(Weak<UITextFieldDelegate>(self()));
  v->addSubview(groupNameTextField_);
  v->addSubview(collectionContainer_);

  tapGesture_ = std::static_pointer_cast<UITapGestureRecognizer>(
      UITapGestureRecognizer::alloc()->initWithTarget_action(self(), "onTap:"));
  tapGesture_->setDelegate(Weak<UIGestureRecognizerDelegate>(self()));
  v->addGestureRecognizer(tapGesture_);
  checkBorder();

  // Books chosen on the shelf before the group opened show chosen here.
  Weak<BookShelfGroupViewController> weak = self();
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
      self(),
      [weak] {
        auto me = weak.lock();
        if (!me || me->shelfState_ != kShelfStateEditing || !me->shelfDataSource_ || !me->collectionView_) return;
        for (const id& item : ShelfItems(me->shelfDataSource_->getSelelctedBookInfoWithBookGroupId(me->currentGroupId()))) {
          auto book = as<BookInfo>(item);
          const NSInteger i = book ? me->shelfDataSource_->indexOfBookInfo(book) : -1;
          if (i >= 0 && i != NSNotFound)
            me->collectionView_->selectItemAtIndexPath_animated_scrollPosition(NSIndexPath::indexPathForItem_inSection(i, 0),
                                                                              false, UICollectionViewScrollPositionNone);
        }
      },
      0.1);
}

void BookShelfGroupViewController::openGroupWithAnimation_andCompletion(bool animated, std::function<void()> completion) {
  auto v = view();
  if (collectionView_) collectionView_->reloadData();
  if (!animated) {
    if (completion) completion();
    return;
  }
  v->setAlpha(0);
  Weak<BookShelfGroupViewController> weak = self();
  UIView::animateWithDuration_animations_completion(
      0.3, [v] { v->setAlpha(1); },
      [weak, completion](bool) {
        if (auto me = weak.lock()) me->updateSelectBookCount();
        if (completion) completion();
      });
}

void BookShelfGroupViewController::closeGroupWithAnimation_andCompletion(bool animated, std::function<void()> completion) {
  auto v = view();
  if (groupNameTextField_ && groupNameTextField_->isFirstResponder()) groupNameTextField_->resignFirstResponder();
  if (!animated) {
    if (completion) completion();
    return;
  }
  v->setAlpha(1);
  Weak<BookShelfGroupViewController> weak = self();
  UIView::animateWithDuration_animations_completion(
      0.3, [v] { v->setAlpha(0); },
      [weak, completion](bool) {
        auto me = weak.lock();
        auto parent = me ? me->parent_.lock() : nullptr;
        if (parent && me->shelfDataSource_ && me->group_) {
          // The group's tile shows its new name and contents.
          const NSInteger i = me->shelfDataSource_->indexOfBookGroup(me->group_);
          auto grid = parent->collectionView();
          if (grid && i >= 0 && i != NSNotFound && i < grid->numberOfItemsInSection(0))
            grid->reloadItemsAtIndexPaths(NSArray::of({NSIndexPath::indexPathForItem_inSection(i, 0)}));
          parent->updateSelectBookCount();
        }
        if (completion) completion();
      });
}

// ------------------------------------------------------------ renaming

void BookShelfGroupViewController::setEditState(bool editing) {
  if (editing == isEditingGroupName_ || !groupNameLabel_ || !groupNameTextField_) return;
  isEditingGroupName_ = editing;
  auto label = groupNameLabel_;
  auto field = groupNameTextField_;
  label->setHidden(false);
  field->setHidden(false);
  UIView::animateWithDuration_animations_completion(
      0.3,
      [label, field, editing] {
        label->setAlpha(editing ? 0 : 1);
        field->setAlpha(editing ? 1 : 0);
      },
      [label, field, editing](bool) {
        if (editing) {
          field->becomeFirstResponder();
          label->setHidden(true);
        } else {
          field->setHidden(true);
        }
      });
}

void BookShelfGroupViewController::saveGroupName() {
  if (!group_ || !groupNameTextField_) return;
  auto current = group_->groupName();
  auto typed = groupNameTextField_->text();
  auto name = NSString_QvExtend::stringByTrimmingWhitespaces(typed ? typed : ""_ns);
  if (!name || !name->length() || NSStringsEqual(name, current)) {
    groupNameTextField_->setText(current);
    setEditState(false);
    groupNameTextField_->resignFirstResponder();
    return;
  }
  auto lib = shelfDataSource_ ? shelfDataSource_->library() : nullptr;
  if (!lib || lib->hasGroupName(name)) {
    UIView_QVExtend::qvShowStaticHUD_duration(view(), Localized("STRING_BOOKSHELF_DEFAULT_DUPLICATED_FOLDER"), 3.0);
    groupNameTextField_->becomeFirstResponder();
    return;
  }
  groupNameLabel_->setText(name);
  shelfDataSource_->updateGroupName_forGroup(name, group_);
  setEditState(false);
  groupNameTextField_->resignFirstResponder();
}

bool BookShelfGroupViewController::textFieldShouldReturn(const Ref<UITextField>& field) {
  if (field != groupNameTextField_) return BookShelfViewController::textFieldShouldReturn(field);
  saveGroupName();
  return false;
}

// ---------------------------------------------------------------- taps

bool BookShelfGroupViewController::gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& g,
                                                                        const Ref<UITouch>& touch) {
  if (g != tapGesture_ || !collectionContainer_ || !touch) return true;
  return !CGRectContainsPoint(collectionContainer_->frame(), touch->locationInView(view()));
}

void BookShelfGroupViewController::onTap(const Ref<UIGestureRecognizer>& g) {
  if (!g) return;
  const CGPoint at = g->locationInView(view());
  if (groupNameTextField_ && CGRectContainsPoint(groupNameTextField_->frame(), at)) {
    setEditState(true);
  } else if (isEditingGroupName_) {
    saveGroupName();
  } else if (auto d = delegate_.lock()) {
    d->groupViewControllerDidTapOutside(self());
  }
}

// ------------------------------------------------------------- borders

void BookShelfGroupViewController::checkBorder() {
  if (!collectionView_ || !topBorder_ || !bottomBorder_) return;
  if (dragging_) {
    topBorder_->setHidden(false);
    bottomBorder_->setHidden(false);
    return;
  }
  const CGFloat y = collectionView_->contentOffset().y;
  topBorder_->setHidden(y <= 0);
  bottomBorder_->setHidden(y >= collectionView_->contentSize().height - collectionView_->bounds().size.height);
}

void BookShelfGroupViewController::scrollViewDidScroll(const Ref<UIScrollView>& sv) {
  BookShelfViewController::scrollViewDidScroll(sv);
  checkBorder();
}

void BookShelfGroupViewController::observeValueForKeyPath_ofObject_change_context(const Ref<NSString>& keyPath,
                                                                                   const id& object,
                                                                                   const Ref<NSDictionary>& change,
                                                                                   void* context) {
  if (keyPath && keyPath->isEqualToString(kContentSize)) {
    checkBorder();
    return;
  }
  BookShelfViewController::observeValueForKeyPath_ofObject_change_context(keyPath, object, change, context);
}

// ------------------------------------------------------------- editing

void BookShelfGroupViewController::beginEditableStatus() {
  if (shelfState_ != kShelfStateNormal) return;
  if (auto parent = parent_.lock()) parent->beginEditableStatus();
  shelfState_ = kShelfStateEditing;
}

void BookShelfGroupViewController::updateSelectBookCount() {
  auto parent = parent_.lock();
  if (!parent) return;
  parent->updateSelectBookCount();
  auto bar = parent->topBar();
  if (bar && bar->superview() && shelfDataSource_)
    bar->selectAllButton()->setSelected(shelfDataSource_->hasSeletedAllBooksWithGroupId(currentGroupId()));
}

Ref<BookInfo> BookShelfGroupViewController::selectedItemBookInfo() {
  auto path = shelfLayout_ ? shelfLayout_->selectedItemIndexPath() : nullptr;
  if (!path || !shelfDataSource_) return nullptr;
  return as<BookInfo>(shelfDataSource_->cellDataForIndex_andGroupId(path->item(), currentGroupId()));
}

// ------------------------------------------------------------ dragging

void BookShelfGroupViewController::collectionView_layout_itemDragOutside(const Ref<UICollectionView>&,
                                                                          const Ref<BookShelfLayout>&,
                                                                          const Ref<NSIndexPath>&) {
  if (auto parent = parent_.lock()) parent->dragItemOutsideGroup();
}

void BookShelfGroupViewController::collectionView_layout_didBeginDraggingItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                                         const Ref<BookShelfLayout>& layout,
                                                                                         const Ref<NSIndexPath>& p) {
  BookShelfViewController::collectionView_layout_didBeginDraggingItemAtIndexPath(cv, layout, p);
  dragging_ = true;
  checkBorder();
}

void BookShelfGroupViewController::collectionView_layout_didEndDraggingItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                                       const Ref<BookShelfLayout>& layout,
                                                                                       const Ref<NSIndexPath>& p) {
  BookShelfViewController::collectionView_layout_didEndDraggingItemAtIndexPath(cv, layout, p);
  dragging_ = false;
  checkBorder();
}
