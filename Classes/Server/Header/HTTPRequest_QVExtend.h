// The request decoration of the service's requests.
#pragma once

#include "Platform/Net/Header/HTTPRequest.h"

namespace HTTPRequest_QVExtend {

// Adds the service's cookies to the request before it is sent: "user_id"
// and "token" when a user is signed in, else the anonymous device pair
// "en_ts" (now, whole seconds since 1970) and "en_device_id"; always
// "device_id", "app_id", "build" and "short_version". The cookies are made
// for the request's URL (host-only, Secure on https) and replace any of
// these names the request already carries; values are percent-encoded
// outside the unreserved characters and "@". A request for another origin
// than the active environment's (or without a URL) gets none: the service's
// cookies never leave its origin.
void appendUserInfo(const Ref<HTTPRequest>& request);

// The cookies appendUserInfo would add for the URL, in that order.
Ref<NSArray> userInfoCookiesForURL(const Ref<NSURL>& url);

}  // namespace HTTPRequest_QVExtend
