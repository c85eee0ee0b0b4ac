// A request to a route of the service under test: a form POST with its
// fields or a GET, the session's cookies given by hand and none kept.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/ServiceFixture.h"

inline Ref<HTTPRequest> RouteRequest(
    ServiceFixture& s, const std::string& method, const std::string& pathAndQuery,
    const std::vector<std::pair<std::string, std::string>>& fields = {},
    const std::string& cookies = "") {
  auto url = NSURL::URLWithString(NSString::fromUTF8(s.url(pathAndQuery)));
  Ref<HTTPRequest> r;
  if (method == "POST") {
    auto f = HTTPFormRequest::requestWithURL(url);
    for (const auto& [k, v] : fields)
      f->addPostValue_forKey(NSString::fromUTF8(v), NSString::fromUTF8(k));
    r = f;
  } else {
    r = HTTPRequest::requestWithURL(url);
  }
  r->setUseCookiePersistence(false);
  if (!cookies.empty()) r->addRequestHeader_value("Cookie"_ns, NSString::fromUTF8(cookies));
  return r;
}
