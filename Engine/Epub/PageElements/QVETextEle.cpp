#include "Engine/Epub/PageElements/Header/QVETextEle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/PageElements/SlabPool.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Lang/Header/CharClass.h"

namespace {

constexpr int32_t kNoOutputSystem = 2406;
constexpr int32_t kPaintFailed = 2407;
constexpr int32_t kNoFontEngine = 2408;

bool IsMissingRange(int32_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  return (u >= 0x4E00 && u <= 0x9FBB) || (u >= 0x3400 && u <= 0x4DB5) ||
         (u >= 0xF900 && u <= 0xFA2D) || (u >= 0xFA30 && u <= 0xFA6A) ||
         (u >= 0xFA70 && u <= 0xFAD9) || (u >= 0x20000 && u <= 0x2A6D6) ||
         (u >= 0x2F800 && u <= 0x2FA1D);
}

bool IsIdentity(const QVEPlacement& p) {
  return std::fabs(p.a - 1.0) <= kQVEPageTolerance && p.b > -kQVEPageTolerance &&
         p.b < kQVEPageTolerance && p.c > -kQVEPageTolerance && p.c < kQVEPageTolerance &&
         std::fabs(p.d - 1.0) <= kQVEPageTolerance;
}

// Pixel size of a glyph: the size truncated, 0 (not rendered) beyond the cap
// or for a size that is no number.
int32_t GlyphPixels(double size) {
  if (!(size >= 0) || size > kQVEMaxGlyphPixels) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(size));
}

// Painting begun on the options' bitmap when the caller gave no surface.
class OwnPainting {
 public:
  OwnPainting(IQVOutputSystem*& output, QvPaintContext& ctx, const QVE_RENDER_OPTION* option) {
    if (output && ctx) return;
    own_ = CreateOutputSystem(0);
    if (!own_) {
      code_ = kNoOutputSystem;
      return;
    }
    if (option) own_->SetGamma(option->gamma);
    double dpiX = 0, dpiY = 0;
    ctx_ = option ? own_->BeginPaint(option->paintKind, option->bitmap, &dpiX, &dpiY) : nullptr;
    if (!ctx_) {
      own_->EndPaint(nullptr);
      code_ = kPaintFailed;
      return;
    }
    output = own_;
    ctx = ctx_;
  }
  ~OwnPainting() {
    if (!own_) return;
    if (ctx_) own_->EndPaint(ctx_);
    delete own_;
  }
  int32_t Code() const { return code_; }

 private:
  IQVOutputSystem* own_ = nullptr;
  QvPaintContext ctx_ = nullptr;
  int32_t code_ = 0;
};

int32_t ShapeMark(int32_t fill, int32_t shape) {
  static const int32_t kFilled[4] = {0x2022, 0x25CF, 0x25C9, 0x25B2};
  static const int32_t kOpen[4] = {0x25E6, 0x25CB, 0x25CE, 0x25B3};
  if (shape < 0 || shape > 3) return 0;
  if (fill == 0) return kFilled[shape];
  if (fill == 1) return kOpen[shape];
  return 0;
}

}  // namespace

namespace {

// Freed text elements of this thread, at most kKeptTextElements (a few
// pages' worth), for the next page. Plain data, so that it may be reached
// while the thread ends; the keeper gives the blocks back when it does.
// The blocks come from slabs shared by all threads, taken kTakenAtOnce at a
// time; past the limit half the kept ones go back.
constexpr size_t kKeptTextElements = 8192;
constexpr size_t kTakenAtOnce = 256;
struct TextElementStore {
  void* blocks[kKeptTextElements];
  size_t count;
  bool closed;
};
thread_local TextElementStore tStore;

QVESlabPool& TextElementSlabs() {
  static QVESlabPool* pool = new QVESlabPool(sizeof(QVETextEle), kTakenAtOnce);
  return *pool;
}

struct TextElementStoreKeeper {
  int armed = 0;
  ~TextElementStoreKeeper() {
    tStore.closed = true;
    TextElementSlabs().Give(tStore.blocks, tStore.count);
    tStore.count = 0;
  }
};
thread_local TextElementStoreKeeper tKeeper;

// The sanitizers keep every block their own, so a use after free is found.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPooledTextElements = false;
#else
constexpr bool kPooledTextElements = true;
#endif

}  // namespace

