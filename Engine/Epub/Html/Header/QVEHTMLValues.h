#pragma once
// Small pure functions that the HTML parser, the computed style and their
// neighbours share: trimming and number reading of attribute texts, the
// charset guess of a text run, font style flags, and attribute values
// mapped to codes. Blanks are space, tab, line feed, vertical tab, form feed
// and carriage return. Numbers that are not finite count as not given.
#include <cstddef>
#include <string>
#include <cstdint>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSBorderDecl.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

// --- Text and numbers ---
// A malloc'd copy without leading and trailing blanks (the caller frees it);
// null for null, blanks only, or no memory.
char* QVEStrDupTrimmed(const char* text);
// The first non-blank character, with *length the count up to and including
// the last non-blank one (0, and the text's end, for blanks only); null with
// nothing written when either argument is null.
const char* QVETrimSpan(const char* text, size_t* length);
// The number at the start of the text after leading blanks, read as the C
// library's atof would in the C locale; 0 when nothing but blanks is left or
// the number is not finite.
double QVEParseTrimmedDouble(const char* text);
// The same for an integer (atoi), saturated at the int32 limits.
int32_t QVEParseTrimmedInt(const char* text);
// "point(x, y)" after leading blanks, the word in any letter case and the
// parenthesis right after it; blanks and comments may stand around the
// numbers. False with (0, 0) on any deviation.
bool QVEHTMLParsePoint(const char* text, double* x, double* y);
// Integers a list keeps at most (image-map coordinates need a few dozen);
// the rest are not read.
constexpr size_t kQVEHTMLMaxIntListEntries = 65536;
// Appends the comma-separated integers at the start of text.
void QVEHTMLParseIntList(const char* text, std::vector<int32_t>* out);
// img/a.png -> img/a~slim.png, appended to out: the text before the first
// '.', "~slim", '.' and the rest. False, nothing appended, for an empty path
// or one without a '.'.
bool QVEHTMLSlimPath(const UnicodeString& path, UnicodeString* out);

// --- Style and text codes ---
// 134 (GB2312) when the text holds a character at U+0780 or above outside
// U+1D00-U+2DDF that is not a CJK or typographic symbol; else 0.
int32_t QVEHTMLDetectTextCharset(const wchar_t* text);
// 1 for a weight of 700 or more, plus 2 for italic (style 1).
int32_t CalcFontStyleFlags(int32_t fontStyle, int32_t fontWeight);
// text-transform (1 capitalize, 2 uppercase, 3 lowercase, 4 full-width)
// applied in place, one character for each.
void QVEHTMLTransformText(int32_t transform, std::wstring* text);
// A lower-case letter that has a capital.
bool QVEHTMLIsLowerCase(wchar_t c);
// 0 to 3 stay; everything else, -1 (not set) included, becomes 0 (start).
int32_t QVEHTMLClampTextAlign(int32_t textAlign);
// 1 left, 2 right, 0 otherwise.
int32_t QVEHTMLFloatSide(int32_t floatCode);
int32_t QVEHTMLRubyAlignCode(int32_t rubyAlign);
int32_t QVEHTMLRubyAfterFlag(int32_t rubyPosition);
// "sorvel-judgment-tick" 1 and "sorvel-judgment-cross" 2 (letter case
// ignored) go to *code; any other text goes to *text. Null or empty
// arguments do nothing.
void QVEHTMLJudgmentCode(const char* value, int32_t* code, UnicodeString* text);

// --- Attribute values ---
// Each takes a value and its case-insensitive key; 0 for an unknown value
// or an empty attribute table.
int32_t QVEHTMLTrackKind(const char* value, uint64_t key);     // subtitles 1 ... metadata 5
int32_t QVEHTMLPreloadCode(const char* value, uint64_t key);   // auto 0, metadata 1, none 2
int32_t QVEHTMLAreaShape(const char* value, uint64_t key);     // default 1, rect 2, circle 3, poly 4
// The CSS keyword code of an align, valign or float value; -1 when unknown.
int32_t QVEHTMLAlignAttr(const char* value);
int32_t QVEHTMLValignAttr(const char* value);
int32_t QVEHTMLFloatAttr(const char* value);

// --- Record tests ---
// Dotted, dashed or solid, with a colour and a non-zero explicit width.
bool QVEHTMLIsBorderSideVisible(const QVECSSBorderSide& side);
