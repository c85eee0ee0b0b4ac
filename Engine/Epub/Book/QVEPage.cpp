#include "Engine/Epub/Book/Header/QVEPage.h"

#include <algorithm>
#include <cstdlib>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLSerializer.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEPageEleIterator.h"

namespace {

// Root blocks mark themselves with this layout code.
constexpr int32_t kPageRootCode = 38;

bool Inside(const QV_BOX& b, double x, double y) {
  return x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
}

QV_FLOWPOSITION Clamp(const QV_FLOWPOSITION& p, const QV_FLOWPOSITION& lo,
                      const QV_FLOWPOSITION& hi) {
  if (p < lo) return lo;
  if (hi < p) return hi;
  return p;
}

// What the link record filler reads of a structure link.
struct LinkView {
  const QVEHTMLLinkItem* item;
  int32_t GetKind() const { return item->linkType; }
  QV_FLOWPOSITION GetStart() const { return item->range.start; }
  QV_FLOWPOSITION GetEnd() const { return item->range.end; }
  UnicodeString GetTargetPath() const { return item->targetPath; }
  UnicodeString GetAnchor() const { return item->anchor; }
  UnicodeString GetMediaType() const { return item->typeText; }
  int32_t GetValue() const { return item->filePos; }
};

}  // namespace

// --- Owner text operations ---

wchar_t* QVEPageOwner::GetTextBetween(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end) {
  const QVEHTMLStructureDoc* doc = GetStructureDoc();
  if (!doc) return nullptr;
  const QV_FLOWPOSITION first = doc->GetChapterIndex(), last = doc->GetEndPosition();
  UnicodeString text = doc->GetText(Clamp(start, first, last), Clamp(end, first, last));
  if (text.GetLength() == 0) return nullptr;
  return QVEUtil::ToWideCString(text);
}

wchar_t* QVEPageOwner::GetHTMLBetween(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end) {
  const QVEHTMLStructureDoc* doc = GetStructureDoc();
  if (!doc) return nullptr;
  const QV_FLOWPOSITION first = doc->GetChapterIndex(), last = doc->GetEndPosition();
  QVEResourceOpenFunction open = GetResourceOpener();
  QVEHTMLSerializer serializer(doc, [open](const UnicodeString& path, IQvStream** out) -> long {
    if (!open) return 1;
    return open(path, out);
  });
  UnicodeString html;
  if (serializer.Serialize(Clamp(start, first, last), Clamp(end, first, last), &html) != 0)
    return nullptr;
  return QVEUtil::ToWideCString(html);
}

int32_t QVEPageOwner::GetTextContentInfo(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end,
                                         QVETextContentInfo* info) {
  if (!info) return 6;
  if (!(start < end)) return 5;
  const QVEHTMLStructureDoc* doc = GetStructureDoc();
  if (!doc) return 2013;
  const QV_FLOWPOSITION first = doc->GetChapterIndex(), last = doc->GetEndPosition();
  return doc->GetTextData(Clamp(start, first, last), Clamp(end, first, last), info);
}

int32_t QVEPageOwner::GetLinks(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end,
                               QVE_LINK_INFO** links, int32_t* count) {
  const QVEHTMLStructureDoc* doc = GetStructureDoc();
  if (!doc) return 2214;
  if (!links || !count) return 5;
  *links = nullptr;
  *count = 0;
  std::vector<const QVEHTMLLinkItem*> found;
  const int32_t r = doc->GetLinksInRange(start, end, &found);
  if (r == 1 || (r == 0 && found.empty())) return 1;
  if (r != 0) return 1;
  QVE_LINK_INFO* array = new QVE_LINK_INFO[found.size()]();
  for (size_t i = 0; i < found.size(); ++i) {
    const LinkView view{found[i]};
    QVEUtil::FillLinkInfo(&view, &array[i]);
  }
  *links = array;
  *count = static_cast<int32_t>(found.size());
  return 0;
}

// --- Page ---

QVEPage::QVEPage(QVEPageOwner* owner, const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
                 double px0, double py0, double px1, double py1, double cx0, double cy0,
                 double cx1, double cy1)
    : owner_(owner),
      begin_(begin),
      end_(end),
      pageBox_(px0, py0, px1, py1),
      contentBox_(cx0, cy0, cx1, cy1) {}

QVEPage::~QVEPage() {
  impls_.clear();
  root_.reset();
}

IQVOutputSystem* QVEPage::CreateOutput() { return CreateOutputSystem(0); }

