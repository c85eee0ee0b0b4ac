#include "Engine/Epub/PageElements/Header/QVEGalleryEle.h"

#include <memory>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEImageEle.h"
#include "Engine/Epub/PageElements/Header/QVEPageEleIterator.h"

namespace {
constexpr int32_t kNothingFound = 1;
constexpr int32_t kNoElement = 4;
constexpr int32_t kBadArgument = 5;
constexpr int32_t kNullOutput = 6;
constexpr int32_t kNoOutputSystem = 2406;
constexpr int32_t kPaintFailed = 2407;
constexpr int32_t kGalleryCellCode = 6;

void MoveBox(QV_BOX* b, double dx, double dy) {
  b->x0 += dx;
  b->x1 += dx;
  b->y0 += dy;
  b->y1 += dy;
}

// Draws through an output system of its own over the option's bitmap.
template <typename Draw>
int32_t PaintOwn(const QVE_RENDER_OPTION* option, Draw draw) {
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  if (!out) return kNoOutputSystem;
  out->SetGamma(option ? option->gamma : 1.0);
  double dx = 0, dy = 0;
  QvPaintContext ctx = option ? out->BeginPaint(option->paintKind, option->bitmap, &dx, &dy) : nullptr;
  if (!ctx) return kPaintFailed;
  for (int32_t pass = 1; pass <= QVE_GetRenderPassCount(); ++pass) draw(out.get(), ctx, pass);
  out->EndPaint(ctx);
  return 0;
}
}  // namespace

QVEGalleryEle::QVEGalleryEle(const QVEHTMLStructureDoc* document, QVEResourceOpenFunction opener,
                             QVEImageSizeFunction imageSize, IQVFontEngineLite* fontEngine,
                             uint64_t writingMode)
    : QVEPageXElement(QVE_ELE_GALLERY, document, std::move(opener), std::move(imageSize),
                      fontEngine, writingMode) {}

QVEGalleryEle::~QVEGalleryEle() {
  content_.reset();
  for (QVEGalleryCell& c : cells_) {
    delete c.image;
    delete c.firstTitle;
    delete c.secondTitle;
  }
}

QVEGalleryCell* QVEGalleryEle::CellAt(int32_t cell) {
  if (cell < 0) return nullptr;
  // Grown to the index itself, so that a cell without a first title keeps
  // its later groups in their own cell.
  if (static_cast<size_t>(cell) >= cells_.size()) cells_.resize(static_cast<size_t>(cell) + 1);
  return &cells_[static_cast<size_t>(cell)];
}

QVEBlockEle* QVEGalleryEle::NewGroup(int32_t nodeCode) {
  auto* g =
      new QVEBlockEle(QVE_ELE_BLOCK, document_, opener_, imageSize_, fontEngine_, writingMode_);
  g->SetParent(this);
  g->SetNodeCode(nodeCode);
  g->SetInvisibleMask(invisibleMask_);
  active_.clear();
  content_.reset();
  return g;
}

QVEBlockEle* QVEGalleryEle::CreateImageGroup(int32_t cell) {
  QVEGalleryCell* c = CellAt(cell);
  if (!c) return nullptr;
  delete c->image;
  return c->image = NewGroup(kGalleryCellCode);
}

QVEBlockEle* QVEGalleryEle::CreateFirstTitleGroup(int32_t cell, int32_t nodeCode) {
  QVEGalleryCell* c = CellAt(cell);
  if (!c) return nullptr;
  delete c->firstTitle;
  return c->firstTitle = NewGroup(nodeCode);
}

QVEBlockEle* QVEGalleryEle::CreateSecondTitleGroup(int32_t cell, int32_t nodeCode) {
  QVEGalleryCell* c = CellAt(cell);
  if (!c) return nullptr;
  delete c->secondTitle;
  return c->secondTitle = NewGroup(nodeCode);
}

void QVEGalleryEle::SetActiveCell(int32_t cell) {
  previousCell_ = activeCell_;
  activeCell_ = cell;
}

