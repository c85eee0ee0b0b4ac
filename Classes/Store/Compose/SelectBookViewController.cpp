#include "Classes/Store/Compose/Header/SelectBookViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Readable/Header/NSDictionary_Readable.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Utilities/Header/QVStringUtilities.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Store/Compose/KeyboardFit.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/URLImage/Header/URLImage.h"

namespace {

using NSBundle_QvLocalized::Localized;

const Ref<NSString> kCellId = "SelectBookCellIndentifier"_ns;
// A role is a few texts; a longer element is no record of the store's.
constexpr NSUInteger kMaxRoleTexts = 16;
constexpr NSUInteger kMaxRoles = 32;

Ref<UIColor> Grey(int level) { return UIColor::colorWithWhite_alpha(level / 255.0, 1); }
bool IsPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }


bool HttpURL(const Ref<NSString>& s) {
  if (!s) return false;
  auto lower = s->lowercaseString()->utf8();
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// A store record as the picker keeps it: the members it reads in their
// types, the rest as given.
Ref<NSDictionary> Cleaned(const Ref<NSDictionary>& record) {
  auto out = NSMutableDictionary::dictionaryWithDictionary(record);
  for (const char* key : {"title", "intro", "name"})
    if (!as<NSString>(out->objectForKey(NSString::fromUTF8(key)))) out->removeObjectForKey(NSString::fromUTF8(key));
  if (!HttpURL(as<NSString>(out->objectForKey("cover"_ns)))) out->removeObjectForKey("cover"_ns);
  auto roles = NSMutableArray::array();
  if (auto given = as<NSArray>(out->objectForKey("role"_ns)))
    for (NSUInteger i = 0; i < given->count() && roles->count() < kMaxRoles; ++i) {
      auto element = as<NSArray>(given->objectAtIndex(i));
      if (!element || element->count() > kMaxRoleTexts) continue;
      bool texts = true;
      for (const id& t : *element) texts = texts && as<NSString>(t);
      if (texts) roles->addObject(element);
    }
  out->setObject_forKey(roles, "role"_ns);
  return out;
}

}  // namespace

// ------------------------------------------------------------------ layout

void SelectBookLayout::prepareLayout() {
  auto cv = collectionView();
  const CGFloat width = cv ? cv->bounds().size.width : 0;
  setItemSize(CGSizeMake(IsPad() ? std::floor(width / 2) : width, QVLayoutBase::getValuebyIPhone_iPad(65, 80) + 30));
  setMinimumInteritemSpacing(0);
  setMinimumLineSpacing(0);
  UICollectionViewFlowLayout::prepareLayout();
}

// -------------------------------------------------------------------- cell

void SelectBookCell::registerMethods(NSMethodTable& t) { t.add("onCoverButtonClick:", &SelectBookCell::onCoverButtonClick); }

void SelectBookCell::initialize() {
  const CGFloat c = bounds().size.width;
  const CGFloat cw = QVLayoutBase::getValuebyIPhone_iPad(49, 60), ch = QVLayoutBase::getValuebyIPhone_iPad(65, 80);
  // White under the border lines, which the cell draws in this view.
  if (!backgroundView()) {
    auto background = UIView::alloc()->initWithFrame(bounds());
    background->setBackgroundColor(UIColor::whiteColor());
    setBackgroundView(background);
  }

  coverButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  coverButton_->setFrame(CGRectMake(15, 15, cw, ch));
  coverButton_->addTarget_action_forControlEvents(self(), "onCoverButtonClick:", UIControlEventTouchUpInside);
  contentView()->addSubview(coverButton_);

  auto label = [&](CGFloat y, CGFloat height, CGFloat size, int grey) {
    auto l = UILabel::alloc()->initWithFrame(CGRectMake(cw + 30, y, std::max<CGFloat>(0, c - 60 - cw), height));
    l->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    UILabel_QVExtend::changeFontFzlth(l);
    UILabel_QVExtend::changeFontSize(l, size);
    l->setTextColor(Grey(grey));
    l->setBackgroundColor(UIColor::clearColor());
    contentView()->addSubview(l);
    return l;
  };
  titleLabel_ = label(15, 20, 14, 51);
  authorLabel_ = label(35, 16, 12, 153);
  descLabel_ = label(51, 16, 12, 153);
  initialized_ = true;
}

// A cell may be made before the layout sizes it: the labels follow its width.
void SelectBookCell::layoutSubviews() {
  QvBorderCollectionViewCell::layoutSubviews();
  if (!initialized_) return;
  const CGFloat cw = QVLayoutBase::getValuebyIPhone_iPad(49, 60);
  const CGFloat width = std::max<CGFloat>(0, bounds().size.width - 60 - cw);
  titleLabel_->setFrame(CGRectMake(cw + 30, 15, width, 20));
  authorLabel_->setFrame(CGRectMake(cw + 30, 35, width, 16));
  descLabel_->setFrame(CGRectMake(cw + 30, 51, width, 16));
}

