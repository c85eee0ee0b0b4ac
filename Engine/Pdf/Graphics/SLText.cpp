#include "Engine/Pdf/Header/SLText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontEngine.h"
#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Header/PDFUtil.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLContentStream.h"
#include "Engine/Pdf/Header/SLDisplayList.h"
#include "Engine/Pdf/Header/SLFont.h"
#include "Engine/Pdf/Header/SLPath.h"
#include "Engine/Pdf/Header/SLResourceCache.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

// Glyphs smaller than this (device width plus height) are drawn as a light
// block rather than rendered.
constexpr double kBlockGlyphSize = 4.0;

int32_t RoundHalfAway(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::min(std::max(v, -1e9), 1e9);
  return static_cast<int32_t>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

uint8_t ColorByte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<uint8_t>(RoundHalfAway(v * 255));
}

uint8_t AlphaByte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<uint8_t>(v * 255);
}

// Type 3 glyphs drawn from inside Type 3 glyphs on this thread: past the
// limit a glyph's procedure is not run.
constexpr int32_t kMaxType3Nesting = 8;
thread_local int32_t tlsType3Depth = 0;

class Type3Nesting {
 public:
  Type3Nesting() { ++tlsType3Depth; }
  ~Type3Nesting() { --tlsType3Depth; }
  bool Allowed() const { return tlsType3Depth <= kMaxType3Nesting; }
};

}  // namespace

SLText::~SLText() {
  delete clipPath_;
  if (glyphList_ != nullptr) {
    glyphList_->Clear();
    delete glyphList_;
  }
  if (font_ != nullptr) font_->Release();
}

void SLText::SetFont(SLFont* font) {
  if (font == font_) return;
  if (font != nullptr) font->Retain();
  if (font_ != nullptr) font_->Release();
  font_ = font;
  type3_ = font != nullptr && font->subtypeCode == SL_FONT_TYPE3;
}

SLGraphicsList* SLText::FindList(SLState*) { return glyphList_; }

void SLText::EnsureGlyphList(int32_t pageIndex) {
  if (glyphList_ == nullptr) glyphList_ = new SLGraphicsList(pageIndex);
}

void SLText::CopyFrom(SLText* previous) {
  if (previous == nullptr) return;
  predecessor_ = previous;
  textMatrix = previous->textMatrix;
  charSpacing = previous->charSpacing;
  wordSpacing = previous->wordSpacing;
  horizontalScaling = previous->horizontalScaling;
  leading = previous->leading;
  SetFont(previous->font_);
  fontSize = previous->fontSize;
  renderMode = previous->renderMode;
  rise = previous->rise;
  tx = previous->tx;
  ty = previous->ty;
  double x = 0, y = 0;
  previous->GetEndOrigin(&x, &y);
  SetOrigin(x, y);
  // Showing continues where the previous object ended, until a line
  // operator computes the origin again.
  originValid = false;
}

void SLText::GetEndOrigin(double* x, double* y) {
  if (type3_ || font_ == nullptr) {
    // Type 3 strings were shown when added: the origin is already past them.
    *x = originX_;
    *y = originY_;
    return;
  }
  const double keepX = originX_, keepY = originY_;
  RefreshOrigin();
  const int32_t writingMode = font_->GetWritingMode();
  for (const SLShowString& string : strings_) {
    const double scale = writingMode == 1 ? 1.0 : horizontalScaling;
    AdvanceAlongLine(writingMode, -string.adjustment / 1000.0 * fontSize * scale);
    const auto* bytes = reinterpret_cast<const uint8_t*>(string.bytes.data());
    int32_t left = static_cast<int32_t>(string.bytes.size());
    while (left > 0) {
      SLGlyphInfo glyph;
      const int32_t used = DecodeGlyph(nullptr, bytes, left, writingMode, &glyph);
      if (used <= 0) break;
      bytes += used;
      left -= used;
    }
  }
  *x = originX_;
  *y = originY_;
  originX_ = keepX;
  originY_ = keepY;
}

