// User defaults: a property list in the sandbox's Library/Preferences,
// written through (atomically) on every change, over the registered
// defaults kept in memory. Values must be property-list values; anything
// else is a counted fault and is not stored.
#pragma once

#include <mutex>

#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSURL.h"

inline constexpr NSConstantString NSUserDefaultsDidChangeNotification{
    "NSUserDefaultsDidChangeNotification"};

class NSUserDefaults : public NSObject {
  NS_CLASS(NSUserDefaults, NSObject)
 public:
  // One per sandbox: Sandbox::relaunch drops it and the next call reads the
  // file again.
  static Ref<NSUserDefaults> standardUserDefaults();
  static void resetStandardUserDefaults();
  // A store of its own in a file (tests, app groups).
  Ref<NSUserDefaults> initWithPath(const Ref<NSString>& path);

  id objectForKey(const Ref<NSString>& key) const;
  Ref<NSString> stringForKey(const Ref<NSString>& key) const;  // a number reads as its text
  Ref<NSArray> arrayForKey(const Ref<NSString>& key) const;
  Ref<NSArray> stringArrayForKey(const Ref<NSString>& key) const;
  Ref<NSDictionary> dictionaryForKey(const Ref<NSString>& key) const;
  Ref<NSData> dataForKey(const Ref<NSString>& key) const;
  Ref<NSURL> URLForKey(const Ref<NSString>& key) const;
  // Numbers, or texts that read as numbers; 0 / NO otherwise.
  NSInteger integerForKey(const Ref<NSString>& key) const;
  float floatForKey(const Ref<NSString>& key) const;
  double doubleForKey(const Ref<NSString>& key) const;
  bool boolForKey(const Ref<NSString>& key) const;

  // nil removes the key.
  void setObject_forKey(const id& value, const Ref<NSString>& key);
  void setInteger_forKey(NSInteger value, const Ref<NSString>& key);
  void setFloat_forKey(float value, const Ref<NSString>& key);
  void setDouble_forKey(double value, const Ref<NSString>& key);
  void setBool_forKey(bool value, const Ref<NSString>& key);
  void setURL_forKey(const Ref<NSURL>& value, const Ref<NSString>& key);
  void removeObjectForKey(const Ref<NSString>& key);
  void registerDefaults(const Ref<NSDictionary>& defaults);
  // The file is already written; answers whether the last write worked.
  bool synchronize();
  Ref<NSDictionary> dictionaryRepresentation() const;
  Ref<NSString> path() const { return path_; }

 private:
  void load();
  bool save();  // callers hold mutex_
  void changed();
  mutable std::mutex mutex_;
  Ref<NSString> path_;
  Ref<NSMutableDictionary> values_;
  Ref<NSMutableDictionary> registered_;
  bool lastWriteOK_ = true;
};
