// BMP of 1, 2, 4, 8, 16, 24 and 32 bits per pixel: uncompressed, bit-field
// and run-length (RLE8, RLE4) files, bottom-up or top-down, with the core
// (12-byte) and the 40- to 124-byte information headers.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/ImageCodecs/CodecUtil.h"
#include "Platform/ImageCodecs/Header/ImageCodecs.h"

namespace imagecodecs {

namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
// A source row is read whole; wider rows than this are not BMPs we take.
constexpr uint64_t kMaxRowBytes = 64u << 20;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Buffered forward reads that count the offset into the file.
class ByteReader {
 public:
  explicit ByteReader(Stream* s) : stream_(s) {}
  bool read(void* dst, size_t n) {
    uint8_t* out = static_cast<uint8_t*>(dst);
    while (n > 0) {
      if (pos_ == len_ && !refill()) return false;
      const size_t k = n < len_ - pos_ ? n : len_ - pos_;
      std::memcpy(out, buf_ + pos_, k);
      pos_ += k;
      out += k;
      n -= k;
      offset_ += k;
    }
    return true;
  }
  bool byte(uint8_t* b) { return read(b, 1); }
  bool skip(uint64_t n) {
    const uint64_t inBuf = len_ - pos_;
    if (n <= inBuf) {
      pos_ += static_cast<size_t>(n);
      offset_ += n;
      return true;
    }
    offset_ += inBuf;
    pos_ = len_ = 0;
    const uint64_t rest = n - inBuf;
    const size_t got = stream_->skip(static_cast<size_t>(rest));
    offset_ += got;
    return got == rest;
  }
  uint64_t offset() const { return offset_; }

 private:
  bool refill() {
    pos_ = 0;
    len_ = stream_->read(buf_, sizeof(buf_));
    return len_ > 0;
  }
  Stream* stream_;
  uint8_t buf_[8192];
  size_t pos_ = 0;
  size_t len_ = 0;
  uint64_t offset_ = 0;
};

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(uint32_t m = 0) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = std::popcount(m);
  }
  uint32_t get(uint32_t px) const {
    if (mask == 0) return 0;
    uint32_t v = (px & mask) >> shift;
    if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
    return v * 255u / ((1u << bits) - 1u);
  }
};

struct Header {
  int64_t width = 0;
  int64_t height = 0;  // of the image; the file's sign says the row order
  bool topDown = false;
  int bpp = 0;
  uint32_t compression = kRgb;
  uint32_t colorsUsed = 0;
  bool core = false;
  Channel r, g, b, a;
  bool hasMasks = false;
  uint32_t palette[256] = {};
  int paletteSize = 0;
};

DecodeStatus ReadHeader(ByteReader* in, Header* h) {
  uint8_t file[14];
  uint8_t info[124] = {};
  if (!in->read(file, 14) || file[0] != 'B' || file[1] != 'M') return DecodeStatus::kInvalidData;
  const uint32_t dataOffset = Le32(file + 10);
  if (!in->read(info, 4)) return DecodeStatus::kInvalidData;
  const uint32_t infoSize = Le32(info);
  if (infoSize == 12) {
    if (!in->read(info + 4, 8)) return DecodeStatus::kInvalidData;
    h->core = true;
    h->width = Le16(info + 4);
    h->height = Le16(info + 6);
    h->bpp = Le16(info + 10);
  } else if (infoSize >= 40) {
    const uint32_t keep = infoSize < sizeof(info) ? infoSize : sizeof(info);
    if (!in->read(info + 4, keep - 4) || !in->skip(infoSize - keep))
      return DecodeStatus::kInvalidData;
    h->width = static_cast<int32_t>(Le32(info + 4));
    h->height = static_cast<int32_t>(Le32(info + 8));
    h->bpp = Le16(info + 14);
    h->compression = Le32(info + 16);
    h->colorsUsed = Le32(info + 32);
  } else {
    return DecodeStatus::kInvalidData;
  }
  if (h->height < 0) {
    h->topDown = true;
    h->height = -h->height;
  }
  if (h->width < 1 || h->height < 1) return DecodeStatus::kInvalidData;
  switch (h->bpp) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return DecodeStatus::kInvalidData;
  }

  const bool fields = h->compression == kBitFields || h->compression == kAlphaBitFields;
  if (h->compression == kRle8 && h->bpp != 8) return DecodeStatus::kInvalidData;
  if (h->compression == kRle4 && h->bpp != 4) return DecodeStatus::kInvalidData;
  if (fields && h->bpp != 16 && h->bpp != 32) return DecodeStatus::kInvalidData;
  if (!fields && h->compression != kRgb && h->compression != kRle8 && h->compression != kRle4)
    return DecodeStatus::kInvalidData;
  if ((h->compression == kRle8 || h->compression == kRle4) && h->topDown)
    return DecodeStatus::kInvalidData;

  if (fields) {
    uint8_t masks[16] = {};
    if (infoSize >= 52) {
      std::memcpy(masks, info + 40, 16);
      if (infoSize < 56) std::memset(masks + 12, 0, 4);
    } else {
      const size_t n = h->compression == kAlphaBitFields ? 16 : 12;
      if (!in->read(masks, n)) return DecodeStatus::kInvalidData;
    }
    h->r = Channel(Le32(masks));
    h->g = Channel(Le32(masks + 4));
    h->b = Channel(Le32(masks + 8));
    h->a = Channel(Le32(masks + 12));
    h->hasMasks = true;
  } else if (h->bpp == 16) {
    h->r = Channel(0x7C00);
    h->g = Channel(0x03E0);
    h->b = Channel(0x001F);
    h->hasMasks = true;
  }

  if (h->bpp <= 8) {
    const uint32_t full = 1u << h->bpp;
    uint32_t n = h->colorsUsed == 0 || h->colorsUsed > full ? full : h->colorsUsed;
    const size_t entry = h->core ? 3 : 4;
    for (uint32_t i = 0; i < n; ++i) {
      // A palette cut short by the data offset ends there.
      if (dataOffset != 0 && in->offset() + entry > dataOffset) break;
      uint8_t e[4];
      if (!in->read(e, entry)) return DecodeStatus::kInvalidData;
      h->palette[i] = PackArgb(255, e[2], e[1], e[0]);
      h->paletteSize = static_cast<int>(i + 1);
    }
    // Indices past the palette read as opaque black.
    for (int i = h->paletteSize; i < 256; ++i) h->palette[i] = PackArgb(255, 0, 0, 0);
  }
  if (dataOffset > in->offset() && !in->skip(dataOffset - in->offset()))
    return DecodeStatus::kInvalidData;
  return DecodeStatus::kOk;
}

