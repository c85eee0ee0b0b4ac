#pragma once
// The scanner under every CSS reader: stateless readers over a NUL-terminated
// UTF-8 text. Each takes the current position and answers the position after
// what it consumed, or null when it fails; a null text always gives null.
// A failing reader may leave its output partly written.
#include <cstdint>
#include <string>

#include "Engine/Epub/Css/Header/QVECSSValues.h"

namespace QVECSSLexer {

// ReadName's buffer: at most 255 name characters and the terminating NUL.
constexpr int32_t kNameBufferSize = 256;

// Skipping.
const char* Advance(const char* text, int n);
const char* SkipWhitespace(const char* text);
// Only when the text is at "/*": the comment, the blanks after it, and every
// further comment that follows the same way. An open comment runs to the end.
const char* SkipComments(const char* text);
// Blanks and comments, in any mix.
const char* SkipBlanksAndComments(const char* text);
// Blanks and comments, one ':', blanks and comments; null without the ':'.
const char* SkipColon(const char* text);
// The next ';' or '}' or the end of the text (not consumed).
const char* SkipToDeclarationEnd(const char* text);
// The next ',', ';' or '}' or the end of the text (not consumed).
const char* SkipToValueEnd(const char* text);
// The next ',', ';' or '{' or the end of the text (not consumed).
const char* SkipToBlockStart(const char* text);
// Just after the next c; null when the text ends first.
const char* SkipPast(const char* text, char c);
// From the next '{' to just after the '}' that closes it, nested blocks
// included; null when the text ends first.
const char* SkipBlock(const char* text);

// Matching and simple reads.
// Bit 0 of flags: compare the text lower-cased (keywords are given in lower
// case). Consumes nothing.
bool MatchPrefix(const char* text, const char* keyword, int32_t flags);
inline bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-'; }
inline bool IsNumberStart(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }
const char* ReadIdentifier(const char* text, std::string* out);
// Copies at most 255 characters; the rest of a longer name stays in the text.
const char* ReadName(const char* text, char* buffer);
// The same into a buffer of size bytes (at least 1): at most size - 1 characters.
const char* ReadName(const char* text, char* buffer, int32_t size);
// Decimal integer of the text, saturated at the int32 limits; consumes the
// first character and the digits after it.
const char* ReadInteger(const char* text, int32_t* out);
// Decimal number of the text (exponent included, in any locale); consumes
// the first character and the digits and points after it.
const char* ReadNumber(const char* text, double* out);
// A quoted string (to the next quote of either kind; a line feed or the end
// of the text fails), or a bare one up to a NUL, blank, "/*" or a character
// of terminators (an empty bare run leaves out as it was).
const char* ReadString(const char* text, const char* terminators, std::string* out);

// Value readers.
const char* ReadLength(const char* text, int32_t defaultUnit, bool percentAllowed, QVECSSLength* out);
const char* ReadColor(const char* text, QVARGB* out);
const char* ReadUrl(const char* text, UnicodeString* out);
const char* ReadLocal(const char* text, UnicodeString* out);
const char* ReadPoint(const char* text, QVECSSLength* x, QVECSSLength* y);
const char* ReadRect(const char* text, QVECSSClipValue* out);
const char* ReadLengthValue(const char* text, bool allowAuto, bool allowNone, QVECSSLengthValue* out);
const char* ReadColorValue(const char* text, bool allowTransparent, QVECSSColorValue* out);
const char* ReadUrlValue(const char* text, QVECSSUrlValue* out);
const char* ReadClipValue(const char* text, QVECSSClipValue* out);
const char* ReadBorderStyle(const char* text, int32_t* out);
const char* ReadBorderWidth(const char* text, QVECSSBorderWidthValue* out);
// Points up to the ';' or '}' that ends the list (not consumed).
const char* ReadPointList(const char* text, QVECSSPointList* out);

// A property name and its ':' (blanks and comments around it); the id is -1
// for a name the property table does not hold. Null without a name, when the
// text ends right after it, or without the ':'.
const char* ReadPropertyName(const char* text, int32_t* id);

// The names the rule-set, sheet and media-query readers know them by.
inline const char* SkipDeclaration(const char* text) { return SkipToDeclarationEnd(text); }
inline const char* SkipToQueryEnd(const char* text) { return SkipToBlockStart(text); }
inline const char* ReadClip(const char* text, QVECSSClipValue* out) { return ReadClipValue(text, out); }

}  // namespace QVECSSLexer
