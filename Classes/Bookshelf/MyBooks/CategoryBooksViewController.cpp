#include "Classes/Bookshelf/MyBooks/Header/CategoryBooksViewController.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Bookshelf/MyBooks/Header/QVUserOwnedBooksModel.h"
#include "Classes/Bookshelf/MyBooks/HideTips.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Personal/OwnedBooks/Header/BookCategoryViewCell.h"
#include "Platform/Foundation/Header/NSBundle.h"

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
bool IsPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }
CGFloat V(CGFloat iPhone, CGFloat iPad) { return QVLayoutBase::getValuebyIPhone_iPad(iPhone, iPad); }
CGFloat V3(CGFloat iPhone, CGFloat plus, CGFloat iPad) {
  return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(iPhone, plus, iPad);
}
Ref<UIColor> Grey(CGFloat w) { return UIColor::colorWithWhite_alpha(w, 1); }
bool SignedIn() {
  auto hub = AccountManager::sharedManager();
  return hub && hub->isLoggedIn();
}

}  // namespace

// ------------------------------------------------------------------ layout

void CategoryBooksLayout::prepareLayout() {
  auto view = collectionView();
  const CGFloat W = view ? view->bounds().size.width : 0;
  setItemSize(CGSizeMake(IsPad() ? W / 2 : W, IsPad() ? 80 + 30 : 65 + 30));
  setHeaderReferenceSize(CGSizeMake(W, 30));
  setFooterReferenceSize(CGSizeZero);
  setMinimumLineSpacing(0);
  setMinimumInteritemSpacing(0);
  setSectionInset(UIEdgeInsetsZero);
  UICollectionViewFlowLayout::prepareLayout();
}

// ------------------------------------------------------------------ screen

void CategoryBooksViewController::registerMethods(NSMethodTable& t) {
  t.add("onBackButtonClick:", &CategoryBooksViewController::onBackButtonClick);
  t.add("onEditButtonClicked:", &CategoryBooksViewController::onEditButtonClicked);
  t.add("onSelectAllButtonClicked:", &CategoryBooksViewController::onSelectAllButtonClicked);
  t.add("onCancelEditButtonClicked:", &CategoryBooksViewController::onCancelEditButtonClicked);
  t.add("onHideButtonClicked:", &CategoryBooksViewController::onHideButtonClicked);
}

Ref<CategoryBooksViewController> CategoryBooksViewController::init() {
  QVViewController::init();
  implements(&UICollectionViewDataSource::numberOfSectionsInCollectionView,
             &UICollectionViewDataSource::collectionView_viewForSupplementaryElementOfKind_atIndexPath,
             &UICollectionViewDelegate::collectionView_didSelectItemAtIndexPath,
             &UICollectionViewDelegate::collectionView_didDeselectItemAtIndexPath,
             &UserOwnedBookViewCellDelegate::userOwnedBookViewCellOnLongPressed);
  return self();
}

CategoryBooksViewController::~CategoryBooksViewController() {
  removeDownloadNotification();
}

void CategoryBooksViewController::updateCachedData() {
  auto source = dataSource_.lock();
  auto me = self();
  subCategorys_ = source ? source->subCategories(me) : nullptr;
  if (!dictSubIds_) dictSubIds_ = NSMutableDictionary::dictionary();
  dictSubIds_->removeAllObjects();
  bookCount_ = 0;
  if (!subCategorys_) return;
  for (const id& o : *subCategorys_) {
    auto sub = as<NSString>(o);
    if (!sub) continue;
    auto ids = source->booksOfSubCategories_forSubCategory(me, sub);
    if (!ids) continue;
    dictSubIds_->setObject_forKey(ids, sub);
    bookCount_ += static_cast<int64_t>(ids->count());
  }
}

Ref<NSArray> CategoryBooksViewController::idsOfSection(NSInteger section) const {
  if (!subCategorys_ || section < 0 || section >= static_cast<NSInteger>(subCategorys_->count())) return nullptr;
  auto sub = as<NSString>(subCategorys_->objectAtIndex(section));
  return sub && dictSubIds_ ? as<NSArray>(dictSubIds_->objectForKey(sub)) : nullptr;
}

