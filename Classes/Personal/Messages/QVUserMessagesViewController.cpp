#include "Classes/Personal/Messages/Header/QVUserMessagesViewController.h"

#include <cmath>
#include <set>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSMutableAttributedString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVRefreshControls.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/UserCard/Header/UserCardManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Personal/Header/UserMessageBox.h"
#include "Classes/Personal/Messages/Header/NSDictionary_MessageItem.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Store/Header/QVViewController_NavigateToNewWebPage.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/CoreText.h"

namespace Fetch = UIScrollView_FetchDataViews;
namespace Item = NSDictionary_MessageItem;

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
Ref<UIColor> RGB(int r, int g, int b) { return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1); }
Ref<UIColor> Grey(CGFloat w) { return UIColor::colorWithWhite_alpha(w, 1); }
CGFloat V(CGFloat phone, CGFloat pad) { return QVLayoutBase::getValuebyIPhone_iPad(phone, pad); }
Ref<UIFont> UIFontOf(CGFloat size) { return QVResourceObjects::createFontNamedFzlthWithSize(size); }
Ref<UIFont> LightFont(CGFloat size) {
  auto f = UIFont::fontWithName_size("HelveticaNeue-Light"_ns, size);
  return f ? f : UIFont::systemFontOfSize(size);
}

Ref<NSMutableAttributedString> Styled(const Ref<NSString>& text) {
  const CGFloat f = UserMessageCell::fontSize();
  return NSMutableAttributedString_QvExtend::attributedStringWithString_chFont_enFont(text, UIFontOf(f), LightFont(f));
}

CGFloat TextHeight(const Ref<NSAttributedString>& text, CGFloat width) {
  if (!text || text->length() == 0) return 0;
  auto setter = CTFramesetterCreateWithAttributedString(text);
  CGSize s = CTFramesetterSuggestFrameSizeWithConstraints(setter, CFRangeMake(0, 0), nullptr,
                                                          CGSizeMake(std::max<CGFloat>(width, 1), 5000), nullptr);
  return std::ceil(s.height);
}

CGFloat LineWidth(const Ref<NSString>& text, const Ref<UIFont>& font) {
  if (!text || text->length() == 0) return 0;
  return std::ceil(NSString_NSStringDrawing::sizeWithAttributes(text, NSDictionary::of({{NSFontAttributeName, font}})).width);
}

bool KnownType(const id& m) { return Item::messageType(as<NSDictionary>(m)) != 0; }

}  // namespace

// ------------------------------------------------------------------- the cell

CGFloat UserMessageCell::fontSize() { return V(12, 14); }

Ref<NSAttributedString> UserMessageCell::messageContentAttributedString(const Ref<NSDictionary>& m) {
  auto text = Item::messageContent(m);
  if (!text || text->length() == 0) return nullptr;
  auto s = Styled(text);
  auto para = NSMutableParagraphStyle::alloc()->init();
  para->setLineSpacing(fontSize() * 0.2);
  s->addAttribute_value_range(NSParagraphStyleAttributeName, para, NSMakeRange(0, s->length()));
  return s;
}

Ref<NSAttributedString> UserMessageCell::messageRefAttributedString(const Ref<NSDictionary>& m) {
  auto text = Item::messageRef(m);
  if (!text || text->length() == 0) return nullptr;
  auto s = Styled(text);
  auto para = NSMutableParagraphStyle::alloc()->init();
  para->setLineSpacing(fontSize() * 0.2);
  s->addAttribute_value_range(NSParagraphStyleAttributeName, para, NSMakeRange(0, s->length()));
  s->addAttribute_value_range(NSForegroundColorAttributeName, UIColor::colorWithRed_green_blue_alpha(0.2, 0.2, 0.2, 1),
                              NSMakeRange(0, s->length()));
  return s;
}

Ref<NSAttributedString> UserMessageCell::userInfoAttributedString(const Ref<NSDictionary>& m) {
  Ref<NSString> name;
  switch (Item::messageType(m)) {
    case 5: case 10: case 17: case 18: case 19: name = Item::messageUserNickOrID(m); break;
    case 13: name = L("STRING_SYSTEM_MESSAGE_DEFAULT_TITLE"); break;
    default: return nullptr;
  }
  if (!name || name->length() == 0) return nullptr;
  auto s = Styled(name);
  s->addAttribute_value_range(NSForegroundColorAttributeName, RGB(19, 145, 252), NSMakeRange(0, s->length()));
  return s;
}

