#include "Engine/Pdf/Header/SLImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLResourceCache.h"
#include "Engine/Pdf/Header/SLResources.h"

namespace {

// Reads up to n bytes; the count read (short at the end of the data).
int64_t ReadFully(ICommonStream* s, uint8_t* buf, int64_t n) {
  int64_t done = 0;
  while (done < n) {
    int64_t got = 0;
    if (!s->Read(buf + done, n - done, &got) || got <= 0) break;
    done += got;
  }
  return done;
}

OLObject* Entry(OLDict* dict, const char* name, const char* abbreviation) {
  OLObject* v = dict->GetByName(name);
  if ((v == nullptr || v->GetType() == OL_NULL) && abbreviation != nullptr)
    v = dict->GetByName(abbreviation);
  if (v != nullptr && v->GetType() == OL_NULL) return nullptr;
  return v;
}

bool IsNumber(OLObject* o) {
  return o != nullptr && (o->GetType() == OL_INTEGER || o->GetType() == OL_DOUBLE);
}

double NumberOf(OLObject* o) {
  return o->GetType() == OL_INTEGER ? static_cast<OLInteger*>(o)->GetValue()
                                    : static_cast<OLDouble*>(o)->GetValue();
}

// An integer entry (reals truncated): 1 read, 0 absent, -1 of another type.
int32_t ReadInt(OLDict* dict, const char* name, const char* abbreviation, int32_t* out) {
  OLObject* v = Entry(dict, name, abbreviation);
  if (v == nullptr) return 0;
  if (!IsNumber(v)) return -1;
  const double d = NumberOf(v);
  if (!(d > -2147483648.0 && d < 2147483648.0)) return -1;
  *out = static_cast<int32_t>(d);
  return 1;
}

bool DecodeStartsWithOne(OLDict* dict) {
  OLObject* d = Entry(dict, "Decode", "D");
  if (d == nullptr || d->GetType() != OL_ARRAY) return false;
  OLObject* first = static_cast<OLArray*>(d)->Get(0);
  return IsNumber(first) && NumberOf(first) == 1;
}

int64_t Align4(int64_t n) { return (n + 3) / 4 * 4; }

bool PixelsOk(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kMaxImagePixels && h <= kMaxImagePixels && w * h <= kMaxImagePixels;
}

uint8_t ToByte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<uint8_t>(v * 255);
}

// The longest side of an image decoded past the pixel cap.
constexpr int64_t kMaxReducedSide = int64_t{1} << 20;

// The size an image past the pixel cap is decoded at: the size it is drawn
// at (when known), no larger than the image and within the cap.
bool ReducedSize(int64_t w, int64_t h, int64_t wantW, int64_t wantH, int32_t* tw, int32_t* th) {
  double rw = wantW >= 1 ? std::min<double>(static_cast<double>(wantW), static_cast<double>(w))
                         : static_cast<double>(w);
  double rh = wantH >= 1 ? std::min<double>(static_cast<double>(wantH), static_cast<double>(h))
                         : static_cast<double>(h);
  const double area = rw * rh;
  if (area > static_cast<double>(kMaxImagePixels)) {
    const double s = std::sqrt(static_cast<double>(kMaxImagePixels) / area);
    rw *= s;
    rh *= s;
  }
  *tw = static_cast<int32_t>(std::clamp(std::floor(rw), 1.0, static_cast<double>(w)));
  *th = static_cast<int32_t>(std::clamp(std::floor(rh), 1.0, static_cast<double>(h)));
  return PixelsOk(*tw, *th);
}

