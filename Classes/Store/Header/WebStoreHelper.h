// The store's tab configuration: a dictionary the service describes the
// store's tabs with ({"result": 0, "tabs": [{"title", "url"}, ...]} and
// whatever else it sends). The bundle holds a default for pads and one for
// other devices, copied to AccountManager::webStoreTabPath on first use;
// once a launch the service is asked for a newer one, which replaces the
// held copy and the file. A configuration holding "eagle" is never asked
// for again.
//
// An answer is taken only when it is well formed: a JSON object whose
// "result" reads as 0 (absent counts as 0), that a property list can hold,
// with a non-empty "tabs" list of tabs each with a title and an http(s) URL.
// Anything else leaves the held configuration as it was, in memory and on
// disk, so the two never disagree.
#pragma once

#include <mutex>

#include "Platform/Foundation/Header/Foundation.h"

class WebStoreHelper : public NSObject {
  NS_CLASS(WebStoreHelper, NSObject)
 public:
  // Answers larger than this are not read.
  static constexpr NSUInteger kMaxAnswerBytes = 1 << 20;
  // Deeper answers are not taken (the property-list writer recurses).
  static constexpr int kMaxAnswerDepth = 32;

  // Made once, on first call, from any thread.
  static Ref<WebStoreHelper> defaultHelper();
  // Drops the process-wide helper: the next call makes it again (a relaunch
  // in tests).
  static void resetDefaultHelper();

  // Copies the bundle's default to the file when there is none, and loads it.
  Ref<WebStoreHelper> init();
  // Asks the service for a new configuration unless the held one has
  // "eagle". Any thread; the request and its answer are handled on main.
  void refreshWebStoreTab();

  Ref<NSDictionary> webStoreTab() const;
  void setWebStoreTab(const Ref<NSDictionary>& tab);

  // The service's answer body: YES when it was taken (held and written).
  bool takeAnswer(const Ref<NSData>& body);
  // Whether an object is a configuration the helper takes.
  static bool isWellFormedConfiguration(const id& object);
  // Whether a "result" member (nil when absent) reads as the integer 0.
  static bool resultReadsAsZero(const id& result);

 private:
  mutable std::mutex mutex_;
  Ref<NSDictionary> webStoreTab_;
};
