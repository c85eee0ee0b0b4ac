// The annotation classes' own entries, read after the common (and markup)
// ones.
#include <cstdlib>
#include <cstring>

#include "Engine/Pdf/Header/DLAction.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

bool Number(OLObject* o, double* out) {
  if (o == nullptr) return false;
  if (o->GetType() == OL_INTEGER) {
    *out = static_cast<OLInteger*>(o)->GetValue();
    return true;
  }
  if (o->GetType() == OL_DOUBLE) {
    *out = static_cast<OLDouble*>(o)->GetValue();
    return true;
  }
  return false;
}
bool Integer(OLObject* o, int32_t* out) {
  if (o == nullptr || o->GetType() != OL_INTEGER) return false;
  *out = static_cast<OLInteger*>(o)->GetValue();
  return true;
}
bool Boolean(OLObject* o, uint8_t* out) {
  if (o == nullptr || o->GetType() != OL_BOOLEAN) return false;
  *out = static_cast<OLBoolean*>(o)->GetValue() ? 1 : 0;
  return true;
}
OLDict* AsDict(OLObject* o) {
  return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr;
}
OLArray* AsArray(OLObject* o) {
  return o != nullptr && o->GetType() == OL_ARRAY ? static_cast<OLArray*>(o) : nullptr;
}
OLName* AsName(OLObject* o) {
  return o != nullptr && o->GetType() == OL_NAME ? static_cast<OLName*>(o) : nullptr;
}

template <size_t N>
int32_t NameIndex(OLObject* o, const char* const (&names)[N]) {
  OLName* n = AsName(o);
  if (n == nullptr) return -1;
  for (size_t i = 0; i < N; ++i)
    if (n->Is(names[i])) return static_cast<int32_t>(i);
  return -1;
}

template <size_t N>
void ReadIcon(OLObject* o, const char* const (&names)[N], uint32_t* icon) {
  int32_t i = NameIndex(o, names);
  if (i >= 0) *icon = static_cast<uint32_t>(i);
}

// floor(n / 2) (x, y) pairs; null and 0 for an empty array or a non-number.
double* ReadPairs(OLArray* a, uint32_t* count) {
  *count = 0;
  int32_t n = a->GetCount();
  if (n > kMaxAnnotArray) return nullptr;
  int32_t pairs = n / 2;
  if (pairs <= 0) return nullptr;
  auto* v = static_cast<double*>(std::malloc(sizeof(double) * 2 * static_cast<size_t>(pairs)));
  if (v == nullptr) return nullptr;
  for (int32_t i = 0; i < pairs * 2; ++i) {
    if (!Number(a->Get(i), &v[i])) {
      std::free(v);
      return nullptr;
    }
  }
  *count = static_cast<uint32_t>(pairs);
  return v;
}

}  // namespace

DLMarkupAnnotation::~DLMarkupAnnotation() {
  std::free(title_);
  std::free(creationDate_);
  std::free(intent_);
}

void DLMarkupAnnotation::Load() {
  LoadCommonEntries();
  title_ = DecodeTextField(dict_->Get(pdfname::T));
  Number(dict_->Get(pdfname::CA), &opacity_);
  creationDate_ = DecodeTextField(dict_->Get(pdfname::CreationDate));
  if (OLName* rt = AsName(dict_->Get(pdfname::RT))) {
    if (rt->Is(pdfname::R))
      replyType_ = 0;
    else if (rt->Is(pdfname::Group))
      replyType_ = 1;
  }
  intent_ = DecodeTextField(dict_->Get(pdfname::IT));
}

void DLMarkupAnnotation::ApplyState(SLState* state) {
  if (state == nullptr) return;
  DLAnnotation::ApplyState(state);
  state->strokeAlpha = opacity_;
  state->modified = true;
  if (opacity_ - 1 > 0.0001 || 1 - opacity_ > 0.0001) state->SetBlendMode(pdfname::Multiply);
}

// Geometric annotations ------------------------------------------------------

DLLineAnnotation::~DLLineAnnotation() {
  std::free(points_);
  std::free(interior_);
}

