#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Reader/View/Header/ReadingPanel.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSCalendar.h"
#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {
double textSize() { return QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad_ipadMini(12, 12, 14, 14, 16); }
bool pad() { return QVLayoutBase::isPadIdiom(); }
double roundAway(double v) { return std::round(v); }
Ref<UserSettings> settings() {
  auto m = AccountManager::sharedManager();
  return m ? m->userSetting() : nullptr;
}
// Panels that switched battery monitoring on; it goes off with the last.
int& batteryUsers() {
  static int n = 0;
  return n;
}
Ref<UILabel> label(CGRect frame, NSTextAlignment align, const Ref<UIFont>& font, const Ref<UIColor>& colour) {
  auto l = UILabel::new_()->initWithFrame(frame);
  l->setBackgroundColor(UIColor::clearColor());
  l->setTextAlignment(align);
  l->setFont(font);
  l->setTextColor(colour);
  return l;
}
Ref<UIImage> image(const char* name) { return UIImage::imageNamed(NSString::stringWithUTF8String(name)); }
}  // namespace

Ref<UIColor> ReadingPanel::labelTextColor() const {
  auto res = QVResourceObjects::shareObject();
  auto us = settings();
  return us && us->isDeepColorTheme() ? res->textColor_Night() : res->textColor();
}

void ReadingPanel::makeTextViews() {
  if (textView_) return;
  auto res = QVResourceObjects::shareObject();
  CGSize size = bounds().size;
  double W = size.width, H = size.height, F = textSize(), h = F + 4;
  UIEdgeInsets bottom = res->currentReadingBottomBarEdgeInsets(), top = res->currentReadingTopBarEdgeInsets();
  double L = bottom.left, B = bottom.bottom, R = bottom.right, T = top.top, Lt = top.left, Rt = top.right;
  auto colour = labelTextColor();
  auto numbers = QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(F);
  auto titles = QVResourceObjects::createFontNamedFzlthWithSize(F);
  textView_ = UIView::new_()->initWithFrame(bounds());
  textView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  textView_->setBackgroundColor(UIColor::clearColor());
  textView_->setUserInteractionEnabled(false);
  addSubview(textView_);
  double half = roundAway(W / 2);
  leftPageNumberLabel_ = label({{L, H - B - h}, {half - L - R, h}}, NSTextAlignmentCenter, numbers, colour);
  leftPageNumberLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  rightPageNumberLabel_ = label({{R + half, H - B - h}, {half - R - L, h}}, NSTextAlignmentRight, numbers, colour);
  rightPageNumberLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  timeTipLabel_ = label({{L + 30, H - B - h}, {80, h}}, NSTextAlignmentLeft, numbers, colour);
  timeTipLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                     UIViewAutoresizingFlexibleTopMargin);
  batteryView_ = QVBatteryView::alloc()->initWithFrame({{L, H - B - h + roundAway((h - 10 + 1) / 2)}, {25, 10}});
  size_t n = std::max<size_t>(1, pages_.size());
  if (pad()) {
    double kb = n == 1 ? 0.4 : 0.5, kc = n == 1 ? 0.6 : 0.5;
    bookNameLabel_ = label({{Lt, T}, {W * kb - 2 * Lt, h}}, NSTextAlignmentLeft, titles, colour);
    double w = W * kc - 2 * Rt;
    chapterNameLabel_ = label({{W - Rt - w, T}, {w, h}}, NSTextAlignmentRight, titles, colour);
  } else {
    bookNameLabel_ = label({{Lt, T}, {W - Lt - Rt, h}}, NSTextAlignmentLeft, titles, colour);
    chapterNameLabel_ = label({{Lt, T}, {W - Lt - Rt, h}}, NSTextAlignmentLeft, titles, colour);
  }
  bookNameLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  chapterNameLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  for (auto& v : std::vector<Ref<UIView>>{bookNameLabel_, chapterNameLabel_, leftPageNumberLabel_, rightPageNumberLabel_,
                                          timeTipLabel_, batteryView_})
    textView_->addSubview(v);
  auto device = UIDevice::currentDevice();
  device->setBatteryMonitoringEnabled(true);
  ++batteryUsers();
  observesBattery_ = true;
  device->addObserver_forKeyPath_options_context(self(), "batteryLevel"_ns, 0, nullptr);
  updateBatteryView();
  updateDate();
}