void QVEGalleryEle::CollectActiveCell() {
  if (!active_.empty() || !ValidCell(activeCell_)) return;
  const QVEGalleryCell& c = cells_[static_cast<size_t>(activeCell_)];
  QVEBlockEle* order[3] = {nullptr, nullptr, nullptr};
  switch (arrangement_) {
    case 0: order[0] = c.image; order[1] = c.firstTitle; order[2] = c.secondTitle; break;
    case 1: order[0] = c.firstTitle; order[1] = c.image; order[2] = c.secondTitle; break;
    case 2: order[0] = c.firstTitle; order[1] = c.secondTitle; order[2] = c.image; break;
    default: return;
  }
  for (QVEBlockEle* g : order)
    if (g) active_.push_back(g);
}

bool QVEGalleryEle::ActiveListCurrent() const {
  return activeCell_ == previousCell_ && !active_.empty();
}

const std::vector<QVEPageElement*>& QVEGalleryEle::GetActiveGroups() {
  if (!ActiveListCurrent()) {
    active_.clear();
    CollectActiveCell();
    previousCell_ = activeCell_;
  }
  return active_;
}

int32_t QVEGalleryEle::Render(IQVOutputSystem* output, QvPaintContext ctx,
                              const QVE_RENDER_OPTION* option, int32_t pass) {
  if (!visible_) return 0;
  renderResult_ = 0;
  QVEPageXElement::Render(output, ctx, option, pass);
  if (!ValidCell(activeCell_)) return 0;
  const QVEGalleryCell& c = cells_[static_cast<size_t>(activeCell_)];
  for (QVEBlockEle* g : {c.image, c.firstTitle, c.secondTitle}) {
    if (!g) continue;
    g->Render(output, ctx, option, pass);
    renderResult_ |= g->GetRenderResult();
  }
  return 0;
}

int32_t QVEGalleryEle::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                    const QVE_RENDER_OPTION* option, int32_t pass,
                                    const QV_BOX& rect) {
  if (!visible_ || !QVEBoxesTouch(boundary_.box, rect)) return 0;
  QVEPageXElement::RenderInRect(output, ctx, option, pass, rect);
  if (!ValidCell(activeCell_)) return 0;
  const QVEGalleryCell& c = cells_[static_cast<size_t>(activeCell_)];
  for (QVEBlockEle* g : {c.image, c.firstTitle, c.secondTitle})
    if (g) g->RenderInRect(output, ctx, option, pass, rect);
  return 0;
}

int32_t QVEGalleryEle::RenderCell(int32_t cell, const QVE_RENDER_OPTION* option) {
  if (!ValidCell(cell)) return kBadArgument;
  const QVEGalleryCell c = cells_[static_cast<size_t>(cell)];
  const QV_BOX box = boundary_.box;
  return PaintOwn(option, [&](IQVOutputSystem* out, QvPaintContext ctx, int32_t pass) {
    for (QVEBlockEle* g : {c.image, c.firstTitle, c.secondTitle})
      if (g) g->RenderInRect(out, ctx, option, pass, box);
  });
}

int32_t QVEGalleryEle::RenderGroupInBox(QVEBlockEle* group, const QV_BOX& box,
                                        const QVE_RENDER_OPTION* option) {
  if (!group) return kNothingFound;
  return PaintOwn(option, [&](IQVOutputSystem* out, QvPaintContext ctx, int32_t pass) {
    group->RenderInRect(out, ctx, option, pass, box);
  });
}

int32_t QVEGalleryEle::RenderCellImage(int32_t cell, const QVE_RENDER_OPTION* option) {
  if (!ValidCell(cell)) return kBadArgument;
  return RenderGroupInBox(cells_[static_cast<size_t>(cell)].image, imageArea_, option);
}

int32_t QVEGalleryEle::RenderCellFirstTitle(int32_t cell, const QVE_RENDER_OPTION* option) {
  if (!ValidCell(cell)) return kBadArgument;
  if (titleCount_ < 1) return kNothingFound;
  return RenderGroupInBox(cells_[static_cast<size_t>(cell)].firstTitle, firstTitleArea_, option);
}