// Rows of samples (one byte each as the reader gives them, c a pixel)
// reduced from w x h to tw x th as they are read: each target sample the
// mean of its cell scaled to 8 bits, or (nearest) the cell's first sample
// as it stands. Rows the data does not reach stay 0.
bool ReduceRows(QVPImageStream* reader, int64_t w, int64_t h, int32_t c, int32_t bits,
                int32_t tw, int32_t th, bool nearest, std::vector<uint8_t>* out) {
  const int64_t rowBytes = int64_t{tw} * c;
  out->assign(static_cast<size_t>(rowBytes * th), 0);
  std::vector<int32_t> column(static_cast<size_t>(w));
  for (int64_t x = 0; x < w; ++x) column[static_cast<size_t>(x)] = static_cast<int32_t>(x * tw / w);
  std::vector<uint32_t> sums(static_cast<size_t>(rowBytes), 0);
  std::vector<uint32_t> counts(static_cast<size_t>(tw), 0);
  const uint32_t maxSample = (1u << std::min(bits, 8)) - 1;
  int64_t current = 0;
  auto flush = [&]() {
    uint8_t* o = out->data() + current * rowBytes;
    for (int64_t j = 0; j < tw; ++j) {
      const uint32_t n = counts[static_cast<size_t>(j)];
      if (n == 0) continue;
      for (int32_t k = 0; k < c; ++k) {
        const size_t at = static_cast<size_t>(j * c + k);
        o[at] = nearest ? static_cast<uint8_t>(sums[at])
                        : static_cast<uint8_t>((sums[at] * 255 + n * maxSample / 2) / (n * maxSample));
      }
    }
    std::fill(sums.begin(), sums.end(), 0u);
    std::fill(counts.begin(), counts.end(), 0u);
  };
  for (int64_t y = 0; y < h; ++y) {
    const int64_t row = y * th / h;
    if (row != current) {
      flush();
      current = row;
    }
    const int32_t got = reader->ReadRow();
    if (got <= 0) break;
    const uint8_t* s = reader->Row();
    for (int64_t x = 0; x < w; ++x) {
      const auto j = static_cast<size_t>(column[static_cast<size_t>(x)]);
      if (nearest && counts[j] != 0) continue;
      for (int32_t k = 0; k < c; ++k) sums[j * c + static_cast<size_t>(k)] += s[x * c + k];
      ++counts[j];
    }
  }
  flush();
  return true;
}

// An in-memory byte source over bytes the caller keeps.
ICommonStream* MemorySource(const std::vector<uint8_t>& bytes) {
  IQvStream* engine = CreateMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size()),
                                         static_cast<int64_t>(bytes.size()));
  if (engine == nullptr) return nullptr;
  return new (std::nothrow) CommonStream(engine, nullptr, false, 0);
}

}  // namespace

// Sample-to-RGB conversion of one image through the shared colour table of
// its colour space, depth and decode, with a lookup of every sample value
// for one-component spaces (the table's own cache takes a lock a sample).
class SLImageSamples {
 public:
  // owner keys the table: the image owns its colour space, so its table
  // must go with it.
  bool Build(const void* owner, const SLColorSpace* space, int32_t bits, OLObject* decode) {
    components_ = space->GetComponentCount();
    if (components_ < 1 || components_ > kSLColorComponents) return false;
    table_ = SLImageColorTable::Acquire(owner, nullptr, bits, decode, space);
    if (table_ == nullptr) return false;
    bits_ = std::min(bits, 8);
    decodeGiven_ = table_->key.decodeGiven != 0;
    // The table reads an Indexed sample as the index itself: a /Decode
    // remaps it first.
    remapIndex_ = decodeGiven_ && space->GetFamily() == SL_CS_INDEXED;
    if (components_ == 1) {
      const int32_t maxSample = (1 << bits_) - 1;
      lut_.resize(static_cast<size_t>(maxSample) + 1);
      for (int32_t s = 0; s <= maxSample; ++s) Convert(s, &lut_[static_cast<size_t>(s)]);
    }
    return true;
  }

  // samples: one byte per component.
  void ToRGB(const uint8_t* samples, SLRGB* rgb) const {
    if (!lut_.empty()) {
      *rgb = lut_[std::min<size_t>(samples[0], lut_.size() - 1)];
      return;
    }
    int32_t s[kSLColorComponents] = {};
    for (int32_t i = 0; i < components_; ++i) s[i] = samples[i];
    double out[3] = {};
    SLImageColorTable::SampleToRGB(table_, s, out, true);
    *rgb = SLRGB{out[0], out[1], out[2]};
  }

  int32_t Components() const { return components_; }
  int32_t Bits() const { return bits_; }
  bool DecodeGiven() const { return decodeGiven_; }

 private:
  void Convert(int32_t sample, SLRGB* rgb) const {
    if (remapIndex_) {
      const double m = (1 << bits_) - 1;
      const double v = table_->key.lows[0] + sample * table_->key.extents[0] / m;
      sample = static_cast<int32_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
    }
    double out[3] = {};
    SLImageColorTable::SampleToRGB(table_, &sample, out, true);
    *rgb = SLRGB{out[0], out[1], out[2]};
  }

  SLImageColorTable* table_ = nullptr;
  int32_t bits_ = 8;
  int32_t components_ = 0;
  bool decodeGiven_ = false;
  bool remapIndex_ = false;
  std::vector<SLRGB> lut_;
};

// --- QVPImageStream

QVPImageStream::QVPImageStream(ICommonStream* source, int32_t width, int32_t components,
                               int32_t bits)
    : source_(source), width_(width), components_(components), bits_(bits) {
  const int64_t spr = int64_t{width} * components;
  if (source == nullptr || width < 1 || components < 1 || spr > kMaxImagePixels * 8 ||
      (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16))
    return;
  samplesPerRow_ = static_cast<int32_t>(spr);
  packedBytes_ = (spr * bits + 7) / 8;
  row_.reset(new (std::nothrow) uint8_t[static_cast<size_t>((spr + 7) / 8 * 8)]);
  packed_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(packedBytes_)]);
  if (packed_ == nullptr) row_.reset();
}

