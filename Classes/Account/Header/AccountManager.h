// The per-process account hub: the signed-in account, its settings and the
// device's settings, the per-user managers and every per-user and per-book
// path.
//
// postInit makes the account service, the account settings and the user
// settings, then the managers in this order: reading-data sync, book
// library, notes, push, comments, reading statistics, message box, social,
// user cards, feed sharing, cloud shelf, coupons, user guide, recharge,
// discovery, serial-fiction automatic payment. The managers' classes belong
// to the modules above this one, which register a maker for their slot at
// start; a slot with no maker stays nil. On every login and logout the
// user-bound managers are made anew in the same order; push, comments, the
// message box and the cloud shelf are kept, and push hears "didChangeUser".
//
// Book ids in paths pass NSString_QvExtend::qvSanitizeFileName (a number id
// is written "%ld"); an id that is then empty, "." or ".." gives nil, so no
// id names a folder outside its own. Main thread, except the paths and
// isLoggedIn, which any thread may ask.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <type_traits>

#include "Classes/Account/Header/QVBookLibrary.h"
#include "Platform/Foundation/Header/Foundation.h"

class AccountSettings;
class SorvelAccount;
class UserSettings;

class SyncManager;
class BookManager;
class NoteManager;
class PushManager;
class SorvelCommentManager;
class UserReadingStats;
class UserMessageBox;
class SocialManager;
class UserCardManager;
class SorvelFeedHelper;
class CloudShelfManager;
class CouponManager;
class UserGuide;
class RechargeManager;
class DiscoverManager;
class FictionAutoPaySetting;

inline constexpr NSConstantString kSorvelAccountLoginFinishNotification{
    "kSorvelAccountLoginFinishNotification"};
inline constexpr NSConstantString kSorvelAccountLogoutFinishNotification{
    "kSorvelAccountLogoutFinishNotification"};
// After a new account's first sign-in (its login notification comes first),
// and after the nickname or avatar changed (object: the account service).
inline constexpr NSConstantString kSorvelAccountSignupFinishNotification{
    "kSorvelAccountSignupFinishNotification"};
inline constexpr NSConstantString kSorvelAccountModifyFinishNotification{
    "kSorvelAccountModifyFinishNotification"};

// The manager slots, in the order postInit fills them.
enum class AccountManagerSlot : int {
  syncManager,
  bookManager,
  noteManager,
  pushManager,
  commentManager,
  readingStats,
  messageBox,
  socialManager,
  userCardManager,
  sorvelFeedHelper,
  cloudShelfManager,
  couponManager,
  userGuide,
  rechargeManager,
  discoverManager,
  fictionAutoPaySetting,
  count
};

template <AccountManagerSlot S>
struct AccountManagerSlotClass;
#define QV_ACCOUNT_SLOT(slot, Type) \
  template <>                       \
  struct AccountManagerSlotClass<AccountManagerSlot::slot> { using type = Type; };
QV_ACCOUNT_SLOT(syncManager, SyncManager)
QV_ACCOUNT_SLOT(bookManager, BookManager)
QV_ACCOUNT_SLOT(noteManager, NoteManager)
QV_ACCOUNT_SLOT(pushManager, PushManager)
QV_ACCOUNT_SLOT(commentManager, SorvelCommentManager)
QV_ACCOUNT_SLOT(readingStats, UserReadingStats)
QV_ACCOUNT_SLOT(messageBox, UserMessageBox)
QV_ACCOUNT_SLOT(socialManager, SocialManager)
QV_ACCOUNT_SLOT(userCardManager, UserCardManager)
QV_ACCOUNT_SLOT(sorvelFeedHelper, SorvelFeedHelper)
QV_ACCOUNT_SLOT(cloudShelfManager, CloudShelfManager)
QV_ACCOUNT_SLOT(couponManager, CouponManager)
QV_ACCOUNT_SLOT(userGuide, UserGuide)
QV_ACCOUNT_SLOT(rechargeManager, RechargeManager)
QV_ACCOUNT_SLOT(discoverManager, DiscoverManager)
QV_ACCOUNT_SLOT(fictionAutoPaySetting, FictionAutoPaySetting)
#undef QV_ACCOUNT_SLOT

class AccountManager : public NSObject {
  NS_CLASS(AccountManager, NSObject)
 public:
  static Ref<AccountManager> sharedManager();
  // Drops the shared hub (tests: a new start on the same sandbox).
  static void resetSharedManager();

  // A made manager: the object, the same as the slot's class (nil for a
  // stand-in) and as the library interface (book library only).
  struct Made {
    id object;
    std::shared_ptr<void> typed;
    Ref<QVBookLibrary> library;
  };
  using Maker = std::function<Made(const Ref<AccountManager>&)>;
  static void setMaker(AccountManagerSlot slot, Maker make);
  static Maker makerFor(AccountManagerSlot slot);

