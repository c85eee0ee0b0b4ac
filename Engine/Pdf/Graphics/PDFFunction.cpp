#include "Engine/Pdf/Header/PDFFunction.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"

namespace {

bool ReadNumber(OLObject* o, double* out) {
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

OLArray* AsArray(OLObject* o) {
  return o != nullptr && o->GetType() == OL_ARRAY ? static_cast<OLArray*>(o) : nullptr;
}

// The dictionary of a function given as a dictionary or a stream.
OLDict* DictOf(OLObject* o) {
  if (o == nullptr) return nullptr;
  if (o->GetType() == OL_DICT) return static_cast<OLDict*>(o);
  if (o->GetType() == OL_STREAM) return static_cast<OLStream*>(o)->GetDict();
  return nullptr;
}

// Pairs of numbers from an array of exactly 2 * count elements.
bool ReadPairs(OLArray* array, int32_t count, double (*pairs)[2]) {
  for (int32_t i = 0; i < count; ++i) {
    if (!ReadNumber(array->Get(2 * i), &pairs[i][0]) ||
        !ReadNumber(array->Get(2 * i + 1), &pairs[i][1]))
      return false;
  }
  return true;
}

double Clip(double v, double lo, double hi) {
  if (!(v >= lo)) v = lo;
  if (v > hi) v = hi;
  return v;
}

// Up to `want` bytes of a stream's decoded data from its start; fewer when
// the data ends early. False when the data cannot be read at all.
bool ReadDecoded(OLStream* stream, int64_t want, std::vector<uint8_t>* out) {
  ICommonStream* data = stream->GetDecodedStream(1.0);
  if (data == nullptr) return false;
  data->Rewind();
  out->resize(static_cast<size_t>(want));
  int64_t have = 0;
  while (have < want) {
    int64_t got = 0;
    if (!data->Read(out->data() + have, want - have, &got) || got <= 0) break;
    have += got;
  }
  out->resize(static_cast<size_t>(have));
  return true;
}

// Leaves the budget's depth as it found it.
struct DepthScope {
  explicit DepthScope(PDFParseBudget* b) : budget(b) { ++budget->depth; }
  ~DepthScope() { --budget->depth; }
  PDFParseBudget* budget;
};

}  // namespace

PDFFunction* PDFFunction::Parse(OLObject* object) {
  PDFParseBudget budget;
  return Parse(object, &budget);
}

PDFFunction* PDFFunction::Parse(OLObject* object, PDFParseBudget* budget) {
  if (object == nullptr || budget == nullptr) return nullptr;
  if (budget->depth > kMaxColorDepth || budget->functions >= kMaxFunctionNodes) return nullptr;
  ++budget->functions;
  if (object->GetType() == OL_NAME) {
    if (static_cast<OLName*>(object)->Is(pdfname::Identity)) return new PDFIdentityFunction;
    return nullptr;
  }
  OLDict* dict = DictOf(object);
  if (dict == nullptr) return nullptr;
  OLObject* type = dict->Get(pdfname::FunctionType);
  if (type == nullptr || type->GetType() != OL_INTEGER) return nullptr;
  PDFFunction* function = nullptr;
  switch (static_cast<OLInteger*>(type)->GetValue()) {
    case 0:
      function = new PDFSampledFunction(object, budget);
      break;
    case 2:
      function = new PDFExponentialFunction(object);
      break;
    case 3:
      function = new PDFStitchingFunction(object, budget);
      break;
    case 4:
      function = new PDFPostScriptFunction(object, budget);
      break;
    default:
      return nullptr;
  }
  if (!function->IsOK()) {
    delete function;
    return nullptr;
  }
  return function;
}

bool PDFFunction::ReadDomainRange(OLDict* dict) {
  OLArray* domain = AsArray(dict->Get(pdfname::Domain));
  if (domain == nullptr || domain->GetCount() > 2 * kMaxFunctionValues + 1) return false;
  m_ = domain->GetCount() / 2;
  if (!ReadPairs(domain, m_, domain_)) return false;
  hasRange_ = false;
  n_ = 0;
  OLArray* range = AsArray(dict->Get(pdfname::Range));
  if (range == nullptr) return true;
  if (range->GetCount() > 2 * kMaxFunctionValues + 1) return false;
  hasRange_ = true;
  n_ = range->GetCount() / 2;
  return ReadPairs(range, n_, range_);
}

double PDFFunction::ClipToRange(int32_t j, double v) const {
  return Clip(v, range_[j][0], range_[j][1]);
}

// --- Identity

PDFIdentityFunction::PDFIdentityFunction() {
  m_ = n_ = kMaxFunctionValues;
  for (auto& pair : domain_) {
    pair[0] = 0;
    pair[1] = 1;
  }
}

void PDFIdentityFunction::Transform(const double* in, double* out) const {
  std::memmove(out, in, sizeof(double) * kMaxFunctionValues);
}

// --- Type 0, sampled

PDFSampledFunction::PDFSampledFunction(OLObject* object, PDFParseBudget* budget) {
  ok_ = Build(object, budget);
}

PDFSampledFunction::PDFSampledFunction(const PDFSampledFunction& other)
    : PDFFunction(other), sampleCount_(other.sampleCount_), ok_(other.ok_) {
  std::memcpy(size_, other.size_, sizeof(size_));
  std::memcpy(encode_, other.encode_, sizeof(encode_));
  std::memcpy(decode_, other.decode_, sizeof(decode_));
  std::memcpy(scale_, other.scale_, sizeof(scale_));
  if (other.samples_ != nullptr) {
    samples_ = new (std::nothrow) double[static_cast<size_t>(sampleCount_)];
    if (samples_ == nullptr) {
      ok_ = false;
      sampleCount_ = 0;
    } else {
      std::memcpy(samples_, other.samples_, sizeof(double) * static_cast<size_t>(sampleCount_));
    }
  }
}

PDFSampledFunction::~PDFSampledFunction() { delete[] samples_; }

PDFFunction* PDFSampledFunction::Clone() const {
  auto* copy = new PDFSampledFunction(*this);
  if (!copy->ok_ && ok_) {
    delete copy;
    return nullptr;
  }
  return copy;
}

bool PDFSampledFunction::Build(OLObject* object, PDFParseBudget* budget) {
  OLDict* dict = DictOf(object);
  if (!ReadDomainRange(dict) || !hasRange_) return false;
  OLArray* size = AsArray(dict->Get(pdfname::Size));
  if (size == nullptr || size->GetCount() != m_) return false;
  int64_t count = n_;
  for (int32_t i = 0; i < m_; ++i) {
    OLObject* s = size->Get(i);
    if (s == nullptr || s->GetType() != OL_INTEGER) return false;
    size_[i] = static_cast<OLInteger*>(s)->GetValue();
    if (size_[i] < 1 || size_[i] > kMaxFunctionSamples) return false;
    count *= size_[i];
    if (count > kMaxFunctionSamples) return false;
  }
  OLObject* bps = dict->Get(pdfname::BitsPerSample);
  if (bps == nullptr || bps->GetType() != OL_INTEGER) return false;
  const int32_t bits = static_cast<OLInteger*>(bps)->GetValue();
  switch (bits) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 12:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return false;
  }
  OLArray* encode = AsArray(dict->Get(pdfname::Encode));
  if (encode != nullptr && encode->GetCount() == 2 * m_) {
    if (!ReadPairs(encode, m_, encode_)) return false;
  } else {
    for (int32_t i = 0; i < m_; ++i) {
      encode_[i][0] = 0;
      encode_[i][1] = size_[i] - 1;
    }
  }
  OLArray* decode = AsArray(dict->Get(pdfname::Decode));
  if (decode != nullptr && decode->GetCount() == 2 * n_) {
    if (!ReadPairs(decode, n_, decode_)) return false;
  } else {
    std::memcpy(decode_, range_, sizeof(decode_));
  }
  for (int32_t i = 0; i < m_; ++i) {
    const double span = domain_[i][1] - domain_[i][0];
    scale_[i] = span == 0 ? 0 : (encode_[i][1] - encode_[i][0]) / span;
  }
  if (object->GetType() != OL_STREAM) return false;
  const int64_t bytes = (count * bits + 7) / 8;
  if (budget->samples + count > kMaxFunctionSamples ||
      budget->bytes + bytes > kMaxFunctionDataBytes)
    return false;
  budget->samples += count;
  budget->bytes += bytes;
  return ReadSamples(static_cast<OLStream*>(object), bits, count);
}