int32_t QVEGalleryEle::RenderCellSecondTitle(int32_t cell, const QVE_RENDER_OPTION* option) {
  if (!ValidCell(cell)) return kBadArgument;
  if (titleCount_ < 2) return kNothingFound;
  return RenderGroupInBox(cells_[static_cast<size_t>(cell)].secondTitle, secondTitleArea_,
                          option);
}

int32_t QVEGalleryEle::GetCellImageInfo(int32_t cell, QVE_HITTEST_OBJECT_INFO* info) const {
  if (!ValidCell(cell)) return kBadArgument;
  QVEBlockEle* group = cells_[static_cast<size_t>(cell)].image;
  if (!group) return kNothingFound;
  IQVEImageIterator* it = group->CreateImageIterator();
  if (!it) return kNothingFound;
  const bool found = it->MoveToNext();
  if (found && info) it->GetCurrentImageInfo(info);
  QVEBlockEle::DestroyImageIterator(it);
  return found ? 0 : kNothingFound;
}

void QVEGalleryEle::MoveCells(double dx, double dy) {
  for (QVEGalleryCell& c : cells_)
    for (QVEBlockEle* g : {c.image, c.firstTitle, c.secondTitle})
      if (g) g->Offset(dx, dy);
  if (arrangement_ >= 0) MoveBox(&imageArea_, dx, dy);
  if (titleCount_ > 0) MoveBox(&firstTitleArea_, dx, dy);
  if (titleCount_ > 1) MoveBox(&secondTitleArea_, dx, dy);
}

void QVEGalleryEle::Offset(double dx, double dy) {
  QVEPageXElement::Offset(dx, dy);
  MoveCells(dx, dy);
}

void QVEGalleryEle::OffsetContent(double dx, double dy) {
  QVEPageXElement::OffsetContent(dx, dy);
  MoveCells(dx, dy);
}

bool QVEGalleryEle::IsEmpty() const {
  for (const QVEGalleryCell& c : cells_)
    for (const QVEBlockEle* g : {c.image, c.firstTitle, c.secondTitle})
      if (g && !g->IsEmpty()) return false;
  return QVEPageXElement::IsEmpty();
}

void QVEGalleryEle::ClearLayout() {
  QVEPageXElement::ClearLayout();
  active_.clear();
  content_.reset();
  previousCell_ = -1;
  activeCell_ = -1;
  for (QVEGalleryCell& c : cells_) {
    delete c.image;
    delete c.firstTitle;
    delete c.secondTitle;
  }
  cells_.clear();
}

void QVEGalleryEle::OnSubtreeChanged() {
  active_.clear();
  content_.reset();
}

QVEPageContent* QVEGalleryEle::GetContent() {
  if (content_ && ActiveListCurrent()) return content_.get();
  content_.reset();
  GetActiveGroups();
  if (active_.empty()) return nullptr;
  content_ = std::make_unique<QVEPageContent>(active_, lines_, document_, GetWritingModeLow(),
                                              static_cast<int32_t>(writingMode_ >> 32));
  return content_.get();
}

void QVEGalleryEle::CollectElements(std::vector<QVEPageElement*>* out) {
  if (!out) return;
  for (QVEPageElement* g : GetActiveGroups())
    if (g->GetKind() == QVE_ELE_BLOCK) static_cast<QVEPageXElement*>(g)->CollectElements(out);
}

void QVEGalleryEle::CollectImageElements(std::vector<QVEPageElement*>* out) const {
  if (!out) return;
  for (const QVEGalleryCell& c : cells_)
    if (c.image && c.image->GetKind() == QVE_ELE_BLOCK) c.image->CollectElements(out);
}

int32_t QVEGalleryEle::BeginChildren() {
  QVEPageXElement::BeginChildren();
  const std::vector<QVEPageElement*>& groups = GetActiveGroups();
  iteration_.insert(iteration_.end(), groups.begin(), groups.end());
  cursor_ = -1;
  return 1;
}

// --- Reader interface ---

QVEGalleryEleImpl::QVEGalleryEleImpl(QVEGalleryEle* gallery) : gallery_(gallery) {
  if (gallery_) cellElements_.resize(gallery_->GetCellCount());
}

