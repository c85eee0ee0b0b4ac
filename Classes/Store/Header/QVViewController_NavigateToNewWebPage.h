// Any screen opens a store or personal page on its own navigation stack
// with one call. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Store/Header/WebPageViewController.h"

namespace QVViewController_NavigateToNewWebPage {

// The page (not popping, titled, the text as its URL unresolved; text that
// is no URL gives a page without one), the screen its navigator, pushed
// animated onto the screen's own navigation controller. A screen without
// one shows nothing; the page is answered either way (nil without screen).
Ref<WebPageViewController> navigateToNewWebPage_withTitle_isPop(const Ref<QVViewController>& screen,
                                                                const Ref<NSString>& url, const Ref<NSString>& title,
                                                                bool isPop);
inline Ref<WebPageViewController> navigateToNewWebPage_withTitle(const Ref<QVViewController>& screen,
                                                                 const Ref<NSString>& url,
                                                                 const Ref<NSString>& title) {
  return navigateToNewWebPage_withTitle_isPop(screen, url, title, false);
}

}  // namespace QVViewController_NavigateToNewWebPage
