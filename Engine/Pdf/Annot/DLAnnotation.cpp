#include "Engine/Pdf/Header/DLAnnotation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/DLAction.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFUtil.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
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

double NumberOr0(OLObject* o) {
  double v = 0;
  return Number(o, &v) ? v : 0;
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
OLStream* AsStream(OLObject* o) {
  return o != nullptr && o->GetType() == OL_STREAM ? static_cast<OLStream*>(o) : nullptr;
}
bool Integer(OLObject* o, int32_t* out) {
  if (o == nullptr || o->GetType() != OL_INTEGER) return false;
  *out = static_cast<OLInteger*>(o)->GetValue();
  return true;
}

// Index of the interned name in a table of names, or -1.
int32_t NameIndex(OLObject* o, const char* const* names, int32_t count) {
  OLName* n = AsName(o);
  if (n == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i)
    if (n->Is(names[i])) return i;
  return -1;
}

template <size_t N>
int32_t NameIndex(OLObject* o, const char* const (&names)[N]) {
  return NameIndex(o, names, static_cast<int32_t>(N));
}

const char* const kLineEndings[] = {pdfname::None,    pdfname::Square,     pdfname::Circle,
                                    pdfname::Diamond, pdfname::OpenArrow,  pdfname::ClosedArrow,
                                    pdfname::Butt,    pdfname::ROpenArrow, pdfname::RClosedArrow,
                                    pdfname::Slash};

// A malloc'd buffer of n doubles read as numbers from the array; null when
// an element is not a number.
double* ReadNumbers(OLArray* a, int32_t n) {
  if (n <= 0 || n > kMaxAnnotArray) return nullptr;
  auto* v = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(n)));
  if (v == nullptr) return nullptr;
  for (int32_t i = 0; i < n; ++i) {
    if (!Number(a->Get(i), &v[i])) {
      std::free(v);
      return nullptr;
    }
  }
  return v;
}

void SetDash(double** dash, uint32_t* count, double* values, uint32_t n) {
  std::free(*dash);
  *dash = values;
  *count = n;
}

uint64_t ObjectKey(int32_t number, int32_t generation) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(number)) << 32) |
         static_cast<uint32_t>(generation);
}

}  // namespace

wchar_t* DecodeTextField(const uint8_t* bytes, int32_t length) {
  if (bytes == nullptr || length <= 0) return nullptr;
  UnicodeString text;
  DecodePDFTextString(bytes, &text, length);
  size_t n = static_cast<size_t>(text.GetLength());
  auto* out = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * (n + 1)));
  if (out == nullptr) return nullptr;
  const wchar_t* src = text.GetBuffer();
  if (src != nullptr && n > 0) std::memcpy(out, src, sizeof(wchar_t) * n);
  out[n] = 0;
  return out;
}

wchar_t* DecodeTextField(OLObject* string) {
  if (string == nullptr || string->GetType() != OL_STRING) return nullptr;
  auto* s = static_cast<OLString*>(string);
  return DecodeTextField(s->GetBytes(), s->GetLength());
}

void ReadColorComponents(OLArray* array, double** out, uint32_t* count) {
  *out = nullptr;
  *count = 0;
  if (array == nullptr) return;
  int32_t n = array->GetCount();
  if (n != 1 && n != 3 && n != 4) return;
  double* v = ReadNumbers(array, n);
  if (v == nullptr) return;
  for (int32_t i = 0; i < n; ++i) v[i] = v[i] > 1 ? 1 : (v[i] < 0 ? 0 : v[i]);
  *out = v;
  *count = static_cast<uint32_t>(n);
}

void ReadDashArray(OLArray* array, double** out, uint32_t* count) {
  *out = nullptr;
  *count = 0;
  if (array == nullptr) return;
  int32_t n = array->GetCount();
  if (n > kMaxAnnotArray) return;
  // An empty dash is present with no values: keep a non-null buffer.
  auto* v = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(n > 0 ? n : 1)));
  if (v == nullptr) return;
  for (int32_t i = 0; i < n; ++i) {
    if (!Number(array->Get(i), &v[i]) || v[i] < 0) {
      std::free(v);
      return;
    }
  }
  *out = v;
  *count = static_cast<uint32_t>(n);
}

