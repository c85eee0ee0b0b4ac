#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"

#include "Engine/Epub/PageElements/Header/QVEImageEle.h"
#include "Engine/Epub/PageElements/Header/QVEInlineObjectEle.h"

#include <algorithm>
#include <cmath>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureItems.h"
#include "Engine/Epub/Html/Header/QVEHTMLValues.h"
#include "Engine/Epub/PageElements/Header/QVEGalleryEle.h"
#include "Engine/Epub/PageElements/Header/QVEImgBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEPageEleFactory.h"
#include "Engine/Epub/PageElements/Header/QVEPageEleIterator.h"
#include "Engine/Epub/PageElements/Header/QVETableEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"

namespace {
constexpr int32_t kNothingFound = 1;
constexpr int32_t kBadRange = 5;

// An inline object's item; the core marks both object kinds.
bool IsObjectItem(const LG_LAYOUTITEM& item) {
  return item.kind == LG_PIECE_OBJECT_B || item.kind == LG_PIECE_OBJECT;
}

bool Outside(double v) { return v <= -kQVEPageTolerance || v >= kQVEPageTolerance; }

void DeleteAll(std::vector<QVEPageElement*>* list) {
  for (QVEPageElement* e : *list) delete e;
  list->clear();
}
}  // namespace

QVEBlockEle::QVEBlockEle(int32_t kind, const QVEHTMLStructureDoc* document,
                         QVEResourceOpenFunction opener, QVEImageSizeFunction imageSize,
                         IQVFontEngineLite* fontEngine, uint64_t writingMode)
    : QVEPageXElement(kind, document, std::move(opener), std::move(imageSize), fontEngine,
                      writingMode) {
  if (document) exerciseNode_ = document->GetNodeHead();
}

QVEBlockEle::~QVEBlockEle() { QVEBlockEle::ClearLayout(); }

void QVEBlockEle::ClearLayout() {
  content_.reset();
  QVEPageXElement::ClearLayout();
  leaves_.clear();
  exercises_.clear();
  shadowed_.clear();
  DeleteAll(&contentPass_);
  DeleteAll(&foreground_);
  DeleteAll(&ordered_);
  DeleteAll(&borderPass_);
}

bool QVEBlockEle::IsEmpty() const {
  return ordered_.empty() && contentPass_.empty() && borderPass_.empty() &&
         QVEPageXElement::IsEmpty();
}

bool QVEBlockEle::SaveTransform(IQVOutputSystem* output, QvPaintContext ctx, double ox,
                                double oy) {
  if (!output || !ctx) return false;
  const QV_MATRIX m = GetEffectiveTransform(ox, oy);
  if (QVEIsIdentityTransform(m)) return false;
  output->Save(ctx);
  output->ConcatTransform(ctx, &m);
  return true;
}

int32_t QVEBlockEle::Render(IQVOutputSystem* output, QvPaintContext ctx,
                            const QVE_RENDER_OPTION* option, int32_t pass) {
  if (!visible_) return 0;
  renderResult_ = 0;
  const bool transformed = SaveTransform(output, ctx, 0, 0);
  QVEPageXElement::Render(output, ctx, option, pass);
  bool clipped = false;
  if (IsClipping() && !QVEBoxIsPoint(contentBoundary_.box) && output && ctx) {
    output->Save(ctx);
    output->ClipRect(ctx, &contentBoundary_.box, 0);
    clipped = true;
  }
  const auto draw = [&](const std::vector<QVEPageElement*>& list) {
    for (QVEPageElement* e : list) {
      e->Render(output, ctx, option, pass);
      renderResult_ |= e->GetRenderResult();
    }
  };
  if (pass == QVE_GetRenderPassBorder()) {
    for (QVETextEle* t : shadowed_) t->RenderShadow(output, ctx, option);
    draw(borderPass_);
  }
  if (pass == QVE_GetRenderPassContent()) draw(contentPass_);
  if (pass == QVE_GetRenderPassForeground() || pass == QVE_GetRenderPassForeground2()) {
    draw(foreground_);
  }
  draw(ordered_);
  if (output && ctx) {
    if (clipped) output->Restore(ctx);
    if (transformed) output->Restore(ctx);
  }
  return 0;
}

