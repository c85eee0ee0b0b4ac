// What the store answers the alert that shows a store page: the page's
// script bridge, given only to pages on the active service's origin, and
// getting a store book the page asks for. The shell installs them.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVAlertViewController.h"

namespace QVStoreAlertAnswers {

void install();

// The bridge for a page of the alert at that address, or nil when the page
// is not the service's own.
id makeScriptBridge(const Ref<QVAlertViewController>& alert, const Ref<NSURL>& url);

// A book of the library that is downloaded, has an update or is a sample
// copy is queued for download when its download has not started or is
// paused (YES), else left alone (NO); any other book is fetched from the
// store and bought with the in-app currency (YES once the purchase
// completes). The completion runs once on every road.
void getBook(const Ref<QVAlertViewController>& alert, const Ref<NSString>& bookID,
             std::function<void(bool)> completion);

// The same from the store's answer on (nil: the fetch failed).
void getBookWithStoreAnswer(const Ref<QVAlertViewController>& alert, const Ref<NSString>& bookID,
                            const Ref<NSDictionary>& answer, std::function<void(bool)> completion);

}  // namespace QVStoreAlertAnswers
