#include "Engine/Epub/PageElements/Header/QVEImageEle.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <memory>
#include <span>
#include <utility>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureItems.h"
#include "Engine/Epub/PageElements/Header/QVEPageContent.h"
#include "Engine/Epub/PageElements/Header/QVEPageEleFactory.h"
#include "Engine/Epub/PageElements/QVEDrawSupport.h"
#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"
#include "Engine/OutputImage/Header/ImageSniff.h"
#include "Engine/Output/Header/IQVOutputGif.h"
#include "Engine/Output/Header/QvOutputImageIO.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"

using qvedraw::Owned;

namespace {
bool Unsheared(const QVEPlacement& p) { return p.b == 0 && p.c == 0; }
}  // namespace

QVEImageEle::QVEImageEle(int32_t kind, const QV_BOX& box, const QVEPlacement& placement,
                         const QV_FLOWPOSITION& position, const QVEImageSource& source,
                         const QV_BOX& clip, QVEResourceOpenFunction opener,
                         const UnicodeString& path, uint32_t pixelWidth, uint32_t pixelHeight,
                         const TextPieceList& mainTitle, const TextPieceList& subtitle,
                         int32_t activeState, uint8_t styleByte)
    : QVEPageAtomElement(kind, placement, position, 0, styleByte, box),
      source_(source),
      clip_(clip),
      opener_(std::move(opener)),
      path_(path),
      pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      mainTitle_(mainTitle, false),
      subtitle_(subtitle, false),
      activeState_(activeState) {}

int32_t QVEImageEle::Render(IQVOutputSystem* output, QvPaintContext ctx,
                            const QVE_RENDER_OPTION* option, int32_t pass) {
  if (pass != renderPass_) return 0;
  return DrawImage(output, ctx, option, clip_, placement_);
}

int32_t QVEImageEle::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                  const QVE_RENDER_OPTION* option, int32_t pass,
                                  const QV_BOX& r) {
  if (pass != renderPass_ || !QVEBoxesTouch(box_, r)) return 0;
  QVEPlacement p = placement_;
  p.x -= static_cast<float>(r.x0);
  p.y -= static_cast<float>(r.y0);
  QV_BOX clip = clip_;
  qvedraw::MoveBox(&clip, -r.x0, -r.y0);
  return DrawImage(output, ctx, option, clip, p);
}

void QVEImageEle::Offset(double dx, double dy) {
  QVEPageAtomElement::Offset(dx, dy);
  qvedraw::MoveBox(&clip_, dx, dy);
}

IQvStream* QVEImageEle::OpenData(bool* owned) const {
  return qvedraw::OpenPicture(opener_, path_, stream_, owned);
}