int32_t QVEBlockEle::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                  const QVE_RENDER_OPTION* option, int32_t pass,
                                  const QV_BOX& r) {
  const QV_BOX& b = boundary_.box;
  if (b.y0 < b.y1 && (r.x0 > b.x1 || r.x1 < b.x0 || r.y0 > b.y1 || r.y1 < b.y0)) return 0;
  if (b.y0 == b.y1 && IsEmpty()) return 0;
  if (!visible_) return 0;
  const bool transformed = SaveTransform(output, ctx, r.x0, r.y0);
  QVEPageXElement::RenderInRect(output, ctx, option, pass, r);
  bool clipped = false;
  if (IsClipping() && !QVEBoxIsPoint(contentBoundary_.box) && output && ctx) {
    const QV_BOX& c = contentBoundary_.box;
    const QV_BOX moved(c.x0 - r.x0, c.y0 - r.y0, c.x1 - r.x0, c.y1 - r.y0);
    output->Save(ctx);
    output->ClipRect(ctx, &moved, 0);
    clipped = true;
  }
  const auto draw = [&](const std::vector<QVEPageElement*>& list) {
    for (QVEPageElement* e : list) e->RenderInRect(output, ctx, option, pass, r);
  };
  if (pass == QVE_GetRenderPassBorder()) {
    for (QVETextEle* t : shadowed_) t->RenderShadowInRect(output, ctx, option, r);
    draw(borderPass_);
  }
  if (pass == QVE_GetRenderPassContent()) draw(contentPass_);
  if (pass == QVE_GetRenderPassForeground() || pass == QVE_GetRenderPassForeground2()) {
    for (QVEPageElement* e : foreground_) {
      e->RenderInRect(output, ctx, option, pass, r);
      if (e->GetRenderResult() != 0) renderResult_ = e->GetRenderResult();
    }
  }
  draw(ordered_);
  if (output && ctx) {
    if (clipped) output->Restore(ctx);
    if (transformed) output->Restore(ctx);
  }
  return 0;
}

void QVEBlockEle::Offset(double dx, double dy) {
  QVEPageXElement::Offset(dx, dy);
  for (auto* list : {&ordered_, &contentPass_, &foreground_, &borderPass_}) {
    for (QVEPageElement* e : *list) e->Offset(dx, dy);
  }
}

void QVEBlockEle::OffsetContent(double dx, double dy) {
  QVEPageXElement::OffsetContent(dx, dy);
  for (auto* list : {&ordered_, &contentPass_, &foreground_, &borderPass_}) {
    for (QVEPageElement* e : *list) e->Offset(dx, dy);
  }
}

void QVEBlockEle::InsertOrdered(QVEPageElement* element) {
  const QV_FLOWPOSITION p = element->GetSortPosition();
  if (ordered_.empty() || !(p < ordered_.back()->GetSortPosition())) {
    ordered_.push_back(element);
    return;
  }
  // First child strictly after p: equal positions keep their creation order.
  const auto at = std::upper_bound(
      ordered_.begin(), ordered_.end(), p,
      [](const QV_FLOWPOSITION& v, const QVEPageElement* e) { return v < e->GetSortPosition(); });
  ordered_.insert(at, element);
}

void QVEBlockEle::PlaceForegroundOrOrdered(const LG_LAYOUTITEM& item, QVEPageElement* element) {
  if (item.partFlags[0] != 0 && item.partFlags[1] == 0) {
    foreground_.push_back(element);
  } else {
    InsertOrdered(element);
  }
}

void QVEBlockEle::AdoptChild(QVEPageXElement* child, const QV_FLOWPOSITION& begin) {
  child->SetParent(this);
  child->SetInvisibleMask(invisibleMask_);
  child->SetBegin(begin);
  if (IsKindInvisible(child->GetKind())) child->SetVisible(0);
  InsertOrdered(child);
}

QVEBlockEle* QVEBlockEle::AddChildBlock(int32_t kind, const QV_FLOWPOSITION& begin) {
  if (kind != QVE_ELE_BLOCK && kind != QVE_ELE_PREBLOCK && kind != QVE_ELE_EXERCISE) {
    return nullptr;
  }
  auto* child = new QVEBlockEle(kind, document_, opener_, imageSize_, fontEngine_, writingMode_);
  AdoptChild(child, begin);
  return child;
}

