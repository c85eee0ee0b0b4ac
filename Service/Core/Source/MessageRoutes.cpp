#include "Service/Core/Header/MessageRoutes.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/ResultAnswer.h"

namespace MessageRoutes {
namespace {

struct Message {
  long long id = 0;
  int type = 0;
  Ref<NSDictionary> params;
  double time = 0;
};
struct State {
  std::mutex mutex;
  std::map<std::string, std::vector<Message>> messages;  // by receiver
  std::map<std::pair<std::string, int>, long long> readUpTo;
  long long next = 1000;
};

using result_answer::Json;
using result_answer::Number;
using result_answer::Result;
using result_answer::T;
std::shared_ptr<State> StateOf(ServiceCore& s) { return result_answer::StateOf<State>(s); }

double Now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void install(ServiceCore& service) {
  result_answer::StateOf<State>(service, true);
  auto st = StateOf(service);
  ServiceCore* s = &service;
  service.route("GET", "/message/v0/box/remind", [s, st](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    const std::string me = AccountRoutes::signedInUser(*s, r);
    if (me.empty()) return Result(out, 3);
    long long type = 0, start = 0, count = 20;
    if (!Number(r.param("message_type"), &type)) return Result(out, 1);
    Number(r.param("start"), &start);
    if (!Number(r.param("count"), &count) || count < 1) count = 20;
    count = std::min<long long>(count, kMaxCount);
    std::lock_guard lock(st->mutex);
    auto list = NSMutableArray::array();
    long long skipped = 0;
    auto& mine = st->messages[me];
    for (auto it = mine.rbegin(); it != mine.rend() && static_cast<long long>(list->count()) < count; ++it) {
      if (it->type != type) continue;
      if (skipped++ < start) continue;
      list->addObject(NSDictionary::of({{"message_id"_ns, T(std::to_string(it->id))},
                                        {"message_type"_ns, box(it->type)},
                                        {"action_params"_ns, it->params},
                                        {"time"_ns, box(static_cast<long long>(it->time))}}));
    }
    Json(out, NSDictionary::of({{"result"_ns, box(0)}, {"messages"_ns, list}}));
  });
  service.route("GET", "/message/v0/box/remind/unread_count", [s, st](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    const std::string me = AccountRoutes::signedInUser(*s, r);
    if (me.empty()) return Result(out, 3);
    long long type = 0, interval = 600;
    if (!Number(r.param("message_type"), &type)) return Result(out, 1);
    Number(s->setting(kIntervalSetting), &interval);
    std::lock_guard lock(st->mutex);
    long long read = st->readUpTo[{me, static_cast<int>(type)}], count = 0, newest = 0;
    for (const auto& m : st->messages[me])
      if (m.type == type) {
        newest = std::max(newest, m.id);
        count += m.id > read;
      }
    Json(out, NSDictionary::of({{"result"_ns, box(0)},
                                {"count"_ns, box(count)},
                                {"deletion_threshold"_ns, T(newest ? std::to_string(newest) : "")},
                                {"interval"_ns, box(interval)}}));
  });
  service.route("POST", "/message/v0/box/remind/unread_count", [s, st](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    const std::string me = AccountRoutes::signedInUser(*s, r);
    if (me.empty()) return Result(out, 3);
    long long type = 0, upTo = 0;
    if (!Number(r.param("message_type"), &type) || !Number(r.param("deletion_threshold"), &upTo)) return Result(out, 1);
    std::lock_guard lock(st->mutex);
    auto& read = st->readUpTo[{me, static_cast<int>(type)}];
    read = std::max(read, upTo);
    Result(out, 0);
  });
}

long long post(ServiceCore& service, const std::string& userID, int type, const Ref<NSDictionary>& params) {
  auto st = StateOf(service);
  std::lock_guard lock(st->mutex);
  st->messages[userID].push_back(Message{++st->next, type, params, Now()});
  return st->next;
}

}  // namespace MessageRoutes