QVPImageStream::~QVPImageStream() = default;

int32_t QVPImageStream::ReadRow() {
  if (row_ == nullptr) return 0;
  const int64_t got = ReadFully(source_, packed_.get(), packedBytes_);
  if (got <= 0) return 0;
  const int64_t samples = std::min<int64_t>(samplesPerRow_, got * 8 / bits_);
  uint8_t* out = row_.get();
  const uint8_t* in = packed_.get();
  switch (bits_) {
    case 8:
      std::memcpy(out, in, static_cast<size_t>(samples));
      break;
    case 16:
      for (int64_t i = 0; i < samples; ++i) out[i] = in[2 * i];
      break;
    case 1:
      for (int64_t i = 0; i < samples; ++i) out[i] = (in[i >> 3] >> (7 - (i & 7))) & 1;
      break;
    default: {
      const int32_t mask = (1 << bits_) - 1;
      for (int64_t i = 0; i < samples; ++i) {
        const int64_t bit = i * bits_;
        out[i] = static_cast<uint8_t>((in[bit >> 3] >> (8 - bits_ - (bit & 7))) & mask);
      }
    }
  }
  if (samples < samplesPerRow_)
    std::memset(out + samples, 0, static_cast<size_t>(samplesPerRow_ - samples));
  return static_cast<int32_t>(samples);
}

// --- SLImage

SLImage::SLImage() = default;

SLImage::~SLImage() {
  DIBFree(header_, pixels_);
  DIBFree(uprightHeader_, uprightPixels_);
  std::free(sourceHeader_);
  FreeMask();
  if (softMask_ != nullptr) ISLGraphics::Release(softMask_);
  table_.reset();
  SLImageCache::Clear(this);
  delete colorSpace_;
  if (ownsStream_ && stream_ != nullptr) stream_->Release();
  delete ownedDict_;
}

OLDict* SLImage::Dict() {
  if (stream_ == nullptr) return nullptr;
  return stream_->GetDict() != nullptr ? stream_->GetDict() : ownedDict_;
}

void SLImage::Init(OLStream* stream, OLObject* reference, bool direct, bool ownsStream) {
  stream_ = stream;
  reference_ = reference;
  direct_ = direct;
  ownsStream_ = ownsStream;
}

bool SLImage::GetStreamId(int32_t* number, int32_t* generation) {
  if (stream_ == nullptr || !stream_->IsIndirect()) return false;
  *number = stream_->GetObjNum();
  *generation = stream_->GetGenNum();
  return true;
}

void SLImage::FreeMask() {
  if (!shared_) DIBFree(maskHeader_, maskPixels_);
  maskHeader_ = nullptr;
  maskPixels_ = nullptr;
}

bool SLImage::ReadSize(OLDict* dict, int32_t* width, int32_t* height) {
  return ReadInt(dict, "Width", "W", width) == 1 && ReadInt(dict, "Height", "H", height) == 1;
}

bool SLImage::Load(int32_t mode, int32_t w, int32_t h) {
  if ((resources_ == nullptr && !scopeRead_) || Dict() == nullptr) return false;
  // What the image needs of its resource scope is taken at the first load:
  // a scope can end before the lists that hold its images.
  if (!scopeRead_) {
    scopeRead_ = true;
    colorSpace_ = ResolveColorSpace(Dict(), resources_);
  }
  if (status_ == 2) {
    if (decodedWidth_ == width_ && decodedHeight_ == height_) return decoded_;
    if (decodedWidth_ >= w && decodedHeight_ >= h) return decoded_;
    // A reduced decode drawn larger is decoded again at the new size.
    if (reduced_ && decoded_) decoded_ = false;
  }
  if (w >= 1 || h >= 1) {
    wantWidth_ = w;
    wantHeight_ = h;
  }
  if (mode == SL_IMAGE_SIZE_ONLY) {
    if (status_ != 0) return true;
    int32_t iw = 0, ih = 0;
    if (!ReadSize(Dict(), &iw, &ih)) return false;
    width_ = iw;
    height_ = ih;
    decodedWidth_ = iw;
    decodedHeight_ = ih;
    decodedBits_ = 0;
    status_ = 1;
    return true;
  }
  if (!decoded_) {
    double s = 1;
    if (w >= 1 && width_ >= 1) s = std::min(s, static_cast<double>(w) / width_);
    if (h >= 1 && height_ >= 1) s = std::min(s, static_cast<double>(h) / height_);
    ICommonStream* data = stream_->GetDecodedStream(s);
    ++decodeCount_;
    decoded_ = data != nullptr && DecodeImage(data);
  }
  DIBInfo info;
  if (header_ != nullptr && DIBReadInfo(header_, &info)) {
    decodedWidth_ = info.width;
    decodedHeight_ = info.height;
    decodedBits_ = info.bitCount;
  } else {
    decodedWidth_ = decodedHeight_ = decodedBits_ = 0;
  }
  status_ = 2;
  return decoded_;
}

