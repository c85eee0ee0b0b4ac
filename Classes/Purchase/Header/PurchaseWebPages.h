// How the currency screens open a store web page (bills, balance details,
// coupon help): the shell installs the opener, since the web store stands
// on this module. Without one nothing opens. Main thread.
#pragma once

#include <functional>

#include "Platform/UIKit/Header/UIViewController.h"

namespace PurchaseWebPages {

// from: the screen asking; title: nil for the page's own.
using Opener = std::function<void(const Ref<UIViewController>& from, const Ref<NSString>& url, const Ref<NSString>& title)>;
void setOpener(Opener opener);
void open(const Ref<UIViewController>& from, const Ref<NSString>& url, const Ref<NSString>& title);

}  // namespace PurchaseWebPages
