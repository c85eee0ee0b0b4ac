#include "Classes/Account/Header/AccountManager.h"

#include "Classes/Account/Header/AccountDeviceMetrics.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVAccountHooks.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Server/Header/QVServerSession.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/Sandbox.h"

namespace {

constexpr size_t kSlotCount = static_cast<size_t>(AccountManagerSlot::count);

// These follow the user themselves and are kept across a login change.
bool keptOnLoginChange(AccountManagerSlot s) {
  switch (s) {
    case AccountManagerSlot::pushManager:
    case AccountManagerSlot::commentManager:
    case AccountManagerSlot::messageBox:
    case AccountManagerSlot::cloudShelfManager:
      return true;
    default:
      return false;
  }
}

std::recursive_mutex& gSharedMutex = *new std::recursive_mutex();
// Never destroyed at exit: its services unregister from the notification
// centre as they go, and the centre's own static may be gone by then.
Ref<AccountManager>& gShared = *new Ref<AccountManager>();

Ref<NSString> folderName(const Ref<NSString>& text) {
  auto name = NSString_QvExtend::qvSanitizeFileName(text);
  if (!name || name->length() == 0 || name->isEqualToString("."_ns) || name->isEqualToString(".."_ns))
    return nullptr;
  return name;
}

// A book id as a folder name: texts made safe, numbers as "%ld".
Ref<NSString> bookFolderName(const id& bookID) {
  if (auto s = as<NSString>(bookID)) return folderName(s);
  if (auto n = as<NSNumber>(bookID)) return folderName(NSString::stringWithFormat("%ld", n->integerValue()));
  return nullptr;
}

Ref<NSString> bookText(const id& bookID) {
  if (auto s = as<NSString>(bookID)) return s;
  if (auto n = as<NSNumber>(bookID)) return NSString::stringWithFormat("%ld", n->integerValue());
  return nullptr;
}

Ref<NSString> searchPath(NSSearchPathDirectory which) {
  auto dirs = NSSearchPathForDirectoriesInDomains(which, NSUserDomainMask, true);
  return dirs && dirs->count() ? as<NSString>(dirs->objectAtIndex(0)) : nullptr;
}

Ref<NSString> inFolder(const Ref<NSString>& folder, const Ref<NSString>& name) {
  return folder && name ? folder->stringByAppendingPathComponent(name) : nullptr;
}

struct CurrentAccount {
  Ref<NSString> userID;
  bool anonymous = false;
};

// The account in use, as the user defaults record it; junk is nobody.
CurrentAccount recordedAccount() {
  CurrentAccount a;
  auto d = NSUserDefaults::standardUserDefaults()->dictionaryForKey(kLastAccountDefaultsKey);
  if (!d) return a;
  auto anon = as<NSNumber>(d->objectForKey("anonymous"_ns));
  a.anonymous = anon && anon->boolValue();
  auto user = as<NSString>(d->objectForKey("user"_ns));
  if (!a.anonymous && user && AccountManager::userDataDirForUser(user, false)) a.userID = user;
  return a;
}

Ref<AccountSettings> settingsOfRecordedAccount() {
  CurrentAccount a = recordedAccount();
  return AccountSettings::alloc()->initWithUserID_anonymous(a.userID, a.anonymous);
}

void perform(const id& target, const char* selector) {
  if (target && target->respondsToSelector(selector)) target->performSelector(selector);
}

}  // namespace

// ------------------------------------------------------------------ makers

namespace {
std::mutex gMakersMutex;
std::array<AccountManager::Maker, kSlotCount>& makers() {
  static std::array<AccountManager::Maker, kSlotCount> table;
  return table;
}
}  // namespace

void AccountManager::setMaker(AccountManagerSlot slot, Maker make) {
  std::lock_guard<std::mutex> lock(gMakersMutex);
  makers()[static_cast<size_t>(slot)] = std::move(make);
}

AccountManager::Maker AccountManager::makerFor(AccountManagerSlot slot) {
  std::lock_guard<std::mutex> lock(gMakersMutex);
  return makers()[static_cast<size_t>(slot)];
}

void AccountManager::clearMakers() {
  std::lock_guard<std::mutex> lock(gMakersMutex);
  for (auto& m : makers()) m = nullptr;
}

// --------------------------------------------------------------------- hub

