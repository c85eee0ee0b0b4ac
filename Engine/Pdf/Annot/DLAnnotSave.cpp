// The classes' own entries written back into their dictionaries; the common
// entries and the change records are the base save's.
#include <cstdlib>
#include <cstring>
#include <string>

#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/PDFNameTable.h"

namespace {

void PutName(OLDict* d, const char* key, const char* name) { d->Set(key, new OLName(name)); }

// New arrays, dictionaries and strings belong to the parser that owns the
// annotation's dictionary (the document's); numbers and names are direct.
void PutReals(OLDict* d, const char* key, const double* v, size_t n) {
  auto* a = new OLArray(d->GetOwner(), 0, -1, -1);
  a->Reserve(static_cast<int32_t>(n));
  for (size_t i = 0; i < n; ++i) a->Push(new OLDouble(v[i]));
  d->Set(key, a);
}

void PutBytes(OLDict* d, const char* key, const void* bytes, size_t n) {
  d->Set(key, new OLString(d->GetOwner(), 0, -1, -1, bytes, static_cast<int32_t>(n)));
}

void PutText(OLDict* d, const char* key, const wchar_t* text) { WriteTextField(d, key, text); }

// A reference to another annotation's dictionary; nothing for a direct one.
void PutLink(OLDict* d, const char* key, DLAnnotation* target) {
  OLDict* t = target != nullptr ? target->GetDict() : nullptr;
  if (t == nullptr || !t->IsIndirect()) return;
  d->Set(key, new OLRef(t->GetObjNum(), t->GetGenNum()));
}

void PutColor(OLDict* d, const char* key, const double* v, uint32_t n) {
  WriteColorComponents(d, key, v, n);
}

void PutLineEndings(OLDict* d, uint32_t start, uint32_t end) {
  if (start == 0 && end == 0) return;
  auto* a = new OLArray(d->GetOwner(), 0, -1, -1);
  for (uint32_t code : {start, end})
    if (const char* name = LineEndingName(code)) a->Push(new OLName(name));
  d->Set(pdfname::LE, a);
}

void PutBorderEffect(OLDict* d, const DLBorderEffect& e) {
  if (e.cloudy == 0) return;
  auto* be = new OLDict(d->GetOwner(), 0, -1, -1);
  be->Set(pdfname::S, new OLName(pdfname::C));
  be->Set(pdfname::I, new OLDouble(e.intensity));
  d->Set(pdfname::BE, be);
}

void PutRectDifferences(OLDict* d, const QVP_ANNOT_RECT& r) {
  const double v[4] = {r.left, r.bottom, r.right, r.top};
  PutReals(d, pdfname::RD, v, 4);
}

constexpr double kTiny = 0.00009999999747378752;

}  // namespace

int32_t DLMarkupAnnotation::Save() {
  OLDict* d = dict_;
  if (d == nullptr) return 0;
  if (popup_ != nullptr) PutLink(d, pdfname::Popup, popup_);
  if (title_ != nullptr) PutText(d, pdfname::T, title_);
  if (opacity_ - 1 > kTiny || 1 - opacity_ > kTiny) d->Set(pdfname::CA, new OLDouble(opacity_));
  if (creationDate_ != nullptr) {
    if (char* gb = WideToEncoded(creationDate_, 1)) {
      PutBytes(d, pdfname::CreationDate, gb, std::strlen(gb));
      std::free(gb);
    }
  }
  if (inReplyTo_ != nullptr) {
    PutName(d, pdfname::RT, replyType_ == 1 ? pdfname::Group : pdfname::R);
    PutLink(d, pdfname::IRT, inReplyTo_);
  }
  if (intent_ != nullptr) PutText(d, pdfname::IT, intent_);
  return DLAnnotation::Save();
}

int32_t DLLineAnnotation::Save() {
  if (dict_ == nullptr) return 0;
  PutName(dict_, pdfname::Subtype, pdfname::Line);
  if (points_ != nullptr) PutReals(dict_, pdfname::L, points_, 4);
  PutColor(dict_, pdfname::IC, interior_, interiorCount_);
  PutLineEndings(dict_, startEnd_, endEnd_);
  return DLMarkupAnnotation::Save();
}

int32_t DLPolyAnnotation::Save() {
  if (dict_ == nullptr) return 0;
  PutName(dict_, pdfname::Subtype, subtype_ == 19 ? pdfname::PolyLine : pdfname::Polygon);
  if (vertices_ != nullptr) PutReals(dict_, pdfname::Vertices, vertices_, 2 * size_t{vertexCount_});
  PutColor(dict_, pdfname::IC, interior_, interiorCount_);
  PutBorderEffect(dict_, effect_);
  PutLineEndings(dict_, startEnd_, endEnd_);
  return DLMarkupAnnotation::Save();
}

int32_t DLRectAnnotation::Save() {
  if (dict_ == nullptr) return 0;
  PutName(dict_, pdfname::Subtype, subtype_ == 21 ? pdfname::Circle : pdfname::Square);
  PutColor(dict_, pdfname::IC, interior_, interiorCount_);
  PutBorderEffect(dict_, effect_);
  PutRectDifferences(dict_, differences_);
  return DLMarkupAnnotation::Save();
}

