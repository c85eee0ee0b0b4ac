#include "Engine/Pdf/Header/SLColorSpace.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "Engine/Pdf/Header/CMYKConverter.h"
#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"

namespace {

double Clip(double v) {
  if (!(v > 0)) return 0;
  return v < 1 ? v : 1;
}

double NumberOr0(OLObject* o) {
  if (o == nullptr) return 0;
  if (o->GetType() == OL_INTEGER) return static_cast<OLInteger*>(o)->GetValue();
  if (o->GetType() == OL_DOUBLE) return static_cast<OLDouble*>(o)->GetValue();
  return 0;
}

bool IsName(OLObject* o, const char* a, const char* b = nullptr) {
  if (o == nullptr || o->GetType() != OL_NAME) return false;
  auto* name = static_cast<OLName*>(o);
  return name->Is(a) || (b != nullptr && name->Is(b));
}

void RgbToCmyk(double r, double g, double b, SLCMYK* out) {
  const double c = Clip(1 - r), m = Clip(1 - g), y = Clip(1 - b);
  double k = c < m ? c : m;
  if (y < k) k = y;
  out->c = c - k;
  out->m = m - k;
  out->y = y - k;
  out->k = k;
}

double Luminance(const SLRGB& rgb) { return Clip(0.299 * rgb.r + 0.587 * rgb.g + 0.114 * rgb.b); }

// Owns a space or function until handed on.
template <typename T>
struct Holder {
  T* p = nullptr;
  ~Holder() { delete p; }
  T* Take() { return std::exchange(p, nullptr); }
};

SLColorSpace* ParseNested(OLObject* object, PDFParseBudget* budget) {
  ++budget->depth;
  SLColorSpace* space = SLColorSpace::Parse(object, budget);
  --budget->depth;
  return space;
}

PDFFunction* ParseFunction(OLObject* object, PDFParseBudget* budget) {
  ++budget->depth;
  PDFFunction* function = PDFFunction::Parse(object, budget);
  --budget->depth;
  return function;
}

SLColorSpace* ParseLab(OLDict* dict) {
  double white[3] = {1, 1, 1};
  double range[4] = {-100, 100, -100, 100};
  OLObject* w = dict->Get(pdfname::WhitePoint);
  if (w != nullptr && w->GetType() == OL_ARRAY && static_cast<OLArray*>(w)->GetCount() == 3)
    for (int32_t i = 0; i < 3; ++i) white[i] = NumberOr0(static_cast<OLArray*>(w)->Get(i));
  OLObject* r = dict->Get(pdfname::Range);
  if (r != nullptr && r->GetType() == OL_ARRAY && static_cast<OLArray*>(r)->GetCount() == 4)
    for (int32_t i = 0; i < 4; ++i) range[i] = NumberOr0(static_cast<OLArray*>(r)->Get(i));
  return new SLLabColorSpace(white, range);
}

SLColorSpace* ParseICC(OLArray* array, PDFParseBudget* budget) {
  OLObject* s = array->Get(1);
  if (s == nullptr || s->GetType() != OL_STREAM) return nullptr;
  OLDict* dict = static_cast<OLStream*>(s)->GetDict();
  if (dict == nullptr) return nullptr;
  OLObject* nObject = dict->Get(pdfname::N);
  if (nObject == nullptr || nObject->GetType() != OL_INTEGER) return nullptr;
  const int32_t n = static_cast<OLInteger*>(nObject)->GetValue();
  if (n < 1 || n > kSLColorComponents) return nullptr;
  SLColorSpace* alternate = nullptr;
  OLObject* alt = dict->Get(pdfname::Alternate);
  if (alt != nullptr && alt->GetType() != OL_NULL && alt->GetType() != OL_BASE)
    alternate = ParseNested(alt, budget);
  // An alternate of another component count than the profile's would read
  // colours of the wrong length: the device space of N serves instead.
  if (alternate != nullptr && alternate->GetComponentCount() != n) {
    delete alternate;
    alternate = nullptr;
  }
  if (alternate == nullptr) {
    if (n == 4) {
      alternate = new SLDeviceCMYKColorSpace;
    } else if (n == 3) {
      alternate = new SLDeviceRGBColorSpace;
    } else if (n == 1) {
      alternate = new SLDeviceGrayColorSpace;
    } else {
      return nullptr;
    }
  }
  double min[4] = {0, 0, 0, 0}, max[4] = {1, 1, 1, 1};
  OLObject* r = dict->Get(pdfname::Range);
  if (r != nullptr && r->GetType() == OL_ARRAY && static_cast<OLArray*>(r)->GetCount() == 2 * n) {
    for (int32_t i = 0; i < n && i < 4; ++i) {
      min[i] = NumberOr0(static_cast<OLArray*>(r)->Get(2 * i));
      max[i] = NumberOr0(static_cast<OLArray*>(r)->Get(2 * i + 1));
    }
  }
  return new SLICCBasedColorSpace(n, alternate, min, max);
}

SLColorSpace* ParseIndexed(OLArray* array, PDFParseBudget* budget) {
  if (array->GetCount() != 4) return nullptr;
  Holder<SLColorSpace> base{ParseNested(array->Get(1), budget)};
  if (base.p == nullptr) return nullptr;
  const int32_t n = base.p->GetComponentCount();
  if (n > kSLColorComponents) return nullptr;
  OLObject* h = array->Get(2);
  if (h == nullptr || h->GetType() != OL_INTEGER) return nullptr;
  int32_t hival = static_cast<OLInteger*>(h)->GetValue();
  if (hival < 0) return nullptr;
  if (hival > 255) hival = 255;
  const size_t need = static_cast<size_t>(hival + 1) * static_cast<size_t>(n);
  std::vector<uint8_t> lookup;
  OLObject* l = array->Get(3);
  if (l == nullptr) return nullptr;
  if (l->GetType() == OL_STREAM) {
    ICommonStream* data = static_cast<OLStream*>(l)->GetDecodedStream(1.0);
    if (data == nullptr) return nullptr;
    data->Rewind();
    lookup.resize(need);
    size_t have = 0;
    while (have < need) {
      int64_t got = 0;
      if (!data->Read(lookup.data() + have, static_cast<int64_t>(need - have), &got) || got <= 0)
        break;
      have += static_cast<size_t>(got);
    }
    if (have < need) return nullptr;
  } else if (l->GetType() == OL_STRING) {
    auto* s = static_cast<OLString*>(l);
    if (s->GetLength() < 0 || static_cast<size_t>(s->GetLength()) < need) return nullptr;
    lookup.assign(s->GetBytes(), s->GetBytes() + need);
  } else {
    return nullptr;
  }
  return new SLIndexedColorSpace(base.Take(), hival, std::move(lookup));
}

SLColorSpace* ParseSeparation(OLArray* array, PDFParseBudget* budget) {
  if (array->GetCount() != 4) return nullptr;
  OLObject* name = array->Get(1);
  if (name == nullptr || name->GetType() != OL_NAME) return nullptr;
  Holder<SLColorSpace> alternate{ParseNested(array->Get(2), budget)};
  if (alternate.p == nullptr || alternate.p->GetComponentCount() > kSLColorComponents)
    return nullptr;
  Holder<PDFFunction> tint{ParseFunction(array->Get(3), budget)};
  if (tint.p == nullptr) return nullptr;
  const char* text = static_cast<OLName*>(name)->GetName();
  return new SLSeparationColorSpace(text != nullptr ? text : "", alternate.Take(), tint.Take());
}

SLColorSpace* ParseDeviceN(OLArray* array, PDFParseBudget* budget) {
  if (array->GetCount() != 4 && array->GetCount() != 5) return nullptr;
  OLObject* n = array->Get(1);
  if (n == nullptr || n->GetType() != OL_ARRAY) return nullptr;
  auto* namesArray = static_cast<OLArray*>(n);
  if (namesArray->GetCount() > kSLColorComponents) return nullptr;
  std::vector<std::string> names;
  for (int32_t i = 0; i < namesArray->GetCount(); ++i) {
    OLObject* e = namesArray->Get(i);
    if (e == nullptr || e->GetType() != OL_NAME) return nullptr;
    const char* text = static_cast<OLName*>(e)->GetName();
    names.emplace_back(text != nullptr ? text : "");
  }
  Holder<SLColorSpace> alternate{ParseNested(array->Get(2), budget)};
  if (alternate.p == nullptr || alternate.p->GetComponentCount() > kSLColorComponents)
    return nullptr;
  Holder<PDFFunction> tint{ParseFunction(array->Get(3), budget)};
  if (tint.p == nullptr) return nullptr;
  return new SLDeviceNColorSpace(std::move(names), alternate.Take(), tint.Take());
}

}  // namespace