Ref<UIButton> CategoryBooksViewController::barButton(const char* titleKey, const char* action, bool right) {
  const CGFloat T = V3(44, 56, 58), S = V(38, 58), W = V(60, 76);
  const CGFloat Y = std::trunc((T - S) / 2 + 20);
  const CGFloat width = view()->bounds().size.width;
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setFrame(CGRectMake(right ? width - W : 0, Y, W, S));
  if (titleKey) b->setTitle_forState(L(titleKey), UIControlStateNormal);
  b->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(V(14, 16)));
  b->setTitleColor_forState(Grey(0.2), UIControlStateNormal);
  b->setTitleColor_forState(Grey(0.4), UIControlStateHighlighted);
  if (right) {
    b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentRight);
    b->setContentEdgeInsets(UIEdgeInsets{0, 0, 0, 15});
    b->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  } else {
    b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    b->setContentEdgeInsets(UIEdgeInsets{0, 15, 0, 0});
  }
  b->addTarget_action_forControlEvents(self(), action, UIControlEventTouchUpInside);
  return b;
}

Ref<UIButton> CategoryBooksViewController::btnBack() {
  if (!btnBack_) {
    const CGFloat T = V3(44, 56, 58), S = V(38, 58);
    btnBack_ = UIButton::buttonWithType(UIButtonTypeCustom);
    btnBack_->setFrame(CGRectMake(0, std::trunc((T - S) / 2 + 20), S, S));
    btnBack_->setImage_forState(UIImage::imageNamed("v4_toolbar_back"_ns), UIControlStateNormal);
    btnBack_->setImage_forState(UIImage::imageNamed("v4_toolbar_back_pressed"_ns), UIControlStateHighlighted);
    btnBack_->addTarget_action_forControlEvents(self(), "onBackButtonClick:", UIControlEventTouchUpInside);
  }
  return btnBack_;
}

Ref<UIButton> CategoryBooksViewController::btnEdit() {
  if (!btnEdit_) btnEdit_ = barButton("STRING_BOOKSHELF_EDIT", "onEditButtonClicked:", true);
  return btnEdit_;
}

Ref<UIButton> CategoryBooksViewController::btnCancel() {
  if (!btnCancel_) btnCancel_ = barButton("STRING_BOOKSHELF_DELETE_NO", "onCancelEditButtonClicked:", true);
  return btnCancel_;
}

Ref<UIButton> CategoryBooksViewController::btnAll() {
  if (!btnAll_) btnAll_ = barButton(nullptr, "onSelectAllButtonClicked:", false);
  return btnAll_;
}

Ref<UIButton> CategoryBooksViewController::btnHide() {
  if (!btnHide_) {
    const CGFloat H = V3(40, 46, 50);
    const CGRect b = view()->bounds();
    btnHide_ = UIButton::buttonWithType(UIButtonTypeCustom);
    btnHide_->setFrame(CGRectMake(0, b.size.height - H, b.size.width, H));
    btnHide_->setTitle_forState(L("WEB_DETAIL_HIDE_PURCHASE"), UIControlStateNormal);
    btnHide_->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(V(14, 16)));
    UIButton_QVExtend::makeFlatButtonWithStyle(btnHide_, 15);
    btnHide_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    btnHide_->addTarget_action_forControlEvents(self(), "onHideButtonClicked:", UIControlEventTouchUpInside);
    btnHide_->setHidden(true);
    btnHide_->setEnabled(false);
  }
  return btnHide_;
}

void CategoryBooksViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  updateCachedData();
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const CGFloat T = V3(44, 56, 58), S = V(38, 58), W = V(60, 76);
  const CGFloat width = v->bounds().size.width;
  toolbarView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, width, T + 20));
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(S, (T - S) / 2 + 20, width - S - W, S));
  titleLabel_->setText(mainCategory_);
  UIView_QVExtend::makeGeneralToolbar_title_backButton(toolbarView_, 0, titleLabel_, nullptr);
  toolbarView_->addSubview(titleLabel_);
  v->addSubview(toolbarView_);
  toolbarView_->addSubview(btnBack());
  toolbarView_->addSubview(btnCancel());
  toolbarView_->addSubview(btnAll());
  toolbarView_->addSubview(btnEdit());
  btnEdit()->setHidden(!SignedIn());
  btnCancel()->setHidden(true);
  btnAll()->setHidden(true);
  updateBtnAllStatus();
  v->addSubview(btnHide());

  if (!mainCollectionView_) {
    flowLayout_ = CategoryBooksLayout::new_();
    const CGFloat top = toolbarView_->frame().size.height;
    mainCollectionView_ = UICollectionView::alloc()->initWithFrame_collectionViewLayout(
        CGRectMake(0, top, width, v->bounds().size.height - top), flowLayout_);
    mainCollectionView_->setBackgroundColor(UIColor::whiteColor());
    mainCollectionView_->setContentInset(UIEdgeInsetsZero);
    mainCollectionView_->setAlwaysBounceVertical(true);
    mainCollectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    mainCollectionView_->registerClass_forCellWithReuseIdentifier<PurchasedBookViewCell>(kUserOwnedBookCellIndentifier);
    mainCollectionView_->registerClass_forSupplementaryViewOfKind_withReuseIdentifier<BookCategoryHeader>(
        UICollectionElementKindSectionHeader, kBookCateoryHeaderIndentifier);
    mainCollectionView_->setDataSource(std::static_pointer_cast<UICollectionViewDataSource>(self()));
    mainCollectionView_->setDelegate(
        std::static_pointer_cast<UIScrollViewDelegate>(std::static_pointer_cast<UICollectionViewDelegate>(self())));
    v->insertSubview_atIndex(mainCollectionView_, 0);
  }
  setAutomaticallyAdjustsScrollViewInsets(false);
  addDownloadNotification();
}

void CategoryBooksViewController::viewWillLayoutSubviews() {
  QVViewController::viewWillLayoutSubviews();
  if (flowLayout_) flowLayout_->invalidateLayout();
}

// ------------------------------------------------------------- edit mode

void CategoryBooksViewController::setIsEditMode(bool edit) {
  isEditMode_ = edit;
  auto me = self();
  UIView::animateWithDuration_animations_completion(
      0.2,
      [me, edit] {
        me->btnHide()->setHidden(!edit);
        me->btnEdit()->setHidden(edit || !SignedIn());
        me->btnBack()->setHidden(edit);
        me->btnAll()->setHidden(!edit);
        me->btnCancel()->setHidden(!edit);
        if (me->mainCollectionView_) {
          CGRect f = me->mainCollectionView_->frame();
          const CGFloat bottom = edit ? me->btnHide()->frame().origin.y : me->view()->bounds().size.height;
          f.size.height = bottom - f.origin.y;
          me->mainCollectionView_->setFrame(f);
        }
      },
      [me, edit](bool) {
        if (!me->mainCollectionView_) return;
        me->mainCollectionView_->setAllowsMultipleSelection(edit);
        me->mainCollectionView_->reloadData();
      });
}

void CategoryBooksViewController::setSelectAll(bool all) {
  selectAll_ = all;
  if (!mainCollectionView_) return;
  if (all) {
    const NSInteger sections = numberOfSectionsInCollectionView(mainCollectionView_);
    for (NSInteger s = 0; s < sections; ++s) {
      const NSInteger items = collectionView_numberOfItemsInSection(mainCollectionView_, s);
      for (NSInteger i = 0; i < items; ++i)
        mainCollectionView_->selectItemAtIndexPath_animated_scrollPosition(NSIndexPath::indexPathForItem_inSection(i, s),
                                                                            false, UICollectionViewScrollPositionNone);
    }
  } else if (auto selected = mainCollectionView_->indexPathsForSelectedItems()) {
    for (const id& p : *selected) mainCollectionView_->deselectItemAtIndexPath_animated(as<NSIndexPath>(p), false);
  }
}

void CategoryBooksViewController::updateBtnAllStatus() {
  btnAll()->setTitle_forState(L(selectAll_ ? "STRING_BOOKSHELF_DESELECT_ALL" : "STRING_BOOKSHELF_SELECT_ALL"),
                              UIControlStateNormal);
  auto selected = mainCollectionView_ ? mainCollectionView_->indexPathsForSelectedItems() : nullptr;
  btnHide()->setEnabled(selected && selected->count() > 0);
}

