#include "Classes/Fiction/Header/ReadingFictionPage.h"

#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Fiction/Header/FictionDownloadManager.h"
#include "Classes/Fiction/Header/ReadingFictionModel.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
Ref<UIColor> Rgb(int r, int g, int b, double a = 1) {
  return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, a);
}
Ref<UIColor> Grey(int v, double a = 1) { return Rgb(v, v, v, a); }
CGFloat byPhone(float plus, float other) { return QVLayoutBase::getValuebyIPhone6plus_other(plus, other); }
CGFloat byIdiom(float phone, float pad) { return QVLayoutBase::getValuebyIPhone_iPad(phone, pad); }
Ref<UIFont> font(CGFloat size) { return QVResourceObjects::createFontNamedFzlthWithSize(size); }
const Ref<UIColor>& highlight() {
  static const Ref<UIColor> c = Rgb(235, 156, 64);
  return c;
}

Ref<UILabel> makeLabel(CGFloat size, const Ref<UIColor>& color, NSTextAlignment align) {
  auto l = UILabel::alloc()->initWithFrame(CGRectZero);
  l->setFont(font(size));
  l->setTextColor(color);
  l->setBackgroundColor(UIColor::clearColor());
  l->setTextAlignment(align);
  return l;
}

Ref<UIButton> roundButton(int32_t style, const id& target, const char* action) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setFrame(CGRectMake(0, 0, 215, 40));
  UIButton_QVExtend::makeRoundButtonWithStyle(b, style);
  b->titleLabel()->setFont(font(byPhone(16, 14)));
  b->addTarget_action_forControlEvents(target, SEL(action), UIControlEventTouchUpInside);
  return b;
}

int64_t integerOf(const id& v) {
  if (auto n = as<NSNumber>(v)) return n->longLongValue();
  if (auto s = as<NSString>(v)) return std::strtoll(s->utf8().c_str(), nullptr, 10);
  return 0;
}

// Cut at a UTF-8 character boundary at most max bytes in.
std::string cutUTF8(const std::string& s, size_t max) {
  if (s.size() <= max) return s;
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

}  // namespace

void ReadingFictionPage::registerMethods(NSMethodTable& t) {
  t.add("onBuyClicked:", &ReadingFictionPage::onBuyClicked);
  t.add("onPayOneClicked:", &ReadingFictionPage::onPayOneClicked);
  t.add("onPayBatchClicked:", &ReadingFictionPage::onPayBatchClicked);
  t.add("onBuyFullClicked:", &ReadingFictionPage::onBuyFullClicked);
  t.add("onRechargeClicked:", &ReadingFictionPage::onRechargeClicked);
  t.add("onAutoPayClicked:", &ReadingFictionPage::onAutoPayClicked);
  t.add("onBtnActionClicked:", &ReadingFictionPage::onBtnActionClicked);
}

Ref<ReadingFictionPage> ReadingFictionPage::initWithFrame_chapterIndex(CGRect frame, int64_t chapterIndex) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  chapterIndex_ = chapterIndex;
  balance_ = -1;
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setBackgroundColor(UIColor::clearColor());
  buildViews();
  updateViews();
  observe(FictionChapterDidStartDownloadNotification, &ReadingFictionPage::onFictionDownloadStart);
  observe(FictionChapterDidFailedDownloadNotification, &ReadingFictionPage::onFictionChapterDownloadFailded);
  observe(FictionChapterGetUrlFailedNotification, &ReadingFictionPage::onFictionGetUrlFailed);
  observe(ReadingFictionModelNotificationUpdated, &ReadingFictionPage::onFictionModelUpdated);
  observe(kReadingUserBalanceChangedNotification, &ReadingFictionPage::onBalanceUpdated);
  observe(nsstr(kReadingViewChangeIndexNotification), &ReadingFictionPage::didReadingIndexChange);
  observe(nsstr(kReadingPayChangedNotification), &ReadingFictionPage::didFictionPayChangeded);
  observe(FictionPurchasedFinishNotification, &ReadingFictionPage::didFictionPayFinished);
  observe(kReadingAutoPayDownloadChapterSettingChanged, &ReadingFictionPage::didAutopayDownloadSettingChanged);
  return std::static_pointer_cast<ReadingFictionPage>(self());
}

