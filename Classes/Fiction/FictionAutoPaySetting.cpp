#include "Classes/Fiction/Header/FictionAutoPaySetting.h"

#include <algorithm>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/Library/Header/BookManager.h"

Ref<FictionAutoPaySetting> FictionAutoPaySetting::initWithAccountManager(const Ref<AccountManager>& manager) {
  accountManager_ = manager;
  loadFromConfig();
  return self();
}

Ref<NSString> FictionAutoPaySetting::file() const {
  auto m = accountManager_.lock();
  return m ? m->userFictionAutoPaySettingsFile() : nullptr;
}

void FictionAutoPaySetting::loadFromConfig() {
  auto path = file();
  auto stored = path ? as<NSDictionary>(NSPropertyListSerialization::propertyListWithContentsOfFile(path, nullptr))
                     : nullptr;
  auto dict = NSMutableDictionary::dictionary();
  if (stored)
    for (const auto& [k, v] : *stored)
      if (as<NSString>(k) && as<NSString>(v)) dict->setObject_forKey(v, k);
  dictFiction_ = dict;
}

void FictionAutoPaySetting::save() {
  auto path = file();
  if (!path) return;
  QVUtility::createDirectoryForFile(path);
  NSPropertyListSerialization::writePropertyList_toFile(dictFiction(), path, nullptr);
}

Ref<NSMutableDictionary> FictionAutoPaySetting::dictFiction() {
  if (!dictFiction_) dictFiction_ = NSMutableDictionary::dictionary();
  return dictFiction_;
}

bool FictionAutoPaySetting::fictionIsAutoPay(const Ref<NSString>& fictionID) const {
  return fictionID && dictFiction_ && dictFiction_->objectForKey(fictionID);
}

Ref<NSString> FictionAutoPaySetting::fictionTitleByFictionId(const Ref<NSString>& fictionID) const {
  return fictionID && dictFiction_ ? dictFiction_->objectForKeyAs<NSString>(fictionID) : nullptr;
}

void FictionAutoPaySetting::addFiction_fictionTitle(const Ref<NSString>& fictionID, const Ref<NSString>& title) {
  if (!fictionID || fictionID->length() == 0 || fictionIsAutoPay(fictionID)) return;
  dictFiction()->setObject_forKey(title ? title : ""_ns, fictionID);
  save();
}

void FictionAutoPaySetting::removeFiction(const Ref<NSString>& fictionID) {
  if (!fictionIsAutoPay(fictionID)) return;
  dictFiction_->removeObjectForKey(fictionID);
  save();
}

Ref<NSArray> FictionAutoPaySetting::arrFictionId() const {
  auto m = accountManager_.lock();
  auto books = m ? m->bookManager() : nullptr;
  std::vector<std::pair<double, Ref<NSString>>> found;
  auto all = books ? books->allBookInfos() : nullptr;
  if (all)
    for (const id& o : *all) {
      auto b = as<BookInfo>(o);
      if (!b || !b->isFictionBook() || !fictionIsAutoPay(b->bookID())) continue;
      found.emplace_back(b->lastReadTime() ? b->lastReadTime()->timeIntervalSince1970() : 0, b->bookID());
    }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  auto out = NSMutableArray::array();
  for (const auto& f : found) out->addObject(f.second);
  return out;
}

namespace {
// The object of the account before a login change, whose default the next
// one takes over.
Weak<FictionAutoPaySetting>& lastMade() {
  static Weak<FictionAutoPaySetting> last;
  return last;
}
}  // namespace

void FictionAutoPaySetting::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::fictionAutoPaySetting, FictionAutoPaySetting>(
      [](const Ref<AccountManager>& hub) {
        auto made = FictionAutoPaySetting::alloc()->initWithAccountManager(hub);
        if (auto previous = lastMade().lock()) made->setDefaultAutoPay(previous->defaultAutoPay());
        lastMade() = made;
        return made;
      });
}
