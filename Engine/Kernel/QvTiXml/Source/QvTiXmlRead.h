// Reading primitives shared by the tree's parsers. Every function reads a
// NUL-terminated text and never looks past its terminator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/Kernel/QvTiXml/Header/QvTiXml.h"

namespace QvTiXml::read {

inline bool IsWhiteByte(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }
inline bool IsAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Length of a UTF-8 sequence by its lead byte (1 for bytes that start none).
int32_t Utf8SequenceLength(unsigned char lead);

// Skips bytes 0x09-0x0D and 0x20; with UTF-8 also EF BB BF, EF BF BE and
// EF BF BF. Null stays null.
const char* SkipWhiteSpace(const char* p, int32_t encoding);

// Whether the text at p begins with tag (ASCII case ignored on request).
bool StringEqual(const char* p, const char* tag, bool ignoreCase);

// An ASCII letter or '_' followed by letters, digits, '-', '.' and '_'; a
// ':' ends a name. Null when no name starts at p.
const char* ReadName(const char* p, QvTiXmlString* name);

// How a character read failed.
enum class CharStatus { kOk, kMalformed, kOutOfRange };

// One character at p into out (at most 4 bytes): a whole UTF-8 sequence, a
// decoded entity or one byte. Null on a malformed or refused reference.
const char* GetChar(const char* p, char out[4], int32_t* length, int32_t encoding,
                    CharStatus* status);

// Reads up to endTag (see the tree's text rules); the position after it, or
// null when the text ended first or nothing follows the end tag. A refused
// character reference is reported to document (when there is one).
const char* ReadText(const char* p, QvTiXmlString* text, bool trim, const char* endTag,
                     bool ignoreCase, int32_t encoding, QvTiXmlDocument* document,
                     QvTiXmlParsingData* data);

}  // namespace QvTiXml::read