ReadingFictionPage::~ReadingFictionPage() {
  for (auto& o : observers_) NSNotificationCenter::defaultCenter()->removeObserver(o);
  if (previewRequest_) previewRequest_->clearDelegatesAndCancel();
  delegate_.reset();
  datasource_.reset();
}

void ReadingFictionPage::observe(const Ref<NSString>& name,
                                 void (ReadingFictionPage::*handler)(const Ref<NSNotification>&)) {
  Weak<ReadingFictionPage> weak = std::static_pointer_cast<ReadingFictionPage>(self());
  observers_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      name, nullptr, nullptr, [weak, handler](const Ref<NSNotification>& n) {
        if (auto me = weak.lock()) ((*me).*handler)(n);
      }));
}

void ReadingFictionPage::buildViews() {
  const id me = self();
  previewView_ = UIView::alloc()->initWithFrame(CGRectZero);
  bookTitle_ = makeLabel(byPhone(14, 12), Grey(153), NSTextAlignmentLeft);
  bookTitle_->setHidden(QVLayoutBase::isPadIdiom());
  chapterTitle_ = makeLabel(byPhone(20, 18), Grey(51), NSTextAlignmentLeft);
  chapterTitle_->setNumberOfLines(2);
  contentLable_ = makeLabel(byPhone(16, 14), Grey(102), NSTextAlignmentLeft);
  contentLable_->setNumberOfLines(0);
  contentLable_->setLineBreakMode(NSLineBreakByTruncatingTail);
  previewView_->addSubview(bookTitle_);
  previewView_->addSubview(chapterTitle_);
  previewView_->addSubview(contentLable_);
  addSubview(previewView_);
  separator_ = UIView::alloc()->initWithFrame(CGRectZero);
  separator_->setBackgroundColor(Grey(204));
  addSubview(separator_);

  container_ = UIView::alloc()->initWithFrame(CGRectZero);
  container_->setBackgroundColor(UIColor::clearColor());
  addSubview(container_);
  viewPriceAndBalance_ = UIView::alloc()->initWithFrame(CGRectZero);
  labelNeedBuy_ = makeLabel(byPhone(18, 16), Grey(51), NSTextAlignmentCenter);
  labelPrice_ = makeLabel(byPhone(16, 14), Grey(102), NSTextAlignmentCenter);
  viewPriceAndBalance_->addSubview(labelNeedBuy_);
  viewPriceAndBalance_->addSubview(labelPrice_);
  container_->addSubview(viewPriceAndBalance_);

  labelOther_ = makeLabel(byPhone(16, 14), Grey(102), NSTextAlignmentCenter);
  labelOther_->setNumberOfLines(0);
  labelOther_->setHidden(true);
  container_->addSubview(labelOther_);
  btnOther_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnOther_->titleLabel()->setFont(font(byPhone(16, 14)));
  btnOther_->setTitleColor_forState(Rgb(114, 173, 216), UIControlStateNormal);
  btnOther_->addGestureRecognizer(UITapGestureRecognizer::alloc()->initWithTarget_action(me, SEL("onBtnActionClicked:")));
  btnOther_->setHidden(true);
  container_->addSubview(btnOther_);

  viewSpecial_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 215, 95));
  btnPayFull_ = roundButton(3, me, "onBuyFullClicked:");
  btnPayOne_ = roundButton(2, me, "onPayOneClicked:");
  btnPayOne_->setFrame(CGRectMake(0, 55, 215, 40));
  viewSpecial_->addSubview(btnPayFull_);
  viewSpecial_->addSubview(btnPayOne_);
  container_->addSubview(viewSpecial_);

  viewAutoPay_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 215, 95));
  btnPayChapter_ = roundButton(3, me, "onBuyClicked:");
  btnPayChapter_->setTitle_forState(L("READING_FICTION_NEED_BUY_BUTTON_TITLE"), UIControlStateNormal);
  viewAutoPay_->addSubview(btnPayChapter_);
  // The batch link: underlined text, the brackets in a lighter face.
  btnPayBatch_ = UIButton::buttonWithType(UIButtonTypeCustom);
  {
    const CGFloat size = std::floor(byPhone(16, 14));
    auto title = L("READING_FICTION_NEED_BUY_PAY_BATCH");
    auto text = NSMutableAttributedString::alloc()->initWithString(title);
    const NSRange all = NSMakeRange(0, title->length());
    text->addAttribute_value_range(NSFontAttributeName, font(size), all);
    for (const char* bracket : {"（", "）"}) {
      const NSRange r = title->rangeOfString(nsstr(bracket));
      if (r.location != NSNotFound)
        text->addAttribute_value_range(NSFontAttributeName,
                                       QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(size), r);
    }
    text->addAttribute_value_range(NSForegroundColorAttributeName, Rgb(114, 173, 216), all);
    text->addAttribute_value_range(NSUnderlineStyleAttributeName, NSNumber::numberWithInteger(NSUnderlineStyleSingle), all);
    btnPayBatch_->setAttributedTitle_forState(text, UIControlStateNormal);
    auto probe = makeLabel(size, Grey(0), NSTextAlignmentLeft);
    probe->setText(title);
    const CGFloat w = std::ceil(UILabel_QVExtend::getTextWidth(probe) + 5);
    btnPayBatch_->setFrame(CGRectMake((215 - w) / 2, 55, w, 40));
  }
  btnPayBatch_->addTarget_action_forControlEvents(me, SEL("onPayBatchClicked:"), UIControlEventTouchUpInside);
  viewAutoPay_->addSubview(btnPayBatch_);
  container_->addSubview(viewAutoPay_);

  btnAutoPay_ = UIButton::buttonWithType(UIButtonTypeCustom);
  auto normal = UIImage::imageNamed("v3_checkbox_normal"_ns);
  btnAutoPay_->setImage_forState(normal, UIControlStateNormal);
  btnAutoPay_->setImage_forState(UIImage::imageNamed("v3_checkbox_selected"_ns), UIControlStateSelected);
  btnAutoPay_->setTitle_forState(L("READING_FICTION_NEED_BUY_AUTO_PAY"), UIControlStateNormal);
  btnAutoPay_->titleLabel()->setFont(font(byPhone(16, 14)));
  btnAutoPay_->setTitleColor_forState(Grey(170), UIControlStateNormal);
  btnAutoPay_->setImageEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 15));
  btnAutoPay_->setContentEdgeInsets(UIEdgeInsetsMake(0, 0, 0, normal ? std::round(normal->size().width / 2) : 0));
  btnAutoPay_->addTarget_action_forControlEvents(me, SEL("onAutoPayClicked:"), UIControlEventTouchUpInside);
  auto settings = AccountManager::sharedManager()->fictionAutoPaySetting();
  btnAutoPay_->setSelected(settings && settings->defaultAutoPay());
  container_->addSubview(btnAutoPay_);

  btnRecharge_ = roundButton(3, me, "onRechargeClicked:");
  btnRecharge_->setTitle_forState(L("READING_FICTION_NEED_RECHARGE_BUTTON_TITLE"), UIControlStateNormal);
  btnRecharge_->setHidden(true);
  container_->addSubview(btnRecharge_);
}

