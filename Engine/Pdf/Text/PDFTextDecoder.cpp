#include <algorithm>
#include <cmath>

#include "Engine/Pdf/Header/CodeConvert.h"
#include "Engine/Pdf/Header/PDFTextPiece.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLFont.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

std::u32string Wide(const std::wstring& text) { return std::u32string(text.begin(), text.end()); }

// Thousandths of a glyph metric, held within an int32: the metrics come
// from the file, any size.
int32_t Thousandths(double v) {
  const double t = v * 1000;
  if (std::isnan(t)) return 0;
  return static_cast<int32_t>(std::clamp(t, -2147483648.0, 2147483647.0));
}

// A code through code page 936, or 0.
int32_t FromGBK(int32_t code) {
  ICodeConvert* convert = SharedCodeConvert();
  uint16_t out[4] = {};
  if (convert == nullptr) return 0;
  convert->CharToUnicode(936, code, out);
  return out[0];
}

std::u32string Wide(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    int32_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > utf8.size()) {
      out.push_back(0xfffd);
      ++i;
      continue;
    }
    char32_t c = n == 1 ? b : b & (0x7f >> n);
    for (int32_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3f);
    out.push_back(c);
    i += n;
  }
  return out;
}

void ToRGB(const SLColorSpace* space, const double* color, int32_t* r, int32_t* g, int32_t* b) {
  SLRGB rgb;
  if (space != nullptr) {
    space->GetRGB(color, &rgb, false);
  } else {
    rgb.r = rgb.g = rgb.b = color[0];
  }
  auto channel = [](double v) {
    return static_cast<int32_t>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 255);
  };
  *r = channel(rgb.r);
  *g = channel(rgb.g);
  *b = channel(rgb.b);
}

}  // namespace