bool HasNonNormalBlend(OLDict* resources) {
  if (resources == nullptr) return false;
  OLDict* states = AsDict(resources->Get(pdfname::ExtGState));
  if (states == nullptr) return false;
  for (int32_t i = 0; i < states->GetCount(); ++i) {
    OLObject* value = states->GetValueAt(i);
    if (value != nullptr && value->GetType() == OL_REF)
      value = static_cast<OLRef*>(value)->Resolve(states->GetOwner());
    OLDict* gs = AsDict(value);
    if (gs == nullptr) continue;
    OLObject* bm = gs->Get(pdfname::BM);
    if (bm == nullptr || bm->GetType() == OL_NULL) continue;
    if (OLName* n = AsName(bm)) {
      if (!n->Is(pdfname::Normal)) return true;
    } else if (OLArray* a = AsArray(bm)) {
      OLName* first = AsName(a->Get(0));
      if (first != nullptr && !first->Is(pdfname::Normal)) return true;
    }
  }
  return false;
}

int32_t QVPAppearanceStream::GetFittingMatrix(double fit[6], double matrix[6]) {
  if (stream_ == nullptr || stream_->GetDict() == nullptr || annotation_ == nullptr) return 0;
  OLDict* dict = stream_->GetDict();
  OLArray* bbox = AsArray(dict->Get(pdfname::BBox));
  if (bbox == nullptr) return 0;
  double llx = NumberOr0(bbox->Get(0)), lly = NumberOr0(bbox->Get(1));
  double urx = NumberOr0(bbox->Get(2)), ury = NumberOr0(bbox->Get(3));
  double m[6] = {1, 0, 0, 1, 0, 0};
  if (OLArray* ma = AsArray(dict->Get(pdfname::Matrix)))
    for (int32_t i = 0; i < 6; ++i) m[i] = NumberOr0(ma->Get(i));
  // The box as /Matrix places it, fitted into the rectangle: its corners
  // under the matrix, then the scale and shift that take their bounds onto
  // the rectangle's.
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (int32_t i = 0; i < 4; ++i) {
    const double px = (i & 1) ? urx : llx, py = (i & 2) ? ury : lly;
    const double x = m[0] * px + m[2] * py + m[4], y = m[1] * px + m[3] * py + m[5];
    x0 = std::fmin(x0, x);
    x1 = std::fmax(x1, x);
    y0 = std::fmin(y0, y);
    y1 = std::fmax(y1, y);
  }
  // An empty box has no scale to fit it by: such an appearance is not drawn.
  if (!(x1 - x0 > 0) || !(y1 - y0 > 0)) return 0;
  QVP_ANNOT_RECT r;
  annotation_->GetRect(&r);
  const double sx = std::fabs(r.right - r.left) / (x1 - x0);
  const double sy = std::fabs(r.top - r.bottom) / (y1 - y0);
  const double tx = std::fmin(r.left, r.right) - x0 * sx;
  const double ty = std::fmin(r.top, r.bottom) - y0 * sy;
  if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(tx) || !std::isfinite(ty))
    return 0;
  fit[0] = sx;
  fit[1] = 0;
  fit[2] = 0;
  fit[3] = sy;
  fit[4] = tx;
  fit[5] = ty;
  for (int32_t i = 0; i < 6; ++i) matrix[i] = m[i];
  return 1;
}

// ---------------------------------------------------------------------------

DLAnnotation::DLAnnotation(DLDoc* document, OLArray* annots, uint32_t subtype)
    : document_(document), annots_(annots), subtype_(subtype) {}

DLAnnotation::~DLAnnotation() {
  std::free(color_);
  std::free(dash_);
  std::free(contents_);
  std::free(name_);
  std::free(modDate_);
  delete appearance_;
}

void DLAnnotation::GetRect(QVP_ANNOT_RECT* out) {
  if (out != nullptr) *out = rect_;
}

uint32_t DLAnnotation::GetBorderDash(const double** out) {
  if (out != nullptr) *out = dash_;
  return dashCount_;
}

uint32_t DLAnnotation::GetColor(const double** out) {
  if (out != nullptr) *out = color_;
  return colorCount_;
}