SLColorSpace* SLImage::ResolveColorSpace(OLDict* dict, SLResources* scope) {
  if (dict == nullptr) return nullptr;
  OLObject* cs = Entry(dict, "ColorSpace", "CS");
  if (cs == nullptr) return nullptr;
  if (cs->GetType() == OL_NAME && scope != nullptr) {
    OLObject* named = scope->Find(SL_RES_COLORSPACE, static_cast<OLName*>(cs)->GetName());
    if (named != nullptr) return SLColorSpace::Parse(named);
  }
  return SLColorSpace::Parse(cs);
}

bool SLImage::DecodeImage(ICommonStream* data) {
  OLDict* dict = Dict();
  if (dict == nullptr) return false;
  int32_t w = data->GetImageWidth(), h = data->GetImageHeight();
  if (w < 0 || h < 0) {
    if (!ReadSize(dict, &w, &h)) return false;
  }
  // Past the pixel cap the image is read row by row into the size it is
  // drawn at; a size no decoding fits is refused before anything is made.
  int32_t tw = w, th = h;
  reduced_ = !PixelsOk(w, h);
  if (reduced_) {
    // Sides no scan has, or data that holds not even one row, say the size
    // is not the image's.
    int32_t declaredBits = 1;
    if (ReadInt(dict, "BitsPerComponent", "BPC", &declaredBits) != 1 || declaredBits < 1)
      declaredBits = 1;
    const int64_t firstRow = (int64_t{w} * std::min(declaredBits, 16) + 7) / 8;
    if (w > kMaxReducedSide || h > kMaxReducedSide || data->GetSize() < firstRow ||
        !ReducedSize(w, h, wantWidth_, wantHeight_, &tw, &th))
      return false;
  }
  OLObject* smoothing = Entry(dict, "Interpolate", "I");
  interpolate_ = smoothing != nullptr && smoothing->GetType() == OL_BOOLEAN &&
                 static_cast<OLBoolean*>(smoothing)->GetValue();
  bool isMask = false;
  OLObject* im = Entry(dict, "ImageMask", "IM");
  if (im != nullptr) {
    if (im->GetType() != OL_BOOLEAN) return false;
    isMask = static_cast<OLBoolean*>(im)->GetValue();
  }
  int32_t bits = 0;
  if (ReadInt(dict, "BitsPerComponent", "BPC", &bits) != 1) bits = isMask ? 1 : 8;
  if (isMask) maskKind_ = SL_MASK_IMAGEMASK;
  // A soft mask has no mask of its own (and one naming itself would recurse).
  OLObject* smask = softMaskRole_ ? nullptr : dict->GetByName("SMask");
  if (!isMask && smask != nullptr && smask->GetType() == OL_STREAM && smask != stream_) {
    auto* soft = static_cast<SLImage*>(ISLGraphics::Create(SL_IMAGE));
    if (soft != nullptr) {
      ISLGraphics::Retain(soft);
      soft->softMaskRole_ = true;
      soft->Init(static_cast<OLStream*>(smask), nullptr, true, false);
      // Its colour space is its own (a soft mask's is DeviceGray).
      soft->scopeRead_ = true;
      soft->colorSpace_ = ResolveColorSpace(static_cast<OLStream*>(smask)->GetDict(), nullptr);
      if (soft->Load(SL_IMAGE_DECODE, -1, -1) && soft->header_ != nullptr) {
        if (softMask_ != nullptr) ISLGraphics::Release(softMask_);
        FreeMask();
        softMask_ = soft;
        maskHeader_ = soft->header_;
        maskPixels_ = soft->pixels_;
        shared_ = true;
        maskKind_ = SL_MASK_SOFT;
      } else {
        ISLGraphics::Release(soft);
      }
    }
  }
  if (isMask) {
    if (bits != 1) return false;
    inverted_ = DecodeStartsWithOne(dict);
    imageMask_ = true;
    if (!reduced_) return DecodeStencil(data, w, h, inverted_);
    // Reduced by coverage: a target pixel is set where most of its cell is.
    data->Rewind();
    QVPImageStream reader(data, w, 1, 1);
    std::vector<uint8_t> grey;
    if (!reader.IsValid() || !ReduceRows(&reader, w, h, 1, 1, tw, th, false, &grey)) return false;
    const int64_t packedRow = (int64_t{tw} + 7) / 8;
    std::vector<uint8_t> packed(static_cast<size_t>(packedRow * th), 0);
    for (int64_t y = 0; y < th; ++y)
      for (int64_t x = 0; x < tw; ++x)
        if (grey[static_cast<size_t>(y * tw + x)] >= 128)
          packed[static_cast<size_t>(y * packedRow + x / 8)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    std::unique_ptr<ICommonStream> source(MemorySource(packed));
    return source != nullptr && DecodeStencil(source.get(), tw, th, inverted_);
  }
  if (colorSpace_ == nullptr) return false;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
  if (reduced_) {
    // Cells averaged into 8-bit samples (their decode is linear, so the
    // mean decodes as the samples would); Indexed samples are picked, not
    // averaged.
    const int32_t c = colorSpace_->GetComponentCount();
    const bool indexed = colorSpace_->GetFamily() == SL_CS_INDEXED;
    data->Rewind();
    QVPImageStream reader(data, w, c, bits);
    std::vector<uint8_t> samples;
    if (!reader.IsValid() || !ReduceRows(&reader, w, h, c, bits, tw, th, indexed, &samples))
      return false;
    std::unique_ptr<ICommonStream> source(MemorySource(samples));
    auto table = std::make_unique<SLImageSamples>();
    OLObject* decode = Entry(dict, "Decode", "D");
    if (source == nullptr || !table->Build(this, colorSpace_, 8, indexed ? nullptr : decode))
      return false;
    table_ = std::move(table);
    return DecodeSamples(source.get(), dict, 8, tw, th);
  }
  auto table = std::make_unique<SLImageSamples>();
  if (!table->Build(this, colorSpace_, bits, Entry(dict, "Decode", "D"))) return false;
  table_ = std::move(table);
  return DecodeSamples(data, dict, bits, w, h);
}

bool SLImage::ReadMaskParams(OLDict* dict, int32_t* w, int32_t* h, bool* inverted) {
  int32_t bits = 0;
  if (!ReadSize(dict, w, h)) return false;
  const int32_t found = ReadInt(dict, "BitsPerComponent", "BPC", &bits);
  // An image mask may leave its depth out: it can only be 1.
  OLObject* im = Entry(dict, "ImageMask", "IM");
  if (found == 0 && im != nullptr && im->GetType() == OL_BOOLEAN &&
      static_cast<OLBoolean*>(im)->GetValue())
    bits = 1;
  else if (found != 1)
    return false;
  if (bits != 1 || !PixelsOk(*w, *h)) return false;
  *inverted = DecodeStartsWithOne(dict);
  return true;
}

bool SLImage::DecodeStencil(ICommonStream* data, int32_t w, int32_t h, bool inverted) {
  if (!PixelsOk(w, h)) return false;
  const int64_t stride = DIBStride(w, 1);
  const int64_t used = (int64_t{w} + 7) / 8;
  auto* px = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride * h), 1));
  uint8_t* hdr = DIBAllocHeader(w, h, 1, 2);
  if (px == nullptr || hdr == nullptr) {
    DIBFree(hdr, px);
    return false;
  }
  data->Rewind();
  for (int64_t i = 0; i < h; ++i)
    if (ReadFully(data, px + i * stride, used) < used) break;  // the rest stays zero
  const uint8_t v = inverted ? 255 : 0, u = 255 - v;
  uint8_t* pal = DIBPalette(hdr);
  std::memset(pal, v, 3);
  std::memset(pal + 4, u, 3);
  if (imageMask_) {
    DIBFree(header_, pixels_);
    header_ = hdr;
    pixels_ = px;
    pixelsSize_ = stride * h;
  } else {
    if (softMask_ != nullptr) {
      ISLGraphics::Release(softMask_);
      softMask_ = nullptr;
    }
    FreeMask();
    shared_ = false;
    maskHeader_ = hdr;
    maskPixels_ = px;
  }
  std::memset(keyLow_, u, 3);
  std::memset(keyHigh_, v, 3);
  keyLow_[3] = keyHigh_[3] = 0;
  inverted_ = inverted;
  return true;
}

