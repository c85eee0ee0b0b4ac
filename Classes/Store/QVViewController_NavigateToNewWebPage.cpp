#include "Classes/Store/Header/QVViewController_NavigateToNewWebPage.h"

namespace QVViewController_NavigateToNewWebPage {

Ref<WebPageViewController> navigateToNewWebPage_withTitle_isPop(const Ref<QVViewController>& screen,
                                                                const Ref<NSString>& url, const Ref<NSString>& title,
                                                                bool isPop) {
  if (!screen) return nullptr;
  auto page = WebPageViewController::alloc()->init();
  if (!page) return nullptr;
  page->setIsPop(isPop);
  page->setTitle(title);
  auto link = url ? NSURL::URLWithString(url) : nullptr;
  page->setUrl(link ? link->absoluteString() : nullptr);
  page->setDelegate(Weak<NSObject>(screen));
  if (auto nav = screen->navigationController()) nav->pushViewController_animated(page, true);
  return page;
}

}  // namespace QVViewController_NavigateToNewWebPage
