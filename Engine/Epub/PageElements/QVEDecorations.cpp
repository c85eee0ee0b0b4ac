// The decorations containers and blocks add for boxes and text runs:
// backgrounds, borders, rules, inline backgrounds and borders, and text
// decoration lines.
#include <algorithm>
#include <cmath>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLNodeStyle.h"
#include "Engine/Epub/PageElements/Header/QVEBGColorEle.h"
#include "Engine/Epub/PageElements/Header/QVEBGImageEle.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEBorderEle.h"
#include "Engine/Epub/PageElements/Header/QVELineEle.h"

namespace {

// A wave shorter than this many segments per line would be no wave at all.
constexpr double kMaxWaveSegments = 10000;

bool AnyDrawable(const QVEStrokeRecord* sides) {
  for (int i = 0; i < 4; ++i) {
    if (QVEStrokeDrawable(sides[i])) return true;
  }
  return false;
}

void Normalise(const QVEStrokeRecord in[4], QVEStrokeRecord out[4]) {
  for (int i = 0; i < 4; ++i) {
    out[i] = in[i];
    if (!QVEStrokeDrawable(out[i])) {
      out[i].style = -1;
      out[i].width = 0;
    }
  }
}

QVEBorderImageSizeFunction PathSizeGetter(const QVEResourceOpenFunction& opener) {
  return [opener](const UnicodeString& path, uint32_t* w, uint32_t* h) {
    int32_t iw = 0, ih = 0;
    if (!QVEResourceOpener::GetImageSize(path, opener, nullptr, &iw, &ih)) return false;
    *w = iw > 0 ? static_cast<uint32_t>(iw) : 0;
    *h = ih > 0 ? static_cast<uint32_t>(ih) : 0;
    return true;
  };
}

}  // namespace

// --- Containers ---

void QVEPageXElement::AddBackground(const QV_BOX& box, const QVEBackgroundValues& bg,
                                    const QVEStrokeRecord* sides, const QVECornerRadii& radii,
                                    double fontSize, double scale) {
  if (QVEBoxIsPoint(box) || !(scale > 0) || !(fontSize > 0)) return;
  if (bg.colorFlag == -1 && bg.imageFlag == -1) return;
  if (bg.colorFlag == 0 && bg.color.alpha >= 1) {
    auto* e = new QVEBGColorEle(box, radii, bg.color);
    e->SetRenderPass(QVE_GetRenderPassBackground());
    if (IsKindInvisible(QVE_ELE_PATH)) e->SetVisible(0);
    backgrounds_.push_back(e);
  }
  if (bg.imageFlag != 0) return;
  QV_BOX area = box;
  if (sides && AnyDrawable(sides)) {
    area = QV_BOX(box.x0 + sides[2].width, box.y0 + sides[0].width, box.x1 - sides[3].width,
                  box.y1 - sides[1].width);
  }
  int32_t w = 0, h = 0;
  if (!QVEResourceOpener::GetImageSize(bg.source, opener_, nullptr, &w, &h)) w = h = 0;
  auto* e = new QVEBGImageEle(area, opener_, bg.source, bg.repeat, bg.positionX, bg.positionY,
                              bg.sizeKind, bg.width, bg.height, radii, scale, fontSize,
                              QV_BOX(0, 0, std::max(w, 0), std::max(h, 0)));
  e->SetRenderPass(QVE_GetRenderPassBackground());
  if (IsKindInvisible(QVE_ELE_BGIMAGE)) e->SetVisible(0);
  backgrounds_.push_back(e);
}

void QVEPageXElement::AddBorder(const QV_BOX& box, const QVEStrokeRecord* sides,
                                const QVECornerRadii& radii, const QVEBorderImage& image,
                                const QVEBorderLengths& lengths, const QVEBoxShadow& shadow) {
  if (QVEBoxIsPoint(box) || !sides || !AnyDrawable(sides)) return;
  QVEStrokeRecord s[4];
  Normalise(sides, s);
  auto* e = new QVEBorderEle(box, s, radii, image, lengths, shadow, opener_,
                             PathSizeGetter(opener_));
  e->SetRenderPass(QVE_GetRenderPassBackground());
  if (IsKindInvisible(QVE_ELE_PATH)) e->SetVisible(0);
  decorations_.push_back(e);
  const auto zero = [](double v) { return v > -kQVEPageTolerance && v < kQVEPageTolerance; };
  if (!(zero(shadow.offsetX) && zero(shadow.offsetY) && zero(shadow.spread) && !(shadow.blur > 0))) {
    shadowedBorders_.push_back(e);
  }
}

