#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Foundation/Header/Sandbox.h"

namespace {
std::mutex& standardMutex() {
  static std::mutex m;
  return m;
}
Ref<NSUserDefaults>& standardSlot() {
  static Ref<NSUserDefaults> d;
  return d;
}
}  // namespace

Ref<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
  static std::once_flag hook;
  std::call_once(hook, [] { Sandbox::addRelaunchHook([] { NSUserDefaults::resetStandardUserDefaults(); }); });
  std::lock_guard<std::mutex> lock(standardMutex());
  if (!standardSlot()) {
    auto ident = NSBundle::mainBundle() ? NSBundle::mainBundle()->bundleIdentifier() : nullptr;
    std::string name = (ident && ident->length() ? ident->utf8() : std::string("com.sorvel.reader")) + ".plist";
    auto path = NSString::fromUTF8(Sandbox::preferencesDirectory() + "/" + name);
    standardSlot() = alloc()->initWithPath(path);
  }
  return standardSlot();
}

void NSUserDefaults::resetStandardUserDefaults() {
  std::lock_guard<std::mutex> lock(standardMutex());
  standardSlot() = nullptr;  // every change is already on disk
}

Ref<NSUserDefaults> NSUserDefaults::initWithPath(const Ref<NSString>& path) {
  if (!path) return nullptr;
  path_ = path;
  registered_ = NSMutableDictionary::dictionary();
  load();
  return self();
}

void NSUserDefaults::load() {
  Ref<NSError> error;
  id plist = NSPropertyListSerialization::propertyListWithContentsOfFile(path_, &error,
                                                                         NSPropertyListMutableContainers);
  auto dict = std::dynamic_pointer_cast<NSMutableDictionary>(plist);
  if (!dict && error && error->domain()->isEqualToString(NSCocoaErrorDomain))
    NSLog("user defaults: %@ cannot be read (%@); starting empty", path_->lastPathComponent(),
          error->localizedDescription());
  values_ = dict ? dict : NSMutableDictionary::dictionary();
}

bool NSUserDefaults::save() {
  Ref<NSError> error;
  lastWriteOK_ = NSPropertyListSerialization::writePropertyList_toFile(values_, path_, &error);
  if (!lastWriteOK_) NSLog("user defaults: writing failed (%@); the file keeps its last state", error);
  return lastWriteOK_;
}

void NSUserDefaults::changed() {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSUserDefaultsDidChangeNotification, ref());
}

id NSUserDefaults::objectForKey(const Ref<NSString>& key) const {
  if (!key) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  if (id v = values_->objectForKey(key)) return v->copy();
  id r = registered_->objectForKey(key);
  return r ? r->copy() : nullptr;
}

Ref<NSString> NSUserDefaults::stringForKey(const Ref<NSString>& key) const {
  id v = objectForKey(key);
  if (auto s = as<NSString>(v)) return s;
  if (auto n = as<NSNumber>(v)) return n->stringValue();
  return nullptr;
}
Ref<NSArray> NSUserDefaults::arrayForKey(const Ref<NSString>& key) const { return as<NSArray>(objectForKey(key)); }
Ref<NSArray> NSUserDefaults::stringArrayForKey(const Ref<NSString>& key) const {
  auto a = arrayForKey(key);
  if (!a) return nullptr;
  for (const id& o : *a)
    if (!isKind<NSString>(o)) return nullptr;
  return a;
}
Ref<NSDictionary> NSUserDefaults::dictionaryForKey(const Ref<NSString>& key) const {
  return as<NSDictionary>(objectForKey(key));
}
Ref<NSData> NSUserDefaults::dataForKey(const Ref<NSString>& key) const { return as<NSData>(objectForKey(key)); }
Ref<NSURL> NSUserDefaults::URLForKey(const Ref<NSString>& key) const {
  id v = objectForKey(key);
  if (auto s = as<NSString>(v)) return NSURL::URLWithString(s);
  return nullptr;
}
NSInteger NSUserDefaults::integerForKey(const Ref<NSString>& key) const {
  id v = objectForKey(key);
  if (auto n = as<NSNumber>(v)) return n->integerValue();
  if (auto s = as<NSString>(v)) return s->integerValue();
  return 0;
}
float NSUserDefaults::floatForKey(const Ref<NSString>& key) const { return static_cast<float>(doubleForKey(key)); }
double NSUserDefaults::doubleForKey(const Ref<NSString>& key) const {
  id v = objectForKey(key);
  if (auto n = as<NSNumber>(v)) return n->doubleValue();
  if (auto s = as<NSString>(v)) return s->doubleValue();
  return 0;
}
bool NSUserDefaults::boolForKey(const Ref<NSString>& key) const {
  id v = objectForKey(key);
  if (auto n = as<NSNumber>(v)) return n->boolValue();
  if (auto s = as<NSString>(v)) return s->boolValue();
  return false;
}

void NSUserDefaults::setObject_forKey(const id& value, const Ref<NSString>& key) {
  if (!key) {
    ProgrammingFaults::report("NSUserDefaults setObject:forKey:", "nil key");
    return;
  }
  if (!value) {
    removeObjectForKey(key);
    return;
  }
  if (!NSPropertyListSerialization::propertyList_isValidForFormat(value, NSPropertyListXMLFormat_v1_0)) {
    ProgrammingFaults::report("NSUserDefaults setObject:forKey:",
                              std::string("a ") + value->objectClass()->name() +
                                  " is not a property-list value (key " + key->utf8() + ")");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    values_->setObject_forKey(value->copy(), key);
    save();
  }
  changed();
}

void NSUserDefaults::setInteger_forKey(NSInteger value, const Ref<NSString>& key) { setObject_forKey(box(value), key); }
void NSUserDefaults::setFloat_forKey(float value, const Ref<NSString>& key) { setObject_forKey(box(value), key); }
void NSUserDefaults::setDouble_forKey(double value, const Ref<NSString>& key) { setObject_forKey(box(value), key); }
void NSUserDefaults::setBool_forKey(bool value, const Ref<NSString>& key) { setObject_forKey(box(value), key); }
void NSUserDefaults::setURL_forKey(const Ref<NSURL>& value, const Ref<NSString>& key) {
  setObject_forKey(value ? value->absoluteString() : nullptr, key);
}

void NSUserDefaults::removeObjectForKey(const Ref<NSString>& key) {
  if (!key) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!values_->objectForKey(key)) return;
    values_->removeObjectForKey(key);
    save();
  }
  changed();
}

void NSUserDefaults::registerDefaults(const Ref<NSDictionary>& defaults) {
  std::lock_guard<std::mutex> lock(mutex_);
  registered_->addEntriesFromDictionary(defaults);
}

bool NSUserDefaults::synchronize() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastWriteOK_ || save();
}

Ref<NSDictionary> NSUserDefaults::dictionaryRepresentation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto d = NSMutableDictionary::dictionaryWithDictionary(registered_);
  d->addEntriesFromDictionary(values_);
  return std::static_pointer_cast<NSDictionary>(d->copy());
}
