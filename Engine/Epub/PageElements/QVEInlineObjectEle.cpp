#include "Engine/Epub/PageElements/Header/QVEInlineObjectEle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureItems.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEPageContent.h"
#include "Engine/Epub/PageElements/Header/QVEPageEleFactory.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Epub/PageElements/QVEDrawSupport.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"
#include "Engine/Output/Header/QvOutputImageIO.h"

using qvedraw::Owned;

namespace {

constexpr int32_t kNullRecord = 5;
constexpr int32_t kNullOutput = 6;
constexpr int32_t kNoMemory = 8;
constexpr int32_t kNotReadable = 2601;

QV_MATRIX ToMatrix(const QVEPlacement& p) { return {p.a, p.b, p.c, p.d, p.x, p.y}; }

QVEPlacement MovedBy(QVEPlacement p, const QV_BOX& r) {
  p.x -= static_cast<float>(r.x0);
  p.y -= static_cast<float>(r.y0);
  return p;
}

// A picture decoded at the scale its placement shows it, drawn at its
// pixel box; the placement's scale comes back out when the decoder
// shrank it. 2409 without data, 2410 when it cannot be decoded.
int32_t DrawScaledPicture(IQVOutputSystem* output, QvPaintContext ctx, IQvStream* data,
                          const QV_BOX& pictureBox, QVEPlacement p, double* usedScale) {
  const bool sized = static_cast<int64_t>(pictureBox.x1 - pictureBox.x0) != 0 &&
                     static_cast<int64_t>(pictureBox.y1 - pictureBox.y0) != 0;
  const bool fromPlacement = p.b == 0 && p.c == 0 && sized;
  const double scale = fromPlacement ? std::max(p.a, p.d) : 1.0;
  *usedScale = scale;
  Owned<IQVOutputImage> image(CreateOutputImage(data, scale));
  if (!image || image.get()->GetWidth() == 0 || image.get()->GetHeight() == 0) {
    return qvedraw::kCannotDecode;
  }
  QV_POS origin = {pictureBox.x0, pictureBox.y0};
  if (fromPlacement) {
    const double w = std::fabs(pictureBox.x1 - pictureBox.x0);
    const double h = std::fabs(pictureBox.y1 - pictureBox.y0);
    const double ratio = std::max(image.get()->GetWidth() / w, image.get()->GetHeight() / h);
    qvedraw::ScaleBack(ratio, &origin, &p);
  }
  const QV_MATRIX m = ToMatrix(p);
  output->DrawImageAt(ctx, image.get(), &origin, &m, 1.0f);
  return 0;
}

}  // namespace

// --- Footnote mark ---

QVEFootnoteEle::QVEFootnoteEle(const QV_BOX& box, const QVEPlacement& placement,
                               const QV_FLOWPOSITION& position, const QVEPictureBox& imageBox,
                               QVEResourceOpenFunction opener, const UnicodeString& altText,
                               const UnicodeString& noteRef, const UnicodeString& path)
    : QVEPageAtomElement(QVE_ELE_FOOTNOTE, placement, position, 0, 0, box),
      opener_(std::move(opener)),
      imageBox_(imageBox),
      altText_(altText),
      noteRef_(noteRef),
      path_(path) {}

IQvStream* QVEFootnoteEle::OpenData(bool* owned) const {
  return qvedraw::OpenPicture(opener_, path_, stream_, owned);
}

int32_t QVEFootnoteEle::DrawMark(IQVOutputSystem* output, QvPaintContext ctx,
                                 const QVE_RENDER_OPTION* option, const QVEPlacement& placement) {
  if (!visible_) return 0;
  qvedraw::OwnPainting painting(output, ctx, option);
  if (painting.Code() == qvedraw::kPaintFailed) renderResult_ = kQVERenderFootnoteFailed;
  if (painting.Code() != 0) return painting.Code();
  bool owned = false;
  IQvStream* data = OpenData(&owned);
  std::unique_ptr<IQvStream> hold(owned ? data : nullptr);
  if (!data) {
    renderResult_ = kQVERenderFootnoteFailed;
    return qvedraw::kCannotOpen;
  }
  renderResult_ = 0;
  Owned<IQVOutputImage> image(CreateOutputImage(data, 1.0));
  if (!image || image.get()->GetWidth() == 0 || image.get()->GetHeight() == 0) {
    return qvedraw::kCannotDecode;
  }
  const QV_MATRIX m = ToMatrix(placement);
  output->DrawImageInRect(ctx, image.get(), &imageBox_, &m, 1.0f);
  return 0;
}