QVEPageXElement* QVEBlockEle::AddTable(const QV_FLOWPOSITION& begin) {
  auto* table = new QVETableEle(document_, opener_, imageSize_, fontEngine_, writingMode_);
  AdoptChild(table, begin);
  return table;
}

QVEPageXElement* QVEBlockEle::AddGallery(const QV_FLOWPOSITION& begin) {
  auto* gallery = new QVEGalleryEle(document_, opener_, imageSize_, fontEngine_, writingMode_);
  AdoptChild(gallery, begin);
  return gallery;
}

QVEPageXElement* QVEBlockEle::AddImageBlock(int32_t blockType, const QV_FLOWPOSITION& begin) {
  if (blockType < QVE_IMGBLOCK_STATIC || blockType > QVE_IMGBLOCK_FULLSCREEN) return nullptr;
  if (blockType == QVE_IMGBLOCK_MULTICALLOUT) return AddMultiCallout(begin);
  if (blockType == QVE_IMGBLOCK_FULLSCREEN) return AddIFSImageBlock(begin);
  auto* block =
      new QVEImgBlockEle(blockType, document_, opener_, imageSize_, fontEngine_, writingMode_);
  AdoptChild(block, begin);
  return block;
}

QVEPageXElement* QVEBlockEle::AddMultiCallout(const QV_FLOWPOSITION& begin) {
  auto* block = new QVEMultiCalloutEle(document_, opener_, imageSize_, fontEngine_, writingMode_);
  AdoptChild(block, begin);
  return block;
}

QVEPageXElement* QVEBlockEle::AddIFSImageBlock(const QV_FLOWPOSITION& begin) {
  auto* block = new QVEIFSImageBlockEle(document_, opener_, imageSize_, fontEngine_, writingMode_);
  AdoptChild(block, begin);
  return block;
}

QVETextEle* QVEBlockEle::AddText(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                                 const QV_FLOWPOSITION& position, const QVEPagePoint& origin,
                                 double scale) {
  QVETextEle* text = QVEPageEleFactory::CreateText(item, piece, position, origin.x, origin.y,
                                                   fontEngine_, scale, &families_);
  if (!text) {
    AddPlaceholder(item.character, QV_BOX());
    return nullptr;
  }
  static const HTMLPieceStyle kDefaultStyle;
  const HTMLPieceStyle& style = piece && piece->style ? *piece->style : kDefaultStyle;
  const HTMLPieceEmphasisStyle& e = style.emphasisStyle;
  text->SetEmphasis({e.kind, e.fill, e.shape, e.character}, style.emphasisColor);
  // A text drawn from an installed face keeps the engine that holds it.
  if (!text->GetFontEngine()) text->SetFontEngine(fontEngine_);
  text->SetWritingMode(GetWritingModeLow(), static_cast<int32_t>(writingMode_ >> 32));
  text->SetRenderPass(QVE_GetRenderPassForeground());
  if (IsKindInvisible(QVE_ELE_TEXT)) text->SetVisible(0);
  const QVETextShadow shadow = {style.shadowOffsetX * scale, style.shadowOffsetY * scale,
                                style.shadowBlur * scale, style.shadowColor};
  if (Outside(shadow.offsetX) || Outside(shadow.offsetY) || Outside(shadow.blur)) {
    text->SetShadow(shadow);
    shadowed_.push_back(text);
  }
  PlaceForegroundOrOrdered(item, text);
  return text;
}

QVEPageElement* QVEBlockEle::AddPlaceholder(int32_t value, const QV_BOX& box) {
  if (ordered_.empty() || ordered_.back()->GetKind() != QVE_ELE_TEXT) return nullptr;
  const auto* last = static_cast<const QVETextEle*>(ordered_.back());
  QV_BOX at = box;
  if (QVEBoxIsPoint(box)) {
    at = last->GetBox();
    if (GetWritingModeLow() != 0) {
      at.y1 -= 0.001;
      at.y0 = at.y1;
    } else {
      at.x1 -= 0.001;
      at.x0 = at.x1;
    }
  }
  auto* placeholder = new QVEInvisibleEle(at, QVEPlacement(), last->GetPosition(), value);
  InsertOrdered(placeholder);
  return placeholder;
}

