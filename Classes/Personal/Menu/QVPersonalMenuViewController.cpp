#include "Classes/Personal/Menu/Header/QVPersonalMenuViewController.h"

#include <cmath>
#include <mutex>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Bookshelf/Header/ShelfResource.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Personal/BookList/Header/QVUserBookListViewController.h"
#include "Classes/Personal/Header/DiscoverManager.h"
#include "Classes/Personal/Header/UserMessageBox.h"
#include "Classes/Personal/Header/UserReadedBooksViewController.h"
#include "Classes/Personal/Messages/Header/QVUserMessagesViewController.h"
#include "Classes/BaseModule/UserCard/Header/UserCardManager.h"
#include "Classes/Purchase/Header/BillCenterViewController.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/SNS/Header/SocialManager.h"
#include "Classes/Store/Header/QVViewController_NavigateToNewWebPage.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"

namespace Cell = NSMutableDictionary_QVPersonalMenuCell;

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
Ref<UIColor> Grey(CGFloat w) { return UIColor::colorWithWhite_alpha(w, 1); }
CGFloat V(CGFloat phone, CGFloat pad) { return QVLayoutBase::getValuebyIPhone_iPad(phone, pad); }
Ref<UIFont> UIFontOf(CGFloat size) { return QVResourceObjects::createFontNamedFzlthWithSize(size); }
Ref<UIColor> HeaderColour() { return UIColor::colorWithRed_green_blue_alpha(249 / 255.0, 242 / 255.0, 234 / 255.0, 1); }

constexpr const char* kImageKey = "menu_cell_image";
constexpr const char* kTitleKey = "menu_cell_title";
constexpr const char* kCountKey = "menu_cell_count";
constexpr const char* kTagKey = "menu_cell_tag";

NSInteger IntegerIn(const Ref<NSDictionary>& d, const char* key) {
  auto n = d ? as<NSNumber>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return n && !n->isBool() ? n->integerValue() : 0;
}

// A text of the notice's user information, nil when absent or not a text.
Ref<NSString> TextIn(const Ref<NSDictionary>& d, const char* key) {
  return d ? as<NSString>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
}

bool Filled(const Ref<NSString>& s) { return s && s->length() > 0; }

std::mutex gShellMutex;
QVPersonalMenuViewController::Shell gShell;

Ref<AccountManager> Hub() { return AccountManager::sharedManager(); }

// The section break: a strip in the list's grey.
class MenuSectionHeader : public UICollectionReusableView {
  NS_CLASS(MenuSectionHeader, UICollectionReusableView)
 public:
  Ref<MenuSectionHeader> initWithFrame(CGRect frame) {
    UICollectionReusableView::initWithFrame(frame);
    setBackgroundColor(Grey(240 / 255.0));
    return std::static_pointer_cast<MenuSectionHeader>(self());
  }
};

}  // namespace

// ------------------------------------------------------------- a row's data

namespace NSMutableDictionary_QVPersonalMenuCell {

Ref<NSMutableDictionary> dictionaryWithImage_title_count_tag(const Ref<UIImage>& image, const Ref<NSString>& title,
                                                             NSInteger count, NSInteger tag) {
  auto d = NSMutableDictionary::dictionary();
  if (image) d->setObject_forKey(image, NSString::fromUTF8(kImageKey));
  if (title) d->setObject_forKey(title, NSString::fromUTF8(kTitleKey));
  d->setObject_forKey(NSNumber::numberWithLongLong(count), NSString::fromUTF8(kCountKey));
  d->setObject_forKey(NSNumber::numberWithLongLong(tag), NSString::fromUTF8(kTagKey));
  return d;
}

Ref<UIImage> cellImage(const Ref<NSDictionary>& item) {
  return item ? as<UIImage>(item->objectForKey(NSString::fromUTF8(kImageKey))) : nullptr;
}
Ref<NSString> cellTitle(const Ref<NSDictionary>& item) { return TextIn(item, kTitleKey); }
NSInteger cellCount(const Ref<NSDictionary>& item) { return IntegerIn(item, kCountKey); }
NSInteger cellTag(const Ref<NSDictionary>& item) { return IntegerIn(item, kTagKey); }

void setCellCount(const Ref<NSMutableDictionary>& item, NSInteger count) {
  if (item) item->setObject_forKey(NSNumber::numberWithLongLong(count), NSString::fromUTF8(kCountKey));
}

}  // namespace NSMutableDictionary_QVPersonalMenuCell

// ------------------------------------------------------------------ a row

