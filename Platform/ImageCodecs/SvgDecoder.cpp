// SVG drawings through librsvg, drawn with cairo straight into the caller's
// pixels. Drawings are untrusted: no file or network is ever read (no base
// location is given, so librsvg resolves no external reference but data:
// URIs), the document is capped in size, element count and nesting before
// librsvg sees it, and the drawn area is capped like any decoded image.
//
// librsvg (and the thirty-odd libraries under it: gio, gdk-pixbuf, pango,
// X11...) is loaded the first time a drawing is decoded.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/ImageCodecs/CodecLibrary.h"
#include "Platform/ImageCodecs/CodecUtil.h"
#include "Platform/ImageCodecs/Header/ImageCodecs.h"
#include "Platform/ImageCodecs/Header/LeakSuppressions.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORVEL_SVG_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(SORVEL_SVG_LEAK_CHECKED)
SORVEL_DEFINE_LSAN_SUPPRESSIONS()
#endif

namespace imagecodecs {

namespace {

// Where the root element must show itself.
constexpr size_t kSniffBytes = 4096;

bool ReadAllBounded(Stream* stream, std::vector<uint8_t>* out) {
  const size_t length = stream->getLength();
  if (length > kMaxSvgBytes) return false;
  constexpr size_t kChunk = 64 * 1024;
  size_t got = 0;
  for (;;) {
    const size_t want = length > got ? length - got : kChunk;
    if (got + want > kMaxSvgBytes + 1) return false;
    out->resize(got + want);
    const size_t n = stream->readUpTo(out->data() + got, want);
    got += n;
    if (n == 0 || (length > 0 && got >= length)) break;
  }
  out->resize(got);
  return got > 0 && got <= kMaxSvgBytes;
}

class SvgDecoder : public ImageDecoder {
 public:
  Format format() const override { return Format::kSVG; }
  DecodeStatus decode(Stream* stream, DecodeMode mode, PixelAllocator* allocator,
                      ImageInfo* info) override {
    return DecodeSvg(stream, 1.0 / sampleSize(), mode, allocator, info);
  }
};

#define SORVEL_SVG_FUNCTIONS(X)                                                              \
  X(rsvg_handle_new_from_data) X(rsvg_handle_set_dpi) X(rsvg_handle_get_intrinsic_size_in_pixels) \
  X(rsvg_handle_get_intrinsic_dimensions) X(rsvg_handle_render_document) X(g_object_unref)   \
  X(g_error_free) X(cairo_format_stride_for_width) X(cairo_image_surface_create_for_data)    \
  X(cairo_surface_status) X(cairo_surface_destroy) X(cairo_create) X(cairo_destroy)          \
  X(cairo_surface_flush) X(cairo_rectangle) X(cairo_clip)

// cairo too is taken from where librsvg's calls bind, so that the surface
// made here and drawn on there is one cairo's.
struct SvgApi {
  SORVEL_SVG_FUNCTIONS(SORVEL_CODEC_MEMBER)
};

bool FillSvgApi(void* library, CodecLibrary<SvgApi>::Find find, SvgApi* api) {
  bool ok = true;
  SORVEL_SVG_FUNCTIONS(SORVEL_CODEC_RESOLVE)
  return ok;
}

CodecLibrary<SvgApi>& SvgLibrary() {
  static auto* const library = new CodecLibrary<SvgApi>(SORVEL_RSVG_LIBRARY, FillSvgApi);  // immortal
  return *library;
}

struct HandleCloser {
  const SvgApi* api;
  void operator()(RsvgHandle* h) const { api->g_object_unref(h); }
};

// The last drawings read, parsed, for a page drawn again (a repaint, a turn
// back): librsvg keeps the pictures a drawing places decoded in its handle,
// so a drawing carrying a photograph is neither parsed nor decoded twice.
// A handle is taken out while it draws, so two threads never share one.
class DrawingCache {
 public:
  struct Entry {
    std::vector<uint8_t> bytes;
    const SvgApi* api = nullptr;
    RsvgHandle* handle = nullptr;
  };

  // The handle parsed from exactly these bytes by this library, if kept.
  RsvgHandle* Take(const SvgApi* api, std::span<const uint8_t> data, std::vector<uint8_t>* bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->api != api || it->bytes.size() != data.size() ||
          std::memcmp(it->bytes.data(), data.data(), data.size()) != 0)
        continue;
      RsvgHandle* handle = it->handle;
      kept_ -= it->bytes.size();
      *bytes = std::move(it->bytes);
      entries_.erase(it);
      return handle;
    }
    return nullptr;
  }

