#pragma once
// The resource directory that engine start was given, kept for the readers
// that may load engine resources by a path a book names (file:// and res://
// font sources), which must stay inside it.
#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace QVEEngineState {

// Set at engine start; null or empty clears it.
void SetResourceDirectory(const wchar_t* directory);
void ClearResourceDirectory();
// Empty while none is set.
UnicodeString GetResourceDirectory();

}  // namespace QVEEngineState