bool SLImage::DecodeSamples(ICommonStream* data, OLDict* dict, int32_t bits, int32_t w, int32_t h) {
  imageMask_ = false;
  const int32_t c = table_->Components();
  const int32_t maxSample = (1 << std::min(bits, 8)) - 1;
  OLObject* mask = dict->GetByName("Mask");
  if (mask != nullptr && mask->GetType() == OL_STREAM && mask != stream_) {
    auto* ms = static_cast<OLStream*>(mask);
    int32_t mw = 0, mh = 0;
    bool inv = false;
    ICommonStream* md = nullptr;
    maskKind_ = SL_MASK_NONE;
    if (ms->GetDict() != nullptr && ReadMaskParams(ms->GetDict(), &mw, &mh, &inv) &&
        (md = ms->GetDecodedStream(1)) != nullptr && DecodeStencil(md, mw, mh, inv))
      maskKind_ = SL_MASK_STENCIL;
  } else if (mask != nullptr && mask->GetType() == OL_ARRAY) {
    auto* arr = static_cast<OLArray*>(mask);
    keyComponents_ = std::min({arr->GetCount() / 2, 8, c});
    uint8_t lo[kSLColorComponents] = {}, hi[kSLColorComponents] = {};
    for (int32_t i = 0; i < 2 * keyComponents_; ++i) {
      OLObject* v = arr->Get(i);
      const int32_t n =
          IsNumber(v) ? static_cast<int32_t>(std::clamp(NumberOf(v), -1.0, 65536.0)) : 0;
      keyRanges_[i] = n;
    }
    for (int32_t i = 0; i < keyComponents_; ++i) {
      lo[i] = static_cast<uint8_t>(std::clamp(keyRanges_[2 * i], 0, maxSample));
      hi[i] = static_cast<uint8_t>(std::clamp(keyRanges_[2 * i + 1], 0, maxSample));
    }
    SLRGB a, b;
    table_->ToRGB(lo, &a);
    table_->ToRGB(hi, &b);
    keyLow_[0] = ToByte(a.b), keyLow_[1] = ToByte(a.g), keyLow_[2] = ToByte(a.r), keyLow_[3] = 0;
    keyHigh_[0] = ToByte(b.b), keyHigh_[1] = ToByte(b.g), keyHigh_[2] = ToByte(b.r),
    keyHigh_[3] = 0;
    maskKind_ = keyComponents_ > 0 ? SL_MASK_COLORKEY : SL_MASK_NONE;
  }
  int32_t family = colorSpace_->GetFamily();
  if (family == SL_CS_ICCBASED) {
    const SLColorSpace* alt = static_cast<const SLICCBasedColorSpace*>(colorSpace_)->GetAlternate();
    if (alt != nullptr && alt->GetComponentCount() == c) family = alt->GetFamily();
  }
  QVPImageStream reader(data, w, c, bits);
  if (!reader.IsValid()) return false;
  data->Rewind();
  const bool fastRgb = c == 3 && bits == 8 && family == SL_CS_DEVICERGB && !table_->DecodeGiven();
  // Palette rows hold one sample a pixel.
  const bool palette = c == 1 && (family == SL_CS_INDEXED || family == SL_CS_DEVICEGRAY) &&
                       bits != 2 &&
                       bits != 16 && maskKind_ != SL_MASK_COLORKEY;
  const int64_t rowBytes = palette ? Align4((int64_t{bits} * w + 7) / 8) : 4 * int64_t{w};
  auto* px = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(rowBytes * h), 1));
  if (px == nullptr) return false;
  std::free(pixels_);
  pixels_ = px;
  pixelsSize_ = rowBytes * h;
  int32_t entries = 0;
  if (palette) {
    const int64_t used = (int64_t{bits} * reader.GetSamplesPerRow() + 7) / 8;
    for (int64_t i = 0; i < h; ++i)
      if (ReadFully(data, px + i * rowBytes, used) < used) break;
    if (family == SL_CS_INDEXED) {
      // Samples up to 2^b - 1 can name entries past hival: the palette has
      // them all, those past hival in the last colour.
      entries = 1 << bits;
    } else {
      entries = 1 << bits;
    }
  } else if (fastRgb) {
    for (int64_t i = 0; i < h; ++i) {
      const int32_t got = reader.ReadRow();
      if (got <= 0) break;
      const uint8_t* s = reader.Row();
      uint8_t* o = px + i * rowBytes;
      // Pixels the data does not reach stay zero.
      const int32_t n = std::min(w, got / 3);
      for (int32_t x = 0; x < n; ++x) {
        o[4 * x] = s[3 * x + 2];
        o[4 * x + 1] = s[3 * x + 1];
        o[4 * x + 2] = s[3 * x];
        o[4 * x + 3] = 255;
      }
      if (maskKind_ == SL_MASK_COLORKEY) {
        for (int32_t x = 0; x < n; ++x)
          if (IsKeyed(s + 3 * x)) o[4 * x + 3] = 0;
      }
    }
  } else {
    const int64_t prow = Align4(int64_t{c} * w);
    std::unique_ptr<uint8_t[]> samples(new (std::nothrow) uint8_t[static_cast<size_t>(prow * h)]);
    if (samples == nullptr) return false;
    std::memset(samples.get(), 0, static_cast<size_t>(prow * h));
    for (int64_t i = 0; i < h; ++i) {
      const int32_t got = reader.ReadRow();
      if (got <= 0) break;
      std::memcpy(samples.get() + i * prow, reader.Row(),
                  static_cast<size_t>(std::min<int64_t>(got, prow)));
    }
    pendingSamples_ = std::move(samples);
    pendingSize_ = prow * h;
    pending_ = true;
  }
  components_ = c;
  sampleBits_ = std::min(bits, 8);
  uint8_t* hdr = DIBAllocHeader(w, h, palette ? bits : 32, entries);
  if (hdr == nullptr) return false;
  if (palette) {
    if (family == SL_CS_INDEXED) {
      FillIndexedPalette(DIBPalette(hdr), entries);
    } else {
      uint8_t* pal = DIBPalette(hdr);
      for (int32_t i = 0; i < entries; ++i) {
        const uint8_t s = static_cast<uint8_t>(i);
        SLRGB rgb;
        table_->ToRGB(&s, &rgb);
        std::memset(pal + 4 * i, ToByte(rgb.r), 3);
        pal[4 * i + 3] = 0;
      }
    }
  }
  DIBFree(header_, nullptr);
  header_ = hdr;
  std::free(sourceHeader_);
  const size_t hb = DIBHeaderBytes(hdr);
  sourceHeader_ = static_cast<uint8_t*>(std::malloc(hb));
  if (sourceHeader_ != nullptr) std::memcpy(sourceHeader_, hdr, hb);
  return true;
}