int32_t PDFTextDecoder::DecodeText(const uint8_t* bytes, int32_t length, PDFParser* document,
                                   SLResources* resources, PDFTextCursor* text, SLState* state,
                                   SLFont* font, PDFTextPieceList* list, bool first,
                                   bool tightBox) {
  if (bytes == nullptr && length > 0) return 0;
  if (document == nullptr || resources == nullptr || text == nullptr || state == nullptr ||
      font == nullptr || list == nullptr) {
    return 0;
  }
  const SLMatrix* ctm = state->GetMatrix();
  const SLMatrix& m = text->matrix;
  const double size = state->fontSize;

  // The text rendering matrix: the text matrix's linear part, then the CTM's.
  SLMatrix linearText = m;
  linearText.e = linearText.f = 0;
  SLMatrix linearCtm = *ctm;
  linearCtm.e = linearCtm.f = 0;
  SLMatrix trm;
  SLMatrix::Multiply(&linearText, &linearCtm, &trm);
  double tx = 0, ty = 0;
  SLMatrix::Decompose(&trm, &list->scaleX, &list->rotation, &list->shear, &list->scaleY, &tx, &ty);
  list->scaleX *= text->scaling;
  list->translateX = list->translateY = 0;
  list->sizeX = list->scaleX * size;
  list->sizeY = list->scaleY * size;
  const bool vertical = font->GetWritingMode() == 1;
  list->writingMode = vertical ? 1 : 0;
  const double s = vertical ? list->scaleY : list->scaleX;
  list->charSpacing = text->charSpacing * s;
  list->wordSpacing = text->wordSpacing * s;
  ToRGB(state->fillSpace, state->fillColor, &list->fillRed, &list->fillGreen, &list->fillBlue);
  list->fillColor =
      static_cast<uint32_t>(list->fillRed + list->fillGreen * 256 + list->fillBlue * 65536);
  ToRGB(state->strokeSpace, state->strokeColor, &list->strokeRed, &list->strokeGreen,
        &list->strokeBlue);
  std::string base = font->baseName;
  StripSubsetTag(&base);
  list->baseName = Wide(base);
  list->fontName = Wide(font->baseName);
  list->encodingName = Wide(font->encodingName.empty() ? "Custom" : font->encodingName);
  list->document = document;
  list->style = static_cast<int32_t>(font->style & 3);
  list->lookupName = Wide(font->systemFamily);
  list->substituteFile = Wide(font->systemFontFile);
  list->toUnicodeObject = font->toUnicodeObject;
  list->fontKind = font->subtypeCode;
  list->fontFace = font->faceRecord;
  list->hasUnicodeMap = font->toUnicodeObject >= 0 || font->hasToUnicode != 0 ? 1 : 0;
  list->renderMode = static_cast<uint32_t>(text->renderMode);
  list->lineWidth = state->lineWidth;
  list->first = first ? 1 : 0;
  list->box = QV_BOX(9999, 0, 0, 9999);

  const double descent = tightBox ? -0.35 : 0;
  const double ascent = tightBox ? 0.95 : 1;
  double riseX = 0, riseY = 0;
  SLMatrix::TransformVector(&m, 0, text->rise, &riseX, &riseY);
  SLMatrix shape;
  SLMatrix::Make(&shape, 1, list->rotation, list->shear, 1, 0, 0);
  std::vector<int32_t> codePoints;
  const bool type3 = font->subtypeCode == SL_FONT_TYPE3;
  const bool eu = !type3 && IsEUCMapName(font->baseName.c_str());
  // The font size in page units, as the page text measures lines.
  double fx = 0, fy = 0;
  SLMatrix::TransformVector(&m, 0, size, &fx, &fy);
  SLMatrix::TransformVector(ctm, fx, fy, &fx, &fy);
  const double pageSize = std::hypot(fx, fy);
  for (int32_t at = 0;
       at < length && static_cast<int32_t>(list->pieces.size()) < kMaxDecodedGlyphs;) {
    SLCharInfo info;
    int32_t unicode[8] = {};
    const char* name = nullptr;
    uint32_t glyph = 0;
    const int32_t used = font->DecodeInto(bytes + at, length - at, &info, unicode, &name, &glyph);
    if (used <= 0) break;
    PDFTextPiece piece;
    piece.w0 = Thousandths(info.w0);
    piece.w1 = Thousandths(info.w1y);
    piece.vx = Thousandths(info.vx);
    piece.vy = Thousandths(info.vy);
    double along = (vertical ? info.w1y : info.w0) * size + text->charSpacing;
    if (used == 1 && bytes[at] == 0x20) along += text->wordSpacing;
    const double h = (vertical ? 0 : along) * text->scaling;
    const double v = vertical ? along : 0;
    double dx = 0, dy = 0;
    SLMatrix::TransformVector(&m, h, v, &dx, &dy);
    double ox = 0, oy = 0;
    if (vertical) SLMatrix::TransformVector(&m, info.vx * size, info.vy * size, &ox, &oy);
    double px = 0, py = 0;
    SLMatrix::TransformPoint(ctm, text->x + riseX - ox, text->y + riseY - oy, &px, &py);
    int32_t count = std::clamp(info.unicodeCount, 0, 8);
    // The run's text takes these; the glyph keeps its own.
    int32_t runChars[8] = {};
    int32_t runCount = count;
    std::copy(unicode, unicode + 8, runChars);
    if (eu) {
      const int32_t converted = EUCharacter(info.code, pageSize, &dx);
      // Without the EU table nothing converts: the decoder's characters stay.
      if (converted != 0) {
        unicode[0] = converted;
        count = 1;
        runChars[0] = converted;
        runCount = 1;
      }
      const int32_t raw = FromGBK(info.code & 0xffff);
      if (raw != 0 && (font->toUnicodeObject >= 0 || converted == 0)) {
        runChars[0] = raw;
        runCount = 1;
      }
    }
    double wRel = 0;
    if (!type3) {
      piece.code = static_cast<uint32_t>(info.code);
      for (int32_t i = 0; i < count; ++i) piece.unicode[i] = static_cast<uint32_t>(unicode[i]);
      piece.glyphId = static_cast<int32_t>(glyph);
      if (name != nullptr) piece.glyphName = Wide(name);
      piece.originX = px;
      piece.originY = py;
      double ax = 0, ay = 0;
      SLMatrix::TransformVector(&linearCtm, dx, dy, &ax, &ay);
      // At font size 0 or Tz 0 the glyph has no width: an empty box.
      wRel = std::fabs(list->sizeX) > 1e-12 ? ax / std::fabs(list->sizeX) : 0;
      QV_BOX em(0, ascent * list->sizeY, wRel * list->sizeX, descent * list->sizeY);
      QV_BOX turned;
      SLMatrix::TransformBox(&shape, &em, &turned);
      const double bx0 = std::min(turned.x0, turned.x1), bx1 = std::max(turned.x0, turned.x1);
      const double by0 = std::max(turned.y0, turned.y1), by1 = std::min(turned.y0, turned.y1);
      piece.box = QV_BOX(px + bx0, py + by0, px + bx1, py + by1);
      for (int32_t i = 0; i < runCount; ++i) codePoints.push_back(runChars[i]);
    } else {
      // Type 3 glyphs are placed by their procedures: a single point.
      double qx = 0, qy = 0;
      SLMatrix::TransformVector(&shape, list->sizeX, list->sizeY, &qx, &qy);
      piece.box = QV_BOX(px + qx, py + qy, px + qx, py + qy);
    }
    list->box.x0 = std::min(list->box.x0, piece.box.x0);
    list->box.y0 = std::max(list->box.y0, piece.box.y0);
    list->box.x1 = std::max(list->box.x1, piece.box.x1);
    list->box.y1 = std::min(list->box.y1, piece.box.y1);
    list->pieces.push_back(std::move(piece));
    text->x += dx;
    text->y += dy;
    at += used;
  }
  ToUtf16(codePoints, &list->text);
  return 1;
}

int32_t PDFTextDecoder::EUCharacter(int32_t code, double fontSize, double* dx) {
  const int32_t raw = code & 0xffff;
  const int32_t swapped = ((raw & 0xff) << 8) | (raw >> 8);
  const int32_t gbk = EUCodeToGBK::Instance(PdfEncodingMutex())->Map(swapped);
  int32_t character = 0;
  if (gbk != 0) {
    int32_t chosen = FullWidthGBToAscii(gbk);
    if (chosen == 0) chosen = gbk >= 0x81 ? ((gbk & 0xff) << 8) | (gbk >> 8) : gbk;
    character = FromGBK(chosen);
  }
  if (dx != nullptr && std::fabs(*dx - fontSize) < 0.1 * fontSize) {
    *dx = 0.15 * fontSize + 0.5 * *dx;
  }
  return character;
}

void PDFTextDecoder::ToUtf16(const std::vector<int32_t>& codePoints, std::vector<uint32_t>* out) {
  // A code point no UTF-16 holds becomes U+FFFD; the rest of the run stays.
  std::vector<uint32_t>& text = *out;
  text.clear();
  for (int32_t c : codePoints) {
    if (c == 0) break;
    if (c < 0 || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) c = 0xfffd;
    if (c >= 0x10000) {
      text.push_back(static_cast<uint32_t>(0xd800 + ((c - 0x10000) >> 10)));
      text.push_back(static_cast<uint32_t>(0xdc00 + ((c - 0x10000) & 0x3ff)));
    } else {
      text.push_back(static_cast<uint32_t>(c));
    }
  }
  text.push_back(0);
}