bool PDFSampledFunction::ReadSamples(OLStream* stream, int32_t bits, int64_t count) {
  std::vector<uint8_t> bytes;
  if (!ReadDecoded(stream, (count * bits + 7) / 8, &bytes)) return false;
  samples_ = new (std::nothrow) double[static_cast<size_t>(count > 0 ? count : 1)];
  if (samples_ == nullptr) return false;
  sampleCount_ = count;
  const double scale = 1.0 / static_cast<double>((uint64_t{1} << bits) - 1);
  const size_t have = bytes.size();
  // Samples past the end of the data read as 0.
  auto byteAt = [&](size_t i) -> uint32_t { return i < have ? bytes[i] : 0; };
  if (bits == 8) {
    for (int64_t i = 0; i < count; ++i) samples_[i] = byteAt(static_cast<size_t>(i)) * scale;
  } else if (bits == 16) {
    for (int64_t i = 0; i < count; ++i) {
      const size_t at = static_cast<size_t>(i) * 2;
      samples_[i] = ((byteAt(at) << 8) | byteAt(at + 1)) * scale;
    }
  } else if (bits == 32) {
    for (int64_t i = 0; i < count; ++i) {
      const size_t at = static_cast<size_t>(i) * 4;
      const uint32_t v =
          (byteAt(at) << 24) | (byteAt(at + 1) << 16) | (byteAt(at + 2) << 8) | byteAt(at + 3);
      samples_[i] = v * scale;
    }
  } else {
    uint64_t buffer = 0;
    int32_t held = 0;
    size_t next = 0;
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    for (int64_t i = 0; i < count; ++i) {
      while (held < bits) {
        buffer = (buffer << 8) | byteAt(next++);
        held += 8;
      }
      held -= bits;
      samples_[i] = static_cast<double>((buffer >> held) & mask) * scale;
    }
  }
  return true;
}

