#include "Service/Core/Header/MessageRoutes.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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

// A type list: decimal types joined by commas, at most a few dozen.
bool Types(const std::string& text, std::set<int>* out) {
  out->clear();
  size_t from = 0;
  while (from <= text.size()) {
    const size_t comma = std::min(text.find(',', from), text.size());
    long long t = 0;
    if (!Number(text.substr(from, comma - from), &t) || t > 1000 || out->size() >= 32) return false;
    out->insert(static_cast<int>(t));
    from = comma + 1;
  }
  return !out->empty();
}

Ref<NSDictionary> Record(const Message& m) {
  auto r = NSMutableDictionary::dictionary();
  r->setObject_forKey(T(std::to_string(m.id)), "message_id"_ns);
  r->setObject_forKey(box(m.type), "message_type"_ns);
  r->setObject_forKey(box(static_cast<long long>(m.time)), "time"_ns);
  if (m.type == kSystemType) {
    // System messages carry their text and time at the top level.
    r->setObject_forKey(box(static_cast<long long>(m.time)), "create_time"_ns);
    if (m.params) {
      auto keys = m.params->allKeys();
      for (const id& k : *keys) r->setObject_forKey(m.params->objectForKey(k), as<NSString>(k));
    }
  } else {
    r->setObject_forKey(m.params ? m.params : NSDictionary::dictionary(), "action_params"_ns);
  }
  return r;
}

}  // namespace

void install(ServiceCore& service) {
  result_answer::StateOf<State>(service, true);
  auto st = StateOf(service);
  ServiceCore* s = &service;
  service.route("GET", "/message/v0/box/remind", [s, st](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    if (result_answer::SetAnswer(*s, kPageAnswerSetting, out)) return;
    const std::string me = AccountRoutes::signedInUser(*s, r);
    if (me.empty()) return Result(out, 3);
    std::set<int> types;
    long long start = 0, count = 20;
    if (!Types(r.param("message_type"), &types)) return Result(out, 1);
    Number(r.param("start"), &start);
    if (!Number(r.param("count"), &count) || count < 1) count = 20;
    count = std::min<long long>(count, kMaxCount);
    // Positions count from 1; 0 is the first too.
    const long long skip = std::max<long long>(start - 1, 0);
    std::lock_guard lock(st->mutex);
    auto list = NSMutableArray::array();
    long long skipped = 0;
    bool more = false;
    auto& mine = st->messages[me];
    for (auto it = mine.rbegin(); it != mine.rend(); ++it) {
      if (!types.count(it->type)) continue;
      if (skipped++ < skip) continue;
      if (static_cast<long long>(list->count()) == count) {
        more = true;
        break;
      }
      list->addObject(Record(*it));
    }
    Json(out, NSDictionary::of({{"result"_ns, box(0)},
                                {"messages"_ns, list},
                                {"count"_ns, box(static_cast<long long>(list->count()))},
                                {"more"_ns, NSNumber::numberWithBool(more)}}));
  });
  service.route("GET", "/message/v0/box/remind/unread_count", [s, st](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    if (result_answer::SetAnswer(*s, kCountAnswerSetting, out)) return;
    const std::string me = AccountRoutes::signedInUser(*s, r);
    if (me.empty()) return Result(out, 3);
    std::set<int> types;
    long long interval = 600;
    if (!Types(r.param("message_type"), &types)) return Result(out, 1);
    Number(s->setting(kIntervalSetting), &interval);
    std::lock_guard lock(st->mutex);
    long long count = 0, newest = 0;
    std::map<int, long long> detailed;
    for (const auto& m : st->messages[me]) {
      if (!types.count(m.type)) continue;
      newest = std::max(newest, m.id);
      if (m.id > st->readUpTo[{me, m.type}]) {
        ++count;
        ++detailed[m.type];
      }
    }
    auto byType = NSMutableDictionary::dictionary();
    for (int t : types) byType->setObject_forKey(box(detailed[t]), T(std::to_string(t)));
    Json(out, NSDictionary::of({{"result"_ns, box(0)},
                                {"count"_ns, box(count)},
                                {"detailed_count"_ns, byType},
                                {"deletion_threshold"_ns, T(newest ? std::to_string(newest) : "")},
                                {"interval"_ns, box(interval)}}));
  });
  service.route("POST", "/message/v0/box/remind/unread_count", [s, st](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    const std::string me = AccountRoutes::signedInUser(*s, r);
    if (me.empty()) return Result(out, 3);
    std::set<int> types;
    long long upTo = 0;
    if (!Types(r.param("message_type"), &types) || !Number(r.param("deletion_threshold"), &upTo)) return Result(out, 1);
    std::lock_guard lock(st->mutex);
    // Each listed type is read up to the threshold.
    for (int t : types) {
      auto& read = st->readUpTo[{me, t}];
      read = std::max(read, upTo);
    }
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