void SLText::AddString(const uint8_t* bytes, int32_t length, SLState* state, double adjustment) {
  if (bytes == nullptr || length <= 0) return;
  SLShowString string;
  string.adjustment = std::isfinite(adjustment) ? adjustment : 0;
  string.bytes.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  if (stringBytes_ + string.bytes.size() > kMaxTextBytes) return;
  stringBytes_ += string.bytes.size();
  if (type3_) {
    RunType3Glyphs(state, string);
    return;
  }
  strings_.push_back(std::move(string));
  boundsValid_ = false;
}

void SLText::UpdateOrigin(double* x, double* y, double px, double py) const {
  const SLMatrix& m = textMatrix;
  *x = m.e + m.a * px + m.c * py;
  *y = m.f + m.b * px + m.d * py;
}

void SLText::RefreshOrigin() {
  if (originValid) {
    UpdateOrigin(&originX_, &originY_, tx, ty);
  } else {
    originX_ = startX_;
    originY_ = startY_;
  }
}

void SLText::AdvanceAlongLine(int32_t writingMode, double distance) {
  if (writingMode == 1) {
    originX_ += distance * textMatrix.c;
    originY_ += distance * textMatrix.d;
  } else {
    originX_ += distance * textMatrix.a;
    originY_ += distance * textMatrix.b;
  }
}

void SLText::MapVector(double x, double y, double* ox, double* oy) const {
  *ox = textMatrix.a * x + textMatrix.c * y;
  *oy = textMatrix.b * x + textMatrix.d * y;
}

void SLText::GetCombinedMatrix(const SLState* state, double* a, double* b, double* c,
                               double* d) const {
  const SLMatrix& t = textMatrix;
  const SLMatrix& m = state->ctm;
  *a = t.a * m.a + t.b * m.c;
  *b = t.a * m.b + t.b * m.d;
  *c = t.c * m.a + t.d * m.c;
  *d = t.c * m.b + t.d * m.d;
}

double SLText::GetFontHeight(const SLState* state) const {
  const double s = fontSize;
  const SLMatrix& m = state->ctm;
  const double x = textMatrix.c * s * m.a + textMatrix.d * s * m.c;
  const double y = textMatrix.c * s * m.b + textMatrix.d * s * m.d;
  return std::sqrt(x * x + y * y);
}

int32_t SLText::DecodeGlyph(const SLState* state, const uint8_t* bytes, int32_t length,
                            int32_t writingMode, SLGlyphInfo* glyph) {
  if (font_ == nullptr) return -1;
  if (bytes == nullptr || length <= 0 || glyph == nullptr) return 0;
  double w0 = 0, w1y = 0, vx = 0, vy = 0;
  const char* name = nullptr;
  uint32_t glyphId = 0;
  int32_t used = font_->DecodeChar(bytes, length, &glyph->code, glyph->unicode, 8,
                                   &glyph->unicodeCount, &w0, &w1y, &vx, &vy, &name, &glyphId);
  // Every step consumes a byte at least, so a string always ends.
  used = std::min(std::max(used, 1), length);
  glyph->glyphName = name;
  glyph->glyphId = static_cast<int32_t>(glyphId);
  const bool vertical = writingMode == 1;
  double advance = (vertical ? w1y : w0) * fontSize + charSpacing;
  if (used == 1 && bytes[0] == 32) advance += wordSpacing;
  const SLMatrix& m = textMatrix;
  const double s = fontSize;
  double x = originX_ + rise * m.c - (s * vx * m.a + s * vy * m.c);
  double y = originY_ + rise * m.d - (s * vx * m.b + s * vy * m.d);
  if (!type3_ && state != nullptr) SLMatrix::TransformPoint(&state->ctm, x, y, &x, &y);
  glyph->x = x;
  glyph->y = y;
  const double h = vertical ? 0 : horizontalScaling * advance;
  const double w = vertical ? advance : 0;
  originX_ += h * m.a + w * m.c;
  originY_ += h * m.b + w * m.d;
  return used;
}

