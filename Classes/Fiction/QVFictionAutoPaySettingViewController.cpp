#include "Classes/Fiction/Header/QVFictionAutoPaySettingViewController.h"

#include <algorithm>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Library/Header/BookManager.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/UIViewController.h"
#include "Platform/URLImage/Header/URLImage.h"

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
Ref<UIFont> font(CGFloat size) { return QVResourceObjects::createFontNamedFzlthWithSize(size); }
Ref<FictionAutoPaySetting> settings() { return AccountManager::sharedManager()->fictionAutoPaySetting(); }
constexpr CGFloat kBar = 44, kBottom = 49;

Ref<UIButton> barButton(const id& target, const char* action, const Ref<NSString>& title) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setTitle_forState(title, UIControlStateNormal);
  b->titleLabel()->setFont(font(QVLayoutBase::getValuebyIPhone6plus_other(16, 14)));
  b->setTitleColor_forState(QVResourceObjects::shareObject()->generalColorA(), UIControlStateNormal);
  b->addTarget_action_forControlEvents(target, SEL(action), UIControlEventTouchUpInside);
  return b;
}

}  // namespace

// ------------------------------------------------------------------ row

Ref<QVFictionAutoPaySettingViewCell> QVFictionAutoPaySettingViewCell::initWithFrame(CGRect frame) {
  if (!UICollectionViewCell::initWithFrame(frame)) return nullptr;
  auto res = QVResourceObjects::shareObject();
  imageCover_ = UIImageView::alloc()->initWithFrame(CGRectZero);
  imageCover_->setContentMode(UIViewContentModeScaleAspectFill);
  imageCover_->setClipsToBounds(true);
  contentView()->addSubview(imageCover_);
  labelTitle_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelTitle_->setFont(font(QVLayoutBase::getValuebyIPhone6plus_other(16, 14)));
  labelTitle_->setTextColor(res->generalColorA());
  contentView()->addSubview(labelTitle_);
  labelAuthor_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelAuthor_->setFont(font(QVLayoutBase::getValuebyIPhone6plus_other(14, 12)));
  labelAuthor_->setTextColor(res->generalColorC());
  contentView()->addSubview(labelAuthor_);
  btnClose_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnClose_->setImage_forState(UIImage::imageNamed("v3_checkbox_normal"_ns), UIControlStateNormal);
  btnClose_->setImage_forState(UIImage::imageNamed("v3_checkbox_selected"_ns), UIControlStateSelected);
  btnClose_->setUserInteractionEnabled(false);  // the row's selection drives it
  btnClose_->setHidden(true);
  contentView()->addSubview(btnClose_);
  line_ = UIView::alloc()->initWithFrame(CGRectZero);
  line_->setBackgroundColor(res->generalLineColorA());
  contentView()->addSubview(line_);
  return std::static_pointer_cast<QVFictionAutoPaySettingViewCell>(self());
}

void QVFictionAutoPaySettingViewCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  const CGSize s = contentView()->bounds().size;
  const CGFloat coverH = std::max<CGFloat>(0, s.height - 20), coverW = std::floor(coverH * 3 / 4);
  imageCover_->setFrame(CGRectMake(15, 10, coverW, coverH));
  const CGFloat box = 50, x = 15 + coverW + 15;
  btnClose_->setFrame(CGRectMake(s.width - box, 0, box, s.height));
  const CGFloat w = std::max<CGFloat>(0, (btnClose_->isHidden() ? s.width - 15 : s.width - box) - x);
  labelTitle_->setFrame(CGRectMake(x, s.height / 2 - 24, w, 22));
  labelAuthor_->setFrame(CGRectMake(x, s.height / 2 + 4, w, 20));
  line_->setFrame(CGRectMake(15, s.height - 0.5, s.width - 15, 0.5));
}

void QVFictionAutoPaySettingViewCell::updateFictionId(const Ref<NSString>& fictionId) {
  fictionId_ = fictionId ? NSString::stringWithString(fictionId) : nullptr;
  auto books = AccountManager::sharedManager()->bookManager();
  auto book = books && fictionId_ ? books->getBookInfoByBookID(fictionId_) : nullptr;
  labelTitle_->setText(book ? book->title() : nullptr);
  labelAuthor_->setText(book ? book->authorForSort() : nullptr);
  auto cover = book && book->coverURL() && book->coverURL()->length()
                   ? NSString_QvStoreExtend::qvStoreCoverURLWithSpec(book->coverURL(), book->getCoverSpec())
                   : nullptr;
  auto url = cover ? NSURL::URLWithString(cover) : nullptr;
  UIImageView_URLImage::setImageWithURL_placeholderImage(imageCover_, url,
                                                         book ? book->defaultCover() : UIImage::imageNamed("bookcover_default"_ns));
}