namespace {
QVEBGLength FromCss(const QVECSSLengthValue& v) {
  return {v.kind == 1 ? 1 : 0, v.length.value, v.length.unit};
}
QVECornerRadii FromArray(const double* radii) {
  QVECornerRadii r;
  if (radii) std::copy(radii, radii + 8, r.r);
  return r;
}
}  // namespace

void QVEPageXElement::AddBackground(const QV_BOX& box, const QVEHTMLNodeStyle* style,
                                    const QVEStrokeRecord* sides, const double* radii,
                                    double fontSize, double scale) {
  if (!style) return;
  QVEBackgroundValues bg;
  bg.colorFlag = style->backgroundColor.kind == 0 ? 0 : -1;
  bg.color = style->backgroundColor.color;
  bg.imageFlag = style->backgroundImageKind == 0 ? 0 : -1;
  bg.source = style->backgroundImage;
  bg.positionX = FromCss(style->backgroundPositionX);
  bg.positionY = FromCss(style->backgroundPositionY);
  bg.repeat = style->backgroundRepeat;
  bg.sizeKind = style->backgroundSizeKind;
  bg.width = FromCss(style->backgroundSizeWidth);
  bg.height = FromCss(style->backgroundSizeHeight);
  AddBackground(box, bg, sides, FromArray(radii), fontSize, scale);
}

void QVEPageXElement::AddBorder(const QV_BOX& box, const QVEStrokeRecord* sides,
                                const double* radii, const QVECSSBorderImageValues* css,
                                const QVEBorderLengths* lengths, const QVEBoxShadow* shadow) {
  QVEBorderImage image;
  if (css && css->source.kind == 0) {
    image.kind = 0;
    image.source = css->source.url;
    for (int i = 0; i < 4; ++i) {
      image.slices[i] = {css->slices[i].kind == 1 ? 1 : 0,
                         css->slices[i].kind == -1 ? -1 : css->slices[i].value};
    }
    // Unset and inherited repeats stretch, as CSS starts.
    image.repeatX = css->repeatX >= 0 && css->repeatX <= 3 ? css->repeatX : 0;
    image.repeatY = css->repeatY >= 0 && css->repeatY <= 3 ? css->repeatY : 0;
  }
  AddBorder(box, sides, FromArray(radii), image, lengths ? *lengths : QVEBorderLengths(),
            shadow ? *shadow : QVEBoxShadow());
}

void QVEPageXElement::AddRule(const QVEBoundaryPoint& start, const QVEBoundaryPoint& end,
                              const QVEStrokeRecord& stroke) {
  if ((start.x == end.x && start.y == end.y) || !QVEStrokeDrawable(stroke)) return;
  auto* e = new QVELineEle(start, end, stroke);
  e->SetRenderPass(QVE_GetRenderPassBackground());
  if (IsKindInvisible(QVE_ELE_PATH)) e->SetVisible(0);
  decorations_.push_back(e);
}

// --- Blocks ---

void QVEBlockEle::AddBorderPass(QVEPageElement* e) {
  e->SetRenderPass(QVE_GetRenderPassBorder());
  if (IsKindInvisible(e->GetKind())) e->SetVisible(0);
  borderPass_.push_back(e);
}

void QVEBlockEle::AddInlineBackground(const QV_BOX& box, const QVARGB& color,
                                      const QVECornerRadii& radii) {
  if (QVEBoxIsPoint(box) || color.alpha == 0) return;
  AddBorderPass(new QVEBGColorEle(box, radii, color));
}