IQVEPageEleImpl* QVEPage::MakeElementImpl(IQVEHitableObjIterator* at, int32_t) {
  // The page's iterators are the element module's.
  return at ? static_cast<QVEHitableObjIterator*>(at)->CreateExerciseImpl() : nullptr;
}

IQVEPageUnit* QVEPage::CreatePageUnit() { return root_ ? new QVEBlockEleData(root_.get()) : nullptr; }

void QVEPage::PrepareRoot(QVEBlockEle* root, const QV_BOX& pageBox, const QV_FLOWPOSITION& begin,
                          const QV_FLOWPOSITION& end, uint32_t invisibleMask) {
  root->SetNodeCode(kPageRootCode);
  QVEBoundary box;
  box.box = pageBox;
  root->SetBoundary(box);
  root->SetContentBoundary(box);
  root->SetBegin(begin);
  root->SetEnd(end);
  root->SetLayoutEnd(end);
  root->SetInvisibleMask(invisibleMask);
}

void QVEPage::AdoptElements(std::unique_ptr<QVEBlockEle> root) {
  kept_ = std::move(root);
  if (!kept_) return;
  kept_->SetEnd(end_);
  kept_->SetLayoutEnd(end_);
}

int32_t QVEPage::BuildElements() {
  impls_.clear();
  root_.reset();
  if (!owner_) {
    kept_.reset();
    return 4;
  }
  // Kept elements were laid out with nothing hidden.
  if (kept_ && invisibleMask_ == 0) {
    root_ = std::move(kept_);
    if (offsetMode_) root_->Offset(-pageBox_.x0, -pageBox_.y0);
    return 0;
  }
  kept_.reset();
  root_.reset(owner_->CreateRootBlock());
  if (!root_) return 8;
  PrepareRoot(root_.get(), pageBox_, begin_, end_, invisibleMask_);
  const int32_t r = owner_->LayoutPage(this);
  if (offsetMode_ && root_) root_->Offset(-pageBox_.x0, -pageBox_.y0);
  return r;
}

void QVEPage::FreeElements() {
  impls_.clear();
  root_.reset();
  invisibleMask_ = 0;
}

void QVEPage::AddInvisibleObjectType(int32_t kind) {
  if (kind <= 0 || kind > 32) return;
  invisibleMask_ |= 1u << (kind - 1);
  if (root_) root_->SetInvisibleMask(invisibleMask_);
}

QV_BOX QVEPage::GetPageBox() {
  if (!offsetMode_) return pageBox_;
  return QV_BOX(0, 0, pageBox_.x1 - pageBox_.x0, pageBox_.y1 - pageBox_.y0);
}

QV_BOX QVEPage::GetContentBox(bool documentCoordinates) const {
  if (!offsetMode_ || documentCoordinates) return contentBox_;
  return QV_BOX(contentBox_.x0 - pageBox_.x0, contentBox_.y0 - pageBox_.y0,
                contentBox_.x1 - pageBox_.x0, contentBox_.y1 - pageBox_.y0);
}

void QVEPage::SetLayoutResult(const QV_FLOWPOSITION& layoutEnd, double e0, double e1, double e2,
                              double e3) {
  layoutEnd_ = layoutEnd;
  extents_[0] = e0;
  extents_[1] = e1;
  extents_[2] = e2;
  extents_[3] = e3;
}

int32_t QVEPage::Render(const QVE_RENDER_OPTION* option, void*) {
  if (!option) return 5;
  const int32_t r = BuildElements();
  if (r != 0) return r;
  return Draw(option);
}

int32_t QVEPage::RenderKeepingElements(const QVE_RENDER_OPTION* option, void*) {
  if (!option) return 5;
  if (!root_) {
    const int32_t r = BuildElements();
    if (r != 0) return r;
  }
  return Draw(option);
}

