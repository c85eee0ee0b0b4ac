#include "Engine/Epub/Book/Header/QVEFlexPage.h"

#include <algorithm>
#include <cstdlib>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"

namespace {
constexpr int32_t kPageRootCode = 38;
constexpr double kUnboundedBottom = 4294967295.0;
}  // namespace

QVEFlexPage* QVEFlexPage::Create(int32_t mode, const QVEHTMLStructureDoc* doc,
                                 QVEResourceOpenFunction opener,
                                 QVEImagePathSizeFunction imageSize,
                                 IQVFontEngineLite* fontEngine) {
  return new QVEFlexPage(mode, doc, std::move(opener), std::move(imageSize), fontEngine);
}

void QVEFlexPage::InstallNodePageMaker() {
  QVEPageXElement::SetNodePageMaker([](const QVENodePageRequest& r) -> QVEFlexPage* {
    QVEFlexPage* page = Create(0, r.document, r.opener, nullptr, r.fontEngine);
    page->ClipRangeToPage(r.node, r.first, r.last);
    return page;
  });
  QVEPageXElement::SetNodePageReleaser([](QVEFlexPage* page) { delete page; });
}

QVEFlexPage::QVEFlexPage(int32_t mode, const QVEHTMLStructureDoc* doc,
                         QVEResourceOpenFunction opener, QVEImagePathSizeFunction imageSize,
                         IQVFontEngineLite* fontEngine, bool ownsFontEngine)
    : doc_(doc),
      opener_(opener),
      sizes_(opener, std::move(imageSize)),
      fontEngine_(fontEngine),
      ownsFontEngine_(ownsFontEngine),
      mode_(mode) {
  options_.layoutMode = 2;
}

QVEFlexPage::~QVEFlexPage() {
  if (ownsFontEngine_) delete fontEngine_;
  root_.reset();
}

IQVOutputSystem* QVEFlexPage::CreateOutput() { return CreateOutputSystem(0); }

int32_t QVEFlexPage::SetBodyFontFamily(const wchar_t* family, const wchar_t* path,
                                       int32_t charset) {
  if (!fontEngine_ || !family || !path) return 0;
  if (!fontEngine_->RegisterFontFile(family, path)) return 0;
  return fontEngine_->SetCharsetFont(family, static_cast<uint32_t>(charset)) ? 1 : 0;
}

void QVEFlexPage::SetTextColor(const QVARGB* color) {
  if (color) options_.textColor = *color;
  options_.useBookTextColor = 0;
}

void QVEFlexPage::SetTypesetOption(const QVE_TYPESET_OPTION* option) {
  if (option) options_.typesetOption = *option;
}

void QVEFlexPage::ClipRangeToPage(const QVEHTMLStructureNode* node, const QV_FLOWPOSITION& start,
                                  const QV_FLOWPOSITION& end) {
  if (!doc_ || !node || node->phase != 1 || !node->partner) return;
  if (!(start < doc_->GetEndPosition()) || !(doc_->GetChapterIndex() < end) || !(start < end))
    return;
  node_ = node;
  start_ = std::max(start, node->position);
  end_ = std::min(end, node->partner->position);
  clipped_ = true;
}

QV_BOX QVEFlexPage::GetPageArea() const {
  return QV_BOX(0, 0, 2 * originX_ + layoutWidth_, 2 * originY_ + layoutHeight_);
}