int32_t QVEFootnoteEle::Render(IQVOutputSystem* output, QvPaintContext ctx,
                               const QVE_RENDER_OPTION* option, int32_t pass) {
  if (pass != renderPass_) return 0;
  return DrawMark(output, ctx, option, placement_);
}

int32_t QVEFootnoteEle::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                     const QVE_RENDER_OPTION* option, int32_t pass,
                                     const QV_BOX& r) {
  if (pass != renderPass_ || !QVEBoxesTouch(box_, r)) return 0;
  return DrawMark(output, ctx, option, MovedBy(placement_, r));
}

int32_t QVEFootnoteEle::GetObjectInfo(QVE_HITTEST_OBJECT_INFO* info) {
  if (!info) return kNullRecord;
  info->kind = QVE_ELE_FOOTNOTE;
  info->box = box_;
  info->placement = placement_;
  info->data = QVEUtil::ToWideCString(altText_);
  return 0;
}

void QVEFootnoteEle::FreeObjectInfo(QVE_HITTEST_OBJECT_INFO* info) {
  if (!info || info->kind != QVE_ELE_FOOTNOTE) return;
  std::free(info->data);
  info->data = nullptr;
}

int32_t QVEFootnoteEle::GetFootnoteInfo(QVE_FOOTNOTE_INFO* info, bool withPicture) {
  if (!info) return kNullOutput;
  info->note = nullptr;
  info->pictureData = nullptr;
  info->picturePath = nullptr;
  info->box = box_;
  const bool referred = noteRef_.GetLength() != 0;
  info->noteType = referred ? 1 : 0;
  info->note = QVEUtil::ToWideCString(referred ? noteRef_ : altText_);
  if (!withPicture) return 0;
  bool owned = false;
  IQvStream* stream = OpenData(&owned);
  std::unique_ptr<IQvStream> hold(owned ? stream : nullptr);
  if (!stream) return kNotReadable;
  if (stream->GetState() == QV_STATE_READY && stream->Open(QV_STATE_READ) != 0) return kNotReadable;
  uint8_t* bytes = nullptr;
  int64_t length = 0;
  const int32_t rc = stream->ReadAll(&bytes, &length);
  if (rc != 0 || !bytes) {
    std::free(bytes);
    return rc != 0 ? rc : kNotReadable;
  }
  auto* data = new QVEResourceData;
  GetFileExtUpper(path_, 32, data->extension);
  data->length = length;
  data->data = bytes;
  info->pictureData = data;
  info->picturePath = QVEUtil::ToWideCString(path_);
  return 0;
}

void QVEFootnoteEle::FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) {
  QVEPageContent::FreeFootnoteInfo(info);
}

// --- Form input ---

namespace {

// The input entry and its data list as node-information records read them.
struct OptionView {
  const QVEHTMLInputOption* option;
  UnicodeString GetText() const { return option->text; }
  double GetNumber() const { return option->value; }
};

struct InputNodeView {
  QV_FLOWPOSITION position;
  const QVEHTMLInputItem* entry = nullptr;
  const std::vector<QVEHTMLInputOption>* options = nullptr;
  int32_t GetPosition(int i) const { return i == 0 ? position.paragraph : position.atom; }
  UnicodeString GetId() const { return entry ? entry->nameOrValue : UnicodeString(); }
  int32_t GetKind() const { return entry ? entry->inputType : 0; }
  UnicodeString GetExtraText() const { return entry ? entry->text : UnicodeString(); }
  int64_t GetValue() const { return entry ? entry->judgment : 0; }
  UnicodeString GetRefId() const { return entry ? entry->listId : UnicodeString(); }
  std::vector<OptionView> GetTextList() const {
    std::vector<OptionView> out;
    if (options) {
      for (const QVEHTMLInputOption& o : *options) out.push_back({&o});
    }
    return out;
  }
};

struct InputFragView {
  const QVEHTMLStructureFrag* frag;
  mutable InputNodeView list;
  const InputNodeView* FindElementById(const UnicodeString& id) const {
    const QVEHTMLDataList* found = frag->FindDataList(id);
    if (!found) return nullptr;
    list = InputNodeView{};
    list.options = &found->options;
    return &list;
  }
};

}  // namespace

