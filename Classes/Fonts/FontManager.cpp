#include "Classes/Fonts/Header/FontManager.h"

#include <unistd.h>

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

bool Exists(const char* path) { return ::access(path, R_OK) == 0; }

}  // namespace

void FontManager::registerReaderFonts() {
  constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  constexpr char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static constexpr char kCjk[] = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
  if (Exists(kSerif) && DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, NSString::fromUTF8(kSerif))) {
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    DocKernelAdapter::setBackupFont("DejaVu Serif"_ns);
  }
  if (Exists(kSans)) {
    DocKernelAdapter::registerFont_withPath("DejaVu Sans"_ns, NSString::fromUTF8(kSans));
    DocKernelAdapter::registerFont_withPath("QV-SYMBOL"_ns, NSString::fromUTF8(kSans));
  }
  // The CJK collection is 26 MB of five faces, read by two engines: off the
  // launch; opening a book waits for it.
  if (Exists(kCjk))
    DocKernelAdapter::registerFontsInBackground([] {
      if (DocKernelAdapter::registerFont_withPath("Noto Serif CJK JP"_ns, NSString::fromUTF8(kCjk)))
        for (int32_t charset : {128, 130, 134, 136})
          DocKernelAdapter::setDefaultFont_withCharset("Noto Serif CJK JP"_ns, charset);
    });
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