void QVEFlexPage::RunLayout(bool build) {
  const QV_BOX box(originX_, originY_, originX_ + width_,
                   mode_ == 1 ? originY_ + height_ : kUnboundedBottom);
  if (!doc_ || !fontEngine_) return;
  if (!clipped_) {
    node_ = doc_->GetFirstNode();
    start_ = doc_->GetChapterIndex();
    end_ = doc_->GetEndPosition();
  }
  if (build) {
    root_.reset(new QVEBlockEle(QVE_ELE_BLOCK, doc_, opener_, sizes_.EntryFunction(),
                                fontEngine_, 0));
    root_->SetNodeCode(kPageRootCode);
    root_->SetInvisibleMask(0);
    root_->SetBegin(doc_->GetChapterIndex());
    root_->SetEnd(doc_->GetEndPosition());
  }
  ILigareFontEngine* engine =
      QVEFontEngine::AcquireTypographyEngine(0, static_cast<int32_t>(QVE_GetCssPixelDpi()));
  options_.pageBox = box;
  options_.paddingBox = box;
  options_.resourceOpener = opener_;
  options_.imageSizeQuery = sizes_.PathFunction();
  options_.fontEngine = fontEngine_;
  IHTMLBlockProcessor* processor = options_.CreateBlockProcessor(engine);
  if (!processor) {
    QVEFontEngine::ReleaseTypographyEngine(engine);
    return;
  }
  QV_FLOWPOSITION end =
      clipped_ ? end_ : QV_FLOWPOSITION{end_.chapter, end_.paragraph + 1, 0};
  const int32_t r = options_.LayoutFlexPage(processor, doc_, build ? root_.get() : nullptr,
                                            node_, start_, &end, box);
  QVEHTMLPaginator::DestroyBlockProcessor(processor);
  QVEFontEngine::ReleaseTypographyEngine(engine);
  if (r == 2) return;
  layoutHeight_ = options_.contentHeight;
  layoutWidth_ = options_.contentWidth;
  if (!build || !root_) return;
  const QV_BOX target(originX_, originY_, originX_ + layoutWidth_, originY_ + layoutHeight_);
  const QV_BOX& current = root_->GetBoundary().box;
  if (current.x1 != current.x0 || current.y1 != current.y0) {
    root_->FitToBox(target);
  } else {
    QVEBoundary b;
    b.box = target;
    root_->SetBoundary(b);
    root_->SetContentBoundary(b);
  }
}

int32_t QVEFlexPage::Draw(const QVE_RENDER_OPTION* option, const QV_BOX* area) {
  if (!option) return 5;
  std::unique_ptr<IQVOutputSystem> out(CreateOutput());
  if (!out) return 2406;
  out->SetGamma(option->gamma);
  double dpiX = 0, dpiY = 0;
  QvPaintContext ctx = out->BeginPaint(option->paintKind, option->bitmap, &dpiX, &dpiY);
  if (!ctx) return 2407;
  if (!root_) return 4;
  for (int32_t pass = 1; pass <= QVE_GetRenderPassCount(); ++pass) {
    if (area)
      root_->RenderInRect(out.get(), ctx, option, pass, *area);
    else
      root_->Render(out.get(), ctx, option, pass);
  }
  renderResult_ = root_->GetRenderResult();
  out->EndPaint(ctx);
  return 0;
}

int32_t QVEFlexPage::Render(const QVE_RENDER_OPTION* option) { return Draw(option, nullptr); }

int32_t QVEFlexPage::RenderArea(const QVE_RENDER_OPTION* option, const QV_BOX* area) {
  if (!area) return 5;
  return Draw(option, area);
}

wchar_t* QVEFlexPage::GetTextContent() {
  if (!doc_) return nullptr;
  UnicodeString text = clipped_ ? doc_->GetText(start_, end_)
                                : doc_->GetText(doc_->GetChapterIndex(), doc_->GetEndPosition());
  if (text.GetLength() == 0) return nullptr;
  return QVEUtil::ToWideCString(text);
}

void QVEFlexPage::FreeString(wchar_t* text) { std::free(text); }

int32_t QVEFlexPage::GetTextRects(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                  QV_BOX** rects, int32_t* count) {
  if (!root_) return 4;
  if (!start || !end || !(*start < *end)) return 6;
  if (!rects || !count) return 5;
  *rects = nullptr;
  *count = 0;
  std::vector<QV_BOX> boxes;
  root_->GetTextRects(*start, *end, 0, &boxes);
  if (boxes.empty()) return 1;
  *rects = new QV_BOX[boxes.size()];
  std::copy(boxes.begin(), boxes.end(), *rects);
  *count = static_cast<int32_t>(boxes.size());
  return 0;
}

