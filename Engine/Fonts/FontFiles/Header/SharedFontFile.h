// Faces over one read-only mapping per font file, shared by every FreeType
// library and thread of the process. Each library still parses its own face
// (a face is not safe to share between threads), but the file's pages are
// mapped and counted once, not once per engine.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <string>

// FT_New_Face over the shared mapping of the file at `path` (a path in the
// system's encoding). The file is told apart by its identity on disk, so a
// file replaced under the same path is mapped afresh while faces over the
// old one keep their bytes. The mapping goes when the last face over it is
// done. Errors: FT_Err_Invalid_Argument, FT_Err_Cannot_Open_Resource (no
// such file or not readable), FT_Err_Cannot_Open_Stream (not a regular
// file, empty, too large or not mappable), or FreeType's own.
FT_Error OpenSharedFontFace(FT_Library library, const char* path, FT_Long index, FT_Face* face);

// The style name FreeType gives face `index` of the file that `face` (a
// face of OpenSharedFontFace) was opened from; "" when it gives none. Asked
// of FreeType once per file and kept with the mapping: engines otherwise
// open each face of a collection only to read its style. A face that does
// not open answers FreeType's error (and is tried again when asked again);
// a face not opened by OpenSharedFontFace, FT_Err_Invalid_Argument.
FT_Error SharedFontFaceStyle(FT_Library library, FT_Face face, FT_Long index,
                             std::string* style);

// Font files mapped now and the faces open over them.
size_t SharedFontFileCount();
size_t SharedFontFaceCount();
