// The fonts installed on the machine, as fontconfig knows them: CSS generic
// families and installed family names to font files, and the font that
// serves a character the book's own fonts lack, chosen by the character's
// script. One service for the whole process: the EPUB and plain-text
// layouts and the PDF engine's substitutes ask the same lists, so a script
// looks the same in every kind of book.
//
// Every answer is a font file path that stays valid for the life of the
// process (the service never frees a path it handed out), or null. All
// functions may be called from any thread.
#pragma once

#include <cstdint>

namespace QVSystemFonts {

// CSS weights: 400 regular, 700 bold; anything from 600 up counts as bold
// when a family has only the two.
constexpr int32_t kRegular = 400;
constexpr int32_t kBold = 700;

// Whether the name is one of the CSS generic families (serif, sans-serif,
// monospace, cursive, fantasy, system-ui), ignoring letter case.
bool IsGenericFamily(const wchar_t* family);

// The file of the family in the nearest weight and style. A generic family
// resolves to the configuration's choice for it (a face that has Latin
// letters); any other name only when that family, or one the configuration
// puts in its place as a metric twin, is installed.
const wchar_t* ResolveFamily(const wchar_t* family, int32_t weight, bool italic);

// The file of an installed font that has the character. The script's own
// faces come first (the Noto faces of that script, Noto CJK for Han, kana,
// bopomofo and Hangul whatever language the text is in), serif before sans
// unless `sans`; then any installed font that covers the character. script
// is an ISO 15924 code ("Arab", "Deva", "Hani", ...) or null, in which case
// the character's block decides.
const wchar_t* FontForChar(uint32_t c, const char* script, int32_t weight, bool italic, bool sans);

// The installed face of the file's own family in that weight and style
// (the bold file beside a regular one), or the file itself when the family
// has no such face or the file is none fontconfig knows.
const wchar_t* StyledFace(const wchar_t* path, int32_t weight, bool italic);

// The CJK face that stands in for a CJK font a document names but does not
// carry: serif or sans, in the weight.
const wchar_t* CjkFont(int32_t weight, bool sans);

// The script code (ISO 15924) of the character's block for scripts the
// fallback knows by block, or null.
const char* ScriptOfBlock(uint32_t c);

}  // namespace QVSystemFonts