Ref<QVPersonalMenuViewCell> QVPersonalMenuViewCell::initWithFrame(CGRect frame) {
  UICollectionViewCell::initWithFrame(frame);
  setBackgroundColor(UIColor::whiteColor());
  const CGRect b = bounds();
  cellContentView_ = UIView::alloc()->initWithFrame(CGRectMake(20, 0, std::max<CGFloat>(b.size.width - 40, 0), b.size.height));
  cellContentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  contentView()->addSubview(cellContentView_);
  const CGRect c = cellContentView_->bounds();
  imageView_ = UIImageView::alloc()->initWithFrame(CGRectMake(0, 0, 20, c.size.height));
  imageView_->setContentMode(UIViewContentModeLeft);
  imageView_->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
  cellContentView_->addSubview(imageView_);
  auto font = UIFontOf(V(14, 16));
  auto label = [&](const Ref<UIColor>& colour, NSTextAlignment alignment) {
    auto l = UILabel::alloc()->initWithFrame(CGRectMake(30, 0, std::max<CGFloat>(c.size.width - 30, 0), c.size.height));
    l->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    l->setFont(font);
    l->setTextColor(colour);
    l->setTextAlignment(alignment);
    l->setBackgroundColor(UIColor::clearColor());
    cellContentView_->addSubview(l);
    return l;
  };
  labelTitle_ = label(Grey(0.4), NSTextAlignmentLeft);
  labelCount_ = label(Grey(0.6), NSTextAlignmentRight);
  labelCount_->setHidden(true);
  return std::static_pointer_cast<QVPersonalMenuViewCell>(self());
}

void QVPersonalMenuViewCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  // Cells are made empty and sized later: the places follow the bounds.
  const CGRect b = bounds();
  cellContentView_->setFrame(CGRectMake(20, 0, std::max<CGFloat>(b.size.width - 40, 0), b.size.height));
  const CGFloat w = cellContentView_->bounds().size.width, h = b.size.height;
  imageView_->setFrame(CGRectMake(0, 0, 20, h));
  labelTitle_->setFrame(CGRectMake(30, 0, std::max<CGFloat>(w - 30, 0), h));
  labelCount_->setFrame(CGRectMake(30, 0, std::max<CGFloat>(w - 30, 0), h));
}

void QVPersonalMenuViewCell::updateImage(const Ref<UIImage>& image) { imageView_->setImage(image); }
void QVPersonalMenuViewCell::updateTitle(const Ref<NSString>& title) { labelTitle_->setText(title); }

void QVPersonalMenuViewCell::updateCount(NSInteger count) {
  // A negative count is no count either.
  labelCount_->setHidden(count <= 0);
  labelCount_->setText(count > 0 ? NSString::stringWithFormat("%lld", static_cast<long long>(count)) : nullptr);
}

void QVPersonalMenuViewCell::updateUnderLine(bool on) {
  underLine_ = on;
  UIView_QVExtend::setBorderWithColor_style(self(), Grey(224 / 255.0), on ? 4 : 0);
}

// ---------------------------------------------------------------- the header

void QVPersonalInfoView::registerMethods(NSMethodTable& t) {
  t.add("onIconButtonClick:", &QVPersonalInfoView::onIconButtonClick);
  t.add("onLoginButtonClick:", &QVPersonalInfoView::onLoginButtonClick);
  t.add("onMessageButtonClick:", &QVPersonalInfoView::onMessageButtonClick);
}

CGFloat QVPersonalInfoView::headerHeight() { return V(186, 206); }

