#include "Engine/Pdf/Header/SLForm.h"

#include <algorithm>
#include <cmath>

#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFFunction.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFUtil.h"
#include "Engine/Pdf/Header/SLContentStream.h"
#include "Engine/Pdf/Header/SLDisplayList.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Header/SLState.h"
#include "Engine/Pdf/Header/SLText.h"

namespace {

bool IsNumber(OLObject* o) {
  return o != nullptr && (o->GetType() == OL_INTEGER || o->GetType() == OL_DOUBLE);
}

double NumberOr(OLObject* o, double fallback) {
  if (!IsNumber(o)) return fallback;
  const double v = o->GetType() == OL_INTEGER ? static_cast<OLInteger*>(o)->GetValue()
                                              : static_cast<OLDouble*>(o)->GetValue();
  return std::isfinite(v) ? v : fallback;
}

bool Opaque(double alpha) { return std::fabs(alpha - 1.0) <= 0.0001; }

// Device pixels of a box edge, kept where an int32 layer origin can hold it.
double ClampPixel(double v) { return std::clamp(v, -1.0e9, 1.0e9); }

uint32_t MaskTransfer(uint32_t value, void* user) {
  auto* mask = static_cast<SLSoftMask*>(user);
  if (mask == nullptr || mask->transfer == nullptr) return value;
  double in = value / 255.0;
  double out[kSLMaxColorComponents] = {};
  mask->transfer->Transform(&in, out);
  const double v = std::isfinite(out[0]) ? std::clamp(out[0], 0.0, 1.0) : 0.0;
  return static_cast<uint32_t>(std::lround(v * 255.0));
}

void FillLayer(IQVOutputSystem* output, QvPaintContext ctx, int32_t u, int32_t v, uint32_t argb) {
  IQVOutputBrush* brush = output->CreateSolidBrush(&argb);
  if (brush == nullptr) return;
  const QV_BOX all(0, 0, u, v);
  output->FillRect(ctx, brush, &all, 0, 3);
  delete brush;
}

uint32_t BackdropARGB(const SLSoftMask* mask) {
  uint32_t argb = 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    const double c = std::isfinite(mask->backdrop[i]) ? std::clamp(mask->backdrop[i], 0.0, 1.0) : 0;
    argb |= static_cast<uint32_t>(std::lround(c * 255.0)) << (16 - 8 * i);
  }
  return argb;
}

// An alpha mask as the grey image luminosity masking reads: each pixel's
// alpha becomes its grey level.
void AlphaToGrey(IQVOutputImage* image) {
  const int32_t w = static_cast<int32_t>(image->GetWidth());
  const int32_t h = static_cast<int32_t>(image->GetHeight());
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t px[4];
      image->GetPixel(x, y, px);
      const uint8_t grey[4] = {px[3], px[3], px[3], 255};
      image->SetPixel(x, y, grey);
    }
  }
}

}  // namespace

// --- SLScopeChain ---

namespace {

// Scopes nest as deep as content passes do; a longer chain is cut there.
constexpr size_t kMaxChain = 64;

}  // namespace

SLScopeChain::~SLScopeChain() {
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) delete *it;
}

void SLScopeChain::Capture(SLResources* scope) {
  captured_ = scope != nullptr;
  cache_ = scope != nullptr ? scope->GetDocumentCache() : nullptr;
  for (; scope != nullptr && dicts_.size() < kMaxChain; scope = scope->GetParent()) {
    dicts_.push_back(scope->GetResources());
    owners_.push_back(scope->GetOwner());
    noImages_.push_back(scope->GetNoImages());
  }
}

SLResources* SLScopeChain::Scope() {
  if (!captured_) return nullptr;
  if (scopes_.empty()) {
    SLResources* parent = nullptr;
    for (size_t i = dicts_.size(); i-- > 0;) {
      parent = new SLResources(owners_[i], dicts_[i], parent, cache_, noImages_[i]);
      scopes_.push_back(parent);
    }
  }
  return scopes_.empty() ? nullptr : scopes_.back();
}

// --- SLForm ---

void SLForm::SetResources(SLResources* resources) {
  ISLGraphics::SetResources(resources);
  scopes_.Capture(resources);
}

