#include "Engine/Epub/PageElements/Header/QVEBGImageEle.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <memory>
#include <utility>

#include "Engine/Epub/PageElements/QVEDrawSupport.h"
#include "Engine/Output/Header/QvOutputImageIO.h"

using qvedraw::Owned;

namespace {
constexpr double kDpi = 96.0;
// A tiled background never draws more tiles than this.
constexpr double kMaxTiles = 1000000.0;
// A count of whole tiles needed from the origin to an edge; never below 0.
double Steps(double distance, double tile) {
  const double k = std::ceil(distance / tile);
  return k > 0 ? k : 0;
}
bool Usable(double v) { return v > 0 && std::isfinite(v); }
}  // namespace

QVEBGImageEle::QVEBGImageEle(const QV_BOX& box, QVEResourceOpenFunction opener,
                             const UnicodeString& source, int32_t repeat,
                             const QVEBGLength& positionX, const QVEBGLength& positionY,
                             int32_t sizeKind, const QVEBGLength& width,
                             const QVEBGLength& height, const QVECornerRadii& radii, double scale,
                             double fontSize, const QV_BOX& intrinsic)
    : QVEPageAtomElement(QVE_ELE_BGIMAGE, QVEPlacement(), QV_FLOWPOSITION{}, 0, 0, box),
      opener_(std::move(opener)),
      source_(source),
      repeat_(repeat),
      positionX_(positionX),
      positionY_(positionY),
      sizeKind_(sizeKind),
      width_(width),
      height_(height),
      intrinsic_(intrinsic),
      radii_(radii),
      scale_(scale),
      fontSize_(fontSize) {
  Layout();
}

double QVEBGImageEle::Resolve(const QVEBGLength& l, double base) const {
  const double v = l.value, s = scale_;
  switch (l.unit) {
    case 2:
      return base == 0 ? 0 : base * v / 100;
    case 3:
      return v * kDpi * s;
    case 4:
      return v * kDpi * 10 / 25.4 * s;
    case 5:
      return v * kDpi / 25.4 * s;
    case 8:
      return v * kDpi / 72 * s;
    case 9:
      return v * kDpi / 6 * s;
    case 10:
      return v * s;
    case 7:
      return fontSize_ > 0 ? v * fontSize_ * 0.5 * s : 0;
    case 6:
    case 11:
      return fontSize_ > 0 ? v * fontSize_ * s : 0;
    default:
      return 0;
  }
}

void QVEBGImageEle::Layout() {
  const double iw = std::fabs(intrinsic_.x1 - intrinsic_.x0);
  const double ih = std::fabs(intrinsic_.y1 - intrinsic_.y0);
  // One side 0 divides by zero below: such an image stays hidden like 0 x 0.
  if (QVEBoxIsPoint(intrinsic_) || iw == 0 || ih == 0) {
    SetVisible(0);
    return;
  }
  repeatInUse_ = repeat_ >= 0 && repeat_ <= 3 ? repeat_ : -1;
  sizeInUse_ = sizeKind_ >= 0 && sizeKind_ <= 2 ? sizeKind_ : -1;
  const double bw = std::fabs(box_.x1 - box_.x0), bh = std::fabs(box_.y1 - box_.y0);
  double w = 0, h = 0;
  switch (sizeKind_) {
    case -1:
      w = iw, h = ih;
      break;
    case 1: {
      const double k = std::min(bw / iw, bh / ih);
      w = k * iw, h = k * ih;
      break;
    }
    case 2: {
      const double k = std::max(bw / iw, bh / ih);
      w = k * iw, h = k * ih;
      break;
    }
    case 0: {
      w = Resolve(width_, bw);
      h = Resolve(height_, bh);
      const bool gw = width_.flag != 0, gh = height_.flag != 0;
      if (gw && !gh) {
        h = ih * w / iw;
      } else if (gh && !gw) {
        w = iw * h / ih;
      } else if (!gw && !gh) {
        w = iw, h = ih;
      }
      break;
    }
    default:
      break;
  }
  const auto offset = [&](const QVEBGLength& pos, double b, double d) {
    if (pos.unit == 2) {
      const double freeSpace = std::fabs(b - d) < 1 ? 0 : std::trunc(b - d);
      return freeSpace * pos.value / 100;
    }
    return Resolve(pos, b);
  };
  drawnW_ = w;
  drawnH_ = h;
  offsetX_ = offset(positionX_, bw, w);
  offsetY_ = offset(positionY_, bh, h);
  placement_ = QVEPlacement();
  placement_.a = static_cast<float>(w / iw);
  placement_.d = static_cast<float>(h / ih);
  placement_.x = static_cast<float>(box_.x0 + offsetX_);
  placement_.y = static_cast<float>(box_.y0 + offsetY_);
  clip_.clear();
  QVEPath::AddRoundedBoxWithRadii(box_, radii_, &clip_);
}

