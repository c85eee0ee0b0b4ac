#include "Engine/Pdf/Header/PDFTextDistiller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Engine/Pdf/Header/DLAction.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/SLDisplayList.h"
#include "Engine/Pdf/Header/SLFont.h"
#include "Engine/Pdf/Header/SLImage.h"
#include "Engine/Pdf/Header/SLMatrix.h"
#include "Engine/Pdf/Header/SLState.h"
#include "Engine/Pdf/Text/PDFDistillerPass.h"

PDFTextDistiller::PDFTextDistiller(DLPage* page)
    : page_(page),
      files_(std::make_unique<SLFontFileCache>()),
      faces_(std::make_unique<SLFaceCache>()) {}

PDFTextDistiller::~PDFTextDistiller() {
  text_.Clear();
  for (auto& [key, font] : fonts_) {
    if (font != nullptr) font->Release();
  }
}

void PDFTextDistiller::BeginString(SLState*, double fontHeight) { text_.BeginString(fontHeight); }

void PDFTextDistiller::AddGlyph(SLState* state, const int32_t* unicode, int32_t count,
                                uint64_t position, int32_t index, double x, double y, double ax,
                                double ay) {
  text_.AddGlyph(state != nullptr ? state->GetMatrix() : nullptr,
                 state != nullptr ? state->rotation : 0, unicode, count, position, index, x, y, ax,
                 ay);
}

SLFont* PDFTextDistiller::FontFor(PDFParser* document, OLObject* entry, OLDict* dict) {
  const void* key = entry != nullptr && entry->GetType() == OL_REF
                        ? static_cast<const void*>(static_cast<OLRef*>(entry)->Resolve(document))
                        : static_cast<const void*>(dict);
  auto found = fonts_.find(key);
  if (found != fonts_.end()) return found->second;
  char name[64] = "";
  if (entry != nullptr && entry->GetType() == OL_REF) {
    auto* ref = static_cast<OLRef*>(entry);
    std::snprintf(name, sizeof name, "%d %d obj", ref->GetRefNum(), ref->GetRefGen());
  }
  SLFont* font =
      SLFont::Create(document, nullptr, name, files_.get(), faces_.get(), entry, dict, false);
  if (font != nullptr) font->Retain();
  fonts_[key] = font;
  return font;
}

int32_t PDFTextDistiller::IsTextInRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  return FirstLineInRect(x1, y1, x2, y2) != nullptr ? 1 : 0;
}

double PDFTextDistiller::GetFirstTextInRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  PDFTextLine* line = FirstLineInRect(x1, y1, x2, y2);
  return line != nullptr ? line->direction : 0;
}

PDFTextLine* PDFTextDistiller::FirstLineInRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  const double left = std::min<double>(x1, x2);
  const double right = std::max<double>(x1, x2);
  const double bottom = std::min<double>(y1, y2);
  const double top = std::max<double>(y1, y2);
  for (PDFTextLine* l = text_.FirstInReading(); l != nullptr; l = l->nextInReading) {
    if (l->left <= right && l->right >= left && l->bottom <= top && l->top >= bottom) {
      return l;
    }
  }
  return nullptr;
}

int32_t PDFTextDistiller::IsPointOnText(int64_t x, int64_t y) {
  for (PDFTextLine* l = text_.FirstLine(); l != nullptr; l = l->nextLine) {
    if (x > l->left && x < l->right && y > l->bottom && y < l->top) return 1;
  }
  return 0;
}

int32_t PDFTextDistiller::IsPointOnImage(int64_t x, int64_t y) {
  if (page_ == nullptr || !page_->IsDisplayListDone()) return 0;
  SLDisplayList* list = page_->GetDisplayList();
  return list != nullptr &&
                 list->FindObjectAt(SL_IMAGE, static_cast<double>(x), static_cast<double>(y)) !=
                     nullptr
             ? 1
             : 0;
}

int32_t PDFTextDistiller::GetImageAt(int64_t x, int64_t y, void* record) {
  if (record == nullptr || page_ == nullptr || !page_->IsDisplayListDone()) return 0;
  SLDisplayList* list = page_->GetDisplayList();
  ISLGraphics* found = list != nullptr ? list->FindObjectAt(SL_IMAGE, static_cast<double>(x),
                                                           static_cast<double>(y))
                                       : nullptr;
  auto* image = found != nullptr && found->GetType() == SL_IMAGE ? dynamic_cast<SLImage*>(found)
                                                                   : nullptr;
  if (image == nullptr) return 0;
  struct ImageRecord {
    uint64_t leading;
    double box[4];
    const uint8_t* header;
    const uint8_t* pixels;
  };
  auto* out = static_cast<ImageRecord*>(record);
  QV_BOX box;
  image->GetDeviceBox(nullptr, &box);
  out->box[0] = box.x0;
  out->box[1] = box.y0;
  out->box[2] = box.x1;
  out->box[3] = box.y1;
  out->header = nullptr;
  out->pixels = nullptr;
  image->GetUprightCopy(&out->header, &out->pixels);
  return 1;
}

DLAnnotation* PDFTextDistiller::LinkAt(int64_t x, int64_t y, QVP_ANNOT_RECT* rect) {
  // Links are answered as the drawn page shows them.
  if (page_ == nullptr || !page_->IsDisplayListDone()) return nullptr;
  DLAnnotList* annotations = page_->GetAnnotList();
  if (annotations == nullptr) return nullptr;
  const int32_t index = annotations->HitTest(static_cast<double>(x), static_cast<double>(y),
                                             QVP_ANNOT_LINK, rect);
  return index >= 0 ? annotations->At(static_cast<uint32_t>(index)) : nullptr;
}

int32_t PDFTextDistiller::HitTestLink(int64_t x, int64_t y, void* record) {
  if (record == nullptr) return 0;
  QVP_ANNOT_RECT rect;
  DLAnnotation* hit = LinkAt(x, y, &rect);
  if (hit == nullptr) return 0;
  struct LinkRecord {
    double rect[4];
    int32_t one;
    int32_t three;
    int32_t actionKind;
  };
  auto* out = static_cast<LinkRecord*>(record);
  out->rect[0] = rect.left;
  out->rect[1] = rect.top;
  out->rect[2] = rect.right;
  out->rect[3] = rect.bottom;
  out->one = 1;
  out->three = 3;
  if (hit->GetSubtype() == QVP_ANNOT_LINK) {
    DLAction* action = static_cast<DLLinkAnnotation*>(hit)->GetAction();
    if (action != nullptr) out->actionKind = action->GetType();
  }
  return 1;
}

int32_t PDFTextDistiller::HitTestLinkEx(int64_t x, int64_t y, void*, void* record) {
  if (record == nullptr) return 0;
  QVP_ANNOT_RECT rect;
  DLAnnotation* hit = LinkAt(x, y, &rect);
  if (hit == nullptr || hit->GetSubtype() != QVP_ANNOT_LINK) return 0;
  DLAction* action = static_cast<DLLinkAnnotation*>(hit)->GetAction();
  // The record is the action's own: its layout follows the action's kind.
  return action != nullptr && action->GetInfo(record) == 1 ? 1 : 0;
}

int32_t PDFTextDistiller::Distill(ISLContentPage* page) {
  if (page == nullptr) return 0;
  BeginPage();
  PDFDistillerPass pass(this);
  const int32_t result = pass.RunPage(page);
  if (result != 0) EndPage();
  return result;
}