void PDFSampledFunction::Transform(const double* in, double* out) const {
  int64_t step[kMaxFunctionValues];
  double frac[kMaxFunctionValues];
  int64_t stride = 1;
  int64_t base = 0;
  for (int32_t i = 0; i < m_; ++i) {
    // An empty domain has scale 0: every input encodes to encode0.
    double x = encode_[i][0] + (in[i] - domain_[i][0]) * scale_[i];
    if (!(x == x) || scale_[i] == 0) x = scale_[i] == 0 ? encode_[i][0] : 0;
    x = Clip(x, 0, size_[i] - 1);
    const auto low = static_cast<int64_t>(x);  // x >= 0: the floor
    frac[i] = x - static_cast<double>(low);
    step[i] = frac[i] > 0 ? stride : 0;
    base += low * stride;
    stride *= size_[i];
  }
  // One and two inputs (tints and shadings, nearly every table) blend
  // their corners directly.
  if (m_ == 1) {
    const double* a = samples_ + base * n_;
    const double* z = samples_ + (base + step[0]) * n_;
    for (int32_t j = 0; j < n_; ++j) {
      const double v = a[j] + frac[0] * (z[j] - a[j]);
      out[j] = ClipToRange(j, decode_[j][0] + v * (decode_[j][1] - decode_[j][0]));
    }
    return;
  }
  if (m_ == 2) {
    const double* s00 = samples_ + base * n_;
    const double* s10 = samples_ + (base + step[0]) * n_;
    const double* s01 = samples_ + (base + step[1]) * n_;
    const double* s11 = samples_ + (base + step[0] + step[1]) * n_;
    const double f0 = frac[0], f1 = frac[1];
    for (int32_t j = 0; j < n_; ++j) {
      const double low = s00[j] + f0 * (s10[j] - s00[j]);
      const double high = s01[j] + f0 * (s11[j] - s01[j]);
      const double v = low + f1 * (high - low);
      out[j] = ClipToRange(j, decode_[j][0] + v * (decode_[j][1] - decode_[j][0]));
    }
    return;
  }
  const int32_t corners = 1 << m_;
  int64_t offsets[1 << kMaxFunctionValues];
  offsets[0] = base;
  for (int32_t i = 0; i < m_; ++i) {
    const int32_t half = 1 << i;
    for (int32_t c = 0; c < half; ++c) offsets[half + c] = offsets[c] + step[i];
  }
  double values[1 << kMaxFunctionValues];
  for (int32_t j = 0; j < n_; ++j) {
    for (int32_t c = 0; c < corners; ++c) values[c] = samples_[offsets[c] * n_ + j];
    int32_t count = corners;
    for (int32_t i = 0; i < m_; ++i) {
      const double f = frac[i];
      count >>= 1;
      for (int32_t c = 0; c < count; ++c)
        values[c] = values[2 * c] + f * (values[2 * c + 1] - values[2 * c]);
    }
    out[j] = ClipToRange(j, decode_[j][0] + values[0] * (decode_[j][1] - decode_[j][0]));
  }
}