QVEPageElement* QVEBlockEle::AddImageOrFootnote(const LG_LAYOUTITEM& item,
                                                const HTMLContentPiece* piece,
                                                const QV_FLOWPOSITION& position,
                                                const QVEPagePoint& origin) {
  if (!document_) return nullptr;
  return AddImageEntry(item, piece, position, origin, document_->FindImageItem(position));
}

QVEPageElement* QVEBlockEle::AddImageEntry(const LG_LAYOUTITEM& item,
                                           const HTMLContentPiece* piece,
                                           const QV_FLOWPOSITION& position,
                                           const QVEPagePoint& origin,
                                           const QVEHTMLImageItem* entry) {
  if (!piece || piece->kind != 4 || !entry || !entry->valid) return nullptr;
  const uint8_t styleByte = piece->style ? piece->style->inLink : 0;
  QVEPageAtomElement* made = nullptr;
  if (entry->kind == 2) {
    QVEFootnoteEle* mark =
        QVEPageEleFactory::CreateFootnote(item, *entry, position, origin.x, origin.y, opener_);
    if (!mark) return nullptr;
    mark->SetStream(entry->dataStream);
    made = mark;
  } else {
    QVEImageEle* image = QVEPageEleFactory::CreateImage(item, *entry, position, origin.x,
                                                        origin.y, opener_, 0, styleByte);
    if (!image) return nullptr;
    image->SetStream(entry->dataStream);
    if (entry->mapName.GetLength() != 0 && document_) {
      image->SetImageMap(document_->FindImageMap(entry->mapName));
    }
    made = image;
  }
  made->SetRenderPass(QVE_GetRenderPassForeground2());
  if (IsKindInvisible(made->GetKind())) made->SetVisible(0);
  PlaceForegroundOrOrdered(item, made);
  return made;
}

QVEPageElement* QVEBlockEle::AddMedia(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                                      const QV_FLOWPOSITION& position,
                                      const QVEPagePoint& origin) {
  if (!IsObjectItem(item) || !piece || (piece->subKind != 12 && piece->subKind != 13) ||
      !document_) {
    return nullptr;
  }
  const QVEHTMLMediaItem* entry = document_->FindMediaItem(position);
  if (!entry || !entry->valid) return nullptr;
  const uint8_t styleByte = piece->style ? piece->style->inLink : 0;
  QVEMediaEle* media = QVEPageEleFactory::CreateMedia(item, *entry, position, origin.x, origin.y,
                                                      opener_, styleByte);
  if (!media) return nullptr;
  media->SetRenderPass(QVE_GetRenderPassForeground2());
  if (IsKindInvisible(media->GetKind())) media->SetVisible(0);
  PlaceForegroundOrOrdered(item, media);
  return media;
}

QVEPageElement* QVEBlockEle::Add3dModel(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                                        const QV_FLOWPOSITION& position,
                                        const QVEPagePoint& origin) {
  // Only models of the collada type are shown.
  constexpr int32_t kModelType = 24;
  if (!IsObjectItem(item) || !piece || piece->subKind != 14 || !document_) {
    return nullptr;
  }
  const QVEHTML3dModelItem* entry = document_->Find3dModelItem(position);
  if (!entry || !entry->valid || entry->mediaType != kModelType) return nullptr;
  const uint8_t styleByte = piece->style ? piece->style->inLink : 0;
  QVE3dModelEle* model = QVEPageEleFactory::Create3dModel(item, *entry, position, origin.x,
                                                          origin.y, opener_, styleByte);
  if (!model) return nullptr;
  model->SetRenderPass(QVE_GetRenderPassForeground2());
  if (IsKindInvisible(model->GetKind())) model->SetVisible(0);
  PlaceForegroundOrOrdered(item, model);
  return model;
}