void SLText::FillGlyphStyle(const SLState* state, SLGlyphStyle* style) const {
  if (style == nullptr || state == nullptr) return;
  SLMatrix combined;
  GetCombinedMatrix(state, &combined.a, &combined.b, &combined.c, &combined.d);
  double xs = 1, rotation = 0, shear = 0, ys = 1, e = 0, f = 0;
  SLMatrix::Decompose(&combined, &xs, &rotation, &shear, &ys, &e, &f);
  const double sign = horizontalScaling < 0 ? -1 : 1;
  style->g[0] = static_cast<float>(xs * sign);
  style->g[1] = static_cast<float>(-rotation);
  style->g[2] = static_cast<float>(-shear);
  style->g[3] = static_cast<float>(-ys);
  if (fontSize < 0) {
    style->g[0] = -style->g[0];
    style->g[3] = static_cast<float>(ys);
  }
  style->horizontalSize = fontSize * horizontalScaling;
  style->verticalSize = fontSize;
  if (state->fillSpace != nullptr) {
    SLRGB rgb;
    state->fillSpace->GetRGB(state->fillColor, &rgb, false);
    style->rgb[0] = rgb.r;
    style->rgb[1] = rgb.g;
    style->rgb[2] = rgb.b;
  } else {
    style->rgb[0] = style->rgb[1] = style->rgb[2] = state->fillColor[0];
  }
  if (font_ != nullptr) {
    const wchar_t* name = font_->GetWideBaseName();
    if (name == nullptr) name = font_->GetWideFontKey();
    style->fontName = name != nullptr ? name : L"";
    if (font_->embeddedFile != nullptr && font_->embeddedFile->GetType() == OL_REF) {
      style->embedded = true;
      style->embeddedObject = static_cast<OLRef*>(font_->embeddedFile)->GetRefNum();
    } else if (font_->substituteFace != 0) {
      style->embedded = true;
      style->embeddedObject = -1;
    }
    style->face = font_->faceRecord;
    style->charset = font_->charset;
    style->fontStyle = static_cast<int32_t>(font_->style);
    style->writingMode = font_->GetWritingMode();
  }
}

namespace {

QV_FONT_SPEC SpecOf(const SLGlyphStyle& style, PDFParser* document) {
  QV_FONT_SPEC fontSpec = {};
  fontSpec.family = style.fontName.empty() ? nullptr : style.fontName.c_str();
  fontSpec.embedded = style.embedded ? 1 : 0;
  fontSpec.programHandle = document;
  fontSpec.programKey = style.embeddedObject;
  fontSpec.charset = style.charset;
  fontSpec.vertical = style.writingMode;
  fontSpec.style = style.embedded ? 0 : style.fontStyle & 3;
  for (int i = 0; i < 4; ++i) fontSpec.matrix[i] = style.g[i];
  fontSpec.sizeX = style.horizontalSize;
  fontSpec.sizeY = style.verticalSize;
  return fontSpec;
}

QV_GLYPH_REQUEST RequestOf(const SLGlyphInfo& glyph, double x, double y) {
  QV_GLYPH_REQUEST request = {};
  request.code = glyph.code;
  request.unicode = glyph.unicodeCount > 0 ? glyph.unicode[0] : 0;
  request.glyphHint = glyph.glyphId;
  request.glyphName = glyph.glyphName;
  request.originX = x;
  request.originY = y;
  return request;
}

}  // namespace