void* QVETextEle::operator new(size_t size) {
  if (!kPooledTextElements || size != sizeof(QVETextEle)) return ::operator new(size);
  if (tStore.count > 0) return tStore.blocks[--tStore.count];
  if (tStore.closed) {
    void* block = nullptr;
    TextElementSlabs().Take(&block, 1);
    return block;
  }
  // The keeper is made with the first blocks taken, so they go back when
  // the thread ends.
  tKeeper.armed = 1;
  tStore.count = TextElementSlabs().Take(tStore.blocks, kTakenAtOnce);
  return tStore.blocks[--tStore.count];
}

void QVETextEle::operator delete(void* p, size_t size) {
  if (!p) return;
  if (!kPooledTextElements || size != sizeof(QVETextEle)) {
    ::operator delete(p);
    return;
  }
  if (tStore.closed) {
    TextElementSlabs().Give(&p, 1);
    return;
  }
  tKeeper.armed = 1;
  if (tStore.count == kKeptTextElements) {
    constexpr size_t kHalf = kKeptTextElements / 2;
    TextElementSlabs().Give(tStore.blocks + kHalf, kHalf);
    tStore.count = kHalf;
  }
  tStore.blocks[tStore.count++] = p;
}

QVETextEle::QVETextEle(const QV_BOX& box, const QVEPlacement& placement,
                       const QV_FLOWPOSITION& position, int32_t character, int32_t glyphIndex,
                       const UnicodeString& family, int32_t styleFlags, double fontSize,
                       const QVARGB& color, uint8_t linkFlag)
    : QVETextEle(box, placement, position, character, glyphIndex,
                 family.GetLength() == 0 ? QVEFamilyName() : std::make_shared<const UnicodeString>(family),
                 styleFlags, fontSize, color, linkFlag) {}

QVETextEle::QVETextEle(const QV_BOX& box, const QVEPlacement& placement,
                       const QV_FLOWPOSITION& position, int32_t character, int32_t glyphIndex,
                       QVEFamilyName family, int32_t styleFlags, double fontSize,
                       const QVARGB& color, uint8_t linkFlag)
    : QVEPageAtomElement(QVE_ELE_TEXT, placement, position, character, linkFlag, box),
      family_(std::move(family)),
      fontSize_(fontSize),
      styleFlags_(styleFlags),
      color_(color),
      glyphIndex_(glyphIndex) {}

const UnicodeString& QVETextEle::GetFontFamily() const {
  static const UnicodeString kNone;
  return family_ ? *family_ : kNone;
}

QVARGB QVETextEle::ModeColor(const QVARGB& color, const QVE_RENDER_OPTION* option) {
  if (!option) return color;
  switch (option->colorMode) {
    case 3:
      return QVEColor::InvertWithAlpha(color, option->firstOpacity);
    case 2:
      return QVEColor::ApplyOpacity(option->fixedColor, option->secondOpacity);
    case 1:
      return QVEColor::InvertAndModulate(color, option->nightColor);
    default:
      return QVEColor::ApplyOpacity(color, option->secondOpacity);
  }
}

void QVETextEle::SetGlyphRun(const LG_GLYPHPOS* glyphs, int32_t count) {
  run_ = std::make_unique<std::vector<LG_GLYPHPOS>>();
  if (glyphs && count > 0) run_->assign(glyphs, glyphs + count);
}

void QVETextEle::SetShadow(const QVETextShadow& shadow) {
  shadow_ = std::make_unique<QVETextShadow>(shadow);
}

void QVETextEle::SetEmphasis(const QVETextEmphasis& emphasis, const QVARGB& color) {
  emphasis_ = emphasis;
  emphasisColor_ = color;
}

int32_t QVETextEle::Render(IQVOutputSystem* output, QvPaintContext ctx,
                           const QVE_RENDER_OPTION* option, int32_t pass) {
  if (pass != renderPass_) return 0;
  return DrawGlyph(output, ctx, option, placement_, false);
}

int32_t QVETextEle::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                 const QVE_RENDER_OPTION* option, int32_t pass,
                                 const QV_BOX& rect) {
  if (pass != renderPass_ || !QVEBoxesTouch(box_, rect)) return 0;
  QVEPlacement moved = placement_;
  moved.x -= static_cast<float>(rect.x0);
  moved.y -= static_cast<float>(rect.y0);
  return DrawGlyph(output, ctx, option, moved, false);
}

int32_t QVETextEle::RenderShadow(IQVOutputSystem* output, QvPaintContext ctx,
                                 const QVE_RENDER_OPTION* option) {
  if (!shadow_) return 1;
  return DrawGlyph(output, ctx, option, placement_, true);
}