Ref<AccountManager> AccountManager::sharedManager() {
  std::lock_guard<std::recursive_mutex> lock(gSharedMutex);
  if (!gShared) {
    gShared = AccountManager::new_();
    gShared->installHooks();
  }
  return gShared;
}

void AccountManager::resetSharedManager() {
  Ref<AccountManager> old;
  {
    std::lock_guard<std::recursive_mutex> lock(gSharedMutex);
    old = std::move(gShared);
  }
}

// The answers the layers below read of the account, through the shared hub
// at the time they ask.
void AccountManager::installHooks() {
  QVAccountAnswers answers;
  answers.deviceID = [] { return SorvelAccount::deviceID(); };
  answers.appID = [] { return SorvelAccount::appID(); };
  answers.userIconUrl = [] { return send(sharedManager()->accountSetting(), &AccountSettings::userIconUrl); };
  answers.isLoggedIn = [] { return sharedManager()->isLoggedIn(); };
  answers.isVkAccount = [] { return send(sharedManager()->accountSetting(), &AccountSettings::isVkAccount); };
  answers.apiRoot = [] { return QVServerURL::sharedInstance()->apiRoot(); };
  answers.socialPrefix = [] { return QVServerURL::sharedInstance()->socialPrefix(); };
  QVAccountHooks::install(std::move(answers));
  QVServerSessionAnswers session;
  session.userID = [] { return send(sharedManager()->accountSetting(), &AccountSettings::userEmail); };
  session.token = [] { return send(sharedManager()->accountSetting(), &AccountSettings::token); };
  session.encryptedDeviceID = [](const Ref<NSString>& ts) {
    return SorvelAccount::encryptDeivceIDWithTimestamp(ts);
  };
  QVServerSession::install(std::move(session));

  auto settings = [] { return sharedManager()->userSetting(); };
  QVReadingSettingsAnswers reading;
  reading.readingTheme = [settings] { return settings()->readingTheme(); };
  reading.isNightThemeInConfigFile = [settings] { return settings()->isNightThemeInConfigFile(); };
  reading.readingEdgeInsets = [settings] { return settings()->getReadingEdgeInsets(); };
  reading.autoPageSpeedIndex = [settings] { return static_cast<int64_t>(settings()->autoPageSpeedIndex()); };
  reading.readingStyle = [settings] { return settings()->readingStyle(); };
  reading.readingStyleValue = [settings] { return settings()->getReadingStyleValue(); };
  reading.bodyChFont = [settings] { return settings()->bodyChFont(); };
  reading.defaultChFont = [settings] { return settings()->defaultChFont(); };
  reading.fontSize = [settings] { return settings()->fontSize(); };
  reading.globalUserDataDir = [] { return globalUserDataDir(); };
  QVReadingSettingsHooks::install(std::move(reading));

  // The settings clamp to the same per-device values the screens lay out with.
  AccountDeviceMetrics metrics;
  metrics.valueByIPhone = &QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad_ipadMini;
  metrics.valueByIPhone5 = &QVLayoutBase::getValueByIPhone_iphone5_iphone6_iphone6plus_ipad_ipadMini;
  metrics.maxBrightLevel = &QVResourceObjects::maxBrightLevelForNightTheme;
  installAccountDeviceMetrics(std::move(metrics));
}

void AccountManager::ensureBasics() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!account_) account_ = SorvelAccount::alloc()->initWithAccountManager(self());
  if (!accountSetting_) accountSetting_ = settingsOfRecordedAccount();
  if (!userSetting_) userSetting_ = UserSettings::alloc()->initWithAccountManager(self());
}

Ref<SorvelAccount> AccountManager::account() {
  ensureBasics();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return account_;
}

Ref<AccountSettings> AccountManager::accountSetting() {
  ensureBasics();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return accountSetting_;
}

Ref<UserSettings> AccountManager::userSetting() {
  ensureBasics();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return userSetting_;
}

bool AccountManager::isLoggedIn() {
  auto settings = accountSetting();
  if (!settings || settings->isAnonymous()) return false;
  return account()->isLogin();
}

void AccountManager::makeSlot(AccountManagerSlot slot) {
  Maker make = makerFor(slot);
  // Makers run without the hub's lock: they may ask the hub for anything.
  Made made = make ? make(self()) : Made{};
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  slots_[static_cast<size_t>(slot)] = std::move(made);
}

void AccountManager::postInit() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (postInitDone_) return;
    postInitDone_ = true;
  }
  ensureBasics();
  for (size_t i = 0; i < kSlotCount; ++i) makeSlot(static_cast<AccountManagerSlot>(i));
}

