// Network reachability: 0 not reachable, 1 through Wi-Fi (any network
// interface that is up, other than loopback), 2 through a mobile network
// (never seen on this platform). Tests set the status; a change posts
// kReachabilityChangedNotification with the monitor as object.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

using NetworkStatus = NSInteger;
constexpr NetworkStatus NotReachable = 0;
constexpr NetworkStatus ReachableViaWiFi = 1;
constexpr NetworkStatus ReachableViaWWAN = 2;

inline constexpr NSConstantString kReachabilityChangedNotification{
    "kNetworkReachabilityChangedNotification"};

class Reachability : public NSObject {
  NS_CLASS(Reachability, NSObject)
 public:
  static Ref<Reachability> reachabilityForInternetConnection();
  static Ref<Reachability> reachabilityWithHostName(const Ref<NSString>& host);
  NetworkStatus currentReachabilityStatus() const;
  bool isReachable() const { return currentReachabilityStatus() != NotReachable; }
  bool isReachableViaWiFi() const { return currentReachabilityStatus() == ReachableViaWiFi; }
  bool connectionRequired() const { return false; }
  // Posts a notification whenever the status changes (checked every few
  // seconds on the clock, and at once when a test sets the status).
  bool startNotifier();
  void stopNotifier();

  // Tests and the window host: a fixed status, or -1 to read the system.
  static void setSimulatedStatus(NetworkStatus status);

 private:
  void poll();
  NetworkStatus last_ = NotReachable;
  bool notifying_ = false;
  RunLoop::Token timer_ = 0;
};
