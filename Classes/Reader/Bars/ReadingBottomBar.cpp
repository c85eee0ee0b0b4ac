#include "Classes/Reader/Bars/Header/ReadingBottomBar.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/UISlider_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Graphics/Header/NSAttributedString.h"

namespace {

// Posted by the book setting after every save, with the setting as object.
constexpr NSConstantString kBookSettingChanged{"BookSettingChangedNotification"};

// A larger move than this is reported at once; smaller ones a little late,
// so a slow drag does not relayout the guide on every step.
constexpr double kGuideJump = 0.05;
constexpr double kGuideDelay = 0.15;
constexpr CGFloat kMaxChapterButtonWidth = 62;
constexpr CGFloat kSliderHeight = 40;

Ref<NSString> Localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::stringWithUTF8String(key), ""_ns,
                                                                  nullptr);
}

CGFloat RowHeight() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(50, 64, 70); }
CGFloat TopMargin() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(10, 15, 20); }

}  // namespace

void ReadingBottomBar::registerMethods(NSMethodTable& t) {
  t.add("catalogClicked:", &ReadingBottomBar::catalogClicked);
  t.add("optionClicked:", &ReadingBottomBar::optionClicked);
  t.add("layoutClicked:", &ReadingBottomBar::layoutClicked);
  t.add("lightClicked:", &ReadingBottomBar::lightClicked);
  t.add("trimClicked:", &ReadingBottomBar::trimClicked);
  t.add("ttsClicked:", &ReadingBottomBar::ttsClicked);
  t.add("moreClicked:", &ReadingBottomBar::moreClicked);
  t.add("jumpPreviousChapterClick:", &ReadingBottomBar::jumpPreviousChapterClick);
  t.add("jumpNextChapterClick:", &ReadingBottomBar::jumpNextChapterClick);
  t.add("sliderTouchDown:", &ReadingBottomBar::sliderTouchDown);
  t.add("sliderAction:", &ReadingBottomBar::sliderAction);
  t.add("sliderTouchUp:", &ReadingBottomBar::sliderTouchUp);
  t.add("onBookSettingChanged:", &ReadingBottomBar::onBookSettingChanged);
}

CGFloat ReadingBottomBar::barHeight() { return TopMargin() + kSliderHeight + RowHeight() + 5; }

// Observers are held weakly, so a freed bar is never called.
ReadingBottomBar::~ReadingBottomBar() = default;

Ref<UIButton> ReadingBottomBar::addToolButton(const char* image, SEL action, UIViewAutoresizing mask, bool inRow) {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setImage_forState(QVResourceObjects::imageForName(NSString::stringWithUTF8String(image)),
                            UIControlStateNormal);
  button->addTarget_action_forControlEvents(self(), action, UIControlEventTouchUpInside);
  button->setAutoresizingMask(mask);
  if (inRow) allBtnsView_->addSubview(button);
  return button;
}

