#pragma once
// The structure of a parsed chapter as text, for a person looking into a
// parse: a line per paragraph, piece and node, fields separated by tabs.
#include <string>

#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"

// Lines:
//   node<TAB>start|end<TAB>TAG<TAB>PARAGRAPH:ATOM<TAB>type=N<TAB>heading=N
//   paragraph<TAB>INDEX<TAB>ATOMS
//   piece<TAB>KIND<TAB>SUBKIND<TAB>ATOM<TAB>SOURCE+LENGTH<TAB>STYLE[<TAB>TEXT]
// with STYLE "size=PX weight=N italic=N align=N indent=EM line=X color=#RRGGBB
// link=N heading=N place=N"; a ruby piece's TEXT is "BASE|ANNOTATION".
// White space inside a text is written as one blank.
std::string DumpStructure(const QVEHTMLStructureDoc& doc);

// The chapter's text from its start to its end, as GetText gives it, in
// UTF-8.
std::string ChapterText(const QVEHTMLStructureDoc& doc);