QVEPageElement* QVEBlockEle::AddInput(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                                      const QV_FLOWPOSITION& position,
                                      const QVEPagePoint& origin, void* answerSource,
                                      double scale) {
  if (item.kind != LG_PIECE_OBJECT_C || !piece || piece->kind != 6 || !document_ ||
      !fontEngine_) {
    return nullptr;
  }
  const QVEHTMLInputItem* entry = document_->FindInputItem(position);
  if (!entry) return nullptr;
  static const HTMLPieceStyle kDefaultStyle;
  const HTMLPieceStyle& style = piece->style ? *piece->style : kDefaultStyle;
  UnicodeString family;
  if (item.fontFamily) {
    if (item.fontKind == LG_FONTREF_PATH) {
      if (const wchar_t* name = fontEngine_->FindFamilyByAlias(item.fontFamily)) family = name;
    } else {
      family = item.fontFamily;
    }
  }
  const double size =
      (piece->subKind == 8 || piece->subKind == 9 ? style.scriptFontSize : style.fontSize) * scale;
  IQVEInputControl* control =
      answerSource ? static_cast<IQVEAnswerSource*>(answerSource)
                         ->CreateInputControl(position, entry->answerWeight)
                   : nullptr;
  const QV_BOX b = QVEPageEleFactory::ItemBox(item, origin.x, origin.y);
  QVEPlacement placement;
  placement.x = static_cast<float>(b.x0);
  placement.y = static_cast<float>(b.y0);
  auto* input = new QVEInputEle(QVE_ELE_INPUT, b, placement, position, family,
                                CalcFontStyleFlags(style.fontStyle, style.fontWeight), entry, size,
                                document_, style.inLink, control);
  input->SetOpener(opener_);
  input->SetImageSize(imageSize_);
  input->SetFontEngine(fontEngine_);
  input->SetWritingMode(writingMode_);
  input->SetRenderPass(QVE_GetRenderPassForeground2());
  // The reader draws its own control over it.
  input->SetVisible(0);
  PlaceForegroundOrOrdered(item, input);
  return input;
}

QVEPageElement* QVEBlockEle::AddFormula(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                                        const QV_FLOWPOSITION& position,
                                        const QVEPagePoint& origin) {
  if (!piece || piece->kind != 4 || piece->subKind != 11) return nullptr;
  const uint8_t styleByte = piece->style ? piece->style->inLink : 0;
  QVEFormulaEle* formula =
      QVEPageEleFactory::CreateFormula(item, position, origin.x, origin.y, styleByte);
  if (!formula) return nullptr;
  formula->SetFontEngine(fontEngine_);
  if (IsKindInvisible(formula->GetKind())) formula->SetVisible(0);
  PlaceForegroundOrOrdered(item, formula);
  return formula;
}

QVEPageElement* QVEBlockEle::AddContentPassImage(const LG_LAYOUTITEM& item,
                                                 const HTMLContentPiece*,
                                                 const QV_FLOWPOSITION& position,
                                                 const QVEPagePoint& origin,
                                                 const QVEHTMLImageItem* entry) {
  if (!IsObjectItem(item) || !entry || !entry->valid) return nullptr;
  QVEPageAtomElement* made = nullptr;
  if (entry->kind == 2) {
    QVEFootnoteEle* mark =
        QVEPageEleFactory::CreateFootnote(item, *entry, position, origin.x, origin.y, opener_);
    if (mark) mark->SetStream(entry->dataStream);
    made = mark;
  } else {
    QVEImageEle* image = QVEPageEleFactory::CreateImage(item, *entry, position, origin.x,
                                                        origin.y, opener_, 1, 0);
    if (image) image->SetStream(entry->dataStream);
    made = image;
  }
  if (!made) return nullptr;
  made->SetRenderPass(QVE_GetRenderPassContent());
  if (IsKindInvisible(made->GetKind())) made->SetVisible(0);
  contentPass_.push_back(made);
  return made;
}