// --- Type 2, exponential

PDFExponentialFunction::PDFExponentialFunction(OLObject* object) { ok_ = Build(object); }

bool PDFExponentialFunction::Build(OLObject* object) {
  OLDict* dict = DictOf(object);
  if (!ReadDomainRange(dict) || m_ != 1) return false;
  bool given = n_ > 0;
  for (int32_t which = 0; which < 2; ++which) {
    OLArray* c = AsArray(dict->Get(which == 0 ? pdfname::C0 : pdfname::C1));
    if (c == nullptr) continue;
    if (c->GetCount() > kMaxFunctionValues) return false;
    n_ = c->GetCount();
    given = true;
    double* values = which == 0 ? c0_ : c1_;
    for (int32_t j = 0; j < n_; ++j)
      if (!ReadNumber(c->Get(j), &values[j])) return false;
  }
  // Without /Range, /C0 and /C1 the defaults [0] and [1] give one output.
  if (!given) n_ = 1;
  return ReadNumber(dict->Get(pdfname::N), &exponent_);
}

void PDFExponentialFunction::Transform(const double* in, double* out) const {
  const double x = Clip(in[0], domain_[0][0], domain_[0][1]);
  const double p = exponent_ == 1 ? x : std::pow(x, exponent_);
  for (int32_t j = 0; j < n_; ++j) {
    const double v = c0_[j] + p * (c1_[j] - c0_[j]);
    out[j] = hasRange_ ? ClipToRange(j, v) : v;
  }
}

// --- Type 3, stitching

PDFStitchingFunction::PDFStitchingFunction(OLObject* object, PDFParseBudget* budget) {
  ok_ = Build(object, budget);
}

