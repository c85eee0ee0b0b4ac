// The text engine's global font engine: one FontEngineLite shared by every
// text book for glyph drawing and font-file lookup, and the two engine-wide
// switches.
#pragma once

#include <atomic>
#include <cstdint>

class IQVFontEngineLite;

namespace QVTFontEngine {

// The family set for charsets 134 and 0 at start.
inline constexpr wchar_t kDefaultFamily[] = L"WenQuanYi Micro Hei";
// Where Debian's fonts-wqy-microhei puts it; registered under the family at
// start so the defaults can name it.
inline constexpr wchar_t kDefaultFamilyFile[] = L"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// 1, or 0 when the engine cannot be made (the global pointer is null then).
int32_t Create();
void Destroy();
IQVFontEngineLite* Get();

int32_t RegisterFont(const wchar_t* family, const wchar_t* path);
int32_t UnregisterFont(const wchar_t* family);
int32_t SetDefaultFont(const wchar_t* family, int32_t charset);
int32_t SetBackupFont(const wchar_t* family);

// Lookups without the mutex; the font engine guards its own tables.
const wchar_t* GetDefaultFontName(int32_t charset);
const wchar_t* GetBackupFontName();
const wchar_t* FindFontFile(const wchar_t* family);

bool UseBookStyle();
bool GBToBig5();
void SetUseBookStyle(bool flag);
void SetGBToBig5(bool flag);

}  // namespace QVTFontEngine
