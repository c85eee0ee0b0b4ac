#include "Classes/Fiction/Header/ReadingFictionPriceViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
bool largePhone() { return !QVLayoutBase::isPadIdiom() && (QVLayoutBase::isIPhone6() || QVLayoutBase::isIPhone6Plus()); }
CGFloat fontSize() { return QVLayoutBase::getValuebyIPhone6plus_other(16, 14); }
CGFloat gap() { return largePhone() ? 15 : 10; }
CGFloat buttonHeight() { return largePhone() ? 44 : 36; }
CGFloat cardRow() { return QVLayoutBase::getValuebyIPhone6plus_other(80, 62); }
Ref<UIFont> font(CGFloat size) { return QVResourceObjects::createFontNamedFzlthWithSize(size); }

Ref<UIImage> stretchable(const char* name) {
  auto image = UIImage::imageNamed(NSString::fromUTF8(name));
  if (!image) return nullptr;
  return image->stretchableImageWithLeftCapWidth_topCapHeight(static_cast<NSInteger>(image->size().width / 2),
                                                              static_cast<NSInteger>(image->size().height / 2));
}

int64_t integerAt(const Ref<NSArray>& a, NSUInteger i) {
  auto n = a && a->count() > i ? as<NSNumber>(a->objectAtIndex(i)) : nullptr;
  return n ? n->longLongValue() : 0;
}

}  // namespace

// ------------------------------------------------------------------ card

Ref<FictionViewCell> FictionViewCell::initWithFrame(CGRect frame) {
  if (!UICollectionViewCell::initWithFrame(frame)) return nullptr;
  const CGFloat f = fontSize();
  auto res = QVResourceObjects::shareObject();
  bgView_ = UIImageView::alloc()->initWithFrame(bounds());
  bgView_->setImage(stretchable("v3_reading_fiction_price_normal"));
  bgView_->setHighlightedImage(stretchable("v3_reading_fiction_price_pressed"));
  contentView()->addSubview(bgView_);
  titleLabel_ = UILabel::alloc()->initWithFrame(bounds());
  titleLabel_->setNumberOfLines(2);
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setFont(font(f));
  titleLabel_->setTextColor(res->generalColorB());
  titleLabel_->setBackgroundColor(UIColor::clearColor());
  contentView()->addSubview(titleLabel_);
  discountBGView_ = UIImageView::alloc()->initWithFrame(CGRectZero);
  discountBGView_->setImage(stretchable("v3_reading_fiction_discount_normal"));
  discountBGView_->setHighlightedImage(stretchable("v3_reading_fiction_discount_pressed"));
  discountBGView_->setHidden(true);
  contentView()->addSubview(discountBGView_);
  discountLabel_ = UILabel::alloc()->initWithFrame(CGRectZero);
  discountLabel_->setNumberOfLines(2);
  discountLabel_->setTextAlignment(NSTextAlignmentCenter);
  discountLabel_->setFont(font(f - 2));
  discountLabel_->setTextColor(UIColor::whiteColor());
  discountLabel_->setBackgroundColor(UIColor::clearColor());
  discountBGView_->addSubview(discountLabel_);
  layer()->setCornerRadius(3);
  setClipsToBounds(true);
  return std::static_pointer_cast<FictionViewCell>(self());
}

void FictionViewCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  const CGSize s = bounds().size;
  const CGFloat quarter = std::round(s.width / 4);
  bgView_->setFrame(CGRectMake(0, 0, s.width, s.height));
  discountBGView_->setFrame(CGRectMake(s.width - quarter, 0, quarter, s.height));
  discountLabel_->setPreferredMaxLayoutWidth(std::max<CGFloat>(0, quarter - 15));
  discountLabel_->setFrame(CGRectMake(7, 0, std::max<CGFloat>(0, quarter - 15), s.height));
  titleLabel_->setFrame(CGRectMake(0, 0, discountBGView_->isHidden() ? s.width : s.width - quarter, s.height));
}