int32_t QVEPage::Draw(const QVE_RENDER_OPTION* option) {
  const int32_t passes = QVE_GetRenderPassCount();
  std::unique_ptr<IQVOutputSystem> out(CreateOutput());
  if (!out) return 2406;
  out->SetGamma(option->gamma);
  double dpiX = 0, dpiY = 0;
  QvPaintContext ctx = out->BeginPaint(option->paintKind, option->bitmap, &dpiX, &dpiY);
  if (!ctx) return 2407;
  if (!owner_ || !root_) return 4;
  if (fit_) {
    const QV_MATRIX m = {static_cast<float>(fitScale_), 0, 0, static_cast<float>(fitScale_),
                         static_cast<float>(fitX_), static_cast<float>(fitY_)};
    out->ConcatTransform(ctx, &m);
    // Content past the viewport is not part of the page.
    const QV_BOX viewport(0, 0, pageBox_.x1 - pageBox_.x0, pageBox_.y1 - pageBox_.y0);
    out->ClipRect(ctx, &viewport, QV_CLIP_INTERSECT);
    if (fitBackground_ >> 24) {
      std::unique_ptr<IQVOutputBrush> brush(out->CreateSolidBrush(&fitBackground_));
      if (brush) out->FillRect(ctx, brush.get(), &viewport, 0, 0);
    }
  }
  for (int32_t pass = 1; pass <= passes; ++pass) {
    owner_->RenderFlowLayer(out.get(), ctx, option, pass, pageBox_);
    if (offsetMode_)
      root_->Render(out.get(), ctx, option, pass);
    else
      root_->RenderInRect(out.get(), ctx, option, pass, pageBox_);
  }
  renderResult_ = root_->GetRenderResult();
  out->EndPaint(ctx);
  return 0;
}

wchar_t* QVEPage::GetTextContent() { return GetTextBetween(&begin_, &end_); }

wchar_t* QVEPage::GetTextBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end) {
  if (!owner_ || !start || !end || !(*start < *end)) return nullptr;
  return owner_->GetTextBetween(*start, *end);
}

wchar_t* QVEPage::GetHTMLBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end) {
  if (!owner_ || !start || !end || !(*start < *end)) return nullptr;
  return owner_->GetHTMLBetween(*start, *end);
}

void QVEPage::FreeString(wchar_t* text) { std::free(text); }

int32_t QVEPage::GetTextContentInfo(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                    QVETextContentInfo* info) {
  if (!owner_) return 4;
  if (!start || !end) return 5;
  return owner_->GetTextContentInfo(*start, *end, info);
}

void QVEPage::FreeTextContentInfo(QVETextContentInfo* info) {
  if (info) QVEHTMLStructureFrag::FreeTextResult(info);
}

int32_t QVEPage::TextRects(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                           int32_t mode, QV_BOX** rects, int32_t* count) {
  if (!root_) return 4;
  if (!start || !end || !(*start < *end)) return 6;
  if (!rects || !count) return 5;
  *rects = nullptr;
  *count = 0;
  std::vector<QV_BOX> boxes;
  root_->GetTextRects(*start, *end, mode, &boxes);
  if (boxes.empty()) return 1;
  QV_BOX* array = new QV_BOX[boxes.size()];
  // Fixed pages answer where the boxes are drawn.
  std::transform(boxes.begin(), boxes.end(), array, [this](const QV_BOX& b) { return FromViewport(b); });
  *rects = array;
  *count = static_cast<int32_t>(boxes.size());
  return 0;
}

int32_t QVEPage::GetTextRects(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                              QV_BOX** rects, int32_t* count) {
  return TextRects(start, end, 0, rects, count);
}

int32_t QVEPage::GetTextRectsExtended(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                      QV_BOX** rects, int32_t* count) {
  return TextRects(start, end, 1, rects, count);
}

QV_BOX QVEPage::GetTextRangeBounds(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end) {
  if (!root_ || !start || !end || !(*start < *end)) return {};
  std::vector<QV_BOX> boxes;
  if (root_->GetRangeRects(*start, *end, &boxes) != 0 || boxes.empty()) return {};
  QV_BOX u = boxes.front();
  for (const QV_BOX& b : boxes) {
    u.x0 = std::min(u.x0, b.x0);
    u.y0 = std::min(u.y0, b.y0);
    u.x1 = std::max(u.x1, b.x1);
    u.y1 = std::max(u.y1, b.y1);
  }
  return FromViewport(u);
}

int32_t QVEPage::RenderTextRange(const QVE_RENDER_OPTION* option, const QV_FLOWPOSITION* start,
                                 const QV_FLOWPOSITION* end, const QV_BOX* area) {
  if (!option || !start || !end || !area) return 5;
  std::unique_ptr<IQVOutputSystem> out(CreateOutput());
  if (!out) return 2406;
  out->SetGamma(option->gamma);
  double dpiX = 0, dpiY = 0;
  QvPaintContext ctx = out->BeginPaint(option->paintKind, option->bitmap, &dpiX, &dpiY);
  if (!ctx) return 2407;
  if (!root_) return 4;
  const int32_t r = root_->RenderTextRange(out.get(), ctx, option, QV_FLOWRANGE{*start, *end}, *area);
  if (r == 0) out->EndPaint(ctx);
  return r;
}