Ref<QVPersonalInfoView> QVPersonalInfoView::initWithFrame(CGRect frame) {
  UICollectionReusableView::initWithFrame(frame);
  setBackgroundColor(HeaderColour());
  UIView_QVExtend::setBorderWithColor_style(self(), Grey(204 / 255.0), 4);
  const CGFloat W = frame.size.width, H = frame.size.height;
  const CGFloat top = V(40, 50);

  userIcon_ = QVUserIcon::iconWithFrame(CGRectMake(20, top, 70, 70));
  userIcon_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
  userIcon_->addTarget_action_forControlEvents(self(), "onIconButtonClick:", UIControlEventTouchUpInside);
  userIcon_->resetIcon();
  addSubview(userIcon_);

  // The message button: its picture with 20 of padding all round, the badge
  // sitting on the picture's upper-right corner.
  auto picture = QVResourceObjects::imageForName("personal_message"_ns);
  const CGSize p = picture ? picture->size() : CGSizeMake(24, 24);
  btnMessage_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnMessage_->setFrame(CGRectMake(W - p.width - 40, std::round(top - 20 + p.height / 2), p.width + 40, p.height + 40));
  btnMessage_->setImage_forState(picture, UIControlStateNormal);
  btnMessage_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
  btnMessage_->addTarget_action_forControlEvents(self(), "onMessageButtonClick:", UIControlEventTouchUpInside);
  addSubview(btnMessage_);
  auto badge = ShelfResource::shareInstance()->reaSmallBageImage();
  const CGSize b = badge ? badge->size() : CGSizeMake(7, 7);
  badgeMessage_ = UIImageView::alloc()->initWithImage(badge);
  badgeMessage_->setFrame(CGRectMake(20 + p.width, 20 - b.height, b.width, b.height));
  badgeMessage_->setHidden(true);
  btnMessage_->addSubview(badgeMessage_);

  const CGFloat stateTop = top + 70;
  const CGRect state = CGRectMake(20, stateTop, std::max<CGFloat>(W - 40, 0), std::max<CGFloat>(H - stateTop, 0));
  const CGFloat nickSize = V(14, 16);

  // Signed out: the prompt and the sign-in button right of it.
  noLoginViews_ = UIView::alloc()->initWithFrame(state);
  noLoginViews_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  const CGFloat promptHeight = nickSize + 16, promptTop = std::round((state.size.height - promptHeight) / 2);
  labelLoginInfo_ = UILabel::alloc()->initWithFrame(
      CGRectMake(0, promptTop, std::max<CGFloat>(state.size.width - 70, 0), promptHeight));
  labelLoginInfo_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  labelLoginInfo_->setFont(UIFontOf(V(12, 14)));
  labelLoginInfo_->setTextColor(UIColor::colorWithWhite_alpha(0.2, 0.5));
  labelLoginInfo_->setAdjustsFontSizeToFitWidth(true);
  labelLoginInfo_->setText(L("STRING_PERSONAL_LOGIN_INFO"));
  noLoginViews_->addSubview(labelLoginInfo_);
  btnLogin_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnLogin_->setFrame(CGRectMake(state.size.width - 70, promptTop, 70, promptHeight));
  btnLogin_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  UIButton_QVExtend::makeRoundButtonWithStyle(btnLogin_, 4);
  btnLogin_->setTitle_forState(L("STRING_PERSONAL_LOGIN"), UIControlStateNormal);
  btnLogin_->titleLabel()->setFont(UIFontOf(V(14, 16)));
  btnLogin_->addTarget_action_forControlEvents(self(), "onLoginButtonClick:", UIControlEventTouchUpInside);
  noLoginViews_->addSubview(btnLogin_);
  addSubview(noLoginViews_);

  // Signed in: the nickname (a button, like the avatar) over the signature.
  loginViews_ = UIView::alloc()->initWithFrame(state);
  loginViews_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  btnNick_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnNick_->setFrame(CGRectMake(0, 21, state.size.width, nickSize));
  btnNick_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  btnNick_->setTitleColor_forState(Grey(0.2), UIControlStateNormal);
  btnNick_->titleLabel()->setFont(UIFontOf(nickSize));
  btnNick_->titleLabel()->setLineBreakMode(NSLineBreakByTruncatingTail);
  btnNick_->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
  btnNick_->setContentEdgeInsets(UIEdgeInsetsZero);
  btnNick_->addTarget_action_forControlEvents(self(), "onIconButtonClick:", UIControlEventTouchUpInside);
  loginViews_->addSubview(btnNick_);
  const CGFloat signatureSize = V(12, 14);
  labelSignature_ = UILabel::alloc()->initWithFrame(CGRectMake(0, 21 + nickSize + 10, state.size.width, signatureSize));
  labelSignature_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  labelSignature_->setFont(UIFontOf(signatureSize));
  labelSignature_->setTextColor(Grey(0.4));
  labelSignature_->setTextAlignment(NSTextAlignmentLeft);
  labelSignature_->setLineBreakMode(NSLineBreakByTruncatingTail);
  loginViews_->addSubview(labelSignature_);
  addSubview(loginViews_);

  updateLoginStatus(false);
  return std::static_pointer_cast<QVPersonalInfoView>(self());
}

QVPersonalInfoView::~QVPersonalInfoView() { delegate_.reset(); }

void QVPersonalInfoView::updateLoginStatus(bool loggedIn) {
  loggedIn_ = loggedIn;
  if (!loggedIn) {
    userIcon_->resetIcon();
    updateUserNickName(""_ns);
    labelSignature_->setText(""_ns);
  }
  btnMessage_->setHidden(!loggedIn);
  badgeMessage_->setHidden(!loggedIn || unreadedMessageCount_ == 0);
  noLoginViews_->setHidden(loggedIn);
  loginViews_->setHidden(!loggedIn);
}

