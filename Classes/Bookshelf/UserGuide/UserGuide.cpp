#include "Classes/Bookshelf/UserGuide/Header/UserGuide.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSPropertyList.h"

void UserGuide::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::userGuide, UserGuide>(
      [](const Ref<AccountManager>& hub) { return UserGuide::alloc()->initWithAccountManager(hub); });
}

Ref<UserGuide> UserGuide::initWithAccountManager(const Ref<AccountManager>& hub) {
  NSObject::init();
  accountManager_ = hub;
  loadUserGuideConfig();
  return self();
}

Ref<NSMutableDictionary> UserGuide::configFromData(const Ref<NSData>& data) {
  if (!data || data->length() == 0 || data->length() > kMaxFileBytes) return nullptr;
  auto plist = as<NSDictionary>(
      NSPropertyListSerialization::propertyListWithData_options_format_error(data, 0, nullptr, nullptr));
  if (!plist || plist->count() == 0) return nullptr;
  return NSMutableDictionary::dictionaryWithDictionary(plist);
}

void UserGuide::loadUserGuideConfig() {
  auto path = AccountManager::userGuideConfigFile();
  auto config = path ? configFromData(NSData::dataWithContentsOfFile(path)) : nullptr;
  if (config) userGuideConfig_ = config;
}

int32_t UserGuide::numberFor(const char* key) const {
  // A value of another type reads as unset.
  auto n = userGuideConfig_ ? as<NSNumber>(userGuideConfig_->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return n ? static_cast<int32_t>(n->integerValue()) : 0;
}

void UserGuide::setClassifyType(uint32_t type) {
  if (!userGuideConfig_) userGuideConfig_ = NSMutableDictionary::dictionary();
  userGuideConfig_->setObject_forKey(NSNumber::numberWithUnsignedInteger(type), "classify"_ns);
  userGuideConfig_->setObject_forKey(NSNumber::numberWithBool(true), "complete"_ns);
}

int32_t UserGuide::classifyType() const { return numberFor("classify"); }

void UserGuide::setFictionType(uint32_t type) {
  if (userGuideConfig_) userGuideConfig_->setObject_forKey(NSNumber::numberWithUnsignedInteger(type), "fiction_type"_ns);
}

int32_t UserGuide::fictionType() const { return numberFor("fiction_type"); }

void UserGuide::saveUserGuideConfig() {
  if (!existConfigInfo() || !userGuideConfig_) return;
  auto path = AccountManager::userGuideConfigFile();
  if (path) NSPropertyListSerialization::writePropertyList_toFile(userGuideConfig_, path, nullptr);
}

void UserGuide::postNewBooksNotification() {
  if (hasPostBooks_) return;
  hasPostBooks_ = true;
  Weak<UserGuide> weak = self();
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
      self(),
      [weak] {
        if (auto me = weak.lock())
          NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
              kUserGuideHasRecommendedBooksNotification, me, nullptr);
      },
      1.0);
}
