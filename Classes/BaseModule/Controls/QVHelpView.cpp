#include "Classes/BaseModule/Controls/Header/QVHelpView.h"

#include <cmath>
#include <mutex>

#include "Classes/BaseModule/Categories/Localized.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

constexpr UIViewAutoresizing kFill = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

// The paged help's file: a dark backdrop, the paging scroll view over the
// whole screen and three page dots near the bottom.
Ref<NSArray> BuildHelp(const Ref<NSCoder>& coder, const id&, const Ref<NSDictionary>&) {
  const CGRect screen = UIScreen::mainScreen()->bounds();
  auto help = QVHelpView::alloc()->initWithFrame(screen);
  help->setAutoresizingMask(kFill);
  help->setBackgroundColor(UIColor::clearColor());
  auto bg = UIView::alloc()->initWithFrame(help->bounds());
  bg->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.6));
  bg->setAutoresizingMask(kFill);
  help->addSubview(bg);
  auto scroll = UIScrollView::alloc()->initWithFrame(help->bounds());
  scroll->setAutoresizingMask(kFill);
  scroll->setPagingEnabled(true);
  scroll->setShowsHorizontalScrollIndicator(false);
  scroll->setShowsVerticalScrollIndicator(false);
  scroll->setBackgroundColor(UIColor::clearColor());
  help->addSubview(scroll);
  auto dots = UIPageControl::alloc()->initWithFrame(
      CGRectMake(0, screen.size.height - 50, screen.size.width, 20));
  dots->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  dots->setNumberOfPages(3);
  dots->setUserInteractionEnabled(false);
  help->addSubview(dots);
  auto tap = as<UITapGestureRecognizer>(UITapGestureRecognizer::alloc()->initWithTarget_action(nullptr, SEL()));
  help->setBgView(bg);
  help->setScrollView(scroll);
  help->setPageControl(dots);
  help->setTapGestureRecognizer(tap);
  return NSArray::of({UINibLoading::decodeView(help, coder)});
}

// The one-picture help's file: the picture in the upper half of a dark
// screen, the caption under it.
Ref<NSArray> BuildSingle(const Ref<NSCoder>& coder, const id&, const Ref<NSDictionary>&) {
  const CGRect screen = UIScreen::mainScreen()->bounds();
  auto help = SingleImageHelpView::alloc()->initWithFrame(screen);
  help->setAutoresizingMask(kFill);
  help->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.7));
  const CGFloat w = screen.size.width;
  auto image = UIImageView::alloc()->initWithFrame(CGRectMake((w - 240) / 2, 90, 240, 160));
  image->setContentMode(UIViewContentModeScaleAspectFit);
  help->addSubview(image);
  auto caption = UILabel::alloc()->initWithFrame(CGRectMake(20, 270, w - 40, 30));
  caption->setTextAlignment(NSTextAlignmentCenter);
  caption->setBackgroundColor(UIColor::clearColor());
  help->addSubview(caption);
  help->setImageView(image);
  help->setLable(caption);
  return NSArray::of({UINibLoading::decodeView(help, coder)});
}

[[maybe_unused]] const bool kRegistered =
    (QVHelpView::registerInterfaceFile(), SingleImageHelpView::registerInterfaceFile(), true);

template <class T>
Ref<T> LoadFirst(const char* file) {
  auto objects =
      UINibLoading::loadNibNamed_owner_options(NSBundle::mainBundle(), NSString::fromUTF8(file), nullptr, nullptr);
  return objects && objects->count() ? as<T>(objects->objectAtIndex(0)) : nullptr;
}

// Fades the view out, then runs the block and takes the view away; the
// view is kept until then.
void FadeOut(const Ref<UIView>& view, NSTimeInterval duration, const std::function<void()>& block) {
  UIView::animateWithDuration_animations_completion(
      duration, [view] { view->setAlpha(0); },
      [view, block](bool) {
        if (block) block();
        view->removeFromSuperview();
      });
}

}  // namespace

// ------------------------------------------------------------ paged help

void QVHelpView::registerInterfaceFile() {
  static std::once_flag once;
  std::call_once(once, [] { UINibLoading::registerBuilder(NSString::fromUTF8(kInterfaceFile), BuildHelp); });
}

Ref<QVHelpView> QVHelpView::loadFromInterfaceFile() {
  registerInterfaceFile();
  return LoadFirst<QVHelpView>(kInterfaceFile);
}

QVHelpView::~QVHelpView() {
  // No strong reference is left here: the centre matches by identity.
  id me(id(), static_cast<NSObject*>(this));
  NSNotificationCenter::defaultCenter()->removeObserver(me);
  if (scrollView_) scrollView_->setDelegate(Weak<UIScrollViewDelegate>());
}

Ref<QVHelpView> QVHelpView::initWithFrame(CGRect frame) { return UIView::initWithFrame(frame) ? self() : nullptr; }

void QVHelpView::awakeFromNib() {
  UIView::awakeFromNib();
  fixedPage_ = -1;
}

void QVHelpView::setup() {
  if (scrollView_) scrollView_->setDelegate(self());
  setImages();
}

Ref<NSString> QVHelpView::imageNameForPage(NSInteger page, bool landscape) const {
  const char* kind = "_iPhone_0";
  if (QVLayoutBase::isPadIdiom()) {
    const bool lying =
        landscape || UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
    kind = lying ? "_iPadB_0" : "_iPadA_0";
  }
  const std::string prefix = imageNamePrefix_ ? imageNamePrefix_->UTF8String() : "";
  return NSString::fromUTF8(prefix + kind + std::to_string(page));
}