void SLText::Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
                  const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
                  SLState* state) {
  if (output == nullptr || state == nullptr || pageMatrix == nullptr) return;
  if (renderMode == 3 || font_ == nullptr || type3_) return;
  const bool clipping = renderMode > 3;
  if (clipping && clipPath_ == nullptr) {
    if (predecessor_ != nullptr && predecessor_->clipPath_ != nullptr) {
      clipPath_ = predecessor_->clipPath_;
      predecessor_->clipPath_ = nullptr;
    } else {
      clipPath_ = output->CreatePath(nullptr);
    }
  }
  QV_BOX clip;
  output->GetClipBounds(ctx, &clip);
  const double clipX0 = std::min(clip.x0, clip.x1), clipX1 = std::max(clip.x0, clip.x1);
  const double clipY0 = std::min(clip.y0, clip.y1), clipY1 = std::max(clip.y0, clip.y1);

  SLGlyphStyle style;
  FillGlyphStyle(state, &style);
  const uint8_t color[4] = {ColorByte(style.rgb[2]), ColorByte(style.rgb[1]),
                            ColorByte(style.rgb[0]), 0};
  double p1 = 1, p2 = 0, p3 = 0, p4 = 1, pe = 0, pf = 0;
  SLMatrix::Decompose(pageMatrix, &p1, &p2, &p3, &p4, &pe, &pf);
  style.g[0] = static_cast<float>(style.g[0] * p1);
  style.g[1] = static_cast<float>(style.g[1] + p2);
  style.g[2] = static_cast<float>(style.g[2] + p3);
  style.g[3] = static_cast<float>(style.g[3] * p4);
  RefreshOrigin();
  const bool outline = renderMode != 0 || (state->fillSpace != nullptr &&
                                           state->fillSpace->GetFamily() == SL_CS_PATTERN);
  const int32_t writingMode = font_->GetWritingMode();
  const double size =
      std::fabs(style.horizontalSize * style.g[0]) + std::fabs(style.verticalSize * style.g[3]);
  const int32_t antiAlias = SLAntiAliasOf(renderFlags);
  for (const SLShowString& string : strings_) {
    const double scale = writingMode == 1 ? 1.0 : horizontalScaling;
    AdvanceAlongLine(writingMode, -string.adjustment / 1000.0 * fontSize * scale);
    const auto* bytes = reinterpret_cast<const uint8_t*>(string.bytes.data());
    int32_t left = static_cast<int32_t>(string.bytes.size());
    while (left > 0) {
      SLGlyphInfo glyph;
      const int32_t used = DecodeGlyph(state, bytes, left, writingMode, &glyph);
      if (used <= 0) break;
      bytes += used;
      left -= used;
      double dx, dy;
      SLMatrix::TransformPoint(pageMatrix, glyph.x, glyph.y, &dx, &dy);
      // A glyph lies within its size of its origin, whatever its turn.
      if (!std::isfinite(dx) || !std::isfinite(dy) || dx + size < clipX0 || dx - size > clipX1 ||
          dy + size < clipY0 || dy - size > clipY1) {
        continue;
      }
      glyph.x = dx;
      glyph.y = dy;
      if (outline) {
        DrawGlyphOutline(output, ctx, pageMatrix, updateBox, glyph, style, antiAlias, renderFlags,
                         viewRotation, state);
      } else {
        DrawGlyphFill(output, ctx, glyph, style, state, color);
      }
    }
  }
  if (clipPath_ != nullptr && blockEnd_) {
    output->ClipPath(ctx, clipPath_, QV_CLIP_INTERSECT, QV_FILL_WINDING);
    delete clipPath_;
    clipPath_ = nullptr;
  }
}