SLForm::~SLForm() {
  // The lists first: their objects may hold the scopes below.
  for (SLGraphicsList* list : order_) {
    list->Clear();
    delete list;
  }
  lists_.clear();
  order_.clear();
  for (SLResources* scope : ownedScopes_) delete scope;
  delete layer_;
  if (softMask_ != nullptr) softMask_->Release();
}

void SLForm::Init(OLStream* stream, OLObject* reference) {
  stream_ = stream;
  reference_ = reference;
}

bool SLForm::Load(int32_t) {
  if (stream_ == nullptr || stream_->GetType() != OL_STREAM || stream_->GetDict() == nullptr) {
    return false;
  }
  OLDict* dict = stream_->GetDict();
  OLObject* mark = dict->GetByName("MorelWaterMark");
  watermark_ = mark != nullptr && mark->GetType() != OL_NULL;
  OLObject* bbox = dict->Get(pdfname::BBox);
  if (bbox == nullptr || bbox->GetType() != OL_ARRAY) return false;
  auto* b = static_cast<OLArray*>(bbox);
  if (b->GetCount() != 4) return false;
  box_ = QV_BOX(NumberOr(b->Get(0), 0), NumberOr(b->Get(3), 0), NumberOr(b->Get(2), 0),
                NumberOr(b->Get(1), 0));
  matrix_ = SLMatrix();
  OLObject* m = dict->Get(pdfname::Matrix);
  if (m != nullptr && m->GetType() == OL_ARRAY && static_cast<OLArray*>(m)->GetCount() == 6) {
    auto* a = static_cast<OLArray*>(m);
    matrix_ = SLMatrix{NumberOr(a->Get(0), 0), NumberOr(a->Get(1), 0), NumberOr(a->Get(2), 0),
                       NumberOr(a->Get(3), 0), NumberOr(a->Get(4), 0), NumberOr(a->Get(5), 0)};
  }
  formResources_ = dict->Get(pdfname::Resources);
  return true;
}

bool SLForm::UsesLayer(const SLState* state) const {
  if (state == nullptr) return softMaskGroup_;
  return !Opaque(state->fillAlpha) || softMaskGroup_ || state->softMask != nullptr ||
         (state->blendMode != 0 && state->blendMode != 1);
}

bool SLForm::BuildList(SLDisplayList* list, SLState* state) {
  return BuildList(list, nullptr, state, SL_PASS_DISPLAY, nullptr, nullptr);
}

bool SLForm::BuildList(SLDisplayList* list, void*, SLState* state, int32_t mode, PDFTextDistiller*,
                       ContentTextStream*) {
  if (state != nullptr && lists_.count(state) != 0 && mode != 2) return true;
  SLResources* scope = scopes_.Scope();
  if (stream_ == nullptr || stream_->GetType() != OL_STREAM || state == nullptr ||
      scope == nullptr) {
    return false;
  }
  SLState copy(*state);
  copy.Concat(matrix_.a, matrix_.b, matrix_.c, matrix_.d, matrix_.e, matrix_.f);
  copy.modified = true;
  if (UsesLayer(state)) {
    // The layer carries the group's alpha, blend mode and mask once, when
    // it is composited; its content paints without them.
    copy.fillAlpha = 1.0;
    copy.strokeAlpha = 1.0;
    copy.blendMode = 0;
    copy.SetSoftMask(nullptr);
  }
  auto* content = new SLGraphicsList(list != nullptr ? list->GetPageIndex() : -1);
  {
    SLContentStream nested;
    nested.ParseSubStream(nullptr, content, stream_->GetOwner(), stream_, &copy, scopes_.Cache(),
                          scope, SL_PASS_DISPLAY, 0);
    std::vector<SLGraphicsEntry>& collected = nested.GetCollected();
    for (SLGraphicsEntry& entry : collected) {
      if (entry.object == nullptr) {
        delete entry.state;
        entry.state = nullptr;
        continue;
      }
      content->Add(SLGraphicsEntry{entry.object, entry.state, SL_ENTRY_NESTED});
      entry.state = nullptr;
    }
    if (SLResources* scope = nested.TakeResourceScope()) ownedScopes_.push_back(scope);
  }
  state->modified = true;
  if (content->GetCount() == 0) paintState_ = 2;
  auto found = lists_.find(state);
  if (found != lists_.end()) {
    // Mode 2 built again: the new list replaces the old one.
    order_.erase(std::find(order_.begin(), order_.end(), found->second));
    found->second->Clear();
    delete found->second;
    found->second = content;
  } else {
    lists_[state] = content;
  }
  order_.push_back(content);
  status_ = 2;
  return true;
}