void QVHelpView::setImages(bool landscape) {
  if (!scrollView_) return;
  const CGRect b = bounds();
  const CGFloat pw = std::trunc(landscape ? b.size.height : b.size.width);
  const CGFloat ph = std::trunc(landscape ? b.size.width : b.size.height);
  const bool pad = QVLayoutBase::isPadIdiom();
  auto pages = [this] { return pageControl_ ? pageControl_->numberOfPages() : 0; };
  NSInteger n = pages();
  if (n < 0) return;
  for (NSInteger k = 1; k <= n + 1; k = k + 1, n = pages()) {
    auto page = UIImageView::alloc()->initWithImage(QVResourceObjects::imageForName(imageNameForPage(k, landscape)));
    page->setFrame(CGRectMake(static_cast<CGFloat>(k - 1) * pw, 0, pw, ph));
    if (!landscape) page->setAutoresizingMask(kFill);
    page->setContentMode(pad ? UIViewContentModeScaleToFill : UIViewContentModeScaleAspectFill);
    scrollView_->addSubview(page);
  }
  scrollView_->setContentSize(CGSizeMake(pw * static_cast<CGFloat>(n + 1), ph));
}

void QVHelpView::changePage(const id&) {
  if (!scrollView_ || !pageControl_) return;
  const CGSize s = frame().size;
  scrollView_->scrollRectToVisible_animated(
      CGRectMake(static_cast<CGFloat>(pageControl_->currentPage()) * s.width, 0, s.width, s.height), true);
}

void QVHelpView::scrollViewDidScroll(const Ref<UIScrollView>& scrollView) {
  if (bgView_) bgView_->setHidden(true);
  if (!scrollView || !pageControl_) return;
  const CGFloat w = frame().size.width;
  // A view with no width yet has no page to follow and none to close on.
  if (!(w > 0)) {
    if (pageControl_->currentPage() != 0) pageControl_->setCurrentPage(0);
    return;
  }
  const auto page = static_cast<int32_t>(std::floor((scrollView->contentOffset().x - w * 0.5) / w) + 1);
  if (page != pageControl_->currentPage()) pageControl_->setCurrentPage(page);
  if (page == pageControl_->numberOfPages() && !willRemove_) {
    willRemove_ = true;
    removeSelf();
  }
}

void QVHelpView::removeSelf() { FadeOut(self(), 0.2, closeBlock_); }

void QVHelpView::willRotate() {
  if (!scrollView_) return;
  fixedPage_ = pageControl_ ? pageControl_->currentPage() : 0;
  // Rebuilding the pages must not count as the user's scrolling.
  scrollView_->setDelegate(Weak<UIScrollViewDelegate>());
  if (bgView_) bgView_->setHidden(false);
  const std::vector<Ref<UIView>> old = scrollView_->subviewList();
  for (const auto& v : old) v->removeFromSuperview();
  setImages(false);
  scrollView_->setContentOffset(CGPointMake(frame().size.width, 0));
  scrollView_->setDelegate(self());
}

void QVHelpView::didRotate() {
  if (fixedPage_ == -1 || !scrollView_) return;
  scrollView_->setDelegate(self());
  scrollView_->setContentOffset(CGPointMake(frame().size.width * static_cast<CGFloat>(fixedPage_), 0));
  fixedPage_ = -1;
}

void QVHelpView::registerMethods(NSMethodTable& t) {
  t.add("changePage:", &QVHelpView::changePage);
  t.add("removeSelf", &QVHelpView::removeSelf);
}

// ------------------------------------------------------- one-picture help

void SingleImageHelpView::registerInterfaceFile() {
  static std::once_flag once;
  std::call_once(once, [] { UINibLoading::registerBuilder(NSString::fromUTF8(kInterfaceFile), BuildSingle); });
}

Ref<SingleImageHelpView> SingleImageHelpView::loadFromInterfaceFile() {
  registerInterfaceFile();
  return LoadFirst<SingleImageHelpView>(kInterfaceFile);
}

Ref<SingleImageHelpView> SingleImageHelpView::initWithFrame(CGRect frame) {
  return UIView::initWithFrame(frame) ? self() : nullptr;
}

void SingleImageHelpView::setup() {
  if (!tapGestureRecognizer_) {
    tapGestureRecognizer_ =
        as<UITapGestureRecognizer>(UITapGestureRecognizer::alloc()->initWithTarget_action(self(), "tapPress:"));
    addGestureRecognizer(tapGestureRecognizer_);
  }
  if (imageView_) imageView_->setImage(QVResourceObjects::imageForName("intro_bookshelf"_ns));
  if (lable_) {
    lable_->setText(qv_detail::Localized("STRING_HELP_HIDDEN_TIP"_ns));
    const float size = QVLayoutBase::getValuebyIPhone_iPad(QVLayoutBase::getValuebyIPhone6plus_other(16, 14),
                                                           QVLayoutBase::getValuebyIPhone6plus_other(22, 20));
    lable_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(size));
    lable_->setTextColor(UIColor::colorWithWhite_alpha(0.5, 1));
  }
  if (QVLayoutBase::isPadIdiom()) {
    if (imageView_) {
      CGRect f = imageView_->frame();
      f.origin = CGPointMake(70, 140);
      imageView_->setFrame(f);
    }
    if (lable_) {
      const CGRect b = bounds();
      CGRect f = lable_->frame();
      f.origin = CGPointMake((b.size.width - f.size.width) * 0.5, (b.size.height - f.size.height) * 0.5);
      lable_->setFrame(f);
    }
  }
}

void SingleImageHelpView::tapPress(const Ref<UIGestureRecognizer>&) { FadeOut(self(), 0.3, closeBlock_); }

void SingleImageHelpView::registerMethods(NSMethodTable& t) { t.add("tapPress:", &SingleImageHelpView::tapPress); }