void DLAnnotation::Load() { LoadCommonEntries(); }

void DLAnnotation::LoadCommonEntries() {
  if (OLArray* r = AsArray(dict_->Get(pdfname::Rect))) {
    rect_.left = NumberOr0(r->Get(0));
    rect_.bottom = NumberOr0(r->Get(1));
    rect_.right = NumberOr0(r->Get(2));
    rect_.top = NumberOr0(r->Get(3));
  }
  OLObject* bs = dict_->Get(pdfname::BS);
  if (bs == nullptr || bs->GetType() == OL_NULL) {
    if (OLArray* border = AsArray(dict_->Get(pdfname::Border))) {
      borderWidth_ = NumberOr0(border->Get(2));
      if (OLArray* d = AsArray(border->Get(3))) ReadDashArray(d, &dash_, &dashCount_);
    }
  }
  LoadAppearance();
  ReadColorComponents(AsArray(dict_->Get(pdfname::C)), &color_, &colorCount_);
  contents_ = DecodeTextField(dict_->Get(pdfname::Contents));
  name_ = DecodeTextField(dict_->Get(pdfname::NM));
  modDate_ = DecodeTextField(dict_->Get(pdfname::M));
  int32_t flags = 0;
  if (Integer(dict_->Get(pdfname::F), &flags)) flags_ = flags;
}

void DLAnnotation::LoadAppearance() {
  if (appearance_ != nullptr) return;
  OLDict* ap = AsDict(dict_->Get(pdfname::AP));
  if (ap == nullptr) return;
  OLObject* n = ap->Get(pdfname::N);
  OLStream* normal = AsStream(n);
  // A check box or radio button keeps one appearance per state: the one
  // its /AS names is shown.
  if (normal == nullptr) {
    OLDict* states = AsDict(n);
    OLName* state = AsName(dict_->Get(pdfname::AS));
    if (states != nullptr && state != nullptr) normal = AsStream(states->GetByName(state->GetName()));
  }
  if (normal == nullptr) return;
  appearance_ = new (std::nothrow) QVPAppearanceStream(normal, this);
  if (appearance_ == nullptr || normal->GetDict() == nullptr) return;
  if (OLDict* res = AsDict(normal->GetDict()->Get(pdfname::Resources)))
    appearance_->SetBlend(HasNonNormalBlend(res));
}

void DLAnnotation::ReadBorderStyle(OLObject* object) {
  OLDict* bs = AsDict(object);
  if (bs == nullptr) return;
  double w = 0;
  if (Number(bs->Get(pdfname::W), &w)) borderWidth_ = w;
  OLName* style = AsName(bs->Get(pdfname::S));
  if (style != nullptr && style->Is(pdfname::D)) {
    if (OLArray* d = AsArray(bs->Get(pdfname::D))) {
      double* v = nullptr;
      uint32_t n = 0;
      ReadDashArray(d, &v, &n);
      SetDash(&dash_, &dashCount_, v, n);
    }
  } else {
    SetDash(&dash_, &dashCount_, nullptr, 0);
  }
}

void DLAnnotation::ApplyState(SLState* state) {
  if (state == nullptr) return;
  uint32_t n = colorCount_;
  for (int32_t i = 0; i < kSLMaxColorComponents; ++i)
    state->strokeColor[i] = (static_cast<uint32_t>(i) < n && color_ != nullptr) ? color_[i] : 0;
  // The state borrows its colour spaces: the device ones are shared.
  static SLDeviceGrayColorSpace gray;
  static SLDeviceRGBColorSpace rgb;
  static SLDeviceCMYKColorSpace cmyk;
  SLColorSpace* space = nullptr;
  if (n == 4)
    space = &cmyk;
  else if (n == 3)
    space = &rgb;
  else if (n == 1)
    space = &gray;
  state->strokeSpace = space;
  state->lineWidth = borderWidth_;
  state->changeMask |= SL_CHANGE_STROKE_COLOR | SL_CHANGE_STROKE_SPACE;
  state->modified = true;
}

