// The faces text draws by their file paths (installed faces of scripts a
// book's fonts lack, the files shaped runs were measured in): one engine for
// the process, each file registered under its own path. Kept apart from the
// books' and the host's engines, where the faces' family names would stand
// in front of those engines' own registrations.
#pragma once

#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"

namespace QVInstalledFaces {

// The engine; null when it cannot start.
IQVFontEngineLite* Engine();
// The family under which the engine draws the file (its path), registering
// it on first use; null when the file cannot be opened.
const wchar_t* FamilyOf(const wchar_t* path);

}  // namespace QVInstalledFaces