id AccountManager::managerInSlot(AccountManagerSlot slot) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return slots_[static_cast<size_t>(slot)].object;
}

Ref<QVBookLibrary> AccountManager::bookLibrary() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return slots_[static_cast<size_t>(AccountManagerSlot::bookManager)].library;
}

NSInteger AccountManager::userBookCount() const {
  auto library = bookLibrary();
  return library ? library->purchasedBookCount() : 0;
}

void AccountManager::remakeUserBoundManagers() {
  for (size_t i = 0; i < kSlotCount; ++i) {
    auto slot = static_cast<AccountManagerSlot>(i);
    if (slot == AccountManagerSlot::cloudShelfManager) {
      // Made once someone signs in; a sign-out takes the cloud's books off
      // the shelf and resets it.
      id shelf = managerInSlot(slot);
      if (isLoggedIn() && !shelf) {
        makeSlot(slot);
      } else if (!isLoggedIn() && shelf) {
        id library = managerInSlot(AccountManagerSlot::bookManager);
        perform(library, "clearAllCloudOnlyBooks");
        perform(library, "resetAllCloudShelfBooks");
        perform(library, "clearEmptyGroups");
        perform(shelf, "resetCloudManager");
      }
      continue;
    }
    if (!keptOnLoginChange(slot)) makeSlot(slot);
  }
  // The box outlives the account: signed out, it forgets the counts and
  // newest ids, so nothing of one user marks another's messages read.
  if (!isLoggedIn()) perform(managerInSlot(AccountManagerSlot::messageBox), "resetMessageBox");
  perform(managerInSlot(AccountManagerSlot::pushManager), "didChangeUser");
}

void AccountManager::accountDidLogin() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    accountSetting_ = settingsOfRecordedAccount();
  }
  remakeUserBoundManagers();
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kSorvelAccountLoginFinishNotification,
                                                                     self());
}

void AccountManager::accountWillLogout() {
  perform(managerInSlot(AccountManagerSlot::pushManager), "releaseBind");
}

void AccountManager::accountDidLogout() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    accountSetting_ = settingsOfRecordedAccount();
  }
  remakeUserBoundManagers();
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kSorvelAccountLogoutFinishNotification,
                                                                     self());
}

void AccountManager::hidePurchasedBooks(const Ref<NSArray>& bookIDs) {
  id library = managerInSlot(AccountManagerSlot::bookManager);
  if (library && library->respondsToSelector("hidePurchasedBooks:"))
    library->performSelector_withObject("hidePurchasedBooks:", bookIDs);
  perform(managerInSlot(AccountManagerSlot::noteManager), "initNoteSummaryList");
}

void AccountManager::hidePurchasedFicitoinBooks(const Ref<NSArray>& fictionIDs) {
  id library = managerInSlot(AccountManagerSlot::bookManager);
  if (library && library->respondsToSelector("hidePurchasedFicitoinBooks:"))
    library->performSelector_withObject("hidePurchasedFicitoinBooks:", fictionIDs);
  perform(managerInSlot(AccountManagerSlot::noteManager), "initNoteSummaryList");
}

// ------------------------------------------------------------------- paths

Ref<NSString> AccountManager::globalUserDataDir() {
  return inFolder(searchPath(NSApplicationSupportDirectory), "UserData"_ns);
}

Ref<NSString> AccountManager::userDataDirForUser(const Ref<NSString>& userID, bool anonymous) {
  if (anonymous) return inFolder(globalUserDataDir(), "Anonymous"_ns);
  if (!userID || userID->length() == 0) return inFolder(globalUserDataDir(), "Guest"_ns);
  return inFolder(globalUserDataDir(), folderName(userID));
}

Ref<NSString> AccountManager::userDataDir() {
  auto s = accountSetting();
  return userDataDirForUser(s ? s->userEmail() : nullptr, s && s->isAnonymous());
}

Ref<NSString> AccountManager::bookDataDir(const id& bookID) {
  return inFolder(inFolder(searchPath(NSApplicationSupportDirectory), "BookData"_ns), bookFolderName(bookID));
}

