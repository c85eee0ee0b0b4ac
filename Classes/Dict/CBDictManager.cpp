#include "Classes/Dict/Header/CBDictManager.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr NSConstantString kDisabledKey{"kDisabledDictionaries"};
// A folder with more than this many dictionaries is read only this far.
constexpr size_t kMaxDictionaries = 256;

std::vector<std::string> disabledKeys() {
  std::vector<std::string> out;
  auto list = NSUserDefaults::standardUserDefaults()->arrayForKey(kDisabledKey);
  for (NSUInteger i = 0; list && i < list->count(); ++i)
    if (auto s = list->objectAtIndexAs<NSString>(i)) out.push_back(s->utf8());
  return out;
}

}  // namespace

Ref<CBDictManager> CBDictManager::defaultDictManager() {
  // Reached from views torn down at exit.
  static auto& shared = *new Ref<CBDictManager>(CBDictManager::new_());
  return shared;
}

std::string CBDictManager::userFolder() const {
  auto* me = const_cast<CBDictManager*>(this);
  std::lock_guard<std::recursive_mutex> lock(me->mutex_);
  if (!userFolder_.empty()) return userFolder_;
  auto dirs = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
  auto docs = dirs && dirs->count() ? dirs->objectAtIndexAs<NSString>(0) : nullptr;
  return docs ? docs->utf8() + "/Dictionaries" : std::string();
}

void CBDictManager::setUserFolder(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  userFolder_ = path;
  scanned_ = false;
  slots_.clear();
}

std::string CBDictManager::systemFolder() const {
  auto* me = const_cast<CBDictManager*>(this);
  std::lock_guard<std::recursive_mutex> lock(me->mutex_);
  return foldersSet_ ? systemFolder_ : std::string("/usr/share/dictd");
}

void CBDictManager::setSystemFolder(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  systemFolder_ = path;
  foldersSet_ = true;
  scanned_ = false;
  slots_.clear();
}

void CBDictManager::reload() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  scanned_ = false;
  scanLocked();
}

void CBDictManager::scanLocked() {
  if (scanned_) return;
  scanned_ = true;
  std::vector<Slot> kept;
  kept.swap(slots_);
  const auto disabled = disabledKeys();
  auto scan = [&](const std::string& folder, bool system) {
    if (folder.empty()) return;
    std::error_code ec;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const auto& p = it->path();
      if (p.extension() != ".index" || !it->is_regular_file(ec)) continue;
      names.push_back(p.stem().string());
      if (names.size() >= kMaxDictionaries) break;
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      Slot slot;
      slot.info.key = (system ? "system:" : "user:") + name;
      slot.info.name = name;
      slot.info.base = folder + "/" + name;
      slot.info.system = system;
      slot.info.enabled = std::find(disabled.begin(), disabled.end(), slot.info.key) == disabled.end();
      for (auto& old : kept)
        if (old.info.base == slot.info.base && old.tried) {
          slot.file = old.file;
          slot.tried = true;
          slot.info.name = old.info.name;
          slot.info.broken = old.info.broken;
        }
      slots_.push_back(std::move(slot));
    }
  };
  scan(userFolder(), false);
  scan(systemFolder(), true);
}

void CBDictManager::openLocked(Slot& slot) {
  if (slot.tried) return;
  slot.tried = true;
  Dictd::Error error = Dictd::Error::none;
  slot.file = Dictd::File::openPath(slot.info.base, &error);
  slot.info.broken = !slot.file;
  if (slot.file && !slot.file->shortName().empty()) slot.info.name = slot.file->shortName();
}

std::vector<CBDictInfo> CBDictManager::dictionaries() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  scanLocked();
  std::vector<CBDictInfo> out;
  for (auto& slot : slots_) {
    openLocked(slot);
    out.push_back(slot.info);
  }
  return out;
}

void CBDictManager::setDictionary_enabled(const std::string& key, bool enabled) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  scanLocked();
  auto disabled = disabledKeys();
  disabled.erase(std::remove(disabled.begin(), disabled.end(), key), disabled.end());
  if (!enabled) disabled.push_back(key);
  auto list = NSMutableArray::array();
  for (const auto& k : disabled) list->addObject(nsstr(k));
  NSUserDefaults::standardUserDefaults()->setObject_forKey(list, kDisabledKey);
  for (auto& slot : slots_)
    if (slot.info.key == key) slot.info.enabled = enabled;
}

std::vector<CBDictResult> CBDictManager::lookupWord(const std::string& utf8, bool systemOnly) {
  std::vector<CBDictResult> out;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  scanLocked();
  for (auto& slot : slots_) {
    if (!slot.info.enabled || (systemOnly && !slot.info.system)) continue;
    openLocked(slot);
    if (!slot.file) continue;
    for (auto& text : slot.file->lookup(utf8)) out.push_back({slot.info.name, std::move(text)});
  }
  return out;
}