QVETextEle* QVEBlockEle::AddContentPassText(const LG_LAYOUTITEM& item,
                                            const HTMLContentPiece* piece,
                                            const QV_FLOWPOSITION& position,
                                            const QVEPagePoint& origin, double scale) {
  QVETextEle* text = QVEPageEleFactory::CreateText(item, piece, position, origin.x, origin.y,
                                                   fontEngine_, scale, &families_);
  if (!text) return nullptr;
  // A text drawn from an installed face keeps the engine that holds it.
  if (!text->GetFontEngine()) text->SetFontEngine(fontEngine_);
  text->SetWritingMode(GetWritingModeLow(), static_cast<int32_t>(writingMode_ >> 32));
  text->SetRenderPass(QVE_GetRenderPassContent());
  if (IsKindInvisible(QVE_ELE_TEXT)) text->SetVisible(0);
  contentPass_.push_back(text);
  return text;
}

void QVEBlockEle::SetKind(int32_t kind) {
  if (kind == QVE_ELE_PREBLOCK || kind == QVE_ELE_BLOCK) kind_ = kind;
}

bool QVEBlockEle::RemoveChild(QVEPageElement* element) {
  const auto it = std::find(ordered_.begin(), ordered_.end(), element);
  if (it == ordered_.end()) return false;
  ordered_.erase(it);
  shadowed_.erase(std::remove(shadowed_.begin(), shadowed_.end(), element), shadowed_.end());
  iteration_.clear();
  cursor_ = -1;
  delete element;
  // Every cache up to the root may point into the removed subtree.
  for (QVEPageXElement* x = this; x; x = x->GetParent()) x->OnSubtreeChanged();
  return true;
}

void QVEBlockEle::OnSubtreeChanged() {
  const bool hadLeaves = !leaves_.empty();
  leaves_.clear();
  exercises_.clear();
  if (hadLeaves) CollectElements(&leaves_);
}

void QVEBlockEle::OffsetContentPassElements(double dx, double dy) {
  for (QVEPageElement* e : contentPass_) e->Offset(dx, dy);
}

void QVEBlockEle::ClearContentPassElements() { DeleteAll(&contentPass_); }

const std::vector<QVEPageElement*>& QVEBlockEle::GetElements() {
  if (leaves_.empty()) CollectElements(&leaves_);
  return leaves_;
}

void QVEBlockEle::CollectElements(std::vector<QVEPageElement*>* out) {
  if (!out) return;
  for (QVEPageElement* e : ordered_) {
    const int32_t kind = e->GetKind();
    const auto* x = e->IsContainer() ? static_cast<const QVEPageXElement*>(e) : nullptr;
    const int32_t blockType = x ? x->GetBlockType() : 0;
    const bool unitBlock = kind == QVE_ELE_IMGBLOCK && (blockType == QVE_IMGBLOCK_MULTICALLOUT ||
                                                        blockType == QVE_IMGBLOCK_FULLSCREEN);
    if (kind == QVE_ELE_BLOCK || kind == QVE_ELE_EXERCISE ||
        (kind == QVE_ELE_IMGBLOCK && !unitBlock) ||
        (kind == QVE_ELE_TABLE && x->GetTableType() != 2)) {
      static_cast<QVEPageXElement*>(e)->CollectElements(out);
    } else {
      // Interactive tables, galleries, callout and frame-sequence blocks
      // are one unit each.
      out->push_back(e);
    }
  }
}

void QVEBlockEle::CollectInlineElements(std::vector<QVEPageElement*>* out) {
  if (!out) return;
  for (QVEPageElement* e : contentPass_) {
    if (e->GetKind() == QVE_ELE_TEXT || e->GetKind() == QVE_ELE_IMAGE) out->push_back(e);
  }
  if (contentPass_.empty()) return;
  for (QVEPageElement* e : ordered_) {
    if (e->GetKind() == QVE_ELE_BLOCK || e->GetKind() == QVE_ELE_TABLE) {
      static_cast<QVEPageXElement*>(e)->CollectInlineElements(out);
    }
  }
}

void QVEBlockEle::CollectExercises(std::vector<QVEPageElement*>* out) {
  if (!out) return;
  for (QVEPageElement* e : ordered_) {
    if (e->GetKind() == QVE_ELE_BLOCK || e->GetKind() == QVE_ELE_TABLE) {
      static_cast<QVEPageXElement*>(e)->CollectExercises(out);
    } else if (e->GetKind() == QVE_ELE_EXERCISE) {
      out->push_back(e);
    }
  }
}