PDFStitchingFunction::PDFStitchingFunction(const PDFStitchingFunction& other)
    : PDFFunction(other), k_(other.k_), ok_(other.ok_) {
  if (other.block_ == nullptr) return;
  const size_t bytes = sizeof(PDFFunction*) * k_ + sizeof(double) * (3 * k_ + 1);
  block_ = std::calloc(1, bytes);
  if (block_ == nullptr) {
    ok_ = false;
    k_ = 0;
    return;
  }
  functions_ = static_cast<PDFFunction**>(block_);
  bounds_ = reinterpret_cast<double*>(functions_ + k_);
  encode_ = bounds_ + k_ + 1;
  std::memcpy(bounds_, other.bounds_, sizeof(double) * (3 * k_ + 1));
  for (int32_t i = 0; i < k_; ++i) {
    functions_[i] = other.functions_[i] != nullptr ? other.functions_[i]->Clone() : nullptr;
    if (functions_[i] == nullptr) ok_ = false;
  }
}

PDFStitchingFunction::~PDFStitchingFunction() { Free(); }

void PDFStitchingFunction::Free() {
  if (block_ == nullptr) return;
  for (int32_t i = 0; i < k_; ++i) delete functions_[i];
  std::free(block_);
  block_ = nullptr;
  functions_ = nullptr;
  bounds_ = encode_ = nullptr;
  k_ = 0;
}

PDFFunction* PDFStitchingFunction::Clone() const {
  auto* copy = new PDFStitchingFunction(*this);
  if (!copy->ok_ && ok_) {
    delete copy;
    return nullptr;
  }
  return copy;
}

bool PDFStitchingFunction::Build(OLObject* object, PDFParseBudget* budget) {
  OLDict* dict = DictOf(object);
  if (!ReadDomainRange(dict) || m_ != 1) return false;
  OLArray* functions = AsArray(dict->Get(pdfname::Functions));
  if (functions == nullptr || functions->GetCount() < 1 ||
      functions->GetCount() > kMaxFunctionNodes)
    return false;
  const int32_t k = functions->GetCount();
  const size_t bytes = sizeof(PDFFunction*) * k + sizeof(double) * (3 * k + 1);
  block_ = std::calloc(1, bytes);
  if (block_ == nullptr) return false;
  k_ = k;
  functions_ = static_cast<PDFFunction**>(block_);
  bounds_ = reinterpret_cast<double*>(functions_ + k);
  encode_ = bounds_ + k + 1;
  int32_t outputs = 0;
  {
    DepthScope scope(budget);
    for (int32_t i = 0; i < k; ++i) {
      PDFFunction* f = PDFFunction::Parse(functions->Get(i), budget);
      if (f == nullptr) return false;
      functions_[i] = f;
      if (i == 0) {
        outputs = f->GetOutputCount();
        if (outputs > kMaxFunctionValues) return false;
      } else if (f->GetInputCount() != 1 || f->GetOutputCount() != outputs) {
        return false;
      }
    }
  }
  OLArray* bounds = AsArray(dict->Get(pdfname::Bounds));
  if (bounds == nullptr || bounds->GetCount() != k - 1) return false;
  bounds_[0] = domain_[0][0];
  bounds_[k] = domain_[0][1];
  for (int32_t i = 0; i + 1 < k; ++i)
    if (!ReadNumber(bounds->Get(i), &bounds_[i + 1])) return false;
  OLArray* encode = AsArray(dict->Get(pdfname::Encode));
  if (encode == nullptr || encode->GetCount() != 2 * k) return false;
  for (int32_t i = 0; i < 2 * k; ++i)
    if (!ReadNumber(encode->Get(i), &encode_[i])) return false;
  n_ = outputs;
  return true;
}

void PDFStitchingFunction::Transform(const double* in, double* out) const {
  const double x = Clip(in[0], domain_[0][0], domain_[0][1]);
  int32_t i = 0;
  while (i < k_ - 1 && !(x < bounds_[i + 1])) ++i;
  const double span = bounds_[i + 1] - bounds_[i];
  const double e0 = encode_[2 * i], e1 = encode_[2 * i + 1];
  double sub[kMaxFunctionValues] = {};
  sub[0] = span == 0 ? e0 : e0 + (x - bounds_[i]) / span * (e1 - e0);
  functions_[i]->Transform(sub, out);
}
