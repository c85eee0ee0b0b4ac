// Start and stop of the typesetting kit, and the factories of its plain-text
// processor. The kit's process-wide state (resource directory, hyphenation
// pattern sets) lives from the first LG_Initialize to the last
// LG_Uninitialize; the hosts call these from their own start and stop paths,
// one at a time.
#pragma once

#include <cstdint>

class CHyphenPatterns;
class ILigareFontEngine;
class ISimpleBlockProcessor;

struct QV_BITMAP;

// What the host passes to a page's render operation (EPUB and plain text).
struct QV_RENDER_INFO {
  int32_t targetKind;  // handed to IQVOutputSystem::BeginPaint; 1 a bitmap
  QV_BITMAP* bitmap;   // the caller's pixels
  void* epubContext;   // read only by the EPUB renderer
  int32_t epubFlags;
  double gamma;
  int32_t glyphMode;   // handed to every glyph call
};

// The typesetting switches every format engine takes from the app and hands
// to the kit, copied whole. The text and PDF engines start from
// {1, 0, 0.6, -1.0, 1, 1}.
struct QVE_TYPESET_OPTION {
  uint8_t flag1;          // 0: layout flags 57; set: 61, or 125 with flag2
  uint8_t flag2;
  double ratio;           // spacing ratio
  double length;          // justification limit; -1.0 unset
  int32_t value;
  uint8_t layoutSwitch;   // hyphenation: 2 x this flag
};

// Reference-counted start. The first call stores the resource directory
// (with a final '/'; the current directory when null or empty); later calls
// only count. 1, or 0 when no directory can be found. Each hyphenation
// pattern set is read below that directory the first time one of the two
// calls below asks for it (once, also when layouts ask from several threads).
int32_t LG_Initialize(const wchar_t* resourceDirectory);
// 0 when the kit is not started; else 1, the last call freeing the state.
int32_t LG_Uninitialize();

// The stored resource directory, or null while the kit is stopped.
const wchar_t* LG_GetResourceDirectory();
// The pattern set of a language code (2, 3, 4), or null while the kit is
// stopped.
CHyphenPatterns* LG_GetHyphenPatterns(int32_t code);
// Whether the set of the code loads at the last start (kept after a stop).
bool LG_IsHyphenationLoaded(int32_t code);


// A new plain-text block processor measuring through the engine (borrowed),
// or through an engine of its own when engine is null. Null when out of
// memory or when no engine can be started.
ISimpleBlockProcessor* LG_CreateSimpleBlockProcessor(ILigareFontEngine* engine);
// 0 for null; else deletes the processor (and its font-engine decorator,
// once) and returns 1.
int32_t LG_DestroySimpleBlockProcessor(ISimpleBlockProcessor* processor);
