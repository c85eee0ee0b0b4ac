#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Engine/Fonts/GlyphEngine/FontEngine.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"

namespace {

// Rasteriser load flags.
constexpr FT_Int32 kNoHinting = FT_LOAD_NO_HINTING;            // 2
constexpr FT_Int32 kNoBitmap = FT_LOAD_NO_BITMAP;              // 8
constexpr FT_Int32 kUnscaled = FT_LOAD_NO_SCALE | kNoBitmap;   // 9
constexpr FT_Int32 kAutoHint = FT_LOAD_FORCE_AUTOHINT;         // 0x20
constexpr FT_Int32 kMonochrome = FT_LOAD_MONOCHROME;           // 0x1000
constexpr FT_Int32 kMonoAutoHinted = kMonochrome | kAutoHint;  // 4128
// Requests at or above this pixel size skip the small-bitmap cache.
constexpr uint32_t kSmallBitmapLimit = 48;
// Bold is drawn by growing the outline this much, in 1/64 pixel.
constexpr FT_Pos kEmboldenStrength = 50;
// A shear of 0.15 in 16.16 fixed point for synthetic italics.
constexpr FT_Fixed kItalicShear = 9830;
constexpr double kAngleEpsilon = 1e-4;

bool Tiny(double v) { return v > -kAngleEpsilon && v < kAngleEpsilon; }

// 16.16 fixed point of a matrix entry. A degenerate text matrix can make its
// angles NaN or the inverse enormous; those must not reach an integer cast.
FT_Fixed ToFixed(double v) {
  constexpr double kLimit = 32767.0;
  if (std::isnan(v)) return 0;
  return static_cast<FT_Fixed>(std::clamp(v, -kLimit, kLimit) * 65536.0);
}

FT_Render_Mode RenderModeFor(FT_Int32 flags) {
  return flags == kMonoAutoHinted ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
}

uint8_t LevelFactor(int levels) {
  switch (levels) {
    case 2:
      return 255;
    case 4:
      return 85;
    case 16:
      return 17;
    default:
      return 1;
  }
}

// Releases the glyph copies an operation made unless they move into a mask.
struct GlyphCopies {
  FT_Glyph first = nullptr;
  FT_Glyph second = nullptr;
  ~GlyphCopies() {
    if (second && second != first) FT_Done_Glyph(second);
    if (first) FT_Done_Glyph(first);
  }
  void Release() { first = second = nullptr; }
};

// Walks an outline into IQVOutputPath calls.
struct PathSink {
  IQVOutputPath* path;
  // The start point only becomes current: the first AddLine or AddCubic of
  // the contour begins there.
  void Start(double, double) {
    path->Close();
    path->NewContour();
  }
  void Line(double x0, double y0, double x1, double y1) { path->AddLine(x0, y0, x1, y1); }
  void Cubic(double x0, double y0, double c1x, double c1y, double c2x, double c2y, double x,
             double y) {
    path->AddCubic(x0, y0, c1x, c1y, c2x, c2y, x, y);
  }
  void Finish() { path->Close(); }
};

// Walks an outline into malloc'ed QV_OUTLINE_NODE records.
struct NodeSink {
  QV_OUTLINE* outline;
  QV_OUTLINE_NODE** tail;
  bool failed = false;
  explicit NodeSink(QV_OUTLINE* o) : outline(o), tail(&o->first) {
    while (*tail) tail = &(*tail)->next;
  }
  void Add(int32_t kind, double x1, double y1, double x2, double y2, double x3, double y3) {
    auto* node = static_cast<QV_OUTLINE_NODE*>(std::calloc(1, sizeof(QV_OUTLINE_NODE)));
    if (!node) {
      failed = true;
      return;
    }
    *node = {x1, y1, x2, y2, x3, y3, kind, nullptr};
    *tail = node;
    tail = &node->next;
  }
  void Start(double x, double y) { Add(0, x, y, 0, 0, 0, 0); }
  void Line(double, double, double x1, double y1) { Add(1, x1, y1, 0, 0, 0, 0); }
  void Cubic(double, double, double c1x, double c1y, double c2x, double c2y, double x, double y) {
    Add(2, c1x, c1y, c2x, c2y, x, y);
  }
  void Finish() {}
};

template <typename Sink>
struct Walker {
  Sink* sink;
  const QV_MATRIX* m;
  double* curX;
  double* curY;

