// The device's reading and app preferences, in "UserData/UserSettings.plist"
// (one file for every account). Loading checks every value: one of the
// wrong kind, or out of its range, gives the default or is clamped (font
// sizes to the size levels, margins to 0.2 to 1.4 times the device's, the
// screen-lock time to its choices, brightness to the theme's ceiling), so a
// damaged or foreign file still gives a usable reader. Setters change the
// value in memory; save writes the file. The settings that screens follow
// post a notification when, and only when, they change.
#pragma once

#include <functional>
#include <mutex>

#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIImage.h"

class AccountManager;

inline constexpr NSConstantString kReadingFlipTypeChanged{"kReadingFlipTypeChanged"};
inline constexpr NSConstantString kReadingShowChapterName{"kReadingShowChapterName"};
inline constexpr NSConstantString kReadingShowBatteryAndDate{"kReadingShowBatteryAndDate"};
inline constexpr NSConstantString kSorvelRecentBookAdded{"kSorvelRecentBookAdded"};
inline constexpr NSConstantString kSorvelRecentBookRemoved{"kSorvelRecentBookRemoved"};
inline constexpr NSConstantString kSorvelRecentBooksSynchronized{"kSorvelRecentBooksSynchronized"};
// No object: the note service's account was bound or unbound.
inline constexpr NSConstantString kEvernoteBindStatusChanged{"kEvernoteBindStatusChanged"};

class UserSettings : public NSObject {
  NS_CLASS(UserSettings, NSObject)
 public:
  static constexpr NSUInteger kMaxRecentBooks = 6;
  static constexpr NSUInteger kMaxSearchHistory = 6;

  Ref<UserSettings> initWithAccountManager(const Ref<AccountManager>& hub);
  // Writes every setting, with the app's short version as lastAppVersion.
  bool save();

  // ------------------------------------------------------------ start-up
  bool openLastBook() const;  // "autoOpenLastBook", YES
  void setOpenLastBook(bool on);
  Ref<NSString> lastBookId() const;
  void setLastBookId(const Ref<NSString>& bookID);  // nil clears it
  double lastLaunchTimeWithBookStore() const;       // seconds since 1970, 0
  void setLastLaunchTimeWithBookStore(double t);
  Ref<NSString> lastAppVersion() const;
  bool openedOneBook() const;
  void setOpenedOneBook(bool b);
  // The device id kept beside the keychain's (SorvelAccount::deviceID).
  Ref<NSString> deviceID() const;
  void setDeviceID(const Ref<NSString>& deviceID);

  // -------------------------------------------------------- recent books
  // Book records, most recent first, through the library; while the status
  // filter is 1 only books on the device (download status 1 to 6).
  Ref<NSArray> recentBooks() const;
  void addRecentBook(const id& book);
  void removeRecentBook(const id& book);

  // ------------------------------------------------------------- search
  Ref<NSArray> searchHistory() const;  // newest first, at most 6
  void addSearchKeyword(const Ref<NSString>& text);
  void removeSearchKeyword(const Ref<NSString>& text);

  // ------------------------------------------------------------- shelf
  int32_t bookShelfViewMode() const;  // 0 compact, 1 classic
  void setBookShelfViewMode(int32_t mode);
  NSInteger bookShelfStatusFilter() const;  // 0 every book, 1 on the device
  void setBookShelfStatusFilter(NSInteger filter);
  bool showReadingProgress() const;
  void setShowReadingProgress(bool b);
  NSInteger sortTypePurchased() const;  // 0 time, 1 name, 2 category
  void setSortTypePurchased(NSInteger type);

  // ---------------------------------------------------- themes, brightness
  // 0 when the open file does not allow themes; 1 is the night theme.
  uint32_t readingTheme() const;
  void setReadingTheme(uint32_t theme);
  uint32_t lastDayReadingTheme() const;
  void setLastDayReadingTheme(uint32_t theme);
  bool isNightTheme() const;
  bool isNightThemeInConfigFile() const;
  bool isDeepColorTheme() const;
  void setAllowThemeForCurrentFile(bool allow);  // not saved
  void setAllowCHTForCurrentFile(bool allow);    // not saved
  // The overlay's opacity of the configured theme (night or day), between
  // 0 and that theme's ceiling.
  double getCurBrightLevel() const;
  void setCurBrightLevel(double level);

  // ------------------------------------------------- fonts and spacing
  double fontSize() const;  // device pixels
  void setFontSize(double size);
  bool convertCHT() const;  // NO when the open file does not allow it
  void setConvertCHT(bool b);
  // 0 to 3 presets, 4 custom, 5 the book's own spacing.
  int32_t readingStyle() const;
  void setReadingStyle(int32_t style);
  QVReadingStyleValue getReadingStyleValue() const;
  void setLineGap(double v);
  void setParaSpacing(double v);
  void setFirstLineIndent(double v);
  // Top, left, bottom, right in points: the stored ones (rounded) with the
  // custom style, else the device's.
  UIEdgeInsets getReadingEdgeInsets() const;
  void setVerticalInsetsWithTopInset_bottomInset(double top, double bottom);
  void setHorizontalInsetsWithLeftInset_rightInset(double left, double right);
  Ref<NSString> defaultChFont() const;  // the app's default Chinese font
  Ref<NSString> bodyChFont() const;     // the chosen Chinese body font
  void setBodyChFont(const Ref<NSString>& name);
  void setChineseFontName(const Ref<NSString>& name);  // the chosen default
  void setEnglishFontName(const Ref<NSString>& name);
  Ref<NSString> currentChineseFontName() const;
  Ref<NSString> currentEnglishFontName() const;
  Ref<NSString> currentChineseBodyFontName() const;
  // Whether a font of that name is installed (the font manager's answer
  // once it exists; the system's fonts until then).
  static void setFontInstalledTest(std::function<bool(const Ref<NSString>&)> test);
  bool autoDownloadFonts() const;
  void setAutoDownloadFonts(bool b);
  bool promptAutoDownloadFontsOnce() const;
  void setPromptAutoDownloadFontsOnce(bool b);

