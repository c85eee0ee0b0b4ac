#include "Classes/Fonts/Header/FontManager.h"

namespace app_fonts {

Ref<FontManager> FontManager::sharedManager() {
  static const Ref<FontManager> shared = FontManager::new_();
  return shared;
}

}  // namespace app_fonts