Ref<NSString> AccountManager::bookDataFile(const id& bookID) {
  auto library = bookLibrary();
  if (!library) return nullptr;
  auto file = library->bookFileForBookID(bookText(bookID));
  id named = file.bookID ? id(file.bookID) : bookID;
  auto dir = bookDataDir(named);
  if (!dir) return nullptr;
  switch (file.kind) {
    case QVBookLibrary::BookFileKind::local: {
      // The library's file name, kept inside Documents whatever it says.
      auto docs = searchPath(NSDocumentDirectory);
      return docs && file.localFileName ? Sandbox::confinedPath(docs, file.localFileName) : nullptr;
    }
    case QVBookLibrary::BookFileKind::fiction:
      return inFolder(dir, bookFolderName(named));
    case QVBookLibrary::BookFileKind::store: {
      auto ext = folderName(file.extension);
      if (!ext) return nullptr;
      return inFolder(dir, bookFolderName(named)->stringByAppendingPathExtension(ext));
    }
    case QVBookLibrary::BookFileKind::unknown:
      break;
  }
  return nullptr;
}

Ref<NSDate> AccountManager::bookFileModifyDate(const id& bookID) {
  auto path = bookDataFile(bookID);
  auto attributes = path ? NSFileManager::defaultManager()->attributesOfItemAtPath_error(path, nullptr) : nullptr;
  return attributes ? as<NSDate>(attributes->objectForKey(NSFileModificationDate)) : nullptr;
}

Ref<NSString> AccountManager::bookPageInfoFile(const id& b) { return inFolder(bookDataDir(b), "PageBreak.json"_ns); }
Ref<NSString> AccountManager::bookPageInfoFileOld(const id& b) { return inFolder(bookDataDir(b), "PageBreak.plist"_ns); }
Ref<NSString> AccountManager::bookTOCFile(const id& b) { return inFolder(bookDataDir(b), "TOC.plist"_ns); }
Ref<NSString> AccountManager::bookLastReadConfigFile(const id& b) {
  return inFolder(bookDataDir(b), "LastReadConfig.plist"_ns);
}
Ref<NSString> AccountManager::bookLastScreenShotFile(const id& b) {
  return inFolder(bookDataDir(b), "LastScreenShot.png"_ns);
}
Ref<NSString> AccountManager::bookCoverFile(const id& b) { return inFolder(bookDataDir(b), "Cover.png"_ns); }

Ref<NSString> AccountManager::userBookConfigDir(const id& b) {
  return inFolder(inFolder(userDataDir(), "Books"_ns), bookFolderName(b));
}
Ref<NSString> AccountManager::userBookSettingFileForBook(const id& b) {
  return inFolder(userBookConfigDir(b), "BookSetting.plist"_ns);
}
Ref<NSString> AccountManager::readingDataFileForBook(const id& b) {
  return inFolder(userBookConfigDir(b), "ReadingData.xml"_ns);
}
Ref<NSString> AccountManager::tempReadingDataFileForBook(const id& b) {
  return inFolder(inFolder(NSTemporaryDirectory(), bookFolderName(b)), "ReadingData.xml"_ns);
}
Ref<NSString> AccountManager::userFriendsFile() { return inFolder(userDataDir(), "Config/Friends.plist"_ns); }

Ref<NSString> AccountManager::userNoteSummaryFile() {
  return inFolder(userDataDir(), "Config/NoteSummary.plist"_ns);
}
Ref<NSString> AccountManager::userFavouriteBookFile() {
  return inFolder(userDataDir(), "Config/Favourite.plist"_ns);
}
Ref<NSString> AccountManager::userShoppingCartFile() { return inFolder(userDataDir(), "Config/Cart.plist"_ns); }
Ref<NSString> AccountManager::anonymousUserShoppingCartFile() {
  return inFolder(userDataDirForUser(nullptr, true), "Config/Cart.plist"_ns);
}
Ref<NSString> AccountManager::userLocalNoteSummaryFile() {
  return inFolder(userDataDir(), "Config/LocalNoteSummary.plist"_ns);
}
Ref<NSString> AccountManager::userReadingStatsFile() { return inFolder(userDataDir(), "Config/ReadStats.plist"_ns); }
Ref<NSString> AccountManager::userMessageBoxFile() { return inFolder(userDataDir(), "Config/MessageBox.plist"_ns); }