void QVFictionAutoPaySettingViewCell::updateEditMode(bool edit) {
  btnClose_->setHidden(!edit);
  setNeedsLayout();
}

void QVFictionAutoPaySettingViewCell::setSelected(bool selected) {
  UICollectionViewCell::setSelected(selected);
  btnClose_->setSelected(selected);
}

// ------------------------------------------------------------------ header

Ref<QVFictionAutoPaySettingViewHeader> QVFictionAutoPaySettingViewHeader::initWithFrame(CGRect frame) {
  if (!UICollectionReusableView::initWithFrame(frame)) return nullptr;
  label_ = UILabel::alloc()->initWithFrame(CGRectZero);
  label_->setFont(font(QVLayoutBase::getValuebyIPhone6plus_other(14, 12)));
  label_->setTextColor(QVResourceObjects::shareObject()->generalColorC());
  label_->setText(L("STRING_SETTINGVIEW_AUTO_PAY_HEADER_TITLE"));
  addSubview(label_);
  return std::static_pointer_cast<QVFictionAutoPaySettingViewHeader>(self());
}

void QVFictionAutoPaySettingViewHeader::layoutSubviews() {
  UICollectionReusableView::layoutSubviews();
  label_->setFrame(CGRectMake(15, 0, std::max<CGFloat>(0, bounds().size.width - 30), bounds().size.height));
}

// ------------------------------------------------------------------ screen

void QVFictionAutoPaySettingViewController::registerMethods(NSMethodTable& t) {
  t.add("onBackClicked:", &QVFictionAutoPaySettingViewController::onBackClicked);
  t.add("onEditButtonClicked:", &QVFictionAutoPaySettingViewController::onEditButtonClicked);
  t.add("onCancelEditButtonClicked:", &QVFictionAutoPaySettingViewController::onCancelEditButtonClicked);
  t.add("onSelectAllButtonClicked:", &QVFictionAutoPaySettingViewController::onSelectAllButtonClicked);
  t.add("onCloseAutoPayClicked:", &QVFictionAutoPaySettingViewController::onCloseAutoPayClicked);
  t.add("onLongGesture:", &QVFictionAutoPaySettingViewController::onLongGesture);
}

Ref<QVFictionAutoPaySettingViewController> QVFictionAutoPaySettingViewController::init() {
  if (!QVViewController::init()) return nullptr;
  implements(&UICollectionViewDataSource::collectionView_viewForSupplementaryElementOfKind_atIndexPath);
  implements(&UICollectionViewDelegate::collectionView_didSelectItemAtIndexPath);
  implements(&UICollectionViewDelegate::collectionView_didDeselectItemAtIndexPath);
  implements(&UICollectionViewDelegateFlowLayout::collectionView_layout_sizeForItemAtIndexPath);
  implements(&UICollectionViewDelegateFlowLayout::collectionView_layout_referenceSizeForHeaderInSection);
  arrFictionId_ = NSArray::array();
  return me();
}

void QVFictionAutoPaySettingViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  isEditMode_ = false;
  auto root = view();
  root->setBackgroundColor(UIColor::whiteColor());
  const CGSize size = root->bounds().size;
  // The bar starts under the status bar on a phone (the sheet is full screen there).
  const CGFloat status = QVLayoutBase::getValuebyIPhone_iPad(20, 0);
  viewNavBar_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, size.width, status + kBar));
  viewNavBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  viewNavBar_->setBackgroundColor(UIColor::whiteColor());
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(80, status, std::max<CGFloat>(0, size.width - 160), kBar));
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setFont(font(QVLayoutBase::getValuebyIPhone6plus_other(18, 16)));
  titleLabel_->setTextColor(QVResourceObjects::shareObject()->generalColorA());
  titleLabel_->setText(L("STRING_SETTINGVIEW_AUTO_PAY_TITLE"));
  viewNavBar_->addSubview(titleLabel_);
  btnBack_ = barButton(self(), "onBackClicked:", L("STRING_BACK"));
  btnBack_->setFrame(CGRectMake(5, status, 70, kBar));
  btnAll_ = barButton(self(), "onSelectAllButtonClicked:", nullptr);
  btnAll_->setFrame(CGRectMake(5, status, 70, kBar));
  btnAll_->setHidden(true);
  btnEdit_ = barButton(self(), "onEditButtonClicked:", L("STRING_BOOKSHELF_EDIT"));
  btnCancel_ = barButton(self(), "onCancelEditButtonClicked:", L("STRING_BOOKSHELF_DELETE_NO"));
  for (const Ref<UIButton>& b : {btnEdit_, btnCancel_}) {
    b->setFrame(CGRectMake(size.width - 75, status, 70, kBar));
    b->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  }
  btnCancel_->setHidden(true);
  for (const Ref<UIButton>& b : {btnBack_, btnAll_, btnEdit_, btnCancel_}) viewNavBar_->addSubview(b);
  root->addSubview(viewNavBar_);

  layout_ = UICollectionViewFlowLayout::alloc()->init();
  layout_->setMinimumLineSpacing(0);
  layout_->setMinimumInteritemSpacing(0);
  collectionView_ = UICollectionView::alloc()->initWithFrame_collectionViewLayout(
      CGRectMake(0, status + kBar, size.width, std::max<CGFloat>(0, size.height - status - kBar)), layout_);
  collectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  collectionView_->setBackgroundColor(UIColor::whiteColor());
  collectionView_->registerClass_forCellWithReuseIdentifier<QVFictionAutoPaySettingViewCell>(
      kFictionAutoPayCollectionViewCellReusedIdentifier);
  collectionView_->registerClass_forSupplementaryViewOfKind_withReuseIdentifier<QVFictionAutoPaySettingViewHeader>(
      UICollectionElementKindSectionHeader, kFictionAutoPaySettingViewHeaderReusedIdentifier);
  collectionView_->setDataSource(std::static_pointer_cast<UICollectionViewDataSource>(me()));
  collectionView_->setDelegate(std::static_pointer_cast<UIScrollViewDelegate>(
      std::static_pointer_cast<UICollectionViewDelegateFlowLayout>(me())));
  UIScrollView_FetchDataViews::setResultTitle_forStatus(collectionView_, L("STRING_SETTINGVIEW_AUTO_PAY_EMPTY_TITLE"), 2);
  collectionView_->addGestureRecognizer(UILongPressGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("onLongGesture:")));
  root->addSubview(collectionView_);

  btnCloseAutoPay_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnCloseAutoPay_->setFrame(CGRectMake(0, size.height - kBottom, size.width, kBottom));
  btnCloseAutoPay_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  UIButton_QVExtend::makeFlatButtonWithStyle(btnCloseAutoPay_, 15);
  btnCloseAutoPay_->setTitle_forState(L("STRING_SETTINGVIEW_AUTO_PAY_CLOSE_BUTTON_TITLE"), UIControlStateNormal);
  btnCloseAutoPay_->addTarget_action_forControlEvents(self(), SEL("onCloseAutoPayClicked:"), UIControlEventTouchUpInside);
  btnCloseAutoPay_->setHidden(true);
  btnCloseAutoPay_->setEnabled(false);
  root->addSubview(btnCloseAutoPay_);
  reloadIds();
  btnEdit_->setHidden(arrFictionId_->count() == 0);
}

void QVFictionAutoPaySettingViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  updateFetchStatus();
}

void QVFictionAutoPaySettingViewController::reloadIds() {
  auto s = settings();
  auto ids = s ? s->arrFictionId() : nullptr;
  arrFictionId_ = ids ? ids : NSArray::array();
  if (collectionView_) collectionView_->reloadData();
}

void QVFictionAutoPaySettingViewController::updateFetchStatus() {
  if (collectionView_) UIScrollView_FetchDataViews::setFetchStatus(collectionView_, arrFictionId_->count() ? 1 : 2);
}