  void Map(const FT_Vector* p, double* x, double* y) const {
    double px = p->x / 64.0, py = p->y / 64.0;
    *x = m->a * px + m->c * py + m->e;
    *y = m->b * px + m->d * py + m->f;
  }

  static int MoveTo(const FT_Vector* to, void* user) {
    auto* w = static_cast<Walker*>(user);
    double x, y;
    w->Map(to, &x, &y);
    w->sink->Start(x, y);
    *w->curX = x;
    *w->curY = y;
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    auto* w = static_cast<Walker*>(user);
    double x, y;
    w->Map(to, &x, &y);
    w->sink->Line(*w->curX, *w->curY, x, y);
    *w->curX = x;
    *w->curY = y;
    return 0;
  }
  static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* w = static_cast<Walker*>(user);
    double qx, qy, x, y;
    w->Map(control, &qx, &qy);
    w->Map(to, &x, &y);
    double x0 = *w->curX, y0 = *w->curY;
    w->sink->Cubic(x0, y0, (x0 + 2 * qx) / 3, (y0 + 2 * qy) / 3, (x + 2 * qx) / 3, (y + 2 * qy) / 3,
                   x, y);
    *w->curX = x;
    *w->curY = y;
    return 0;
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* w = static_cast<Walker*>(user);
    double c1x, c1y, c2x, c2y, x, y;
    w->Map(c1, &c1x, &c1y);
    w->Map(c2, &c2x, &c2y);
    w->Map(to, &x, &y);
    w->sink->Cubic(*w->curX, *w->curY, c1x, c1y, c2x, c2y, x, y);
    *w->curX = x;
    *w->curY = y;
    return 0;
  }
};

template <typename Sink>
void Decompose(FT_Outline* outline, Sink* sink, const QV_MATRIX* matrix, double* curX,
               double* curY) {
  Walker<Sink> walker{sink, matrix, curX, curY};
  FT_Outline_Funcs funcs = {};
  funcs.move_to = &Walker<Sink>::MoveTo;
  funcs.line_to = &Walker<Sink>::LineTo;
  funcs.conic_to = &Walker<Sink>::ConicTo;
  funcs.cubic_to = &Walker<Sink>::CubicTo;
  FT_Outline_Decompose(outline, &funcs, &walker);
  sink->Finish();
}

}  // namespace

void FontEngine::SetPixelSize(const QV_FONT_SPEC& fontSpec) {
  double w = std::fabs(fontSpec.sizeX * fontSpec.matrix[0]);
  double h = std::fabs(fontSpec.sizeY * fontSpec.matrix[3]);
  // Sizes out of range of the integer type count as 0, like a failed size.
  auto clamp = [](double v) -> FT_UInt {
    if (!(v < 4294967296.0)) return 0;
    // v is not negative here, so the signed conversion (one instruction)
    // gives the same value as the unsigned one.
    return static_cast<FT_UInt>(static_cast<int64_t>(v) & 0xFFFF);
  };
  imageType_.width = clamp(w);
  imageType_.height = clamp(h);
}

