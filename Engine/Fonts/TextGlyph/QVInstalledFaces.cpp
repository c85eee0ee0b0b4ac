#include "Engine/Fonts/TextGlyph/Header/QVInstalledFaces.h"

#include <cwchar>

namespace QVInstalledFaces {

IQVFontEngineLite* Engine() {
  // Lives as long as the pages that draw with it: the whole process.
  static IQVFontEngineLite* engine = [] {
    IQVFontEngineLite* e = CreateFontEngineLite(nullptr);
    if (e) e->Initialize();
    return e;
  }();
  return engine;
}

const wchar_t* FamilyOf(const wchar_t* path) {
  IQVFontEngineLite* engine = Engine();
  if (!engine || !path || !*path) return nullptr;
  const wchar_t* known = engine->FindFontFile(path, 0);
  if (known && std::wcscmp(known, path) == 0) return path;
  return engine->RegisterFontFile(path, path) ? path : nullptr;
}

}  // namespace QVInstalledFaces