QV_FLOWPOSITION QVEGalleryEleImpl::GetBeginPosition() {
  return gallery_ ? gallery_->GetBegin() : QV_FLOWPOSITION{};
}
QV_FLOWPOSITION QVEGalleryEleImpl::GetEndPosition() {
  return gallery_ ? gallery_->GetEnd() : QV_FLOWPOSITION{};
}
QV_BOX QVEGalleryEleImpl::GetBoundary() {
  return gallery_ ? gallery_->GetBoundary().box : QV_BOX{};
}

QV_BOX QVEGalleryEleImpl::InGallery(const QV_BOX& a) const {
  const QV_BOX& g = gallery_->GetBoundary().box;
  return QV_BOX(a.x0 - g.x0, a.y0 - g.y0, a.x1 - g.x0, a.y1 - g.y0);
}

QV_BOX QVEGalleryEleImpl::GetImageBoundary() {
  return gallery_ ? gallery_->GetImageArea() : QV_BOX{};
}
QV_BOX QVEGalleryEleImpl::GetImageBoundaryInGallery() {
  return gallery_ ? InGallery(gallery_->GetImageArea()) : QV_BOX{};
}
QV_BOX QVEGalleryEleImpl::GetFirstTitleBoundary() {
  return gallery_ ? gallery_->GetFirstTitleArea() : QV_BOX{};
}
QV_BOX QVEGalleryEleImpl::GetFirstTitleBoundaryInGallery() {
  return gallery_ ? InGallery(gallery_->GetFirstTitleArea()) : QV_BOX{};
}
QV_BOX QVEGalleryEleImpl::GetSecondTitleBoundary() {
  return gallery_ ? gallery_->GetSecondTitleArea() : QV_BOX{};
}
QV_BOX QVEGalleryEleImpl::GetSecondTitleBoundaryInGallery() {
  return gallery_ ? InGallery(gallery_->GetSecondTitleArea()) : QV_BOX{};
}
uint32_t QVEGalleryEleImpl::GetCellCount() { return gallery_ ? gallery_->GetCellCount() : 0; }
uint32_t QVEGalleryEleImpl::GetTitleCount() {
  return gallery_ ? static_cast<uint32_t>(gallery_->GetTitleCount()) : 0;
}
void QVEGalleryEleImpl::SetCurActiveCell(int32_t cell) {
  if (gallery_) gallery_->SetActiveCell(cell);
}
int32_t QVEGalleryEleImpl::GetCurActiveCell() { return gallery_ ? gallery_->GetActiveCell() : -1; }

int32_t QVEGalleryEleImpl::RenderCellByIndex(int32_t cell, const QVE_RENDER_OPTION* option) {
  return gallery_ ? gallery_->RenderCell(cell, option) : kNoElement;
}
int32_t QVEGalleryEleImpl::RenderCellImageByIndex(int32_t cell, const QVE_RENDER_OPTION* option) {
  return gallery_ ? gallery_->RenderCellImage(cell, option) : kNoElement;
}
int32_t QVEGalleryEleImpl::RenderFirstTitleByCellIndex(int32_t cell,
                                                       const QVE_RENDER_OPTION* option) {
  return gallery_ ? gallery_->RenderCellFirstTitle(cell, option) : kNoElement;
}
int32_t QVEGalleryEleImpl::RenderSecondTitleByCellIndex(int32_t cell,
                                                        const QVE_RENDER_OPTION* option) {
  return gallery_ ? gallery_->RenderCellSecondTitle(cell, option) : kNoElement;
}
int32_t QVEGalleryEleImpl::GetImageInfoByCellIndex(int32_t cell, QVE_HITTEST_OBJECT_INFO* info) {
  return gallery_ ? gallery_->GetCellImageInfo(cell, info) : kNoElement;
}
void QVEGalleryEleImpl::FreeImageInfo(QVE_HITTEST_OBJECT_INFO* info) {
  if (gallery_) QVEImageEle::FreeImageInfo(info);
}

