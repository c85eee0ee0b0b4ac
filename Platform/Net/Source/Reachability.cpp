#include "Platform/Net/Header/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {
// How often a notifier looks at the interfaces.
constexpr double kPollSeconds = 5;

std::atomic<NetworkStatus> gSimulated{-1};
std::mutex gMonitorsMutex;
std::vector<Weak<Reachability>> gMonitors;

NetworkStatus systemStatus() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NotReachable;
  NetworkStatus s = NotReachable;
  for (ifaddrs* a = list; a; a = a->ifa_next)
    if (a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) &&
        !(a->ifa_flags & IFF_LOOPBACK))
      s = ReachableViaWiFi;
  freeifaddrs(list);
  return s;
}
}  // namespace

Ref<Reachability> Reachability::reachabilityForInternetConnection() {
  auto r = Reachability::new_();
  r->last_ = r->currentReachabilityStatus();
  return r;
}

Ref<Reachability> Reachability::reachabilityWithHostName(const Ref<NSString>&) {
  return reachabilityForInternetConnection();
}

NetworkStatus Reachability::currentReachabilityStatus() const {
  NetworkStatus s = gSimulated.load();
  return s >= 0 ? s : systemStatus();
}

bool Reachability::startNotifier() {
  if (notifying_) return true;
  notifying_ = true;
  last_ = currentReachabilityStatus();
  {
    std::lock_guard<std::mutex> lock(gMonitorsMutex);
    gMonitors.push_back(self());
  }
  Weak<Reachability> weak = self();
  timer_ = RunLoop::main().schedule(kPollSeconds, [weak] {
    if (auto r = weak.lock()) r->poll();
  });
  return true;
}

void Reachability::stopNotifier() {
  notifying_ = false;
  if (timer_) RunLoop::main().cancel(timer_);
  timer_ = 0;
}

void Reachability::poll() {
  timer_ = 0;
  if (!notifying_) return;
  NetworkStatus now = currentReachabilityStatus();
  if (now != last_) {
    last_ = now;
    NSNotificationCenter::defaultCenter()->postNotificationName_object(kReachabilityChangedNotification,
                                                                       self());
  }
  Weak<Reachability> weak = self();
  timer_ = RunLoop::main().schedule(kPollSeconds, [weak] {
    if (auto r = weak.lock()) r->poll();
  });
}

void Reachability::setSimulatedStatus(NetworkStatus status) {
  gSimulated = status;
  std::vector<Ref<Reachability>> live;
  {
    std::lock_guard<std::mutex> lock(gMonitorsMutex);
    for (auto it = gMonitors.begin(); it != gMonitors.end();) {
      if (auto r = it->lock()) {
        live.push_back(r);
        ++it;
      } else {
        it = gMonitors.erase(it);
      }
    }
  }
  // The change reaches observers on the main loop, as the system's does.
  for (auto& r : live)
    RunLoop::main().post([r] {
      if (!r->notifying_) return;
      NetworkStatus now = r->currentReachabilityStatus();
      if (now == r->last_) return;
      r->last_ = now;
      NSNotificationCenter::defaultCenter()->postNotificationName_object(
          kReachabilityChangedNotification, r);
    });
}