int32_t DLAnnotation::HitTestLink(DLAnnotation* annotation, double x, double y, QVP_ANNOT_RECT* out,
                                  uint32_t wanted) {
  if (annotation == nullptr || annotation->GetSubtype() != wanted) return 0;
  const QVP_ANNOT_RECT& r = annotation->rect_;
  // Corners written in the other order still make the same rectangle.
  double l = std::fmin(r.left, r.right), rr = std::fmax(r.left, r.right);
  double b = std::fmin(r.bottom, r.top), t = std::fmax(r.bottom, r.top);
  if (!(l <= x && x <= rr && b <= y && y <= t)) return 0;
  if (out != nullptr) *out = r;
  return 1;
}

DLAnnotation* DLAnnotation::Create(DLDoc* document, OLDict* dict, OLArray* annots) {
  if (document == nullptr || dict == nullptr || annots == nullptr) return nullptr;
  OLName* subtype = AsName(dict->Get(pdfname::Subtype));
  if (subtype == nullptr) return nullptr;
  DLAnnotation* a = nullptr;
  const char* s = subtype->GetName();
  using namespace pdfname;
  if (s == Text)
    a = new (std::nothrow) DLTextAnnotation(document, annots);
  else if (s == Popup)
    a = new (std::nothrow) DLPopupAnnotation(document, annots);
  else if (s == Link)
    a = new (std::nothrow) DLLinkAnnotation(document, annots);
  else if (s == FreeText)
    a = new (std::nothrow) DLFreeTextAnnotation(document, annots);
  else if (s == Highlight)
    a = new (std::nothrow) DLTextMarkupAnnotation(document, annots, 5);
  else if (s == Underline)
    a = new (std::nothrow) DLTextMarkupAnnotation(document, annots, 6);
  else if (s == Squiggly)
    a = new (std::nothrow) DLTextMarkupAnnotation(document, annots, 7);
  else if (s == StrikeOut)
    a = new (std::nothrow) DLTextMarkupAnnotation(document, annots, 8);
  else if (s == Caret)
    a = new (std::nothrow) DLCaretAnnotation(document, annots);
  else if (s == Stamp)
    a = new (std::nothrow) DLStampAnnotation(document, annots);
  else if (s == Ink)
    a = new (std::nothrow) DLInkAnnotation(document, annots);
  else if (s == Line)
    a = new (std::nothrow) DLLineAnnotation(document, annots);
  else if (s == FileAttachment)
    a = new (std::nothrow) DLFileAttAnnotation(document, annots);
  else if (s == Sound)
    a = new (std::nothrow) DLSoundAnnotation(document, annots);
  else if (s == Movie)
    a = new (std::nothrow) DLMovieAnnotation(document, annots);
  else if (s == Screen)
    a = new (std::nothrow) DLScreenAnnotation(document, annots);
  else if (s == Watermark)
    a = new (std::nothrow) DLWatermarkAnnotation(document, annots);
  else if (s == Polygon)
    a = new (std::nothrow) DLPolyAnnotation(document, annots, 18);
  else if (s == PolyLine)
    a = new (std::nothrow) DLPolyAnnotation(document, annots, 19);
  else if (s == Square)
    a = new (std::nothrow) DLRectAnnotation(document, annots, 20);
  else if (s == Circle)
    a = new (std::nothrow) DLRectAnnotation(document, annots, 21);
  else
    a = new (std::nothrow) DLUnknownAnnotation(document, annots);
  if (a == nullptr) return nullptr;
  a->dict_ = dict;
  a->Load();
  return a;
}

// ---------------------------------------------------------------------------