Ref<NSString> FictionViewCell::getDiscountString(int64_t discount) {
  return getDiscountString(discount, QVUtility::currentLocaleIsWesternLanguage());
}

Ref<NSString> FictionViewCell::getDiscountString(int64_t discount, bool western) {
  if (discount < 0) return L("READING_FICTION_PRICE_MORE_DISCOUNT");
  if (discount == 0) return nullptr;
  if (western)
    return NSString::stringWithFormat(L("READING_FICTION_PRICE_DISCOUNT_INT"), static_cast<long long>(discount));
  // Other languages name the share paid, in tenths: 85 % is "8.5".
  const long long paid = 100 - discount;
  if (paid % 10 != 0) return NSString::stringWithFormat(L("READING_FICTION_PRICE_DISCOUNT_FLOAT"), paid / 10, paid % 10);
  return NSString::stringWithFormat(L("READING_FICTION_PRICE_DISCOUNT_INT"), paid / 10);
}

void FictionViewCell::setChapterCount_discountRate_specialPrice(int64_t count, int64_t discount, int64_t specialPrice) {
  titleLabel_->setAttributedText(nullptr);
  if (count >= 1) {
    titleLabel_->setText(NSString::stringWithFormat(L("READING_FICTION_PRICE_BUY_SOME"), static_cast<long long>(count)));
  } else if (count < 0) {
    titleLabel_->setText(L(specialPrice >= 1 ? "READING_FICTION_PRICE_SELECT_CHAPTERS" : "READING_FICTION_PRICE_MORE_CHAPTERS"));
  } else {
    auto price = NSString::stringWithFormat("%.2f"_ns, static_cast<double>(specialPrice) / 100.0);
    auto text = NSString::stringWithFormat(L("READING_FICTION_PRICE_BUY_ALL"), price);
    auto s = NSMutableAttributedString::alloc()->initWithString(text);
    const NSRange all = NSMakeRange(0, text->length());
    s->addAttribute_value_range(NSFontAttributeName, font(fontSize()), all);
    s->addAttribute_value_range(NSForegroundColorAttributeName, QVResourceObjects::shareObject()->generalColorB(), all);
    const NSRange at = text->rangeOfString(price);
    if (at.location != NSNotFound) s->addAttribute_value_range(NSForegroundColorAttributeName, UIColor::redColor(), at);
    titleLabel_->setAttributedText(s);
  }
  discountBGView_->setHidden(discount == 0);
  discountLabel_->setText(discount == 0 ? nullptr : getDiscountString(discount));
  setNeedsLayout();
}

void FictionViewCell::setSelected(bool selected) {
  UICollectionViewCell::setSelected(selected);
  bgView_->setHighlighted(selected);
  discountBGView_->setHighlighted(selected);
}

// ------------------------------------------------------------------ grid

std::vector<CGRect> FictionPriceViewLayout::prepareLayoutForBounds_contentSize(CGSize item, NSInteger count, CGFloat g,
                                                                               CGSize* contentSize) {
  std::vector<CGRect> out;
  for (NSInteger i = 0; i < count; ++i)
    out.push_back(CGRectMake((item.width + g) * (i % 2), (item.height + g) * (i / 2), item.width, item.height));
  if (contentSize) *contentSize = CGSizeMake(2 * item.width + g, 2 * item.height + g);
  return out;
}

void FictionPriceViewLayout::prepareLayout() {
  auto view = collectionView();
  auto d = delegate_.lock();
  if (!view || !d) return;
  const NSInteger count = view->numberOfItemsInSection(0);
  if (!itemRects_.empty() && static_cast<NSInteger>(itemRects_.size()) == count) return;
  itemRects_ = prepareLayoutForBounds_contentSize(d->collectionView_layout(view, self()), count, gap(), &contentSize_);
}

Ref<NSArray> FictionPriceViewLayout::layoutAttributesForElementsInRect(CGRect rect) {
  auto out = NSMutableArray::array();
  for (size_t i = 0; i < itemRects_.size(); ++i)
    if (CGRectIntersectsRect(itemRects_[i], rect))
      out->addObject(layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem_inSection(static_cast<NSInteger>(i), 0)));
  return out;
}