int32_t QVEImageEle::DrawImage(IQVOutputSystem* output, QvPaintContext ctx,
                               const QVE_RENDER_OPTION* option, const QV_BOX& clip,
                               const QVEPlacement& placement) {
  if (!visible_) return 0;
  qvedraw::OwnPainting painting(output, ctx, option);
  if (painting.Code() == qvedraw::kPaintFailed) renderResult_ = 2;
  if (painting.Code() != 0) return painting.Code();
  if (option && option->colorMode == 1 && kind_ == QVE_ELE_STATIC_IMAGE) {
    const uint32_t night = qvedraw::Pack(option->nightColor);
    Owned<IQVOutputBrush> brush(output->CreateSolidBrush(&night));
    if (brush) {
      const QV_BOX b = QV_BOX(box_.x0 + (placement.x - placement_.x),
                              box_.y0 + (placement.y - placement_.y),
                              box_.x1 + (placement.x - placement_.x),
                              box_.y1 + (placement.y - placement_.y));
      output->FillRect(ctx, brush.get(), &b, 0, 0);
    }
  }
  if (framed_) DrawFrame(output, ctx, placement);
  bool owned = false;
  IQvStream* data = OpenData(&owned);
  std::unique_ptr<IQvStream> hold(owned ? data : nullptr);
  if (!data) {
    renderResult_ = 2;
    DrawAltBox(output, ctx, option, placement);
    return qvedraw::kCannotOpen;
  }
  renderResult_ = 0;
  const bool sized = pixelWidth_ != 0 && pixelHeight_ != 0;
  if (sized && Unsheared(placement)) {
    // A drawing goes straight onto the page at the size it is shown, where
    // the surface can, rather than as a page-sized picture drawn over it.
    const QV_BOX shown(source_.x, source_.y, source_.x + pixelWidth_, source_.y + pixelHeight_);
    const QV_MATRIX m = {placement.a, placement.b, placement.c, placement.d, placement.x,
                         placement.y};
    output->Save(ctx);
    if (!QVEBoxIsPoint(clip)) output->ClipRect(ctx, &clip, QV_CLIP_REPLACE);
    const bool drawn = output->DrawDrawingInRect(ctx, data, &shown, &m);
    output->Restore(ctx);
    if (drawn) return 0;
  }
  double scale = 1;
  if (Unsheared(placement) && sized) scale = std::max(placement.a, placement.d);
  Owned<IQVOutputImage> image(CreateOutputImage(data, scale));
  if (!image || image.get()->GetWidth() == 0 || image.get()->GetHeight() == 0) {
    DrawAltBox(output, ctx, option, placement);
    return qvedraw::kCannotDecode;
  }
  QVEPlacement p = placement;
  QV_POS origin = {source_.x, source_.y};
  if (sized && Unsheared(placement)) {
    // Decoded at a smaller size: scale the pixels back to the same place.
    const double ratio =
        pixelWidth_ < pixelHeight_
            ? static_cast<double>(image.get()->GetHeight()) / pixelHeight_
            : static_cast<double>(image.get()->GetWidth()) / pixelWidth_;
    qvedraw::ScaleBack(ratio, &origin, &p);
  }
  const QV_MATRIX m = {p.a, p.b, p.c, p.d, p.x, p.y};
  output->Save(ctx);
  if (!QVEBoxIsPoint(clip)) output->ClipRect(ctx, &clip, QV_CLIP_REPLACE);
  output->DrawImageAt(ctx, image.get(), &origin, &m, 1.0f);
  output->Restore(ctx);
  return 0;
}

void QVEImageEle::DrawFrame(IQVOutputSystem* output, QvPaintContext ctx, const QVEPlacement& placement) {
  // The box moves as the placement is moved for the area drawn.
  const double dx = placement.x - placement_.x, dy = placement.y - placement_.y;
  const QV_BOX b(box_.x0 + dx, box_.y0 + dy, box_.x1 + dx, box_.y1 + dy);
  const auto fill = [&](const QVARGB& c, const QV_BOX& r) {
    if (c.alpha == 0 || !(r.x1 > r.x0) || !(r.y1 > r.y0)) return;
    const uint32_t packed = qvedraw::Pack(c);
    Owned<IQVOutputBrush> brush(output->CreateSolidBrush(&packed));
    if (brush) output->FillRect(ctx, brush.get(), &r, 0, 0);
  };
  fill(frame_.background, b);
  const double* w = frame_.borderWidths;
  // Top and bottom span the box; left and right fit between them.
  fill(frame_.borderColors[2], QV_BOX(b.x0, b.y0, b.x1, b.y0 + w[2]));
  fill(frame_.borderColors[3], QV_BOX(b.x0, b.y1 - w[3], b.x1, b.y1));
  if (w[0] > 0) fill(frame_.borderColors[0], QV_BOX(b.x0, b.y0 + w[2], b.x0 + w[0], b.y1 - w[3]));
  if (w[1] > 0) fill(frame_.borderColors[1], QV_BOX(b.x1 - w[1], b.y0 + w[2], b.x1, b.y1 - w[3]));
}

