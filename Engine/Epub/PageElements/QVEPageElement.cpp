#include "Engine/Epub/PageElements/Header/QVEPageElement.h"

#include <cmath>
#include <utility>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/PageElements/Header/QVEBorderEle.h"

namespace {
QVENodePageMaker& NodePageMaker() {
  static QVENodePageMaker maker;
  return maker;
}
std::function<void(QVEFlexPage*)>& NodePageReleaser() {
  static std::function<void(QVEFlexPage*)> releaser;
  return releaser;
}
bool Near0(double v) { return v > -kQVEPageTolerance && v < kQVEPageTolerance; }
void MoveBox(QV_BOX* b, double dx, double dy) {
  b->x0 += dx;
  b->x1 += dx;
  b->y0 += dy;
  b->y1 += dy;
}
}  // namespace

bool QVEIsIdentityTransform(const QV_MATRIX& m) {
  return std::fabs(m.a - 1.0) <= kQVEPageTolerance && std::fabs(m.d - 1.0) <= kQVEPageTolerance &&
         Near0(m.b) && Near0(m.c) && Near0(m.e) && Near0(m.f);
}

// --- Atoms ---

void QVEPageAtomElement::Offset(double dx, double dy) {
  MoveBox(&box_, dx, dy);
  placement_.x += static_cast<float>(dx);
  placement_.y += static_cast<float>(dy);
}

void QVEPageAtomElement::AdjustBoundary(double dRight, double dBottom, double dLeft, double dTop) {
  box_.x1 += dRight;
  box_.y1 += dBottom;
  box_.x0 += dLeft;
  box_.y0 += dTop;
}

QV_FLOWPOSITION QVEPageAtomElement::GetSortPosition() const {
  return IsLeafElementType(kind_) ? position_ : QV_FLOWPOSITION{};
}

// --- Paths ---

void QVEPathEle::OffsetContent(double dx, double dy) { MoveBox(&box_, dx, dy); }

void QVEPathEle::FreePathData(QVEPathData* data) {
  if (!data) return;
  delete[] data->segments;
  *data = QVEPathData{};
}

int32_t QVEPathEle::MapSegmentType(int32_t code) { return code >= 0 && code <= 2 ? code : 0; }

int32_t QVEPathEle::MapLineStyle(int32_t code) { return code >= 2 && code <= 5 ? code - 2 : 2; }

// --- Containers ---

QVEPageXElement::QVEPageXElement(int32_t kind, const QVEHTMLStructureDoc* document,
                                 QVEResourceOpenFunction opener, QVEImageSizeFunction imageSize,
                                 IQVFontEngineLite* fontEngine, uint64_t writingMode)
    : QVEPageElement(kind),
      document_(document),
      opener_(std::move(opener)),
      imageSize_(std::move(imageSize)),
      fontEngine_(fontEngine),
      writingMode_(writingMode) {}

QVEPageXElement::~QVEPageXElement() { QVEPageXElement::ClearLayout(); }

void QVEPageXElement::ClearLayout() {
  lines_.clear();
  iteration_.clear();
  cursor_ = -1;
  for (QVEPageElement* e : backgrounds_) delete e;
  for (QVEPageElement* e : decorations_) delete e;
  backgrounds_.clear();
  decorations_.clear();
  shadowedBorders_.clear();
}

bool QVEPageXElement::IsEmpty() const {
  return lines_.empty() && decorations_.empty() && backgrounds_.empty();
}

int32_t QVEPageXElement::Render(IQVOutputSystem* output, QvPaintContext ctx,
                                const QVE_RENDER_OPTION* option, int32_t pass) {
  if (pass != QVE_GetRenderPassBackground()) return 0;
  for (QVEPageElement* e : backgrounds_) {
    e->Render(output, ctx, option, pass);
    renderResult_ |= e->GetRenderResult();
  }
  for (QVEPageElement* e : shadowedBorders_) {
    if (e->GetKind() == QVE_ELE_PATH) static_cast<QVEBorderEle*>(e)->RenderShadow(output, ctx, option);
  }
  for (QVEPageElement* e : decorations_) {
    e->Render(output, ctx, option, pass);
    renderResult_ |= e->GetRenderResult();
  }
  return 0;
}

int32_t QVEPageXElement::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                      const QVE_RENDER_OPTION* option, int32_t pass,
                                      const QV_BOX& rect) {
  if (pass != QVE_GetRenderPassBackground()) return 0;
  for (QVEPageElement* e : backgrounds_) e->RenderInRect(output, ctx, option, pass, rect);
  for (QVEPageElement* e : shadowedBorders_) {
    if (e->GetKind() == QVE_ELE_PATH) {
      static_cast<QVEBorderEle*>(e)->RenderShadowInRect(output, ctx, option, rect);
    }
  }
  for (QVEPageElement* e : decorations_) e->RenderInRect(output, ctx, option, pass, rect);
  return 0;
}