FT_Matrix FontEngine::GlyphTransform(const QV_FONT_SPEC& fontSpec, bool signRule) const {
  double a = fontSpec.matrix[0], b = fontSpec.matrix[1], c = fontSpec.matrix[2],
         d = fontSpec.matrix[3];
  FT_Matrix m = {0x10000, 0, 0, 0x10000};
  if (!Tiny(b) || !Tiny(c) || (signRule && (a < 0 || d < 0))) {
    QV_MATRIX r, s, inverse;
    MakeAffineMatrix(&r, 1, b, 0, 1, 0, 0);
    MakeAffineMatrix(&s, 1, 0, c, 1, 0, 0);
    QV_MATRIX product = MultiplyAffineMatrix(&r, &s);
    if (!InvertAffineMatrix(&product, &inverse)) inverse = {1, 0, 0, 1, 0, 0};
    m.xx = ToFixed(inverse.a);
    m.xy = ToFixed(inverse.c);
    m.yx = ToFixed(inverse.b);
    m.yy = ToFixed(inverse.d);
    if (signRule && a < 0) m.xx = -m.xx;
    if (signRule && d < 0) m.yy = -m.yy;
  } else if (style_ == 2 || style_ == 3) {
    m.xy = kItalicShear;
  }
  return m;
}

bool FontEngine::Prepare(const QV_FONT_SPEC& fontSpec, const QV_GLYPH_REQUEST& request, Op op,
                         uint32_t* index, bool* fellBack) {
  style_ = fontSpec.style;
  if (!SelectionMatches(fontSpec) && !ApplySpec(fontSpec, request)) return false;
  bool vertical = (op == Op::kRender || op == Op::kPath) && selection_.vertical != 0;
  for (int pass = 0; pass < 3; ++pass) {
    if (op != Op::kBox) SetPixelSize(fontSpec);
    if (!SizeIsCurrent() && !ApplySize() && op != Op::kBox) return false;
    *index =
        GetGlyphIndex(static_cast<uint32_t>(request.code), static_cast<uint32_t>(request.unicode),
                      static_cast<uint32_t>(request.glyphHint), request.glyphName, vertical);
    if (*index != 0 || pass == 2 || !record_) break;
    if (pass == 0) {
      if (record_->kind != 1 && record_->kind != 3) break;
      *fellBack = true;
      if (!SwitchToFallback(FamilyCharset(fontSpec.family))) break;
    } else {
      // The charset's font lacks a CJK character too (a host may give a
      // Latin font for every charset): the installed CJK face has it.
      if (!IsCJKRequest(&request) || !SwitchToInstalledCjk(fontSpec.family)) break;
    }
  }
  return true;
}

void FontEngine::Reselect(const QV_FONT_SPEC& fontSpec, const QV_GLYPH_REQUEST& request) {
  // Selecting may open a font file, which the mask cap does not bound.
  GlyphAllocationUncapped open(&allocations_);
  SelectFont(fontSpec.family, fontSpec.embedded == 0 ? 1 : 0, fontSpec.programHandle,
             fontSpec.programKey, IsCJKRequest(&request));
  ApplySize();
}

bool FontEngine::RenderGlyph(const QV_FONT_SPEC* fontSpec, const QV_GLYPH_REQUEST* request,
                             int32_t mode, QV_GLYPH_MASK* mask, double* x, double* y,
                             uint8_t gray) {
  if (!mask || !x || !y || !fontSpec || !request) return false;
  std::lock_guard<std::mutex> hold(mutex_);
  return RenderLocked(*fontSpec, *request, mode, mask, x, y, gray);
}