void QVEImageEle::DrawAltBox(IQVOutputSystem* output, QvPaintContext ctx,
                             const QVE_RENDER_OPTION* option, const QVEPlacement& placement) {
  const double dx = placement.x - placement_.x, dy = placement.y - placement_.y;
  const QV_BOX b(box_.x0 + dx, box_.y0 + dy, box_.x1 + dx, box_.y1 + dy);
  const double w = b.x1 - b.x0, h = b.y1 - b.y0;
  if (!(w >= 2 && h >= 2)) return;
  const uint32_t fill = 0xFFF2F2F2u, frame = 0xFF9A9A9Au;
  const QVARGB ink = {255, 70, 70, 70};
  Owned<IQVOutputBrush> back(output->CreateSolidBrush(&fill));
  Owned<IQVOutputBrush> edge(output->CreateSolidBrush(&frame));
  if (!back || !edge) return;
  // Night and theme pages keep their own ground under the box.
  if (!option || option->colorMode == 0) output->FillRect(ctx, back.get(), &b, 0, 0);
  const QV_BOX sides[4] = {QV_BOX(b.x0, b.y0, b.x1, b.y0 + 1), QV_BOX(b.x0, b.y1 - 1, b.x1, b.y1),
                           QV_BOX(b.x0, b.y0, b.x0 + 1, b.y1), QV_BOX(b.x1 - 1, b.y0, b.x1, b.y1)};
  for (const QV_BOX& side : sides) output->FillRect(ctx, edge.get(), &side, 0, 0);
  IQVFontEngineLite* engine = QVEFontEngine::Get();
  if (!engine || altText_.GetLength() == 0) return;
  // One or more lines of the text inside the frame, cut at its bottom.
  const int32_t pixels = static_cast<int32_t>(std::clamp(h / 2, 8.0, 16.0));
  const double pad = 4, lineHeight = pixels * 1.25;
  const double right = b.x1 - pad;
  double x = b.x0 + pad, baseline = b.y0 + pad + pixels;
  if (baseline > b.y1) return;
  output->Save(ctx);
  output->ClipRect(ctx, &b, QV_CLIP_INTERSECT);
  const wchar_t* family = QVEFontEngine::GetBackupFontName();
  const wchar_t* text = altText_.GetBuffer();
  for (uint64_t i = 0; i < altText_.GetLength(); ++i) {
    const wchar_t c = text[i];
    if (c == L' ' || c == L'\t' || c == L'\n') {
      x += pixels * 0.35;
      continue;
    }
    QV_GLYPH_MASK mask = {};
    double gx = 0, gy = 0;
    if (!engine->RenderGlyph(static_cast<uint32_t>(c), family, pixels, 0, 0, &mask, &gx, &gy,
                             true, nullptr))
      continue;
    const double advance = static_cast<double>(mask.width) + gx + pixels * 0.08;
    if (x + advance > right && x > b.x0 + pad) {
      x = b.x0 + pad;
      baseline += lineHeight;
    }
    if (baseline - pixels > b.y1) {
      engine->FreeGlyph(&mask);
      break;
    }
    if (mask.coverage)
      output->DrawGlyphMask(ctx, &mask, static_cast<int32_t>(x + gx),
                            static_cast<int32_t>(baseline + gy), &ink);
    engine->FreeGlyph(&mask);
    x += std::max(advance, pixels * 0.3);
  }
  output->Restore(ctx);
}

QV_BOX QVEImageEle::GetShownImageRect() const {
  if (QVEBoxIsPoint(clip_) || pixelWidth_ == 0 || pixelHeight_ == 0) {
    return QV_BOX(0, 0, pixelWidth_, pixelHeight_);
  }
  const double a = placement_.a, d = placement_.d;
  const double x0 = std::fabs((placement_.x - box_.x0) / a) - source_.x;
  const double y0 = std::fabs((placement_.y - box_.y0) / d) - source_.y;
  return QV_BOX(x0, y0, x0 + std::fabs(box_.x1 - box_.x0) / std::fabs(a),
                y0 + std::fabs(box_.y1 - box_.y0) / std::fabs(d));
}

void QVEImageEle::GetPixelSize(uint32_t* width, uint32_t* height) const {
  if (!width || !height) return;
  *width = pixelWidth_;
  *height = pixelHeight_;
}

uint32_t QVEImageEle::GetImageType() {
  if (imageType_ != 0) return imageType_;
  bool owned = false;
  IQvStream* data = OpenData(&owned);
  std::unique_ptr<IQvStream> hold(owned ? data : nullptr);
  if (!data) return 0;
  if (data->GetState() == QV_STATE_READY) data->Open(QV_STATE_READ);
  const int32_t type = GetImageTypeAndSize(data, nullptr, nullptr);
  if (owned) data->Close();
  if (type > 0) imageType_ = static_cast<uint32_t>(type);
  return imageType_;
}

