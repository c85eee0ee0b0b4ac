#pragma once
// Consistency check of a finished fragment, for tests and fuzz harnesses.
#include <string>

#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"

// True when no paragraph is empty and a boundary stands only first; every
// stored atom count equals its pieces' atoms and atom offsets never
// decrease; node partners and parents agree and node positions never
// decrease; and the source ranges of text-bearing pieces never decrease.
// Otherwise false, with the first problem found in *problem.
bool ValidateStructure(const QVEHTMLStructureFrag& frag, std::string* problem = nullptr);