ReadingPanel::~ReadingPanel() {
  if (pageScroll_) pageScroll_->setDelegate({});
  if (observesBattery_) {
    // The centre's observer entry is weak; only the switch is counted.
    if (--batteryUsers() <= 0) {
      batteryUsers() = 0;
      UIDevice::currentDevice()->setBatteryMonitoringEnabled(false);
    }
  }
}

void ReadingPanel::observeValueForKeyPath_ofObject_change_context(const Ref<NSString>& keyPath, const id& object,
                                                                  const Ref<NSDictionary>&, void*) {
  if (object != UIDevice::currentDevice() || !keyPath || keyPath->utf8() != "batteryLevel") return;
  if (showBatteryAndData() && (!syncStatusView_ || syncStatusView_->alpha() == 0)) {
    updateBatteryView();
    updateDate();
  }
}

void ReadingPanel::adjustTitleLabelSize() {
  if (!pad() || pages_.size() != 1 || !bookNameLabel_) return;
  auto res = QVResourceObjects::shareObject();
  UIEdgeInsets top = res->currentReadingTopBarEdgeInsets();
  double W = bounds().size.width, Lt = top.left, Rt = top.right, T = top.top;
  double h = bookNameLabel_->frame().size.height;
  double A = W - Lt - Rt;
  double b = bookNameLabel_->text() ? bookNameLabel_->sizeThatFits(CGSize{1e6, h}).width : 0;
  b = std::min(0.7 * A - Lt, std::max(0.2 * A, b));
  b = std::trunc(b) + 1;
  bookNameLabel_->setFrame({{Lt, T}, {b, h}});
  double c = A - b - 20;
  chapterNameLabel_->setFrame({{W - c - Rt, T}, {c, h}});
}

void ReadingPanel::upDatePanelIsLeft(bool isLeft) {
  makeTextViews();
  CGRect r = rightPageNumberLabel_->frame();
  r.origin.x = bounds().size.width / 2;
  rightPageNumberLabel_->setFrame(r);
  rightPageNumberLabel_->setTextAlignment(NSTextAlignmentCenter);
  if (isLeft) {
    layoutPageSpine();
    bookNameLabel_->setHidden(false);
    chapterNameLabel_->setHidden(true);
  } else {
    bookNameLabel_->setHidden(true);
    chapterNameLabel_->setHidden(false);
    batteryView_->setHidden(true);
    timeTipLabel_->setHidden(true);
  }
}

void ReadingPanel::createMiddleView() {
  if (!reflow() || middleView_) return;
  static Ref<UIImage> spine = QVResourceObjects::imageForName("reading_mid_line2"_ns);
  middleView_ = UIImageView::new_()->initWithFrame({{0, 0}, {50, bounds().size.height}});
  middleView_->setContentMode(UIViewContentModeCenter);
  middleView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                   UIViewAutoresizingFlexibleHeight);
  auto us = settings();
  if (!(us && us->readingTheme() == 1)) middleView_->setImage(spine);
}

void ReadingPanel::layoutMiddleView() {
  if (!middleView_) return;
  if (pages_.size() < 2) {
    middleView_->removeFromSuperview();
    return;
  }
  if (middleView_->superview())
    bringSubviewToFront(middleView_);
  else
    addSubview(middleView_);
  CGRect f = middleView_->frame();
  f.origin.x = bounds().size.width / 2 - 25;
  middleView_->setFrame(f);
}

void ReadingPanel::layoutPageSpine() {
  createMiddleView();
  if (!middleView_) return;
  if (middleView_->superview())
    bringSubviewToFront(middleView_);
  else
    addSubview(middleView_);
  CGRect f = middleView_->frame();
  double scale = UIScreen::mainScreen()->scale();
  f.origin.x = bounds().size.width - 25 - 1 / scale;
  middleView_->setFrame(f);
}

