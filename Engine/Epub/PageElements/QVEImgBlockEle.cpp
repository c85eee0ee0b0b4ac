#include "Engine/Epub/PageElements/Header/QVEImgBlockEle.h"

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureItems.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEImageEle.h"

namespace {
constexpr int32_t kNothingFound = 1;
constexpr int32_t kNoElement = 4;
constexpr int32_t kBadArgument = 5;
constexpr int32_t kNullOutput = 6;
constexpr int32_t kPositionImageRelative = 5;

bool IsGroup(const QVEPageElement* e) { return e && e->GetKind() == QVE_ELE_BLOCK; }

// Absolute lengths only; em, ex and percentages give 0.
double LengthInPixels(const QVECSSLengthValue& v) {
  if (v.kind != 1) return 0;
  const double r = QVE_GetCssPixelDpi();
  if (r == 0) return 0;
  const double x = v.length.value;
  switch (v.length.unit) {
    case QVE_CSS_UNIT_IN: return x * r;
    case QVE_CSS_UNIT_CM: return x * r * 10 / 25.4;
    case QVE_CSS_UNIT_MM: return x * r / 25.4;
    case QVE_CSS_UNIT_PT: return x * r / 72;
    case QVE_CSS_UNIT_PC: return x * r / 6;
    case QVE_CSS_UNIT_PX: return x;
    default: return 0;
  }
}
}  // namespace

QVEFlexPage* QVEMakeNodeFlexPage(const QVEPageXElement& owner, const QVEHTMLStructureNode* node) {
  const QVEHTMLStructureDoc* doc = owner.GetDocument();
  if (!doc || !node || node == doc->GetNodeHead()) return nullptr;
  // A probe element carries the owner's resources to the page maker.
  QVEBlockEle probe(QVE_ELE_BLOCK, doc, owner.GetOpener(), owner.GetImageSize(),
                    owner.GetFontEngine(), owner.GetWritingMode());
  probe.SetNode(node);
  return probe.CreateNodePage();
}

QVEImgBlockEle::QVEImgBlockEle(int32_t blockType, const QVEHTMLStructureDoc* document,
                               QVEResourceOpenFunction opener, QVEImageSizeFunction imageSize,
                               IQVFontEngineLite* fontEngine, uint64_t writingMode)
    : QVEPageXElement(QVE_ELE_IMGBLOCK, document, std::move(opener), std::move(imageSize),
                      fontEngine, writingMode),
      blockType_(blockType) {}

QVEImgBlockEle::~QVEImgBlockEle() {
  content_.reset();
  delete image_;
  delete firstTitle_;
  delete secondTitle_;
}

void QVEImgBlockEle::SetArrangement(int32_t arrangement) {
  arrangement_ = arrangement;
  groups_.clear();
  content_.reset();
}

QVEBlockEle* QVEImgBlockEle::NewGroup(int32_t nodeCode) {
  auto* g =
      new QVEBlockEle(QVE_ELE_BLOCK, document_, opener_, imageSize_, fontEngine_, writingMode_);
  g->SetParent(this);
  g->SetNodeCode(nodeCode);
  g->SetInvisibleMask(invisibleMask_);
  groups_.clear();
  content_.reset();
  return g;
}

QVEBlockEle* QVEImgBlockEle::CreateImageGroup(int32_t nodeCode) {
  if (image_) return nullptr;
  return image_ = NewGroup(nodeCode);
}

QVEBlockEle* QVEImgBlockEle::CreateFirstTitleGroup(int32_t nodeCode) {
  if (firstTitle_) return nullptr;
  return firstTitle_ = NewGroup(nodeCode);
}

QVEBlockEle* QVEImgBlockEle::CreateSecondTitleGroup(int32_t nodeCode) {
  if (secondTitle_) return nullptr;
  return secondTitle_ = NewGroup(nodeCode);
}

void QVEImgBlockEle::CollectGroups() {
  if (!groups_.empty()) return;
  QVEBlockEle* order[3] = {nullptr, nullptr, nullptr};
  switch (arrangement_) {
    case 0: order[0] = image_; order[1] = firstTitle_; order[2] = secondTitle_; break;
    case 1: order[0] = firstTitle_; order[1] = image_; order[2] = secondTitle_; break;
    case 2: order[0] = firstTitle_; order[1] = secondTitle_; order[2] = image_; break;
    default: return;
  }
  for (QVEBlockEle* g : order)
    if (g) groups_.push_back(g);
}

const std::vector<QVEPageElement*>& QVEImgBlockEle::GetGroups() {
  CollectGroups();
  return groups_;
}

int32_t QVEImgBlockEle::Render(IQVOutputSystem* output, QvPaintContext ctx,
                               const QVE_RENDER_OPTION* option, int32_t pass) {
  if (!visible_) return 0;
  renderResult_ = 0;
  QVEPageXElement::Render(output, ctx, option, pass);
  // The picture first whatever the reading order, so titles lie over it.
  for (QVEBlockEle* g : {image_, firstTitle_, secondTitle_}) {
    if (!g) continue;
    g->Render(output, ctx, option, pass);
    renderResult_ |= g->GetRenderResult();
  }
  return 0;
}

