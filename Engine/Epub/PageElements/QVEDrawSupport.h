#pragma once
// Shared by the drawing elements of this module: painting begun on the
// options' bitmap when the caller gave no surface, colour modes, pens.
#include <cstdint>
#include <vector>

#include "Engine/Epub/Base/Header/QVEPath.h"
#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Header/QVEPageQueryRecords.h"
#include "Engine/Epub/Header/QVEPageRecords.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

namespace qvedraw {

constexpr int32_t kNoPainter = 2403;
constexpr int32_t kNoOutputSystem = 2406;
constexpr int32_t kPaintFailed = 2407;
constexpr int32_t kCannotOpen = 2409;
constexpr int32_t kCannotDecode = 2410;
constexpr int32_t kEmptyOutline = 2413;

// Begins painting of its own when output or ctx is null and ends it when
// it goes out of scope; Code() is 2406 or 2407 when that failed.
class OwnPainting {
 public:
  OwnPainting(IQVOutputSystem*& output, QvPaintContext& ctx, const QVE_RENDER_OPTION* option) {
    if (output && ctx) return;
    own_ = CreateOutputSystem(0);
    if (!own_) {
      code_ = kNoOutputSystem;
      return;
    }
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
  OwnPainting(const OwnPainting&) = delete;
  OwnPainting& operator=(const OwnPainting&) = delete;
  int32_t Code() const { return code_; }

 private:
  IQVOutputSystem* own_ = nullptr;
  QvPaintContext ctx_ = nullptr;
  int32_t code_ = 0;
};

// Night inverts and tints, deep theme inverts with the first opacity; the
// other modes keep the colour.
inline QVARGB VectorColor(const QVARGB& c, const QVE_RENDER_OPTION* option) {
  if (!option) return c;
  if (option->colorMode == 1) return QVEColor::InvertAndModulate(c, option->nightColor);
  if (option->colorMode == 3) return QVEColor::InvertWithAlpha(c, option->firstOpacity);
  return c;
}

inline uint32_t Pack(const QVARGB& c) {
  return (static_cast<uint32_t>(c.alpha & 0xFF) << 24) |
         (static_cast<uint32_t>(c.red & 0xFF) << 16) |
         (static_cast<uint32_t>(c.green & 0xFF) << 8) | static_cast<uint32_t>(c.blue & 0xFF);
}

// Dotted sides dash by one width, dashed ones by three.
inline void SetDashes(IQVOutputPen* pen, int32_t style, double width) {
  if (style != 2 && style != 3) return;
  const double k = style == 2 ? 1.0 : 3.0;
  const double lengths[2] = {k * width, k * width};
  pen->SetLineStyle(3);
  pen->SetDashPattern(lengths, 2, 0);
}

template <typename T>
struct Owned {
  T* p = nullptr;
  explicit Owned(T* v) : p(v) {}
  ~Owned() { delete p; }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  T* get() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

inline void MoveBox(QV_BOX* b, double dx, double dy) {
  b->x0 += dx;
  b->x1 += dx;
  b->y0 += dy;
  b->y1 += dy;
}

// A stream from the opener (the caller's) or null.
inline IQvStream* OpenThrough(const QVEResourceOpenFunction& opener, const UnicodeString& path) {
  IQvStream* s = nullptr;
  if (!opener || path.GetLength() == 0 || opener(path, &s) != 0 || !s) {
    delete s;
    return nullptr;
  }
  return s;
}

// A picture's bytes: a new stream through the opener when there is a path
// (owned is then set), else the stream shared by every element showing the
// picture, started again from its first byte.
inline IQvStream* OpenPicture(const QVEResourceOpenFunction& opener, const UnicodeString& path,
                              IQvStream* shared, bool* owned) {
  *owned = false;
  if (path.GetLength() != 0) {
    IQvStream* s = OpenThrough(opener, path);
    *owned = s != nullptr;
    return s;
  }
  if (!shared) return nullptr;
  if (shared->GetState() == QV_STATE_READY) shared->Open(QV_STATE_READ);
  shared->Seek(0, 0);
  return shared;
}

// A picture decoded ratio times its size is drawn at the same place: the
// origin grows by the ratio, the placement shrinks by it.
inline void ScaleBack(double ratio, QV_POS* origin, QVEPlacement* p) {
  if (ratio <= 0) return;
  origin->x *= ratio;
  origin->y *= ratio;
  const float r = static_cast<float>(ratio);
  p->a /= r;
  p->b /= r;
  p->c /= r;
  p->d /= r;
}

}  // namespace qvedraw