void SLImage::FillIndexedPalette(uint8_t* palette, int32_t entries) {
  for (int32_t i = 0; i < entries; ++i) {
    // The decode maps each sample to an index; indices past hival take the
    // last colour, as the colour space clamps them.
    const uint8_t s = static_cast<uint8_t>(i);
    SLRGB rgb;
    table_->ToRGB(&s, &rgb);
    palette[4 * i] = ToByte(rgb.b);
    palette[4 * i + 1] = ToByte(rgb.g);
    palette[4 * i + 2] = ToByte(rgb.r);
    palette[4 * i + 3] = 0;
  }
}

bool SLImage::ResampleSamples(int32_t w, int32_t h, std::unique_ptr<uint8_t[]>* out,
                              int64_t* rowBytes) {
  DIBInfo si;
  if (!DIBReadInfo(sourceHeader_, &si) || w < 1 || h < 1) return false;
  const int64_t W = si.width, H = si.height, c = components_;
  const int64_t srow = Align4(c * W);
  *rowBytes = Align4(c * w);
  out->reset(new (std::nothrow) uint8_t[static_cast<size_t>(*rowBytes * h)]);
  if (*out == nullptr) return false;
  std::vector<int64_t> cols(static_cast<size_t>(w));
  for (int64_t j = 0; j < w; ++j) cols[j] = std::min(W - 1, j == 0 ? 0 : (j * W + w - 1) / w);
  for (int64_t i = 0; i < h; ++i) {
    const int64_t row = std::min(H - 1, i == 0 ? 0 : (i * H + h - 1) / h);
    const uint8_t* s = pendingSamples_.get() + row * srow;
    uint8_t* o = out->get() + i * *rowBytes;
    for (int64_t j = 0; j < w; ++j) std::memcpy(o + j * c, s + cols[j] * c, static_cast<size_t>(c));
  }
  return true;
}