Ref<UICollectionViewLayoutAttributes> FictionPriceViewLayout::layoutAttributesForItemAtIndexPath(const Ref<NSIndexPath>& p) {
  if (!p || p->item() < 0 || static_cast<size_t>(p->item()) >= itemRects_.size()) return nullptr;
  auto a = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(p);
  a->setFrame(itemRects_[static_cast<size_t>(p->item())]);
  return a;
}

bool FictionPriceViewLayout::shouldInvalidateLayoutForBoundsChange(CGRect newBounds) {
  if (CGSizeEqualToSize(newBounds.size, lastSize_)) return false;
  lastSize_ = newBounds.size;
  itemRects_.clear();
  return true;
}

// ------------------------------------------------------------------ panel

void ReadingFictionPriceViewController::registerMethods(NSMethodTable& t) {
  t.add("onBuySomeClicked:", &ReadingFictionPriceViewController::onBuySomeClicked);
}

Ref<ReadingFictionPriceViewController>
ReadingFictionPriceViewController::initWithCurrentChapterID_fictionDelegate_fictionDatasource(
    const Ref<NSString>& chapterID, const Weak<ReadingFictionPriceDelegate>& delegate,
    const Weak<ReadingFictionDatasource>& datasource) {
  if (!QVViewController::init()) return nullptr;
  implements(&UICollectionViewDelegate::collectionView_didSelectItemAtIndexPath);
  currentChapterID_ = chapterID;
  delegate_ = delegate;
  datasource_ = datasource;
  selectedChaptersCount_ = 1;
  userBalance_ = -1;
  specialPrice_ = 0;
  return me();
}

ReadingFictionPriceViewController::~ReadingFictionPriceViewController() {
  delegate_.reset();
  datasource_.reset();
}

double ReadingFictionPriceViewController::topHeight() const {
  const CGFloat f = fontSize(), g = gap();
  return 15 + (f + 4) + g + (2 * f + 10) + g + buttonHeight() + 15;
}

double ReadingFictionPriceViewController::bottomHeight() const {
  if (cellArray_.empty()) return 0;
  const CGFloat f = fontSize(), g = gap();
  const double rows = static_cast<double>((cellArray_.size() + 1) / 2);
  return g + f + 15 + rows * cardRow() + (rows - 1) * g + 15;
}

Ref<NSArray> ReadingFictionPriceViewController::getSelectedChapterIds() const {
  if (selectedChaptersCount_ == 0) return needBuyChaptersAll_ ? needBuyChaptersAll_ : NSArray::array();
  auto out = NSMutableArray::array();
  for (NSUInteger i = 0; needBuyChaptersFromCurrent_ && i < needBuyChaptersFromCurrent_->count() &&
                         static_cast<int64_t>(i) < selectedChaptersCount_;
       ++i)
    out->addObject(needBuyChaptersFromCurrent_->objectAtIndex(i));
  return out;
}

void ReadingFictionPriceViewController::loadView() {
  auto ds = datasource_.lock();
  if (ds) {
    specialPrice_ = ds->fictionSpecialPrice();
    discountDict_ = ds->fictionDiscountStrategy();
    needBuyChaptersAll_ = ds->fictionNeedBuyChapters();
    needBuyChaptersFromCurrent_ = ds->fictionNeedBuyChaptersFromChapterID_count(currentChapterID_, 100);
  }
  const int64_t n = needBuyChaptersFromCurrent_ ? static_cast<int64_t>(needBuyChaptersFromCurrent_->count()) : 0;
  if (specialPrice_ >= 1)
    cellArray_ = {0, -1};
  else if (n >= 100)
    cellArray_ = {20, 40, 100, -1};
  else if (n >= 2)
    cellArray_ = {n, -1};
  else
    cellArray_.clear();
  CGFloat width = 400;
  if (!QVLayoutBase::isPadIdiom()) width = UIScreen::mainScreen()->bounds().size.width;
  auto root = UIView::alloc()->initWithFrame(CGRectMake(0, 0, width, minHeight()));
  root->setBackgroundColor(UIColor::whiteColor());
  setView(root);
}

void ReadingFictionPriceViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto root = view();
  auto ds = datasource_.lock();
  auto res = QVResourceObjects::shareObject();
  const CGFloat f = fontSize(), g = gap(), W = root->bounds().size.width - 30, top = topHeight();
  auto line = UIView::alloc()->initWithFrame(CGRectMake(0, top - 1, root->bounds().size.width, 1));
  line->setBackgroundColor(UIColor::colorWithWhite_alpha(0.8, 1));
  root->addSubview(line);

  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(15, 15, W, f + 4));
  titleLabel_->setFont(font(f));
  titleLabel_->setTextColor(res->generalColorA());
  titleLabel_->setLineBreakMode(NSLineBreakByTruncatingTail);
  Ref<NSString> name;
  if (ds && currentChapterID_) name = ds->fictionChapterNameByIndex(ds->fictionChapterIndexByChapterID(currentChapterID_));
  titleLabel_->setText(L("READING_FICTION_PRICE_TITLE")->stringByAppendingString(name ? name : ""_ns));
  root->addSubview(titleLabel_);

  priceView_ = ReadingFictionPriceView::alloc()->initWithFrame_andFontSize_datasource(
      CGRectMake(15, 15 + (f + 4) + g, W, 2 * f + 10), f, std::static_pointer_cast<ReadingFictionPriceViewDatasource>(me()));
  root->addSubview(priceView_);

  buyButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  buyButton_->setFrame(CGRectMake(15, top - 15 - buttonHeight(), W, buttonHeight()));
  UIButton_QVExtend::makeRoundButtonWithStyle(buyButton_, 3);
  buyButton_->titleLabel()->setFont(font(f));
  buyButton_->addTarget_action_forControlEvents(self(), SEL("onBuySomeClicked:"), UIControlEventTouchUpInside);
  root->addSubview(buyButton_);
  updateBtnBuyStatus();

  if (cellArray_.empty()) return;
  auto more = UILabel::alloc()->initWithFrame(CGRectMake(15, top + 15, W, f));
  more->setFont(font(f - 2));
  more->setTextColor(res->generalColorA());
  more->setText(L("READING_FICTION_PRICE_BUY_MORE"));
  root->addSubview(more);
  layout_ = FictionPriceViewLayout::alloc()->init();
  layout_->setDelegate(std::static_pointer_cast<UICollectionViewFictionPriceLayout>(me()));
  const CGFloat y = top + g + f + 15;
  collectionView_ = UICollectionView::alloc()->initWithFrame_collectionViewLayout(
      CGRectMake(15, y, W, std::max<CGFloat>(0, top + bottomHeight() - 15 - y)), layout_);
  collectionView_->setScrollEnabled(false);
  collectionView_->setBackgroundColor(UIColor::clearColor());
  collectionView_->registerClass_forCellWithReuseIdentifier<FictionViewCell>(kFictionViewCellReueseIdentifier);
  collectionView_->setDataSource(std::static_pointer_cast<UICollectionViewDataSource>(me()));
  collectionView_->setDelegate(std::static_pointer_cast<UIScrollViewDelegate>(std::static_pointer_cast<UICollectionViewDelegate>(me())));
  root->addSubview(collectionView_);
}

void ReadingFictionPriceViewController::updateBtnBuyStatus() {
  auto ds = datasource_.lock();
  int64_t total = 0, price = 0;
  if (ds && isSelectedAll()) {
    total = ds->fictionTotalPrice();
    price = ds->fictionSpecialPrice();
  } else if (ds) {
    auto prices = ds->fictionChapterPriceByChapterIds(getSelectedChapterIds());
    total = integerAt(prices, 0);
    price = integerAt(prices, 1);
  }
  if (priceView_) priceView_->setTotalPrice_discountPrice(total, price);
  const bool short_ = userBalance_ == 0 || (userBalance_ >= 1 && userBalance_ < price);
  if (buyButton_)
    buyButton_->setTitle_forState(L(short_ ? "READING_FICTION_SELECT_RECHARGE_NOW" : "READING_FICTION_SELECT_BUY_NOW"),
                                  UIControlStateNormal);
}

