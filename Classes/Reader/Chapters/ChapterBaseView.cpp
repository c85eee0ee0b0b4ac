#include "Classes/Reader/Chapters/Header/ChapterBaseView.h"

#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace {
Ref<NSString> Localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::stringWithUTF8String(key), ""_ns, nullptr);
}
}  // namespace

Ref<UIColor> ChapterTitleColorForType(int64_t type) {
  auto res = QVResourceObjects::shareObject();
  if ((type & kChapterTypeDisabled) || ((type & kChapterTypeNotLocal) && !(type & kChapterTypeSelected)))
    return res->catalogDisableColor();
  if (type & kChapterTypeSelected) return res->catalogSelectedColor();
  return res->catalogMainColor();
}

void ChapterBaseView::registerMethods(NSMethodTable& t) {
  t.add("onNotifyCatalogPageNumberChange:", &ChapterBaseView::onNotifyCatalogPageNumberChange);
}

Ref<ChapterBaseView> ChapterBaseView::initWithFrame_chapterModel_delegate(CGRect frame,
                                                                         const Ref<ReadingChapterModel>& model,
                                                                         const Weak<ChapterViewDelegate>& delegate) {
  initWithFrame(frame);
  selectedChapterIndex_ = NSNotFound;
  chapterModel_ = model;
  delegate_ = delegate;
  emptyHelpView_ = createEmptyHelpView();
  addSubview(emptyHelpView_);
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver_selector_name_object(self(), "onNotifyCatalogPageNumberChange:",
                                           nsstr(kCatalogListModelPageNumberNotReady), nullptr);
  center->addObserver_selector_name_object(self(), "onNotifyCatalogPageNumberChange:",
                                           nsstr(kCatalogListModelPageNumberReady), nullptr);
  return std::static_pointer_cast<ChapterBaseView>(self());
}

ChapterBaseView::~ChapterBaseView() = default;

void ChapterBaseView::resetPageNumber() {
  if (chapterModel_) chapterModel_->resetPageNumber();
}

void ChapterBaseView::refreshUI() {
  int64_t n = chapterModel_ ? chapterModel_->totalChapterCount() : 0;
  if (emptyHelpView_) emptyHelpView_->setHidden(n > 0);
  if (auto scroll = scrollView()) {
    scroll->setHidden(n == 0);
    scroll->setScrollEnabled(n > 0);
  }
}

void ChapterBaseView::stopScroll() {
  if (auto scroll = scrollView()) scroll->setContentOffset_animated(scroll->contentOffset(), false);
}

void ChapterBaseView::setSelectedChapterIndex(int64_t chapter) {
  if (chapter == selectedChapterIndex_) return;
  selectedChapterIndex_ = chapter;
  updateSelectedStatus();
}

void ChapterBaseView::onNotifyCatalogPageNumberChange(const Ref<NSNotification>&) { refreshPageNumber(); }

Ref<UIView> ChapterBaseView::createEmptyHelpView() {
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  auto res = QVResourceObjects::shareObject();
  auto help = UIView::alloc()->initWithFrame(bounds());
  help->setHidden(true);

  const CGFloat titleSize = QVLayoutBase::getValuebyIPhone_iPad(28, 32);
  auto title = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, W, titleSize + 6));
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setBackgroundColor(UIColor::clearColor());
  title->setTextColor(res->textColor_Button());
  title->setFont(QVResourceObjects::createFontNamedFzssWithSize(titleSize));
  title->setAlpha(0.5);
  title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  title->setText(Localized("STRING_NO_CATALOG"));
  help->addSubview(title);

  const CGFloat tipSize = QVLayoutBase::getValuebyIPhone_iPad(14, 18);
  const CGFloat th = title->frame().size.height;
  auto tip = UILabel::alloc()->initWithFrame(CGRectMake(0, th + 5, W, 4 * tipSize));
  tip->setTextAlignment(NSTextAlignmentCenter);
  tip->setBackgroundColor(UIColor::clearColor());
  tip->setTextColor(res->textColor_Button());
  tip->setFont(QVResourceObjects::createFontNamedFzlthWithSize(tipSize));
  tip->setAlpha(0.5);
  tip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  tip->setNumberOfLines(1);
  tip->setText(Localized("STRING_NO_CATALOG_TIP"));
  CGRect tf = tip->frame();
  tf.size.height = tip->sizeThatFits(title->bounds().size).height;
  tip->setFrame(tf);
  help->addSubview(tip);

  const CGFloat hh = th + 5 + tf.size.height;
  CGRect hf = help->frame();
  hf.size.height = hh;
  hf.origin.y = std::floor((H - hh) / 2);
  help->setFrame(hf);
  help->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin |
                            UIViewAutoresizingFlexibleBottomMargin);
  return help;
}