void DLLineAnnotation::Load() {
  DLMarkupAnnotation::Load();
  if (OLArray* l = AsArray(dict_->Get(pdfname::L)); l != nullptr && l->GetCount() == 4) {
    auto* v = static_cast<double*>(std::malloc(sizeof(double) * 4));
    for (int32_t i = 0; v != nullptr && i < 4; ++i) {
      if (!Number(l->Get(i), &v[i])) {
        std::free(v);
        v = nullptr;
      }
    }
    points_ = v;
  }
  ReadColorComponents(AsArray(dict_->Get(pdfname::IC)), &interior_, &interiorCount_);
  if (OLArray* le = AsArray(dict_->Get(pdfname::LE))) ReadLineEndings(le, &startEnd_, &endEnd_);
  ReadBorderStyle(dict_->Get(pdfname::BS));
}

DLPolyAnnotation::~DLPolyAnnotation() {
  std::free(vertices_);
  std::free(interior_);
}

void DLPolyAnnotation::Load() {
  DLMarkupAnnotation::Load();
  if (OLArray* v = AsArray(dict_->Get(pdfname::Vertices))) vertices_ = ReadPairs(v, &vertexCount_);
  if (OLArray* le = AsArray(dict_->Get(pdfname::LE))) ReadLineEndings(le, &startEnd_, &endEnd_);
  ReadColorComponents(AsArray(dict_->Get(pdfname::IC)), &interior_, &interiorCount_);
  ReadBorderStyle(dict_->Get(pdfname::BS));
  effect_.Read(dict_->Get(pdfname::BE));
}

DLRectAnnotation::~DLRectAnnotation() { std::free(interior_); }

void DLRectAnnotation::Load() {
  DLMarkupAnnotation::Load();
  ReadColorComponents(AsArray(dict_->Get(pdfname::IC)), &interior_, &interiorCount_);
  ReadBorderStyle(dict_->Get(pdfname::BS));
  effect_.Read(dict_->Get(pdfname::BE));
  ReadRectDifferences(dict_->Get(pdfname::RD), &differences_);
}

DLInkAnnotation::~DLInkAnnotation() { FreePaths(); }

void DLInkAnnotation::FreePaths() {
  for (double* p : paths_) std::free(p);
  paths_.clear();
  counts_.clear();
}

uint32_t DLInkAnnotation::GetPath(uint32_t index, const double** out) {
  if (index >= paths_.size()) {
    if (out != nullptr) *out = nullptr;
    return 0;
  }
  if (out != nullptr) *out = paths_[index];
  return counts_[index];
}

void DLInkAnnotation::Load() {
  DLMarkupAnnotation::Load();
  ReadBorderStyle(dict_->Get(pdfname::BS));
  OLArray* list = AsArray(dict_->Get(pdfname::InkList));
  if (list == nullptr) return;
  int32_t n = list->GetCount();
  int64_t total = 0;
  for (int32_t i = 0; i < n; ++i) {
    OLArray* path = AsArray(list->Get(i));
    if (path == nullptr) {
      FreePaths();
      return;
    }
    total += path->GetCount();
    if (total > kMaxAnnotArray) return;
    int32_t m = path->GetCount();
    if (m / 2 == 0) {
      // Too short for a point: a path of none.
      paths_.push_back(nullptr);
      counts_.push_back(0);
      continue;
    }
    uint32_t count = 0;
    double* points = ReadPairs(path, &count);
    if (points == nullptr) continue;
    paths_.push_back(points);
    counts_.push_back(count);
  }
}

// Links, pop-ups, media ------------------------------------------------------

DLLinkAnnotation::~DLLinkAnnotation() {
  delete action_;
  std::free(quads_);
}

void DLLinkAnnotation::Load() {
  LoadCommonEntries();
  DLCatalog* catalog = document_ != nullptr ? document_->GetCatalog() : nullptr;
  OLObject* dest = dict_->Get(pdfname::Dest);
  if (dest != nullptr && dest->GetType() != OL_NULL && dest->GetType() != OL_BASE) {
    action_ = DLActionGoTo::FromDestination(dest, catalog);
  } else if (OLDict* a = AsDict(dict_->Get(pdfname::A))) {
    action_ = DLAction::Create(a, catalog, "");
  }
  static const char* const kModes[] = {pdfname::I, pdfname::N, pdfname::O, pdfname::P};
  ReadIcon(dict_->Get(pdfname::H), kModes, &highlight_);
  ReadQuadPoints(dict_->Get(pdfname::QuadPoints), rect_, &quads_, &quadCount_);
}