void QVFictionAutoPaySettingViewController::onBackClicked(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void QVFictionAutoPaySettingViewController::onEditButtonClicked(const id&) {
  updateBtnAllStatus();
  setIsEditMode(true);
}

void QVFictionAutoPaySettingViewController::onCancelEditButtonClicked(const id&) {
  setIsEditMode(false);
  setSelectAll(false);
}

void QVFictionAutoPaySettingViewController::onSelectAllButtonClicked(const id&) {
  setSelectAll(!selectAll_);
  updateBtnAllStatus();
}

void QVFictionAutoPaySettingViewController::updateBtnAllStatus() {
  btnAll_->setTitle_forState(L(selectAll_ ? "STRING_BOOKSHELF_DESELECT_ALL" : "STRING_BOOKSHELF_SELECT_ALL"),
                             UIControlStateNormal);
}

void QVFictionAutoPaySettingViewController::setIsEditMode(bool edit) {
  if (edit == isEditMode_) return;
  isEditMode_ = edit;
  Weak<QVFictionAutoPaySettingViewController> weak = me();
  UIView::animateWithDuration_animations_completion(
      0.2,
      [weak, edit] {
        auto s = weak.lock();
        if (!s) return;
        s->btnEdit_->setHidden(edit || s->arrFictionId_->count() == 0);
        s->btnBack_->setHidden(edit);
        s->btnAll_->setHidden(!edit);
        s->btnCancel_->setHidden(!edit);
        s->btnCloseAutoPay_->setHidden(!edit);
        const CGRect root = s->view()->bounds();
        const CGFloat bottom = edit ? s->btnCloseAutoPay_->frame().origin.y : root.size.height;
        const CGFloat top = s->viewNavBar_->frame().size.height;
        s->collectionView_->setFrame(CGRectMake(0, top, root.size.width, std::max<CGFloat>(0, bottom - top)));
      },
      [weak, edit](bool) {
        auto s = weak.lock();
        if (!s) return;
        s->collectionView_->setAllowsSelection(edit);
        s->collectionView_->setAllowsMultipleSelection(edit);
        s->collectionView_->reloadData();
      });
}

void QVFictionAutoPaySettingViewController::setSelectAll(bool all) {
  selectAll_ = all;
  btnCloseAutoPay_->setEnabled(all);
  if (all) {
    for (NSUInteger i = 0; i < arrFictionId_->count(); ++i)
      collectionView_->selectItemAtIndexPath_animated_scrollPosition(
          NSIndexPath::indexPathForItem_inSection(static_cast<NSInteger>(i), 0), false, UICollectionViewScrollPositionNone);
  } else {
    auto selected = collectionView_->indexPathsForSelectedItems();
    for (NSUInteger i = 0; selected && i < selected->count(); ++i)
      collectionView_->deselectItemAtIndexPath_animated(as<NSIndexPath>(selected->objectAtIndex(i)), false);
  }
}

void QVFictionAutoPaySettingViewController::selectionChanged() {
  auto selected = collectionView_->indexPathsForSelectedItems();
  const NSUInteger n = selected ? selected->count() : 0;
  btnCloseAutoPay_->setEnabled(n > 0);
  const bool all = n > 0 && n == arrFictionId_->count();
  if (all != selectAll_) {
    selectAll_ = all;
    updateBtnAllStatus();
  }
}

void QVFictionAutoPaySettingViewController::removeFictions(const Ref<NSArray>& ids) {
  auto s = settings();
  for (NSUInteger i = 0; s && i < ids->count(); ++i) s->removeFiction(as<NSString>(ids->objectAtIndex(i)));
  reloadIds();
  updateFetchStatus();
}

void QVFictionAutoPaySettingViewController::onCloseAutoPayClicked(const id&) {
  auto selected = collectionView_->indexPathsForSelectedItems();
  if (!selected || selected->count() == 0) return;
  // Rows in list order, so the first named is the first one shown.
  std::vector<NSInteger> rows;
  for (NSUInteger i = 0; i < selected->count(); ++i) rows.push_back(as<NSIndexPath>(selected->objectAtIndex(i))->item());
  std::sort(rows.begin(), rows.end());
  auto ids = NSMutableArray::array();
  for (NSInteger r : rows)
    if (r >= 0 && static_cast<NSUInteger>(r) < arrFictionId_->count()) ids->addObject(arrFictionId_->objectAtIndex(static_cast<NSUInteger>(r)));
  if (ids->count() == 0) return;
  const long long n = static_cast<long long>(ids->count());
  auto s = settings();
  auto t = s ? s->fictionTitleByFictionId(as<NSString>(ids->objectAtIndex(0))) : nullptr;
  if (!t) t = ""_ns;
  auto title = NSString::stringWithFormat(L(n == 1 ? "STRING_SETTINGVIEW_AUTO_PAY_CLOSE_TITLE" : "STRING_SETTINGVIEW_AUTO_PAY_CLOSE_TITLES"), t);
  auto message = n == 1 ? L("STRING_SETTINGVIEW_AUTO_PAY_CLOSE_INFO")
                        : NSString::stringWithFormat(L("STRING_SETTINGVIEW_AUTO_PAY_CLOSE_INFOS"), n);
  Weak<QVFictionAutoPaySettingViewController> weak = me();
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      title, message, L("STRING_CANCEL"), NSArray::of({L("STRING_OK")}),
      [weak, ids, t, n](int32_t) {
        auto me = weak.lock();
        if (!me) return;
        UIView_QVExtend::qvShowStaticHUD_duration(
            me->view(),
            n == 1 ? L("STRING_SETTINGVIEW_AUTO_PAY_CLOSE_FINISH_TIP")
                   : NSString::stringWithFormat(L("STRING_SETTINGVIEW_AUTO_PAY_CLOSE_FINISH_TIPS"), t, n),
            1.5f);
        me->removeFictions(ids);
        me->selectionChanged();
        if (me->arrFictionId_->count() == 0) me->setIsEditMode(false);
      },
      nullptr);
}