void SLText::DrawGlyphFill(IQVOutputSystem* output, QvPaintContext ctx, const SLGlyphInfo& glyph,
                           const SLGlyphStyle& style, SLState* state, const uint8_t* color) {
  const double w = std::fabs(style.horizontalSize * style.g[0]);
  const double h = std::fabs(style.verticalSize * style.g[3]);
  const uint8_t alpha = AlphaByte(state->fillAlpha);
  if (w + h < kBlockGlyphSize) {
    // A light block where the glyph would be: a quarter of its box, in a
    // lightened colour.
    if (!(w >= 1 && h >= 1)) return;
    auto lighten = [](uint8_t c) { return static_cast<uint32_t>(c < 205 ? c + 50 : 255); };
    const uint32_t argb = static_cast<uint32_t>(alpha / 4) << 24 | lighten(color[2]) << 16 |
                          lighten(color[1]) << 8 | lighten(color[0]);
    IQVOutputPath* path = output->CreatePath(nullptr);
    if (path == nullptr) return;
    const double top = output->Reserved14() != 0 ? glyph.y - h : glyph.y;
    path->AddRect(glyph.x, top, w, h);
    IQVOutputBrush* brush = output->CreateSolidBrush(&argb);
    if (brush != nullptr) {
      ApplyBlendMode(state->blendMode, output);
      output->FillPath(ctx, brush, path, QV_FILL_WINDING, 0, 0, 0);
      ResetBlendMode(output);
      delete brush;
    }
    delete path;
    return;
  }
  IQVFontEngine* engine = font_->GetFontEngine();
  if (engine == nullptr) return;
  const QV_FONT_SPEC fontSpec = SpecOf(style, font_->GetDocument());
  const QV_GLYPH_REQUEST request = RequestOf(glyph, glyph.x, glyph.y);
  QV_GLYPH_MASK mask = {};
  double x = 0, y = 0;
  if (!engine->RenderGlyph(&fontSpec, &request, 0, &mask, &x, &y, 1)) return;
  if (mask.coverage != nullptr && mask.width > 0 && mask.height > 0) {
    const QVARGB argb{alpha, color[2], color[1], color[0]};
    ApplyBlendMode(state->blendMode, output);
    output->DrawGlyphMask(ctx, &mask, RoundHalfAway(x), RoundHalfAway(y), &argb);
    ResetBlendMode(output);
  }
  engine->FreeGlyphBuffers(&mask);
}

void SLText::DrawGlyphOutline(IQVOutputSystem* output, QvPaintContext ctx,
                              const SLMatrix* pageMatrix, const QV_BOX* updateBox,
                              const SLGlyphInfo& glyph, const SLGlyphStyle& style,
                              int32_t antiAlias, uint64_t renderFlags, double viewRotation,
                              SLState* state) {
  IQVFontEngine* engine = font_->GetFontEngine();
  if (engine == nullptr) return;
  SLMatrix device;
  SLMatrix::Multiply(&state->ctm, pageMatrix, &device);
  IQVOutputPath* path = output->CreatePath(nullptr);
  if (path == nullptr) return;
  const QV_FONT_SPEC fontSpec = SpecOf(style, font_->GetDocument());
  const QV_GLYPH_REQUEST request = RequestOf(glyph, glyph.x, glyph.y);
  const bool down = output->Reserved14() != 0;
  const QV_MATRIX place{
      1, 0, 0, down ? -1.0f : 1.0f, static_cast<float>(glyph.x), static_cast<float>(glyph.y)};
  if (!engine->AppendGlyphPath(&fontSpec, &request, path, &place)) {
    delete path;
    return;
  }
  path->Close();
  const int32_t mode = renderMode;
  if (mode == 0 || mode == 2 || mode == 4 || mode == 6) {
    if (state->fillSpace != nullptr && state->fillSpace->GetFamily() == SL_CS_PATTERN) {
      FillPathWithPattern(output, ctx, updateBox, path, QV_FILL_WINDING, pageMatrix, renderFlags,
                          viewRotation, state);
    } else {
      FillPathWithColor(output, ctx, path, QV_FILL_WINDING, antiAlias, state);
    }
  }
  if (mode == 1 || mode == 2 || mode == 5 || mode == 6) {
    StrokePathWithColor(output, ctx, path, &device, antiAlias, state);
  }
  if (mode >= 4 && clipPath_ != nullptr) clipPath_->AddPath(path);
  delete path;
}