void CategoryBooksViewController::onBackButtonClick(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void CategoryBooksViewController::onEditButtonClicked(const id&) {
  updateBtnAllStatus();
  setIsEditMode(!isEditMode_);
}

void CategoryBooksViewController::onSelectAllButtonClicked(const id&) {
  setSelectAll(!selectAll_);
  updateBtnAllStatus();
}

void CategoryBooksViewController::onCancelEditButtonClicked(const id&) {
  setIsEditMode(false);
  setSelectAll(false);
}

// ------------------------------------------------------------------ hiding

void CategoryBooksViewController::onHideButtonClicked(const id&) {
  auto ids = NSMutableArray::array();
  if (auto selected = mainCollectionView_ ? mainCollectionView_->indexPathsForSelectedItems() : nullptr)
    for (const id& o : *selected) {
      auto p = as<NSIndexPath>(o);
      auto list = p ? idsOfSection(p->section()) : nullptr;
      if (!list || p->item() < 0 || p->item() >= static_cast<NSInteger>(list->count())) continue;
      ids->addObject(list->objectAtIndex(p->item()));
    }
  if (ids->count() == 0) {
    UIView_QVExtend::qvShowStaticHUD_duration(view(), L("STRING_PERSONAL_CLOUD_DELETE_NONE_TIPS"), 1.5);
    return;
  }
  auto source = dataSource_.lock();
  auto firstID = QVUserOwnedBooksModel::idText(ids->objectAtIndex(0));
  auto first = source && firstID ? source->bookInfo_forBookID(self(), firstID) : nullptr;
  auto title = first ? as<NSString>(first->objectForKey("title"_ns)) : nullptr;
  if (!title) title = NSString::string();
  auto message = ids->count() == 1
                     ? NSString::stringWithFormat(L("WEB_DETAIL_HIDE_ONE_PURCHASE_CONFIRM_MSG"), title)
                     : NSString::stringWithFormat(L("WEB_DETAIL_HIDE_MORE_PURCHASE_CONFIRM_MSG"), title,
                                                  static_cast<unsigned long>(ids->count()));
  Weak<CategoryBooksViewController> weak = self();
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      L("WEB_DETAIL_HIDE_PURCHASE_CONFIRM_TITLE"), message, L("STRING_CANCEL"), NSArray::of({L("STRING_OK")}),
      [weak, ids](int32_t) {
        auto me = weak.lock();
        if (!me) return;
        UIView_QVExtend::qvShowHUD(me->view(), L("STRING_PROCESSING"));
        auto texts = NSMutableArray::array();
        for (const id& o : *ids)
          if (auto t = QVUserOwnedBooksModel::idText(o); t && t->length()) texts->addObject(t);
        const bool fiction = me->isFiction_;
        if (texts->count() == 0) {
          // Nothing to send: the indicator must not stay up.
          UIView_QVExtend::qvHideHUD(me->view());
          UIView_QVExtend::qvShowStaticHUD_duration(me->view(), L("STRING_PERSONAL_CLOUD_DELETE_NONE_TIPS"), 1.5);
          return;
        }
        auto hub = AccountManager::sharedManager();
        auto library = hub ? hub->bookManager() : nullptr;
        const NSInteger n = static_cast<NSInteger>(texts->count());
        auto finish = [me, fiction, n](bool ok) {
          me->hideBookFinish(NSDictionary::of(
              {{NSString::fromUTF8(fiction ? "fiction_all_count" : "publish_all_count"), NSNumber::numberWithInteger(n)},
               {NSString::fromUTF8(fiction ? "fiction_count" : "publish_count"), NSNumber::numberWithInteger(ok ? n : 0)}}));
        };
        if (!library) return finish(false);
        library->asyncHidePurchaseBooks_isFiction_withCompletion(texts, fiction, finish);
      },
      nullptr);
}

void CategoryBooksViewController::hideBookFinish(const Ref<NSDictionary>& result) {
  const auto tips = my_books::HideTipsOf(result);
  auto text = tips.text;
  if (tips.hidden <= 0) {
    UIView_QVExtend::qvHideHUD(view());
    UIView_QVExtend::qvShowStaticHUD_duration(view(), text, 2);
    return;
  }
  auto me = self();
  auto delegate = delegate_.lock();
  auto done = [me, text] {
    UIView_QVExtend::qvHideHUD(me->view());
    me->updateCachedData();
    UIView_QVExtend::qvShowStaticHUD_duration(me->view(), text, 2);
    me->btnHide()->setEnabled(false);
    if (me->subCategorys_ && me->subCategorys_->count() > 0) {
      me->mainCollectionView_->reloadData();
      me->setIsEditMode(false);
    } else {
      NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
          me,
          [me] {
            if (auto nav = me->navigationController()) nav->popViewControllerAnimated(true);
          },
          0.1);
    }
  };
  if (delegate) delegate->categoryBooksViewController_hideBookWithCompletion(me, done);
  else done();
}