void QVPersonalInfoView::updateUserNickName(const Ref<NSString>& nick) {
  btnNick_->setTitle_forState(nick, UIControlStateNormal);
}

void QVPersonalInfoView::updateUserSignature(const Ref<NSString>& signature) {
  if (!signature) {
    labelSignature_->setText(nullptr);
    return;
  }
  auto text = signature->length() == 0 ? L("STRING_ACCOUNT_SIGNATURE_DEFAULT") : signature;
  auto shown = labelSignature_->text();
  if (!shown || !shown->isEqualToString(text)) labelSignature_->setText(text);
}

void QVPersonalInfoView::updateUserPortraitUrlString(const Ref<NSString>& url) {
  if (Filled(url)) userIcon_->setImageURLString(url);
  else userIcon_->resetIcon();
}

void QVPersonalInfoView::updateMessageUnreadCount(int64_t count) {
  unreadedMessageCount_ = count;
  badgeMessage_->setHidden(count == 0 || !loggedIn_);
}

void QVPersonalInfoView::onIconButtonClick(const id& sender) {
  if (auto d = delegate_.lock())
    d->personalInfoView_onIconButtonClick(std::static_pointer_cast<QVPersonalInfoView>(self()), as<UIButton>(sender));
}

void QVPersonalInfoView::onLoginButtonClick(const id& sender) {
  if (auto d = delegate_.lock())
    d->personalInfoView_onLoginButtonClick(std::static_pointer_cast<QVPersonalInfoView>(self()), as<UIButton>(sender));
}

void QVPersonalInfoView::onMessageButtonClick(const id& sender) {
  if (auto d = delegate_.lock())
    d->personalInfoView_onMessageButton(std::static_pointer_cast<QVPersonalInfoView>(self()), as<UIButton>(sender));
}

// ------------------------------------------------------------------ the menu

void QVPersonalMenuViewController::installShell(Shell shell) {
  std::lock_guard<std::mutex> lock(gShellMutex);
  gShell = std::move(shell);
}

QVPersonalMenuViewController::Shell QVPersonalMenuViewController::shell() {
  std::lock_guard<std::mutex> lock(gShellMutex);
  return gShell;
}

Ref<QVPersonalMenuViewController> QVPersonalMenuViewController::init() {
  QVViewController::init();
  implements(&UICollectionViewDelegateFlowLayout::collectionView_layout_sizeForItemAtIndexPath,
             &UICollectionViewDelegateFlowLayout::collectionView_layout_referenceSizeForHeaderInSection,
             &UICollectionViewDelegateFlowLayout::collectionView_layout_minimumLineSpacingForSectionAtIndex,
             &UICollectionViewDelegateFlowLayout::collectionView_layout_minimumInteritemSpacingForSectionAtIndex,
             &UICollectionViewDelegate::collectionView_didSelectItemAtIndexPath,
             &UICollectionViewDataSource::numberOfSectionsInCollectionView,
             &UICollectionViewDataSource::collectionView_viewForSupplementaryElementOfKind_atIndexPath);
  return std::static_pointer_cast<QVPersonalMenuViewController>(self());
}

QVPersonalMenuViewController::~QVPersonalMenuViewController() {
  auto center = NSNotificationCenter::defaultCenter();
  for (const auto& o : observers_) center->removeObserver(o);
  if (personalInfoView_) personalInfoView_->setDelegate({});
}

const Ref<NSArray>& QVPersonalMenuViewController::arrSection() {
  if (arrSection_) return arrSection_;
  struct Row {
    const char *image, *title;
    NSInteger tag;
  };
  const std::vector<std::vector<Row>> sections = {
      {{"personal_favorite", "STRING_PERSONAL_WANT_READ_BOOKS", kTagWish},
       {"personal_readingstat", "STRING_PERSONAL_ALREADY_READ_BOOKS", kTagReaded},
       {"personal_own", "STRING_PERSONAL_HAVE_BOOKS", kTagOwned}},
      {{"personal_booklist", "STRING_MAINMENU_BOOKLIST_TITLE", kTagBookList},
       {"personal_note", "STRING_MAINMENU_NOTES_TITLE", kTagNotes}},
      {{"personal_velcoin", "STRING_READING_SETTING_VELCOIN_TITLE", kTagVelcoin},
       {"personal_cart", "STRING_MAINMENU_CART_TITLE", kTagCart}},
      {{"personal_setting", "STRING_PERSONAL_SETTING", kTagSetting}},
  };
  auto all = NSMutableArray::array();
  for (const auto& rows : sections) {
    auto items = NSMutableArray::array();
    for (const auto& r : rows)
      items->addObject(Cell::dictionaryWithImage_title_count_tag(QVResourceObjects::imageForName(NSString::fromUTF8(r.image)),
                                                                 L(r.title), 0, r.tag));
    all->addObject(items);
  }
  arrSection_ = all;
  updateCounts();
  return arrSection_;
}

