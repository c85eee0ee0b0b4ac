// The app's fonts, as far as the reader asks: reloading the default font
// after the user's font choice changed. The font store behind it is not
// built yet: the call is counted for whoever waits on it.
#pragma once

#include <atomic>

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSObject.h"

// The engine has a font manager of its own in the same program; the app's
// lives in a namespace so the two never share a symbol.
namespace app_fonts {

class FontManager : public NSObject {
  NS_CLASS(FontManager, NSObject)
 public:
  static Ref<FontManager> sharedManager();
  static Ref<FontManager> sharedInstance() { return sharedManager(); }
  void reloadDefaultFont() { ++reloads_; }
  // Registers the system's reader fonts with the engines: a Latin serif as
  // the default and backup face, a sans with Arabic and Hebrew letters (also
  // the symbol family), a CJK serif for the CJK charsets. Without them the
  // engines have no face for text the book's own fonts do not cover. The
  // CJK face is registered in the background (books opened meanwhile wait).
  static void registerReaderFonts();
  int reloadCount() const { return reloads_.load(); }

  // YES when any of the family names is not registered with the engine.
  static bool hasUnsupportedFonts(const Ref<NSArray>& families);
  // Would start downloading every downloadable font; the store is not
  // built, so the call is counted.
  void downloadAllFonts() { ++downloads_; }
  int downloadAllFontsCount() const { return downloads_.load(); }

  // The files the font map gives the Latin and the Asian face of the image
  // title bars; nil when the map has no such face.
  static Ref<NSString> fontFilePathPalatino();
  static Ref<NSString> fontFilePathFzlth();
  // The light sans of the note preview (Noto Sans CJK SC).
  static Ref<NSString> fontFilePathFzltkh();

 private:
  std::atomic<int> reloads_{0};
  std::atomic<int> downloads_{0};
};

}  // namespace app_fonts