bool FontEngine::RenderLocked(const QV_FONT_SPEC& fontSpec, const QV_GLYPH_REQUEST& request,
                              int32_t mode, QV_GLYPH_MASK* mask, double* x, double* y,
                              uint8_t gray) {
  if (request.code == 0x80 && request.unicode == 0x20AC) euro_ = true;
  uint32_t index = 0;
  bool fellBack = false;
  if (!Prepare(fontSpec, request, Op::kRender, &index, &fellBack) || !face_) return false;

  FT_Int32 flags = imageType_.flags;
  if (record_->trickyName) {
    if (mode == 0 || mode == 1) flags = kNoBitmap;
    if (mode == 2) flags = kMonochrome;
  } else {
    if (mode == 0) flags = kNoBitmap | kNoHinting;
    if (mode == 1) flags = kNoBitmap | kAutoHint;
    if (mode == 2) flags = kMonoAutoHinted;
  }
  if (imageType_.width <= 9 && imageType_.height <= 9 && !record_->usesBytecode) {
    flags |= kNoHinting;
  }
  imageType_.flags = flags;
  FT_Render_Mode renderMode = RenderModeFor(flags);

  bool direct = fontSpec.matrix[1] != 0 || fontSpec.matrix[2] != 0 || fontSpec.matrix[0] < 0 ||
                fontSpec.matrix[3] < 0 || fontSpec.style != 0;
  lastTransform_ = {0x10000, 0, 0, 0x10000};
  const bool large =
      imageType_.width >= kSmallBitmapLimit || imageType_.height >= kSmallBitmapLimit;
  // An upright glyph keeps its origin to a quarter pixel across, so that
  // text set at fractional places keeps its spacing; the mask then starts
  // on the whole pixel below the origin.
  double originX = request.originX;
  int32_t quarter = 0;
  if (!direct && std::isfinite(originX) && std::fabs(originX) < 1e9) {
    const double whole = std::floor(originX);
    quarter = static_cast<int32_t>(std::lround((originX - whole) * 4));
    originX = whole + quarter / 4;
    quarter %= 4;
  }
  GlyphMaskKey key;
  bool fromMono = false;  // the view was widened from 1-bit coverage
  if (!direct) {
    key.subpixel = static_cast<uint8_t>(quarter);
    key.face = record_;
    key.width = static_cast<int32_t>(imageType_.width);
    key.height = static_cast<int32_t>(imageType_.height);
    key.flags = flags;
    key.code = index;
    key.byIndex = true;
    const CachedGlyphMask* kept = masks_.Find(key);
    if (kept && kept->kind == KeptGlyph::kRefused) return false;
    if (kept && kept->kind == KeptGlyph::kMask) {
      lastPath_ = large || quarter != 0 ? RenderPath::kImageCache : RenderPath::kSmallBitmapCache;
      HandOut(*kept, originX, request.originY, gray, mask, x, y);
      if (fellBack) Reselect(fontSpec, request);
      return true;
    }
  }

  GlyphAllocationCap cap(&allocations_);

  GlyphCopies copies;
  // The bitmap to hand out, whether the engine owns its pixels (so levels may
  // be scaled in place) and where it sits.
  FT_Bitmap view = {};
  bool owned = false;
  FT_Int left = 0, top = 0;
  auto widenInto = [&](const FT_Bitmap& source) {
    if (FT_Bitmap_Convert(library_, &source, &conversion_, 1) != 0) return false;
    view = conversion_;
    owned = true;
    return true;
  };

  if (direct) {
    lastPath_ = RenderPath::kDirect;
    if (FT_Load_Glyph(face_, index, flags) != 0) return false;
    FT_GlyphSlot slot = face_->glyph;
    if ((fontSpec.style == 1 || fontSpec.style == 3) && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Outline_Embolden(&slot->outline, kEmboldenStrength);
    }
    if (FT_Get_Glyph(slot, &copies.first) != 0) return false;
    FT_Matrix m = GlyphTransform(fontSpec, true);
    lastTransform_ = m;
    if (copies.first->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Glyph_Transform(copies.first, &m, nullptr);
    }
    if (!GlyphMaskFits(copies.first)) return false;
    FT_Glyph bitmapGlyph = copies.first;
    if (bitmapGlyph->format != FT_GLYPH_FORMAT_BITMAP) {
      if (FT_Glyph_To_Bitmap(&bitmapGlyph, renderMode, nullptr, 0) != 0) return false;
      copies.second = bitmapGlyph;
    }
    auto* bg = reinterpret_cast<FT_BitmapGlyph>(bitmapGlyph);
    left = bg->left;
    top = bg->top;
    if (bg->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      view = bg->bitmap;
      owned = true;
    } else if (bg->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      view = bg->bitmap;
      if (gray && bg->bitmap.buffer && !widenInto(bg->bitmap)) return false;
    } else {
      return false;
    }
  } else if (large || quarter != 0) {
    // Moved glyphs are drawn from the outline: pre-rendered small bitmaps
    // sit on whole pixels.
    lastPath_ = RenderPath::kImageCache;
    FT_Glyph cached = nullptr;
    if (FTC_ImageCache_Lookup(imageCache_, &imageType_, index, &cached, nullptr) != 0) {
      return false;
    }
    if (!GlyphMaskFits(cached)) {
      masks_.Mark(key, KeptGlyph::kRefused);
      return false;
    }
    FT_Glyph bitmapGlyph = cached;
    if (cached->format == FT_GLYPH_FORMAT_OUTLINE) {
      const FT_Vector shift{static_cast<FT_Pos>(quarter) * 16, 0};  // 26.6 units
      if (FT_Glyph_To_Bitmap(&bitmapGlyph, renderMode, quarter != 0 ? &shift : nullptr, 0) != 0)
        return false;
      copies.second = bitmapGlyph;
    } else if (cached->format != FT_GLYPH_FORMAT_BITMAP) {
      return false;
    }
    auto* bg = reinterpret_cast<FT_BitmapGlyph>(bitmapGlyph);
    left = bg->left;
    top = bg->top;
    const FT_Bitmap& bm = bg->bitmap;
    bool empty = bm.width < 1 || bm.rows < 1;
    if (!empty && !bm.buffer) return false;
    switch (bm.pixel_mode) {
      case FT_PIXEL_MODE_GRAY:
        view = bm;
        owned = copies.second != nullptr;
        break;
      case FT_PIXEL_MODE_GRAY2:
      case FT_PIXEL_MODE_GRAY4:
        if (empty) {
          view = bm;
        } else if (!widenInto(bm)) {
          return false;
        }
        break;
      case FT_PIXEL_MODE_MONO:
        view = bm;
        if (gray && !empty && !widenInto(bm)) return false;
        fromMono = true;
        break;
      default:
        return false;
    }
  } else {
    lastPath_ = RenderPath::kSmallBitmapCache;
    FTC_SBit sbit = nullptr;
    if (FTC_SBitCache_Lookup(sbitCache_, &imageType_, index, &sbit, nullptr) != 0 || !sbit) {
      if (allocations_.refused) masks_.Mark(key, KeptGlyph::kRefused);
      return false;
    }
    left = sbit->left;
    top = sbit->top;
    view.width = sbit->width;
    view.rows = sbit->height;
    view.pitch = sbit->pitch;
    view.buffer = sbit->buffer;
    view.pixel_mode = sbit->format;
    bool empty = view.width < 1 || view.rows < 1;
    // An empty bitmap (a space) carries no pixels and still succeeds below.
    if (!empty && !view.buffer) return false;
    if (sbit->format == FT_PIXEL_MODE_GRAY) {
      view.num_grays = static_cast<unsigned short>(sbit->max_grays + 1);
    } else if (sbit->format == FT_PIXEL_MODE_MONO) {
      view.num_grays = 2;
      if (gray && !empty && !widenInto(view)) return false;
      fromMono = true;
    } else {
      return false;
    }
  }

  double px = originX + left;
  double py = request.originY - top;
  int64_t width = view.width;
  int64_t rows = view.rows;
  if (px + width < px) px += width;
  if (py + rows < py) py += rows;
  if (width < 1 || rows < 1) {  // copies are released on return
    if (!direct) masks_.Insert(key, nullptr, 0, 0, 0, 0, 0, false);
    if (fellBack) Reselect(fontSpec, request);
    return true;
  }

  *x = px;
  *y = py;
  if (view.pixel_mode == FT_PIXEL_MODE_GRAY) {
    if (view.num_grays <= 255) {
      uint8_t factor = LevelFactor(view.num_grays);
      if (factor != 1) {
        // The caches' pixels stay as they are: scale a copy.
        if (!owned) {
          if (FT_Bitmap_Copy(library_, &view, &conversion_) != 0) return false;
          view = conversion_;
        }
        for (int64_t r = 0; r < rows; ++r) {
          uint8_t* row = view.buffer + r * static_cast<int64_t>(view.pitch);
          for (int64_t c = 0; c < width; ++c) row[c] = static_cast<uint8_t>(row[c] * factor);
        }
      }
    }
    const CachedGlyphMask* kept =
        direct || view.pitch < 0
            ? nullptr
            : masks_.Insert(key, view.buffer, static_cast<int32_t>(width),
                            static_cast<int32_t>(rows), view.pitch, left, top, fromMono);
    if (kept) {
      HandOut(*kept, originX, request.originY, gray, mask, x, y);  // the copies are released on return
    } else {
      mask->width = width;
      mask->height = rows;
      mask->pitch = view.pitch;
      mask->coverage = view.buffer;
      mask->engineBuffer = copies.first;
      mask->engineExtra = copies.second;
      copies.Release();
    }
  }
  if (fellBack) Reselect(fontSpec, request);
  return true;
}