void QVEBlockEle::CollectLines(std::vector<QVEPageLineRecord>* out) {
  if (!out) return;
  CollectOwnLines(out);
  for (QVEPageElement* e : ordered_) {
    if (e->IsContainer()) static_cast<QVEPageXElement*>(e)->CollectLines(out);
  }
}

int32_t QVEBlockEle::BeginChildren() {
  QVEPageXElement::BeginChildren();
  iteration_.insert(iteration_.end(), shadowed_.begin(), shadowed_.end());
  for (auto* list : {&borderPass_, &contentPass_, &foreground_, &ordered_}) {
    iteration_.insert(iteration_.end(), list->begin(), list->end());
  }
  return 1;
}

void QVEBlockEle::FitToBox(const QV_BOX& t) {
  if (QVEBoxIsPoint(t)) return;
  const QV_BOX& b = boundary_.box;
  const double dRight = t.x1 - b.x1, dBottom = t.y1 - b.y1;
  const double dLeft = t.x0 - b.x0, dTop = t.y0 - b.y0;
  AdjustBoundary(dRight, dBottom, dLeft, dTop);
  for (QVEPageElement* e : ordered_) {
    if (e->IsContainer()) e->AdjustBoundary(dRight, dBottom, dLeft, dTop);
  }
}

QVEFlexPage* QVEBlockEle::CreateExerciseNodePage() const {
  if (!document_ || !exerciseNode_ || exerciseNode_ == document_->GetNodeHead()) return nullptr;
  QVEBlockEle probe(kind_, document_, opener_, imageSize_, fontEngine_, writingMode_);
  probe.SetNode(exerciseNode_);
  return probe.CreateNodePage();
}

QVEPageContent* QVEBlockEle::GetContent() {
  if (!content_) {
    content_ = std::make_unique<QVEPageContent>(ordered_, lines_, document_, GetWritingModeLow(),
                                                static_cast<int32_t>(writingMode_ >> 32));
    if (IsClipping()) content_->SetClipBox(contentBoundary_.box);
  }
  return content_.get();
}

namespace {
QV_POS ToPos(const QVEPagePoint& p) { return {p.x, p.y}; }
}  // namespace

int32_t QVEBlockEle::GetTextRects(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
                                  int32_t mode, std::vector<QV_BOX>* out) {
  return GetContent()->GetTextRects(begin, end, mode, out);
}
int32_t QVEBlockEle::GetRangeRects(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
                                   std::vector<QV_BOX>* out) {
  return GetTextRects(begin, end, 0, out);
}
int32_t QVEBlockEle::GetTextLines(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
                                  int32_t type, std::vector<QV_BOX>* out) {
  return GetContent()->GetTextLines(begin, end, type, out);
}
int32_t QVEBlockEle::GetTextRangeByPoints(const QVEPagePoint& first, const QVEPagePoint& second,
                                          int32_t mode, QV_FLOWPOSITION* begin,
                                          QV_FLOWPOSITION* end) {
  return GetContent()->GetTextRangeByPoints(ToPos(first), ToPos(second), mode, begin, end);
}
int32_t QVEBlockEle::HitTestText(const QVEPagePoint& point, int32_t mode, QV_FLOWPOSITION* begin,
                                 QV_FLOWPOSITION* end) {
  return GetContent()->HitTestText(ToPos(point), mode, begin, end);
}
int32_t QVEBlockEle::HitTestObject(const QVEPagePoint& point, QVE_HITTEST_OBJECT_INFO* info) {
  return GetContent()->HitTestObject(ToPos(point), info);
}
int32_t QVEBlockEle::HitTestLink(const QVEPagePoint& point, QVE_LINK_INFO* info) {
  return GetContent()->HitTestLink(ToPos(point), info);
}
int32_t QVEBlockEle::HitTestFootnote(const QVEPagePoint& point, QVE_FOOTNOTE_INFO* info) {
  return GetContent()->HitTestFootnote(ToPos(point), info);
}
int32_t QVEBlockEle::HitTestGallery(const QVEPagePoint& point, IQVEGallery** gallery) {
  return GetContent()->HitTestGallery(ToPos(point), gallery);
}
int32_t QVEBlockEle::HitTestPreBlock(const QVEPagePoint& point, QVE_PREBLOCK_INFO* info) {
  return GetContent()->HitTestPreBlock(ToPos(point), info);
}
int32_t QVEBlockEle::HitTestImageBlock(const QVEPagePoint& point, QVE_IMAGEBLOCK_INFO* info) {
  return GetContent()->HitTestImageBlock(ToPos(point), info);
}
int32_t QVEBlockEle::HitTestTable(const QVEPagePoint& point, QVE_TABLE_INFO* info) {
  return GetContent()->HitTestTable(ToPos(point), info);
}
void QVEBlockEle::FreeHitTestObject(QVE_HITTEST_OBJECT_INFO* info) {
  QVEPageContent::FreeHitTestObject(info);
}
void QVEBlockEle::FreeLinkInfo(QVE_LINK_INFO* info) { QVEPageContent::FreeLinkInfo(info); }
void QVEBlockEle::FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) {
  QVEPageContent::FreeFootnoteInfo(info);
}
void QVEBlockEle::FreeGallery(IQVEGallery* gallery) { QVEPageContent::FreeGallery(gallery); }
void QVEBlockEle::FreePreBlockInfo(QVE_PREBLOCK_INFO* info) {
  QVEPageContent::FreePreBlockInfo(info);
}
void QVEBlockEle::FreeImageBlockInfo(QVE_IMAGEBLOCK_INFO* info) {
  QVEPageContent::FreeImageBlockInfo(info);
}
void QVEBlockEle::FreeTableInfo(QVE_TABLE_INFO* info) { QVEPageContent::FreeTableInfo(info); }