void DLPopupAnnotation::Load() {
  LoadCommonEntries();
  Boolean(dict_->Get(pdfname::Open), &open_);
}

DLMovieAnnotation::~DLMovieAnnotation() {
  std::free(title_);
  std::free(aspect_);
}

void DLMovieAnnotation::Load() {
  LoadCommonEntries();
  title_ = DecodeTextField(dict_->Get(pdfname::T));
  OLDict* movie = AsDict(dict_->Get(pdfname::Movie));
  if (movie == nullptr) return;
  if (OLDict* f = AsDict(movie->Get(pdfname::F))) file_.Read(f);
  Integer(movie->Get(pdfname::Rotate), &rotation_);
  if (OLArray* a = AsArray(movie->Get(pdfname::Aspect))) {
    int32_t n = a->GetCount();
    if (n > 0 && n <= kMaxAnnotArray) {
      aspect_ = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(n)));
      for (int32_t i = 0; aspect_ != nullptr && i < n; ++i) {
        if (!Integer(a->Get(i), &aspect_[i])) {
          std::free(aspect_);
          aspect_ = nullptr;
        }
      }
    }
  }
  Boolean(movie->Get(pdfname::Poster), &poster_);
}

void DLScreenAnnotation::Load() {
  LoadCommonEntries();
  OLDict* d = AsDict(dict_->Get(pdfname::A));
  const char* const chain[] = {pdfname::R, pdfname::C, pdfname::D};
  for (const char* key : chain) {
    if (d == nullptr) return;
    d = AsDict(d->Get(key));
  }
  if (d != nullptr) file_.Read(d);
}

DLWatermarkAnnotation::~DLWatermarkAnnotation() { std::free(matrix_); }

void DLWatermarkAnnotation::Load() {
  LoadCommonEntries();
  OLDict* fp = AsDict(dict_->Get(pdfname::FixedPrint));
  if (fp == nullptr) return;
  if (OLArray* m = AsArray(fp->Get(pdfname::Matrix)); m != nullptr && m->GetCount() >= 6) {
    matrix_ = static_cast<double*>(std::malloc(sizeof(double) * 6));
    for (int32_t i = 0; matrix_ != nullptr && i < 6; ++i) {
      if (!Number(m->Get(i), &matrix_[i])) {
        std::free(matrix_);
        matrix_ = nullptr;
      }
    }
  }
  Number(fp->Get(pdfname::H), &h_);
  Number(fp->Get(pdfname::V), &v_);
}

// Text and other markup -------------------------------------------------------

void DLTextAnnotation::Load() {
  DLMarkupAnnotation::Load();
  static const char* const kIcons[] = {pdfname::Note,         pdfname::Key,       pdfname::Comment,
                                       pdfname::Help,         pdfname::NewParagraph,
                                       pdfname::Paragraph,    pdfname::Insert};
  ReadIcon(dict_->Get(pdfname::Name), kIcons, &icon_);
  Boolean(dict_->Get(pdfname::Open), &open_);
  OLObject* state = dict_->Get(pdfname::State);
  if (state != nullptr && state->GetType() == OL_STRING) {
    static const char* const kStates[] = {"None",      "Accepted",  "Rejected", "Cancelled",
                                          "Completed", "Unmarked", "Marked"};
    auto* s = static_cast<OLString*>(state);
    for (uint32_t i = 0; i < 7; ++i) {
      size_t n = std::strlen(kStates[i]);
      if (static_cast<size_t>(s->GetLength()) == n && std::memcmp(s->GetBytes(), kStates[i], n) == 0) {
        state_ = i + 1;
        stateModel_ = i < 5 ? 1 : 2;
        break;
      }
    }
  }
}

DLFreeTextAnnotation::~DLFreeTextAnnotation() {
  std::free(callout_);
  std::free(da_);
}