IQVOutputGif* QVEImageEle::CreateGif() {
  if (kind_ != QVE_ELE_MULTIFRAME) return nullptr;
  bool owned = false;
  IQvStream* data = OpenData(&owned);
  std::unique_ptr<IQvStream> hold(owned ? data : nullptr);
  if (!data) return nullptr;
  if (data->GetState() == QV_STATE_READY) data->Open(QV_STATE_READ);
  return CreateOutputGif(data);
}

void QVEImageEle::GetTitles(TextPieceList** mainTitle, TextPieceList** subtitle) const {
  if (mainTitle) *mainTitle = mainTitle_.IsEmpty() ? nullptr : new TextPieceList(mainTitle_, false);
  if (subtitle) *subtitle = subtitle_.IsEmpty() ? nullptr : new TextPieceList(subtitle_, false);
}

void QVEImageEle::FreeTitles(TextPieceList* mainTitle, TextPieceList* subtitle) {
  delete mainTitle;
  delete subtitle;
}

bool QVEImageEle::HitTestImageMap(const QVEBoundaryPoint& point, QVEHTMLLinkItem* out) const {
  const auto tiny = [](double v) { return v > -kQVEPageTolerance && v < kQVEPageTolerance; };
  if (!out || !map_ || tiny(placement_.a) || tiny(placement_.d)) return false;
  const double x = (point.x - placement_.x) / placement_.a;
  const double y = (point.y - placement_.y) / placement_.d;
  for (const QVEHTMLImageMapArea& area : map_->areas) {
    if (!QVEUtil::PointInAreaShape(x, y, area.shape,
                                   std::span<const int32_t>(area.coords.data(), area.coords.size()))) {
      continue;
    }
    out->linkType = 1;
    out->range.start = position_;
    out->range.end = position_;
    out->range.end.atom += 1;
    out->targetPath = area.targetPath;
    out->anchor = area.anchor;
    return true;
  }
  return false;
}

int32_t QVEImageEle::FillObjectInfo(QVE_HITTEST_OBJECT_INFO* info, bool readData) {
  if (!info) return 6;
  *info = QVE_HITTEST_OBJECT_INFO{};
  info->box = box_;
  info->placement = placement_;
  const QV_BOX shown = GetShownImageRect();
  info->shownPart[0] = shown.x0;
  info->shownPart[1] = shown.y0;
  info->shownPart[2] = shown.x1;
  info->shownPart[3] = shown.y1;
  info->imageFormat = static_cast<int32_t>(GetImageType());
  const int32_t k = kind_;
  if (k != QVE_ELE_IMAGE && k != QVE_ELE_STATIC_IMAGE && k != QVE_ELE_SINGLE_IMAGE &&
      k != QVE_ELE_CROSSPAGE_IMAGE && k != QVE_ELE_MULTIFRAME) {
    return 1;
  }
  info->kind = k;
  info->begin = position_;
  info->end = position_;
  info->end.atom += 1;
  if (!mainTitle_.IsEmpty()) info->mainTitle = new TextPieceList(mainTitle_, false);
  if (!subtitle_.IsEmpty()) info->subtitle = new TextPieceList(subtitle_, false);
  if (readData) {
    bool owned = false;
    IQvStream* stream = OpenData(&owned);
    std::unique_ptr<IQvStream> hold(owned ? stream : nullptr);
    if (!stream) return 2601;
    if (stream->GetState() == QV_STATE_READY && stream->Open(QV_STATE_READ) != 0) return 2601;
    uint8_t* bytes = nullptr;
    int64_t length = 0;
    const int32_t rc = stream->ReadAll(&bytes, &length);
    if (rc != 0 || !bytes) {
      std::free(bytes);
      return rc != 0 ? rc : 2601;
    }
    auto* data = new QVEResourceData;
    GetFileExtUpper(path_, 32, data->extension);
    data->length = length;
    data->data = bytes;
    info->data = data;
  }
  info->imagePath = QVEUtil::ToWideCString(path_);
  info->pixelWidth = static_cast<int32_t>(pixelWidth_);
  info->pixelHeight = static_cast<int32_t>(pixelHeight_);
  return 0;
}