// --- Factory

SLColorSpace* SLColorSpace::Parse(OLObject* object) {
  PDFParseBudget budget;
  return Parse(object, &budget);
}

SLColorSpace* SLColorSpace::Parse(OLObject* object, PDFParseBudget* budget) {
  if (budget == nullptr || budget->depth > kMaxColorDepth) return nullptr;
  if (object == nullptr || object->GetType() == OL_NULL || object->GetType() == OL_BASE)
    return new SLDeviceGrayColorSpace;
  if (object->GetType() == OL_NAME) {
    if (IsName(object, pdfname::DeviceGray, pdfname::G)) return new SLDeviceGrayColorSpace;
    if (IsName(object, pdfname::DeviceRGB, pdfname::RGB)) return new SLDeviceRGBColorSpace;
    if (IsName(object, pdfname::DeviceCMYK, pdfname::CMYK)) return new SLDeviceCMYKColorSpace;
    if (IsName(object, pdfname::Pattern)) return new SLPatternColorSpace;
    return nullptr;
  }
  if (object->GetType() != OL_ARRAY) return nullptr;
  auto* array = static_cast<OLArray*>(object);
  OLObject* family = array->Get(0);
  if (family == nullptr || family->GetType() != OL_NAME) return nullptr;
  if (IsName(family, pdfname::DeviceGray, pdfname::G)) return new SLDeviceGrayColorSpace;
  if (IsName(family, pdfname::DeviceRGB, pdfname::RGB)) return new SLDeviceRGBColorSpace;
  if (IsName(family, pdfname::DeviceCMYK, pdfname::CMYK)) return new SLDeviceCMYKColorSpace;
  if (IsName(family, pdfname::CalGray) || IsName(family, pdfname::CalRGB) ||
      IsName(family, pdfname::Lab)) {
    OLObject* d = array->Get(1);
    if (d == nullptr || d->GetType() != OL_DICT) return nullptr;
    if (IsName(family, pdfname::CalGray)) return new SLCalGrayColorSpace;
    if (IsName(family, pdfname::CalRGB)) return new SLCalRGBColorSpace;
    return ParseLab(static_cast<OLDict*>(d));
  }
  if (IsName(family, pdfname::ICCBased)) return ParseICC(array, budget);
  if (IsName(family, pdfname::Indexed, pdfname::I)) return ParseIndexed(array, budget);
  if (IsName(family, pdfname::Separation)) return ParseSeparation(array, budget);
  if (IsName(family, pdfname::DeviceN)) return ParseDeviceN(array, budget);
  if (IsName(family, pdfname::Pattern)) {
    if (array->GetCount() == 1) return new SLPatternColorSpace;
    if (array->GetCount() != 2) return nullptr;
    SLColorSpace* under = ParseNested(array->Get(1), budget);
    if (under == nullptr) return nullptr;
    return new SLPatternColorSpace(under);
  }
  return nullptr;
}

