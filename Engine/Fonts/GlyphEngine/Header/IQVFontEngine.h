// The PDF renderer's glyph engine: faces from font files (through the font
// registry) and embedded font programs, selected per request with charset
// fallbacks, glyph lookup, coverage masks, outlines and glyph boxes.
#pragma once

#include <cstdint>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontManager.h"
#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Engine/Output/Header/QvOutputTypes.h"

// Styles: 0 regular, 1 bold, 2 italic, 3 bold italic.
struct QV_FONT_SPEC {
  const wchar_t* family;
  uint8_t embedded;  // non-zero: an embedded font program
  void* programHandle;
  int32_t programKey;
  int32_t charset;
  int32_t vertical;  // non-zero: vertical glyph forms
  int32_t style;
  int32_t reserved[4];
  // Text transform a, b, c, d, e, f: a and d scale (their signs mirror), b a
  // rotation and c a shear angle in radians; e and f are not read.
  float matrix[6];
  double sizeX;  // pixels
  double sizeY;
};

struct QV_GLYPH_REQUEST {
  int32_t code;  // in the font's own encoding
  int32_t unicode;
  int32_t reserved[2];
  int32_t glyphHint;      // a CID or known glyph index, 0 for none
  const char* glyphName;  // may be null
  double originX;
  double originY;
};

// Kinds: 0 contour start at (x1, y1), 1 line to (x1, y1), 2 cubic with
// controls (x1, y1), (x2, y2) to (x3, y3).
struct QV_OUTLINE_NODE {
  double x1, y1, x2, y2, x3, y3;
  int32_t kind;
  QV_OUTLINE_NODE* next;
};

// Nodes are malloc'ed and appended at the end; the caller frees them (see
// FreeOutlineNodes).
struct QV_OUTLINE {
  QV_OUTLINE_NODE* first;
};

void FreeOutlineNodes(QV_OUTLINE* outline);

class IQVFontEngine {
 public:
  virtual ~IQVFontEngine() = default;
  virtual void Initialize() = 0;
  virtual void Shutdown() = 0;
  virtual void SetFontManager(IQVFontManager* manager) = 0;
  // Program kinds 0-3; 1 when registered (now or before), 0 on failure.
  virtual int32_t AddEmbeddedFont(const wchar_t* name, const uint8_t* data, uint32_t length,
                                  int32_t programKind, const char* programTag, void* programHandle,
                                  int32_t programKey, int32_t encoding) = 0;
  virtual int32_t LoadFamily(const wchar_t* family, int32_t* styleOut, int32_t charset,
                             void* unused, int32_t lock) = 0;
  virtual int32_t SetDefaultFont(const wchar_t* family, int32_t charset, int32_t unused) = 0;
  virtual bool AppendGlyphPath(const QV_FONT_SPEC* fontSpec, const QV_GLYPH_REQUEST* request,
                               IQVOutputPath* path, const QV_MATRIX* matrix) = 0;
  virtual bool GetGlyphOutline(const QV_FONT_SPEC* fontSpec, const QV_GLYPH_REQUEST* request,
                               QV_OUTLINE* outline) = 0;
  // Em units; (0, -0.3, 1.0, 0.95) when the glyph cannot be measured.
  virtual int32_t GetGlyphBox(const QV_FONT_SPEC* fontSpec, const QV_GLYPH_REQUEST* request,
                              QV_BOX* box) = 0;
  virtual bool HasFace() = 0;
  virtual int32_t ResetFont() = 0;
  virtual bool IsCJKRequest(const QV_GLYPH_REQUEST* request) = 0;
  virtual bool IsTextFamily(const wchar_t* family) = 0;
  virtual uint32_t GetGlyphIndex(uint32_t code, uint32_t unicode, uint32_t hint,
                                 const char* glyphName, int32_t vertical) = 0;
  virtual uint32_t GetGlyphIndexForSpec(const QV_FONT_SPEC* fontSpec,
                                        const QV_GLYPH_REQUEST* request) = 0;
  // systemFlag bit 0: 1 a font file, 0 an embedded program.
  virtual int32_t SelectFont(const wchar_t* family, int32_t systemFlag, void* programHandle,
                             int32_t programKey, bool cjk) = 0;
  virtual int32_t SwitchToFallback(int32_t charset) = 0;
  virtual int32_t ApplySize() = 0;
  // mode: 0 gray unhinted, 1 gray auto-hinted, 2 monochrome auto-hinted.
  // gray widens 1-bit bitmaps to 8-bit coverage. The mask is drawn before
  // the engine renders another glyph, then handed to FreeGlyphBuffers.
  virtual bool RenderGlyph(const QV_FONT_SPEC* fontSpec, const QV_GLYPH_REQUEST* request,
                           int32_t mode, QV_GLYPH_MASK* mask, double* x, double* y,
                           uint8_t gray) = 0;
  virtual bool RenderChar(uint32_t unicode, int32_t charset, const wchar_t* family,
                          uint32_t pixelSize, int32_t style, int32_t mode, QV_GLYPH_MASK* mask,
                          double* x, double* y, uint8_t gray) = 0;
  virtual void FreeGlyphBuffers(QV_GLYPH_MASK* mask) = 0;
};

// A new engine bound to the registry (not owned); call Initialize next.
IQVFontEngine* CreateFontEngine(IQVFontManager* manager);