void QVEImageEle::FreeImageInfo(QVE_HITTEST_OBJECT_INFO* info) {
  if (!info) return;
  const int32_t k = info->kind;
  if (k == QVE_ELE_IMAGE || k == QVE_ELE_STATIC_IMAGE || k == QVE_ELE_SINGLE_IMAGE ||
      k == QVE_ELE_CROSSPAGE_IMAGE || k == QVE_ELE_MULTIFRAME) {
    QVEPageContent::FreeHitTestObject(info);
    return;
  }
  *info = QVE_HITTEST_OBJECT_INFO{};
}

namespace QVEPageEleFactory {

QVEImageEle* CreateImage(const LG_LAYOUTITEM& item, const QVEHTMLImageItem& entry,
                         const QV_FLOWPOSITION& position, double ox, double oy,
                         QVEResourceOpenFunction opener, int32_t activeState, uint8_t styleByte) {
  static const int32_t kKinds[8] = {QVE_ELE_IMAGE,         QVE_ELE_STATIC_IMAGE, 0,
                                    QVE_ELE_SINGLE_IMAGE,  QVE_ELE_MULTIFRAME,   QVE_ELE_CROSSPAGE_IMAGE,
                                    QVE_ELE_SINGLE_IMAGE,  QVE_ELE_SINGLE_IMAGE};
  if (entry.kind < 0 || entry.kind > 7 || kKinds[entry.kind] == 0 || !opener) return nullptr;
  const QV_BOX outer = ItemBox(item, ox, oy);
  QV_BOX b = outer;
  // A framed picture is drawn inside its padding and border, scaled as the
  // line scaled the whole box.
  const QVEHTMLImageFrame& f = entry.frame;
  QVEImageEle::Frame frame;
  const bool framed = !f.Empty() && f.width > 0 && f.height > 0;
  if (framed) {
    const double sx = (outer.x1 - outer.x0) / (f.width + f.Horizontal());
    const double sy = (outer.y1 - outer.y0) / (f.height + f.Vertical());
    const double s[4] = {sx, sx, sy, sy};
    for (int i = 0; i < 4; ++i) {
      frame.borderWidths[i] = f.borderWidths[i] * s[i];
      frame.borderColors[i] = f.borderColors[i];
    }
    frame.background = f.background;
    b = QV_BOX(outer.x0 + (f.paddings[0] + f.borderWidths[0]) * sx, outer.y0 + (f.paddings[2] + f.borderWidths[2]) * sy,
               outer.x1 - (f.paddings[1] + f.borderWidths[1]) * sx, outer.y1 - (f.paddings[3] + f.borderWidths[3]) * sy);
  }
  const uint32_t w = entry.naturalWidth, h = entry.naturalHeight;
  QVEPlacement placement;
  placement.a = PlacementScale(b.x1 - b.x0, w);
  placement.d = PlacementScale(b.y1 - b.y0, h);
  placement.x = static_cast<float>(b.x0);
  placement.y = static_cast<float>(b.y0);
  QVEImageSource source{0, 0, static_cast<double>(w), static_cast<double>(h)};
  QV_BOX clip;
  const double cw = std::fabs(entry.clipRight - entry.clipLeft);
  const double ch = std::fabs(entry.clipBottom - entry.clipTop);
  // A crop with a zero side would divide by zero: the picture shows whole.
  if (cw != 0 && ch != 0 && w != 0 && h != 0) {
    placement.a = static_cast<float>(placement.a * (w / cw));
    placement.d = static_cast<float>(placement.d * (h / ch));
    source.x = -entry.clipLeft;
    source.y = -entry.clipTop;
    clip = b;
  }
  auto* e = new QVEImageEle(kKinds[entry.kind], outer, placement, position, source, clip,
                            std::move(opener), entry.sourcePath, w, h, entry.mainTitle,
                            entry.subTitle, activeState, styleByte);
  e->SetAltText(entry.altText);
  if (framed) e->SetFrame(frame);
  return e;
}

}  // namespace QVEPageEleFactory