void FontEngine::HandOut(const CachedGlyphMask& kept, double originX, double originY, uint8_t gray,
                         QV_GLYPH_MASK* mask, double* x, double* y) {
  if (kept.width < 1 || kept.height < 1) return;  // nothing visible
  *x = originX + kept.left;
  *y = originY - kept.top;
  if (kept.mono && !gray) return;  // 1-bit coverage is not handed out
  mask->width = kept.width;
  mask->height = kept.height;
  mask->pitch = kept.width;
  mask->coverage = kept.coverage.data();
  mask->engineBuffer = nullptr;
  mask->engineExtra = nullptr;
}

bool FontEngine::RenderChar(uint32_t unicode, int32_t charset, const wchar_t* family,
                            uint32_t pixelSize, int32_t style, int32_t mode, QV_GLYPH_MASK* mask,
                            double* x, double* y, uint8_t gray) {
  if (!mask || !x || !y) return false;
  QV_FONT_SPEC fontSpec = {};
  fontSpec.family = family;
  fontSpec.embedded = 0;
  fontSpec.programHandle = nullptr;
  fontSpec.programKey = 0;
  fontSpec.charset = charset;
  fontSpec.vertical = 0;
  fontSpec.style = style;
  fontSpec.matrix[0] = 1;
  fontSpec.matrix[3] = 1;
  fontSpec.sizeX = pixelSize;
  fontSpec.sizeY = pixelSize;
  QV_GLYPH_REQUEST request = {};
  request.unicode = static_cast<int32_t>(unicode);
  return RenderGlyph(&fontSpec, &request, mode, mask, x, y, gray);
}