void QVEBGImageEle::Offset(double dx, double dy) {
  QVEPageAtomElement::Offset(dx, dy);
  QVEPath::Translate(&clip_, dx, dy);
}

void QVEBGImageEle::AdjustBoundary(double dRight, double dBottom, double dLeft, double dTop) {
  QVEPageAtomElement::AdjustBoundary(dRight, dBottom, dLeft, dTop);
  Layout();
}

int32_t QVEBGImageEle::Render(IQVOutputSystem* output, QvPaintContext ctx,
                              const QVE_RENDER_OPTION* option, int32_t pass) {
  if (pass != renderPass_) return 0;
  return Draw(output, ctx, option, placement_, clip_);
}

int32_t QVEBGImageEle::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                    const QVE_RENDER_OPTION* option, int32_t pass,
                                    const QV_BOX& r) {
  if (pass != renderPass_ || !QVEBoxesTouch(box_, r)) return 0;
  QVEPlacement p = placement_;
  p.x -= static_cast<float>(r.x0);
  p.y -= static_cast<float>(r.y0);
  std::vector<QVEPathSegment> clip = clip_;
  QVEPath::Translate(&clip, -r.x0, -r.y0);
  return Draw(output, ctx, option, p, clip);
}

int32_t QVEBGImageEle::Draw(IQVOutputSystem* output, QvPaintContext ctx,
                            const QVE_RENDER_OPTION* option, const QVEPlacement& placement,
                            const std::vector<QVEPathSegment>& clip) {
  if (!visible_) return 0;
  qvedraw::OwnPainting painting(output, ctx, option);
  if (painting.Code() != 0) return painting.Code();
  IQvStream* raw = nullptr;
  const int32_t rc = source_.GetLength() && opener_ ? opener_(source_, &raw) : 1;
  std::unique_ptr<IQvStream> stream(rc == 0 ? raw : nullptr);
  if (rc != 0) delete raw;
  if (!stream) {
    renderResult_ = 4;
    return qvedraw::kCannotOpen;
  }
  renderResult_ = 0;
  // A drawn size that is no positive number shows nothing.
  if (!Usable(drawnW_) || !Usable(drawnH_)) return 0;
  const double iw = std::trunc(intrinsic_.x1 - intrinsic_.x0);
  const double ih = std::trunc(intrinsic_.y1 - intrinsic_.y0);
  double scale = 1;
  if (placement.b == 0 && placement.c == 0 && iw != 0 && ih != 0) {
    scale = std::max(placement.a, placement.d);
  }
  Owned<IQVOutputPath> path(QVEPath::ToOutputPath(output, clip));
  if (!path) return qvedraw::kEmptyOutline;
  Owned<IQVOutputImage> image(CreateOutputImage(stream.get(), scale));
  if (!image || image.get()->GetWidth() == 0 || image.get()->GetHeight() == 0) {
    return qvedraw::kCannotDecode;
  }
  QVEPlacement p = placement;
  QV_POS point = {intrinsic_.x0, intrinsic_.y0};
  const double fw = intrinsic_.x1 - intrinsic_.x0, fh = intrinsic_.y1 - intrinsic_.y0;
  if (fw != 0 && fh != 0) {
    const double m = std::max(image.get()->GetWidth() / fw, image.get()->GetHeight() / fh);
    if (m > 0) {
      p.a = static_cast<float>(p.a / m);
      p.b = static_cast<float>(p.b / m);
      p.c = static_cast<float>(p.c / m);
      p.d = static_cast<float>(p.d / m);
      point.x *= m;
      point.y *= m;
    }
  }
  // The box moves with the placement in RenderInRect.
  const QV_BOX box(box_.x0 + (placement.x - placement_.x), box_.y0 + (placement.y - placement_.y),
               box_.x1 + (placement.x - placement_.x), box_.y1 + (placement.y - placement_.y));
  output->Save(ctx);
  output->ClipPath(ctx, path.get(), QV_CLIP_REPLACE, 0);
  DrawTiles(output, ctx, image.get(), point, p, box);
  output->Restore(ctx);
  return 0;
}