SLGraphicsList* SLForm::FindList(SLState* state) {
  if (state != nullptr) {
    auto found = lists_.find(state);
    if (found != lists_.end()) return found->second;
  }
  return order_.empty() ? nullptr : order_.front();
}

void SLForm::GetBounds(QV_BOX* out, SLState*) {
  if (out != nullptr) *out = box_;
}

bool SLForm::GetStreamId(int32_t* number, int32_t* generation) {
  if (stream_ == nullptr || !stream_->IsIndirect() || number == nullptr || generation == nullptr) {
    return false;
  }
  *number = stream_->GetObjNum();
  *generation = stream_->GetGenNum();
  return true;
}

void SLForm::SetSoftMask(SLSoftMask* mask, int32_t kind, bool hasBackdrop) {
  if (mask != nullptr) mask->Retain();
  if (softMask_ != nullptr) softMask_->Release();
  softMask_ = mask;
  softMaskGroup_ = mask != nullptr;
  maskKind_ = kind;
  hasBackdrop_ = hasBackdrop;
}

void SLForm::Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
                  const QV_BOX* updateBox, uint64_t, double, SLState* state) {
  if (output == nullptr || state == nullptr || paintState_ == 2) return;
  if (paintState_ == 1) {
    Close(output, ctx, state);
    return;
  }
  SLMatrix formToPage, device;
  SLMatrix::Multiply(&matrix_, &state->ctm, &formToPage);
  if (pageMatrix != nullptr) {
    SLMatrix::Multiply(&formToPage, pageMatrix, &device);
  } else {
    device = formToPage;
  }
  QV_BOX mapped;
  MapBox(&box_, &mapped, &device);
  deviceBox_[0] = ClampPixel(mapped.x0);
  deviceBox_[1] = ClampPixel(std::min(mapped.y0, mapped.y1));
  deviceBox_[2] = ClampPixel(mapped.x1);
  deviceBox_[3] = ClampPixel(std::max(mapped.y0, mapped.y1));
  if (!UsesLayer(state)) {
    savedCount_ = output->Save(ctx);
    paintState_ = 1;
    const QV_BOX clip(deviceBox_[0], deviceBox_[1], deviceBox_[2] + 1, deviceBox_[3] + 1);
    output->ClipRect(ctx, &clip, QV_CLIP_INTERSECT);
    layer_ = nullptr;
    return;
  }
  Open(output, ctx, updateBox);
}

void SLForm::Open(IQVOutputSystem* output, QvPaintContext ctx, const QV_BOX* updateBox) {
  // The layer covers the form's device box, cut to the area being painted:
  // nothing outside that area can show.
  double x0 = std::floor(deviceBox_[0]), y0 = std::floor(deviceBox_[1]);
  double x1 = std::ceil(deviceBox_[2]), y1 = std::ceil(deviceBox_[3]);
  if (updateBox != nullptr) {
    x0 = std::max(x0, std::floor(std::min(updateBox->x0, updateBox->x1)));
    y0 = std::max(y0, std::floor(std::min(updateBox->y0, updateBox->y1)));
    x1 = std::min(x1, std::ceil(std::max(updateBox->x0, updateBox->x1)));
    y1 = std::min(y1, std::ceil(std::max(updateBox->y0, updateBox->y1)));
  }
  delete layer_;
  layer_ = nullptr;
  savedCount_ = output->Save(ctx);
  paintState_ = 1;
  suppressed_ = false;
  const double u = x1 - x0 + 1, v = y1 - y0 + 1;
  if (u >= 1 && v >= 1 && u <= kMaxLayerSide && v <= kMaxLayerSide) {
    layer_ = output->PushLayer(static_cast<int32_t>(u), static_cast<int32_t>(v));
  }
  if (layer_ == nullptr) {
    // The content must not reach the page unmasked: clip it all away.
    suppressed_ = true;
    const QV_BOX none(0, 0, 0, 0);
    output->ClipRect(ctx, &none, QV_CLIP_REPLACE);
    if (softMaskGroup_ && softMask_ != nullptr) softMask_->SetImage(nullptr, QV_BOX());
    return;
  }
  layerOrigin_[0] = x0;
  layerOrigin_[1] = y0;
  const int32_t w = static_cast<int32_t>(u), h = static_cast<int32_t>(v);
  if (softMaskGroup_ && softMask_ != nullptr) {
    softMask_->box = QV_BOX(x0, y0, x0 + w, y0 + h);
    if (hasBackdrop_ && maskKind_ == SL_MASK_LUMINOSITY) {
      FillLayer(output, ctx, w, h, BackdropARGB(softMask_));
    }
  }
  const QV_BOX all(0, 0, w, h);
  output->ClipRect(ctx, &all, QV_CLIP_REPLACE);
  output->Translate(ctx, static_cast<int32_t>(-x0), static_cast<int32_t>(-y0));
}

