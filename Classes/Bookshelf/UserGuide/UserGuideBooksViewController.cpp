#include "Classes/Bookshelf/UserGuide/Header/UserGuideBooksViewController.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/QVCustomBackgroundView.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"

namespace {

using NSBundle_QvLocalized::Localized;

using NSDictionary_QvAnswer::textOf;
Ref<UIColor> Blue() { return UIColor::colorWithRed_green_blue_alpha(97 / 255.0, 156 / 255.0, 193 / 255.0, 1); }
Ref<UIColor> Grey(double w) { return UIColor::colorWithWhite_alpha(w, 1); }
Ref<UIFont> Font(CGFloat size) { return QVResourceObjects::createFontNamedFzlthWithSize(size); }
}  // namespace

// ------------------------------------------------------------ a card

void UserGuideCell::registerMethods(NSMethodTable& t) { t.add("onTapGesture:", &UserGuideCell::onTapGesture); }

Ref<UserGuideCell> UserGuideCell::initWithFrame_bookInfo_type(CGRect frame, const Ref<NSDictionary>& entries,
                                                              int32_t type) {
  initWithFrame(frame);
  const CGFloat W = frame.size.width, H = frame.size.height, C = W - 4;
  const UIViewAutoresizing fill = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
  auto res = QVResourceObjects::shareObject();
  bgView_ = UIImageView::alloc()->initWithImage(res->makeCommonButtonBackgroundWithFillColor(Grey(248 / 255.0)));
  bgView_->setHighlightedImage(res->makeCommonButtonBackgroundWithFillColor(Blue()));
  bgView_->setFrame(bounds());
  bgView_->setContentMode(UIViewContentModeScaleToFill);
  bgView_->setAutoresizingMask(fill);
  addSubview(bgView_);
  auto card = QVCustomBackgroundView::alloc();
  card->initWithFrame(CGRectMake(2, 2, C, H - 4));
  card->setBackgroundColor(UIColor::clearColor());
  card->setAutoresizingMask(fill);
  card->setDrawingBlock([](CGRect b, CGRect) {
    auto c = UIGraphicsGetCurrentContext();
    if (!c) return;
    CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
    CGContextAddPath(c, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(b, 3)->CGPath());
    CGContextFillPath(c);
    CGContextSetFillColorWithColor(c, Blue()->CGColor());
    CGContextAddPath(c, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(CGRectMake(0, 0, b.size.width, 43), 3)->CGPath());
    CGContextFillPath(c);
    CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
    CGContextFillRect(c, CGRectMake(0, 40, b.size.width, 3));
  });
  addSubview(card);
  labelTitle_ = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, C, 40));
  labelTitle_->setBackgroundColor(UIColor::clearColor());
  labelTitle_->setTextColor(UIColor::whiteColor());
  labelTitle_->setTextAlignment(NSTextAlignmentCenter);
  labelTitle_->setFont(Font(QVLayoutBase::getValuebyIPhone_iPad(14, 16)));
  labelTitle_->setText(Localized(type == 0 ? "USER_GUIDE_PUBLISH_TITLE" : "USER_GUIDE_FICTION_TITLE"));
  card->addSubview(labelTitle_);
  const CGFloat G = std::round(C * 7 / 12);
  imageView_ = UIImageView::alloc()->initWithFrame(CGRectMake(0, 40, C, G));
  imageView_->setContentMode(UIViewContentModeScaleToFill);
  imageView_->setImage(UIImage::imageNamed(type == 0 ? "v4_userguide_publish_selected"_ns : "v4_userguide_fiction_selected"_ns));
  card->addSubview(imageView_);
  if (entries && entries->count() > 0) {
    const CGFloat top = G + 58, height = H - 4 - top - 18;
    auto list = UIView::alloc()->initWithFrame(CGRectMake(15, top, C - 30, height));
    list->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    const NSUInteger N = std::min<NSUInteger>(entries->count(), kMaxTitles);
    const CGFloat rowH = std::round(height / N);
    for (NSUInteger i = 1; i <= N; ++i) {
      auto label = UILabel::alloc()->initWithFrame(CGRectMake(0, rowH * (i - 1), C - 30, rowH));
      label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
      label->setFont(Font(QVLayoutBase::getValuebyIPhone_iPad(12, 14)));
      label->setTextColor(Grey(0.4));
      label->setTextAlignment(NSTextAlignmentCenter);
      auto entry = as<NSDictionary>(entries->objectForKey(NSString::stringWithFormat("%lu", static_cast<unsigned long>(i))));
      label->setText(textOf(entry, "show_title"));
      list->addSubview(label);
      titles_.push_back(label);
    }
    card->addSubview(list);
  }
  addGestureRecognizer(UITapGestureRecognizer::alloc()->initWithTarget_action(self(), "onTapGesture:"));
  return self();
}

