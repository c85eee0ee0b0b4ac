// The analytics service as a recorder: events with a label or attributes,
// the start (key, policy, channel) and the app version, kept in order for
// tests to read. Nothing leaves the process.
#pragma once

#include <string>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

struct AnalyticsEvent {
  Ref<NSString> name;
  Ref<NSString> label;            // nil when attributes or nothing was given
  Ref<NSDictionary> attributes;  // nil when a label or nothing was given
};

class Analytics {
 public:
  static void startWithAppkey_reportPolicy_channelId(const Ref<NSString>& key, NSInteger policy,
                                                      const Ref<NSString>& channel);
  static void setAppVersion(const Ref<NSString>& version);
  static void event(const Ref<NSString>& name);
  static void event_label(const Ref<NSString>& name, const Ref<NSString>& label);
  static void event_attributes(const Ref<NSString>& name, const Ref<NSDictionary>& attributes);

  // The recorder.
  static std::vector<AnalyticsEvent> events();
  // Events of one name, in order.
  static std::vector<AnalyticsEvent> eventsNamed(const Ref<NSString>& name);
  static bool started();
  static Ref<NSString> appKey();
  static Ref<NSString> channel();
  static NSInteger reportPolicy();
  static Ref<NSString> appVersion();
  static void reset();
};
