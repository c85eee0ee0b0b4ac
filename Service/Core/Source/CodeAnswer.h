// The answer of the drive and cloud-shelf routes: {"code": CODE, "data": DATA}
// with HTTP 200; the code carries the outcome, as the clients read it.
#pragma once

#include <string>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/LocalHTTPServer.h"

inline void CodeAnswer(LocalHTTPResponse& out, int code, const id& data = nullptr) {
  auto body = NSMutableDictionary::of({{"code"_ns, box(code)}});
  if (data) body->setObject_forKey(data, "data"_ns);
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(body, 0, nullptr);
  out.status = 200;
  out.contentType = "application/json; charset=utf-8";
  out.body =
      json ? std::string(reinterpret_cast<const char*>(json->bytes()), json->length()) : "{}";
}