  // What a slot's maker answers: the manager, made with the hub (weakly
  // held by it). T is the slot's class, or a stand-in in tests (the typed
  // getter then answers nil; managerInSlot and bookLibrary still answer).
  template <AccountManagerSlot S, class T>
  static void registerMaker(std::function<Ref<T>(const Ref<AccountManager>&)> make) {
    static_assert(std::is_base_of_v<NSObject, T>, "managers are objects");
    Maker m;
    if (make)
      m = [make](const Ref<AccountManager>& hub) {
        Made out;
        Ref<T> made = make(hub);
        out.object = made;
        if constexpr (std::is_same_v<T, typename AccountManagerSlotClass<S>::type>) out.typed = made;
        if constexpr (std::is_base_of_v<QVBookLibrary, T>) out.library = made;
        return out;
      };
    setMaker(S, std::move(m));
  }
  static void clearMakers();

  // Makes the account, the settings and the managers (once).
  void postInit();

  // The account service, its settings and the device's settings (made on
  // first use when postInit has not run yet).
  Ref<SorvelAccount> account();
  Ref<AccountSettings> accountSetting();
  Ref<UserSettings> userSetting();
  // NO for the anonymous account; else whether the account is signed in.
  bool isLoggedIn();

  Ref<SyncManager> syncManager() const { return typed<SyncManager>(AccountManagerSlot::syncManager); }
  Ref<BookManager> bookManager() const { return typed<BookManager>(AccountManagerSlot::bookManager); }
  Ref<NoteManager> noteManager() const { return typed<NoteManager>(AccountManagerSlot::noteManager); }
  Ref<PushManager> pushManager() const { return typed<PushManager>(AccountManagerSlot::pushManager); }
  Ref<SorvelCommentManager> commentManager() const {
    return typed<SorvelCommentManager>(AccountManagerSlot::commentManager);
  }
  Ref<UserReadingStats> readingStats() const {
    return typed<UserReadingStats>(AccountManagerSlot::readingStats);
  }
  Ref<UserMessageBox> messageBox() const { return typed<UserMessageBox>(AccountManagerSlot::messageBox); }
  Ref<SocialManager> socialManager() const { return typed<SocialManager>(AccountManagerSlot::socialManager); }
  Ref<UserCardManager> userCardManager() const {
    return typed<UserCardManager>(AccountManagerSlot::userCardManager);
  }
  Ref<SorvelFeedHelper> sorvelFeedHelper() const {
    return typed<SorvelFeedHelper>(AccountManagerSlot::sorvelFeedHelper);
  }
  Ref<CloudShelfManager> cloudShelfManager() const {
    return typed<CloudShelfManager>(AccountManagerSlot::cloudShelfManager);
  }
  Ref<CouponManager> couponManager() const { return typed<CouponManager>(AccountManagerSlot::couponManager); }
  Ref<UserGuide> userGuide() const { return typed<UserGuide>(AccountManagerSlot::userGuide); }
  Ref<RechargeManager> rechargeManager() const {
    return typed<RechargeManager>(AccountManagerSlot::rechargeManager);
  }
  Ref<DiscoverManager> discoverManager() const {
    return typed<DiscoverManager>(AccountManagerSlot::discoverManager);
  }
  Ref<FictionAutoPaySetting> fictionAutoPaySetting() const {
    return typed<FictionAutoPaySetting>(AccountManagerSlot::fictionAutoPaySetting);
  }
  id managerInSlot(AccountManagerSlot slot) const;
  // The library behind bookManager, as the settings and paths use it.
  Ref<QVBookLibrary> bookLibrary() const;
  // Purchased books plus purchased serials (0 without a library).
  NSInteger userBookCount() const;

  // The account changed (SorvelAccount calls these after a login, or a
  // logout): the user's settings are loaded, the user-bound managers made
  // anew, and the login or logout notification posted.
  void accountDidLogin();
  void accountDidLogout();
  // Before a logout clears the account: push releases its binding.
  void accountWillLogout();

  // Hides purchased books (or serials) in the library, then reloads the
  // note summaries, which list them.
  void hidePurchasedBooks(const Ref<NSArray>& bookIDs);
  void hidePurchasedFicitoinBooks(const Ref<NSArray>& fictionIDs);

  // ------------------------------------------------------------------ paths
  // The Application Support folder's "UserData", shared by all accounts.
  static Ref<NSString> globalUserDataDir();
  // The current account's folder, "UserData/<user>" ("Guest" when nobody,
  // "Anonymous" for the anonymous account); nil for a user id that makes
  // no folder name.
  Ref<NSString> userDataDir();
  static Ref<NSString> userDataDirForUser(const Ref<NSString>& userID, bool anonymous);