int32_t QVETextEle::RenderShadowInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                       const QVE_RENDER_OPTION* option, const QV_BOX& rect) {
  if (!shadow_) return 1;
  const QV_BOX moved(box_.x0 + shadow_->offsetX, box_.y0 + shadow_->offsetY,
                     box_.x1 + shadow_->offsetX, box_.y1 + shadow_->offsetY);
  if (!QVEBoxesTouch(moved, rect)) return 0;
  QVEPlacement placement = placement_;
  placement.x -= static_cast<float>(rect.x0);
  placement.y -= static_cast<float>(rect.y0);
  return DrawGlyph(output, ctx, option, placement, true);
}

int32_t QVETextEle::DrawGlyph(IQVOutputSystem* output, QvPaintContext ctx,
                              const QVE_RENDER_OPTION* option, const QVEPlacement& placement,
                              bool shadow) {
  if (!visible_) return 0;
  const QV_GLYPH_TRANSFORM transform = {placement.a, placement.b, placement.c, placement.d};
  const QV_GLYPH_TRANSFORM* turn = IsIdentity(placement) ? nullptr : &transform;
  OwnPainting painting(output, ctx, option);
  if (painting.Code() != 0) return painting.Code();
  if (!fontEngine_) fontEngine_ = QVEFontEngine::Get();
  IQVFontEngineLite* engine = fontEngine_;
  if (!engine) return kNoFontEngine;

  if (run_) {
    const int32_t pixels = GlyphPixels(fontSize_);
    const int32_t mode = option ? option->glyphMode : 0;
    bool drawn = pixels > 0;
    if (shadow) {
      if (shadow_ && drawn) {
        QVEPlacement moved = placement;
        moved.x += static_cast<float>(shadow_->offsetX);
        moved.y += static_cast<float>(shadow_->offsetY);
        DrawRun(output, ctx, engine, moved, pixels, mode, ModeColor(shadow_->color, option),
                shadow_.get(), 1.0);
      }
      renderResult_ = 0;
      return 0;
    }
    if (drawn) {
      drawn = DrawRun(output, ctx, engine, placement, pixels, mode, ModeColor(color_, option),
                      nullptr, 1.0);
    }
    lastGlyph_ = drawn ? 1 : 0;
    DrawEmphasis(output, ctx, option, engine, placement);
    renderResult_ = 0;
    return 0;
  }

  const bool big5 = QVE_GetGBToBig5Flag();
  wchar_t drawn = static_cast<wchar_t>(value_);
  if (big5 && IsCJKIdeograph(drawn)) {
    wchar_t traditional = 0;
    if (SimplifiedToTraditional(drawn, &traditional)) drawn = traditional;
  }
  const int32_t pixels = GlyphPixels(fontSize_);
  const int32_t mode = option ? option->glyphMode : 0;
  QV_GLYPH_MASK mask = {};
  double dx = 0, dy = 0;
  bool rendered = false;
  if (pixels > 0) {
    if (glyphIndex_ != 0) {
      rendered = engine->RenderGlyphOutline(static_cast<uint32_t>(glyphIndex_),
                                            GetFontFamily().GetBuffer(), pixels, styleFlags_, mode, &mask,
                                            &dx, &dy, true, turn);
    } else {
      rendered = engine->RenderGlyph(static_cast<uint32_t>(drawn), GetFontFamily().GetBuffer(), pixels,
                                     styleFlags_, mode, &mask, &dx, &dy, true, turn);
      if (!rendered && big5) {
        mask = {};
        dx = dy = 0;
        rendered = engine->RenderGlyph(static_cast<uint32_t>(drawn),
                                       QVEFontEngine::GetBackupFontName(), pixels, styleFlags_,
                                       mode, &mask, &dx, &dy, true, turn);
      }
    }
  }
  if (!shadow) lastGlyph_ = rendered ? 1 : 0;
  const uint64_t missing = !rendered && IsMissingRange(value_) ? kQVERenderMissingCJK : 0;
  const int32_t x = static_cast<int32_t>(placement.x + dx);
  const int32_t y = static_cast<int32_t>(placement.y + dy);

  if (shadow) {
    if (rendered && shadow_ && mask.coverage) {
      const QVARGB color = ModeColor(shadow_->color, option);
      output->DrawGlyphMaskBold(ctx, &mask, x + static_cast<int32_t>(shadow_->offsetX),
                                y + static_cast<int32_t>(shadow_->offsetY), &color, shadow_->blur);
    }
    if (rendered) engine->FreeGlyph(&mask);
    renderResult_ = missing;
    return 0;
  }
  if (rendered) {
    if (mask.coverage) {
      const QVARGB color = ModeColor(color_, option);
      output->DrawGlyphMask(ctx, &mask, x, y, &color);
    }
    if (box_.x0 == box_.x1) box_.x1 = box_.x0 + static_cast<double>(mask.width);
  }
  if (rendered) engine->FreeGlyph(&mask);
  DrawEmphasis(output, ctx, option, engine, placement);
  renderResult_ = missing;
  return 0;
}