void SLText::GetBounds(QV_BOX* out, SLState* state) {
  if (out == nullptr) return;
  if (boundsValid_) {
    *out = bounds_;
    return;
  }
  *out = QV_BOX();
  if (font_ == nullptr) return;
  const double keepX = originX_, keepY = originY_;
  RefreshOrigin();
  const int32_t writingMode = font_->GetWritingMode();
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  auto add = [&](double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (!any) {
      x0 = x1 = x;
      y0 = y1 = y;
      any = true;
    }
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  };
  for (const SLShowString& string : strings_) {
    const double scale = writingMode == 1 ? 1.0 : horizontalScaling;
    AdvanceAlongLine(writingMode, -string.adjustment / 1000.0 * fontSize * scale);
    const auto* bytes = reinterpret_cast<const uint8_t*>(string.bytes.data());
    int32_t left = static_cast<int32_t>(string.bytes.size());
    while (left > 0) {
      SLGlyphInfo glyph;
      const double startX = originX_, startY = originY_;
      const int32_t used = DecodeGlyph(nullptr, bytes, left, writingMode, &glyph);
      if (used <= 0) break;
      bytes += used;
      left -= used;
      // The glyph's cell in text space: from its origin to the next, a
      // fifth of the size below the baseline and the size above.
      double ux, uy;
      MapVector(0, fontSize, &ux, &uy);
      for (double k : {-0.2, 1.0}) {
        double px = startX + k * ux, py = startY + k * uy;
        double qx = originX_ + k * ux, qy = originY_ + k * uy;
        if (state != nullptr) {
          SLMatrix::TransformPoint(&state->ctm, px, py, &px, &py);
          SLMatrix::TransformPoint(&state->ctm, qx, qy, &qx, &qy);
        }
        add(px, py);
        add(qx, qy);
      }
    }
  }
  originX_ = keepX;
  originY_ = keepY;
  if (any) bounds_ = QV_BOX(x0, y1, x1, y0);
  boundsValid_ = any;
  *out = bounds_;
}