  // Keeps the handle as the newest, letting the oldest go past the count or
  // the bytes kept.
  void Put(const SvgApi* api, std::vector<uint8_t> bytes, RsvgHandle* handle) {
    if (bytes.size() > kMaxKeptBytes) {
      api->g_object_unref(handle);
      return;
    }
    std::vector<Entry> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      kept_ += bytes.size();
      entries_.push_front(Entry{std::move(bytes), api, handle});
      while (entries_.size() > kMaxEntries || kept_ > kMaxKeptBytes) {
        kept_ -= entries_.back().bytes.size();
        dropped.push_back(std::move(entries_.back()));
        entries_.pop_back();
      }
    }
    for (Entry& e : dropped) e.api->g_object_unref(e.handle);
  }

 private:
  // Two pages side by side stay kept. A kept drawing holds its text and
  // its pictures decoded (a full-page photograph's drawing some 15 MB), so
  // the texts kept together stay within half the drawing cap, the most a
  // carried photograph may take.
  static constexpr size_t kMaxEntries = 2;
  static constexpr size_t kMaxKeptBytes = kMaxSvgBytes / 2;
  std::mutex mutex_;
  size_t kept_ = 0;
  std::deque<Entry> entries_;
};

DrawingCache& Drawings() {
  static auto* const cache = new DrawingCache();  // immortal, like the library
  return *cache;
}

}  // namespace

void SetSvgLibraryForTesting(const char* library) { SvgLibrary().SetForTesting(library); }

bool LooksLikeSvg(std::span<const uint8_t> head) {
  const size_t n = std::min(head.size(), kSniffBytes);
  const char* p = reinterpret_cast<const char*>(head.data());
  size_t i = 0;
  if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) i = 3;
  while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) ++i;
  if (i >= n || p[i] != '<') return false;
  // Past the prolog, comments and doctype the first element is <svg.
  while (i < n) {
    const char* lt = static_cast<const char*>(std::memchr(p + i, '<', n - i));
    if (!lt) return false;
    i = static_cast<size_t>(lt - p) + 1;
    if (i >= n) return false;
    if (p[i] == '?' || p[i] == '!') continue;
    if (n - i >= 3 && std::memcmp(p + i, "svg", 3) == 0) return i + 3 < n;
    // A prefixed root: <svg:svg ...>.
    const char* colon = static_cast<const char*>(std::memchr(p + i, ':', std::min<size_t>(n - i, 32)));
    return colon && static_cast<size_t>(colon - p) + 4 <= n && std::memcmp(colon + 1, "svg", 3) == 0;
  }
  return false;
}

bool SvgWithinLimits(std::span<const uint8_t> data) {
  // Elements are counted and their nesting followed by their tags; comments,
  // CDATA and the prolog are skipped whole.
  const char* p = reinterpret_cast<const char*>(data.data());
  const size_t n = data.size();
  size_t depth = 0, elements = 0;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != '<' || i + 1 >= n) continue;
    const char c = p[i + 1];
    auto skipTo = [&](const char* end) {
      const size_t len = std::strlen(end);
      for (size_t j = i + 1; j + len <= n; ++j)
        if (std::memcmp(p + j, end, len) == 0) return j + len - 1;
      return n;
    };
    if (c == '!') {
      if (n - i >= 4 && std::memcmp(p + i, "<!--", 4) == 0) i = skipTo("-->");
      else if (n - i >= 9 && std::memcmp(p + i, "<![CDATA[", 9) == 0) i = skipTo("]]>");
      else i = skipTo(">");
      continue;
    }
    if (c == '?') {
      i = skipTo("?>");
      continue;
    }
    if (c == '/') {
      if (depth > 0) --depth;
      continue;
    }
    if (++elements > kMaxSvgElements) return false;
    // Find the tag's end, minding quoted attribute values.
    size_t j = i + 1;
    char quote = 0;
    for (; j < n; ++j) {
      if (quote) {
        if (p[j] == quote) quote = 0;
      } else if (p[j] == '"' || p[j] == '\'') {
        quote = p[j];
      } else if (p[j] == '>') {
        break;
      }
    }
    if (j >= n) break;
    if (p[j - 1] != '/' && ++depth > kMaxSvgDepth) return false;
    i = j;
  }
  return true;
}

