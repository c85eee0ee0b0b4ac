#include "Classes/Store/Header/QVLocalStorage.h"

#include <sys/stat.h>

#include "Classes/Account/Header/AccountManager.h"
#include "Platform/Foundation/Header/NSFileManager.h"

namespace {

size_t Bytes(const Ref<NSString>& s) { return s ? s->lengthOfBytesUsingEncoding(NSUTF8StringEncoding) : 0; }

// A file this large is no store of ours (the cap, with room for the
// property list's markup).
constexpr off_t kMaxFileBytes = 4 * QVLocalStorage::kMaxStoreBytes;

}  // namespace

Ref<QVLocalStorage> QVLocalStorage::defaultStorage() {
  static Ref<QVLocalStorage> storage = QVLocalStorage::alloc()->initWithPath(AccountManager::localStoragePath());
  return storage;
}

Ref<QVLocalStorage> QVLocalStorage::initWithPath(const Ref<NSString>& path) {
  NSObject::init();
  filePath_ = path ? NSString::stringWithString(path) : nullptr;
  data_ = NSMutableDictionary::dictionary();
  struct stat st {};
  if (filePath_ && ::stat(filePath_->fileSystemRepresentation(), &st) == 0 && st.st_size <= kMaxFileBytes) {
    if (auto file = NSDictionary::dictionaryWithContentsOfFile(filePath_)) {
      file->enumerateKeysAndObjectsUsingBlock([this](const id& k, const id& v, bool*) {
        auto key = as<NSString>(k);
        auto value = as<NSString>(v);
        if (!key || !value || key->length() > kMaxKeyCharacters || Bytes(value) > kMaxValueBytes) return;
        const size_t grows = Bytes(key) + Bytes(value);
        if (bytes_ + grows > kMaxStoreBytes) return;
        bytes_ += grows;
        data_->setObject_forKey(value, key);
      });
    }
  }
  return self();
}

bool QVLocalStorage::setValue_forKey_andWriteFileNow(const Ref<NSString>& value, const Ref<NSString>& key,
                                                      bool write) {
  if (!key) return false;
  if (!value) {
    removeValueForKey(key);
  } else {
    if (key->length() > kMaxKeyCharacters || Bytes(value) > kMaxValueBytes) return false;
    auto old = as<NSString>(data_->objectForKey(key));
    const size_t without = old ? bytes_ - Bytes(key) - Bytes(old) : bytes_;
    if (without + Bytes(key) + Bytes(value) > kMaxStoreBytes) return false;
    bytes_ = without + Bytes(key) + Bytes(value);
    data_->setObject_forKey(NSString::stringWithString(value), NSString::stringWithString(key));
  }
  if (write) save();
  return true;
}

Ref<NSString> QVLocalStorage::valueForKey(const Ref<NSString>& key) const {
  return key ? as<NSString>(data_->objectForKey(key)) : nullptr;
}

void QVLocalStorage::removeValueForKey(const Ref<NSString>& key) {
  if (!key) return;
  if (auto old = as<NSString>(data_->objectForKey(key))) {
    bytes_ -= Bytes(key) + Bytes(old);
    data_->removeObjectForKey(key);
  }
}

void QVLocalStorage::save() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!filePath_) return;
  NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
      filePath_->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
  data_->writeToFile_atomically(filePath_, true);
}