Ref<ReadingBottomBar> ReadingBottomBar::initWithFrame_datasource_delegate(
    CGRect frame, const Weak<ReadingBottomBarDataSource>& datasource, const Weak<ReadingBottomBarDelegate>& delegate) {
  initWithFrame(frame);
  const CGFloat W = frame.size.width, H = frame.size.height;
  isDragging_ = false;
  currentSlideTime_ = RunLoop::main().now();
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  setBackgroundColor(QVResourceObjects::shareObject()->generalMenuBackGroundColor());
  datasource_ = datasource;
  delegate_ = delegate;
  auto ds = datasource_.lock();
  const bool option = ds && ds->optionEnabled();
  const bool layout = ds && ds->pdfLayoutEnabled();
  const bool trim = ds && ds->pdfTrimEnabled();
  const bool tts = ds && ds->ttsEnabled();
  vertical_ = ds && ds->isVerticalWritingMode();

  const CGFloat r = RowHeight();
  const CGFloat o = QVLayoutBase::isPadIdiom() ? std::floor(0.2 * W) : 0;
  allBtnsView_ = UIView::alloc()->initWithFrame(CGRectMake(o, H - r - 5, W - 2 * o, r));
  allBtnsView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                                    UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin |
                                    UIViewAutoresizingFlexibleBottomMargin);
  addSubview(allBtnsView_);

  const UIViewAutoresizing middle = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin;
  auto catalog = addToolButton("v3_reading_menu_catalog", "catalogClicked:", UIViewAutoresizingFlexibleRightMargin,
                               true);
  if (option) addToolButton("v3_reading_menu_font", "optionClicked:", middle, true);
  if (layout) {
    btnLayout_ = addToolButton("v3_reading_menu_shiyingkuandu", "layoutClicked:", middle, true);
    // The data source may not know its layout before the reader has finished
    // setting up, so it is asked on the next turn.
    Weak<ReadingBottomBar> weak = self();
    NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
        self(),
        [weak] {
          auto bar = weak.lock();
          auto source = bar ? bar->datasource_.lock() : nullptr;
          if (source) bar->updateLayoutButtonsStatus(source->layoutMode());
        },
        0);
  }
  addToolButton("v3_reading_menu_light", "lightClicked:", middle, true);
  if (trim) {
    auto b = addToolButton("v3_yuedu_caijian", "trimClicked:", middle, true);
    b->setImage_forState(QVResourceObjects::imageForName("v3_yuedu_caijian_selected"_ns), UIControlStateSelected);
    b->setSelected(ds && ds->pdfTrimSelected());
  }
  btnTTS_ = addToolButton("v3_reading_menu_autoplay", "ttsClicked:", middle, tts);
  btnTTS_->setHidden(!tts);
  addToolButton("v3_reading_menu_more", "moreClicked:", UIViewAutoresizingFlexibleLeftMargin, true);
  layoutBtns();

  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(self(), "onBookSettingChanged:",
                                                                          kBookSettingChanged, nullptr);

  // The chapter buttons share one width, at most 62 points.
  auto font = QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(12, 16, 18));
  auto prevTitle = Localized("STRING_READING_TOOL_PREVIOUS_CHAPTER");
  auto nextTitle = Localized("STRING_READING_TOOL_NEXT_CHAPTER");
  auto attrs = NSDictionary::of({{NSFontAttributeName, font}});
  CGFloat widest = 0;
  for (const auto& title : {prevTitle, nextTitle}) {
    CGRect box = NSString_NSStringDrawing::boundingRectWithSize_options_attributes_context(title, bounds().size, 0,
                                                                                          attrs, nullptr);
    widest = std::max(widest, std::ceil(box.size.width + 1));
  }
  const CGFloat bw = std::min(kMaxChapterButtonWidth, widest);
  const CGFloat bh = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(26, 32, 40);
  const CGFloat t = TopMargin();
  const CGFloat y = std::floor(t + (kSliderHeight - bh) / 2);
  CGFloat s = 20;
  if (!QVLayoutBase::isPadIdiom()) {
    auto image = catalog->imageForState(UIControlStateNormal);
    CGFloat cw = QVLayoutBase::getValueByIphone_iPhone6_iPhone6Plus(70, 80, 80);
    s = std::round((cw - (image ? image->size().width : 0)) / 2);
  }
  auto chapterButton = [&](const Ref<NSString>& title, SEL action) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setTitle_forState(title, UIControlStateNormal);
    b->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    b->setTitleColor_forState(QVResourceObjects::shareObject()->generalColorC(), UIControlStateHighlighted);
    b->titleLabel()->setFont(font);
    b->addTarget_action_forControlEvents(self(), action, UIControlEventTouchUpInside);
    addSubview(b);
    return b;
  };
  btnPrev_ = chapterButton(prevTitle, "jumpPreviousChapterClick:");
  btnNext_ = chapterButton(nextTitle, "jumpNextChapterClick:");
  const UIViewAutoresizing leftMask = UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin;
  const UIViewAutoresizing rightMask = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin;
  auto& left = vertical_ ? btnNext_ : btnPrev_;
  auto& right = vertical_ ? btnPrev_ : btnNext_;
  left->setFrame(CGRectMake(s, y, bw, bh));
  left->setAutoresizingMask(leftMask);
  right->setFrame(CGRectMake(W - s - bw, y, bw, bh));
  right->setAutoresizingMask(rightMask);

  const CGFloat x = s + bw + QVLayoutBase::getValuebyIPhone_iPad(15, 20);
  slideProgress_ = UISlider::alloc()->initWithFrame(CGRectMake(x, t, W - 2 * x, kSliderHeight));
  slideProgress_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  UISlider_QVExtend::makeDefaultStyle(slideProgress_, vertical_);
  slideProgress_->addTarget_action_forControlEvents(self(), "sliderTouchDown:", UIControlEventTouchDown);
  slideProgress_->addTarget_action_forControlEvents(self(), "sliderAction:", UIControlEventValueChanged);
  slideProgress_->addTarget_action_forControlEvents(
      self(), "sliderTouchUp:", UIControlEventTouchUpInside | UIControlEventTouchUpOutside | UIControlEventTouchCancel);
  addSubview(slideProgress_);
  return self();
}