void QVEBlockEle::AddInlineBorder(const QV_BOX& box, const QVEStrokeRecord* sides,
                                  const QVECornerRadii& radii) {
  if (QVEBoxIsPoint(box) || !sides || !AnyDrawable(sides)) return;
  QVEStrokeRecord s[4];
  Normalise(sides, s);
  AddBorderPass(new QVEBorderEle(box, s, radii, QVEBorderImage(), QVEBorderLengths(),
                                 QVEBoxShadow(), opener_, PathSizeGetter(opener_)));
}

bool QVEBlockEle::DecorationRects(int32_t type, const QV_FLOWPOSITION& begin,
                                  const QV_FLOWPOSITION& end, std::vector<QV_BOX>* out) {
  // Vertical text and type 5 use the glyph rectangles; the others a line
  // per run at the top (overline), middle (line-through) or baseline.
  if (GetWritingModeLow() == 1 || type == 5) return GetTextRects(begin, end, 0, out) == 0;
  const int32_t mode = type == 2 ? 0 : type == 3 ? 1 : 2;
  return GetTextLines(begin, end, mode, out) == 0;
}

void QVEBlockEle::AddTextDecoration(int32_t type, const QV_FLOWPOSITION& begin,
                                    const QV_FLOWPOSITION& end, const QVARGB& color,
                                    double thickness, double waveLength) {
  if (type < 1 || type > 5) return;
  const bool vertical = GetWritingModeLow() == 1;
  std::vector<QV_BOX> rects;
  if (!DecorationRects(type, begin, end, &rects)) return;
  const QVEStrokeRecord stroke{4, thickness, color};
  const double t = thickness;
  const double e = std::fabs(waveLength);
  for (QV_BOX r : rects) {
    if (type == 5 && !vertical) r.y0 = r.y1;
    double g = 0;
    if (type == 2) {
      g = vertical ? r.x1 + t + 1 : r.y0 - t - 1;
    } else if (type == 3) {
      g = vertical ? (r.x0 + r.x1) * 0.5 + t : r.y0 + t;
    } else {
      g = vertical ? r.x0 - t + 1 : r.y0 + t + 1;
    }
    QVEBoundaryPoint a, b;
    if (vertical) {
      a = {std::trunc(g) + 0.5, std::trunc(r.y0) + 0.5};
      b = {std::trunc(g) + 0.5, std::trunc(r.y1) - 0.5};
    } else {
      a = {std::trunc(r.x0) + 0.5, std::trunc(g) + 0.5};
      b = {std::trunc(r.x1) - 0.5, std::trunc(g) + 0.5};
    }
    const double length = vertical ? b.y - a.y : b.x - a.x;
    // A wave needs a length, and not more segments than a line can show.
    const bool wavy = type == 4 && e >= kQVEPageTolerance && std::isfinite(e) &&
                      length / e <= kMaxWaveSegments;
    if (!wavy) {
      AddBorderPass(new QVELineEle(a, b, stroke));
      continue;
    }
    const QV_BOX clip = vertical ? QV_BOX(a.x - e, a.y, a.x + e, b.y)
                                 : QV_BOX(a.x, a.y - e, b.x, a.y + e);
    auto* wave = new QVECurveLineEle(clip, stroke);
    // u runs along the line, v across it.
    const auto point = [&](double u, double v) {
      return vertical ? QV_POS{v, u} : QV_POS{u, v};
    };
    const double v = (vertical ? a.x : a.y) + e * 0.5;
    double u = vertical ? a.y : a.x;
    const double stop = vertical ? b.y : b.x;
    QVEPathSegment move;
    move.type = QVE_SEG_MOVE;
    move.point = point(u, v);
    wave->AddSegment(move);
    for (int i = 0; u <= stop && i < kMaxWaveSegments + 1; ++i, u += e) {
      QVEPathSegment c;
      c.type = QVE_SEG_CUBIC;
      c.control1 = point(u + e / 3, v + e / 3);
      c.control2 = point(u + e - e / 3, v - e / 3);
      c.point = point(u + e, v);
      wave->AddSegment(c);
    }
    AddBorderPass(wave);
  }
}