void ReadingFictionPage::updateViews() {
  auto settings = AccountManager::sharedManager()->userSetting();
  const bool deep = settings && settings->isDeepColorTheme();
  chapterTitle_->setTextColor(deep ? UIColor::colorWithWhite_alpha(1, 0.8) : Grey(51));
  labelOther_->setTextColor(deep ? UIColor::colorWithWhite_alpha(1, 0.6) : Grey(102));
  labelPrice_->setTextColor(deep ? UIColor::colorWithWhite_alpha(1, 0.6) : Grey(102));
}

// Frames follow what is shown: the preview on top, then the visible parts
// of the lower block stacked from its top.
void ReadingFictionPage::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  const CGFloat ph = std::floor(H * 0.45);
  previewView_->setFrame(CGRectMake(0, 0, W, ph));
  const CGFloat left = byIdiom(25, 45), w = std::max<CGFloat>(0, W - left - 25);
  auto fit = [w](const Ref<UILabel>& l) {
    return std::ceil(l->sizeThatFits(CGSizeMake(w, 1e6)).height);
  };
  CGFloat y = byIdiom(27, 60);
  const CGFloat bh = std::ceil(bookTitle_->font()->lineHeight());
  bookTitle_->setFrame(CGRectMake(left, y, w, bh));
  y += bh + 35;
  const CGFloat ch = std::min<CGFloat>(fit(chapterTitle_), std::ceil(chapterTitle_->font()->lineHeight() * 2) + 2);
  chapterTitle_->setFrame(CGRectMake(left, y, w, ch));
  y += ch + 25;
  contentLable_->setFrame(CGRectMake(left, y, w, std::max<CGFloat>(0, std::min(fit(contentLable_), ph - 50 - y))));
  separator_->setFrame(CGRectMake(0, ph - 0.5, W, 0.5));
  separator_->setHidden(previewView_->isHidden());

  const CGFloat top = ph + byIdiom(55, 65);
  container_->setFrame(CGRectMake(0, top, W, std::max<CGFloat>(0, H - 10 - top)));
  CGFloat cy = 0;
  auto centre = [W](const Ref<UIView>& v, CGFloat at) {
    CGRect f = v->frame();
    v->setFrame(CGRectMake(std::floor((W - f.size.width) / 2), at, f.size.width, f.size.height));
    return at + f.size.height;
  };
  if (!viewPriceAndBalance_->isHidden()) {
    const CGFloat nh = std::ceil(labelNeedBuy_->font()->lineHeight()), lh = std::ceil(labelPrice_->font()->lineHeight());
    labelNeedBuy_->setFrame(CGRectMake(0, 0, W, nh));
    labelPrice_->setFrame(CGRectMake(0, nh + 15, W, lh));
    viewPriceAndBalance_->setFrame(CGRectMake(0, cy, W, nh + 15 + lh));
    cy += nh + 15 + lh + 25;
  }
  if (!labelOther_->isHidden()) {
    const CGFloat oh = std::ceil(labelOther_->sizeThatFits(CGSizeMake(W - 50, 1e6)).height);
    labelOther_->setFrame(CGRectMake(25, cy, W - 50, oh));
    cy += oh + 15;
  }
  if (!btnOther_->isHidden()) {
    btnOther_->setFrame(CGRectMake(0, 0, std::min<CGFloat>(W, 215), 40));
    cy = centre(btnOther_, cy) + 15;
  }
  if (!viewSpecial_->isHidden()) cy = centre(viewSpecial_, cy);
  if (!viewAutoPay_->isHidden()) cy = centre(viewAutoPay_, cy);
  if (!btnAutoPay_->isHidden()) {
    btnAutoPay_->setFrame(CGRectMake(0, cy + 20, W, 30));
    cy += 50;
  }
  if (!btnRecharge_->isHidden()) centre(btnRecharge_, cy);
}