CGFloat UserMessageCell::messageContentHeight_fitWidth(const Ref<NSDictionary>& m, CGFloat width) {
  return TextHeight(messageContentAttributedString(m), width);
}

CGFloat UserMessageCell::messageRefHeight_fitWidth(const Ref<NSDictionary>& m, CGFloat width) {
  const CGFloat h = TextHeight(messageRefAttributedString(m), width);
  return std::min(h, std::ceil(fontSize() * 3));
}

CGFloat UserMessageCell::messageHeight_collectionViewWidth(const Ref<NSDictionary>& m, CGFloat width) {
  const CGFloat f = fontSize();
  const CGFloat column = width - 75;
  CGFloat h = 15 + f + 2;
  if (messageContentAttributedString(m)) h += messageContentHeight_fitWidth(m, column) + 10;
  if (messageRefAttributedString(m)) h += messageRefHeight_fitWidth(m, column - 20) + 30;
  h += 15;
  return std::max<CGFloat>(h, 60);
}

Ref<UserMessageCell> UserMessageCell::initWithFrame(CGRect frame) {
  UICollectionViewCell::initWithFrame(frame);
  setBackgroundColor(UIColor::whiteColor());
  cellContentView_ = UIView::alloc()->initWithFrame(CGRectZero);
  contentView()->addSubview(cellContentView_);
  btnUserIcon_ = QVUserIcon::iconWithFrame(CGRectMake(0, 15, 30, 30));
  btnUserIcon_->setIconType(1);
  cellContentView_->addSubview(btnUserIcon_);
  const CGFloat f = fontSize();
  labelUserNick_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelInfo_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelInfo_->setFont(UIFontOf(f));
  labelInfo_->setTextColor(Grey(0.6));
  labelDate_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelDate_->setFont(LightFont(f - 2));
  labelDate_->setTextColor(Grey(0.6));
  labelDate_->setTextAlignment(NSTextAlignmentRight);
  labelContent_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelContent_->setNumberOfLines(0);
  labelContent_->setTextColor(Grey(0.2));
  refViews_ = UIView::alloc()->initWithFrame(CGRectZero);
  refBackground_ = UIImageView::alloc()->initWithImage(
      UIImage_QVExtend::imageWithColor_size_radius(Grey(229 / 255.0), CGSizeMake(50, 50), 5)
          ->stretchableImageWithLeftCapWidth_topCapHeight(5, 5));
  refViews_->addSubview(refBackground_);
  labelRef_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelRef_->setNumberOfLines(2);
  labelRef_->setLineBreakMode(NSLineBreakByTruncatingTail);
  refViews_->addSubview(labelRef_);
  for (const auto& v : {Ref<UIView>(labelUserNick_), Ref<UIView>(labelInfo_), Ref<UIView>(labelDate_),
                        Ref<UIView>(labelContent_), refViews_})
    cellContentView_->addSubview(v);
  return std::static_pointer_cast<UserMessageCell>(self());
}

void UserMessageCell::setMessageInfo(const Ref<NSDictionary>& m) {
  message_ = m;
  setNeedsLayout();
  layoutMessage();
}

void UserMessageCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  layoutMessage();
}

