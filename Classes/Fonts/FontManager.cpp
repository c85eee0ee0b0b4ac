#include "Classes/Fonts/Header/FontManager.h"

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Platform/Graphics/Header/UIFont.h"

namespace app_fonts {

Ref<FontManager> FontManager::sharedManager() {
  static const Ref<FontManager> shared = FontManager::new_();
  return shared;
}

bool FontManager::hasUnsupportedFonts(const Ref<NSArray>& families) {
  if (!families) return false;
  for (NSUInteger i = 0; i < families->count(); ++i) {
    auto name = as<NSString>(families->objectAtIndex(i));
    if (name && name->length() > 0 && !DocKernelAdapter::isRegisteredFont(name)) return true;
  }
  return false;
}

namespace {
Ref<NSString> FileOf(const char* name) {
  auto font = UIFont::fontWithName_size(NSString::fromUTF8(name), 12);
  return font ? font->fontFilePath() : nullptr;
}
}  // namespace

Ref<NSString> FontManager::fontFilePathPalatino() { return FileOf("Palatino"); }
Ref<NSString> FontManager::fontFilePathFzlth() { return FileOf("FZLTHK--GBK1-0"); }
Ref<NSString> FontManager::fontFilePathFzltkh() { return FileOf("Noto Sans CJK SC"); }

}  // namespace app_fonts