void QVEPageXElement::Offset(double dx, double dy) {
  MoveBox(&contentBoundary_.box, dx, dy);
  for (QVEPageLineRecord& l : lines_) MoveBox(&l.box, dx, dy);
  MoveBox(&boundary_.box, dx, dy);
  if (IsClipping()) MoveBox(&clip_.box, dx, dy);
  MoveBox(&outerBox_, dx, dy);
  for (QVEPageElement* e : backgrounds_) e->Offset(dx, dy);
  for (QVEPageElement* e : decorations_) e->Offset(dx, dy);
}

void QVEPageXElement::OffsetContent(double dx, double dy) {
  MoveBox(&contentBoundary_.box, dx, dy);
  for (QVEPageLineRecord& l : lines_) MoveBox(&l.box, dx, dy);
}

void QVEPageXElement::AdjustBoundary(double dRight, double dBottom, double dLeft, double dTop) {
  const auto adjust = [&](QV_BOX* b) {
    b->x0 += dLeft;
    b->y0 += dTop;
    b->x1 += dRight;
    b->y1 += dBottom;
  };
  const bool clipping = IsClipping();
  adjust(&boundary_.box);
  if (clipping) adjust(&clip_.box);
  for (QVEPageElement* e : backgrounds_) e->AdjustBoundary(dRight, dBottom, dLeft, dTop);
  for (QVEPageElement* e : decorations_) e->AdjustBoundary(dRight, dBottom, dLeft, dTop);
}

void QVEPageXElement::AddLineRecord(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
                                    const QV_BOX& box) {
  if (!(begin < end) || QVEBoxIsPoint(box)) return;
  lines_.push_back({begin, end, box, this});
}

void QVEPageXElement::CollectOwnLines(std::vector<QVEPageLineRecord>* out) const {
  for (const QVEPageLineRecord& line : lines_) {
    if (out->empty() || !(line.begin < out->back().end)) {
      out->push_back(line);
      continue;
    }
    for (auto it = out->begin(); it != out->end(); ++it) {
      if (!(it->begin < line.end)) {
        out->insert(it, line);
        break;
      }
    }
  }
}

void QVEPageXElement::CollectLines(std::vector<QVEPageLineRecord>* out) {
  if (out) CollectOwnLines(out);
}

int32_t QVEPageXElement::BeginChildren() {
  iteration_.clear();
  iteration_.insert(iteration_.end(), backgrounds_.begin(), backgrounds_.end());
  iteration_.insert(iteration_.end(), decorations_.begin(), decorations_.end());
  cursor_ = -1;
  return 1;
}

bool QVEPageXElement::NextChild() {
  ++cursor_;
  return cursor_ >= 0 && static_cast<size_t>(cursor_) < iteration_.size();
}

QVEPageElement* QVEPageXElement::CurrentChild() const {
  if (cursor_ < 0 || static_cast<size_t>(cursor_) >= iteration_.size()) return nullptr;
  return iteration_[static_cast<size_t>(cursor_)];
}

int32_t QVEPageXElement::EndChildren() {
  cursor_ = -1;
  iteration_.clear();
  return 1;
}

bool QVEPageXElement::IsKindInvisible(int32_t kind) const {
  if (kind <= 0 || kind > 32) return false;
  return (invisibleMask_ >> (kind - 1)) & 1u;
}

QV_BOX QVEPageXElement::GetParentOuterBox() const { return parent_ ? parent_->outerBox_ : QV_BOX{}; }

QV_MATRIX QVEPageXElement::GetEffectiveTransform(double ox, double oy) const {
  if (QVEIsIdentityTransform(transform_)) return {1, 0, 0, 1, 0, 0};
  const QV_BOX& b = boundary_.box;
  const float cx = static_cast<float>(b.x0 - ox + std::fabs(b.x1 - b.x0) * 0.5);
  const float cy = static_cast<float>(b.y0 - oy + std::fabs(b.y1 - b.y0) * 0.5);
  const QV_MATRIX to = {1, 0, 0, 1, -cx, -cy};
  const QV_MATRIX back = {1, 0, 0, 1, cx, cy};
  const QV_MATRIX turned = MultiplyAffineMatrix(&to, &transform_);
  return MultiplyAffineMatrix(&turned, &back);
}

void QVEPageXElement::SetNodePageMaker(QVENodePageMaker maker) { NodePageMaker() = std::move(maker); }

void QVEPageXElement::SetNodePageReleaser(std::function<void(QVEFlexPage*)> releaser) {
  NodePageReleaser() = std::move(releaser);
}

void QVEPageXElement::ReleaseNodePage(QVEFlexPage* page) {
  if (page && NodePageReleaser()) NodePageReleaser()(page);
}

double QVEPageXElement::GetTableWidth() const { return std::fabs(boundary_.box.x1 - boundary_.box.x0); }

QVEFlexPage* QVEPageXElement::CreateNodePage() const {
  if (!document_ || !node_ || node_ == document_->GetNodeHead() || !opener_ || !fontEngine_ ||
      !NodePageMaker()) {
    return nullptr;
  }
  QVENodePageRequest request;
  request.document = document_;
  request.node = node_;
  request.opener = opener_;
  request.imageSize = imageSize_;
  request.fontEngine = fontEngine_;
  request.first = node_->position;
  request.last = node_->partner ? node_->partner->position : node_->position;
  return NodePageMaker()(request);
}