void ReadingFictionPriceViewController::onBuySomeClicked(const id&) {
  selectedChaptersCount_ = 1;
  auto ids = getSelectedChapterIds();
  auto ds = datasource_.lock();
  const int64_t price = ds ? integerAt(ds->fictionChapterPriceByChapterIds(ids), 1) : 0;
  if (auto d = delegate_.lock()) d->readingFictionPriceViewController_wantToBuyChapters_totalPrice(me(), ids, price);
}

NSInteger ReadingFictionPriceViewController::collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger) {
  return static_cast<NSInteger>(cellArray_.size());
}

Ref<UICollectionViewCell> ReadingFictionPriceViewController::collectionView_cellForItemAtIndexPath(
    const Ref<UICollectionView>& view, const Ref<NSIndexPath>& path) {
  auto cell = std::dynamic_pointer_cast<FictionViewCell>(
      view->dequeueReusableCellWithReuseIdentifier_forIndexPath(kFictionViewCellReueseIdentifier, path));
  const NSInteger i = path ? path->item() : -1;
  if (!cell || i < 0 || static_cast<size_t>(i) >= cellArray_.size()) return cell;
  const int64_t n = cellArray_[static_cast<size_t>(i)];
  auto ds = datasource_.lock();
  int64_t discount = 0;
  if (n > 0)
    discount = ds ? ds->fictionDiscountStrategyByChapterCount(n) : 0;
  else if (n < 0)
    discount = discountDict_ && specialPrice_ <= 0 ? -1 : 0;
  cell->setChapterCount_discountRate_specialPrice(n, discount, specialPrice_);
  return cell;
}

void ReadingFictionPriceViewController::collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>&,
                                                                              const Ref<NSIndexPath>& path) {
  const NSInteger i = path ? path->item() : -1;
  if (i < 0 || static_cast<size_t>(i) >= cellArray_.size()) return;
  selectedChaptersCount_ = cellArray_[static_cast<size_t>(i)];
  auto d = delegate_.lock();
  if (!d) return;
  if (selectedChaptersCount_ < 0) {
    d->didBuyMore(currentChapterID_);
  } else if (selectedChaptersCount_ > 0) {
    d->readingFictionPriceViewController_wantToBuyChapters(me(), getSelectedChapterIds());
  } else {
    auto ds = datasource_.lock();
    d->readingFictionPriceViewController_wantToBuyFullFictionWithPrice(me(), ds ? ds->fictionSpecialPrice() : 0);
  }
}

CGSize ReadingFictionPriceViewController::collectionView_layout(const Ref<UICollectionView>& view,
                                                                const Ref<UICollectionViewLayout>&) {
  const CGSize s = view ? view->frame().size : CGSizeZero;
  const CGFloat g = gap();
  switch (cellArray_.size()) {
    case 0: return CGSizeZero;
    case 1: return s;
    case 2: return CGSizeMake(std::floor((s.width - g) / 2), s.height);
    default: return CGSizeMake(std::floor((s.width - g) / 2), std::floor((s.height - g) / 2));
  }
}

void ReadingFictionPriceViewController::readingFictionPriceView_asyncUserBalance(const Ref<ReadingFictionPriceView>&,
                                                                               std::function<void(int64_t)> block) {
  auto ds = datasource_.lock();
  if (!ds) return;
  Weak<ReadingFictionPriceViewController> weak = me();
  ds->asyncUserBalance([weak, block](int64_t balance) {
    if (auto me = weak.lock()) {
      me->userBalance_ = balance;
      me->updateBtnBuyStatus();
    }
    if (block) block(balance);
  });
}
