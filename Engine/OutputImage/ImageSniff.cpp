#include "Engine/OutputImage/Header/ImageSniff.h"

#include <cstring>
#include <span>

#include "Engine/OutputImage/Header/ImageStreams.h"

static_assert(kQvMaxSvgBytes == imagecodecs::kMaxSvgBytes &&
              kQvMaxSvgElements == imagecodecs::kMaxSvgElements &&
              kQvMaxSvgDepth == imagecodecs::kMaxSvgDepth);

namespace {

// Stream state 6 is accepted as open as well.
constexpr int32_t kStateOpenOther = 6;

bool ReadBytes(IQvStream* s, void* buf, int64_t n) {
  int64_t count = 0;
  return s->Read(buf, n, &count) == QV_STREAM_OK && count == n;
}

bool Skip(IQvStream* s, int64_t n) { return s->Seek(n, 1) == QV_STREAM_OK; }

uint32_t Le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

uint32_t Be(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

void BmpSize(IQvStream* s, int32_t* w, int32_t* h) {
  uint8_t b[8];
  if (!Skip(s, 18) || !ReadBytes(s, b, 8)) return;
  if (w != nullptr) *w = static_cast<int32_t>(Le(b, 4));
  if (h != nullptr) *h = static_cast<int32_t>(Le(b + 4, 4));
}

void GifSize(IQvStream* s, int32_t* w, int32_t* h) {
  if (w == nullptr && h == nullptr) return;
  uint8_t b[4];
  if (!Skip(s, 6) || !ReadBytes(s, b, 4)) return;
  if (w != nullptr) *w = static_cast<int32_t>(Le(b, 2));
  if (h != nullptr) *h = static_cast<int32_t>(Le(b + 2, 2));
}

void PngSize(IQvStream* s, int32_t* w, int32_t* h) {
  uint8_t b[12];
  if (!Skip(s, 12) || !ReadBytes(s, b, 12) || std::memcmp(b, "IHDR", 4) != 0) return;
  if (w != nullptr) *w = static_cast<int32_t>(Be(b + 4, 4));
  if (h != nullptr) *h = static_cast<int32_t>(Be(b + 8, 4));
}

void JpegSize(IQvStream* s, int32_t* w, int32_t* h) {
  if (!Skip(s, 2)) return;
  for (;;) {
    uint8_t m[2];
    if (!ReadBytes(s, m, 2) || m[0] != 0xFF) return;
    if (m[1] >= 0xC0 && m[1] <= 0xC3) {
      uint8_t b[4];
      if (!Skip(s, 3) || !ReadBytes(s, b, 4)) return;
      if (h != nullptr) *h = static_cast<int32_t>(Be(b, 2));
      if (w != nullptr) *w = static_cast<int32_t>(Be(b + 2, 2));
      return;
    }
    if (m[1] == 0xD8 || m[1] == 0xD9) return;
    uint8_t len[2];
    if (!ReadBytes(s, len, 2)) return;
    const int64_t l = Be(len, 2);
    // A length below 2 would step back onto the marker and loop forever.
    if (l < 2 || !Skip(s, l - 2)) return;
  }
}

void TiffSize(IQvStream* s, int32_t* w, int32_t* h) {
  const int64_t start = s->Tell();
  uint8_t magic[4], b[4];
  if (start < 0 || !ReadBytes(s, magic, 4) || !ReadBytes(s, b, 4)) return;
  const bool little = std::memcmp(magic, "II*\0", 4) == 0;
  auto num = [little](const uint8_t* p, int n) { return little ? Le(p, n) : Be(p, n); };
  if (s->Seek(start + static_cast<int64_t>(num(b, 4)), 0) != QV_STREAM_OK) return;
  uint8_t cnt[2];
  if (!ReadBytes(s, cnt, 2)) return;
  const uint32_t entries = num(cnt, 2);
  bool haveW = false, haveH = false;
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t t[2];
    if (!ReadBytes(s, t, 2)) return;
    const uint32_t tag = num(t, 2);
    if (tag != 256 && tag != 257) {
      if (tag > 255 || !Skip(s, 10)) return;
      continue;
    }
    int32_t* out = tag == 256 ? w : h;
    bool& have = tag == 256 ? haveW : haveH;
    if (out == nullptr || have) return;
    uint8_t e[10];
    if (!ReadBytes(s, e, 10) || num(e + 2, 4) != 1) return;
    const uint32_t type = num(e, 2);
    if (type == 4)
      *out = static_cast<int32_t>(num(e + 6, 4));
    else if (type == 3)
      *out = static_cast<int32_t>(num(e + 6, 2));
    else
      return;
    have = true;
  }
}

}  // namespace

int32_t GetImageTypeAndSize(IQvStream* stream, int32_t* width, int32_t* height) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (stream == nullptr) return QV_IMAGE_UNKNOWN;
  const int32_t state = stream->GetState();
  if (state != QV_STATE_READ && state != QV_STATE_READWRITE && state != kStateOpenOther)
    return QV_IMAGE_UNKNOWN;
  uint8_t head[12];
  if (!ReadBytes(stream, head, 12) || stream->Rewind() != QV_STREAM_OK) return QV_IMAGE_UNKNOWN;

  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(head, "BM", 2) == 0) {
    BmpSize(stream, width, height);
    return QV_IMAGE_BMP;
  }
  if (std::memcmp(head, "GIF89a", 6) == 0 || std::memcmp(head, "GIF87a", 6) == 0) {
    GifSize(stream, width, height);
    return QV_IMAGE_GIF;
  }
  if (std::memcmp(head, kPng, 8) == 0) {
    PngSize(stream, width, height);
    return QV_IMAGE_PNG;
  }
  if (head[0] == 0xFF && head[1] == 0xD8) {
    JpegSize(stream, width, height);
    return QV_IMAGE_JPEG;
  }
  // Compared as strings of at most 4 bytes: the big-endian signature ends at
  // its zero third byte.
  if (std::strncmp(reinterpret_cast<const char*>(head), "II*\0", 4) == 0 ||
      std::strncmp(reinterpret_cast<const char*>(head), "MM\0", 4) == 0) {
    TiffSize(stream, width, height);
    return QV_IMAGE_TIFF;
  }
  if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) {
    int w = 0, h = 0;
    if (ReadImageBoundsByDecoder(stream, &w, &h)) {
      if (width != nullptr) *width = w;
      if (height != nullptr) *height = h;
    }
    return QV_IMAGE_WEBP;
  }
  uint8_t text[4096];
  int64_t got = 0;
  if (stream->Read(text, sizeof text, &got) == QV_STREAM_OK && got > 0 &&
      imagecodecs::LooksLikeSvg(std::span<const uint8_t>(text, static_cast<size_t>(got))) &&
      stream->Rewind() == QV_STREAM_OK) {
    int w = 0, h = 0;
    if (ReadImageBoundsByDecoder(stream, &w, &h)) {
      if (width != nullptr) *width = w;
      if (height != nullptr) *height = h;
    }
    return QV_IMAGE_SVG;
  }
  return QV_IMAGE_UNKNOWN;
}