bool QVETextEle::DrawRun(IQVOutputSystem* output, QvPaintContext ctx, IQVFontEngineLite* engine,
                         const QVEPlacement& placement, int32_t pixels, int32_t mode,
                         const QVARGB& color, const QVETextShadow* shadow, double scale) {
  const std::vector<LG_GLYPHPOS>& run = *run_;
  if (run.size() == 1 && run[0].glyph == 0) {
    DrawMissingBox(output, ctx, placement, color, scale);
    return true;
  }
  const QV_GLYPH_TRANSFORM transform = {placement.a, placement.b, placement.c, placement.d};
  const bool identity = IsIdentity(placement);
  bool all = true;
  for (const LG_GLYPHPOS& g : run) {
    // A glyph the font lacks inside a shaped cluster draws nothing.
    if (g.glyph == 0) continue;
    QV_GLYPH_MASK mask = {};
    double dx = 0, dy = 0;
    if (!engine->RenderGlyphOutline(g.glyph, GetFontFamily().GetBuffer(), pixels, styleFlags_, mode, &mask,
                                    &dx, &dy, true, identity ? nullptr : &transform)) {
      all = false;
      continue;
    }
    // The offset turns with the glyph: rotation b, shear c.
    double ox = g.x * scale, oy = g.y * scale;
    if (!identity) {
      const double cb = std::cos(placement.b), sb = std::sin(placement.b);
      const double rx = ox + oy * std::tan(placement.c);
      ox = rx * cb - oy * sb;
      oy = rx * sb + oy * cb;
      if (placement.a < 0) ox = -ox;
      if (placement.d < 0) oy = -oy;
    }
    if (mask.coverage) {
      const int32_t x = static_cast<int32_t>(placement.x + ox + dx);
      const int32_t y = static_cast<int32_t>(placement.y + oy + dy);
      if (shadow) {
        output->DrawGlyphMaskBold(ctx, &mask, x, y, &color, shadow->blur);
      } else {
        output->DrawGlyphMask(ctx, &mask, x, y, &color);
      }
    }
    engine->FreeGlyph(&mask);
  }
  return all;
}

void QVETextEle::DrawMissingBox(IQVOutputSystem* output, QvPaintContext ctx,
                                const QVEPlacement& placement, const QVARGB& color, double scale) {
  // A hollow box over the character's room, from the baseline up to about
  // the height of capitals: what a font's missing-glyph shape shows.
  const double width = std::fabs(box_.x1 - box_.x0) * scale;
  const double size = fontSize_ * scale;
  const int32_t w = static_cast<int32_t>(width * 0.8);
  const int32_t h = static_cast<int32_t>(size * 0.7);
  if (w < 3 || h < 3 || w > static_cast<int32_t>(kQVEMaxGlyphPixels) ||
      h > static_cast<int32_t>(kQVEMaxGlyphPixels)) {
    return;
  }
  const int32_t stroke = std::max(1, static_cast<int32_t>(size / 16));
  std::vector<uint8_t> coverage(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (x < stroke || y < stroke || x >= w - stroke || y >= h - stroke) {
        coverage[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 255;
      }
    }
  }
  QV_GLYPH_MASK mask = {};
  mask.coverage = coverage.data();
  mask.width = w;
  mask.height = h;
  mask.pitch = w;
  output->DrawGlyphMask(ctx, &mask, static_cast<int32_t>(placement.x + width * 0.1),
                        static_cast<int32_t>(placement.y) - h, &color);
}