void UserMessageCell::layoutMessage() {
  const Ref<NSDictionary>& m = message_;
  if (!m) return;
  const CGFloat f = fontSize();
  const CGRect b = bounds();
  cellContentView_->setFrame(CGRectMake(15, 0, b.size.width - 30, b.size.height));
  const CGFloat x = 45, column = b.size.width - 30 - 45;

  // First line: name, description, date.
  auto nick = userInfoAttributedString(m);
  labelUserNick_->setAttributedText(nick);
  auto info = Item::messageDescriptionOrEmpty(m);
  labelInfo_->setText(info);
  auto date = Item::messageTimeString(m);
  labelDate_->setText(date);
  labelDate_->setFrame(CGRectMake(x, 15, column, f + 2));
  const CGFloat n = nick ? std::ceil(nick->size().width) : 0;
  const CGFloat i = LineWidth(info, labelInfo_->font());
  const CGFloat d = LineWidth(date, labelDate_->font());
  const CGFloat e = column - d - 10;
  if (n + i + 5 > e) {
    labelUserNick_->setFrame(CGRectMake(x, 15, std::max<CGFloat>(e - i, 0), f + 2));
    labelInfo_->setFrame(CGRectMake(x + e - i, 15, i, f + 2));
  } else {
    labelUserNick_->setFrame(CGRectMake(x, 15, n, f + 2));
    labelInfo_->setFrame(CGRectMake(x + n + 5, 15, i, f + 2));
  }

  CGFloat y = 15 + f + 12;
  auto content = messageContentAttributedString(m);
  labelContent_->setHidden(!content);
  if (content) {
    const CGFloat h = messageContentHeight_fitWidth(m, column);
    labelContent_->setAttributedText(content);
    labelContent_->setFrame(CGRectMake(x, y, column, h));
    y += h + 10;
  }
  auto ref = messageRefAttributedString(m);
  refViews_->setHidden(!ref);
  if (ref) {
    const CGFloat h = messageRefHeight_fitWidth(m, column - 20);
    refViews_->setFrame(CGRectMake(x, y, column, h + 20));
    refBackground_->setFrame(CGRectMake(0, 0, column, h + 20));
    labelRef_->setAttributedText(ref);
    labelRef_->setFrame(CGRectMake(10, 10, column - 20, h));
  }

  // A system message has no sender: an orange disc stands for the service.
  if (Item::messageType(m) == 13) {
    btnUserIcon_->picture()->setImage(UIImage_QVExtend::imageWithColor_size_radius(RGB(248, 98, 8), CGSizeMake(30, 30), 15));
  } else {
    btnUserIcon_->setImageURLString(Item::messageUserIcon(m));
  }
}

void UserMessageCell::showUnderLine(bool show) {
  underLine_ = show;
  UIView_QVExtend::setBorderWithColor_style(self(), Grey(194 / 255.0), show ? 4 : 0);
}

// ------------------------------------------------------------------- one list

Ref<QVMessageViewController> QVMessageViewController::initWithMessageType(int32_t type) {
  QVViewController::init();
  implements(&UICollectionViewDelegateFlowLayout::collectionView_layout_sizeForItemAtIndexPath,
             &UICollectionViewDelegateFlowLayout::collectionView_layout_minimumLineSpacingForSectionAtIndex,
             &UICollectionViewDelegateFlowLayout::collectionView_layout_minimumInteritemSpacingForSectionAtIndex,
             &UICollectionViewDelegate::collectionView_didSelectItemAtIndexPath);
  messageType_ = type;
  return std::static_pointer_cast<QVMessageViewController>(self());
}

Ref<NSString> QVMessageViewController::messageTypeString() const {
  if (messageType_ == 0) return UserMessageBox::systemTypes();
  if (messageType_ == 1) return UserMessageBox::otherTypes();
  return nullptr;
}

const Ref<UICollectionView>& QVMessageViewController::collectionView() {
  if (collectionView_) return collectionView_;
  // Loading the view builds the list (viewDidLoad adds it).
  auto host = view();
  if (collectionView_) return collectionView_;
  layout_ = UICollectionViewFlowLayout::alloc()->init();
  layout_->setHeaderReferenceSize(CGSizeZero);
  layout_->setFooterReferenceSize(CGSizeZero);
  layout_->setMinimumLineSpacing(0);
  layout_->setMinimumInteritemSpacing(0);
  layout_->setSectionInset(UIEdgeInsetsZero);
  const CGRect b = host->bounds();
  const CGFloat w = QVLayoutBase::isPadIdiom() ? std::round(b.size.width * 0.8) : b.size.width;
  collectionView_ = UICollectionView::alloc()->initWithFrame_collectionViewLayout(
      CGRectMake(std::round((b.size.width - w) / 2), 0, w, b.size.height), layout_);
  collectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleHeight |
                                       (QVLayoutBase::isPadIdiom() ? UIViewAutoresizingFlexibleLeftMargin |
                                                                         UIViewAutoresizingFlexibleRightMargin
                                                                   : UIViewAutoresizingFlexibleWidth));
  collectionView_->setBackgroundColor(UIColor::whiteColor());
  collectionView_->setAlwaysBounceVertical(true);
  collectionView_->setClipsToBounds(false);
  collectionView_->setDataSource(std::static_pointer_cast<UICollectionViewDataSource>(self()));
  collectionView_->setDelegate(std::static_pointer_cast<UIScrollViewDelegate>(
      std::static_pointer_cast<UICollectionViewDelegateFlowLayout>(self())));
  collectionView_->registerClass_forCellWithReuseIdentifier<UserMessageCell>(UserMessagesViewCellReuseIdentify);
  Weak<QVMessageViewController> weak = std::static_pointer_cast<QVMessageViewController>(self());
  Fetch::setRefreshHeader(collectionView_, QVRefreshHeader::refreshHeaderWithRefreshBlock([weak] {
                            if (auto me = weak.lock()) me->reload();
                          }));
  auto footer = QVRefreshFooter::refreshFooterWithRefreshBlock([weak] {
    if (auto me = weak.lock()) me->loadMore();
  });
  Fetch::setRefreshFooter(collectionView_, footer);
  footer->setHidden(true);
  Fetch::setResultDefault(collectionView_);
  Fetch::setResultTitle_forStatus(collectionView_, L("STRING_MESSAGE_EMPTY_TIP"), 2);
  Fetch::setResultTitle_forStatus(collectionView_, L("STRING_MESSAGE_ERROR_TIP"), 3);
  setStatus(0);
  return collectionView_;
}

void QVMessageViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setBackgroundColor(Grey(245 / 255.0));
  hasMoreData_ = false;
  startIndex_ = 1;
  view()->addSubview(collectionView());
}

void QVMessageViewController::viewWillLayoutSubviews() { layoutList(); }

void QVMessageViewController::layoutList() {
  if (!collectionView_) return;
  const CGRect b = view()->bounds();
  const CGFloat w = QVLayoutBase::isPadIdiom() ? std::round(b.size.width * 0.8) : b.size.width;
  collectionView_->setFrame(CGRectMake(std::round((b.size.width - w) / 2), 0, w, b.size.height));
  layout_->invalidateLayout();
}

void QVMessageViewController::setStatus(NSInteger status) {
  fetchStatus_ = status;
  if (collectionView_) Fetch::setFetchStatus(collectionView_, status);
}

void QVMessageViewController::checkAndReload() {
  if (messages_ && messages_->count() > 0) return;
  collectionView();
  if (auto header = as<QVRefreshHeader>(Fetch::refreshHeader(collectionView_))) header->beginRefreshing();
  else reload();
}

void QVMessageViewController::reload() {
  hasMoreData_ = false;
  startIndex_ = 1;
  loadMore();
}

void QVMessageViewController::loadMore() {
  auto hub = AccountManager::sharedManager();
  auto box = hub ? hub->messageBox() : nullptr;
  if (!box) return onFailure();
  Weak<QVMessageViewController> weak = std::static_pointer_cast<QVMessageViewController>(self());
  const int64_t start = startIndex_;
  lastLoadStart_ = start;
  box->fetchMessageWithMessageType_Start_count_complate_failed(
      messageTypeString(), start, kPageSize,
      [weak, start](const Ref<NSDictionary>& answer) {
        if (auto me = weak.lock()) me->onAnswer(answer, start);
      },
      [weak] {
        if (auto me = weak.lock()) me->onFailure();
      });
}

void QVMessageViewController::onAnswer(const Ref<NSDictionary>& answer, int64_t start) {
  if (!messages_) messages_ = NSMutableArray::array();
  auto count = as<NSNumber>(answer->objectForKey("count"_ns));
  if (count && !count->isBool() && count->longLongValue() > 0) startIndex_ += count->longLongValue();
  auto more = as<NSNumber>(answer->objectForKey("more"_ns));
  hasMoreData_ = more && more->boolValue();
  auto page = as<NSArray>(answer->objectForKey("messages"_ns));
  // Records of types no cell shows are left out.
  auto known = NSMutableArray::array();
  if (page)
    for (const id& m : *page)
      if (KnownType(m)) known->addObject(m);
  lastLoadStart_ = start;
  if (known->count() > 0) {
    // A first page replaces the list once its cards have come.
    replaceNext_ = start == 1;
    onMessageLoadComplete(known);
    return;
  }
  setStatus(messages_->count() == 0 ? 2 : 1);
  finish(true);
}

void QVMessageViewController::finish(bool success) {
  if (auto h = as<QVPullRefreshComponent>(Fetch::refreshHeader(collectionView_))) h->endRefreshing();
  if (auto f = as<QVPullRefreshComponent>(Fetch::refreshFooter(collectionView_))) {
    f->endRefreshing();
    f->setHidden(!hasMoreData_);
  }
  if (auto d = delegate_.lock())
    d->messageViewController_loadMessageFinished(std::static_pointer_cast<QVMessageViewController>(self()), success);
  collectionView_->reloadData();
}