QVEInputEle::QVEInputEle(int32_t kind, const QV_BOX& box, const QVEPlacement& placement,
                         const QV_FLOWPOSITION& position, const UnicodeString& family,
                         int32_t styleFlags, const QVEHTMLInputItem* entry, double fontSize,
                         const QVEHTMLStructureFrag* frag, uint8_t styleByte,
                         IQVEInputControl* control)
    : QVEPageAtomElement(kind, placement, position, 0, styleByte, box),
      family_(family),
      styleFlags_(styleFlags),
      fontSize_(fontSize),
      entry_(entry),
      frag_(frag),
      control_(control) {
  if (frag_ && entry_) {
    answerNode_ = frag_->GetNodeHead();
    const QVEHTMLStructureNode* node = nullptr;
    if (entry_->listId.GetLength() != 0) {
      const QVEHTMLDataList* list = frag_->FindDataList(entry_->listId);
      if (list && frag_->FindCommentNode(list->commentRef, &node) && node) answerNode_ = node;
    } else if (entry_->commentRef.GetLength() != 0) {
      if (frag_->FindCommentNode(entry_->commentRef, &node) && node) answerNode_ = node;
    }
  }
  if (control_) {
    control_->SetBox(box_);
    control_->SetFlag(1);
    control_->SetFontFamily(family_.GetBuffer());
    control_->SetFontSize(fontSize_);
  }
}

QVEInputEle::~QVEInputEle() {
  if (control_) control_->Release();
}

int32_t QVEInputEle::GetNodeInfo(QVE_INPUT_INFO* info) const {
  if (!info) return kNullOutput;
  if (!frag_ || !entry_) {
    *info = QVE_INPUT_INFO{};
    return 4;
  }
  InputNodeView node;
  node.position = position_;
  node.entry = entry_;
  node.options = &entry_->options;
  const InputFragView frag{frag_, {}};
  return QVEUtil::FillNodeInfo(&frag, &node, info) ? 0 : 1;
}

void QVEInputEle::FreeNodeInfo(QVE_INPUT_INFO* info) { QVEUtil::FreeNodeInfo(info); }

QVEFlexPage* QVEInputEle::CreateAnswerPage() const {
  if (!frag_ || !answerNode_ || answerNode_ == frag_->GetNodeHead() || !opener_ || !fontEngine_) {
    return nullptr;
  }
  // Only documents lay out pages.
  const auto* doc = dynamic_cast<const QVEHTMLStructureDoc*>(frag_);
  if (!doc) return nullptr;
  QVEBlockEle probe(QVE_ELE_BLOCK, doc, opener_, imageSize_, fontEngine_, writingMode_);
  probe.SetNode(answerNode_);
  return probe.CreateNodePage();
}

void QVEInputEle::ReleaseAnswerPage(QVEFlexPage* page) { QVEPageXElement::ReleaseNodePage(page); }

const wchar_t* QVEInputEle::GetFontFile() const {
  if (!fontEngine_) return nullptr;
  return fontEngine_->FindFontFile(family_.GetBuffer(), styleFlags_);
}

// --- Formula ---

QVEFormulaEle::QVEFormulaEle(const QVEPlacement& placement, const QV_FLOWPOSITION& position,
                             int32_t value, uint8_t styleByte, const QV_BOX& box)
    : QVEPageAtomElement(QVE_ELE_FORMULA, placement, position, value, styleByte, box) {}

QVEFormulaEle::~QVEFormulaEle() {
  for (QVEPageElement* part : parts_) delete part;
}

int32_t QVEFormulaEle::Render(IQVOutputSystem* output, QvPaintContext ctx,
                              const QVE_RENDER_OPTION* option, int32_t pass) {
  for (QVEPageElement* part : parts_) {
    part->Render(output, ctx, option, pass);
    renderResult_ |= part->GetRenderResult();
  }
  return 0;
}

int32_t QVEFormulaEle::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                    const QVE_RENDER_OPTION* option, int32_t pass,
                                    const QV_BOX& rect) {
  for (QVEPageElement* part : parts_) part->RenderInRect(output, ctx, option, pass, rect);
  return 0;
}