void QVEBGImageEle::DrawTiles(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputImage* image,
                              const QV_POS& point, const QVEPlacement& p, const QV_BOX& box) {
  QV_MATRIX m = {p.a, p.b, p.c, p.d, p.x, p.y};
  if (repeat_ == 0 || repeat_ == -1) {
    output->DrawImageAt(ctx, image, &point, &m, 1.0f);
    return;
  }
  if (repeat_ < 1 || repeat_ > 3) return;
  const float tw = static_cast<float>(image->GetWidth() * p.a);
  const float th = static_cast<float>(image->GetHeight() * p.d);
  // Tiles below a pixel would be countless and show nothing useful.
  if (!(tw >= 1) || !(th >= 1) || !std::isfinite(tw) || !std::isfinite(th)) return;
  const float tx = p.x, ty = p.y;
  float x0 = tx, x1 = tx + tw, y0 = ty, y1 = ty + th;
  if (repeat_ == 1 || repeat_ == 3) {
    x0 = tx - tw * static_cast<float>(Steps(tx - box.x0, tw));
    x1 = tx + tw * static_cast<float>(Steps(box.x1 - tx, tw));
  }
  if (repeat_ == 2 || repeat_ == 3) {
    y0 = ty - th * static_cast<float>(Steps(ty - box.y0, th));
    y1 = ty + th * static_cast<float>(Steps(box.y1 - ty, th));
  }
  const double cols = std::ceil((x1 - x0) / tw), rows = std::ceil((y1 - y0) / th);
  if (!(cols > 0) || !(rows > 0) || cols * rows > kMaxTiles) return;
  // Counted, not stepped: far from the origin a float step may not move.
  for (double r = 0; r < rows; ++r) {
    for (double c = 0; c < cols; ++c) {
      m.e = static_cast<float>(x0 + c * tw);
      m.f = static_cast<float>(y0 + r * th);
      output->DrawImageAt(ctx, image, &point, &m, 1.0f);
    }
  }
}

int32_t QVEBGImageEle::GetImageInfo(QVE_BGIMAGE_INFO* out) {
  if (!out) return 6;
  out->object = QVE_HITTEST_OBJECT_INFO{};
  out->repeat = repeatInUse_;
  out->sizeKind = sizeInUse_;
  out->drawnWidth = drawnW_;
  out->drawnHeight = drawnH_;
  out->offsetX = offsetX_;
  out->offsetY = offsetY_;
  out->object.kind = QVE_ELE_BGIMAGE;
  out->object.box = box_;
  out->object.placement = placement_;
  IQvStream* raw = nullptr;
  const int32_t rc = source_.GetLength() && opener_ ? opener_(source_, &raw) : 1;
  std::unique_ptr<IQvStream> stream(rc == 0 ? raw : nullptr);
  if (rc != 0) delete raw;
  if (!stream) return 2601;
  if (stream->GetState() == QV_STATE_READY && stream->Open(QV_STATE_READ) != 0) return 2601;
  uint8_t* bytes = nullptr;
  int64_t length = 0;
  const int32_t read = stream->ReadAll(&bytes, &length);
  if (read != 0 || !bytes) {
    std::free(bytes);
    return read != 0 ? read : 2601;
  }
  auto* data = new QVEResourceData;
  GetFileExtUpper(source_, 32, data->extension);
  data->length = length;
  data->data = bytes;
  out->object.data = data;
  out->object.imagePath = QVEUtil::ToWideCString(source_);
  out->object.pixelWidth = static_cast<int32_t>(intrinsic_.x1 - intrinsic_.x0);
  out->object.pixelHeight = static_cast<int32_t>(intrinsic_.y1 - intrinsic_.y0);
  return 0;
}

void QVEBGImageEle::FreeImageInfo(QVE_BGIMAGE_INFO* info) {
  if (!info) return;
  if (info->object.kind == QVE_ELE_BGIMAGE) {
    auto* data = static_cast<QVEResourceData*>(info->object.data);
    QVEResourceOpener::ReleaseData(&data);
    std::free(info->object.imagePath);
  }
  info->object = QVE_HITTEST_OBJECT_INFO{};
}