void SLColorSpace::GetDefaultDecode(double* low, double* extent, int32_t) const {
  for (int32_t i = 0; i < GetComponentCount(); ++i) {
    low[i] = 0;
    extent[i] = 1;
  }
}

void SLPackColor(const SLRGB& rgb, uint8_t* out) {
  out[0] = static_cast<uint8_t>(Clip(rgb.b) * 255);
  out[1] = static_cast<uint8_t>(Clip(rgb.g) * 255);
  out[2] = static_cast<uint8_t>(Clip(rgb.r) * 255);
  out[3] = 255;
}

// --- Device spaces

SLColorSpace* SLDeviceGrayColorSpace::Clone() const {
  return new (std::nothrow) SLDeviceGrayColorSpace;
}

void SLDeviceGrayColorSpace::GetGray(const double* color, double* gray) const {
  *gray = Clip(color[0]);
}

void SLDeviceGrayColorSpace::GetRGB(const double* color, SLRGB* rgb, bool) const {
  rgb->r = rgb->g = rgb->b = Clip(color[0]);
}

void SLDeviceGrayColorSpace::GetCMYK(const double* color, SLCMYK* cmyk) const {
  cmyk->c = cmyk->m = cmyk->y = 0;
  cmyk->k = Clip(1 - color[0]);
}