Ref<NSString> SelectBookCell::authorLineOf(const Ref<NSDictionary>& book) {
  auto line = NSMutableString::string();
  auto roles = book ? as<NSArray>(book->objectForKey("role"_ns)) : nullptr;
  if (roles)
    for (const id& r : *roles)
      if (auto element = as<NSArray>(r)) {
        auto texts = NSMutableArray::array();
        for (const id& t : *element)
          if (auto s = as<NSString>(t)) texts->addObject(s);
        line->appendString(texts->componentsJoinedByString(":"_ns));
        line->appendString(" "_ns);
      }
  return line;
}

void SelectBookCell::buildBook(const Ref<NSDictionary>& book) {
  if (!initialized_) initialize();
  data_ = book;
  auto cover = book ? as<NSString>(book->objectForKey("cover"_ns)) : nullptr;
  auto coverURL = NSString_QvStoreExtend::qvStoreCoverURLWithSpec(cover, NSDictionary_Readable::getCoverSpec(book));
  UIButton_URLImage::setImageWithURL_forState_placeholderImage(
      coverButton_, HttpURL(coverURL) ? NSURL::URLWithString(coverURL) : nullptr, UIControlStateNormal,
      NSDictionary_Readable::defaultCover(book));
  authorLabel_->setText(authorLineOf(book));
  titleLabel_->setText(book ? as<NSString>(book->objectForKey("title"_ns)) : nullptr);
  descLabel_->setText(book ? as<NSString>(book->objectForKey("intro"_ns)) : nullptr);
}

void SelectBookCell::onCoverButtonClick(const id&) {}

// ------------------------------------------------------------------ picker

void SelectBookViewController::registerMethods(NSMethodTable& t) {
  t.add("onBackButtonClick:", &SelectBookViewController::onBackButtonClick);
  t.add("onKeyboardWillChangeFrame:", &SelectBookViewController::onKeyboardWillChangeFrame);
}

Ref<SelectBookViewController> SelectBookViewController::init() {
  if (!QVViewController::init()) return nullptr;
  implements(&UICollectionViewDelegate::collectionView_didSelectItemAtIndexPath);
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      self(), "onKeyboardWillChangeFrame:", UIKeyboardWillChangeFrameNotification, nullptr);
  return self();
}

SelectBookViewController::~SelectBookViewController() {
  id me(id(), static_cast<NSObject*>(this));
  NSNotificationCenter::defaultCenter()->removeObserver_name_object(me, UIKeyboardWillChangeFrameNotification, nullptr);
}

void SelectBookViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const CGFloat W = v->bounds().size.width, H = v->bounds().size.height;
  const CGFloat h = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58) + 20;
  const CGFloat k = QVLayoutBase::getValuebyIPhone_iPad(38, 58), r = QVLayoutBase::getValuebyIPhone_iPad(60, 76);

  toolbarView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, h));
  toolbarView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  backButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  backButton_->setFrame(CGRectMake(0, std::trunc(((h - 20) - k) * 0.5 + 20), k, k));
  backButton_->addTarget_action_forControlEvents(self(), "onBackButtonClick:", UIControlEventTouchUpInside);
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(k, ((h - 20) - k) * 0.5 + 20, W - k - r, k));
  titleLabel_->setText(Localized("STRING_PERSONAL_RECOMMEND_BOOKS"));
  toolbarView_->addSubview(backButton_);
  toolbarView_->addSubview(titleLabel_);
  UIView_QVExtend::makeGeneralToolbar_title_backButton(toolbarView_, 0, titleLabel_, backButton_);
  v->addSubview(toolbarView_);

  searchBarView_ = UIView::alloc()->initWithFrame(CGRectMake(0, h, W, 52));
  searchBarView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  searchBarView_->setBackgroundColor(Grey(240));
  auto line = UIImageView::alloc()->initWithFrame(searchBarView_->bounds());
  line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  line->setImage(QVResourceObjects::shareObject()->borderImageForColor_type(Grey(51), 4));
  searchBarView_->addSubview(line);
  searchBar_ = UISearchBar::alloc()->initWithFrame(searchBarView_->bounds());
  searchBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  searchBar_->setDelegate(Weak<UISearchBarDelegate>(self()));
  // The minimal look: the strip's grey and line show through the bar.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(1, 1), false, 1);
  searchBar_->setBackgroundImage(UIGraphicsGetImageFromCurrentImageContext());
  UIGraphicsEndImageContext();
  searchBar_->setBarTintColor(UIColor::clearColor());
  searchBarView_->addSubview(searchBar_);
  v->addSubview(searchBarView_);

  mainCollectionView_ = UICollectionView::alloc()->initWithFrame_collectionViewLayout(
      CGRectMake(0, h + 52, W, H - h - 52), SelectBookLayout::new_());
  mainCollectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  mainCollectionView_->setBackgroundColor(UIColor::whiteColor());
  mainCollectionView_->setDataSource(Weak<UICollectionViewDataSource>(self()));
  mainCollectionView_->setDelegate(Weak<UIScrollViewDelegate>(self()));
  mainCollectionView_->registerClass_forCellWithReuseIdentifier<SelectBookCell>(kCellId);
  v->addSubview(mainCollectionView_);
}