void SLText::RunType3Glyphs(SLState* state, const SLShowString& string) {
  if (!type3_ || font_ == nullptr || state == nullptr || glyphList_ == nullptr) return;
  auto* font = static_cast<PDFType3Font*>(font_);
  SLResources* textScope = GetResources();
  SLResourceCache* cache = textScope != nullptr ? textScope->GetDocumentCache() : nullptr;
  PDFParser* document = font_->GetDocument();
  const double* fm = font->fontMatrix;
  const SLMatrix fontMatrix{fm[0], fm[1], fm[2], fm[3], fm[4], fm[5]};
  // Glyph space to user space: the font matrix, the horizontal scaling and
  // the text matrix's linear part; the translation is each glyph's place.
  const SLMatrix scaling{horizontalScaling, 0, 0, 1, 0, 0};
  SLMatrix scaled, linear{textMatrix.a, textMatrix.b, textMatrix.c, textMatrix.d, 0, 0}, g;
  SLMatrix::Multiply(&fontMatrix, &scaling, &scaled);
  SLMatrix::Multiply(&scaled, &linear, &g);
  const double size = state->fontSize;
  const int32_t writingMode = font_->GetWritingMode();
  AdvanceAlongLine(writingMode, -string.adjustment / 1000.0 * size *
                                    (writingMode == 1 ? 1.0 : horizontalScaling));
  const auto* bytes = reinterpret_cast<const uint8_t*>(string.bytes.data());
  int32_t left = static_cast<int32_t>(string.bytes.size());
  OLDict* fontResources = font->GetResources();
  while (left > 0) {
    SLGlyphInfo glyph;
    const int32_t used = DecodeGlyph(nullptr, bytes, left, writingMode, &glyph);
    if (used <= 0) break;
    bytes += used;
    left -= used;
    if (glyphList_->GetCount() >= kMaxType3Entries) continue;
    OLObject* procedure = font->GetCharProc(glyph.code);
    if (procedure == nullptr || procedure->GetType() != OL_STREAM) continue;

    SLState glyphState(*state);
    glyphState.glyphProcedure = true;
    glyphState.Concat(g.a, g.b, g.c, g.d, glyph.x, glyph.y);
    glyphState.ctm.a *= size;
    glyphState.ctm.b *= size;
    glyphState.ctm.c *= size;
    glyphState.ctm.d *= size;

    std::vector<SLGraphicsEntry> placed;
    if (cache != nullptr && cache->GetGlyphEntries(font_, glyph.code, &placed, &glyphState)) {
      for (SLGraphicsEntry& entry : placed) {
        entry.kind = SL_ENTRY_NESTED;
        glyphList_->Add(entry);
      }
      continue;
    }
    SLState start;
    start.fillSpace = state->fillSpace;
    start.strokeSpace = state->strokeSpace;
    std::memcpy(start.fillColor, state->fillColor, sizeof start.fillColor);
    std::memcpy(start.strokeColor, state->strokeColor, sizeof start.strokeColor);
    start.fillAlpha = state->fillAlpha;
    start.strokeAlpha = state->strokeAlpha;
    SLResources scope(font_,
                      fontResources != nullptr
                          ? static_cast<OLObject*>(fontResources)
                          : (textScope != nullptr ? textScope->GetResources() : nullptr),
                      textScope, cache, 0);
    SLContentStream nested;
    {
      Type3Nesting nesting;
      if (!nesting.Allowed()) continue;
      nested.ParseSubStream(nullptr, glyphList_, document, procedure, &start, cache, &scope,
                            SL_PASS_DISPLAY, 0);
    }
    const bool uncoloured = nested.IsUncolouredGlyph();
    // Type 3 text inside the glyph draws through its own glyphs: they take
    // its place, in the glyph's space.
    std::vector<SLGraphicsEntry> entries;
    std::vector<SLState*> made;
    for (SLGraphicsEntry& entry : nested.GetCollected()) {
      if (entry.object == nullptr) continue;
      SLGraphicsList* inner = entry.object->GetType() == SL_TEXT &&
                                      static_cast<SLText*>(entry.object)->IsType3()
                                  ? entry.object->FindList(entry.state)
                                  : nullptr;
      if (inner == nullptr) {
        entries.push_back(entry);
        continue;
      }
      for (const SLGraphicsEntry& g : inner->Entries()) {
        if (g.object == nullptr) continue;
        SLGraphicsEntry flat = g;
        if (g.state != nullptr) {
          flat.state = new SLState(*g.state);
          made.push_back(flat.state);
        }
        entries.push_back(flat);
      }
    }
    for (SLGraphicsEntry& entry : entries) {
      // An uncoloured glyph strokes in the fill colour too.
      if (uncoloured && entry.state != nullptr) PaintStrokesInFill(entry.state);
      if (cache != nullptr) cache->AddGlyphEntry(font_, glyph.code, entry, &start, uncoloured);
      SLGraphicsEntry copy = entry;
      copy.kind = SL_ENTRY_NESTED;
      if (entry.state != nullptr) {
        copy.state = new SLState(*entry.state);
        SLMatrix::Multiply(&entry.state->ctm, &glyphState.ctm, &copy.state->ctm);
        copy.state->baseMatrix = glyphState.baseMatrix;
      }
      glyphList_->Add(copy);
    }
    for (SLState* state : made) delete state;
    for (SLGraphicsEntry& entry : nested.GetCollected()) {
      delete entry.state;
      entry.state = nullptr;
    }
    if (cache != nullptr && !cache->HasGlyphEntries(font_, glyph.code)) {
      cache->MarkGlyph(font_, glyph.code);
    }
  }
}