Ref<NSArray> QVMessageViewController::getUserIds(const Ref<NSArray>& messages) {
  if (!messages || messages->count() == 0) return nullptr;
  auto ids = NSMutableArray::array();
  std::set<std::string> seen;
  for (const id& m : *messages) {
    auto uid = Item::messageUserId(as<NSDictionary>(m));
    if (uid && uid->length() > 0 && seen.insert(uid->utf8()).second) ids->addObject(uid);
  }
  return ids;
}

void QVMessageViewController::onMessageLoadComplete(const Ref<NSArray>& messages) {
  Weak<QVMessageViewController> weak = std::static_pointer_cast<QVMessageViewController>(self());
  const bool replace = replaceNext_;
  replaceNext_ = false;
  auto page = NSArray::arrayWithArray(messages);
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, page, replace] {
    // The cards come from the service while main goes on; the records are copies.
    auto ids = getUserIds(page);
    std::map<std::string, Ref<NSDictionary>> cards;
    if (ids && ids->count() > 0)
      if (auto found = UserCardManager::sharedManager()->fetchUserCards_error(ids, nullptr))
        for (const id& c : *found)
          if (auto card = as<NSDictionary>(c))
            if (auto uid = card->objectForKey("userId"_ns))
              cards[NSString::stringWithFormat("%@", uid)->utf8()] = card;
    auto copies = NSMutableArray::array();
    for (const id& m : *page) {
      auto copy = NSMutableDictionary::dictionaryWithDictionary(as<NSDictionary>(m));
      auto uid = Item::messageUserId(copy);
      if (uid)
        if (auto it = cards.find(uid->utf8()); it != cards.end()) NSMutableDictionary_MessageItem::setUserCard(copy, it->second);
      copies->addObject(copy);
    }
    dispatch_async(dispatch_get_main_queue(), [weak, copies, replace] {
      auto me = weak.lock();
      if (!me) return;
      if (replace) me->messages_->removeAllObjects();
      me->messages_->addObjectsFromArray(copies);
      me->lastUpdate_ = NSDate::date()->timeIntervalSince1970();
      me->setStatus(me->messages_->count() == 0 ? 2 : 1);
      me->finish(true);
    });
  });
}

void QVMessageViewController::onFailure() {
  const bool reachable = QVUtility::isConnectToNetwork();
  if (messages_ && messages_->count() > 0) {
    setStatus(1);
    UIView_QVExtend::qvShowStaticHUD_duration(
        view(), L(reachable ? "STRING_FETCH_DATA_FAILED_TITLE" : "STRING_FETCH_DATA_NETWORK_ERROR_TITLE"), 1.5f);
  } else {
    setStatus(reachable ? 3 : 4);
  }
  finish(false);
}

NSInteger QVMessageViewController::collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger) {
  return messages_ ? static_cast<NSInteger>(messages_->count()) : 0;
}

Ref<UICollectionViewCell> QVMessageViewController::collectionView_cellForItemAtIndexPath(
    const Ref<UICollectionView>& view, const Ref<NSIndexPath>& path) {
  auto cell = std::static_pointer_cast<UserMessageCell>(
      view->dequeueReusableCellWithReuseIdentifier_forIndexPath(UserMessagesViewCellReuseIdentify, path));
  const NSInteger row = path->item();
  cell->setTag(row);
  cell->setMessageInfo(messages_->objectAtIndexAs<NSDictionary>(row));
  cell->showUnderLine(row + 1 < static_cast<NSInteger>(messages_->count()));
  return cell;
}

CGSize QVMessageViewController::collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                            const Ref<UICollectionViewLayout>&,
                                                                            const Ref<NSIndexPath>& path) {
  const CGFloat w = view->bounds().size.width;
  return CGSizeMake(w, UserMessageCell::messageHeight_collectionViewWidth(
                           messages_->objectAtIndexAs<NSDictionary>(path->item()), w));
}

void QVMessageViewController::collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>&,
                                                                      const Ref<NSIndexPath>& path) {
  if (!messages_ || path->item() >= static_cast<NSInteger>(messages_->count())) return;
  if (auto d = delegate_.lock())
    d->messageViewController_didSelectedMessage(std::static_pointer_cast<QVMessageViewController>(self()),
                                                messages_->objectAtIndexAs<NSDictionary>(path->item()));
}

// ---------------------------------------------------------------- the centre

