#include "Engine/Epub/PageElements/Header/QVETableEle.h"

#include <algorithm>

#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"

QVETableEle::QVETableEle(const QVEHTMLStructureDoc* document, QVEResourceOpenFunction opener,
                         QVEImageSizeFunction imageSize, IQVFontEngineLite* fontEngine,
                         uint64_t writingMode)
    : QVEPageXElement(QVE_ELE_TABLE, document, std::move(opener), std::move(imageSize),
                      fontEngine, writingMode) {}

QVETableEle::~QVETableEle() {
  content_.reset();
  for (QVEPageElement* c : cells_) delete c;
}

int32_t QVETableEle::Render(IQVOutputSystem* output, QvPaintContext ctx,
                            const QVE_RENDER_OPTION* option, int32_t pass) {
  if (!visible_) return 0;
  renderResult_ = 0;
  QVEPageXElement::Render(output, ctx, option, pass);
  for (QVEPageElement* c : cells_) {
    c->Render(output, ctx, option, pass);
    renderResult_ |= c->GetRenderResult();
  }
  return 0;
}

int32_t QVETableEle::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                  const QVE_RENDER_OPTION* option, int32_t pass,
                                  const QV_BOX& r) {
  if (!visible_) return 0;
  const QV_BOX& b = boundary_.box;
  // Touching edges count as meeting.
  if (b.x1 < r.x0 || b.x0 > r.x1 || b.y1 < r.y0 || b.y0 > r.y1) return 0;
  QVEPageXElement::RenderInRect(output, ctx, option, pass, r);
  for (QVEPageElement* c : cells_) c->RenderInRect(output, ctx, option, pass, r);
  return 0;
}

void QVETableEle::Offset(double dx, double dy) {
  QVEPageXElement::Offset(dx, dy);
  for (QVEPageElement* c : cells_) c->Offset(dx, dy);
}

void QVETableEle::OffsetContent(double dx, double dy) {
  QVEPageXElement::OffsetContent(dx, dy);
  // Cells move whole, their own boxes and decorations with them.
  for (QVEPageElement* c : cells_) c->Offset(dx, dy);
}

bool QVETableEle::IsEmpty() const { return cells_.empty() && QVEPageXElement::IsEmpty(); }

void QVETableEle::ClearLayout() {
  QVEPageXElement::ClearLayout();
  content_.reset();
  for (QVEPageElement* c : cells_) delete c;
  cells_.clear();
}

QVEPageContent* QVETableEle::GetContent() {
  if (!content_) {
    content_ = std::make_unique<QVEPageContent>(cells_, lines_, document_, GetWritingModeLow(),
                                                static_cast<int32_t>(writingMode_ >> 32));
  }
  return content_.get();
}

void QVETableEle::CollectElements(std::vector<QVEPageElement*>* out) {
  if (!out) return;
  for (QVEPageElement* c : cells_)
    if (c->GetKind() == QVE_ELE_BLOCK) static_cast<QVEPageXElement*>(c)->CollectElements(out);
}

void QVETableEle::CollectInlineElements(std::vector<QVEPageElement*>* out) {
  if (!out) return;
  for (QVEPageElement* c : cells_)
    if (c->GetKind() == QVE_ELE_BLOCK)
      static_cast<QVEPageXElement*>(c)->CollectInlineElements(out);
}

void QVETableEle::CollectExercises(std::vector<QVEPageElement*>* out) {
  if (!out) return;
  for (QVEPageElement* c : cells_)
    if (c->GetKind() == QVE_ELE_BLOCK) static_cast<QVEPageXElement*>(c)->CollectExercises(out);
}

int32_t QVETableEle::BeginChildren() {
  QVEPageXElement::BeginChildren();
  iteration_.insert(iteration_.end(), cells_.begin(), cells_.end());
  cursor_ = -1;
  return 1;
}

QVEBlockEle* QVETableEle::AddCell() {
  auto* cell =
      new QVEBlockEle(QVE_ELE_BLOCK, document_, opener_, imageSize_, fontEngine_, writingMode_);
  cell->SetParent(this);
  cell->SetInvisibleMask(invisibleMask_);
  cells_.push_back(cell);
  content_.reset();
  return cell;
}

bool QVETableEle::RemoveCell(QVEPageElement* cell) {
  const auto it = std::find(cells_.begin(), cells_.end(), cell);
  if (it == cells_.end()) return false;
  cells_.erase(it);
  iteration_.clear();
  cursor_ = -1;
  delete cell;
  for (QVEPageXElement* x = this; x; x = x->GetParent()) x->OnSubtreeChanged();
  return true;
}