void QVEFormulaEle::Offset(double dx, double dy) {
  QVEPageAtomElement::Offset(dx, dy);
  for (QVEPageElement* part : parts_) part->Offset(dx, dy);
  bitmapPlacement_.x -= static_cast<float>(dx);
  bitmapPlacement_.y -= static_cast<float>(dy);
}

QVEPageElement* QVEFormulaEle::AddPathPart(const QVEFormulaDrawItem& item, double ox, double oy) {
  if (item.kind != 14 && item.kind != 15) return nullptr;
  const QV_POS at = {item.x + ox, item.y + oy};
  if (!item.continues || !openPath_) {
    QVEStrokeRecord stroke{4, item.strokeWidth, item.color};
    auto* path = new QVECurveLineEle(stroke);
    path->SetVisible(visible_);
    path->SetRenderPass(QVE_GetRenderPassForeground());
    QVEPathSegment move;
    move.type = QVE_SEG_MOVE;
    move.point = at;
    path->AddSegment(move);
    parts_.push_back(path);
    openPath_ = path;
    cubicPoints_ = 0;
    return path;
  }
  if (item.kind == 14) {
    QVEPathSegment line;
    line.type = QVE_SEG_LINE;
    line.point = at;
    openPath_->AddSegment(line);
    return openPath_;
  }
  // Two control points, then the end point, make one cubic segment; more
  // points of one path add nothing.
  if (cubicPoints_ < 2) {
    cubic_[cubicPoints_++] = at;
    return openPath_;
  }
  if (cubicPoints_ == 2) {
    QVEPathSegment curve;
    curve.type = QVE_SEG_CUBIC;
    curve.control1 = cubic_[0];
    curve.control2 = cubic_[1];
    curve.point = at;
    openPath_->AddSegment(curve);
    ++cubicPoints_;
    return openPath_;
  }
  return nullptr;
}

QVETextEle* QVEFormulaEle::AddGlyphPart(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                                        const QV_FLOWPOSITION& position, double ox, double oy,
                                        double scale) {
  QVETextEle* text =
      QVEPageEleFactory::CreateText(item, piece, position, ox, oy, fontEngine_, scale);
  if (!text) return nullptr;
  // A text drawn from an installed face keeps the engine that holds it.
  if (!text->GetFontEngine()) text->SetFontEngine(fontEngine_);
  text->SetVisible(visible_);
  text->SetRenderPass(QVE_GetRenderPassForeground());
  parts_.push_back(text);
  return text;
}

double QVEFormulaEle::GetWidth() const { return std::fabs(box_.x1 - box_.x0); }
double QVEFormulaEle::GetHeight() const { return std::fabs(box_.y1 - box_.y0); }

bool QVEFormulaEle::RenderToBitmap(const QVE_RENDER_TARGET& target) {
  Owned<IQVOutputSystem> output(CreateOutputSystem(0));
  if (!output) return false;
  double dpiX = 0, dpiY = 0;
  QvPaintContext ctx = output.get()->BeginPaint(target.paintKind, target.bitmap, &dpiX, &dpiY);
  if (!ctx) return true;
  for (QVEPageElement* part : parts_) {
    if (part->GetKind() == QVE_ELE_PATH) {
      static_cast<QVECurveLineEle*>(part)->RenderScaled(output.get(), ctx, target.scale,
                                                        bitmapPlacement_.x, bitmapPlacement_.y);
    } else if (part->GetKind() == QVE_ELE_TEXT) {
      static_cast<QVETextEle*>(part)->RenderScaled(output.get(), ctx, target.scale,
                                                   bitmapPlacement_.x, bitmapPlacement_.y);
    }
  }
  output.get()->EndPaint(ctx);
  return true;
}

// --- Audio and video ---

QVEMediaEle::QVEMediaEle(int32_t kind, const QV_BOX& box, const QVEPlacement& placement,
                         const QV_FLOWPOSITION& position, const QVEPictureBox& posterBox,
                         QVEResourceOpenFunction opener, const QVEMediaTexts& texts,
                         const QVEMediaFlags& flags, std::vector<QVEMediaSourceRecord> sources,
                         std::vector<QVEMediaTrackRecord> tracks, int32_t activeState,
                         uint8_t styleByte)
    : QVEPageAtomElement(kind, placement, position, 0, styleByte, box),
      posterBox_(posterBox),
      opener_(std::move(opener)),
      texts_(texts),
      flags_(flags),
      sources_(std::move(sources)),
      tracks_(std::move(tracks)),
      activeState_(activeState) {
  if (flags_.preload > 2) flags_.preload = 0;
}