int32_t DLInkAnnotation::Save() {
  if (dict_ == nullptr) return 0;
  PutName(dict_, pdfname::Subtype, pdfname::Ink);
  if (!paths_.empty()) {
    auto* list = new OLArray(dict_->GetOwner(), 0, -1, -1);
    for (size_t i = 0; i < paths_.size(); ++i) {
      auto* path = new OLArray(dict_->GetOwner(), 0, -1, -1);
      for (size_t k = 0; k < 2 * size_t{counts_[i]}; ++k) path->Push(new OLDouble(paths_[i][k]));
      list->Push(path);
    }
    dict_->Set(pdfname::InkList, list);
  }
  return DLMarkupAnnotation::Save();
}

int32_t DLLinkAnnotation::Save() {
  if (dict_ == nullptr) return 0;
  PutName(dict_, pdfname::Subtype, pdfname::Link);
  const char* const modes[] = {nullptr, pdfname::N, pdfname::O, pdfname::P};
  if (highlight_ >= 1 && highlight_ <= 3) PutName(dict_, pdfname::H, modes[highlight_]);
  return DLAnnotation::Save();
}

int32_t DLPopupAnnotation::Save() {
  if (dict_ == nullptr) return 0;
  PutName(dict_, pdfname::Subtype, pdfname::Popup);
  if (open_ != 0) dict_->Set(pdfname::Open, new OLBoolean(true));
  if (parent_ != nullptr) PutLink(dict_, pdfname::Parent, parent_);
  return DLAnnotation::Save();
}

int32_t DLWatermarkAnnotation::Save() {
  if (dict_ == nullptr) return 0;
  PutName(dict_, pdfname::Subtype, pdfname::Watermark);
  bool h = h_ >= kTiny || h_ <= -kTiny, v = v_ >= kTiny || v_ <= -kTiny;
  if (matrix_ != nullptr || h || v) {
    auto* fp = new OLDict(dict_->GetOwner(), 0, -1, -1);
    fp->Set(pdfname::Type, new OLName(pdfname::FixedPrint));
    if (matrix_ != nullptr) PutReals(fp, pdfname::Matrix, matrix_, 6);
    if (h) fp->Set(pdfname::H, new OLDouble(h_));
    if (v) fp->Set(pdfname::V, new OLDouble(v_));
    dict_->Set(pdfname::FixedPrint, fp);
  }
  return DLAnnotation::Save();
}

int32_t DLTextAnnotation::Save() {
  if (dict_ == nullptr) return 0;
  PutName(dict_, pdfname::Subtype, pdfname::Text);
  if (open_ != 0) dict_->Set(pdfname::Open, new OLBoolean(true));
  const char* const icons[] = {nullptr,           pdfname::Key,       pdfname::Comment,
                               pdfname::Help,     pdfname::NewParagraph, pdfname::Paragraph,
                               pdfname::Insert};
  if (icon_ >= 1 && icon_ <= 6) PutName(dict_, pdfname::Name, icons[icon_]);
  static const char* const kStates[] = {"None",      "Accepted", "Rejected", "Cancelled",
                                        "Completed", "Unmarked", "Marked"};
  if (state_ >= 1 && state_ <= 7) {
    const char* s = kStates[state_ - 1];
    const char* model = state_ <= 5 ? "Review" : "Marked";
    PutBytes(dict_, pdfname::State, s, std::strlen(s));
    PutBytes(dict_, pdfname::StateModel, model, std::strlen(model));
  }
  return DLMarkupAnnotation::Save();
}

int32_t DLFreeTextAnnotation::Save() {
  if (dict_ == nullptr) return 0;
  PutName(dict_, pdfname::Subtype, pdfname::FreeText);
  if (da_ != nullptr) PutText(dict_, pdfname::DA, da_);
  if (quadding_ == 1 || quadding_ == 2)
    dict_->Set(pdfname::Q, new OLInteger(static_cast<int32_t>(quadding_)));
  if (callout_ != nullptr) PutReals(dict_, pdfname::CL, callout_, 2 * size_t{calloutCount_});
  PutRectDifferences(dict_, differences_);
  PutBorderEffect(dict_, effect_);
  PutLineEndings(dict_, startEnd_, endEnd_);
  return DLMarkupAnnotation::Save();
}

int32_t DLTextMarkupAnnotation::Save() {
  if (dict_ == nullptr) return 0;
  const char* const kinds[] = {pdfname::Highlight, pdfname::Underline, pdfname::Squiggly,
                               pdfname::StrikeOut};
  if (kind_ >= 5 && kind_ <= 8) PutName(dict_, pdfname::Subtype, kinds[kind_ - 5]);
  if (quads_ != nullptr) PutReals(dict_, pdfname::QuadPoints, quads_, 8 * size_t{quadCount_});
  return DLMarkupAnnotation::Save();
}

int32_t DLCaretAnnotation::Save() {
  if (dict_ == nullptr) return 0;
  PutName(dict_, pdfname::Subtype, pdfname::Caret);
  PutRectDifferences(dict_, differences_);
  if (symbol_ == 1) PutName(dict_, pdfname::Sy, pdfname::P);
  return DLMarkupAnnotation::Save();
}

int32_t DLStampAnnotation::Save() {
  if (dict_ == nullptr) return 0;
  PutName(dict_, pdfname::Subtype, pdfname::Stamp);
  using namespace pdfname;
  const char* const icons[] = {Draft,        Approved, Experimental, NotApproved, AsIs,
                               Expired,      NotForPublicRelease,    Confidential, Final,
                               Sold,         Departmental, ForComment, TopSecret,  ForPublicRelease};
  if (icon_ >= 1 && icon_ <= 13) PutName(dict_, pdfname::Name, icons[icon_]);
  return DLMarkupAnnotation::Save();
}