SLColorSpace* SLDeviceRGBColorSpace::Clone() const {
  return new (std::nothrow) SLDeviceRGBColorSpace;
}

void SLDeviceRGBColorSpace::GetGray(const double* color, double* gray) const {
  *gray = Clip(0.299 * color[0] + 0.587 * color[1] + 0.114 * color[2]);
}

void SLDeviceRGBColorSpace::GetRGB(const double* color, SLRGB* rgb, bool) const {
  rgb->r = Clip(color[0]);
  rgb->g = Clip(color[1]);
  rgb->b = Clip(color[2]);
}

void SLDeviceRGBColorSpace::GetCMYK(const double* color, SLCMYK* cmyk) const {
  RgbToCmyk(color[0], color[1], color[2], cmyk);
}

SLColorSpace* SLDeviceCMYKColorSpace::Clone() const {
  return new (std::nothrow) SLDeviceCMYKColorSpace;
}

void SLDeviceCMYKColorSpace::GetGray(const double* color, double* gray) const {
  *gray = Clip(1 - color[3] - 0.299 * color[0] - 0.587 * color[1] - 0.114 * color[2]);
}

void SLDeviceCMYKColorSpace::GetRGB(const double* color, SLRGB* rgb, bool fast) const {
  CMYKConverter::ToRgb(color[0], color[1], color[2], color[3], fast, &rgb->r, &rgb->g, &rgb->b);
}

void SLDeviceCMYKColorSpace::GetCMYK(const double* color, SLCMYK* cmyk) const {
  cmyk->c = Clip(color[0]);
  cmyk->m = Clip(color[1]);
  cmyk->y = Clip(color[2]);
  cmyk->k = Clip(color[3]);
}

SLColorSpace* SLCalGrayColorSpace::Clone() const { return new (std::nothrow) SLCalGrayColorSpace; }
SLColorSpace* SLCalRGBColorSpace::Clone() const { return new (std::nothrow) SLCalRGBColorSpace; }

// --- Lab

SLLabColorSpace::SLLabColorSpace(const double* white, const double* range) {
  std::memcpy(white_, white, sizeof(white_));
  std::memcpy(range_, range, sizeof(range_));
  const double xw = white_[0], yw = white_[1], zw = white_[2];
  kr_ = 1 / (3.240449 * xw - 1.537136 * yw - 0.498531 * zw);
  kg_ = 1 / (-0.969265 * xw + 1.876011 * yw + 0.041556 * zw);
  kb_ = 1 / (0.055643 * xw - 0.204026 * yw + 1.057229 * zw);
}

SLColorSpace* SLLabColorSpace::Clone() const {
  return new (std::nothrow) SLLabColorSpace(white_, range_);
}

void SLLabColorSpace::GetRGB(const double* color, SLRGB* rgb, bool) const {
  auto inverse = [](double s) {
    return s >= 6.0 / 29 ? s * s * s : (108.0 / 841) * (s - 4.0 / 29);
  };
  const double t = (color[0] + 16) / 116;
  const double x = white_[0] * inverse(t + color[1] / 500);
  const double y = white_[1] * inverse(t);
  const double z = white_[2] * inverse(t - color[2] / 200);
  rgb->r = std::sqrt(Clip(kr_ * (3.240449 * x - 1.537136 * y - 0.498531 * z)));
  rgb->g = std::sqrt(Clip(kg_ * (-0.969265 * x + 1.876011 * y + 0.041556 * z)));
  rgb->b = std::sqrt(Clip(kb_ * (0.055643 * x - 0.204026 * y + 1.057229 * z)));
}

void SLLabColorSpace::GetGray(const double* color, double* gray) const {
  SLRGB rgb;
  GetRGB(color, &rgb, false);
  *gray = Luminance(rgb);
}

void SLLabColorSpace::GetCMYK(const double* color, SLCMYK* cmyk) const {
  SLRGB rgb;
  GetRGB(color, &rgb, false);
  RgbToCmyk(rgb.r, rgb.g, rgb.b, cmyk);
}