namespace {

// The pages' scroll view reports to its screen.
class PagesDelegate : public UIScrollViewDelegate {
 public:
  explicit PagesDelegate(Weak<QVUserMessagesViewController> owner) : owner_(std::move(owner)) {
    implements(&UIScrollViewDelegate::scrollViewDidScroll, &UIScrollViewDelegate::scrollViewDidEndDecelerating);
  }
  void scrollViewDidScroll(const Ref<UIScrollView>&) override {
    if (auto o = owner_.lock()) o->pagesDidScroll();
  }
  void scrollViewDidEndDecelerating(const Ref<UIScrollView>&) override {
    if (auto o = owner_.lock()) o->pagesDidEndDecelerating();
  }

 private:
  Weak<QVUserMessagesViewController> owner_;
};

CGFloat BarHeight() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58) + 20; }
CGFloat SegmentWidth() { return V(160, 200); }

}  // namespace

void QVUserMessagesViewController::registerMethods(NSMethodTable& t) {
  t.add("onBackButtonClick:", &QVUserMessagesViewController::onBackButtonClick);
  t.add("onLeftButtonClick:", &QVUserMessagesViewController::onLeftButtonClick);
  t.add("onRightButtonClick:", &QVUserMessagesViewController::onRightButtonClick);
}

Ref<QVUserMessagesViewController> QVUserMessagesViewController::init() {
  QVViewController::init();
  implements(&UIGestureRecognizerDelegate::gestureRecognizer_shouldRequireFailureOfGestureRecognizer);
  return std::static_pointer_cast<QVUserMessagesViewController>(self());
}

QVUserMessagesViewController::~QVUserMessagesViewController() {
  auto center = NSNotificationCenter::defaultCenter();
  for (const auto& o : observers_) center->removeObserver(o);
  if (leftController_) leftController_->setDelegate({});
  if (rightController_) rightController_->setDelegate({});
}

void QVUserMessagesViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(Grey(245 / 255.0));
  const CGFloat W = v->bounds().size.width, H = v->bounds().size.height, B = BarHeight();

  viewNavBar_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, B));
  viewNavBar_->setBackgroundColor(UIColor::whiteColor());
  viewNavBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  UIView_QVExtend::setBorderWithColor_style(viewNavBar_, Grey(194 / 255.0), 4);
  v->addSubview(viewNavBar_);
  const CGFloat S = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(38, 38, 58);
  btnBack_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnBack_->setFrame(CGRectMake(0, std::round(20 + (B - 20 - S) / 2), S, S));
  UIButton_QVExtend::setImage_pressedImage(btnBack_, "v4_toolbar_back"_ns, "v4_toolbar_back_pressed"_ns);
  btnBack_->addTarget_action_forControlEvents(self(), "onBackButtonClick:", UIControlEventTouchUpInside);
  viewNavBar_->addSubview(btnBack_);

  const CGFloat sw = SegmentWidth();
  viewSegment_ = UIView::alloc()->initWithFrame(CGRectMake(std::round((W - sw) / 2), 20, sw, B - 20));
  viewSegment_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  viewNavBar_->addSubview(viewSegment_);
  auto font = UIFontOf(QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(16, 16, 18));
  CGFloat widest = 0;
  auto tab = [&](const char* key, CGFloat x, const char* action) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(x, 0, sw / 2, B - 20));
    b->setTitle_forState(L(key), UIControlStateNormal);
    b->setTitleColor_forState(Grey(0.4), UIControlStateNormal);
    b->titleLabel()->setFont(font);
    b->addTarget_action_forControlEvents(self(), action, UIControlEventTouchUpInside);
    widest = std::max(widest, LineWidth(L(key), font));
    viewSegment_->addSubview(b);
    auto badge = std::static_pointer_cast<QVBadgeView>(QVBadgeView::alloc()->initWithFrame(CGRectMake(0, 0, 20, 16)));
    badge->setCenter(CGPointMake(x + sw / 4 + 30, (B - 20) / 2 - 10));
    viewSegment_->addSubview(badge);
    return std::make_pair(b, badge);
  };
  std::tie(btnLeft_, badgeLeft_) = tab("STRING_PERSONAL_MESSAGE_CENTER_COMMENT", 0, "onLeftButtonClick:");
  std::tie(btnRight_, badgeRight_) = tab("STRING_PERSONAL_MESSAGE_CENTER_SYSTEM", sw / 2, "onRightButtonClick:");
  btnLeft_->setSelected(true);
  const CGFloat iw = widest + 10;
  viewIndicator_ = UIView::alloc()->initWithFrame(CGRectMake(std::round((sw / 2 - iw) / 2), B - 22, iw, 2));
  viewIndicator_->setBackgroundColor(Grey(0.4));
  viewSegment_->addSubview(viewIndicator_);

  scrollView_ = UIScrollView::alloc()->initWithFrame(CGRectMake(0, B, W, H - B));
  scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  scrollView_->setPagingEnabled(true);
  scrollView_->setBounces(false);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  pagesDelegate_ = std::make_shared<PagesDelegate>(std::static_pointer_cast<QVUserMessagesViewController>(self()));
  scrollView_->setDelegate(pagesDelegate_);
  v->insertSubview_belowSubview(scrollView_, viewNavBar_);

  auto me = std::static_pointer_cast<QVUserMessagesViewController>(self());
  leftController_ = QVMessageViewController::alloc()->initWithMessageType(1);
  rightController_ = QVMessageViewController::alloc()->initWithMessageType(0);
  for (const auto& list : {leftController_, rightController_}) {
    list->setDelegate(std::static_pointer_cast<QVMessageViewControllerDelegate>(me));
    addChildViewController(list);
    scrollView_->addSubview(list->view());
  }
  layoutPages();
  updateMessageCount();

  Weak<QVUserMessagesViewController> weak = me;
  auto center = NSNotificationCenter::defaultCenter();
  observers_.push_back(center->addObserverForName_object_queue_usingBlock(
      Ref<NSString>(MessageBoxUnreadCountChange), nullptr, nullptr, [weak](const Ref<NSNotification>& n) {
        dispatch_async(dispatch_get_main_queue(), [weak, n] {
          if (auto m = weak.lock()) m->onNotifyMessageCountChange(n);
        });
      }));
  observers_.push_back(center->addObserverForName_object_queue_usingBlock(
      Ref<NSString>(UIDeviceOrientationDidChangeNotification), nullptr, nullptr, [weak](const Ref<NSNotification>& n) {
        dispatch_async(dispatch_get_main_queue(), [weak, n] {
          if (auto m = weak.lock()) m->deviceRotate(n);
        });
      }));
  leftController_->checkAndReload();
}

