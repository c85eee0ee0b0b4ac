// The text renderers' font engine: fonts registered by file, by in-memory
// data or as a list of styled files under caller-chosen names (and the names
// the faces carry), answering which font serves a name, style or charset, and
// rendering glyph coverage for the drawing surface. An engine may stand in
// front of a parent engine, which answers whatever it does not know.
#pragma once

#include <cstdint>

#include "Engine/Output/Header/QvOutputTypes.h"

// Style codes; requests of 16 and 18 count as bold and bold italic in lookups.
enum QvFontStyle : int32_t {
  QV_FONT_REGULAR = 0,
  QV_FONT_BOLD = 1,
  QV_FONT_ITALIC = 2,
  QV_FONT_BOLD_ITALIC = 3,
};

// Glyph rendering kinds.
enum QvGlyphRenderKind : int32_t {
  QV_GLYPH_AA_UNHINTED = 0,
  QV_GLYPH_AA_LIGHT_HINTED = 1,
  QV_GLYPH_MONO_HINTED = 2,
};

// Charset numbers used as font keys.
enum QvFontCharset : uint32_t {
  QV_CHARSET_LATIN = 0,
  QV_CHARSET_128 = 128,
  QV_CHARSET_130 = 130,
  QV_CHARSET_GB = 134,    // simplified Chinese, the default
  QV_CHARSET_BIG5 = 136,  // traditional Chinese
};

// One styled file of RegisterFontList.
struct QV_FONT_LIST_RECORD {
  const wchar_t* name;
  const wchar_t* path;
  int32_t italic;
  int32_t bold;
};

// A font registered from memory; everything points into the engine.
struct QV_FONT_DATA_ENTRY {
  const uint8_t* data;
  uint64_t length;
  const wchar_t* name;
  const wchar_t* id;  // identifying text, or null
};

// Caller transform of a glyph: q rotates and r shears (radians); p and s
// mirror the glyph when negative.
struct QV_GLYPH_TRANSFORM {
  float p;
  float q;
  float r;
  float s;
};

// Names and paths are NUL-terminated wide strings and compare ignoring
// letter case (identifying texts compare exactly). Returned strings and
// entries point into the registry and stay valid until it changes.
class IQVFontEngineLite {
 public:
  virtual ~IQVFontEngineLite() = default;

  // Registrations need Initialize: they open the fonts.
  virtual void Initialize() = 0;
  virtual void Shutdown() = 0;

  virtual bool RegisterFontFile(const wchar_t* name, const wchar_t* path) = 0;
  virtual bool RegisterFontFileForType(const wchar_t* name, int32_t style, const wchar_t* path) = 0;
  // The engine keeps its own copy of the bytes.
  virtual bool RegisterFontData(const wchar_t* name, int32_t style, const uint8_t* bytes,
                                uint64_t length, const wchar_t* id) = 0;
  // All records are registered under the first record's name.
  virtual bool RegisterFontList(const QV_FONT_LIST_RECORD* records, int32_t count) = 0;
  virtual bool UnregisterFont(const wchar_t* name) = 0;
  // Both need a name registered by file.
  virtual bool SetCharsetFont(const wchar_t* name, uint32_t charset) = 0;
  virtual bool SetDefaultFont(const wchar_t* name) = 0;

  virtual const wchar_t* GetDefaultFont() = 0;
  virtual const wchar_t* GetDefaultFontFile() = 0;
  virtual const wchar_t* GetFontForCharset(uint32_t charset) = 0;
  virtual const wchar_t* GetFontFileForCharset(uint32_t charset) = 0;
  virtual const wchar_t* FindFontFile(const wchar_t* name, int32_t style) = 0;
  virtual const wchar_t* FindFamilyByAlias(const wchar_t* path) = 0;
  virtual const QV_FONT_DATA_ENTRY* FindFontData(const wchar_t* name, int32_t style) = 0;
  virtual const QV_FONT_DATA_ENTRY* FindFontRecord(const wchar_t* id) = 0;
  // Whether Initialize has run: registrations fail before it, so a caller
  // need not read a font it could not register.
  virtual bool IsStarted() { return true; }
  // Whether the name already holds the record's bytes in that style, so that
  // registering them again would change nothing.
  virtual bool HoldsFontData(const wchar_t* name, int32_t style, const QV_FONT_DATA_ENTRY* record) {
    (void)name;
    (void)style;
    (void)record;
    return false;
  }

  // Renders one character at a pixel size. On success with a visible glyph
  // the mask holds 8-bit coverage whose top-left corner lies at (x, y) from
  // the pen position (y down); an empty glyph (a space) answers true and
  // writes nothing. The mask is valid until the next glyph this engine
  // renders; pass it to FreeGlyph afterwards. A style the font lacks is
  // synthesised (bold by emboldening, italic by slanting). With gray set a
  // monochrome bitmap becomes 0/255 coverage; without it such a glyph
  // answers true with the mask unwritten.
  virtual bool RenderGlyph(uint32_t code, const wchar_t* name, int32_t pixelSize, int32_t style,
                           int32_t kind, QV_GLYPH_MASK* mask, double* x, double* y, bool gray,
                           const QV_GLYPH_TRANSFORM* transform) = 0;
  // As RenderGlyph with a glyph index of the selected face.
  virtual bool RenderGlyphOutline(uint32_t glyphIndex, const wchar_t* name, int32_t pixelSize,
                                  int32_t style, int32_t kind, QV_GLYPH_MASK* mask, double* x,
                                  double* y, bool gray, const QV_GLYPH_TRANSFORM* transform) = 0;
  virtual void FreeGlyph(QV_GLYPH_MASK* mask) = 0;
};

// The parent (or null) is not owned and must outlive the engine.
IQVFontEngineLite* CreateFontEngineLite(IQVFontEngineLite* parent);