int32_t QVEFlexPage::GetTextRectsExtended(const QV_FLOWPOSITION* start,
                                          const QV_FLOWPOSITION* end, QV_BOX** rects,
                                          int32_t* count) {
  if (!root_) return 4;
  if (!start || !end || !(*start < *end)) return 6;
  if (!rects || !count) return 5;
  *rects = nullptr;
  *count = 0;
  std::vector<QV_BOX> boxes;
  root_->GetTextRects(*start, *end, 1, &boxes);
  if (boxes.empty()) return 1;
  *rects = new QV_BOX[boxes.size()];
  std::copy(boxes.begin(), boxes.end(), *rects);
  *count = static_cast<int32_t>(boxes.size());
  return 0;
}

void QVEFlexPage::ClampToArea(double* x, double* y) const {
  const QV_BOX a = GetPageArea();
  *x = std::min(std::max(*x, 0.0), a.x1);
  *y = std::min(std::max(*y, 0.0), a.y1);
}

int32_t QVEFlexPage::HitTestTextDefault(double x, double y, QV_FLOWPOSITION* start,
                                        QV_FLOWPOSITION* end) {
  return HitTestText(x, y, 1, start, end);
}

int32_t QVEFlexPage::HitTestText(double x, double y, int32_t mode, QV_FLOWPOSITION* start,
                                 QV_FLOWPOSITION* end) {
  if (!root_) return 4;
  ClampToArea(&x, &y);
  return root_->HitTestText({x, y}, mode, start, end);
}

int32_t QVEFlexPage::GetSelectionByPointsStrict(double x1, double y1, double x2, double y2,
                                                QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) {
  return GetSelectionByPoints(x1, y1, x2, y2, 1, start, end);
}

int32_t QVEFlexPage::GetSelectionByPoints(double x1, double y1, double x2, double y2,
                                          int32_t mode, QV_FLOWPOSITION* start,
                                          QV_FLOWPOSITION* end) {
  if (!root_) return 4;
  ClampToArea(&x1, &y1);
  ClampToArea(&x2, &y2);
  return root_->GetTextRangeByPoints({x1, y1}, {x2, y2}, mode, start, end);
}

int32_t QVEFlexPage::HitTestObject(double x, double y, QVE_HITTEST_OBJECT_INFO* info) {
  if (!root_) return 4;
  const QV_BOX a = GetPageArea();
  if (!(x >= a.x0 && x <= a.x1 && y >= a.y0 && y <= a.y1)) return 1;
  return root_->HitTestObject({x, y}, info);
}

void QVEFlexPage::FreeHitTestObjectInfo(QVE_HITTEST_OBJECT_INFO* info) {
  if (root_) root_->FreeHitTestObject(info);
}

int32_t QVEFlexPage::HitTestLink(double x, double y, QVE_LINK_INFO* info) {
  if (!root_) return 4;
  return root_->HitTestLink({x, y}, info);
}

void QVEFlexPage::FreeLinkInfo(QVE_LINK_INFO* info) {
  if (root_) root_->FreeLinkInfo(info);
}

int32_t QVEFlexPage::GetTextContentInfo(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                        QVETextContentInfo* info) {
  if (!doc_ || !start || !end || !(*start < *end)) return 5;
  if (!info) return 6;
  return doc_->GetTextData(*start, *end, info);
}

void QVEFlexPage::FreeTextContentInfo(QVETextContentInfo* info) {
  if (doc_ && info) QVEHTMLStructureFrag::FreeTextResult(info);
}

IQVEImageIterator* QVEFlexPage::CreateImageIterator() {
  return root_ ? root_->CreateImageIterator() : nullptr;
}

void QVEFlexPage::ReleaseImageIterator(IQVEImageIterator* iterator) {
  if (root_) QVEBlockEle::DestroyImageIterator(iterator);
}