void QVUserMessagesViewController::layoutPages() {
  const CGSize page = scrollView_->bounds().size;
  scrollView_->setContentSize(CGSizeMake(page.width * 2, page.height));
  leftController_->view()->setFrame(CGRectMake(0, 0, page.width, page.height));
  rightController_->view()->setFrame(CGRectMake(page.width, 0, page.width, page.height));
  leftController_->layoutList();
  rightController_->layoutList();
  scrollView_->setContentOffset(CGPointMake(btnLeft_->isSelected() ? 0 : page.width, 0));
  pagesDidScroll();
}

void QVUserMessagesViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  if (auto nav = navigationController())
    if (auto pop = nav->interactivePopGestureRecognizer()) {
      popGestureDelegate_ = pop->delegate();
      pop->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(
          std::static_pointer_cast<QVUserMessagesViewController>(self())));
    }
}

void QVUserMessagesViewController::viewWillDisappear(bool animated) {
  QVViewController::viewWillDisappear(animated);
  if (auto nav = navigationController())
    if (auto pop = nav->interactivePopGestureRecognizer()) pop->setDelegate(popGestureDelegate_);
}

bool QVUserMessagesViewController::gestureRecognizer_shouldRequireFailureOfGestureRecognizer(
    const Ref<UIGestureRecognizer>& g, const Ref<UIGestureRecognizer>& other) {
  // A swipe from the left edge goes back before the pages may pan.
  auto nav = navigationController();
  return nav && g == nav->interactivePopGestureRecognizer() && other == scrollView_->panGestureRecognizer();
}

void QVUserMessagesViewController::updateMessageCount() {
  auto hub = AccountManager::sharedManager();
  auto box = hub ? hub->messageBox() : nullptr;
  const int64_t other = box ? box->unreadOtherCount() : 0, system = box ? box->unreadSystemCount() : 0;
  badgeLeft_->setBadgeValue(other > 0 ? NSString::stringWithFormat("%lld", static_cast<long long>(other)) : nullptr);
  badgeRight_->setBadgeValue(system > 0 ? NSString::stringWithFormat("%lld", static_cast<long long>(system)) : nullptr);
  badgeLeft_->setHidden(other <= 0);
  badgeRight_->setHidden(system <= 0);
}