int32_t QVEImgBlockEle::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                     const QVE_RENDER_OPTION* option, int32_t pass,
                                     const QV_BOX& rect) {
  if (!visible_ || !QVEBoxesTouch(boundary_.box, rect)) return 0;
  QVEPageXElement::RenderInRect(output, ctx, option, pass, rect);
  for (QVEBlockEle* g : {image_, firstTitle_, secondTitle_})
    if (g) g->RenderInRect(output, ctx, option, pass, rect);
  return 0;
}

void QVEImgBlockEle::Offset(double dx, double dy) {
  QVEPageXElement::Offset(dx, dy);
  for (QVEBlockEle* g : {image_, firstTitle_, secondTitle_})
    if (g) g->Offset(dx, dy);
}

void QVEImgBlockEle::OffsetContent(double dx, double dy) {
  QVEPageXElement::OffsetContent(dx, dy);
  for (QVEBlockEle* g : {image_, firstTitle_, secondTitle_})
    if (g) g->Offset(dx, dy);
}

bool QVEImgBlockEle::IsEmpty() const {
  for (const QVEBlockEle* g : {image_, firstTitle_, secondTitle_})
    if (g && !g->IsEmpty()) return false;
  return QVEPageXElement::IsEmpty();
}

void QVEImgBlockEle::ClearLayout() {
  QVEPageXElement::ClearLayout();
  groups_.clear();
  content_.reset();
  delete image_;
  delete firstTitle_;
  delete secondTitle_;
  image_ = firstTitle_ = secondTitle_ = nullptr;
}

void QVEImgBlockEle::OnSubtreeChanged() {
  groups_.clear();
  content_.reset();
}

QVEPageContent* QVEImgBlockEle::GetContent() {
  if (content_ && !groups_.empty()) return content_.get();
  content_.reset();
  groups_.clear();
  CollectGroups();
  if (groups_.empty()) return nullptr;
  content_ = std::make_unique<QVEPageContent>(groups_, lines_, document_, GetWritingModeLow(),
                                              static_cast<int32_t>(writingMode_ >> 32));
  return content_.get();
}

void QVEImgBlockEle::CollectElements(std::vector<QVEPageElement*>* out) {
  if (!out) return;
  CollectGroups();
  for (QVEPageElement* g : groups_)
    if (IsGroup(g)) static_cast<QVEPageXElement*>(g)->CollectElements(out);
}

int32_t QVEImgBlockEle::BeginChildren() {
  QVEPageXElement::BeginChildren();
  CollectGroups();
  iteration_.insert(iteration_.end(), groups_.begin(), groups_.end());
  cursor_ = -1;
  return 1;
}

IQVEImageIterator* QVEImgBlockEle::CreateImageIterator() const {
  return image_ ? image_->CreateImageIterator() : nullptr;
}

void QVEImgBlockEle::DestroyImageIterator(IQVEImageIterator* iterator) const {
  if (image_) QVEBlockEle::DestroyImageIterator(iterator);
}

QV_BOX QVEImgBlockEle::GetBaseImageBox() const {
  IQVEImageIterator* it = CreateImageIterator();
  if (!it) return {};
  QV_BOX box;
  if (it->MoveToNext()) box = it->GetCurrentBoundary();
  DestroyImageIterator(it);
  return box;
}

// --- Multi-callout ---

QVEMultiCalloutEle::QVEMultiCalloutEle(const QVEHTMLStructureDoc* document,
                                       QVEResourceOpenFunction opener,
                                       QVEImageSizeFunction imageSize,
                                       IQVFontEngineLite* fontEngine, uint64_t writingMode)
    : QVEImgBlockEle(QVE_IMGBLOCK_MULTICALLOUT, document, std::move(opener), std::move(imageSize),
                     fontEngine, writingMode) {}

void QVEMultiCalloutEle::AddCallout(const QV_FLOWPOSITION& position,
                                    const QVEHTMLStructureNode* title,
                                    const QVEHTMLStructureNode* caption) {
  callouts_.push_back({position, title, caption});
}

int32_t QVEMultiCalloutEle::GetCalloutInfo(int32_t index, QVE_CALLOUT_INFO* info) const {
  if (!info) return kNullOutput;
  *info = QVE_CALLOUT_INFO{};
  if (index < 0 || static_cast<size_t>(index) >= callouts_.size()) return kBadArgument;
  if (!document_) return kNoElement;
  const QVE_CALLOUT_INFO* entry = document_->FindCalloutItem(callouts_[index].position);
  if (!entry) return kNothingFound;
  *info = *entry;
  return 0;
}

QVEFlexPage* QVEMultiCalloutEle::CreateNodePage(const QVEHTMLStructureNode* node) const {
  return QVEMakeNodeFlexPage(*this, node);
}