DLAnnotList::DLAnnotList(DLDoc* document, OLArray* annots, int32_t mode)
    : document_(document), annots_(annots) {
  modState_ = mode < 0 ? DL_UNCHANGED : static_cast<uint32_t>(mode);
  if (annots == nullptr) return;
  int32_t n = annots->GetCount();
  if (n > kMaxAnnotations) n = kMaxAnnotations;
  annotations_.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    OLDict* dict = AsDict(annots->Get(i));
    if (dict == nullptr) continue;
    DLAnnotation* a = DLAnnotation::Create(document, dict, annots);
    if (a == nullptr) continue;
    annotations_.push_back(a);
    if (a->GetAppearance() != nullptr && a->GetAppearance()->UsesBlend()) blend_ = 1;
  }
  // Object number and generation to the first annotation of that object.
  std::unordered_map<uint64_t, DLAnnotation*> byObject;
  byObject.reserve(annotations_.size());
  for (DLAnnotation* a : annotations_) {
    OLDict* d = a->GetDict();
    if (d->IsIndirect()) byObject.emplace(ObjectKey(d->GetObjNum(), d->GetGenNum()), a);
  }
  byObject_ = &byObject;
  for (DLAnnotation* a : annotations_) {
    OLDict* dict = a->GetDict();
    if (a->IsMarkup() != 0) {
      auto* m = static_cast<DLMarkupAnnotation*>(a);
      m->popup_ = FindByObject(dict->GetRaw(pdfname::Popup));
      m->inReplyTo_ = FindByObject(dict->GetRaw(pdfname::IRT));
    } else if (a->GetSubtype() == QVP_ANNOT_POPUP) {
      static_cast<DLPopupAnnotation*>(a)->parent_ = FindByObject(dict->GetRaw(pdfname::Parent));
    }
  }
  byObject_ = nullptr;
}

DLAnnotList::~DLAnnotList() {
  for (DLAnnotation* a : annotations_) delete a;
}

DLAnnotation* DLAnnotList::FindByObject(OLObject* ref) {
  if (ref == nullptr || ref->GetType() != OL_REF || byObject_ == nullptr) return nullptr;
  auto* r = static_cast<OLRef*>(ref);
  OLObject* target = r->Resolve(annots_ != nullptr ? annots_->GetOwner() : nullptr);
  if (AsDict(target) == nullptr) return nullptr;
  auto it = byObject_->find(ObjectKey(r->GetRefNum(), r->GetRefGen()));
  return it != byObject_->end() ? it->second : nullptr;
}

IQVPAnnotation* DLAnnotList::GetAnnotation(uint32_t index) {
  return index < annotations_.size() ? annotations_[index] : nullptr;
}

int32_t DLAnnotList::IndexOf(IQVPAnnotation* annotation) {
  for (size_t i = 0; i < annotations_.size(); ++i)
    if (static_cast<IQVPAnnotation*>(annotations_[i]) == annotation) return static_cast<int32_t>(i);
  return -1;
}

int32_t DLAnnotList::HitTest(double x, double y, uint32_t wanted, QVP_ANNOT_RECT* out) {
  for (size_t i = 0; i < annotations_.size(); ++i)
    if (DLAnnotation::HitTestLink(annotations_[i], x, y, out, wanted) != 0)
      return static_cast<int32_t>(i);
  return -1;
}

// ---------------------------------------------------------------------------

const char* LineEndingName(uint32_t code) { return code < 10 ? kLineEndings[code] : nullptr; }

void DLBorderEffect::Read(OLObject* object) {
  OLDict* be = AsDict(object);
  if (be == nullptr) return;
  OLName* s = AsName(be->Get(pdfname::S));
  cloudy = s != nullptr && s->Is(pdfname::C) ? 1 : 0;
  double i = 0;
  if (Number(be->Get(pdfname::I), &i)) intensity = i;
  if (!(intensity >= 0)) intensity = 0;
  if (intensity > 2) intensity = 2;
}

void ReadRectDifferences(OLObject* object, QVP_ANNOT_RECT* out) {
  OLArray* rd = AsArray(object);
  if (rd == nullptr || rd->GetCount() <= 3) return;
  out->left = NumberOr0(rd->Get(0));
  out->bottom = NumberOr0(rd->Get(1));
  out->right = NumberOr0(rd->Get(2));
  out->top = NumberOr0(rd->Get(3));
}

void ReadLineEndings(OLObject* object, uint32_t* start, uint32_t* end) {
  *start = 0;
  *end = 0;
  OLArray* le = AsArray(object);
  if (le == nullptr || le->GetCount() != 2) return;
  int32_t a = NameIndex(le->Get(0), kLineEndings);
  uint32_t first = a >= 0 ? static_cast<uint32_t>(a) : 0;
  int32_t b = NameIndex(le->Get(1), kLineEndings);
  *start = first;
  *end = b >= 0 ? static_cast<uint32_t>(b) : first;
}

