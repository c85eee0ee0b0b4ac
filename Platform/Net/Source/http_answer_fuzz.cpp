// Treats arbitrary bytes as an HTTP answer's header block and body: the
// headers go through the response object (content type, charset, length),
// the Set-Cookie lines through the cookie parser and the store, and the
// body is decoded by the answer's charset.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/Net/Header/NSURLConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t split = text.find("\r\n\r\n");
  std::string head = text.substr(0, split);
  std::string body = split == std::string::npos ? "" : text.substr(split + 4);
  TransferResult r;
  r.status = 200;
  r.url = size && (data[0] & 1) ? "https://a.example.com/dir/page" : "http://127.0.0.1/x";
  std::vector<std::string> cookies;
  size_t start = 0;
  while (start < head.size()) {
    size_t end = head.find('\n', start);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(start, end - start);
    start = end + 1;
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    r.headers.emplace_back(name, value);
    if (name == "Set-Cookie" || name == "set-cookie") cookies.push_back(value);
  }
  r.body = body;
  auto response = NSHTTPURLResponse::fromTransfer(r);
  response->MIMEType();
  response->expectedContentLength();
  if (auto enc = response->textEncodingName()) enc->utf8();
  auto url = NSURL::URLWithString(NSString::fromUTF8(r.url));
  auto list = NSHTTPCookie::cookiesWithSetCookieLines_forURL(cookies, url);
  auto store = NSHTTPCookieStorage::new_();
  for (const auto& c : *list) store->setCookie(as<NSHTTPCookie>(c));
  store->cookieHeaderFor(r.url);
  auto d = NSData::dataWithBytes_length(body.data(), body.size());
  NSString::alloc()->initWithData_encoding(d, NSUTF8StringEncoding);
  return 0;
}
