#include "Classes/Bookshelf/Header/BookShelfSearchLayout.h"

#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Bookshelf/Header/BookShelfDataSource.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Bookshelf/ShelfItems.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {
Ref<NSString> Text(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
}  // namespace

BookShelfSearchLayout::~BookShelfSearchLayout() {
  if (longPress_) {
    if (auto v = longPress_->view()) v->removeGestureRecognizer(longPress_);
    longPress_->setDelegate({});
  }
}

void BookShelfSearchLayout::setupCollectionView() {
  auto cv = view();
  if (cv && !longPress_) {
    longPress_ = std::static_pointer_cast<UILongPressGestureRecognizer>(
        UILongPressGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("handleLongPressGesture:")));
    longPress_->setDelegate(Weak<UIGestureRecognizerDelegate>(std::static_pointer_cast<BookShelfLayout>(self())));
    // Long presses already on the grid wait for this one.
    for (const id& g : ShelfItems(cv->gestureRecognizers()))
      if (auto other = as<UILongPressGestureRecognizer>(g)) other->requireGestureRecognizerToFail(longPress_);
    cv->addGestureRecognizer(longPress_);
  }
  BookShelfLayout::setupCollectionView();
}

void BookShelfSearchLayout::tearDownCollectionView() {
  if (longPress_) {
    if (auto v = longPress_->view()) v->removeGestureRecognizer(longPress_);
    longPress_->setDelegate({});
    longPress_ = nullptr;
  }
  BookShelfLayout::tearDownCollectionView();
}

void BookShelfSearchLayout::prepareLayout() {
  UICollectionViewFlowLayout::prepareLayout();
  const Grid g = computeGrid();
  cellCountPerFow_ = g.columns;
  const float s = g.spacing;
  const UIEdgeInsets& b = g.base;
  setItemSize(g.item);
  // The last row sits on the screen's own bottom inset.
  setSectionInset(UIEdgeInsetsMake(s + b.top + 2, s + b.left, b.bottom, s + b.right));
  setMinimumLineSpacing(QVLayoutBase::getValuebyIPhone_iPad(4, 10));
}

NSInteger BookShelfSearchLayout::alertWidth() {
  const bool sideways = UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
  const float phone = sideways ? QVLayoutBase::getViewHeightOfIPhone() : QVLayoutBase::getViewWidthOfIPhone();
  return static_cast<NSInteger>(QVLayoutBase::getValuebyIPhone_iPad(phone, 320));
}

void BookShelfSearchLayout::resignSearchBar() {
  auto host = std::dynamic_pointer_cast<BookShelfSearchLayoutDelegate>(delegate());
  auto bar = host ? host->searchBar() : nullptr;
  if (bar && bar->isFirstResponder()) bar->resignFirstResponder();
}

void BookShelfSearchLayout::handleLongPressGesture(const Ref<UIGestureRecognizer>& recognizer) {
  // Results are never dragged: only the press itself counts.
  auto cv = view();
  if (!recognizer || !cv || recognizer->state() != UIGestureRecognizerStateBegan) return;
  auto p = cv->indexPathForItemAtPoint(recognizer->locationInView(cv));
  if (!p) return;
  auto source = std::dynamic_pointer_cast<BookShelfDataSource>(dataSource());
  if (!source) return;
  auto it = source->allCellData().find(0);
  if (it == source->allCellData().end() || p->item() < 0 || p->item() >= static_cast<NSInteger>(it->second->count())) return;
  auto book = as<BookInfo>(it->second->objectAtIndex(p->item()));
  if (!book) return;
  resignSearchBar();
  Weak<BookShelfSearchLayout> weak = std::static_pointer_cast<BookShelfSearchLayout>(self());
  Weak<BookShelfDataSource> weakSource = source;
  QVAlertViewController::
      alertViewWithMessage_title_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
          nullptr, nullptr, alertWidth(), 0, Text("STRING_CANCEL"),
          NSArray::of({Text("STRING_DELETE"), Text("STRING_BOOKSHELF_MOVE_SELECT")}), NSIndexSet::indexSetWithIndex(1),
          nullptr,
          [weak, weakSource, book](int32_t index) {
            auto me = weak.lock();
            if (!me) return;
            if (index == 1) {
              auto chooser = BookShelfSelectGroupViewController::new_();
              chooser->setBookInfo(book);
              me->resignSearchBar();
              chooser->setDelegate(Weak<BookShelfSelectGroupViewControllerDelegate>(
                  std::dynamic_pointer_cast<BookShelfSearchLayoutDelegate>(me->delegate())));
              const auto& shell = BookShelfViewController::shell();
              if (auto main = shell.mainViewController ? shell.mainViewController() : nullptr)
                main->presentViewController_animated_completion(chooser, true, nullptr);
              return;
            }
            QVAlertViewController::
                alertViewWithMessage_title_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
                    Text("STRING_BOOKSHELF_DELETE_SELETED_BOOK"), nullptr, alertWidth(), 1,
                    Text("STRING_BOOKSHELF_DELETE_NO"), NSArray::of({Text("STRING_BOOKSHELF_DELELE_OK")}),
                    NSIndexSet::indexSetWithIndex(1), nullptr,
                    [weakSource, book](int32_t) {
                      auto src = weakSource.lock();
                      if (!src) return;
                      src->selectBookInfo(book);
                      src->deleteSelected();
                    },
                    nullptr);
          },
          nullptr);
}