void SLLabColorSpace::GetDefaultDecode(double* low, double* extent, int32_t) const {
  low[0] = 0;
  extent[0] = 100;
  low[1] = range_[0];
  extent[1] = range_[1] - range_[0];
  low[2] = range_[2];
  extent[2] = range_[3] - range_[2];
}

// --- ICCBased

SLICCBasedColorSpace::SLICCBasedColorSpace(int32_t n, SLColorSpace* alternate, const double* min,
                                           const double* max)
    : n_(n), alternate_(alternate) {
  std::memcpy(min_, min, sizeof(min_));
  std::memcpy(max_, max, sizeof(max_));
}

SLICCBasedColorSpace::~SLICCBasedColorSpace() { delete alternate_; }

SLColorSpace* SLICCBasedColorSpace::Clone() const {
  SLColorSpace* alternate = alternate_->Clone();
  if (alternate == nullptr) return nullptr;
  return new (std::nothrow) SLICCBasedColorSpace(n_, alternate, min_, max_);
}

void SLICCBasedColorSpace::GetGray(const double* color, double* gray) const {
  alternate_->GetGray(color, gray);
}

void SLICCBasedColorSpace::GetRGB(const double* color, SLRGB* rgb, bool) const {
  alternate_->GetRGB(color, rgb, false);
}

void SLICCBasedColorSpace::GetCMYK(const double* color, SLCMYK* cmyk) const {
  alternate_->GetCMYK(color, cmyk);
}

void SLICCBasedColorSpace::GetDefaultDecode(double* low, double* extent, int32_t) const {
  for (int32_t i = 0; i < n_; ++i) {
    low[i] = i < 4 ? min_[i] : 0;
    extent[i] = i < 4 ? max_[i] - min_[i] : 1;
  }
}

// --- Indexed

SLIndexedColorSpace::SLIndexedColorSpace(SLColorSpace* base, int32_t hival,
                                         std::vector<uint8_t> lookup)
    : base_(base), hival_(hival), lookup_(std::move(lookup)) {}

SLIndexedColorSpace::~SLIndexedColorSpace() { delete base_; }

SLColorSpace* SLIndexedColorSpace::Clone() const {
  SLColorSpace* base = base_->Clone();
  if (base == nullptr) return nullptr;
  return new (std::nothrow) SLIndexedColorSpace(base, hival_, lookup_);
}

void SLIndexedColorSpace::LookUp(double value, double* out) const {
  const double v = value + 0.5;
  int32_t index = 0;
  if (v >= hival_) {
    index = hival_;
  } else if (v > 0) {
    index = static_cast<int32_t>(v);
  }
  const int32_t n = base_->GetComponentCount();
  for (int32_t i = 0; i < kSLColorComponents; ++i)
    out[i] = i < n ? lookup_[static_cast<size_t>(index) * n + i] / 255.0 : 0;
}

void SLIndexedColorSpace::GetGray(const double* color, double* gray) const {
  double base[kSLColorComponents];
  LookUp(color[0], base);
  base_->GetGray(base, gray);
}

void SLIndexedColorSpace::GetRGB(const double* color, SLRGB* rgb, bool) const {
  double base[kSLColorComponents];
  LookUp(color[0], base);
  base_->GetRGB(base, rgb, false);
}

void SLIndexedColorSpace::GetCMYK(const double* color, SLCMYK* cmyk) const {
  double base[kSLColorComponents];
  LookUp(color[0], base);
  base_->GetCMYK(base, cmyk);
}

void SLIndexedColorSpace::GetDefaultDecode(double* low, double* extent, int32_t maxSample) const {
  low[0] = 0;
  extent[0] = maxSample;
}

// --- Separation

SLSeparationColorSpace::SLSeparationColorSpace(std::string name, SLColorSpace* alternate,
                                               PDFFunction* tint)
    : name_(std::move(name)), alternate_(alternate), tint_(tint) {}

SLSeparationColorSpace::~SLSeparationColorSpace() {
  delete alternate_;
  delete tint_;
}