void SLForm::Close(IQVOutputSystem* output, QvPaintContext ctx, SLState* state) {
  paintState_ = 0;
  if (layer_ == nullptr) {
    // Direct mode, or a group whose layer could not be made.
    output->Restore(ctx);
    suppressed_ = false;
    return;
  }
  output->PopLayer();
  output->Restore(ctx);
  IQVOutputImage* layer = layer_;
  layer_ = nullptr;
  const double ox = layerOrigin_[0], oy = layerOrigin_[1];
  if (softMaskGroup_) {
    if (softMask_ != nullptr) {
      if (maskKind_ == SL_MASK_ALPHA) AlphaToGrey(layer);
      softMask_->SetImage(layer, softMask_->box);
      layer = nullptr;
    }
    delete layer;
    return;
  }
  const double alpha = std::clamp(state->fillAlpha, 0.0, 1.0);
  SLSoftMask* mask = state->softMask;
  if (mask != nullptr) {
    SLCompositeThroughSoftMask(output, ctx, layer, ox, oy, mask, state->blendMode, alpha);
    delete layer;
    return;
  }
  ApplyBlendMode(state->blendMode, output);
  output->DrawImage(ctx, layer, ox, oy, alpha);
  ResetBlendMode(output);
  delete layer;
}

bool SLCompositeThroughSoftMask(IQVOutputSystem* output, QvPaintContext ctx,
                                IQVOutputImage* layer, double x, double y, SLSoftMask* mask,
                                int32_t blendMode, double alpha) {
  if (output == nullptr || layer == nullptr || mask == nullptr) return false;
  // The mask's group painted nothing here: nothing shows through it.
  if (mask->image == nullptr) return false;
  const int32_t w = static_cast<int32_t>(layer->GetWidth());
  const int32_t h = static_cast<int32_t>(layer->GetHeight());
  // The mask placed over the layer's pixels; outside its group the mask is
  // its backdrop (black unless /BC said otherwise).
  IQVOutputImage* aligned = output->PushLayer(w, h);
  if (aligned == nullptr) return false;
  FillLayer(output, ctx, w, h, BackdropARGB(mask));
  output->DrawImage(ctx, mask->image, mask->box.x0 - x, mask->box.y0 - y, 1.0);
  output->PopLayer();
  QV_MASK_TRANSFER transfer{MaskTransfer, mask};
  IQVOutputImage* masked = layer->CreateMaskedCopy(aligned, nullptr, nullptr,
                                                   mask->transfer != nullptr ? &transfer : nullptr);
  if (masked != nullptr) {
    ApplyBlendMode(blendMode, output);
    output->DrawImage(ctx, masked, x, y, alpha);
    ResetBlendMode(output);
  }
  delete masked;
  delete aligned;
  return masked != nullptr;
}

bool SLPaintsThroughSoftMask(ISLGraphics* object, SLState* state) {
  if (object == nullptr || state == nullptr || state->softMask == nullptr) return false;
  switch (object->GetType()) {
    case SL_PATH:
      // A path that only clips changes the clip, which a layer would lose.
      return object->GetPaintCode() != 9 && object->GetPaintCode() != 0;
    case SL_TEXT: {
      auto* text = static_cast<SLText*>(object);
      return text->renderMode != 3 && text->renderMode < 4 && !text->IsType3();
    }
    case SL_IMAGE:
    case SL_SHADING:
      return true;
    default:
      return false;
  }
}