bool ReadingPanel::showBatteryAndData() const {
  auto d = delegate();
  if (!d) return false;
  auto page = pages_.size() == 2 ? leftPage() : rightPage();
  return d->isShowBatteryAndDate(page);
}

void ReadingPanel::updateBatteryLevel() {
  if (showBatteryAndData()) updateBatteryView();
}

void ReadingPanel::updateBatteryView() {
  if (!batteryView_) return;
  auto device = UIDevice::currentDevice();
  batteryView_->updateBatteryWithLevel_state_color_alpha(device->batteryLevel(), device->batteryState(),
                                                          labelTextColor(), 1);
}

void ReadingPanel::updateDate() {
  if (!timeTipLabel_ || !showBatteryAndData()) return;
  timeTipLabel_->setText(NSDateFormatter::localizedStringFromDate_dateStyle_timeStyle(
      NSDate::date(), NSDateFormatterNoStyle, NSDateFormatterShortStyle));
}

void ReadingPanel::updateBatteryAndDateAlpha() {
  double a = showBatteryAndData() ? 1 : 0;
  if (batteryView_) batteryView_->setAlpha(a);
  if (timeTipLabel_) timeTipLabel_->setAlpha(a);
}

void ReadingPanel::startSyncAnimation() {
  if (continuous()) return;
  if (!syncStatusView_) {
    auto icon = image("icon_syn");
    CGSize is = icon ? icon->size() : CGSize{16, 16};
    auto res = QVResourceObjects::shareObject();
    UIEdgeInsets bottom = res->currentReadingBottomBarEdgeInsets();
    syncStatusView_ = UIImageView::new_()->initWithFrame(
        {{bottom.left, bounds().size.height - bottom.bottom - is.height}, is});
    syncStatusView_->setImage(icon);
    syncStatusView_->setContentMode(UIViewContentModeTopLeft);
    syncStatusView_->setAlpha(0);
    syncStatusView_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin);
    addSubview(syncStatusView_);
  }
  if (syncStatusView_->alpha() == 1) return;
  syncStatusView_->setAlpha(1);
  if (leftPageNumberLabel_) leftPageNumberLabel_->setAlpha(0);
  if (batteryView_) batteryView_->setAlpha(0);
  if (timeTipLabel_) timeTipLabel_->setAlpha(0);
  auto icon = syncStatusView_;
  UIView::animateWithDuration_delay_options_animations_completion(
      1, 0, UIViewAnimationOptionCurveLinear | UIViewAnimationOptionRepeat,
      [icon]() { icon->setTransform(CGAffineTransformMakeRotation(0.99 * M_PI)); }, nullptr);
}

void ReadingPanel::stopSyncAnimation() {
  if (!syncStatusView_ || syncStatusView_->alpha() == 0) return;
  Weak<ReadingPanel> weak = std::static_pointer_cast<ReadingPanel>(self());
  UIView::animateWithDuration_animations_completion(
      0.2,
      [weak]() {
        auto p = weak.lock();
        if (!p) return;
        if (p->leftPageNumberLabel_) p->leftPageNumberLabel_->setAlpha(1);
        p->syncStatusView_->setAlpha(0);
        p->updateBatteryLevel();
        p->updateBatteryAndDateAlpha();
      },
      [weak](bool) {
        if (auto p = weak.lock()) {
          p->syncStatusView_->layer()->removeAllAnimations();
          p->syncStatusView_->setTransform(CGAffineTransformIdentity);
        }
      });
}

void ReadingPanel::setParseProgress(const std::string& p) {
  if (p.empty()) {
    hideParseProgress();
    return;
  }
  hideParseProgress();  // makes the read-out
  parseProgressView_->setHidden(false);
  if (p == currentProgress_) return;
  currentProgress_ = p;
  // Characters are counted as code points so a digit string maps one a place.
  std::u32string chars;
  auto ns = NSString::stringWithUTF8String(p.c_str());
  for (NSUInteger i = 0; ns && i < ns->length(); ++i) chars.push_back(ns->characterAtIndex(i));
  const size_t n = 3;
  size_t len = chars.size(), next = 0;
  bool placedFirst = false;
  for (size_t i = 0; i < n; ++i) {
    auto& place = progressNumberLabels_[i];
    if (len < n - i) {
      place->setText(""_ns);
      continue;
    }
    std::u32string one(1, next < len ? chars[next] : U' ');
    ++next;
    std::u16string u16(one.begin(), one.end());
    place->setText(NSString::stringWithCharacters_length(reinterpret_cast<const unichar*>(u16.data()), u16.size()));
    if (!placedFirst) {
      placedFirst = true;
      CGRect c = progressTipLabel_->frame();
      c.origin.x = place->frame().origin.x - c.size.width;
      progressTipLabel_->setFrame(c);
    }
  }
}