SLColorSpace* SLSeparationColorSpace::Clone() const {
  Holder<SLColorSpace> alternate{alternate_->Clone()};
  Holder<PDFFunction> tint{tint_->Clone()};
  if (alternate.p == nullptr || tint.p == nullptr) return nullptr;
  return new (std::nothrow) SLSeparationColorSpace(name_, alternate.Take(), tint.Take());
}

void SLSeparationColorSpace::Tint(const double* color, double* out) const {
  double in[kSLColorComponents] = {};
  in[0] = color[0];
  for (int32_t i = 0; i < kSLColorComponents; ++i) out[i] = 0;
  tint_->Transform(in, out);
}

void SLSeparationColorSpace::GetGray(const double* color, double* gray) const {
  double tinted[kSLColorComponents];
  Tint(color, tinted);
  alternate_->GetGray(tinted, gray);
}

void SLSeparationColorSpace::GetRGB(const double* color, SLRGB* rgb, bool) const {
  double tinted[kSLColorComponents];
  Tint(color, tinted);
  alternate_->GetRGB(tinted, rgb, false);
}

void SLSeparationColorSpace::GetCMYK(const double* color, SLCMYK* cmyk) const {
  double tinted[kSLColorComponents];
  Tint(color, tinted);
  alternate_->GetCMYK(tinted, cmyk);
}

// --- DeviceN

SLDeviceNColorSpace::SLDeviceNColorSpace(std::vector<std::string> names, SLColorSpace* alternate,
                                         PDFFunction* tint)
    : names_(std::move(names)), alternate_(alternate), tint_(tint) {}

SLDeviceNColorSpace::~SLDeviceNColorSpace() {
  delete alternate_;
  delete tint_;
}

SLColorSpace* SLDeviceNColorSpace::Clone() const {
  Holder<SLColorSpace> alternate{alternate_->Clone()};
  Holder<PDFFunction> tint{tint_->Clone()};
  if (alternate.p == nullptr || tint.p == nullptr) return nullptr;
  return new (std::nothrow) SLDeviceNColorSpace(names_, alternate.Take(), tint.Take());
}

void SLDeviceNColorSpace::Tint(const double* color, double* out) const {
  double in[kSLColorComponents] = {};
  const int32_t n = GetComponentCount();
  for (int32_t i = 0; i < n; ++i) in[i] = color[i];
  for (int32_t i = 0; i < kSLColorComponents; ++i) out[i] = 0;
  tint_->Transform(in, out);
}

void SLDeviceNColorSpace::GetGray(const double* color, double* gray) const {
  double tinted[kSLColorComponents];
  Tint(color, tinted);
  alternate_->GetGray(tinted, gray);
}

void SLDeviceNColorSpace::GetRGB(const double* color, SLRGB* rgb, bool fast) const {
  double tinted[kSLColorComponents];
  Tint(color, tinted);
  alternate_->GetRGB(tinted, rgb, fast);
}

void SLDeviceNColorSpace::GetCMYK(const double* color, SLCMYK* cmyk) const {
  double tinted[kSLColorComponents];
  Tint(color, tinted);
  alternate_->GetCMYK(tinted, cmyk);
}

// --- Pattern

SLPatternColorSpace::~SLPatternColorSpace() { delete under_; }

SLColorSpace* SLPatternColorSpace::Clone() const {
  if (under_ == nullptr) return new (std::nothrow) SLPatternColorSpace;
  SLColorSpace* under = under_->Clone();
  if (under == nullptr) return nullptr;
  return new (std::nothrow) SLPatternColorSpace(under);
}

void SLPatternColorSpace::GetGray(const double* color, double* gray) const {
  if (under_ != nullptr) {
    under_->GetGray(color, gray);
  } else {
    *gray = 0;
  }
}

void SLPatternColorSpace::GetRGB(const double* color, SLRGB* rgb, bool) const {
  if (under_ != nullptr) {
    under_->GetRGB(color, rgb, false);
  } else {
    rgb->r = rgb->g = rgb->b = 0;
  }
}

void SLPatternColorSpace::GetCMYK(const double* color, SLCMYK* cmyk) const {
  if (under_ != nullptr) {
    under_->GetCMYK(color, cmyk);
  } else {
    cmyk->c = cmyk->m = cmyk->y = 0;
    cmyk->k = 1;
  }
}
