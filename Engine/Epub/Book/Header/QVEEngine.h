#pragma once
// The EPUB engine's entry points: start and stop (reference-counted), and
// opening and closing books. Nothing here throws; failures are return
// values. Settings and switches are in Engine/Epub/Base/Header/QVESettings.h.
#include <cstdint>

#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Epub/Package/Header/QVEPackageTypes.h"

extern "C" {

// Counts one start; the first builds the engine's tables and loads the
// word segmenter from the resource directory. 1.
int32_t QVE_Initialize(const wchar_t* resourceDirectory);
// Counts one stop; the last tears the engine down. 0 when the engine is not
// started (the count stays 0), else 1.
int32_t QVE_Destroy();

// Archive kind 1 an EPUB zip file, 0 an unpacked folder. Null on any
// failure (the book still needs preparing before its content is read).
IQVEBook* QVE_OpenBook(const wchar_t* path, int32_t archiveKind, const wchar_t* workingDirectory);
// A serial-fiction book from its chapter list; returned also when building
// the package failed (it then has no chapters). Null only without memory.
IQVEBook* QVE_OpenFictionBook(const wchar_t* path, int32_t archiveKind,
                              const wchar_t* workingDirectory, int32_t serialFlag,
                              const QVE_FICTION_TOCINFO* toc, const char* tocText,
                              const QVE_FICTION_EXTINFO* ext);
// Deletes the book (null is ignored); 1.
int32_t QVE_CloseBook(IQVEBook* book);

// Fonts of the global font engine. Each answers 1 on success and 0 on
// failure, for a null argument or when the engine is not started; the
// registering ones hold the font-engine mutex.
int32_t QVE_RegisterFont(const wchar_t* family, const wchar_t* path);
// 0 when count is not above 0.
int32_t QVE_RegisterFontFamily(const QV_FONT_LIST_RECORD* records, int32_t count);
int32_t QVE_UnregisterFont(const wchar_t* family);
// Charset: 0 Latin, 128 Japanese, 130 Korean, 134 simplified and 136
// traditional Chinese.
int32_t QVE_SetDefaultFont(const wchar_t* family, uint32_t charset);
// The fallback family.
int32_t QVE_SetBackupFont(const wchar_t* family);
// True when every character of text but blanks renders in the family at
// 16 px and at least one does; no mutex.
bool QVE_FontCoversText(const wchar_t* family, const wchar_t* text);

}  // extern "C"