Ref<NSString> ReadingFictionPage::fictionID() {
  auto ds = datasource();
  return ds ? ds->fictionBookID(std::static_pointer_cast<ReadingFictionPage>(self())) : nullptr;
}

Ref<NSString> ReadingFictionPage::chapterID() {
  auto ds = datasource();
  return ds ? ds->readingFictionPage_fictionChapterIDByIndex(std::static_pointer_cast<ReadingFictionPage>(self()),
                                                             chapterIndex_)
            : nullptr;
}

bool ReadingFictionPage::checkAndShowNetworkError() {
  if (QVUtility::isConnectToNetwork()) return false;
  showOtherViews("READING_FICTION_CHECK_NETWORK_INFO", "READING_FICTION_CHECK_NETWORK_BUTTON_TITLE");
  return true;
}

void ReadingFictionPage::hideAll() {
  for (const Ref<UIView>& v : {Ref<UIView>(btnRecharge_), viewPriceAndBalance_, previewView_, Ref<UIView>(btnAutoPay_),
                               viewAutoPay_, viewSpecial_, Ref<UIView>(labelOther_), Ref<UIView>(btnOther_)})
    v->setHidden(true);
  setNeedsLayout();
}

void ReadingFictionPage::showLabelOther(const char* key) {
  hideAll();
  labelOther_->setText(L(key));
  labelOther_->setHidden(false);
}