void QVUserMessagesViewController::onNotifyMessageCountChange(const Ref<NSNotification>&) { updateMessageCount(); }

void QVUserMessagesViewController::onBackButtonClick(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void QVUserMessagesViewController::select(bool left, bool scroll) {
  (left ? leftController_ : rightController_)->checkAndReload();
  btnLeft_->setSelected(left);
  btnRight_->setSelected(!left);
  if (!scroll) return;
  const CGPoint to = CGPointMake(left ? 0 : rightController_->view()->frame().origin.x, 0);
  Weak<UIScrollView> weak = scrollView_;
  UIView::animateWithDuration_animations(0.2, [weak, to] {
    if (auto s = weak.lock()) s->setContentOffset(to);
  });
  pagesDidScroll();
}

void QVUserMessagesViewController::onLeftButtonClick(const id&) {
  if (!btnLeft_->isSelected()) select(true, true);
}

void QVUserMessagesViewController::onRightButtonClick(const id&) {
  if (!btnRight_->isSelected()) select(false, true);
}

void QVUserMessagesViewController::pagesDidScroll() {
  const CGFloat content = scrollView_->contentSize().width;
  const CGFloat sw = SegmentWidth(), iw = viewIndicator_->frame().size.width;
  const CGFloat x = content > 0 ? scrollView_->contentOffset().x / content * sw : 0;
  CGRect f = viewIndicator_->frame();
  f.origin.x = std::round(x + (sw / 2 - iw) / 2);
  viewIndicator_->setFrame(f);
}

void QVUserMessagesViewController::pagesDidEndDecelerating() {
  const CGPoint o = scrollView_->contentOffset();
  const bool left = o.x == 0 && o.y == 0;
  if (left != btnLeft_->isSelected()) select(left, false);
}

void QVUserMessagesViewController::deviceRotate(const Ref<NSNotification>&) {
  if (!QVLayoutBase::isPadIdiom()) return;
  for (const auto& list : {leftController_, rightController_}) list->collectionView()->collectionViewLayout()->invalidateLayout();
  layoutPages();
}

void QVUserMessagesViewController::messageViewController_loadMessageFinished(const Ref<QVMessageViewController>& list,
                                                                            bool success) {
  UIView_QVExtend::qvHideHUD(view());
  // Only a loaded first page says what was seen: a failure marks nothing.
  if (!success || list->lastLoadStart() != 1) return;
  auto hub = AccountManager::sharedManager();
  auto box = hub ? hub->messageBox() : nullptr;
  if (!box) return;
  if (list == leftController_) box->readOtherMessage();
  else if (list == rightController_) box->readSystemMessage();
}

void QVUserMessagesViewController::openPath(const Ref<NSString>& path) {
  auto root = QVServerURL::sharedInstance()->apiRoot();
  if (!path || !root) return;
  QVViewController_NavigateToNewWebPage::navigateToNewWebPage_withTitle(
      std::static_pointer_cast<QVViewController>(self()), root->stringByAppendingString(path), nullptr);
}

void QVUserMessagesViewController::messageViewController_didSelectedMessage(const Ref<QVMessageViewController>&,
                                                                           const Ref<NSDictionary>& message) {
  if (!QVUtility::isConnectToNetwork()) return showNetworkAlert();
  const bool pad = QVLayoutBase::isPadIdiom();
  const NSInteger type = Item::messageType(message);
  if (type == 5 || type == 10) {
    auto bookID = Item::messageBookIdOfComment(message);
    auto hub = AccountManager::sharedManager();
    auto library = hub ? hub->bookManager() : nullptr;
    if (!bookID || bookID->length() == 0 || !library) return;
    // The exchange blocks: it runs on a worker, the page opens on main.
    Weak<QVUserMessagesViewController> weak = std::static_pointer_cast<QVUserMessagesViewController>(self());
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, library, bookID, message, pad] {
      library->exchangedBookId_withCompletion(bookID, [weak, message, pad](const Ref<NSString>& storeID) {
        auto path = Item::messagePagePath(message, storeID, pad);
        dispatch_async(dispatch_get_main_queue(), [weak, path] {
          if (auto me = weak.lock()) me->openPath(path);
        });
      });
    });
    return;
  }
  openPath(Item::messagePagePath(message, nullptr, pad));
}
