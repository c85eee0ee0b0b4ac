// Small helpers shared by the whole engine: file queries, bounded string
// copies, ASCII case mapping, number formatting, affine matrices, language
// tags and the engine version. Wide strings are NUL-terminated UCS-4.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/Kernel/Text/Header/UnicodeString.h"

// 2x3 affine matrix in row-vector convention:
// (x, y) -> (x*a + y*c + e, x*b + y*d + f).
struct QV_MATRIX {
  float a;
  float b;
  float c;
  float d;
  float e;
  float f;
};

// Colour the EPUB layout hands to the drawing surface: bytes 255, 255, 255, 0
// followed by a 32-bit 0.
extern const uint8_t g_qvPageColorKey[8];

// --- Files and paths (narrow paths are UTF-8, the system encoding) ---

// True for a non-empty path that stat() accepts (directories count).
bool FileExists(const char* path);
// Size from stat(), -1 for a null path or when stat() fails.
int64_t GetFileSize(const char* path);
// Reads the whole file into a malloc'ed buffer followed by 16 zero bytes; the
// caller frees it. False (nothing returned) on bad arguments, a failed stat or
// open, a short read or an empty file.
bool ReadWholeFile(const char* path, uint8_t** data, int64_t* length);
// 0 after assigning the part after the last '/' to out; 6 for a null argument.
int32_t GetFileNameFromPath(const wchar_t* path, UnicodeString* out);
// Copies the upper-cased (ASCII) text after the last '.' of path into out,
// bounded by capacity wide characters. Untouched when there is no '.'.
void GetFileExtUpper(const UnicodeString& path, size_t capacity, wchar_t* out);
// The running executable's directory with its trailing '/', or "" when it
// cannot be found or does not fit.
void GetExecutableDir(char* out, size_t capacity);

// --- Bounded strings ---

// At most size - 1 bytes, always terminated; bytes copied, -1 for a null
// pointer or size 0.
int64_t SafeStrCopy(char* dst, const char* src, size_t size);
// Characters copied; writes nothing for a null pointer or size 0.
int64_t SafeWcsCopy(wchar_t* dst, const wchar_t* src, size_t size);
// Appends at most srcLength (0 = all) of src within capacity - 1; bytes
// appended, -1 for a null pointer, capacity 0 or a destination already full.
int64_t SafeStrCat(char* dst, size_t capacity, const char* src, size_t srcLength);
int64_t SafeWcsCat(wchar_t* dst, size_t capacity, const wchar_t* src, size_t srcLength);
void StrToLowerAscii(char* text);
void WcsToUpperAscii(wchar_t* text);
void WcsToLowerAscii(wchar_t* text);
// Case-insensitive through tolower(); 0 for the same pointer or a null one.
int32_t WcsCaseCompare(const wchar_t* lhs, const wchar_t* rhs);
int32_t WcsNCaseCompare(const wchar_t* lhs, const wchar_t* rhs, size_t n);
bool IsWcsEmpty(const wchar_t* text);

// --- Numbers, matrices, languages ---

// Plain decimal with at most `digits` (capped at 6) fraction digits, rounded
// half up, no trailing zeros; "" when the buffer is too small.
void FastF2A(double value, char* out, size_t size, uint32_t digits);
// Scale sx/sy, rotation theta, shear phi (radians), translation tx/ty.
void MakeAffineMatrix(QV_MATRIX* out, double sx, double theta, double phi, double sy, double tx,
                      double ty);
// The transform that applies `first`, then `second`. A null argument counts
// as the identity.
QV_MATRIX MultiplyAffineMatrix(const QV_MATRIX* first, const QV_MATRIX* second);
// False for a null argument or a (nearly) singular matrix.
bool InvertAffineMatrix(const QV_MATRIX* matrix, QV_MATRIX* out);

enum QvLanguageId : int32_t {
  QV_LANG_UNKNOWN = 0,
  QV_LANG_DE = 1,
  QV_LANG_EN = 2,
  QV_LANG_IT = 3,
  QV_LANG_JA = 4,
  QV_LANG_KO = 5,
  QV_LANG_RU = 6,
  QV_LANG_ZH = 7,
  QV_LANG_ZH_HANS = 8,
  QV_LANG_ZH_HANT = 9,
};
// The language number of a tag (ASCII case ignored); 0 when unknown or null.
int32_t LanguageTagToId(const char* tag);
// "1.0.6.5547"
const char* GetKernelVersion();