void ReadingFictionPage::showOtherViews(const char* info, const char* button) {
  showLabelOther(info);
  btnOther_->setTitle_forState(L(button), UIControlStateNormal);
  btnOther_->setHidden(false);
}

void ReadingFictionPage::showDownloadStartViews() { showLabelOther("READING_FICTION_DOWNLOADING_INFO"); }

void ReadingFictionPage::showDownloadFailedViews() {
  if (checkAndShowNetworkError()) return;
  showOtherViews("READING_FICTION_CHECK_DOWNLOAD_FAILED_INFO", "READING_FICTION_CHECK_DOWNLOAD_FAILED_BUTTON_TITLE");
}

void ReadingFictionPage::updateStatus() {
  auto ds = datasource();
  if (!ds) return;
  auto me = std::static_pointer_cast<ReadingFictionPage>(self());
  chapterTitle_->setText(ds->readingFictionPage_fictionChapterNameByIndex(me, chapterIndex_));
  bookTitle_->setText(ds->fictionBooName(me));
  if (checkAndShowNetworkError()) return;
  const int32_t status = ds->readingFictionPage_fictionStatusByIndex(me, chapterIndex_);
  if (status > kReadingFictionPageOutdated || status < 0) return;
  if (status == 0 || status == kReadingFictionPageOnLocal) {
    hideAll();
    return;
  }
  if (status == kReadingFictionPageDownloading) return showLabelOther("READING_FICTION_DOWNLOADING_INFO");
  if (status == kReadingFictionPageOutdated) return showLabelOther("READING_FICTION_CHAPTER_DIRTY_INFO");

  btnRecharge_->setHidden(true);
  labelOther_->setHidden(true);
  btnOther_->setHidden(true);
  viewPriceAndBalance_->setHidden(false);
  previewView_->setHidden(false);
  auto settings = AccountManager::sharedManager()->fictionAutoPaySetting();
  const bool autoPay = settings && settings->fictionIsAutoPay(fictionID());
  const int64_t price = ds->readingFictionPage_fictionPriceByIndex(me, chapterIndex_);
  const int64_t special = ds->specialPriceInReadingFictionPage(me);
  viewSpecial_->setHidden(autoPay || special <= 0);
  viewAutoPay_->setHidden(autoPay || special > 0);
  btnAutoPay_->setHidden(autoPay);
  if (!contentLable_->text() || contentLable_->text()->length() == 0) featchPreviewInfo();
  if (balance_ < 0) balance_ = ds->balanceInReadingFictionPage(me);
  auto priceLine = [&] {
    makePriceLable(NSString::stringWithFormat(L("READING_FICTION_NEED_BUY_PRICE"), static_cast<double>(price) / 100.0,
                                              std::max(static_cast<double>(balance_) / 100.0, 0.0)));
  };
  if (autoPay) {
    if (balance_ < price) {
      labelNeedBuy_->setText(L("READING_FICTION_AUTO_PAY_NOMONEY_INFO"));
      btnRecharge_->setHidden(false);
    } else {
      labelNeedBuy_->setText(L(ds->readingFictionPage_fictionChapterNeedAutoPay(me, chapterIndex_)
                                   ? "READING_FICTION_AUTO_PAY_INFO"
                                   : "READING_FICTION_NEED_AUTO_PAY_INFO"));
    }
    priceLine();
  } else if (special <= 0) {
    btnPayChapter_->setTitle_forState(
        L(balance_ < price ? "READING_FICTION_NEED_RECHARGE_BUTTON_TITLE" : "READING_FICTION_NEED_BUY_BUTTON_TITLE"),
        UIControlStateNormal);
    labelNeedBuy_->setText(L("READING_FICTION_NEED_BUY_CHAPTER_INFO"));
    priceLine();
  } else {
    btnPayFull_->setTitle_forState(
        balance_ < special ? L("READING_FICTION_NEED_RECHARGE_BUTTON_TITLE")
                           : NSString::stringWithFormat(nsstr("%.2f 阅豆%@"), static_cast<double>(special) / 100.0,
                                                        L("READING_FICTION_NEED_BUY_FULL_BUTTON_TITLE")),
        UIControlStateNormal);
    labelNeedBuy_->setText(L("READING_FICTION_NEED_BUY_FULL_INFO"));
    auto text = NSString::stringWithFormat(L("READING_FICTION_NEED_BUY_PRICE_SPECIAL"), static_cast<double>(special) / 100.0);
    makePriceLable_range(text, specialPriceRange(text));
    btnPayOne_->setTitle_forState(
        NSString::stringWithFormat(L("READING_FICTION_NEED_BUY_PAY_ONE_CHAPTER"), static_cast<double>(price) / 100.0),
        UIControlStateNormal);
  }
  setNeedsLayout();
}

