// One shown string decoded through its font: a record per glyph with its
// code, characters, origin and box in page space, and the run's text,
// font, sizes, colours and box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Pdf/Header/SLMatrix.h"

class PDFParser;
class SLFont;
class SLResources;
class SLState;

struct PDFTextPiece {
  uint32_t code = 0;
  uint32_t unicode[8] = {};
  int32_t glyphId = 0;
  std::u32string glyphName;
  double originX = 0, originY = 0;
  // X0 < X1, Y0 (top) > Y1 (bottom).
  QV_BOX box;
  int32_t w0 = 0, w1 = 0, vx = 0, vy = 0;
};

struct PDFTextPieceList {
  // UTF-16 units, one per cell, zero-terminated.
  std::vector<uint32_t> text;
  std::vector<PDFTextPiece> pieces;
  std::u32string baseName;
  std::u32string fontName;
  // The family the font manager found a substitute file for, and that
  // file; empty when it knows none.
  std::u32string lookupName;
  std::u32string substituteFile;
  PDFParser* document = nullptr;
  int32_t toUnicodeObject = -1;
  std::string resourceName;
  int32_t style = 0;
  double sizeX = 0, sizeY = 0;
  uint8_t hasUnicodeMap = 0;
  int32_t fontKind = 0;
  // The font's engine face record (not owned), or null.
  const void* fontFace = nullptr;
  double charSpacing = 0, wordSpacing = 0;
  uint32_t renderMode = 0;
  uint32_t writingMode = 0;
  uint32_t fillColor = 0;
  int32_t fillRed = 0, fillGreen = 0, fillBlue = 0;
  int32_t strokeRed = 0, strokeGreen = 0, strokeBlue = 0;
  double lineWidth = 0;
  QV_BOX box = QV_BOX(9999, 0, 0, 9999);
  double scaleX = 0, rotation = 0, shear = 0, scaleY = 0, translateX = 0, translateY = 0;
  std::u32string encodingName;
  uint8_t first = 0;
};

// What the current text object gives the decoder: its matrix, the point
// the next glyph is shown at (user space; advanced over the string) and
// the text state.
struct PDFTextCursor {
  SLMatrix matrix;
  double x = 0, y = 0;
  double charSpacing = 0, wordSpacing = 0;
  // Tz / 100.
  double scaling = 1;
  double rise = 0;
  int32_t renderMode = 0;
};

// Glyphs of one string at most.
inline constexpr int32_t kMaxDecodedGlyphs = 1 << 20;

class PDFTextDecoder {
 public:
  // 1, or 0 when a needed argument is null (nothing filled). tightBox:
  // glyph boxes from -0.35 to 0.95 of the size, else 0 to 1.
  static int32_t DecodeText(const uint8_t* bytes, int32_t length, PDFParser* document,
                            SLResources* resources, PDFTextCursor* text, SLState* state,
                            SLFont* font, PDFTextPieceList* list, bool first, bool tightBox);
  // Code points to zero-terminated UTF-16 units (one per cell), up to the
  // first zero.
  static void ToUtf16(const std::vector<int32_t>& codePoints, std::vector<uint32_t>* out);
  // Fonts named by an EU CMap: the character of a code through GBK (0 when
  // the table has none), and a full-em advance dx narrowed (F: the font
  // size in page units).
  static int32_t EUCharacter(int32_t code, double fontSize, double* dx);
};