const Ref<NSMutableDictionary>& QVPersonalMenuViewController::dictItem() {
  if (dictItem_) return dictItem_;
  auto map = NSMutableDictionary::dictionary();
  for (const id& s : *arrSection())
    for (const id& i : *as<NSArray>(s)) {
      auto item = as<NSMutableDictionary>(i);
      map->setObject_forKey(item, NSNumber::numberWithLongLong(Cell::cellTag(item)));
    }
  dictItem_ = map;
  return dictItem_;
}

Ref<NSArray> QVPersonalMenuViewController::arrItemBySection(NSInteger section) {
  const auto& all = arrSection();
  if (section < 0 || section >= static_cast<NSInteger>(all->count())) return nullptr;
  return all->objectAtIndexAs<NSArray>(static_cast<NSUInteger>(section));
}

Ref<NSMutableDictionary> QVPersonalMenuViewController::dictItemByIndexPath(const Ref<NSIndexPath>& path) {
  if (!path) return nullptr;
  auto items = arrItemBySection(path->section());
  if (!items || path->item() < 0 || path->item() >= static_cast<NSInteger>(items->count())) return nullptr;
  return items->objectAtIndexAs<NSMutableDictionary>(static_cast<NSUInteger>(path->item()));
}

Ref<NSIndexPath> QVPersonalMenuViewController::indexPathFromMenuCellTag(NSInteger tag) {
  return NSIndexPath::indexPathForItem_inSection(tag % 16, tag / 16);
}

const Ref<UICollectionView>& QVPersonalMenuViewController::collectionView() {
  if (collectionView_) return collectionView_;
  // Loading the view builds the list (viewDidLoad asks for it).
  auto host = view();
  if (collectionView_) return collectionView_;
  auto layout = UICollectionViewFlowLayout::alloc()->init();
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  collectionView_ = UICollectionView::alloc()->initWithFrame_collectionViewLayout(host->bounds(), layout);
  collectionView_->setBackgroundColor(Grey(240 / 255.0));
  collectionView_->setAlwaysBounceVertical(true);
  collectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  collectionView_->registerClass_forCellWithReuseIdentifier<QVPersonalMenuViewCell>(kPersonalMenuCellViewReusedIndentifier);
  collectionView_->registerClass_forSupplementaryViewOfKind_withReuseIdentifier<MenuSectionHeader>(
      UICollectionElementKindSectionHeader, kPersonalMenuHeaderReusedIndentifier);
  collectionView_->setDataSource(std::static_pointer_cast<UICollectionViewDataSource>(self()));
  collectionView_->setDelegate(std::static_pointer_cast<UIScrollViewDelegate>(
      std::static_pointer_cast<UICollectionViewDelegateFlowLayout>(self())));
  // Pulling down shows the header's colour above it, not the list's grey.
  const CGSize size = collectionView_->bounds().size;
  fillerView_ = UIView::alloc()->initWithFrame(
      CGRectMake(0, -QVPersonalInfoView::headerHeight() - size.height, size.width, size.height));
  fillerView_->setBackgroundColor(HeaderColour());
  fillerView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  collectionView_->addSubview(fillerView_);
  return collectionView_;
}

void QVPersonalMenuViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto list = collectionView();
  view()->addSubview(list);
  const CGFloat H = QVPersonalInfoView::headerHeight();
  personalInfoView_ = QVPersonalInfoView::alloc()->initWithFrame(CGRectMake(0, -H, list->bounds().size.width, H));
  personalInfoView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  personalInfoView_->setDelegate(std::static_pointer_cast<QVPersonalInfoViewDelegate>(
      std::static_pointer_cast<QVPersonalMenuViewController>(self())));
  list->setContentInset(UIEdgeInsetsMake(H, 0, 0, 0));
  list->setContentOffset(CGPointMake(0, -H));
  list->addSubview(personalInfoView_);
  updatePersonalInfo();

  Weak<QVPersonalMenuViewController> weak = std::static_pointer_cast<QVPersonalMenuViewController>(self());
  auto center = NSNotificationCenter::defaultCenter();
  using Handler = void (QVPersonalMenuViewController::*)(const Ref<NSNotification>&);
  auto onMain = [&](const NSConstantString& name, Handler h) {
    observers_.push_back(center->addObserverForName_object_queue_usingBlock(
        Ref<NSString>(name), nullptr, nullptr, [weak, h](const Ref<NSNotification>& n) {
          dispatch_async(dispatch_get_main_queue(), [weak, h, n] {
            if (auto me = weak.lock()) (me.get()->*h)(n);
          });
        }));
  };
  auto onPoster = [&](const NSConstantString& name, Handler h) {
    observers_.push_back(center->addObserverForName_object_queue_usingBlock(
        Ref<NSString>(name), nullptr, nullptr, [weak, h](const Ref<NSNotification>& n) {
          if (auto me = weak.lock()) (me.get()->*h)(n);
        }));
  };
  onMain(kSorvelAccountModifyFinishNotification, &QVPersonalMenuViewController::onAccountModified);
  onMain(kSorvelAccountLoginFinishNotification, &QVPersonalMenuViewController::onAccountLogin);
  onMain(kSorvelAccountSignupFinishNotification, &QVPersonalMenuViewController::onAccountLogin);
  onMain(kSorvelAccountLogoutFinishNotification, &QVPersonalMenuViewController::onAccountLogout);
  onMain(kMySummaryUpdatedNotification, &QVPersonalMenuViewController::onMySummaryUpdated);
  onPoster(DiscoverUserFavCountChangedNotification, &QVPersonalMenuViewController::onFavCountChanged);
  onPoster(DiscoverUserReadedCountChangedNotification, &QVPersonalMenuViewController::onReadedCountChanged);
  onMain(PurchasedBooksListChangeNotification, &QVPersonalMenuViewController::onPurchasedBooksChanged);
  onMain(MessageBoxUnreadCountChange, &QVPersonalMenuViewController::onMessageCountChanged);
  asyncUpdateSignature();
}

// ------------------------------------------------------------------ refreshes

void QVPersonalMenuViewController::updatePersonalInfo() {
  auto hub = Hub();
  auto info = personalInfoView_;
  if (!hub || !info) return;
  const bool loggedIn = hub->isLoggedIn();
  info->updateLoginStatus(loggedIn);
  auto settings = hub->accountSetting();
  if (!loggedIn || !settings) return;
  auto box = hub->messageBox();
  info->updateMessageUnreadCount(box ? box->unreadMessageCount() : 0);
  auto showNameAndAvatar = [](const Ref<QVPersonalInfoView>& view, const Ref<AccountSettings>& s) {
    view->updateUserNickName(s->userNickname());
    auto icon = s->userIconUrl();
    view->updateUserPortraitUrlString(Filled(icon) ? NSString_QvStoreExtend::qvVkAccountIconURLWithSpec(icon, 2) : nullptr);
  };
  showNameAndAvatar(info, settings);
  info->updateUserSignature(settings->signatrue());

  // The user's own card may carry a newer name and avatar.
  auto userID = settings->userEmail();
  if (!Filled(userID)) return;
  auto cards = UserCardManager::sharedManager();
  cards->removeCacheByUserId(userID);
  Weak<QVPersonalMenuViewController> weak = std::static_pointer_cast<QVPersonalMenuViewController>(self());
  cards->fetchUserCards_complete_failed(
      NSArray::of({userID}),
      [weak, userID, showNameAndAvatar](const Ref<NSArray>& found) {
        auto me = weak.lock();
        auto hub = Hub();
        auto now = hub ? hub->accountSetting() : nullptr;
        auto card = found && found->count() > 0 ? as<NSDictionary>(found->objectAtIndex(0)) : nullptr;
        // A card that comes after the user has changed is not theirs to keep.
        if (!card || !now || !now->userEmail() || !now->userEmail()->isEqualToString(userID)) return;
        if (auto nick = TextIn(card, "velchatNick"); Filled(nick)) now->setUserNickname(nick);
        // No avatar, or an empty one, clears the stored one.
        auto icon = TextIn(card, "velchatIcon");
        now->setUserIconUrl(Filled(icon) ? icon : nullptr);
        now->saveAccountInfo();
        if (me && me->personalInfoView_) showNameAndAvatar(me->personalInfoView_, now);
      },
      nullptr);
}

void QVPersonalMenuViewController::updateAccountInfo() {
  collectionView()->flashScrollIndicators();
  auto hub = Hub();
  if (!hub) return;
  if (auto discover = hub->discoverManager()) discover->forceAsyncDiscoverCount();
  if (auto account = hub->account()) account->refreshUserInfo();
}

