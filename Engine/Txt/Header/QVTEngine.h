// The plain-text engine's entry points. Strings are NUL-terminated wide
// (UCS-4) strings; the font functions answer non-zero on success.
#pragma once

#include <cstdint>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Output/Header/QvOutputTypes.h"

class IQVTBook;
class IQVTRender;

// Result codes besides the engine's common ones (0 success, 1 failure,
// 5 bad argument, 8 no file stream).
enum QvtResult : int32_t {
  QVT_OK = 0,
  QVT_FAIL = 1,
  QVT_BAD_ARGUMENT = 5,
  QVT_NO_STREAM = 8,
  QVT_NOT_PREPARED = 3002,  // not prepared, empty, or too large for 32-bit offsets
  QVT_LAYOUT_FAILED = 3003,
};

// A page request.
struct QVT_PARSER_OPTION {
  QV_BOX pageBox;  // the text area in device pixels
  int32_t msType;  // font mode of the typesetting font engines
  int64_t dpi;
  bool bleed;      // lay out one line beyond the page
};

// The page directions of IQVTBook::CreatePage.
enum QvtDirection : int32_t { QVT_BACKWARD = 0, QVT_FORWARD = 2 };

extern "C" {
// Starts the typesetting kit, makes the global font engine and loads the
// word segmenter. Always 1.
int32_t QVT_Initialize(const wchar_t* resourceDirectory);
int32_t QVT_Destroy();
// A book on the path (opened, nothing decoded), or null for a null path.
// Reading, searching and the heading scan work without the engine started;
// laying out and drawing pages need it.
IQVTBook* QVT_OpenBook(const wchar_t* path, const wchar_t* workingDirectory);
int32_t QVT_CloseBook(IQVTBook* book);
// A new free-standing text renderer (it makes its engines on first use),
// deleted through the interface; null when out of memory.
IQVTRender* QVT_CreateRender();

int32_t QVT_RegisterFont(const wchar_t* family, const wchar_t* path);
int32_t QVT_UnregisterFont(const wchar_t* family);
// The family drawn for a Windows charset (0, 134, 136, ...).
int32_t QVT_SetDefaultFont(const wchar_t* family, int32_t charset);
// The last fallback family.
int32_t QVT_SetBackupFont(const wchar_t* family);
void QVT_SetUseBookStyle(uint8_t flag);
void QVT_SetGBToBig5(uint8_t flag);
}

double QVT_GetDefaultFontSize();
QVARGB QVT_GetDefaultTextColor();
