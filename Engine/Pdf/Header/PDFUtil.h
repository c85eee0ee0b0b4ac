// Small functions shared across the PDF engine: text strings, guessed byte
// encodings, string copies, dictionary accessors, character classes, colour
// and grey helpers and the blend-mode bridge.
#pragma once

#include <cstdint>

#include "Engine/Pdf/Header/OLObject.h"

class UnicodeString;
class IQVOutputSystem;

// A PDF text string: UTF-16 after a byte-order mark (FE FF big-, FF FE
// little-endian), else PDFDocEncoding, else code page 936.
void DecodePDFTextString(const uint8_t* bytes, UnicodeString* out, int32_t length);
// A new wide string in the given encoding or the first of the usual ones
// that converts; null when none does. The caller frees it.
wchar_t* DecodeBytesToWide(const char* bytes, int32_t encoding);
// 1 for zh-cn, 2 for zh-tw and zh-hk, else 0.
int32_t ChineseVariantFromLang(const char* lang);
char* StrDup(const char* text);
wchar_t* WcsDup(const wchar_t* text);
int32_t ParseDecimal(const char* text, int32_t length);
OLObject* GetDictEntryEither(OLDict* dict, const char* key, const char* alternative);
bool GetDictBool(OLDict* dict, const char* key, bool* out);
bool IsAllWhitespace(const wchar_t* text);
bool ContainsCJKIdeograph(const wchar_t* text);
// Colours: four components, alpha first, each 0-255.
void MultiplyColorKeepAlpha(int32_t* a, const int32_t* b);
void InvertColorSetAlpha(int32_t* color, double opacity);
void ApplyBlendMode(int32_t mode, IQVOutputSystem* output);
void ResetBlendMode(IQVOutputSystem* output);
int32_t RgbToGray(int32_t c1, int32_t c2, int32_t c3);
int32_t RgbToGray16(int32_t c1, int32_t c2, int32_t c3);
uint64_t GetCurrentThreadId();