void QVEMultiCalloutEle::GetCalloutTitle(int32_t index, QVEFlexPage** page) const {
  if (!page) return;
  *page = nullptr;
  if (index >= 0 && static_cast<size_t>(index) < callouts_.size())
    *page = CreateNodePage(callouts_[index].title);
}

void QVEMultiCalloutEle::GetCalloutCaption(int32_t index, QVEFlexPage** page) const {
  if (!page) return;
  *page = nullptr;
  if (index >= 0 && static_cast<size_t>(index) < callouts_.size())
    *page = CreateNodePage(callouts_[index].caption);
}

void QVEMultiCalloutEle::ReleaseCalloutPage(QVEFlexPage* page) {
  QVEPageXElement::ReleaseNodePage(page);
}

// --- Frame sequence ---

QVEIFSImageBlockEle::QVEIFSImageBlockEle(const QVEHTMLStructureDoc* document,
                                         QVEResourceOpenFunction opener,
                                         QVEImageSizeFunction imageSize,
                                         IQVFontEngineLite* fontEngine, uint64_t writingMode)
    : QVEImgBlockEle(QVE_IMGBLOCK_FULLSCREEN, document, std::move(opener), std::move(imageSize),
                     fontEngine, writingMode) {}

void QVEIFSImageBlockEle::AddFrame(const QVEHTMLStructureNode* node) {
  if (node && node->phase == 1) frames_.push_back(node);
}

void QVEIFSImageBlockEle::GetFrameSize(int32_t index, double* width, double* height) const {
  double w = 0, h = 0;
  if (index >= 0 && static_cast<size_t>(index) < frames_.size()) {
    const QVEHTMLNodeStyle* st = frames_[index]->style;
    if (st && st->position == kPositionImageRelative) {
      w = LengthInPixels(st->width);
      h = LengthInPixels(st->height);
    }
  }
  if (width) *width = w;
  if (height) *height = h;
}

int32_t QVEIFSImageBlockEle::GetFrame(int32_t index, QVEFlexPage** page) const {
  if (!page) return kNullOutput;
  *page = nullptr;
  if (index < 0 || static_cast<size_t>(index) >= frames_.size() || !document_ ||
      frames_[index] == document_->GetNodeHead())
    return kNoElement;
  *page = QVEMakeNodeFlexPage(*this, frames_[index]);
  return *page ? 0 : kNoElement;
}

// --- Reader interface ---

QV_FLOWPOSITION QVEMultiCalloutEleImpl::GetBeginPosition() {
  return element_ ? element_->GetBegin() : QV_FLOWPOSITION{};
}

QV_FLOWPOSITION QVEMultiCalloutEleImpl::GetEndPosition() {
  return element_ ? element_->GetEnd() : QV_FLOWPOSITION{};
}

int32_t QVEMultiCalloutEleImpl::GetBaseImageInfo(QVE_HITTEST_OBJECT_INFO* info) {
  if (!element_) return kNoElement;
  if (!info) return kNullOutput;
  IQVEImageIterator* it = element_->CreateImageIterator();
  if (!it) return kNothingFound;
  it->GetCurrentImageInfo(info);
  element_->DestroyImageIterator(it);
  return 0;
}

void QVEMultiCalloutEleImpl::FreeBaseImageInfo(QVE_HITTEST_OBJECT_INFO* info) {
  QVEImageEle::FreeImageInfo(info);
}

IQVEImageIterator* QVEMultiCalloutEleImpl::CreateImageIterator() {
  return element_ ? element_->CreateImageIterator() : nullptr;
}

void QVEMultiCalloutEleImpl::DestroyImageIterator(IQVEImageIterator* iterator) {
  if (element_) element_->DestroyImageIterator(iterator);
}

uint32_t QVEMultiCalloutEleImpl::GetCalloutCount() {
  return element_ ? element_->GetCalloutCount() : 0;
}

QV_BOX QVEMultiCalloutEleImpl::GetNavigationRect() {
  return element_ ? element_->GetNavigationRect() : QV_BOX{};
}

int32_t QVEMultiCalloutEleImpl::GetCalloutBasicInfo(int32_t index, QVE_CALLOUT_INFO* info) {
  return element_ ? element_->GetCalloutInfo(index, info) : kNoElement;
}

void QVEMultiCalloutEleImpl::GetCalloutTitle(int32_t index, QVEFlexPage** page) {
  if (!page) return;
  *page = nullptr;
  if (element_) element_->GetCalloutTitle(index, page);
}

void QVEMultiCalloutEleImpl::GetCalloutCaption(int32_t index, QVEFlexPage** page) {
  if (!page) return;
  *page = nullptr;
  if (element_) element_->GetCalloutCaption(index, page);
}

void QVEMultiCalloutEleImpl::ReleaseCalloutBlock(QVEFlexPage* page) {
  if (element_) QVEMultiCalloutEle::ReleaseCalloutPage(page);
}