void FontEngine::FreeGlyphBuffers(QV_GLYPH_MASK* mask) {
  if (!mask) return;
  auto* first = static_cast<FT_Glyph>(mask->engineBuffer);
  auto* second = static_cast<FT_Glyph>(mask->engineExtra);
  if (first) FT_Done_Glyph(first);
  if (second && second != first) FT_Done_Glyph(second);
  mask->engineBuffer = nullptr;
  mask->engineExtra = nullptr;
}

template <typename Sink>
bool FontEngine::WalkOutline(const QV_FONT_SPEC& fontSpec, const QV_GLYPH_REQUEST& request,
                             const QV_MATRIX* pointMatrix, Sink& sink) {
  // Appending to a path mirrors by the signs of a and d and sets the point
  // matrix; the node list keeps the matrix the last path left.
  bool signRule = pointMatrix != nullptr;
  uint32_t index = 0;
  bool fellBack = false;
  Op op = pointMatrix ? Op::kPath : Op::kOutline;
  if (!Prepare(fontSpec, request, op, &index, &fellBack) || !face_) return false;
  imageType_.flags = static_cast<uint32_t>(request.unicode) >= 0x2E80 && record_->usesBytecode
                         ? kNoBitmap
                         : kNoBitmap | kNoHinting;
  GlyphCopies copies;
  FT_Glyph glyph = nullptr;
  if (Tiny(fontSpec.matrix[1]) && Tiny(fontSpec.matrix[2]) &&
      (fontSpec.style == 0 || fontSpec.style == 1)) {
    if (FTC_ImageCache_Lookup(imageCache_, &imageType_, index, &glyph, nullptr) != 0) {
      return false;
    }
  } else {
    if (FT_Load_Glyph(face_, index, imageType_.flags) != 0) return false;
    if (FT_Get_Glyph(face_->glyph, &copies.first) != 0) return false;
    FT_Matrix m = GlyphTransform(fontSpec, signRule);
    if (copies.first->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Glyph_Transform(copies.first, &m, nullptr);
    }
    glyph = copies.first;
  }
  if (pointMatrix) pointMatrix_ = *pointMatrix;
  if (glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    Decompose(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, &sink, &pointMatrix_, &currentX_,
              &currentY_);
  }
  if (fellBack) Reselect(fontSpec, request);
  return true;
}