void QVEPage::ToViewport(double* x, double* y) const {
  if (!fit_ || !(fitScale_ > 0)) return;
  *x = (*x - fitX_) / fitScale_ + pageBox_.x0;
  *y = (*y - fitY_) / fitScale_ + pageBox_.y0;
}

QV_BOX QVEPage::FromViewport(const QV_BOX& b) const {
  if (!fit_) return b;
  return QV_BOX((b.x0 - pageBox_.x0) * fitScale_ + fitX_, (b.y0 - pageBox_.y0) * fitScale_ + fitY_,
                (b.x1 - pageBox_.x0) * fitScale_ + fitX_, (b.y1 - pageBox_.y0) * fitScale_ + fitY_);
}

void QVEPage::ClampToContent(double* x, double* y) const {
  const QV_BOX c = GetContentBox();
  if (QVEBoxIsPoint(c)) return;
  *x = std::min(std::max(*x, std::min(c.x0, c.x1)), std::max(c.x0, c.x1));
  *y = std::min(std::max(*y, std::min(c.y0, c.y1)), std::max(c.y0, c.y1));
}

int32_t QVEPage::GetSelectionByPointsStrict(double x1, double y1, double x2, double y2,
                                            QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) {
  return GetSelectionByPoints(x1, y1, x2, y2, 1, start, end);
}

int32_t QVEPage::GetSelectionByPoints(double x1, double y1, double x2, double y2, int32_t mode,
                                      QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) {
  if (!root_) return 4;
  ToViewport(&x1, &y1);
  ToViewport(&x2, &y2);
  ClampToContent(&x1, &y1);
  ClampToContent(&x2, &y2);
  if (x1 == x2 && y1 == y2) return 5;
  return root_->GetTextRangeByPoints({x1, y1}, {x2, y2}, mode, start, end);
}

int32_t QVEPage::HitTestTextDefault(double x, double y, QV_FLOWPOSITION* start,
                                    QV_FLOWPOSITION* end) {
  return HitTestText(x, y, 1, start, end);
}

int32_t QVEPage::HitTestText(double x, double y, int32_t mode, QV_FLOWPOSITION* start,
                             QV_FLOWPOSITION* end) {
  if (!root_) return 4;
  ToViewport(&x, &y);
  ClampToContent(&x, &y);
  return root_->HitTestText({x, y}, mode, start, end);
}

bool QVEPage::InPageBox(double x, double y) { return Inside(GetPageBox(), x, y); }

int32_t QVEPage::HitTestObject(double x, double y, QVE_HITTEST_OBJECT_INFO* info) {
  if (!root_) return 4;
  ToViewport(&x, &y);
  if (!InPageBox(x, y)) return 5;
  return root_->HitTestObject({x, y}, info);
}

void QVEPage::FreeHitTestObjectInfo(QVE_HITTEST_OBJECT_INFO* info) {
  if (root_) root_->FreeHitTestObject(info);
}

int32_t QVEPage::HitTestLink(double x, double y, QVE_LINK_INFO* info) {
  if (!root_) return 4;
  ToViewport(&x, &y);
  if (!InPageBox(x, y)) return 5;
  return root_->HitTestLink({x, y}, info);
}

void QVEPage::FreeLinkInfo(QVE_LINK_INFO* info) {
  if (root_) root_->FreeLinkInfo(info);
}

int32_t QVEPage::GetLinks(QVE_LINK_INFO** links, int32_t* count) {
  if (!owner_) return 4;
  return owner_->GetLinks(begin_, end_, links, count);
}

void QVEPage::FreeLinks(QVE_LINK_INFO* links, int32_t count) {
  if (!links) return;
  for (int32_t i = 0; i < count; ++i) {
    if (links[i].linkKind != QVEUtil::QVE_LINK_HREF) continue;
    std::free(links[i].href);
    std::free(links[i].anchor);
  }
  delete[] links;
}

int32_t QVEPage::HitTestFootnote(double x, double y, QVE_FOOTNOTE_INFO* info) {
  if (!root_) return 4;
  ToViewport(&x, &y);
  if (!InPageBox(x, y)) return 5;
  return root_->HitTestFootnote({x, y}, info);
}

void QVEPage::FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) {
  if (root_) root_->FreeFootnoteInfo(info);
}

int32_t QVEPage::CreateNodePage(const wchar_t* id, int32_t kind, void** object) {
  if (!owner_) return 4;
  return owner_->CreateNodePage(id, kind, object);
}

void QVEPage::ReleaseNodePage(int32_t kind, void* object) {
  if (owner_) owner_->ReleaseNodePage(kind, object);
}

