// The reader's first-run preference, one for the device ("UserGuides.plist"
// in the shared user-data folder): publications or serial fiction, and a
// serial sub-type. It also announces, once per object, that recommended
// books were put on the shelf. Main thread.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

class AccountManager;

inline constexpr NSConstantString kUserGuideCompleteNotification{"UserGuideCompleteNotification"};
inline constexpr NSConstantString kUserGuideHasRecommendedBooksNotification{"UserGuideHasRecommendedBooksNotification"};

class UserGuide : public NSObject {
  NS_CLASS(UserGuide, NSObject)
 public:
  // The preference file is small; a bigger one is not read.
  static constexpr NSUInteger kMaxFileBytes = 64 * 1024;

  static void registerWithAccountManager();
  Ref<UserGuide> init() { return initWithAccountManager(nullptr); }
  Ref<UserGuide> initWithAccountManager(const Ref<AccountManager>& hub);

  void loadUserGuideConfig();
  // Start-up always goes to the main screen.
  bool existConfigInfo() const { return true; }
  void setClassifyType(uint32_t type);
  int32_t classifyType() const;
  // Kept only when a reader type was set first (which makes the store).
  void setFictionType(uint32_t type);
  int32_t fictionType() const;
  void saveUserGuideConfig();
  void postNewBooksNotification();

  Weak<AccountManager> accountManager() const { return accountManager_; }
  void setAccountManager(const Weak<AccountManager>& hub) { accountManager_ = hub; }
  const Ref<NSMutableDictionary>& userGuideConfig() const { return userGuideConfig_; }
  void setUserGuideConfig(const Ref<NSMutableDictionary>& c) { userGuideConfig_ = c; }
  bool hasPostBooks() const { return hasPostBooks_; }
  void setHasPostBooks(bool b) { hasPostBooks_ = b; }

  // The preference a file's bytes hold; nil for no dictionary.
  static Ref<NSMutableDictionary> configFromData(const Ref<NSData>& data);

 private:
  int32_t numberFor(const char* key) const;
  Weak<AccountManager> accountManager_;
  Ref<NSMutableDictionary> userGuideConfig_;
  bool hasPostBooks_ = false;
};
