#include "Classes/Fonts/Header/FontManager.h"

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"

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

}  // namespace app_fonts