void ReadingPanel::hideParseProgress() {
  if (!parseProgressView_) {
    auto res = QVResourceObjects::shareObject();
    UIEdgeInsets bottom = res->currentReadingBottomBarEdgeInsets();
    double W = bounds().size.width, H = bounds().size.height, F = textSize(), h = F + 4;
    double caption = QVLayoutBase::getValuebyIPhone_iPad(120, 120), step = QVLayoutBase::getValuebyIPhone_iPad(8, 8),
           end = QVLayoutBase::getValuebyIPhone_iPad(6, 7);
    double G = caption + 4 * step + end;
    parseProgressView_ = UIView::new_()->initWithFrame({{W - bottom.right - G, H - bottom.bottom - h}, {G, h}});
    parseProgressView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
    auto colour = labelTextColor();
    progressTipLabel_ = label({{0, 0}, {caption, h}}, NSTextAlignmentRight,
                              QVResourceObjects::createFontNamedFzlthWithSize(F), colour);
    progressTipLabel_->setText(NSLocalizedString("STRING_READING_PARSING_PROGRESS"_ns, nullptr));
    parseProgressView_->addSubview(progressTipLabel_);
    auto digits = QVResourceObjects::createFontNamedPalatinoWithSize(F);
    for (int i = 0; i < 3; ++i) {
      auto l = label({{caption - 4 + step * i, 0}, {16, h}}, NSTextAlignmentCenter, digits, colour);
      progressNumberLabels_.push_back(l);
      parseProgressView_->addSubview(l);
    }
    auto percent = label({{G - 16, 0}, {16, h}}, NSTextAlignmentRight, digits, colour);
    percent->setText("%"_ns);
    parseProgressView_->addSubview(percent);
    addSubview(parseProgressView_);
  }
  parseProgressView_->setHidden(true);
}

void ReadingPanel::makeBookmarkViews() {
  if (bookmarkView_) return;
  static Ref<UIImage> ribbon = image("reading_bookmark"), pulled = image("reading_bookmark_pulled");
  double w = QVLayoutBase::getValuebyIPhone_iPad(14, 14), h = QVLayoutBase::getValuebyIPhone_iPad(36, 36);
  bookmarkView_ = UIImageView::new_()->initWithFrame({{bounds().size.width - 28, marked_ ? 0 : -h}, {w, h}});
  bookmarkView_->setImage(ribbon);
  bookmarkView_->setAlpha(0);
  bookmarkView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
  bookmarkView2_ = UIImageView::new_()->initWithFrame(bookmarkView_->bounds());
  bookmarkView2_->setImage(pulled);
  bookmarkView2_->setAlpha(0);
  bookmarkView2_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
  bookmarkView_->addSubview(bookmarkView2_);
  if (textView_)
    insertSubview_aboveSubview(bookmarkView_, textView_);
  else
    addSubview(bookmarkView_);
}

void ReadingPanel::setMarked(bool m) { marked_ = m; }

bool ReadingPanel::showBookmarkView() const {
  return reflow() && bookmarkView2_ && bookmarkView2_->alpha() > 0.00001;
}

void ReadingPanel::setShowBookmarkView(bool show) {
  if (!reflow()) return;
  makeBookmarkViews();
  if (show) {
    bookmarkView_->setHidden(false);
    bookmarkView_->setAlpha(1);
    bookmarkView2_->setAlpha(1);
    bringSubviewToFront(bookmarkView_);
  } else {
    bookmarkView_->setAlpha(0);
    bookmarkView2_->setAlpha(0);
  }
}