void QVPersonalMenuViewController::asyncUpdateSignature() {
  auto hub = Hub();
  if (auto social = hub ? hub->socialManager() : nullptr) social->asyncMySummary_failed(nullptr, nullptr);
}

void QVPersonalMenuViewController::updateCounts() {
  auto hub = Hub();
  auto discover = hub ? hub->discoverManager() : nullptr;
  setCount(kTagWish, discover ? static_cast<NSInteger>(discover->wishCount()) : 0, false);
  setCount(kTagReaded, discover ? static_cast<NSInteger>(discover->readedCount()) : 0, false);
  setCount(kTagOwned, hub ? hub->userBookCount() : 0, false);
}

void QVPersonalMenuViewController::setCount(NSInteger tag, NSInteger count, bool redraw) {
  if (!arrSection_) return;  // the counters are read when the sections are built
  Cell::setCellCount(as<NSMutableDictionary>(dictItem()->objectForKey(NSNumber::numberWithLongLong(tag))), count);
  if (redraw && collectionView_) collectionView_->reloadItemsAtIndexPaths(NSArray::of({indexPathFromMenuCellTag(tag)}));
}

// -------------------------------------------------------------------- notices

void QVPersonalMenuViewController::onAccountModified(const Ref<NSNotification>&) {
  updatePersonalInfo();
  asyncUpdateSignature();
}

void QVPersonalMenuViewController::onAccountLogin(const Ref<NSNotification>&) {
  if (personalInfoView_) personalInfoView_->updateLoginStatus(true);
  updatePersonalInfo();
  asyncUpdateSignature();
}

void QVPersonalMenuViewController::onAccountLogout(const Ref<NSNotification>&) {
  if (personalInfoView_) personalInfoView_->updateLoginStatus(false);
}

void QVPersonalMenuViewController::onMySummaryUpdated(const Ref<NSNotification>& note) {
  auto info = note ? note->userInfo() : nullptr;
  auto auth = TextIn(info, "auth_info");
  if (personalInfoView_) personalInfoView_->updateUserSignature(Filled(auth) ? auth : TextIn(info, "intro"));
}

void QVPersonalMenuViewController::onFavCountChanged(const Ref<NSNotification>& note) {
  auto info = note ? note->userInfo() : nullptr;
  auto type = info ? as<NSNumber>(info->objectForKey("type"_ns)) : nullptr;
  // Type 1 counts the favourites, which the menu does not show.
  if (!type || type->isBool() || type->integerValue() != 0) return;
  setCount(kTagWish, IntegerIn(info, "count"), true);
}

void QVPersonalMenuViewController::onReadedCountChanged(const Ref<NSNotification>& note) {
  setCount(kTagReaded, IntegerIn(note ? note->userInfo() : nullptr, "count"), true);
}

void QVPersonalMenuViewController::onPurchasedBooksChanged(const Ref<NSNotification>&) {
  if (!arrSection_) return;
  updateCounts();
  if (collectionView_) collectionView_->reloadSections(NSIndexSet::indexSetWithIndex(0));
}

void QVPersonalMenuViewController::onMessageCountChanged(const Ref<NSNotification>&) {
  auto hub = Hub();
  auto box = hub ? hub->messageBox() : nullptr;
  if (personalInfoView_) personalInfoView_->updateMessageUnreadCount(box ? box->unreadMessageCount() : 0);
}

// ------------------------------------------------------------------ the list

NSInteger QVPersonalMenuViewController::numberOfSectionsInCollectionView(const Ref<UICollectionView>&) {
  return static_cast<NSInteger>(arrSection()->count());
}

NSInteger QVPersonalMenuViewController::collectionView_numberOfItemsInSection(const Ref<UICollectionView>&,
                                                                             NSInteger section) {
  auto items = arrItemBySection(section);
  return items ? static_cast<NSInteger>(items->count()) : 0;
}

Ref<UICollectionViewCell> QVPersonalMenuViewController::collectionView_cellForItemAtIndexPath(
    const Ref<UICollectionView>& view, const Ref<NSIndexPath>& path) {
  auto cell = std::static_pointer_cast<QVPersonalMenuViewCell>(
      view->dequeueReusableCellWithReuseIdentifier_forIndexPath(kPersonalMenuCellViewReusedIndentifier, path));
  auto item = dictItemByIndexPath(path);
  cell->updateImage(Cell::cellImage(item));
  cell->updateTitle(Cell::cellTitle(item));
  cell->updateCount(Cell::cellCount(item));
  auto items = arrItemBySection(path->section());
  cell->updateUnderLine(items && path->item() + 1 < static_cast<NSInteger>(items->count()));
  return cell;
}

