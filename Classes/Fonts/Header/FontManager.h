// The app's fonts, as far as the reader asks: reloading the default font
// after the user's font choice changed. The font store behind it is not
// built yet: the call is counted for whoever waits on it.
#pragma once

#include <atomic>

#include "Platform/Foundation/Header/NSObject.h"

// The engine has a font manager of its own in the same program; the app's
// lives in a namespace so the two never share a symbol.
namespace app_fonts {

class FontManager : public NSObject {
  NS_CLASS(FontManager, NSObject)
 public:
  static Ref<FontManager> sharedManager();
  void reloadDefaultFont() { ++reloads_; }
  int reloadCount() const { return reloads_.load(); }

 private:
  std::atomic<int> reloads_{0};
};

}  // namespace app_fonts