namespace {

// A drawing read and parsed (or taken from those kept), given back to the
// kept ones when done with, drawn or only measured.
class OpenDrawing {
 public:
  explicit OpenDrawing(const SvgApi* api) : api_(api), handle_(nullptr, HandleCloser{api}) {}
  ~OpenDrawing() {
    if (handle_) Drawings().Put(api_, std::move(data_), handle_.release());
  }
  OpenDrawing(const OpenDrawing&) = delete;
  OpenDrawing& operator=(const OpenDrawing&) = delete;

  DecodeStatus Open(Stream* stream) {
    if (!ReadAllBounded(stream, &data_)) return DecodeStatus::kTooLarge;
    std::vector<uint8_t> kept;
    handle_.reset(Drawings().Take(api_, data_, &kept));
    if (handle_) {
      data_ = std::move(kept);
      return DecodeStatus::kOk;
    }
    if (!LooksLikeSvg(data_)) return DecodeStatus::kInvalidData;
    if (!SvgWithinLimits(data_)) return DecodeStatus::kTooLarge;
    // Text placed character by character goes to librsvg spread out.
    std::string spread;
    const bool spreadOut = SpreadSvgTextPositions(data_, &spread);
    const auto* bytes = spreadOut ? reinterpret_cast<const guint8*>(spread.data()) : data_.data();
    const size_t length = spreadOut ? spread.size() : data_.size();
    GError* error = nullptr;
    // No base file: references to other files or the network are refused.
    handle_.reset(api_->rsvg_handle_new_from_data(bytes, length, &error));
    if (error) api_->g_error_free(error);
    if (!handle_) return DecodeStatus::kInvalidData;
    api_->rsvg_handle_set_dpi(handle_.get(), 96);
    return DecodeStatus::kOk;
  }

  // The intrinsic size in CSS pixels; false for none.
  bool Size(double* width, double* height) {
    gdouble w = 0, h = 0;
    if (!api_->rsvg_handle_get_intrinsic_size_in_pixels(handle_.get(), &w, &h)) {
      // Only a viewBox: its size, as a browser would with no other hint.
      gboolean hasW = false, hasH = false, hasBox = false;
      RsvgLength lw, lh;
      RsvgRectangle box;
      api_->rsvg_handle_get_intrinsic_dimensions(handle_.get(), &hasW, &lw, &hasH, &lh, &hasBox,
                                                 &box);
      if (!hasBox) return false;
      w = box.width;
      h = box.height;
      // The box gives the drawing its shape, not a size: one larger than a
      // picture may be is brought within bounds, keeping its aspect, and is
      // fitted to where it is shown like any other.
      const double longest = std::max(w, h);
      if (longest > kMaxSvgViewBoxSide && std::isfinite(longest)) {
        w = w * kMaxSvgViewBoxSide / longest;
        h = h * kMaxSvgViewBoxSide / longest;
      }
    }
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return false;
    *width = w;
    *height = h;
    return true;
  }

  // Drawn over premultiplied 32-bit pixels in place, fitted into the
  // viewport, nothing outside the clip touched.
  DecodeStatus Draw(uint8_t* pixels, int width, int height, size_t rowBytes, const double clip[4],
                    const RsvgRectangle& viewport) {
    // cairo's ARGB32 is premultiplied native-endian words: the kit's layout.
    if (rowBytes % 4 != 0 || rowBytes > INT32_MAX ||
        rowBytes < static_cast<size_t>(api_->cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width)))
      return DecodeStatus::kInvalidData;
    cairo_surface_t* surface = api_->cairo_image_surface_create_for_data(
        pixels, CAIRO_FORMAT_ARGB32, width, height, static_cast<int>(rowBytes));
    if (api_->cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      api_->cairo_surface_destroy(surface);
      return DecodeStatus::kOutOfMemory;
    }
    cairo_t* cr = api_->cairo_create(surface);
    if (clip) {
      api_->cairo_rectangle(cr, clip[0], clip[1], clip[2] - clip[0], clip[3] - clip[1]);
      api_->cairo_clip(cr);
    }
    GError* error = nullptr;
    const gboolean drawn = api_->rsvg_handle_render_document(handle_.get(), cr, &viewport, &error);
    if (error) api_->g_error_free(error);
    api_->cairo_destroy(cr);
    api_->cairo_surface_flush(surface);
    api_->cairo_surface_destroy(surface);
    // A drawing that fails part way keeps what was drawn: librsvg stops at
    // the element it cannot render.
    (void)drawn;
    return DecodeStatus::kOk;
  }

