#include "Classes/App/Header/QvReaderMainViewController.h"

#include "Classes/App/Header/CoordinatingMediator.h"
#include "Platform/Graphics/Header/UIColor.h"

namespace {
// The coordinator's type for each page, by index.
constexpr NSInteger kPageTypes[3] = {13, 2, 1};
}  // namespace

Ref<QvReaderMainViewController> QvReaderMainViewController::init() {
  QVViewController::init();
  auto make = [] {
    auto page = UIViewController::alloc()->init();
    return page;
  };
  pages_ = NSArray::of({make(), make(), make()});
  for (NSUInteger i = 0; i < pages_->count(); ++i) addChildViewController(pages_->objectAtIndexAs<UIViewController>(i));
  return self();
}

Ref<UIViewController> QvReaderMainViewController::pageAtIndex(NSInteger index) const {
  if (!pages_ || index < 0 || index >= static_cast<NSInteger>(pages_->count())) return nullptr;
  return pages_->objectAtIndexAs<UIViewController>(static_cast<NSUInteger>(index));
}

Ref<UIViewController> QvReaderMainViewController::selectedViewController() const { return pageAtIndex(selectedIndex_); }

void QvReaderMainViewController::setSelectedIndex(NSInteger index) {
  if (index < 0 || index > 2) return;
  selectedIndex_ = index;
  auto coordinator = coordinator_.lock();
  if (!coordinator) coordinator = CoordinatingMediator::sharedInstance();
  coordinator->setActiveControllerType(static_cast<int32_t>(kPageTypes[index]));
  if (isViewLoaded()) viewDidLayoutSubviews();
}

void QvReaderMainViewController::backToMainViewController() {
  if (auto page = pageAtIndex(1)) page->dismissViewControllerAnimated_completion(false, nullptr);
}

bool QvReaderMainViewController::showPageWithFictionId(const id& fictionId) {
  if (!fictionId) return false;
  lastStorePage_ = NSString::stringWithFormat("fiction:%@", fictionId);
  return true;
}

bool QvReaderMainViewController::showPageWithBookId(const id& bookId) {
  if (!bookId) return false;
  lastStorePage_ = NSString::stringWithFormat("book:%@", bookId);
  return true;
}

bool QvReaderMainViewController::showPageWithUrl(const Ref<NSString>& url) {
  if (!url || !url->length()) return false;
  lastStorePage_ = NSString::stringWithFormat("url:%@", url);
  return true;
}

void QvReaderMainViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  for (NSUInteger i = 0; i < pages_->count(); ++i) {
    auto page = pages_->objectAtIndexAs<UIViewController>(i);
    page->view()->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(page->view());
  }
}

void QvReaderMainViewController::viewDidLayoutSubviews() {
  QVViewController::viewDidLayoutSubviews();
  if (!pages_) return;
  // Pages sit side by side; the selected one fills the view.
  CGRect b = view()->bounds();
  for (NSUInteger i = 0; i < pages_->count(); ++i) {
    auto page = pages_->objectAtIndexAs<UIViewController>(i);
    page->view()->setFrame(CGRectMake(b.size.width * (static_cast<NSInteger>(i) - selectedIndex_), 0, b.size.width,
                                      b.size.height));
  }
}