void SLImage::ConvertPending(double w, double h) {
  if (!(w * h > 0) || !pending_ || pendingSamples_ == nullptr || table_ == nullptr) return;
  DIBInfo si;
  if (!DIBReadInfo(sourceHeader_, &si)) return;
  const int64_t W = si.width, H = si.height, c = components_;
  int64_t tw = W, th = H;
  std::unique_ptr<uint8_t[]> reduced;
  const uint8_t* samples = pendingSamples_.get();
  int64_t srow = Align4(c * W);
  bool reducedUsed = false;
  if (w / static_cast<double>(W) < 0.5 && h / static_cast<double>(H) < 0.5) {
    tw = std::max<int64_t>(1, static_cast<int64_t>(w + 0.5));
    th = std::max<int64_t>(1, static_cast<int64_t>(h + 0.5));
    if (!ResampleSamples(static_cast<int32_t>(tw), static_cast<int32_t>(th), &reduced, &srow))
      return;
    samples = reduced.get();
    reducedUsed = true;
  }
  const int64_t bytes = 4 * tw * th;
  if (bytes != pixelsSize_) {
    auto* px = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
    if (px == nullptr) return;
    std::free(pixels_);
    pixels_ = px;
    pixelsSize_ = bytes;
  }
  const bool keyed = maskKind_ == SL_MASK_COLORKEY;
  for (int64_t i = 0; i < th; ++i) {
    const uint8_t* s = samples + i * srow;
    uint8_t* o = pixels_ + i * 4 * tw;
    for (int64_t j = 0; j < tw; ++j, s += c, o += 4) {
      if (keyed) {
        if (IsKeyed(s)) {
          // Keyed out: the key colour, and no coverage.
          std::memcpy(o, keyLow_, 4);
          continue;
        }
      }
      SLRGB rgb;
      table_->ToRGB(s, &rgb);
      o[0] = ToByte(rgb.b);
      o[1] = ToByte(rgb.g);
      o[2] = ToByte(rgb.r);
      o[3] = 255;
    }
  }
  // Keep the header's width and height in step with the pixels.
  uint8_t* hdr = header_;
  const auto put = [](uint8_t* p, int64_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
  };
  put(hdr + 4, tw);
  put(hdr + 8, th);
  pending_ = reducedUsed;
}

