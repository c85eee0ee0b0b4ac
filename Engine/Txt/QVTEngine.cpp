#include "Engine/Txt/Header/QVTEngine.h"

#include <new>

#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/Txt/QVTBook.h"
#include "Engine/Txt/QVTFontEngine.h"
#include "Engine/Txt/QVTRender.h"

namespace {
// The text engine's dictionary word segmenter.
WordSegHandle gWordSegmenter = nullptr;
}  // namespace

WordSegHandle* QVTWordSegmenter() { return &gWordSegmenter; }

extern "C" {

int32_t QVT_Initialize(const wchar_t* resourceDirectory) {
  LG_Initialize(resourceDirectory);
  QVTFontEngine::Create();
  LoadWordSegmentDict(UnicodeString(resourceDirectory), &gWordSegmenter);
  return 1;
}

int32_t QVT_Destroy() {
  FreeWordSegmentDict(&gWordSegmenter);
  LG_Uninitialize();
  QVTFontEngine::Destroy();
  return 1;
}

IQVTBook* QVT_OpenBook(const wchar_t* path, const wchar_t* workingDirectory) {
  if (path == nullptr) return nullptr;
  return new (std::nothrow) QVTBook(path, workingDirectory);
}

int32_t QVT_CloseBook(IQVTBook* book) {
  delete book;
  return 1;
}

IQVTRender* QVT_CreateRender() { return new (std::nothrow) QVTRender(); }

int32_t QVT_RegisterFont(const wchar_t* family, const wchar_t* path) {
  return QVTFontEngine::RegisterFont(family, path);
}

int32_t QVT_UnregisterFont(const wchar_t* family) { return QVTFontEngine::UnregisterFont(family); }

int32_t QVT_SetDefaultFont(const wchar_t* family, int32_t charset) {
  return QVTFontEngine::SetDefaultFont(family, charset);
}

int32_t QVT_SetBackupFont(const wchar_t* family) { return QVTFontEngine::SetBackupFont(family); }

void QVT_SetUseBookStyle(uint8_t flag) { QVTFontEngine::SetUseBookStyle(flag != 0); }

void QVT_SetGBToBig5(uint8_t flag) { QVTFontEngine::SetGBToBig5(flag != 0); }

}  // extern "C"

double QVT_GetDefaultFontSize() { return 16.0; }

QVARGB QVT_GetDefaultTextColor() { return QVARGB{255, 0, 0, 0}; }