void ReadingBottomBar::layoutBtns() {
  auto buttons = allBtnsView_->subviews();
  const NSUInteger n = buttons->count();
  const CGFloat sw = QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(70, 80, 80, 80);
  const CGFloat sh = RowHeight();
  const CGRect row = allBtnsView_->bounds();
  const CGFloat y = std::floor((row.size.height - sh) / 2);
  const CGFloat gap = n >= 2 ? (row.size.width - n * sw) / (n - 1) : 0;
  for (NSUInteger i = 0; i < n; ++i) {
    as<UIView>(buttons->objectAtIndex(i))->setFrame(CGRectMake(i * (sw + gap), y, sw, sh));
  }
}

void ReadingBottomBar::updateBtnTTSStatus() {
  auto ds = datasource_.lock();
  const bool enabled = ds && ds->ttsEnabled();
  if (enabled && btnTTS_->isHidden()) {
    btnTTS_->setHidden(false);
    auto buttons = allBtnsView_->subviews();
    allBtnsView_->insertSubview_atIndex(btnTTS_, buttons->count() > 0 ? buttons->count() - 1 : 0);
    layoutBtns();
  } else if (!enabled && !btnTTS_->isHidden()) {
    btnTTS_->setHidden(true);
    btnTTS_->removeFromSuperview();
    layoutBtns();
  }
}

void ReadingBottomBar::updateLayoutButtonsStatus(NSInteger mode) {
  if (!btnLayout_) return;
  const char* name = mode == kReadingLayoutTwoPages  ? "v3_yuedu_shuangye_big"
                     : mode == kReadingLayoutFitWidth ? "v3_yuedu_shiyingkuandu_big"
                                                      : "v3_yuedu_shiyingpingmu_big";
  btnLayout_->setImage_forState(QVResourceObjects::imageForName(NSString::stringWithUTF8String(name)),
                                UIControlStateNormal);
}

void ReadingBottomBar::setIsParsing(bool parsing) {
  isParsing_ = parsing;
  slideProgress_->setEnabled(!parsing);
}

void ReadingBottomBar::setPercent(double percent) {
  const double v = readingOrder(percent);
  slideProgress_->setValue(static_cast<float>(v));
  currentSlideValue_ = v;
}

void ReadingBottomBar::onBookSettingChanged(const Ref<NSNotification>&) {
  // The reader answers the layout from the setting just saved.
  if (auto ds = datasource_.lock()) updateLayoutButtonsStatus(ds->layoutMode());
  updateBtnTTSStatus();
}

#define FORWARD(action, call)                                                              \
  void ReadingBottomBar::action(const id& sender) {                                        \
    if (auto d = delegate_.lock()) d->call(self(), as<UIButton>(sender));                  \
  }
FORWARD(catalogClicked, readingBottomBar_didCatalogClicked)
FORWARD(optionClicked, readingBottomBar_didOptionClicked)
FORWARD(layoutClicked, readingBottomBar_didViewModelClicked)
FORWARD(lightClicked, readingBottomBar_didLightClicked)
FORWARD(trimClicked, readingBottomBar_didTrimClicked)
FORWARD(ttsClicked, readingBottomBar_didTTSClicked)
FORWARD(moreClicked, readingBottomBar_didMoreClicked)
FORWARD(jumpPreviousChapterClick, readingBottomBar_didPrevChapterClicked)
FORWARD(jumpNextChapterClick, readingBottomBar_didNextChapterClicked)
#undef FORWARD

void ReadingBottomBar::sliderTouchDown(const id&) {
  isDragging_ = true;
  if (auto d = delegate_.lock()) d->readingBottomBar_didBeginSlidePercent(self(), readingOrder(currentSlideValue_));
}

void ReadingBottomBar::sliderAction(const id&) {
  if (!isDragging_) return;
  const double value = slideProgress_->value();
  const double time = RunLoop::main().now();
  const double delay = std::fabs(value - currentSlideValue_) > kGuideJump ? 0 : kGuideDelay;
  Weak<ReadingBottomBar> weak = self();
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
      self(),
      [weak, value, time] {
        if (auto bar = weak.lock()) bar->changeGuideValue(value, time);
      },
      delay);
}

void ReadingBottomBar::changeGuideValue(double value, double time) {
  // A late small move must not undo a newer jump.
  if (!isDragging_ || time < currentSlideTime_) return;
  currentSlideTime_ = time;
  currentSlideValue_ = value;
  if (auto d = delegate_.lock()) d->readingBottomBar_didSlideToPercent(self(), readingOrder(value));
}

void ReadingBottomBar::sliderTouchUp(const id&) {
  isDragging_ = false;
  if (auto d = delegate_.lock()) d->readingBottomBar_didSelectPercent(self(), readingOrder(currentSlideValue_));
}