// ------------------------------------------------------------------ grid

NSInteger CategoryBooksViewController::numberOfSectionsInCollectionView(const Ref<UICollectionView>&) {
  return subCategorys_ ? static_cast<NSInteger>(subCategorys_->count()) : 1;
}

NSInteger CategoryBooksViewController::collectionView_numberOfItemsInSection(const Ref<UICollectionView>&,
                                                                             NSInteger section) {
  auto ids = idsOfSection(section);
  NSInteger n = ids ? static_cast<NSInteger>(ids->count()) : 0;
  if (IsPad() && n % 2) ++n;
  return n;
}

Ref<UICollectionViewCell> CategoryBooksViewController::collectionView_cellForItemAtIndexPath(
    const Ref<UICollectionView>& view, const Ref<NSIndexPath>& path) {
  auto cell = as<PurchasedBookViewCell>(
      view->dequeueReusableCellWithReuseIdentifier_forIndexPath(kUserOwnedBookCellIndentifier, path));
  cell->setDelegate(std::static_pointer_cast<UserOwnedBookViewCellDelegate>(std::static_pointer_cast<QVViewController_UserOwnedBookViewCellDelegate>(self())));
  cell->setCanEdit(isEditMode_);
  auto ids = idsOfSection(path->section());
  Ref<NSDictionary> record;
  if (ids && path->item() < static_cast<NSInteger>(ids->count())) {
    auto source = dataSource_.lock();
    auto bookID = QVUserOwnedBooksModel::idText(ids->objectAtIndex(path->item()));
    if (source && bookID) record = source->bookInfo_forBookID(self(), bookID);
  }
  cell->buildCell(record);
  NSInteger edges = 4;
  if (IsPad()) {
    if (path->item() < 2) edges |= 1;
    if (path->item() % 2 == 0) edges |= 8;
  } else if (path->item() == 0) {
    edges |= 1;
  }
  cell->setCellBorder(edges);
  return cell;
}

Ref<UICollectionReusableView> CategoryBooksViewController::collectionView_viewForSupplementaryElementOfKind_atIndexPath(
    const Ref<UICollectionView>& view, const Ref<NSString>& kind, const Ref<NSIndexPath>& path) {
  auto header = as<BookCategoryHeader>(
      view->dequeueReusableSupplementaryViewOfKind_withReuseIdentifier_forIndexPath(kind, kBookCateoryHeaderIndentifier, path));
  Ref<NSString> name;
  if (subCategorys_ && path->section() < static_cast<NSInteger>(subCategorys_->count()))
    name = as<NSString>(subCategorys_->objectAtIndex(path->section()));
  if (header) header->titleLabel()->setText(name ? name : NSString::string());
  return header;
}

void CategoryBooksViewController::collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                          const Ref<NSIndexPath>&) {
  auto selected = view->indexPathsForSelectedItems();
  selectAll_ = selected && static_cast<int64_t>(selected->count()) == bookCount_;
  updateBtnAllStatus();
}

void CategoryBooksViewController::collectionView_didDeselectItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                            const Ref<NSIndexPath>& path) {
  collectionView_didSelectItemAtIndexPath(view, path);
}

Ref<UserOwnedBookViewCell> CategoryBooksViewController::cellForNotification(const Ref<NSNotification>& note) {
  auto info = note ? note->userInfo() : nullptr;
  auto book = info ? info->objectForKey("BookInfo"_ns) : nullptr;
  if (!book || !mainCollectionView_) return nullptr;
  auto visible = mainCollectionView_->visibleCells();
  for (const id& o : *visible)
    if (auto cell = as<UserOwnedBookViewCell>(o); cell && cell->bookInfo() && id(cell->bookInfo()) == book) return cell;
  return nullptr;
}
