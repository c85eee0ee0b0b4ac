// Bytes as the device's settings file, as an account's settings file and as
// an answer of the account service: whatever they hold, the settings load
// within their ranges and the answer reads as a code with checked fields.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Platform/Foundation/Header/NSFileManager.h"

namespace {
// Inputs beyond this size add nothing but time (settings files are small).
constexpr size_t kMaxInput = 256 * 1024;

void check(bool ok) {
  if (!ok) std::abort();
}

void place(const Ref<NSString>& path, const Ref<NSData>& bytes) {
  auto fm = NSFileManager::defaultManager();
  fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
      path->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
  fm->createFileAtPath_contents_attributes(path, bytes, nullptr);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  auto bytes = NSData::dataWithBytes_length(data, size);

  place(AccountManager::userSettingsFile(), bytes);
  auto hub = AccountManager::sharedManager();
  auto settings = UserSettings::alloc()->initWithAccountManager(hub);
  double size0 = settings->fontSize();
  check(std::isfinite(size0) && size0 > 0);
  double lock = settings->screenLockTime();
  bool choice = false;
  auto choices = UserSettings::allScreenLockTimes();
  for (const id& c : *choices) choice = choice || as<NSNumber>(c)->doubleValue() == lock;
  check(choice);
  double bright = settings->getCurBrightLevel();
  check(bright >= 0 && bright <= 0.8);
  check(settings->flipOverType() <= 2);
  check(settings->searchHistory()->count() <= UserSettings::kMaxSearchHistory);
  auto style = settings->getReadingStyleValue();
  check(std::isfinite(style.lineGap) && std::isfinite(style.paraSpacing));
  auto insets = settings->getReadingEdgeInsets();
  check(std::isfinite(insets.top) && insets.top >= 0);
  settings->save();

  auto accountFile = AccountManager::userDataDirForUser("reader@example.com"_ns, false)
                         ->stringByAppendingPathComponent("AccountSettings.plist"_ns);
  place(accountFile, bytes);
  auto account = AccountSettings::alloc()->initWithUserID_anonymous("reader@example.com"_ns, false);
  check(account->userEmail()->isEqualToString("reader@example.com"_ns));
  check(account->lastSyncStatus() >= 0 && account->lastSyncStatus() <= 3);
  account->saveAccountInfo();

  QVAccountAnswer a = SorvelAccount::parseAccountAnswer(bytes);
  if (a.token) {
    for (char c : a.token->utf8()) check(c > 0x20 && c < 0x7f);
    check(a.token->length() <= SorvelAccount::kMaxTokenLength);
  }
  if (a.userID) check(a.userID->length() <= SorvelAccount::kMaxUserIDLength);
  return 0;
}