std::vector<NSRange> ReadingFictionPage::priceRanges(const Ref<NSString>& text) {
  std::vector<NSRange> out;
  if (!text) return out;
  const auto colon = nsstr("："), currency = nsstr("阅豆");
  const NSUInteger n = text->length();
  NSUInteger start = 0;
  while (start < n) {
    const NSRange c = text->rangeOfString_options_range(colon, 0, NSMakeRange(start, n - start));
    const NSRange m = text->rangeOfString_options_range(currency, 0, NSMakeRange(start, n - start));
    if (c.location == NSNotFound || m.location == NSNotFound) break;
    const NSUInteger end = m.location + m.length;
    // A currency word before its colon highlights nothing; the search goes on after it.
    if (c.location < m.location) out.push_back(NSMakeRange(c.location + 1, end - c.location - 1));
    start = end;
  }
  return out;
}

NSRange ReadingFictionPage::specialPriceRange(const Ref<NSString>& text) {
  constexpr NSUInteger kStart = 13;
  if (!text || text->length() <= kStart) return NSMakeRange(NSNotFound, 0);
  const NSRange m = text->rangeOfString(nsstr("阅豆"));
  if (m.location == NSNotFound || m.location + m.length <= kStart) return NSMakeRange(NSNotFound, 0);
  // Up to and including the currency word, never past the text's end.
  const NSUInteger end = std::min<NSUInteger>(m.location + m.length, text->length());
  return NSMakeRange(kStart, end - kStart);
}

void ReadingFictionPage::makePriceLable(const Ref<NSString>& text) {
  auto s = NSMutableAttributedString::alloc()->initWithString(text ? text : ""_ns);
  for (const NSRange& r : priceRanges(text))
    s->addAttribute_value_range(NSForegroundColorAttributeName, highlight(), r);
  labelPrice_->setAttributedText(s);
}

void ReadingFictionPage::makePriceLable_range(const Ref<NSString>& text, NSRange range) {
  auto s = NSMutableAttributedString::alloc()->initWithString(text ? text : ""_ns);
  if (range.location != NSNotFound && range.length > 0)
    s->addAttribute_value_range(NSForegroundColorAttributeName, highlight(), range);
  labelPrice_->setAttributedText(s);
}

Ref<NSString> ReadingFictionPage::previewFromAnswer(const Ref<NSData>& body) {
  if (!body || body->length() > kPreviewAnswerMaxBytes) return nullptr;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  auto list = answer ? answer->objectForKeyAs<NSArray>("data"_ns) : nullptr;
  if (!list || list->count() == 0) return nullptr;
  auto first = as<NSDictionary>(list->objectAtIndex(0));
  auto preview = first ? first->objectForKeyAs<NSString>("preview"_ns) : nullptr;
  if (!preview || preview->length() == 0) return nullptr;
  const std::string text = preview->utf8();
  return text.size() <= kPreviewMaxBytes ? preview : NSString::fromUTF8(cutUTF8(text, kPreviewMaxBytes));
}