 private:
  const SvgApi* api_;
  std::vector<uint8_t> data_;
  std::unique_ptr<RsvgHandle, HandleCloser> handle_;
};

}  // namespace

DecodeStatus DecodeSvg(Stream* stream, double scale, DecodeMode mode, PixelAllocator* allocator,
                       ImageInfo* info) {
  if (stream == nullptr || info == nullptr) return DecodeStatus::kBadArgument;
  info->format = Format::kSVG;
  // Without the drawing library a drawing cannot be read at all.
  const SvgApi* api = SvgLibrary().get();
  if (api == nullptr) {
    std::vector<uint8_t> data;
    return ReadAllBounded(stream, &data) ? DecodeStatus::kInvalidData : DecodeStatus::kTooLarge;
  }
  OpenDrawing drawing(api);
  DecodeStatus st = drawing.Open(stream);
  if (st != DecodeStatus::kOk) return st;
  double w = 0, h = 0;
  if (!drawing.Size(&w, &h)) return DecodeStatus::kInvalidData;
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  const double sw = std::ceil(w * scale - 1e-6), sh = std::ceil(h * scale - 1e-6);
  if (sw > kMaxImageDimension || sh > kMaxImageDimension) return DecodeStatus::kTooLarge;
  const int iw = std::max(1, static_cast<int>(sw)), ih = std::max(1, static_cast<int>(sh));
  info->width = iw;
  info->height = ih;
  st = CheckImageSize(iw, ih);
  if (st != DecodeStatus::kOk || mode == DecodeMode::kBounds) return st;

  void* pixels = nullptr;
  size_t rowBytes = 0;
  st = AllocateOutput(allocator, iw, ih, &pixels, &rowBytes);
  if (st != DecodeStatus::kOk) return st;
  std::memset(pixels, 0, rowBytes * static_cast<size_t>(ih));
  const RsvgRectangle viewport = {0, 0, static_cast<double>(iw), static_cast<double>(ih)};
  return drawing.Draw(static_cast<uint8_t*>(pixels), iw, ih, rowBytes, nullptr, viewport);
}

DecodeStatus DrawSvgOnto(Stream* stream, const SvgTarget& target) {
  if (stream == nullptr || target.pixels == nullptr || target.width < 1 || target.height < 1 ||
      !(target.viewWidth > 0) || !(target.viewHeight > 0) || !std::isfinite(target.viewX) ||
      !std::isfinite(target.viewY) || !std::isfinite(target.viewWidth) ||
      !std::isfinite(target.viewHeight))
    return DecodeStatus::kBadArgument;
  const SvgApi* api = SvgLibrary().get();
  if (api == nullptr) return DecodeStatus::kInvalidData;
  OpenDrawing drawing(api);
  DecodeStatus st = drawing.Open(stream);
  if (st != DecodeStatus::kOk) return st;
  double w = 0, h = 0;
  if (!drawing.Size(&w, &h)) return DecodeStatus::kInvalidData;
  // As large as the decoded picture would be.
  st = CheckImageSize(static_cast<int64_t>(std::ceil(std::min(target.viewWidth, 1e12))),
                      static_cast<int64_t>(std::ceil(std::min(target.viewHeight, 1e12))));
  if (st != DecodeStatus::kOk) return st;
  const double clip[4] = {static_cast<double>(target.clipX0), static_cast<double>(target.clipY0),
                          static_cast<double>(target.clipX1), static_cast<double>(target.clipY1)};
  const RsvgRectangle viewport = {target.viewX, target.viewY, target.viewWidth, target.viewHeight};
  return drawing.Draw(target.pixels, target.width, target.height, target.rowBytes, clip, viewport);
}

std::unique_ptr<ImageDecoder> MakeSvgDecoder(Stream* stream) {
  uint8_t head[kSniffBytes];
  const size_t n = stream->readUpTo(head, sizeof head);
  if (!LooksLikeSvg(std::span<const uint8_t>(head, n))) return nullptr;
  return std::make_unique<SvgDecoder>();
}

}  // namespace imagecodecs