int32_t QVEGalleryEleImpl::GetTextRects(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
                                        QV_BOX** rects, int32_t* count) {
  if (!gallery_) return kNoElement;
  if (!rects || !count) return kNullOutput;
  QVEPageContent* content = gallery_->GetContent();
  if (!content) return kNothingFound;
  *rects = nullptr;
  *count = 0;
  std::vector<QV_BOX> found;
  const int32_t code = content->GetTextRects(begin, end, 1, &found);
  if (code != 0) return code;
  if (found.empty()) return kNothingFound;
  *rects = new QV_BOX[found.size()];
  for (size_t i = 0; i < found.size(); ++i) (*rects)[i] = found[i];
  *count = static_cast<int32_t>(found.size());
  return 0;
}

void QVEGalleryEleImpl::FreeTextRects(QV_BOX* rects) { delete[] rects; }

int32_t QVEGalleryEleImpl::GetTextRangeByPoints(const QV_POS& first, const QV_POS& second,
                                                int32_t mode, QV_FLOWPOSITION* begin,
                                                QV_FLOWPOSITION* end) {
  if (!gallery_) return kNoElement;
  QVEPageContent* content = gallery_->GetContent();
  return content ? content->GetTextRangeByPoints(first, second, mode, begin, end) : kNothingFound;
}

int32_t QVEGalleryEleImpl::HitTestText(const QV_POS& point, int32_t mode, QV_FLOWPOSITION* begin,
                                       QV_FLOWPOSITION* end) {
  if (!gallery_) return kNoElement;
  QVEPageContent* content = gallery_->GetContent();
  return content ? content->HitTestText(point, mode, begin, end) : kNothingFound;
}

int32_t QVEGalleryEleImpl::HitTestFootnote(const QV_POS& point, QVE_FOOTNOTE_INFO* info) {
  if (!gallery_) return kNoElement;
  QVEPageContent* content = gallery_->GetContent();
  return content ? content->HitTestFootnote(point, info) : kNothingFound;
}

void QVEGalleryEleImpl::FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) {
  if (gallery_ && gallery_->GetContent()) QVEPageContent::FreeFootnoteInfo(info);
}

int32_t QVEGalleryEleImpl::HitTestLink(const QV_POS& point, QVE_LINK_INFO* info) {
  if (!gallery_) return kNoElement;
  QVEPageContent* content = gallery_->GetContent();
  return content ? content->HitTestLink(point, info) : kNothingFound;
}

void QVEGalleryEleImpl::FreeLinkInfo(QVE_LINK_INFO* info) {
  if (gallery_ && gallery_->GetContent()) QVEPageContent::FreeLinkInfo(info);
}

const std::vector<QVEPageElement*>* QVEGalleryEleImpl::ActiveCellElements() {
  if (!gallery_) return nullptr;
  const int32_t cell = gallery_->GetActiveCell();
  if (cell < 0 || static_cast<size_t>(cell) >= cellElements_.size()) return nullptr;
  std::vector<QVEPageElement*>& list = cellElements_[static_cast<size_t>(cell)];
  if (list.empty()) gallery_->CollectElements(&list);
  return list.empty() ? nullptr : &list;
}

IQVEFootnoteIterator* QVEGalleryEleImpl::CreateFootnoteIterator() {
  const std::vector<QVEPageElement*>* list = ActiveCellElements();
  return list ? new QVEFootnoteIterator(*list, gallery_->GetWritingMode()) : nullptr;
}
void QVEGalleryEleImpl::DestroyFootnoteIterator(IQVEFootnoteIterator* iterator) {
  delete iterator;
}

IQVEHitableObjIterator* QVEGalleryEleImpl::CreateHitableObjIterator() {
  const std::vector<QVEPageElement*>* list = ActiveCellElements();
  return list ? new QVEHitableObjIterator(*list, gallery_->GetWritingMode()) : nullptr;
}
void QVEGalleryEleImpl::DestroyHitableObjIterator(IQVEHitableObjIterator* iterator) {
  delete iterator;
}

IQVEImageIterator* QVEGalleryEleImpl::CreateImageIterator() {
  if (!gallery_) return nullptr;
  if (images_.empty()) gallery_->CollectImageElements(&images_);
  return images_.empty() ? nullptr : new QVEImageIterator(images_, gallery_->GetWritingMode());
}
void QVEGalleryEleImpl::DestroyImageIterator(IQVEImageIterator* iterator) { delete iterator; }