void ReadingFictionPage::featchPreviewInfo() {
  auto fiction = fictionID(), chapter = chapterID();
  auto root = QVServerURL::sharedInstance()->ficationRoot();
  if (!root || !fiction || !chapter || previewRequest_) return;
  // Ids go in as query values, escaped, so none can add a field.
  auto link = root->utf8() + "/preview?fiction_id=" + NSString_QvExtend::qvUnreservedEscaped(fiction) +
              "&chapter_id=" + NSString_QvExtend::qvUnreservedEscaped(chapter);
  auto url = NSURL::URLWithString(NSString::fromUTF8(link));
  if (!url) return;
  auto request = HTTPRequest::requestWithURL(url);
  request->setNumberOfTimesToRetryOnTimeout(2);
  HTTPRequest_QVExtend::appendUserInfo(request);
  ++previewRequests_;
  auto me = std::static_pointer_cast<ReadingFictionPage>(self());
  Weak<HTTPRequest> weakRequest = request;
  request->setCompletionBlock([me, weakRequest] {
    auto r = weakRequest.lock();
    me->previewRequest_ = nullptr;
    auto preview = r && r->responseStatusCode() == 200 ? previewFromAnswer(r->responseData()) : nullptr;
    if (!preview) return;
    const CGFloat size = me->contentLable_->font()->pointSize();
    auto style = NSMutableParagraphStyle::alloc()->init();
    style->setFirstLineHeadIndent(2 * size);
    style->setLineSpacing(8);
    style->setParagraphSpacing(10);
    // Lines wrap; the label cuts the last one that fits at its tail.
    style->setLineBreakMode(NSLineBreakByWordWrapping);
    auto text = NSMutableAttributedString::alloc()->initWithString(preview);
    const NSRange all = NSMakeRange(0, preview->length());
    text->addAttribute_value_range(NSParagraphStyleAttributeName, style, all);
    text->addAttribute_value_range(NSFontAttributeName, me->contentLable_->font(), all);
    text->addAttribute_value_range(NSForegroundColorAttributeName, me->contentLable_->textColor(), all);
    me->contentLable_->setAttributedText(text);
    me->setNeedsLayout();
  });
  request->setFailedBlock([me] { me->previewRequest_ = nullptr; });
  previewRequest_ = request;
  request->startAsynchronous();
}

void ReadingFictionPage::onBuyClicked(const id&) {
  if (checkAndShowNetworkError()) return;
  auto ds = datasource();
  auto d = delegate();
  if (!ds || !d) return;
  auto me = std::static_pointer_cast<ReadingFictionPage>(self());
  d->readingFictionPage_buyChapterWithPrice_autoPayNextStatus_defaultUserConform(
      me, ds->readingFictionPage_fictionPriceByIndex(me, chapterIndex_), btnAutoPay_->isSelected() ? 1 : 2, true);
}

void ReadingFictionPage::onPayOneClicked(const id& sender) { onBuyClicked(sender); }

void ReadingFictionPage::onPayBatchClicked(const id&) {
  if (checkAndShowNetworkError()) return;
  if (auto d = delegate()) d->fictionGotoBuy(std::static_pointer_cast<ReadingFictionPage>(self()));
}

void ReadingFictionPage::onBuyFullClicked(const id&) {
  if (checkAndShowNetworkError()) return;
  auto ds = datasource();
  auto d = delegate();
  if (!ds || !d) return;
  auto me = std::static_pointer_cast<ReadingFictionPage>(self());
  d->readingFictionPage_gotoBuyFullFiction(me, ds->specialPriceInReadingFictionPage(me));
}

void ReadingFictionPage::onRechargeClicked(const id&) {
  if (checkAndShowNetworkError()) return;
  auto ds = datasource();
  auto d = delegate();
  if (!ds || !d) return;
  auto me = std::static_pointer_cast<ReadingFictionPage>(self());
  const int64_t special = ds->specialPriceInReadingFictionPage(me);
  if (special > 0)
    d->readingFictionPage_rechargeFullFiction(me, special);
  else
    d->readingFictionPage_rechargeChapterPrice(me, ds->readingFictionPage_fictionPriceByIndex(me, chapterIndex_));
}

void ReadingFictionPage::onAutoPayClicked(const id&) {
  const bool on = !btnAutoPay_->isSelected();
  if (auto settings = AccountManager::sharedManager()->fictionAutoPaySetting()) settings->setDefaultAutoPay(on);
  btnAutoPay_->setSelected(on);
}