void DLFreeTextAnnotation::Load() {
  DLMarkupAnnotation::Load();
  da_ = DecodeTextField(dict_->Get(pdfname::DA));
  int32_t q = 0;
  if (Integer(dict_->Get(pdfname::Q), &q) && q >= 0 && q <= 2) quadding_ = static_cast<uint32_t>(q);
  if (OLArray* cl = AsArray(dict_->Get(pdfname::CL));
      cl != nullptr && (cl->GetCount() == 4 || cl->GetCount() == 6)) {
    uint32_t points = static_cast<uint32_t>(cl->GetCount() / 2);
    if (calloutCapacity_ < points) {
      std::free(callout_);
      callout_ = static_cast<double*>(std::malloc(sizeof(double) * 2 * points));
      calloutCapacity_ = callout_ != nullptr ? points : 0;
    }
    calloutCount_ = 0;
    if (callout_ != nullptr) {
      bool ok = true;
      for (uint32_t i = 0; ok && i < points * 2; ++i) ok = Number(cl->Get(static_cast<int32_t>(i)), &callout_[i]);
      if (ok) {
        calloutCount_ = points;
      } else {
        std::free(callout_);
        callout_ = nullptr;
        calloutCapacity_ = 0;
      }
    }
  }
  if (OLArray* le = AsArray(dict_->Get(pdfname::LE))) ReadLineEndings(le, &startEnd_, &endEnd_);
  ReadBorderStyle(dict_->Get(pdfname::BS));
  effect_.Read(dict_->Get(pdfname::BE));
  ReadRectDifferences(dict_->Get(pdfname::RD), &differences_);
}

DLTextMarkupAnnotation::~DLTextMarkupAnnotation() { std::free(quads_); }

void DLTextMarkupAnnotation::Load() {
  DLMarkupAnnotation::Load();
  ReadQuadPoints(dict_->Get(pdfname::QuadPoints), rect_, &quads_, &quadCount_);
}

void DLCaretAnnotation::Load() {
  DLMarkupAnnotation::Load();
  ReadRectDifferences(dict_->Get(pdfname::RD), &differences_);
  static const char* const kSymbols[] = {pdfname::None, pdfname::P};
  ReadIcon(dict_->Get(pdfname::Sy), kSymbols, &symbol_);
}

void DLStampAnnotation::Load() {
  DLMarkupAnnotation::Load();
  using namespace pdfname;
  static const char* const kIcons[] = {Draft,        Approved,     Experimental, NotApproved,
                                       AsIs,         Expired,      NotForPublicRelease,
                                       Confidential, Final,        Sold,         Departmental,
                                       ForComment,   TopSecret,    ForPublicRelease};
  ReadIcon(dict_->Get(pdfname::Name), kIcons, &icon_);
}

void DLFileAttAnnotation::Load() {
  DLMarkupAnnotation::Load();
  static const char* const kIcons[] = {pdfname::PushPin, pdfname::Graph, pdfname::Paperclip,
                                       pdfname::Tag};
  ReadIcon(dict_->Get(pdfname::Name), kIcons, &icon_);
  if (OLDict* fs = AsDict(dict_->Get(pdfname::FS))) file_.Read(fs);
}

void DLSoundAnnotation::Load() {
  DLMarkupAnnotation::Load();
  static const char* const kIcons[] = {pdfname::Speaker, pdfname::Mic};
  ReadIcon(dict_->Get(pdfname::Name), kIcons, &icon_);
  OLObject* sound = dict_->Get(pdfname::Sound);
  if (sound == nullptr || sound->GetType() != OL_STREAM) return;
  OLDict* sd = static_cast<OLStream*>(sound)->GetDict();
  if (sd == nullptr) return;
  Number(sd->Get(pdfname::R), &rate_);
  Integer(sd->Get(pdfname::C), &channels_);
  Integer(sd->Get(pdfname::B), &bits_);
  static const char* const kEncodings[] = {pdfname::Raw, pdfname::Signed, pdfname::muLaw,
                                           pdfname::ALaw};
  ReadIcon(sd->Get(pdfname::E), kEncodings, &encoding_);
}