int32_t QVEPage::HitTestGallery(double x, double y, IQVEGallery** gallery) {
  if (!root_) return 4;
  ToViewport(&x, &y);
  if (!InPageBox(x, y)) return 5;
  return root_->HitTestGallery({x, y}, gallery);
}

void QVEPage::ReleaseGallery(IQVEGallery* gallery) {
  if (root_) root_->FreeGallery(gallery);
}

int32_t QVEPage::HitTestPreBlock(double x, double y, QVE_PREBLOCK_INFO* info) {
  if (!root_) return 4;
  ToViewport(&x, &y);
  if (!InPageBox(x, y)) return 5;
  return root_->HitTestPreBlock({x, y}, info);
}

void QVEPage::FreePreBlockInfo(QVE_PREBLOCK_INFO* info) {
  if (root_) root_->FreePreBlockInfo(info);
}

int32_t QVEPage::HitTestImageBlock(double x, double y, QVE_IMAGEBLOCK_INFO* info) {
  if (!root_) return 4;
  ToViewport(&x, &y);
  if (!InPageBox(x, y)) return 5;
  return root_->HitTestImageBlock({x, y}, info);
}

void QVEPage::FreeImageBlockInfo(QVE_IMAGEBLOCK_INFO* info) {
  if (root_) root_->FreeImageBlockInfo(info);
}

int32_t QVEPage::HitTestTable(double x, double y, QVE_TABLE_INFO* info) {
  if (!root_) return 4;
  ToViewport(&x, &y);
  if (!InPageBox(x, y)) return 5;
  return root_->HitTestTable({x, y}, info);
}

void QVEPage::FreeTableInfo(QVE_TABLE_INFO* info) {
  if (root_) root_->FreeTableInfo(info);
}

IQVEPageEleImpl* QVEPage::GetGifElement(int32_t kind, const QV_FLOWPOSITION* position) {
  if (!root_ || !position) return nullptr;
  auto it = impls_.find(*position);
  if (it != impls_.end()) return it->second.get();
  IQVEHitableObjIterator* walk = root_->CreateHitableObjIterator();
  if (!walk) return nullptr;
  IQVEPageEleImpl* made = nullptr;
  while (walk->MoveToNext()) {
    if (walk->GetCurrentType() == kind && walk->GetCurrentPosition() == *position) {
      made = MakeElementImpl(walk, kind);
      break;
    }
  }
  QVEBlockEle::DestroyHitableObjIterator(walk);
  // Exercise blocks are containers: the object walk sees only their atoms,
  // so they are found among the page's exercises by their begin position.
  if (!made && kind == QVE_ELE_EXERCISE) made = FindExerciseImpl(*position);
  if (made) impls_[*position].reset(made);
  return made;
}

IQVEPageEleImpl* QVEPage::FindExerciseImpl(const QV_FLOWPOSITION& position) {
  IQVEExerciseIterator* walk = root_->CreateExerciseIterator();
  if (!walk) return nullptr;
  IQVEExerciseEleImpl* found = nullptr;
  while (!found && walk->MoveToNext()) {
    IQVEExerciseEleImpl* impl = walk->CreateCurrentExerciseImpl();
    QV_FLOWPOSITION begin, end;
    if (impl && impl->GetRange(&begin, &end) && begin == position) {
      found = impl;
    } else {
      walk->ReleaseExerciseImpl(impl);
    }
  }
  QVEBlockEle::DestroyExerciseIterator(walk);
  return found;
}

#define QVE_PAGE_ITERATOR(Name)                                   \
  IQVE##Name##Iterator* QVEPage::Create##Name##Iterator() {       \
    return root_ ? root_->Create##Name##Iterator() : nullptr;     \
  }                                                               \
  void QVEPage::Release##Name##Iterator(IQVE##Name##Iterator* i) { \
    if (root_) QVEBlockEle::Destroy##Name##Iterator(i);           \
  }
QVE_PAGE_ITERATOR(Text)
QVE_PAGE_ITERATOR(Footnote)
QVE_PAGE_ITERATOR(Image)
QVE_PAGE_ITERATOR(Media)
QVE_PAGE_ITERATOR(Input)
QVE_PAGE_ITERATOR(Gallery)
QVE_PAGE_ITERATOR(HitableObj)
QVE_PAGE_ITERATOR(PreBlock)
QVE_PAGE_ITERATOR(ImgBlock)
QVE_PAGE_ITERATOR(Table)
QVE_PAGE_ITERATOR(Exercise)
#undef QVE_PAGE_ITERATOR