// Unpacks one source row into unpremultiplied ARGB words at the kept columns.
// Returns whether any pixel had a non-zero alpha byte (32-bit RGB files only).
void ConvertRow(const Header& h, const uint8_t* src, const SamplePick& cols, uint32_t* out,
                bool* anyAlpha) {
  for (int x = 0; x < cols.out; ++x) {
    const int sx = cols.source(x);
    uint32_t px;
    switch (h.bpp) {
      case 1:
      case 2:
      case 4:
      case 8: {
        const int bit = sx * h.bpp;
        const int idx = (src[bit >> 3] >> (8 - h.bpp - (bit & 7))) & ((1 << h.bpp) - 1);
        px = h.palette[idx];
        break;
      }
      case 16: {
        const uint32_t v = Le16(src + sx * 2);
        px = PackArgb(h.a.mask != 0 ? h.a.get(v) : 255, h.r.get(v), h.g.get(v), h.b.get(v));
        break;
      }
      case 24: {
        const uint8_t* p = src + sx * 3;
        px = PackArgb(255, p[2], p[1], p[0]);
        break;
      }
      default: {
        const uint8_t* p = src + sx * 4;
        if (h.hasMasks) {
          const uint32_t v = Le32(p);
          px = PackArgb(h.a.mask != 0 ? h.a.get(v) : 255, h.r.get(v), h.g.get(v), h.b.get(v));
        } else {
          px = PackArgb(p[3], p[2], p[1], p[0]);
          if (p[3] != 0) *anyAlpha = true;
        }
        break;
      }
    }
    out[x] = px;
  }
}

// Run-length data into a full raster of palette indices; 0xFFFF marks pixels
// the runs skipped, which stay transparent.
DecodeStatus ReadRle(ByteReader* in, const Header& h, std::vector<uint16_t>* raster) {
  const int64_t w = h.width, ht = h.height;
  int64_t x = 0, y = 0;  // y counts from the bottom row
  auto put = [&](int idx) {
    if (x < w && y < ht)
      (*raster)[static_cast<size_t>((ht - 1 - y) * w + x)] = static_cast<uint16_t>(idx);
    ++x;
  };
  for (;;) {
    uint8_t pair[2];
    if (!in->read(pair, 2)) return DecodeStatus::kInvalidData;
    if (pair[0] > 0) {
      for (int i = 0; i < pair[0]; ++i) {
        if (h.compression == kRle8)
          put(pair[1]);
        else
          put((i & 1) ? (pair[1] & 0x0F) : (pair[1] >> 4));
      }
      continue;
    }
    switch (pair[1]) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return DecodeStatus::kOk;
      case 2: {  // delta
        uint8_t d[2];
        if (!in->read(d, 2)) return DecodeStatus::kInvalidData;
        x += d[0];
        y += d[1];
        break;
      }
      default: {  // absolute run, padded to a 16-bit boundary
        const int n = pair[1];
        const int bytes = h.compression == kRle8 ? n : (n + 1) / 2;
        uint8_t data[256];
        if (!in->read(data, static_cast<size_t>(bytes + (bytes & 1))))
          return DecodeStatus::kInvalidData;
        for (int i = 0; i < n; ++i) {
          if (h.compression == kRle8)
            put(data[i]);
          else
            put((i & 1) ? (data[i / 2] & 0x0F) : (data[i / 2] >> 4));
        }
        break;
      }
    }
    if (y >= ht) return DecodeStatus::kOk;
  }
}

