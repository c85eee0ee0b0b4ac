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
// White space inside a text is written as one blank. Then the item records,
// the chapter's and then each footnote fragment's after its line:
//   image<TAB>P:A<TAB>kind=N<TAB>valid=N<TAB>WxH<TAB>box=WxH<TAB>clip=L,T,R,B<TAB>
//     SOURCE<TAB>ALT[<TAB>note=ANCHOR]   (SOURCE a path, "data:" or "formula:TEX")
//   link<TAB>P:A-P:A<TAB>type=N<TAB>TARGET[#ANCHOR] or filepos=N
//   anchor<TAB>ID<TAB>P:A-P:A
//   table<TAB>P:A<TAB>rows=N<TAB>cells=N<TAB>columns=N
//   footnote<TAB>ID<TAB>paragraphs=N
// An empty text is written as "-".
std::string DumpStructure(const QVEHTMLStructureDoc& doc);

// The chapter's text from its start to its end, as GetText gives it, in
// UTF-8.
std::string ChapterText(const QVEHTMLStructureDoc& doc);