void ReadQuadPoints(OLObject* object, const QVP_ANNOT_RECT& r, double** out, uint32_t* count) {
  *out = nullptr;
  *count = 0;
  OLArray* qp = AsArray(object);
  if (qp == nullptr) return;
  int32_t n = qp->GetCount();
  if (n == 0 || n % 8 != 0) return;
  double* v = ReadNumbers(qp, n);
  if (v == nullptr) return;
  for (int32_t i = 0; i < n; i += 2) {
    if (!(v[i] >= r.left && v[i] <= r.right && v[i + 1] >= r.bottom && v[i + 1] <= r.top)) {
      std::free(v);
      return;
    }
  }
  *out = v;
  *count = static_cast<uint32_t>(n / 8);
}

// ---------------------------------------------------------------------------

DLFileSpec::~DLFileSpec() {
  std::free(fileName_);
  std::free(unicodeName_);
  std::free(subtype_);
  std::free(creationDate_);
  std::free(modDate_);
  std::free(checksum_);
  std::free(data_);
}

void DLFileSpec::Read(OLObject* object) {
  OLDict* fileDict = AsDict(object);
  if (fileDict == nullptr) return;
  fileName_ = DecodeTextField(fileDict->Get(pdfname::F));
  unicodeName_ = DecodeTextField(fileDict->Get(pdfname::UF));
  OLDict* ef = AsDict(fileDict->Get(pdfname::EF));
  OLStream* stream = ef != nullptr ? AsStream(ef->Get(pdfname::F)) : nullptr;
  if (stream == nullptr) return;
  hasFile_ = 1;
  OLDict* sd = stream->GetDict();
  if (sd == nullptr) return;
  if (OLName* st = AsName(sd->Get(pdfname::Subtype))) {
    const char* text = st->GetName();
    subtype_ = DecodeTextField(reinterpret_cast<const uint8_t*>(text),
                               static_cast<int32_t>(std::strlen(text)));
  }
  OLDict* params = AsDict(sd->Get(pdfname::Params));
  if (params == nullptr) return;
  Integer(params->Get(pdfname::Size), &size_);
  creationDate_ = DecodeTextField(params->Get(pdfname::CreationDate));
  modDate_ = DecodeTextField(params->Get(pdfname::ModDate));
  OLObject* sum = params->Get(pdfname::CheckSum);
  if (sum != nullptr && sum->GetType() == OL_STRING) {
    auto* s = static_cast<OLString*>(sum);
    size_t n = static_cast<size_t>(s->GetLength());
    checksum_ = static_cast<uint8_t*>(std::malloc(n > 0 ? n : 1));
    if (checksum_ != nullptr && n > 0) std::memcpy(checksum_, s->GetBytes(), n);
  }
  // /Size is only a hint: start small, grow as the data comes.
  uint64_t capacity = size_ < 1 ? 65536u : static_cast<uint64_t>(size_);
  if (capacity > kEmbeddedFileInitialCap) capacity = kEmbeddedFileInitialCap;
  auto* buffer = static_cast<uint8_t*>(std::malloc(capacity));
  if (buffer == nullptr) return;
  ICommonStream* in = stream->GetDecodedStream(1.0);
  uint64_t used = 0;
  if (in != nullptr && in->Seek(0) == 0) {
    uint8_t chunk[16384];
    int64_t got = 0;
    while (used < kMaxEmbeddedFileBytes && in->Read(chunk, sizeof chunk, &got) && got > 0) {
      uint64_t take = static_cast<uint64_t>(got);
      if (take > kMaxEmbeddedFileBytes - used) take = kMaxEmbeddedFileBytes - used;
      if (used + take > capacity) {
        uint64_t grown = capacity;
        while (grown < used + take) grown = used * 2 > grown ? used * 2 : grown * 2;
        auto* bigger = static_cast<uint8_t*>(std::realloc(buffer, grown));
        if (bigger == nullptr) break;
        buffer = bigger;
        capacity = grown;
      }
      std::memcpy(buffer + used, chunk, take);
      used += take;
    }
  }
  data_ = buffer;
  dataLength_ = static_cast<uint32_t>(used);
}