  // ------------------------------------------------------------ reading
  NSUInteger flipOverType() const;  // 0 slide, 1 curl, 2 none
  void setFlipOverType(NSUInteger type);
  bool showChapterName() const;
  void setShowChapterName(bool b);
  bool showBatteryAndDate() const;
  void setShowBatteryAndDate(bool b);
  double screenLockTime() const;  // seconds, -1 never
  void setScreenLockTime(double seconds);
  static Ref<NSArray> allScreenLockTimes();
  static double defaultScreenLockTime();
  NSInteger autoPageSpeedIndex() const;  // 5
  void setAutoPageSpeedIndex(NSInteger index);
  // Read-aloud: the voice's identifier (nil: the language's best) and
  // words a minute (80 to 450, 175).
  Ref<NSString> ttsVoice() const;
  void setTtsVoice(const Ref<NSString>& voice);
  NSInteger ttsSpeed() const;
  void setTtsSpeed(NSInteger wordsPerMinute);
  bool isLeftPageDown() const;
  void setIsLeftPageDown(bool b);
  bool autoMakeDigest() const;
  void setAutoMakeDigest(bool b);
  int64_t digestColorIndex() const;
  void setDigestColorIndex(int64_t index);
  // The colour of the digest colour index (nil until the digest colours
  // are installed by the annotation records, which sit above this module).
  Ref<UIColor> defaultDigestLineColor() const;
  static void setDigestLineColorForIndex(std::function<Ref<UIColor>(int64_t index)> lookup);
  bool autoShowDict() const;
  void setAutoShowDict(bool b);
  bool comicSwitchAnim() const;
  void setComicSwitchAnim(bool b);

  // -------------------------------------------------------------- helps
  bool helpReading() const;
  void setHelpReading(bool b);
  bool helpReadingFingerUp() const;
  void setHelpReadingFingerUp(bool b);
  bool helpReadingFingerDown() const;
  void setHelpReadingFingerDown(bool b);
  bool helpReadingTwoFingersRight() const;
  void setHelpReadingTwoFingersRight(bool b);
  bool helpReadingTwoFingersUpAndDown() const;
  void setHelpReadingTwoFingersUpAndDown(bool b);
  bool helpComicDoubleClick() const;
  void setHelpComicDoubleClick(bool b);
  bool helpBookShelf() const;
  void setHelpBookShelf(bool b);

  // --------------------------------------------------------- sync, push
  bool isSyncNotes() const;
  void setIsSyncNotes(bool b);
  bool autoSyncEvernote() const;
  void setAutoSyncEvernote(bool b);
  bool evernoteWifiOnly() const;
  void setEvernoteWifiOnly(bool b);
  // The share-account screen's name of evernoteWifiOnly (same key).
  bool autoSyncNoteWifiOnly() const { return evernoteWifiOnly(); }
  void setAutoSyncNoteWifiOnly(bool b) { setEvernoteWifiOnly(b); }
  // "bindEvernote", NO: a note-service account is bound. The setter posts
  // kEvernoteBindStatusChanged when the value changes.
  bool bindEvernote() const;
  void setBindEvernote(bool b);
  // Automatic export on and, when it is set to Wi-Fi only, on Wi-Fi.
  bool shouldAutoSyncEvernote() const;
  bool enablePush() const;
  void setEnablePush(bool b);
  Ref<NSString> vkpushRegId() const;
  void setVkpushRegId(const Ref<NSString>& regID);
  // "GlobalSettingAutoSyncCloudShelf", YES.
  bool autoSyncCloudShelf() const;
  void setAutoSyncCloudShelf(bool b);

  Ref<NSString> filePath() const { return path_; }

  // ------------------------------------------------- top-ups, downloads
  // The App Store environment of the device's top-ups: 0 not yet known,
  // 1 sandbox, 2 production. Other values are refused.
  NSInteger rechargeEnvironment() const;
  void setRechargeEnvironment(NSInteger environment);
  bool downloadWifiOnly() const;  // "downloadWifiOnly", NO
  void setDownloadWifiOnly(bool b);
  // Off Wi-Fi, a download that is large or made while Wi-Fi only is set
  // asks the user first.
  bool shouldWarnDownloadLargeData(bool large) const;

 private:
  id value(const char* key) const;
  void put(const char* key, const id& v);
  bool boolFor(const char* key) const;
  void setBool(const char* key, bool v);
  void load();
  double baseInset(int side) const;  // 0 top, 1 left, 2 bottom, 3 right

  mutable std::recursive_mutex mutex_;
  Weak<AccountManager> hub_;
  Ref<NSString> path_;
  Ref<NSMutableDictionary> values_;
  bool allowTheme_ = true, allowCHT_ = true;
};