Ref<UICollectionReusableView> QVPersonalMenuViewController::collectionView_viewForSupplementaryElementOfKind_atIndexPath(
    const Ref<UICollectionView>& view, const Ref<NSString>& kind, const Ref<NSIndexPath>& path) {
  return view->dequeueReusableSupplementaryViewOfKind_withReuseIdentifier_forIndexPath(
      kind, kPersonalMenuHeaderReusedIndentifier, path);
}

CGSize QVPersonalMenuViewController::collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                                 const Ref<UICollectionViewLayout>&,
                                                                                 const Ref<NSIndexPath>&) {
  return CGSizeMake(view->bounds().size.width, kRowHeight);
}

CGSize QVPersonalMenuViewController::collectionView_layout_referenceSizeForHeaderInSection(
    const Ref<UICollectionView>& view, const Ref<UICollectionViewLayout>&, NSInteger section) {
  return section == 0 ? CGSizeZero : CGSizeMake(view->bounds().size.width, kSectionGap);
}

void QVPersonalMenuViewController::collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>&,
                                                                          const Ref<NSIndexPath>& path) {
  auto item = dictItemByIndexPath(path);
  if (!item) return;
  const NSInteger tag = Cell::cellTag(item);
  const auto hooks = shell();
  switch (tag) {
    case kTagSetting: return requestViewChange(5);
    case kTagVelcoin: return pushOnMain(BillCenterViewController::alloc()->init());
    case kTagOwned:
      if (hooks.makeUserBooksViewController) pushOnMain(hooks.makeUserBooksViewController());
      return;
    default: break;
  }
  auto hub = Hub();
  if (!hub || !hub->isLoggedIn()) return requestViewChange(6);
  switch (tag) {
    case kTagWish: return openSitePage("hs/user/wish", "hd/user/wish");
    case kTagReaded: return pushOnMain(UserReadedBooksViewController::alloc()->init());
    case kTagBookList: return pushOnMain(QVUserBookListViewController::alloc()->init());
    case kTagNotes:
      if (hooks.makeNoteSummaryViewController) pushOnMain(hooks.makeNoteSummaryViewController());
      return;
    case kTagCart: return openSitePage("hs/user/cart", "hd/user/cart");
    default: return;
  }
}

// ---------------------------------------------------------------- header taps

void QVPersonalMenuViewController::personalInfoView_onIconButtonClick(const Ref<QVPersonalInfoView>&,
                                                                      const Ref<UIButton>&) {
  auto hub = Hub();
  auto settings = hub ? hub->accountSetting() : nullptr;
  // Nobody to edit without a signed-in account: the sign-in view instead.
  const bool signIn = !settings || settings->isAnonymous() || !hub->isLoggedIn();
  requestViewChange(signIn ? 7 : 10);
}

void QVPersonalMenuViewController::personalInfoView_onLoginButtonClick(const Ref<QVPersonalInfoView>&,
                                                                       const Ref<UIButton>&) {
  requestViewChange(6);
}

void QVPersonalMenuViewController::personalInfoView_onMessageButton(const Ref<QVPersonalInfoView>&,
                                                                    const Ref<UIButton>&) {
  auto hub = Hub();
  if (!hub || !hub->isLoggedIn()) return requestViewChange(7);
  pushOnMain(QVUserMessagesViewController::alloc()->init());
}

// ------------------------------------------------------------------- helpers

void QVPersonalMenuViewController::requestViewChange(NSInteger tag) {
  if (auto request = shell().requestViewChangeByTag) request(tag);
}

Ref<QVViewController> QVPersonalMenuViewController::mainScreen() {
  if (auto main = shell().mainViewController)
    if (auto screen = main()) return screen;
  // The menu is a child of the main screen.
  if (auto parent = as<QVViewController>(parentViewController())) return parent;
  return std::static_pointer_cast<QVViewController>(self());
}

void QVPersonalMenuViewController::pushOnMain(const Ref<UIViewController>& controller) {
  auto main = mainScreen();
  auto nav = main ? main->navigationController() : nullptr;
  if (nav && controller) nav->pushViewController_animated(controller, true);
}

void QVPersonalMenuViewController::openSitePage(const char* phonePath, const char* padPath) {
  auto root = QVServerURL::sharedInstance()->apiRoot();
  if (!root) return;
  auto url = root->stringByAppendingString(NSString::fromUTF8(QVLayoutBase::isPadIdiom() ? padPath : phonePath));
  QVViewController_NavigateToNewWebPage::navigateToNewWebPage_withTitle(mainScreen(), url, nullptr);
}