int32_t QVEMediaEle::DrawPoster(IQVOutputSystem* output, QvPaintContext ctx,
                                const QVE_RENDER_OPTION* option, const QVEPlacement& placement) {
  if (!visible_ || texts_.posterPath.GetLength() == 0) return 0;
  qvedraw::OwnPainting painting(output, ctx, option);
  if (painting.Code() == qvedraw::kPaintFailed) renderResult_ = kQVERenderPosterFailed;
  if (painting.Code() != 0) return painting.Code();
  std::unique_ptr<IQvStream> data(qvedraw::OpenThrough(opener_, texts_.posterPath));
  if (!data) {
    renderResult_ = kQVERenderPosterFailed;
    return qvedraw::kCannotOpen;
  }
  renderResult_ = 0;
  return DrawScaledPicture(output, ctx, data.get(), posterBox_, placement, &lastScale_);
}

int32_t QVEMediaEle::Render(IQVOutputSystem* output, QvPaintContext ctx,
                            const QVE_RENDER_OPTION* option, int32_t pass) {
  if (pass != renderPass_) return 0;
  return DrawPoster(output, ctx, option, placement_);
}

int32_t QVEMediaEle::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                  const QVE_RENDER_OPTION* option, int32_t pass,
                                  const QV_BOX& r) {
  if (pass != renderPass_ || !QVEBoxesTouch(box_, r)) return 0;
  return DrawPoster(output, ctx, option, MovedBy(placement_, r));
}

int32_t QVEMediaEle::GetMediaInfo(QVE_HITTEST_OBJECT_INFO* info) {
  if (!info) return kNullOutput;
  *info = QVE_HITTEST_OBJECT_INFO{};
  auto* d = new QVE_MEDIA_DETAILS;
  info->data = d;
  info->kind = kind_;
  info->box = box_;
  info->placement = placement_;
  d->autoplay = flags_.autoplay;
  d->controls = flags_.controls;
  d->loop = flags_.loop;
  d->muted = flags_.muted;
  d->preload = flags_.preload;
  // A missing poster leaves its data empty.
  QVEResourceOpener::OpenData(opener_, texts_.posterPath, &d->poster);
  QVEResourceOpener::OpenData(opener_, texts_.activePath, &d->activePoster);
  if (!sources_.empty()) {
    d->sources = new (std::nothrow) QVE_MEDIA_SOURCE[sources_.size()]();
    if (!d->sources) return kNoMemory;
    d->sourceCount = static_cast<int32_t>(sources_.size());
    for (size_t i = 0; i < sources_.size(); ++i) {
      QVE_MEDIA_SOURCE& s = d->sources[i];
      QVEResourceOpener::OpenMedia(opener_, sources_[i].path, &s.resource);
      s.path = QVEUtil::ToWideCString(sources_[i].path);
      s.format = QVEUtil::MediaFormatFromType(sources_[i].mediaType);
    }
  }
  if (!tracks_.empty()) {
    d->tracks = new (std::nothrow) QVE_MEDIA_TRACK[tracks_.size()]();
    if (!d->tracks) return kNoMemory;
    d->trackCount = static_cast<int32_t>(tracks_.size());
    for (size_t i = 0; i < tracks_.size(); ++i) {
      const QVEMediaTrackRecord& t = tracks_[i];
      QVE_MEDIA_TRACK& out = d->tracks[i];
      out.kind = t.kind >= 1 && t.kind <= 5 ? t.kind : 0;
      QVEResourceOpener::OpenMedia(opener_, t.path, &out.resource);
      out.path = QVEUtil::ToWideCString(t.path);
      out.value = t.value;
      if (t.label.GetLength() != 0) out.text = QVEUtil::ToWideCString(t.label);
      out.secondValue = static_cast<int32_t>(t.language);
    }
  }
  if (texts_.hasMediaGroup) d->mediaGroup = QVEUtil::ToWideCString(texts_.mediaGroup);
  if (texts_.hasTitle) d->title = QVEUtil::ToWideCString(texts_.title);
  return 0;
}