void QVFictionAutoPaySettingViewController::onLongGesture(const Ref<UIGestureRecognizer>& recognizer) {
  if (!recognizer || recognizer->state() != UIGestureRecognizerStateBegan) return;
  auto path = collectionView_->indexPathForItemAtPoint(recognizer->locationInView(collectionView_));
  if (!path || path->item() < 0 || static_cast<NSUInteger>(path->item()) >= arrFictionId_->count()) return;
  auto fiction = as<NSString>(arrFictionId_->objectAtIndex(static_cast<NSUInteger>(path->item())));
  auto s = settings();
  auto t = s ? s->fictionTitleByFictionId(fiction) : nullptr;
  Weak<QVFictionAutoPaySettingViewController> weak = me();
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      NSString::stringWithFormat(L("STRING_SETTINGVIEW_AUTO_PAY_CLOSE_TITLE"), t ? t : ""_ns),
      L("STRING_SETTINGVIEW_AUTO_PAY_CLOSE_INFO"), L("STRING_CANCEL"), NSArray::of({L("STRING_OK")}),
      [weak, fiction](int32_t) {
        auto me = weak.lock();
        if (!me) return;
        UIView_QVExtend::qvShowStaticHUD_duration(me->view(), L("STRING_SETTINGVIEW_AUTO_PAY_CLOSE_FINISH_TIP"), 1.5f);
        me->removeFictions(NSArray::of({fiction}));
        if (me->arrFictionId_->count() == 0) me->btnEdit_->setHidden(true);
      },
      nullptr);
}

NSInteger QVFictionAutoPaySettingViewController::collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger) {
  return static_cast<NSInteger>(arrFictionId_->count());
}

Ref<UICollectionViewCell> QVFictionAutoPaySettingViewController::collectionView_cellForItemAtIndexPath(
    const Ref<UICollectionView>& v, const Ref<NSIndexPath>& p) {
  auto cell = std::dynamic_pointer_cast<QVFictionAutoPaySettingViewCell>(
      v->dequeueReusableCellWithReuseIdentifier_forIndexPath(kFictionAutoPayCollectionViewCellReusedIdentifier, p));
  if (!cell || !p || p->item() < 0 || static_cast<NSUInteger>(p->item()) >= arrFictionId_->count()) return cell;
  cell->updateFictionId(as<NSString>(arrFictionId_->objectAtIndex(static_cast<NSUInteger>(p->item()))));
  cell->updateEditMode(isEditMode_);
  return cell;
}

Ref<UICollectionReusableView> QVFictionAutoPaySettingViewController::collectionView_viewForSupplementaryElementOfKind_atIndexPath(
    const Ref<UICollectionView>& v, const Ref<NSString>& kind, const Ref<NSIndexPath>& p) {
  return v->dequeueReusableSupplementaryViewOfKind_withReuseIdentifier_forIndexPath(
      kind, kFictionAutoPaySettingViewHeaderReusedIdentifier, p);
}

void QVFictionAutoPaySettingViewController::collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>&,
                                                                                   const Ref<NSIndexPath>&) {
  selectionChanged();
}

void QVFictionAutoPaySettingViewController::collectionView_didDeselectItemAtIndexPath(const Ref<UICollectionView>&,
                                                                                     const Ref<NSIndexPath>&) {
  selectionChanged();
}

CGSize QVFictionAutoPaySettingViewController::collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& v,
                                                                                         const Ref<UICollectionViewLayout>&,
                                                                                         const Ref<NSIndexPath>&) {
  return CGSizeMake(v ? v->bounds().size.width : 0, 100);
}

CGSize QVFictionAutoPaySettingViewController::collectionView_layout_referenceSizeForHeaderInSection(
    const Ref<UICollectionView>& v, const Ref<UICollectionViewLayout>&, NSInteger) {
  return arrFictionId_->count() ? CGSizeMake(v ? v->bounds().size.width : 0, 46) : CGSizeZero;
}