IQVETextIterator* QVEBlockEle::CreateTextIterator() {
  return new QVETextIterator(GetElements(), writingMode_);
}
IQVEFootnoteIterator* QVEBlockEle::CreateFootnoteIterator() {
  return new QVEFootnoteIterator(GetElements(), writingMode_);
}
IQVEImageIterator* QVEBlockEle::CreateImageIterator() {
  return new QVEImageIterator(GetElements(), writingMode_);
}
IQVEMediaIterator* QVEBlockEle::CreateMediaIterator() {
  return new QVEMediaIterator(GetElements(), writingMode_);
}
IQVEInputIterator* QVEBlockEle::CreateInputIterator() {
  return new QVEInputIterator(GetElements(), writingMode_);
}
IQVEGalleryIterator* QVEBlockEle::CreateGalleryIterator() {
  return new QVEGalleryIterator(GetElements(), writingMode_);
}
IQVEHitableObjIterator* QVEBlockEle::CreateHitableObjIterator() {
  return new QVEHitableObjIterator(GetElements(), writingMode_);
}
IQVEPreBlockIterator* QVEBlockEle::CreatePreBlockIterator() {
  return new QVEPreBlockIterator(GetElements(), writingMode_);
}
IQVEImgBlockIterator* QVEBlockEle::CreateImgBlockIterator() {
  return new QVEImgBlockIterator(GetElements(), writingMode_);
}
IQVETableIterator* QVEBlockEle::CreateTableIterator() {
  return new QVETableIterator(GetElements(), writingMode_);
}
IQVEExerciseIterator* QVEBlockEle::CreateExerciseIterator() {
  if (exercises_.empty()) CollectExercises(&exercises_);
  return new QVEExerciseIterator(exercises_, writingMode_);
}

int32_t QVEBlockEle::RenderTextRange(IQVOutputSystem* output, QvPaintContext ctx,
                                     const QVE_RENDER_OPTION* option, const QV_FLOWRANGE& range,
                                     const QV_BOX& rect) {
  if (!(range.start < range.end) || QVEBoxIsPoint(rect)) return kBadRange;
  const std::vector<QVEPageElement*>& leaves = GetElements();
  if (leaves.empty()) return kNothingFound;
  const int32_t pass = QVE_GetRenderPassForeground();
  for (QVEPageElement* e : leaves) {
    if (e->GetKind() != QVE_ELE_TEXT) continue;
    const QV_FLOWPOSITION& p = static_cast<QVETextEle*>(e)->GetPosition();
    if (p < range.start) continue;
    if (!(p < range.end)) break;
    e->RenderInRect(output, ctx, option, pass, rect);
  }
  return 0;
}
