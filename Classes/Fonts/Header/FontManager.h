// The app's fonts: the built-in ones of the font map, the system's, and
// fonts downloaded from the service's list or sent over Wi-Fi into the
// "Fonts" folder. A font file is kept only when FreeType opens it (and,
// downloaded, when its SHA-1 is the list's); kept fonts are registered with
// the engines and the app's text.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSObject.h"

class HTTPRequest;

// The engine has a font manager of its own in the same program; the app's
// lives in a namespace so the two never share a symbol.
namespace app_fonts {

// Posted on the main thread when fonts were added or a download ended.
inline constexpr NSConstantString FontManagerFontsChangedNotification{"FontManagerFontsChangedNotification"};

struct FontItem {
  enum Kind { kBuiltIn, kSystem, kStored, kRemote };
  std::string displayName;  // what the chooser shows
  std::string fontName;     // the name the settings keep and text asks for
  Kind kind = kBuiltIn;
  bool cjk = false;         // has Chinese letters
  // A listed font: its file, size and digest; downloading while a request runs.
  std::string file, sha1;
  long long size = 0;
  bool downloading = false;
};

class FontManager : public NSObject {
  NS_CLASS(FontManager, NSObject)
 public:
  static Ref<FontManager> sharedManager();
  static Ref<FontManager> sharedInstance() { return sharedManager(); }

  // Registers the fonts the "Fonts" folder holds (runs once).
  static void initializeFonts();
  // Passes the user's Latin font with code 0 and Chinese font with codes
  // 134, 128, 130 and 136 to the engines, registering each first.
  static void reloadDefaultFont();
  // Registers the system's reader fonts with the engines: a Latin serif as
  // the default and backup face, a sans with Arabic and Hebrew letters (also
  // the symbol family), a CJK serif for the CJK charsets. Without them the
  // engines have no face for text the book's own fonts do not cover. The
  // CJK face is registered in the background (books opened meanwhile wait).
  static void registerReaderFonts();
  static void reloadBackupFont() { registerReaderFonts(); }
  static int reloadCount() { return reloads_.load(); }

  // YES when any of the family names is not registered with the engine.
  static bool hasUnsupportedFonts(const Ref<NSArray>& families);

  // The files the font map gives the Latin and the Asian face of the image
  // title bars; nil when the map has no such face.
  static Ref<NSString> fontFilePathPalatino();
  static Ref<NSString> fontFilePathFzlth();
  // The light sans of the note preview (Noto Sans CJK SC).
  static Ref<NSString> fontFilePathFzltkh();

  // Where kept fonts live: Library/Fonts.
  static Ref<NSString> fontsFolder();
  // Checks a font file (FreeType opens it, a family name, and the SHA-1
  // when one is given: lower-case hex), moves it into the folder under a
  // free name and registers it. The family name, or nil: the file is gone
  // and *error says why.
  static Ref<NSString> installFontFile(const Ref<NSString>& path, const Ref<NSString>& fileName,
                                       const std::string& sha1, Ref<NSString>* error);
  // Whether the file opens as a font with FreeType (and its family).
  static bool isFontFile(const std::string& path, std::string* family = nullptr, bool* cjk = nullptr);

  // The service's list of downloadable fonts: fetched unless a fetch runs.
  void checkRemoteFonts();
  bool isCheckingRemoteFonts() const { return listRequest_ != nullptr; }
  // Some fonts of the list are not downloaded.
  bool hasUndownloadedFonts() const;
  // Downloads every listed font not yet kept, one at a time.
  void downloadAllFonts();
  void autoDownloadAllFonts() { downloadAllFonts(); }
  // Downloads one listed font (by its file); NO when not listed or kept.
  bool downloadFont(const std::string& file);
  int downloadAllFontsCount() const { return downloads_.load(); }
  bool isDownloading() const { return current_ != nullptr; }
  // Background: the running download stops; resume starts it again.
  void suspendAllTasks();
  void resumeAllsuspendedTasks();
  bool isSuspended() const { return suspended_; }

  // Every font the chooser offers, built-in first, then stored, system and
  // listed-but-not-downloaded.
  std::vector<FontItem> availableFonts(bool includeSystem = true) const;
  // The name a font shows under (a built-in's own), else the name itself.
  static Ref<NSString> displayNameOf(const Ref<NSString>& fontName);
  // The kept fonts' families (what downloads and Wi-Fi added).
  std::vector<std::string> storedFamilies() const;
  // Forgets the list and the kept-font index (tests).
  void reset();
  static void registerMethods(NSMethodTable&) {}

 private:
  void takeList(const Ref<NSData>& body);
  void startNext();
  void finishDownload(const Ref<HTTPRequest>& request, const std::string& file, const std::string& sha1);
  static void noteStored(const std::string& family, bool cjk);
  static void postChanged();

  static std::atomic<int> reloads_;
  std::atomic<int> downloads_{0};
  mutable std::recursive_mutex mutex_;
  std::vector<FontItem> remote_;
  std::vector<std::string> queue_;  // files waiting to download
  Ref<HTTPRequest> listRequest_, current_;
  std::string currentFile_;
  bool suspended_ = false;
};

}  // namespace app_fonts