Ref<NSString> AccountManager::fictionDataPath(const id& fictionID) {
  return inFolder(bookDataDir(fictionID), bookFolderName(fictionID));
}
Ref<NSString> AccountManager::userFictionAutoPaySettingsFile() {
  return inFolder(userDataDir(), "Config/FictionAutoPaySettings.plist"_ns);
}
Ref<NSString> AccountManager::fictionUpdateTimeFile() {
  return inFolder(globalUserDataDir(), "FictionUpdateTime.plist"_ns);
}
Ref<NSString> AccountManager::bugsFile() { return inFolder(globalUserDataDir(), "Bugs.plist"_ns); }
Ref<NSString> AccountManager::coverSequencePath() { return inFolder(globalUserDataDir(), "CoverSequence.plist"_ns); }
Ref<NSString> AccountManager::groupSequencePath() { return inFolder(globalUserDataDir(), "GroupSequence.plist"_ns); }
Ref<NSString> AccountManager::userGuideConfigFile() { return inFolder(globalUserDataDir(), "UserGuides.plist"_ns); }
Ref<NSString> AccountManager::userGuideCacheDataDir() {
  return inFolder(globalUserDataDir(), "RecommendBooks.plist"_ns);
}
Ref<NSString> AccountManager::cloudShelfPullConfigFile() { return inFolder(globalUserDataDir(), "CloudPull.plist"_ns); }
Ref<NSString> AccountManager::cloudShelfPushConfigFile() { return inFolder(globalUserDataDir(), "CloudPush.plist"_ns); }
Ref<NSString> AccountManager::cloudShelfSpaceCacheFile() {
  return inFolder(globalUserDataDir(), "CloudSpaceCache.plist"_ns);
}
Ref<NSString> AccountManager::readingHistoryConfigFile() {
  return inFolder(globalUserDataDir(), "ReadingHistory.plist"_ns);
}
Ref<NSString> AccountManager::userSettingsFile() { return inFolder(globalUserDataDir(), "UserSettings.plist"_ns); }
Ref<NSString> AccountManager::localStoragePath() { return inFolder(globalUserDataDir(), "LocalStorage.plist"_ns); }
Ref<NSString> AccountManager::webStoreTabPath() { return inFolder(globalUserDataDir(), "WebStoreTab.plist"_ns); }

Ref<NSString> AccountManager::uploadListFile() { return inFolder(globalUserDataDir(), "UploadList.plist"_ns); }

Ref<NSString> AccountManager::localBookDataFileForName(const Ref<NSString>& name) {
  if (!name || name->length() == 0) return nullptr;
  return Sandbox::confinedPath(NSString::fromUTF8(Sandbox::documentsDirectory()), name);
}

Ref<NSString> AccountManager::localBookDownloadTempFileForName(const Ref<NSString>& name) {
  if (!name || name->length() == 0) return nullptr;
  return Sandbox::confinedPath(NSString::fromUTF8(Sandbox::temporaryDirectory() + "/LocalDownloadTemp"), name);
}

Ref<NSString> AccountManager::startupImageDir() { return inFolder(searchPath(NSCachesDirectory), "StartupImage"_ns); }
Ref<NSString> AccountManager::startupImageConfigFile() {
  return inFolder(startupImageDir(), "StartupImage.plist"_ns);
}
Ref<NSString> AccountManager::startupImageFilenameForURL(const Ref<NSString>& url) {
  auto md5 = NSString_QvExtend::qvMD5String(url);
  return md5 ? md5->stringByAppendingString(".jpg"_ns) : nullptr;
}

// ----------------------------------------------------------------- chores

void AccountManager::upgradeDataFilePath() {}

void AccountManager::clearUnusedUserData() {}

void AccountManager::clearUnusedBookData() {
  auto library = bookLibrary();
  auto root = inFolder(searchPath(NSApplicationSupportDirectory), "BookData"_ns);
  if (!library || !root) return;
  auto ids = library->allBookIDs();
  if (!ids) return;  // no answer is no licence to delete
  auto keep = NSMutableSet::set();
  auto all = ids->allObjects();
  for (const id& b : *all)
    if (auto name = bookFolderName(b)) keep->addObject(name);
  auto fm = NSFileManager::defaultManager();
  auto names = fm->contentsOfDirectoryAtPath_error(root, nullptr);
  if (!names) return;
  for (const id& n : *names) {
    auto name = as<NSString>(n);
    bool isDir = false;
    auto path = inFolder(root, name);
    if (!name || keep->containsObject(name) || !fm->fileExistsAtPath_isDirectory(path, &isDir) || !isDir)
      continue;
    fm->removeItemAtPath_error(path, nullptr);
  }
}
