// For tests of screens that open books: a fresh device folder with the app
// bundle, the account hub with the services a reading screen asks of it,
// and the engines started with one serif face.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace reading_screen_test {

inline constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// The device in `root` as it was left (a launch after an earlier one). NO
// when the engines did not start (the hub is set up by then).
inline bool startReadingDeviceAt(const std::filesystem::path& root, const char* bundle, const char* binaryDir,
                                 Ref<AccountManager>* hub) {
  BookManagerDB::closeDatabase();
  Sandbox::setRoot(root.string());
  NSBundle::setMainBundlePath(NSString::fromUTF8(bundle));
  AccountManager::resetSharedManager();
  BookManager::registerWithAccountManager();
  UserReadingStats::registerWithAccountManager();
  FictionAutoPaySetting::registerWithAccountManager();
  *hub = AccountManager::sharedManager();
  (*hub)->postInit();
  DocKernelAdapter::setBookWrapperMakers({});
  QVEBridgeServices::install({});
  DocKernelAdapter::setScreenProvider(nullptr);
  if (!DocKernelAdapter::initialize(NSString::fromUTF8(binaryDir))) return false;
  DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, NSString::fromUTF8(kSerif));
  DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
  DocKernelAdapter::setBackupFont("DejaVu Serif"_ns);
  return true;
}

// name: the device folder's stem under the temporary folder, made fresh.
inline bool startReadingDevice(const std::string& name, const char* bundle, const char* binaryDir,
                               std::filesystem::path* root, Ref<AccountManager>* hub) {
  *root = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(*root);
  std::filesystem::create_directories(*root);
  return startReadingDeviceAt(*root, bundle, binaryDir, hub);
}

// Takes the device profile and rebuilds the app's palette and pictures for
// it. They are chosen for the device when first used, which a device never
// changes; a test that swaps devices in one process would else draw the
// tablet with the phone's menu colours, or the other way round.
inline void useDevice(std::string_view profile) {
  TestKit::useProfile(profile);
  QVResourceObjects::shareObject()->init();
}

}  // namespace reading_screen_test