void QVETextEle::DrawEmphasis(IQVOutputSystem* output, QvPaintContext ctx,
                              const QVE_RENDER_OPTION* option, IQVFontEngineLite* engine,
                              const QVEPlacement& placement) {
  int32_t mark = 0;
  if (emphasis_.kind == 2) {
    mark = emphasis_.character;
  } else if (emphasis_.kind == 1) {
    if (emphasis_.fill == -1 && emphasis_.shape == -1) return;
    if (emphasis_.fill == -1) emphasis_.fill = 0;
    if (emphasis_.shape == -1) emphasis_.shape = writingMode_[0] == 1 ? 0 : 1;
    mark = ShapeMark(emphasis_.fill, emphasis_.shape);
  }
  if (mark == 0) return;
  const wchar_t* symbol = QVEFontEngine::GetSymbolFontName();
  if (!symbol) return;
  const int32_t pixels = GlyphPixels(fontSize_ * 0.6);
  if (pixels <= 0) return;
  QV_GLYPH_MASK mask = {};
  double mx = 0, my = 0;
  const bool rendered =
      engine->RenderGlyph(static_cast<uint32_t>(mark), symbol, pixels, styleFlags_,
                          option ? option->glyphMode : 0, &mask, &mx, &my, true, nullptr);
  if (rendered && mask.coverage) {
    const double tx = placement.x - placement_.x;
    const double ty = placement.y - placement_.y;
    const double w = static_cast<double>(mask.width);
    const double h = static_cast<double>(mask.height);
    double x, y;
    if (writingMode_[0] == 1) {
      x = box_.x0 + tx - w;
      y = box_.y0 + ty + (std::fabs(box_.y1 - box_.y0) - h) * 0.5;
    } else {
      // Over the character, where text-emphasis-position puts it by default.
      x = box_.x0 + tx + (std::fabs(box_.x1 - box_.x0) - w) * 0.5;
      y = box_.y0 + ty - h;
    }
    const QVARGB color = ModeColor(emphasisColor_, option);
    output->DrawGlyphMask(ctx, &mask, static_cast<int32_t>(x), static_cast<int32_t>(y), &color);
  }
  engine->FreeGlyph(&mask);
}

void QVETextEle::RenderScaled(IQVOutputSystem* output, QvPaintContext ctx, double scale,
                              float offsetX, float offsetY) {
  if (!output || !ctx) return;
  if (!fontEngine_) fontEngine_ = QVEFontEngine::Get();
  if (!fontEngine_) return;
  const int32_t pixels = GlyphPixels(fontSize_ * scale);
  if (pixels <= 0) return;
  if (run_) {
    QVEPlacement at = placement_;
    at.x = static_cast<float>((placement_.x + offsetX) * scale);
    at.y = static_cast<float>((placement_.y + offsetY) * scale);
    DrawRun(output, ctx, fontEngine_, at, pixels, 0, color_, nullptr, scale);
    return;
  }
  const QV_GLYPH_TRANSFORM transform = {placement_.a, placement_.b, placement_.c, placement_.d};
  const QV_GLYPH_TRANSFORM* turn = IsIdentity(placement_) ? nullptr : &transform;
  QV_GLYPH_MASK mask = {};
  double dx = 0, dy = 0;
  const bool rendered =
      glyphIndex_ != 0
          ? fontEngine_->RenderGlyphOutline(static_cast<uint32_t>(glyphIndex_),
                                            GetFontFamily().GetBuffer(), pixels, styleFlags_, 0, &mask,
                                            &dx, &dy, true, turn)
          : fontEngine_->RenderGlyph(static_cast<uint32_t>(value_), GetFontFamily().GetBuffer(), pixels,
                                     styleFlags_, 0, &mask, &dx, &dy, true, turn);
  if (!rendered) return;
  if (mask.coverage) {
    const int32_t x = static_cast<int32_t>(dx + (placement_.x + offsetX) * scale);
    const int32_t y = static_cast<int32_t>(dy + (placement_.y + offsetY) * scale);
    output->DrawGlyphMask(ctx, &mask, x, y, &color_);
  }
  fontEngine_->FreeGlyph(&mask);
}

void QVETextEle::GetTextInfo(QVE_TEXT_INFO* out) const {
  if (!out) return;
  out->position = position_;
  out->originX = placement_.x;
  out->originY = placement_.y;
  out->character = value_;
  out->fontFamily = QVEUtil::ToWideCString(GetFontFamily());
  out->fontSize = static_cast<float>(fontSize_);
  out->styleFlags = styleFlags_;
  out->color = color_;
  out->linkFlag = styleByte_;
}

void QVETextEle::FreeTextInfo(QVE_TEXT_INFO* info) {
  if (!info) return;
  std::free(info->fontFamily);
  *info = QVE_TEXT_INFO{};
  info->color = {0, 0, 0, 0};
}