void QVEMediaEle::FreeMediaInfo(QVE_HITTEST_OBJECT_INFO* info) {
  if (!info) return;
  QVEPageContent::FreeMediaDetails(static_cast<QVE_MEDIA_DETAILS*>(info->data));
  *info = QVE_HITTEST_OBJECT_INFO{};
}

// --- 3D model ---

QVE3dModelEle::QVE3dModelEle(const QV_BOX& box, const QVEPlacement& placement,
                             const QV_FLOWPOSITION& position, const QVEPictureBox& posterBox,
                             QVEResourceOpenFunction opener, const UnicodeString& modelSource,
                             const UnicodeString& posterSource, int32_t styleValue,
                             std::vector<UnicodeString> resources, uint8_t styleByte)
    : QVEPageAtomElement(QVE_ELE_3DMODEL, placement, position, 0, styleByte, box),
      posterBox_(posterBox),
      opener_(std::move(opener)),
      modelSource_(modelSource),
      posterSource_(posterSource),
      resources_(std::move(resources)),
      styleValue_(styleValue) {}

int32_t QVE3dModelEle::DrawPoster(IQVOutputSystem* output, QvPaintContext ctx,
                                  const QVE_RENDER_OPTION* option,
                                  const QVEPlacement& placement) {
  if (!visible_ || posterSource_.GetLength() == 0) return 0;
  qvedraw::OwnPainting painting(output, ctx, option);
  if (painting.Code() != 0) return painting.Code();
  std::unique_ptr<IQvStream> data(qvedraw::OpenThrough(opener_, posterSource_));
  renderResult_ = data ? 0 : kQVERenderPosterFailed;
  if (!data) return qvedraw::kCannotOpen;
  return DrawScaledPicture(output, ctx, data.get(), posterBox_, placement, &lastScale_);
}

int32_t QVE3dModelEle::Render(IQVOutputSystem* output, QvPaintContext ctx,
                              const QVE_RENDER_OPTION* option, int32_t pass) {
  if (pass != renderPass_) return 0;
  return DrawPoster(output, ctx, option, placement_);
}

int32_t QVE3dModelEle::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                    const QVE_RENDER_OPTION* option, int32_t pass,
                                    const QV_BOX& r) {
  if (pass != renderPass_ || !QVEBoxesTouch(box_, r)) return 0;
  return DrawPoster(output, ctx, option, MovedBy(placement_, r));
}

bool QVE3dModelEle::OpenResource(const wchar_t* path, QVEMediaResource* out) const {
  if (!path || !out || path[0] == 0) return false;
  const UnicodeString wanted(path);
  const bool own = wanted == modelSource_ || wanted == posterSource_ ||
                   std::find(resources_.begin(), resources_.end(), wanted) != resources_.end();
  if (!own) return false;
  GetFileExtUpper(wanted, 32, out->extension);
  IQvStream* stream = qvedraw::OpenThrough(opener_, wanted);
  if (stream) {
    out->stream = stream;
    return true;
  }
  out->extension[0] = 0;
  out->stream = nullptr;
  return false;
}

void QVE3dModelEle::CloseResource(QVEMediaResource* resource) {
  if (!resource) return;
  delete resource->stream;
  resource->stream = nullptr;
  std::fill(std::begin(resource->extension), std::end(resource->extension), L'\0');
}

// --- Factory ---