void SelectBookViewController::onBackButtonClick(const id&) {
  if (auto d = delegate()) d->selectBookViewControllerCancelButtonDidClick(self());
}

Ref<NSMutableArray> SelectBookViewController::booksFromAnswer(int status, const Ref<NSData>& body) {
  if (status >= 400 || status <= 0 || !body || body->length() > kMaxAnswerBytes) return nullptr;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  auto result = answer ? as<NSNumber>(answer->objectForKey("result"_ns)) : nullptr;
  if (!result || result->isBool() || !std::isfinite(result->doubleValue()) || std::trunc(result->doubleValue()) != 0)
    return nullptr;
  auto books = NSMutableArray::array();
  if (auto items = as<NSArray>(answer->objectForKey("items"_ns)))
    for (NSUInteger i = 0; i < items->count() && books->count() < kMaxBooks; ++i)
      if (auto record = as<NSDictionary>(items->objectAtIndex(i))) books->addObject(Cleaned(record));
  return books;
}

void SelectBookViewController::searchBarSearchButtonClicked(const Ref<UISearchBar>& bar) {
  if (bar) bar->resignFirstResponder();
  auto keyword = NSString_QVExtend::normalizedSearchText(searchBar_ ? searchBar_->text() : nullptr);
  if (!keyword || keyword->length() == 0) return;
  auto base = QVServerURL::sharedInstance()->discoveryBookQuery();
  auto url = base ? NSURL::URLWithString(NSString::stringWithFormat("%@?s=%@&start=0&count=%lu", base, NSString::fromUTF8(NSString_QvExtend::qvUnreservedEscaped(keyword)),
                                                                    static_cast<unsigned long>(kMaxBooks)))
                  : nullptr;
  if (!url) return;
  auto r = HTTPRequest::requestWithURL(url);
  r->setRequestMethod("GET"_ns);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  HTTPRequest_QVExtend::appendUserInfo(r);
  Weak<SelectBookViewController> weak = self();
  Weak<HTTPRequest> weakRequest = r;
  r->setCompletionBlock([weak, weakRequest, keyword] {
    auto me = weak.lock();
    auto req = weakRequest.lock();
    if (!me || !req) return;
    // Only for the text still in the strip.
    auto now = NSString_QVExtend::normalizedSearchText(me->searchBar_ ? me->searchBar_->text() : nullptr);
    if (!now || !now->isEqualToString(keyword)) return;
    auto books = booksFromAnswer(req->responseStatusCode(), req->responseData());
    if (!books) return;
    me->books_ = books;
    if (me->mainCollectionView_) me->mainCollectionView_->reloadData();
  });
  r->startAsynchronous();
}

NSInteger SelectBookViewController::collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger) {
  return books_ ? static_cast<NSInteger>(books_->count()) : 0;
}

Ref<UICollectionViewCell> SelectBookViewController::collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                                         const Ref<NSIndexPath>& path) {
  auto cell = as<SelectBookCell>(cv->dequeueReusableCellWithReuseIdentifier_forIndexPath(kCellId, path));
  if (!cell) return nullptr;
  cell->setDelegate(Weak<SelectBookCellDelegate>(self()));
  const NSInteger item = path->item();
  cell->buildBook(books_ && item >= 0 && static_cast<NSUInteger>(item) < books_->count()
                      ? as<NSDictionary>(books_->objectAtIndex(item))
                      : nullptr);
  cell->setCellBorder(IsPad() ? (item % 2 == 0 ? 12 : 4) : 4);
  return cell;
}

void SelectBookViewController::collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>&,
                                                                       const Ref<NSIndexPath>& path) {
  const NSInteger item = path ? path->item() : -1;
  if (!books_ || item < 0 || static_cast<NSUInteger>(item) >= books_->count()) return;
  if (auto d = delegate()) d->selectBookViewController_didSelectBook(self(), as<NSDictionary>(books_->objectAtIndex(item)));
}

void SelectBookViewController::onKeyboardWillChangeFrame(const Ref<NSNotification>& n) {
  if (!isViewLoaded() || !mainCollectionView_) return;
  compose_keyboard::fitAboveKeyboard(view(), mainCollectionView_, n);
}