class BmpDecoder : public ImageDecoder {
 public:
  Format format() const override { return Format::kBMP; }
  DecodeStatus decode(Stream* stream, DecodeMode mode, PixelAllocator* allocator,
                      ImageInfo* info) override;
};

DecodeStatus BmpDecoder::decode(Stream* stream, DecodeMode mode, PixelAllocator* allocator,
                                ImageInfo* info) {
  if (stream == nullptr || info == nullptr) return DecodeStatus::kBadArgument;
  info->format = Format::kBMP;
  ByteReader in(stream);
  Header h;
  DecodeStatus st = ReadHeader(&in, &h);
  if (st != DecodeStatus::kOk) return st;
  if (h.width > INT32_MAX || h.height > INT32_MAX) return DecodeStatus::kTooLarge;
  const SamplePick cols(static_cast<int>(h.width), sampleSize());
  const SamplePick rows(static_cast<int>(h.height), sampleSize());
  info->width = cols.out;
  info->height = rows.out;
  st = CheckImageSize(cols.out, rows.out);
  if (st != DecodeStatus::kOk || mode == DecodeMode::kBounds) return st;

  void* pixels = nullptr;
  size_t rowBytes = 0;
  st = AllocateOutput(allocator, cols.out, rows.out, &pixels, &rowBytes);
  if (st != DecodeStatus::kOk) return st;
  bool anyAlpha = false;

  if (h.compression == kRle8 || h.compression == kRle4) {
    if (!FitsFullBuffer(h.width, h.height, 2)) return DecodeStatus::kTooLarge;
    std::vector<uint16_t> raster(static_cast<size_t>(h.width * h.height), 0xFFFF);
    st = ReadRle(&in, h, &raster);
    if (st != DecodeStatus::kOk) return st;
    for (int y = 0; y < rows.out; ++y) {
      uint32_t* out = OutputRow(pixels, rowBytes, y);
      const uint16_t* src = raster.data() + static_cast<size_t>(rows.source(y)) * h.width;
      for (int x = 0; x < cols.out; ++x) {
        const uint16_t idx = src[cols.source(x)];
        out[x] = idx == 0xFFFF ? 0 : h.palette[idx & 0xFF];
      }
    }
    return DecodeStatus::kOk;
  }

  const uint64_t stride = ((static_cast<uint64_t>(h.width) * h.bpp + 31) / 32) * 4;
  if (stride > kMaxRowBytes) return DecodeStatus::kTooLarge;
  std::vector<uint8_t> row(static_cast<size_t>(stride));
  int kept = 0;
  for (int64_t i = 0; i < h.height && kept < rows.out; ++i) {
    if (!in.read(row.data(), row.size())) return DecodeStatus::kInvalidData;
    const int y = static_cast<int>(h.topDown ? i : h.height - 1 - i);
    const int t = rows.target(y);
    if (t < 0) continue;
    ConvertRow(h, row.data(), cols, OutputRow(pixels, rowBytes, t), &anyAlpha);
    ++kept;
  }
  if (kept < rows.out) return DecodeStatus::kInvalidData;

  // 32-bit RGB files mostly leave the fourth byte 0; only when some pixel
  // sets it is it alpha.
  const bool fourthByte = h.bpp == 32 && !h.hasMasks;
  const bool maskedAlpha = h.hasMasks && h.a.mask != 0;
  for (int y = 0; y < rows.out; ++y) {
    uint32_t* out = OutputRow(pixels, rowBytes, y);
    for (int x = 0; x < cols.out; ++x) {
      const uint32_t p = out[x];
      if (fourthByte && !anyAlpha) {
        out[x] = p | 0xFF000000u;
      } else if (fourthByte || maskedAlpha) {
        out[x] = PremultiplyArgb(p >> 24, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      }
    }
  }
  return DecodeStatus::kOk;
}

}  // namespace

std::unique_ptr<ImageDecoder> MakeBmpDecoder(Stream* stream) {
  uint8_t sig[2];
  if (!stream->readFully(sig, 2) || sig[0] != 'B' || sig[1] != 'M') return nullptr;
  return std::make_unique<BmpDecoder>();
}

}  // namespace imagecodecs