namespace QVEPageEleFactory {

QVEFootnoteEle* CreateFootnote(const LG_LAYOUTITEM& item, const QVEHTMLImageItem& entry,
                               const QV_FLOWPOSITION& position, double ox, double oy,
                               QVEResourceOpenFunction opener) {
  if (entry.kind != 2 || !opener) return nullptr;
  const QV_BOX b = ItemBox(item, ox, oy);
  const uint32_t w = entry.naturalWidth, h = entry.naturalHeight;
  QVEPlacement placement;
  placement.a = PlacementScale(b.x1 - b.x0, w);
  placement.d = PlacementScale(b.y1 - b.y0, h);
  placement.x = static_cast<float>(b.x0);
  placement.y = static_cast<float>(b.y0);
  QVEPictureBox source(0, 0, w, h);
  const double cw = std::fabs(entry.clipRight - entry.clipLeft);
  const double ch = std::fabs(entry.clipBottom - entry.clipTop);
  if (cw != 0 && ch != 0 && w != 0 && h != 0) {
    placement.a = static_cast<float>(placement.a * (w / cw));
    placement.d = static_cast<float>(placement.d * (h / ch));
    source.x0 = -entry.clipLeft;
    source.y0 = -entry.clipTop;
  }
  return new QVEFootnoteEle(b, placement, position, source, std::move(opener), entry.altText,
                            entry.footnoteAnchor, entry.sourcePath);
}

namespace {
QVEPlacement ScaledPlacement(const QV_BOX& b, uint32_t w, uint32_t h) {
  QVEPlacement p;
  p.a = PlacementScale(b.x1 - b.x0, w);
  p.d = PlacementScale(b.y1 - b.y0, h);
  p.x = static_cast<float>(b.x0);
  p.y = static_cast<float>(b.y0);
  return p;
}
}  // namespace

QVEMediaEle* CreateMedia(const LG_LAYOUTITEM& item, const QVEHTMLMediaItem& entry,
                         const QV_FLOWPOSITION& position, double ox, double oy,
                         QVEResourceOpenFunction opener, uint8_t styleByte) {
  if (!opener || !entry.valid) return nullptr;
  const QV_BOX b = ItemBox(item, ox, oy);
  // The parser marks a video 1 and an audio 2.
  const int32_t kind = entry.mediaType == 1 ? QVE_ELE_VIDEO
                       : entry.mediaType == 2 ? QVE_ELE_AUDIO
                                               : 0;
  QVEMediaTexts texts;
  texts.posterPath = entry.posterPath;
  texts.activePath = entry.activeStatePath;
  texts.overlayPath = entry.smilPath;
  texts.mediaGroup = entry.mediaGroup;
  texts.hasMediaGroup = entry.hasMediaGroup;
  texts.title = entry.title;
  texts.hasTitle = entry.hasTitle;
  QVEMediaFlags flags{entry.autoplay, entry.controls, entry.loop, entry.muted,
                      static_cast<uint8_t>(entry.preload >= 0 && entry.preload <= 2
                                               ? entry.preload
                                               : 0)};
  std::vector<QVEMediaSourceRecord> sources;
  for (const QVEHTMLMediaSource& s : entry.sources) sources.push_back({s.path, s.mediaType});
  std::vector<QVEMediaTrackRecord> tracks;
  for (const QVEHTMLMediaTrack& t : entry.tracks) {
    tracks.push_back({t.kind, t.path, t.isDefault, t.label, t.language});
  }
  return new QVEMediaEle(kind, b, ScaledPlacement(b, entry.posterWidth, entry.posterHeight),
                         position, QVEPictureBox(0, 0, entry.posterWidth, entry.posterHeight),
                         std::move(opener), texts, flags, std::move(sources), std::move(tracks), 0,
                         styleByte);
}

QVE3dModelEle* Create3dModel(const LG_LAYOUTITEM& item, const QVEHTML3dModelItem& entry,
                             const QV_FLOWPOSITION& position, double ox, double oy,
                             QVEResourceOpenFunction opener, uint8_t styleByte) {
  if (!opener || !entry.valid) return nullptr;
  const QV_BOX b = ItemBox(item, ox, oy);
  return new QVE3dModelEle(b, ScaledPlacement(b, entry.posterWidth, entry.posterHeight), position,
                           QVEPictureBox(0, 0, entry.posterWidth, entry.posterHeight),
                           std::move(opener), entry.modelPath, entry.posterPath, entry.mediaType,
                           entry.texturePaths, styleByte);
}

QVEFormulaEle* CreateFormula(const LG_LAYOUTITEM& item, const QV_FLOWPOSITION& position,
                             double ox, double oy, uint8_t styleByte) {
  if (item.kind != LG_PIECE_FORMULA) return nullptr;
  const QV_BOX b = ItemBox(item, ox, oy);
  QVEPlacement placement;
  placement.x = static_cast<float>(b.x0);
  placement.y = static_cast<float>(b.y0);
  auto* formula = new QVEFormulaEle(placement, position, item.character, styleByte, b);
  formula->SetBitmapOrigin(static_cast<float>(-b.x0), static_cast<float>(-b.y0));
  return formula;
}

}  // namespace QVEPageEleFactory
