#include "Service/Core/Header/CommentRoutes.h"

#include "Service/Core/Header/ServiceCore.h"

namespace CommentRoutes {
namespace {

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void json(LocalHTTPResponse& out, const std::string& body) {
  out.status = 200;
  out.contentType = "application/json; charset=utf-8";
  out.body = body;
}

}  // namespace

std::string exchangeIdFor(const std::string& sourceId) {
  static const char* hex = "0123456789abcdef";
  std::string id = "c_";
  for (unsigned char c : sourceId.substr(0, 256)) {
    id += hex[c >> 4];
    id += hex[c & 15];
  }
  return id;
}

void install(ServiceCore& service) {
  service.route("GET", "/store/v0/lib/exchange_id", [&service](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    const std::string source = r.param("source_id");
    if (source.empty()) {
      out.status = 400;
      out.body = "no source_id";
      return;
    }
    const std::string mode = service.setting(kAnswerSetting);
    if (mode == "text") {
      out.body = "exchange " + source;
      return;
    }
    if (mode.rfind("id:", 0) == 0) {
      json(out, "{\"id\": " + quoted(mode.substr(3)) + "}");
      return;
    }
    json(out, "{\"id\": " + quoted(exchangeIdFor(source)) + "}");
  });
  service.route("GET", "/store/v0/comment/book/([A-Za-z0-9_-]+)",
                [&service](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  if (service.setting(kAnswerSetting) == "text") {
                    out.body = "comments";
                    return;
                  }
                  const std::string id = r.matches.empty() ? std::string() : r.matches[0];
                  std::string total = service.setting(std::string(kTotalSettingPrefix) + id);
                  bool number = !total.empty() && total.size() < 19;
                  for (char c : total) number = number && c >= '0' && c <= '9';
                  json(out, "{\"total\": " + (number ? total : std::string("0")) + "}");
                });
}

}  // namespace CommentRoutes
