#include "Service/Core/Header/SerialRoutes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>
#include <map>
#include <mutex>
#include <sstream>

#include "Service/Core/Header/ServiceCore.h"

namespace SerialRoutes {
namespace {

struct Serial {
  std::string detail;
  int64_t updated = 0;
  std::map<std::string, std::string> chapters;
};
struct State {
  std::mutex mutex;
  std::map<std::string, Serial> serials;
  int64_t time = 0;
};

std::mutex gMutex;
std::map<const ServiceCore*, std::shared_ptr<State>> gStates;

std::shared_ptr<State> stateOf(const ServiceCore& service) {
  std::lock_guard lock(gMutex);
  auto& s = gStates[&service];
  if (!s) s = std::make_shared<State>();
  return s;
}

std::string jsonText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, ',');) out.push_back(part);
  return out;
}

bool plainID(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

}  // namespace

void install(ServiceCore& service) {
  auto state = std::make_shared<State>();
  {
    std::lock_guard lock(gMutex);
    gStates[&service] = state;
  }
  ServiceCore* core = &service;
  service.route("GET", "/store/v0/fiction/detail/([A-Za-z0-9_-]+)", [state](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    out.contentType = "application/json; charset=utf-8";
    std::lock_guard lock(state->mutex);
    auto it = r.matches.empty() ? state->serials.end() : state->serials.find(r.matches[0]);
    out.body = it == state->serials.end() ? "{\"msg\":\"no such serial\",\"result\":1}" : it->second.detail;
  });
  service.route("POST", "/store/v0/fiction/link", [state, core](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    out.contentType = "application/json; charset=utf-8";
    const std::string fiction = r.param("fiction_id"), chapter = r.param("chapter_id");
    std::lock_guard lock(state->mutex);
    auto it = state->serials.find(fiction);
    if (!plainID(fiction) || !plainID(chapter) || it == state->serials.end() || !it->second.chapters.count(chapter)) {
      out.body = "{\"msg\":\"no such chapter\",\"result\":1}";
      return;
    }
    out.body = "{\"result\":0,\"url\":" + jsonText(core->baseURL() + "/store/v0/fiction/file/" + fiction + "/" + chapter) + "}";
  });
  service.route("GET", "/store/v0/fiction/file/([A-Za-z0-9_-]+)/([A-Za-z0-9_-]+)",
                [state](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  std::lock_guard lock(state->mutex);
                  auto it = r.matches.size() < 2 ? state->serials.end() : state->serials.find(r.matches[0]);
                  if (it == state->serials.end() || !it->second.chapters.count(r.matches[1])) {
                    out.status = 404;
                    out.body = "no such chapter";
                    return;
                  }
                  out.contentType = "application/octet-stream";
                  out.body = it->second.chapters[r.matches[1]];
                });
  service.route("POST", "/store/v0/fiction/check_update", [state](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    out.contentType = "application/json; charset=utf-8";
    const auto ids = split(r.param("id")), times = split(r.param("t"));
    if (ids.size() != times.size()) {
      out.body = "{\"msg\":\"id and t differ\",\"result\":1}";
      return;
    }
    std::lock_guard lock(state->mutex);
    std::string items;
    for (size_t i = 0; i < ids.size(); ++i) {
      auto it = state->serials.find(ids[i]);
      if (it == state->serials.end() || static_cast<double>(it->second.updated) <= std::atof(times[i].c_str())) continue;
      items += (items.empty() ? "" : ",") + ids[i];
    }
    const int64_t now = state->time ? state->time : static_cast<int64_t>(std::time(nullptr));
    out.body = "{\"items\":[" + items + "],\"result\":0,\"time\":" + std::to_string(now) + "}";
  });
}

void setDetail(ServiceCore& service, const std::string& fictionID, const std::string& answer, int64_t updated) {
  auto state = stateOf(service);
  std::lock_guard lock(state->mutex);
  state->serials[fictionID].detail = answer;
  state->serials[fictionID].updated = updated;
}

void setChapterFile(ServiceCore& service, const std::string& fictionID, const std::string& chapterID,
                    const std::string& bytes) {
  auto state = stateOf(service);
  std::lock_guard lock(state->mutex);
  state->serials[fictionID].chapters[chapterID] = bytes;
}

void setTime(ServiceCore& service, int64_t secondsSince1970) {
  auto state = stateOf(service);
  std::lock_guard lock(state->mutex);
  state->time = secondsSince1970;
}

}  // namespace SerialRoutes