bool FontEngine::AppendGlyphPath(const QV_FONT_SPEC* fontSpec, const QV_GLYPH_REQUEST* request,
                                 IQVOutputPath* path, const QV_MATRIX* matrix) {
  if (!fontSpec || !request || !path) return false;
  std::lock_guard<std::mutex> hold(mutex_);
  // A null matrix counts as the identity.
  QV_MATRIX given = matrix ? *matrix : QV_MATRIX{1, 0, 0, 1, 0, 0};
  PathSink sink{path};
  return WalkOutline(*fontSpec, *request, &given, sink);
}

bool FontEngine::GetGlyphOutline(const QV_FONT_SPEC* fontSpec, const QV_GLYPH_REQUEST* request,
                                 QV_OUTLINE* outline) {
  if (!fontSpec || !request || !outline) return false;
  std::lock_guard<std::mutex> hold(mutex_);
  NodeSink sink(outline);
  return WalkOutline(*fontSpec, *request, nullptr, sink);
}

int32_t FontEngine::GetGlyphBox(const QV_FONT_SPEC* fontSpec, const QV_GLYPH_REQUEST* request,
                                QV_BOX* box) {
  if (!box) return 0;
  *box = QV_BOX(0, -0.3, 1.0, 0.95);
  if (!fontSpec || !request) return 0;
  uint32_t index = 0;
  bool fellBack = false;
  if (!Prepare(*fontSpec, *request, Op::kBox, &index, &fellBack)) return 0;
  GlyphCopies copies;
  bool loaded = face_ && FT_Load_Glyph(face_, index, kUnscaled) == 0 &&
                FT_Get_Glyph(face_->glyph, &copies.first) == 0;
  double em = loaded && face_->units_per_EM ? face_->units_per_EM : 1000.0;
  if (fellBack) Reselect(*fontSpec, *request);
  if (!loaded || copies.first->format != FT_GLYPH_FORMAT_OUTLINE) return 0;
  FT_BBox cbox;
  FT_Outline_Get_CBox(&reinterpret_cast<FT_OutlineGlyph>(copies.first)->outline, &cbox);
  box->x0 = cbox.xMin / em;
  box->y0 = cbox.yMin / em;
  box->x1 = cbox.xMax / em;
  box->y1 = cbox.yMax / em;
  return 1;
}