bool SLImage::IsKeyed(const uint8_t* samples) const {
  for (int32_t k = 0; k < keyComponents_; ++k)
    if (samples[k] < keyRanges_[2 * k] || samples[k] > keyRanges_[2 * k + 1]) return false;
  return true;
}

void SLImage::ConvertAtFullSize() {
  DIBInfo si;
  if (pending_ && DIBReadInfo(sourceHeader_, &si)) ConvertPending(si.width, si.height);
}

void SLImage::FreeDecoded() {
  if (ownsStream_) return;
  DIBFree(header_, pixels_);
  header_ = nullptr;
  pixels_ = nullptr;
  pixelsSize_ = 0;
  FreeMask();
  if (softMask_ != nullptr) {
    ISLGraphics::Release(softMask_);
    softMask_ = nullptr;
  }
  shared_ = false;
  DIBFree(uprightHeader_, uprightPixels_);
  uprightHeader_ = uprightPixels_ = nullptr;
  pendingSamples_.reset();
  pendingSize_ = 0;
  pending_ = false;
  std::free(sourceHeader_);
  sourceHeader_ = nullptr;
  status_ = status_ != 0 ? 1 : 0;
  decoded_ = false;
}

bool SLImage::GetUprightCopy(const uint8_t** header, const uint8_t** pixels) {
  ConvertAtFullSize();
  if (uprightHeader_ == nullptr && header_ != nullptr && pixels_ != nullptr) {
    DIBInfo info;
    if (!DIBReadInfo(header_, &info)) return false;
    const IntRect target{0, 0, info.width - 1, info.height - 1};
    DIBTransformOptions opt;
    opt.grey = false;
    int32_t general = 0;
    // The unit square flipped, at the bitmap's own size.
    const SLMatrix sized{static_cast<double>(info.width),   0, 0,
                         -static_cast<double>(info.height), 0, static_cast<double>(info.height)};
    if (DIBTransform(header_, pixels_, &uprightHeader_, &uprightPixels_, &sized, 0, 0, info.width,
                     info.height, &target, &general, &opt) == 0) {
      DIBFree(uprightHeader_, uprightPixels_);
      uprightHeader_ = uprightPixels_ = nullptr;
    }
  }
  if (header != nullptr) *header = uprightHeader_;
  if (pixels != nullptr) *pixels = uprightPixels_;
  return uprightHeader_ != nullptr;
}

ISLGraphics* NewSLImage() { return new SLImage; }

bool SLImage::Compare(SLImage* a, SLImage* b) {
  a->ConvertAtFullSize();
  b->ConvertAtFullSize();
  const auto headerLen = [](const uint8_t* h) -> int64_t {
    return h == nullptr ? 0 : static_cast<int64_t>(DIBHeaderBytes(h));
  };
  const int64_t la = headerLen(a->header_), lb = headerLen(b->header_);
  if (la != lb) return la > lb;
  if (a->header_ == nullptr || b->header_ == nullptr)
    return a->header_ != nullptr && b->header_ == nullptr;
  const int r = std::memcmp(a->header_, b->header_, static_cast<size_t>(la));
  if (r != 0) return r < 0;
  if (a->pixels_ == nullptr || b->pixels_ == nullptr)
    return a->pixels_ != nullptr && b->pixels_ == nullptr;
  DIBInfo info;
  if (!DIBReadInfo(a->header_, &info)) return false;
  const int64_t n = std::min({info.stride * info.height, a->pixelsSize_, b->pixelsSize_});
  if (n <= 0) return false;
  return std::memcmp(a->pixels_, b->pixels_, static_cast<size_t>(n)) < 0;
}