void SLDrawThroughSoftMask(ISLGraphics* object, IQVOutputSystem* output, QvPaintContext ctx,
                           const SLMatrix* pageMatrix, const QV_BOX* updateBox,
                           uint64_t renderFlags, double viewRotation, SLState* state) {
  SLSoftMask* mask = state->softMask;
  if (mask->image == nullptr || updateBox == nullptr) return;
  // What can show: the area being painted, and (where the mask is clear
  // outside its group) the group's box.
  double x0 = std::floor(std::min(updateBox->x0, updateBox->x1));
  double y0 = std::floor(std::min(updateBox->y0, updateBox->y1));
  double x1 = std::ceil(std::max(updateBox->x0, updateBox->x1));
  double y1 = std::ceil(std::max(updateBox->y0, updateBox->y1));
  const bool clearOutside =
      !(mask->backdrop[0] > 0 || mask->backdrop[1] > 0 || mask->backdrop[2] > 0);
  if (clearOutside) {
    x0 = std::max(x0, std::floor(mask->box.x0));
    y0 = std::max(y0, std::floor(mask->box.y0));
    x1 = std::min(x1, std::ceil(mask->box.x1));
    y1 = std::min(y1, std::ceil(mask->box.y1));
  }
  QV_BOX clip;
  output->GetClipBounds(ctx, &clip);
  x0 = std::max(x0, std::floor(std::min(clip.x0, clip.x1)) - 1);
  y0 = std::max(y0, std::floor(std::min(clip.y0, clip.y1)) - 1);
  x1 = std::min(x1, std::ceil(std::max(clip.x0, clip.x1)) + 1);
  y1 = std::min(y1, std::ceil(std::max(clip.y0, clip.y1)) + 1);
  // Text and images reach no further than their own boxes (glyphs a
  // little past their cells): the layer need not be larger.
  const int32_t type = object->GetType();
  if ((type == SL_TEXT || type == SL_IMAGE) && pageMatrix != nullptr) {
    QV_BOX bounds;
    object->GetBounds(&bounds, state);
    SLMatrix device = *pageMatrix;
    if (type == SL_IMAGE) SLMatrix::Multiply(&state->ctm, pageMatrix, &device);
    QV_BOX box;
    object->ISLGraphics::MapBox(&bounds, &box, &device);
    const double pad = type == SL_TEXT ? 2 + std::fabs(box.y0 - box.y1) / 2 : 2;
    if (std::isfinite(box.x0) && std::isfinite(box.x1) && box.x1 > box.x0) {
      x0 = std::max(x0, std::floor(box.x0 - pad));
      x1 = std::min(x1, std::ceil(box.x1 + pad));
      y0 = std::max(y0, std::floor(std::min(box.y0, box.y1) - pad));
      y1 = std::min(y1, std::ceil(std::max(box.y0, box.y1) + pad));
    }
  }
  if (!(x1 > x0 && y1 > y0) || x1 - x0 > kMaxLayerSide || y1 - y0 > kMaxLayerSide) return;
  const auto w = static_cast<int32_t>(x1 - x0), h = static_cast<int32_t>(y1 - y0);
  output->Save(ctx);
  IQVOutputImage* layer = output->PushLayer(w, h);
  if (layer == nullptr) {
    output->Restore(ctx);
    return;
  }
  const QV_BOX all(0, 0, w, h);
  output->ClipRect(ctx, &all, QV_CLIP_REPLACE);
  output->Translate(ctx, static_cast<int32_t>(-x0), static_cast<int32_t>(-y0));
  // The blend mode applies once, when the layer meets the page.
  const int32_t blend = state->blendMode;
  state->blendMode = 0;
  object->DrawWithAlpha(output, ctx, pageMatrix, updateBox, renderFlags, viewRotation, state);
  state->blendMode = blend;
  output->PopLayer();
  output->Restore(ctx);
  SLCompositeThroughSoftMask(output, ctx, layer, x0, y0, mask, blend, 1.0);
  delete layer;
}