  // "BookData/<id>" in Application Support, shared by all accounts.
  static Ref<NSString> bookDataDir(const id& bookID);
  Ref<NSString> bookDataFile(const id& bookID);
  Ref<NSDate> bookFileModifyDate(const id& bookID);
  static Ref<NSString> bookPageInfoFile(const id& bookID);     // PageBreak.json
  static Ref<NSString> bookPageInfoFileOld(const id& bookID);  // PageBreak.plist
  static Ref<NSString> bookTOCFile(const id& bookID);          // TOC.plist
  static Ref<NSString> bookLastReadConfigFile(const id& bookID);
  static Ref<NSString> bookLastScreenShotFile(const id& bookID);
  static Ref<NSString> bookCoverFile(const id& bookID);  // Cover.png
  // In the user's folder: "Books/<id>" and its files.
  Ref<NSString> userBookConfigDir(const id& bookID);
  Ref<NSString> userBookSettingFileForBook(const id& bookID);  // BookSetting.plist
  Ref<NSString> readingDataFileForBook(const id& bookID);      // ReadingData.xml
  // In the system's temporary folder: "<id>/ReadingData.xml".
  static Ref<NSString> tempReadingDataFileForBook(const id& bookID);
  Ref<NSString> userNoteSummaryFile();       // Config/NoteSummary.plist
  Ref<NSString> userFriendsFile();           // Config/Friends.plist
  Ref<NSString> userFavouriteBookFile();     // Config/Favourite.plist
  Ref<NSString> userShoppingCartFile();      // Config/Cart.plist
  // Config/Cart.plist of the anonymous account's folder.
  static Ref<NSString> anonymousUserShoppingCartFile();
  Ref<NSString> userLocalNoteSummaryFile();  // Config/LocalNoteSummary.plist
  Ref<NSString> userReadingStatsFile();      // Config/ReadStats.plist
  Ref<NSString> userMessageBoxFile();        // Config/MessageBox.plist
  // Device-wide files in UserData.
  static Ref<NSString> bugsFile();
  static Ref<NSString> coverSequencePath();
  static Ref<NSString> groupSequencePath();
  static Ref<NSString> userGuideConfigFile();
  static Ref<NSString> userGuideCacheDataDir();
  static Ref<NSString> userSettingsFile();
  // The store pages' storage, one for the device: "LocalStorage.plist".
  static Ref<NSString> localStoragePath();
  // The store's tab configuration, one for the device: "WebStoreTab.plist".
  static Ref<NSString> webStoreTabPath();
  // The saved cloud upload queue, one for the device: UserData/UploadList.plist.
  static Ref<NSString> uploadListFile();
  // An imported book's file in Documents, and the file a cloud-space
  // download is written to (tmp/LocalDownloadTemp); nil for an empty name
  // or one that would leave its folder.
  static Ref<NSString> localBookDataFileForName(const Ref<NSString>& name);
  static Ref<NSString> localBookDownloadTempFileForName(const Ref<NSString>& name);
  // The cloud shelf's state: "CloudPull.plist", "CloudPush.plist",
  // "CloudSpaceCache.plist", "ReadingHistory.plist".
  static Ref<NSString> cloudShelfPullConfigFile();
  static Ref<NSString> cloudShelfPushConfigFile();
  static Ref<NSString> cloudShelfSpaceCacheFile();
  static Ref<NSString> readingHistoryConfigFile();
  // Start images: "StartupImage" in the caches folder.
  static Ref<NSString> startupImageDir();
  static Ref<NSString> startupImageConfigFile();
  static Ref<NSString> startupImageFilenameForURL(const Ref<NSString>& url);
  // A serial's folder, "BookData/<id>/<id>"; nil for an id that makes no
  // folder name. Creates nothing.
  static Ref<NSString> fictionDataPath(const id& fictionID);
  Ref<NSString> userFictionAutoPaySettingsFile();  // Config/FictionAutoPaySettings.plist
  static Ref<NSString> fictionUpdateTimeFile();     // FictionUpdateTime.plist in UserData

  // Start-up chores. No older layout exists, so there is nothing to move
  // or remove; clearUnusedBookData removes the book-data folders that no
  // row of the library names.
  static void upgradeDataFilePath();
  static void clearUnusedUserData();
  void clearUnusedBookData();

 private:

  template <class T>
  Ref<T> typed(AccountManagerSlot slot) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return std::static_pointer_cast<T>(slots_[static_cast<size_t>(slot)].typed);
  }
  void makeSlot(AccountManagerSlot slot);
  void remakeUserBoundManagers();
  void ensureBasics();
  void installHooks();

  mutable std::recursive_mutex mutex_;
  std::array<Made, static_cast<size_t>(AccountManagerSlot::count)> slots_;
  Ref<SorvelAccount> account_;
  Ref<AccountSettings> accountSetting_;
  Ref<UserSettings> userSetting_;
  bool postInitDone_ = false;
};
