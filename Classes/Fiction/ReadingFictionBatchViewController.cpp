#include "Classes/Fiction/Header/ReadingFictionBatchViewController.h"

#include <algorithm>

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
bool largePhone() { return !QVLayoutBase::isPadIdiom() && (QVLayoutBase::isIPhone6() || QVLayoutBase::isIPhone6Plus()); }
CGFloat fontSize() { return QVLayoutBase::getValuebyIPhone6plus_other(16, 14); }
CGFloat gap() { return largePhone() ? 15 : 10; }
CGFloat buttonHeight() { return largePhone() ? 44 : 36; }

Ref<UILabel> makeLabel(CGRect frame, CGFloat size) {
  auto l = UILabel::alloc()->initWithFrame(frame);
  l->setFont(QVResourceObjects::createFontNamedFzlthWithSize(size));
  l->setTextColor(QVResourceObjects::shareObject()->generalColorA());
  l->setBackgroundColor(UIColor::clearColor());
  return l;
}

int64_t integerAt(const Ref<NSArray>& a, NSUInteger i) {
  auto n = a && a->count() > i ? as<NSNumber>(a->objectAtIndex(i)) : nullptr;
  return n ? n->longLongValue() : 0;
}

}  // namespace

void ReadingFictionBatchViewController::registerMethods(NSMethodTable& t) {
  t.add("onBuySomeClicked:", &ReadingFictionBatchViewController::onBuySomeClicked);
}

Ref<ReadingFictionBatchViewController> ReadingFictionBatchViewController::initWithChapterIDs_fictionDelegate_fictionDatasource(
    const Ref<NSArray>& chapterIDs, const Weak<ReadingFictionBatchDelegate>& delegate,
    const Weak<ReadingFictionDatasource>& datasource) {
  if (!QVViewController::init()) return nullptr;
  chapterIDs_ = chapterIDs ? chapterIDs : NSArray::array();
  delegate_ = delegate;
  datasource_ = datasource;
  if (auto ds = datasource_.lock()) skipChapterCount_ = ds->skipChapters(chapterIDs_);
  return std::static_pointer_cast<ReadingFictionBatchViewController>(self());
}

ReadingFictionBatchViewController::~ReadingFictionBatchViewController() {
  datasource_.reset();
  delegate_.reset();
}

double ReadingFictionBatchViewController::minHeight() const {
  const CGFloat f = fontSize(), g = gap();
  double h = 15 + 2 * (f + 4) + g + (2 * f + 10) + g + buttonHeight() + 15;
  if (skipChapterCount_ > 0) h += g + f + 2;
  return h;
}

void ReadingFictionBatchViewController::loadView() {
  CGFloat width = 400;
  if (!QVLayoutBase::isPadIdiom()) {
    const CGSize screen = UIScreen::mainScreen()->bounds().size;
    width = screen.width <= screen.height ? QVLayoutBase::getViewWidthOfIPhone() : QVLayoutBase::getViewHeightOfIPhone();
  }
  auto root = UIView::alloc()->initWithFrame(CGRectMake(0, 0, width, minHeight()));
  root->setBackgroundColor(UIColor::whiteColor());
  setView(root);
}

void ReadingFictionBatchViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto root = view();
  auto ds = datasource();
  const CGFloat f = fontSize(), g = gap(), W = root->bounds().size.width - 30;
  CGFloat y = 15;
  auto title = makeLabel(CGRectMake(15, y, W, f + 4), f);
  title->setText(L("READING_FICTION_PRICE_TITLE"));
  const CGFloat tw = std::min(W, UILabel_QVExtend::getTextWidth(title));
  title->setFrame(CGRectMake(15, y, tw, f + 4));
  root->addSubview(title);
  auto name = [&](NSUInteger i) -> Ref<NSString> {
    auto chapter = chapterIDs_->count() > i ? chapterIDs_->objectAtIndex(i) : nullptr;
    Ref<NSString> text = as<NSString>(chapter);
    if (auto n = as<NSNumber>(chapter)) text = NSString::stringWithFormat("%lld", n->longLongValue());
    auto got = ds && text ? ds->fictionChapterNameById(text) : nullptr;
    return got ? got : ""_ns;
  };
  const NSUInteger last = chapterIDs_->count() ? chapterIDs_->count() - 1 : 0;
  firstChapterLabel_ = makeLabel(CGRectMake(15 + tw, y, W - tw, f + 4), f);
  firstChapterLabel_->setLineBreakMode(NSLineBreakByTruncatingMiddle);
  firstChapterLabel_->setText(NSString::stringWithFormat(L("READING_FICTION_PRICE_FIRSTCHAPTER"), name(0)));
  root->addSubview(firstChapterLabel_);
  y += f + 4;
  lastChapterLabel_ = makeLabel(CGRectMake(15 + tw, y, W - tw, f + 4), f);
  lastChapterLabel_->setLineBreakMode(NSLineBreakByTruncatingMiddle);
  lastChapterLabel_->setText(NSString::stringWithFormat(L("READING_FICTION_PRICE_LASTCHAPTER"), name(last)));
  root->addSubview(lastChapterLabel_);
  y += f + 4 + g;

  auto prices = ds ? ds->fictionChapterPriceByChapterIds(chapterIDs_) : nullptr;
  totalPrice_ = integerAt(prices, 0);
  discountPrice_ = integerAt(prices, 1);
  priceView_ = ReadingFictionPriceView::alloc()->initWithFrame_andFontSize_datasource(
      CGRectMake(15, y, W, 2 * f + 10), f,
      std::static_pointer_cast<ReadingFictionPriceViewDatasource>(
          std::static_pointer_cast<ReadingFictionBatchViewController>(self())));
  priceView_->setTotalPrice_discountPrice(totalPrice_, discountPrice_);
  root->addSubview(priceView_);
  y += 2 * f + 10 + g;

  buyButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  buyButton_->setFrame(CGRectMake(15, y, W, buttonHeight()));
  UIButton_QVExtend::makeRoundButtonWithStyle(buyButton_, 3);
  buyButton_->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(f));
  buyButton_->addTarget_action_forControlEvents(self(), SEL("onBuySomeClicked:"), UIControlEventTouchUpInside);
  root->addSubview(buyButton_);
  updateBtnBuyStatus();
  y += buttonHeight();

  if (skipChapterCount_ > 0) {
    noteLabel_ = makeLabel(CGRectMake(15, y + g, W, f + 2), f - 2);
    noteLabel_->setText(L("READING_FICTION_PRICE_INFO"));
    root->addSubview(noteLabel_);
  }
}

void ReadingFictionBatchViewController::updateBtnBuyStatus() {
  if (!buyButton_) return;
  const bool short_ = userBalance_ == 0 || (userBalance_ > 0 && userBalance_ < discountPrice_);
  buyButton_->setTitle_forState(L(short_ ? "READING_FICTION_SELECT_RECHARGE_NOW" : "READING_FICTION_SELECT_BUY_NOW"),
                                UIControlStateNormal);
}

void ReadingFictionBatchViewController::onBuySomeClicked(const id&) {
  if (auto d = delegate())
    d->ReadingFictionBatchViewController_wantToBuyChapters_totalPrice(
        std::static_pointer_cast<ReadingFictionBatchViewController>(self()), chapterIDs_, discountPrice_);
}

void ReadingFictionBatchViewController::readingFictionPriceView_asyncUserBalance(const Ref<ReadingFictionPriceView>&,
                                                                               std::function<void(int64_t)> block) {
  auto ds = datasource();
  if (!ds) return;
  Weak<ReadingFictionBatchViewController> weak = std::static_pointer_cast<ReadingFictionBatchViewController>(self());
  ds->asyncUserBalance([weak, block](int64_t balance) {
    if (auto me = weak.lock()) {
      me->userBalance_ = balance;
      me->updateBtnBuyStatus();
    }
    if (block) block(balance);
  });
}