void ReadingFictionPage::onBtnActionClicked(const id& sender) {
  if (checkAndShowNetworkError()) return;
  auto ds = datasource();
  if (!ds) return;
  auto me = std::static_pointer_cast<ReadingFictionPage>(self());
  const int32_t status = ds->readingFictionPage_fictionStatusByIndex(me, chapterIndex_);
  if (status == kReadingFictionPageNeedBuy) {
    showDownloadStartViews();
    const int64_t price = ds->readingFictionPage_fictionPriceByIndex(me, chapterIndex_);
    if (balance_ < price) {
      if (balance_ < 0)
        updateStatus();
      else
        onRechargeClicked(sender);
      return;
    }
    auto settings = AccountManager::sharedManager()->fictionAutoPaySetting();
    if (settings && settings->fictionIsAutoPay(fictionID())) {
      if (auto d = delegate()) d->readingFictionPage_autoPayChapterWithPrice(me, price);
    } else {
      onBuyClicked(sender);
    }
  } else if (status == kReadingFictionPageDownloading) {
    showDownloadStartViews();
    if (auto d = delegate()) d->fictionGotoDownload(me);
  }
}

bool ReadingFictionPage::isMyChapter(const Ref<NSString>& fiction, const Ref<NSString>& chapter) {
  auto mine = fictionID(), myChapter = chapterID();
  return fiction && chapter && mine && myChapter && NSString_QvExtend::isEqualToStringNoCase(fiction, mine) &&
         NSString_QvExtend::isEqualToStringNoCase(chapter, myChapter);
}

void ReadingFictionPage::onFictionDownloadStart(const Ref<NSNotification>& n) {
  auto info = n->userInfo() ? as<FictionChapterDownloadInfo>(n->userInfo()->objectForKey("DownloadInfo"_ns)) : nullptr;
  if (info && isMyChapter(info->fictionId(), info->chapterId())) showDownloadStartViews();
}

void ReadingFictionPage::onFictionChapterDownloadFailded(const Ref<NSNotification>& n) {
  auto info = n->userInfo() ? as<FictionChapterDownloadInfo>(n->userInfo()->objectForKey("DownloadInfo"_ns)) : nullptr;
  if (info && isMyChapter(info->fictionId(), info->chapterId())) showDownloadFailedViews();
}

void ReadingFictionPage::onFictionGetUrlFailed(const Ref<NSNotification>& n) {
  auto info = n->userInfo();
  if (info && isMyChapter(info->objectForKeyAs<NSString>("fiction_id"_ns), info->objectForKeyAs<NSString>("chapter_id"_ns)))
    showDownloadFailedViews();
}

void ReadingFictionPage::onFictionModelUpdated(const Ref<NSNotification>& n) {
  auto fiction = n->userInfo() ? n->userInfo()->objectForKeyAs<NSString>("fictionId"_ns) : nullptr;
  auto mine = fictionID();
  if (fiction && mine && NSString_QvExtend::isEqualToStringNoCase(fiction, mine)) updateStatus();
}

void ReadingFictionPage::onBalanceUpdated(const Ref<NSNotification>& n) {
  const int64_t balance = n->userInfo() ? integerOf(n->userInfo()->objectForKey("balance"_ns)) : 0;
  if (balance == balance_) return;
  balance_ = balance;
  updateStatus();
}

void ReadingFictionPage::didReadingIndexChange(const Ref<NSNotification>&) { updateStatus(); }

void ReadingFictionPage::didFictionPayChangeded(const Ref<NSNotification>&) { updateStatus(); }

void ReadingFictionPage::didFictionPayFinished(const Ref<NSNotification>&) {
  auto hub = AccountManager::sharedManager();
  auto settings = hub->fictionAutoPaySetting();
  if (btnAutoPay_->isSelected() && settings && settings->defaultAutoPay()) {
    auto fiction = fictionID();
    auto book = hub->bookManager() && fiction ? hub->bookManager()->getBookInfoByBookID(fiction) : nullptr;
    auto title = book && book->title() ? book->title() : ""_ns;
    if (fiction) settings->addFiction_fictionTitle(fiction, title);
  }
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      kReadingUserBalanceChangedNotification, self(), NSDictionary::of({{"balance"_ns, NSNumber::numberWithInteger(-1)}}));
}

void ReadingFictionPage::didAutopayDownloadSettingChanged(const Ref<NSNotification>& n) {
  auto on = as<NSNumber>(n->object());
  btnAutoPay_->setSelected(on && on->boolValue());
}