UserGuideCell::~UserGuideCell() { delegate_.reset(); }

void UserGuideCell::setSelected(bool s) {
  if (s == selected_) return;
  selected_ = s;
  bgView_->setHighlighted(s);
}

void UserGuideCell::onTapGesture(const id&) {
  if (auto d = delegate_.lock()) d->userGuideCellDidClicked(self());
}

// ------------------------------------------------------------ the screen

void UserGuideBooksViewController::registerMethods(NSMethodTable& t) {
  t.add("onBtnOKClicked:", &UserGuideBooksViewController::onBtnOKClicked);
}

Ref<UserGuideBooksViewController> UserGuideBooksViewController::init() {
  UIViewController::init();
  view()->setBackgroundColor(Grey(248 / 255.0));
  selectedType_ = 0;
  return self();
}

Ref<NSMutableDictionary> UserGuideBooksViewController::categoriesFromData(const Ref<NSData>& data) {
  if (!data || data->length() == 0 || data->length() > kMaxCacheBytes) return nullptr;
  auto plist = as<NSDictionary>(
      NSPropertyListSerialization::propertyListWithData_options_format_error(data, 0, nullptr, nullptr));
  return plist ? NSMutableDictionary::dictionaryWithDictionary(plist) : nullptr;
}

void UserGuideBooksViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  auto path = AccountManager::userGuideCacheDataDir();
  categorys_ = path ? categoriesFromData(NSData::dataWithContentsOfFile(path)) : nullptr;
  const CGSize v = view()->bounds().size;
  const bool pad = QVLayoutBase::isPadIdiom();
  const CGFloat A = pad ? 400 : v.width, B = pad ? 680 : v.height;
  content_ = UIView::alloc()->initWithFrame(CGRectMake(std::round((v.width - A) / 2), std::round((v.height - B) / 2), A, B));
  view()->addSubview(content_);
  const CGFloat E = pad ? 14 : 12;

  btnOK_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnOK_->setFrame(CGRectMake(0, B - 50, A, 50));
  auto grey = UIImage_QVExtend::imageWithColor(Grey(191 / 255.0));
  for (UIControlState s : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateDisabled})
    btnOK_->setBackgroundImage_forState(grey, s);
  btnOK_->setTitle_forState(Localized("USER_GUIDE_BTN_OK"), UIControlStateNormal);
  btnOK_->titleLabel()->setFont(Font(pad ? 14 : 12));
  btnOK_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  btnOK_->addTarget_action_forControlEvents(self(), "onBtnOKClicked:", UIControlEventTouchUpInside);
  content_->addSubview(btnOK_);

  auto hint = UILabel::alloc()->initWithFrame(CGRectMake(0, B - 50 - 10 - (E + 4), A, E + 4));
  hint->setText(Localized("USER_GUIDE_NETWORK_INFO"));
  hint->setFont(Font(E));
  hint->setTextColor(Grey(0.4));
  hint->setTextAlignment(NSTextAlignmentCenter);
  hint->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  content_->addSubview(hint);

  const CGFloat R = std::ceil((A - 45) / 2), H = std::round((R - 4) * 7 / 12 + 200);
  const CGFloat y = std::round((B - H) / 2);
  arrCells_ = NSMutableArray::array();
  auto publish = UserGuideCell::alloc()->initWithFrame_bookInfo_type(
      CGRectMake(A - 15 - R, y, R, H), categorys_ ? as<NSDictionary>(categorys_->objectForKey("publish"_ns)) : nullptr, 0);
  publish->setTag(1);
  auto fiction = UserGuideCell::alloc()->initWithFrame_bookInfo_type(
      CGRectMake(15, y, R, H), categorys_ ? as<NSDictionary>(categorys_->objectForKey("fiction"_ns)) : nullptr, 1);
  fiction->setTag(2);
  for (const auto& cell : {publish, fiction}) {
    cell->setDelegate(Weak<UserGuideCellDelegate>(self()));
    content_->addSubview(cell);
    arrCells_->addObject(cell);
  }

  auto title = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, A, y));
  title->setText(Localized("USER_GUIDE_TITLE"));
  title->setFont(Font(pad ? 20 : 18));
  title->setTextColor(Grey(0.2));
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  content_->addSubview(title);
}

void UserGuideBooksViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  if (!content_) return;
  // Kept centred when the view resizes.
  const CGSize v = view()->bounds().size, c = content_->bounds().size;
  content_->setFrame(CGRectMake(std::round((v.width - c.width) / 2), std::round((v.height - c.height) / 2), c.width, c.height));
}

void UserGuideBooksViewController::userGuideCellDidClicked(const Ref<UserGuideCell>& tapped) {
  for (const id& c : *arrCells_)
    if (auto cell = as<UserGuideCell>(c)) cell->setSelected(cell == tapped);
  selectedType_ = static_cast<int32_t>(tapped->tag());
  btnOK_->setBackgroundImage_forState(UIImage_QVExtend::imageWithColor(Blue()), UIControlStateNormal);
}

void UserGuideBooksViewController::onBtnOKClicked(const id&) {
  if (selectedType_ == 0) {
    // Both cards blink twice.
    Ref<NSArray> cells = arrCells_;
    auto set = [cells](bool on) {
      for (const id& c : *cells)
        if (auto cell = as<UserGuideCell>(c)) cell->setSelected(on);
    };
    set(true);
    int step = 1;
    for (double at : {0.1, 0.2, 0.3}) {
      const bool on = step++ % 2 == 0;
      NSObject_PerformBlockAfterDelay::performBlock_afterDelay(self(), [set, on] { set(on); }, at);
    }
    return;
  }
  btnOK_->setEnabled(false);
  auto hub = AccountManager::sharedManager();
  if (auto guide = hub ? hub->userGuide() : nullptr) {
    guide->setClassifyType(static_cast<uint32_t>(selectedType_));
    guide->saveUserGuideConfig();
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(kUserGuideCompleteNotification, self(),
                                                                                nullptr);
  }
  startDownloading();
}

void UserGuideBooksViewController::startDownloading() {
  auto hub = AccountManager::sharedManager();
  auto lib = hub ? hub->bookManager() : nullptr;
  if (!lib) return;
  Weak<AccountManager> weakHub = hub;
  auto announce = [weakHub] {
    auto h = weakHub.lock();
    if (auto guide = h ? h->userGuide() : nullptr) guide->postNewBooksNotification();
  };
  const char* kind = selectedType_ == 1 ? "publish" : selectedType_ == 2 ? "fiction" : nullptr;
  auto entries = kind && categorys_ ? as<NSDictionary>(categorys_->objectForKey(NSString::fromUTF8(kind))) : nullptr;
  if (!entries) return;
  // Positions in number order, so the books go on the shelf as listed.
  std::vector<std::pair<long long, Ref<NSDictionary>>> ordered;
  auto keys = entries->allKeys();
  for (const id& key : *keys) {
    auto k = as<NSString>(key);
    auto entry = k ? as<NSDictionary>(entries->objectForKey(k)) : nullptr;
    if (entry) ordered.push_back({std::atoll(k->utf8().c_str()), entry});
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [pos, entry] : ordered) {
    if (selectedType_ == 2) {
      lib->addFictionFromUserGuide_withCompletion(entry, [announce](bool added) {
        if (added) announce();
      });
      continue;
    }
    auto info = as<NSDictionary>(entry->objectForKey("book_info"_ns));
    auto bookID = textOf(info, "book_id");
    // An id that makes no folder name is no book of the store.
    if (!bookID || bookID->length() == 0 || !AccountManager::bookDataDir(bookID)) continue;
    if (lib->isPurchasedBook(bookID) || lib->getBookInfoByBookID(bookID)) continue;
    auto priceValue = as<NSNumber>(info->objectForKey("new_price"_ns));
    if (!priceValue) priceValue = as<NSNumber>(info->objectForKey("price"_ns));
    const double price = priceValue ? priceValue->doubleValue() : 0;
    auto url = textOf(info, price == 0 ? "epub" : "trial");
    if (!DocKernelAdapter::supportFileFormatVersion(textOf(info, "kernel"))) continue;
    auto task = StorePurchaseTask::alloc()->initWithBookID_revision_contentType_title_coverURL_bookURL(
        bookID, textOf(info, "revision"), "recommended"_ns, textOf(info, "title"), textOf(info, "cover"), url);
    purchaseItem_ = task;
    task->setPrice(price);
    task->setCurrency("CNY"_ns);
    task->setChannel("review_timeline"_ns);
    task->setDelegate(Weak<NSObject>());
    task->setSupportedDistricts(info->objectForKey("district"_ns));
    if (task->finishPurchase()) announce();
  }
}
