// What store pages keep on the device between visits: keys and string
// values in memory, mirrored in one property-list file for the device
// (every account's pages share it). The file is replaced whole, atomically,
// only by a set that asks to write; removals and other sets wait for it.
// Caps: a key of at most 256 characters, a value of 64 KiB, a store of
// 1 MiB (keys and values in UTF-8); a set past one changes nothing.
// Main thread, but for save.
#pragma once

#include <mutex>

#include "Platform/Foundation/Header/Foundation.h"

class QVLocalStorage : public NSObject {
  NS_CLASS(QVLocalStorage, NSObject)
 public:
  static constexpr size_t kMaxKeyCharacters = 256;
  static constexpr size_t kMaxValueBytes = 64 * 1024;
  static constexpr size_t kMaxStoreBytes = 1024 * 1024;

  // The process's store at AccountManager::localStoragePath, made once.
  static Ref<QVLocalStorage> defaultStorage();

  // Loads the file; a missing or unreadable one starts empty.
  Ref<QVLocalStorage> initWithPath(const Ref<NSString>& path);
  Ref<NSString> filePath() const { return filePath_; }
  Ref<NSMutableDictionary> data() const { return data_; }

  // nil removes the key. NO when a cap refused the value (nothing changed).
  bool setValue_forKey_andWriteFileNow(const Ref<NSString>& value, const Ref<NSString>& key, bool write);
  bool setValue_forKey(const Ref<NSString>& value, const Ref<NSString>& key) {
    return setValue_forKey_andWriteFileNow(value, key, true);
  }
  Ref<NSString> valueForKey(const Ref<NSString>& key) const;
  // In memory only, until the next writing set.
  void removeValueForKey(const Ref<NSString>& key);
  // A failed write leaves the old file; nothing is reported.
  void save();

 private:
  size_t bytes_ = 0;
  Ref<NSString> filePath_;
  Ref<NSMutableDictionary> data_;
  std::mutex lock_;
};
