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
  X(cairo_surface_flush)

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

DecodeStatus DecodeSvg(Stream* stream, double scale, DecodeMode mode, PixelAllocator* allocator,
                       ImageInfo* info) {
  if (stream == nullptr || info == nullptr) return DecodeStatus::kBadArgument;
  info->format = Format::kSVG;
  std::vector<uint8_t> data;
  if (!ReadAllBounded(stream, &data)) return DecodeStatus::kTooLarge;
  // Without the drawing library a drawing cannot be read at all.
  const SvgApi* api = SvgLibrary().get();
  if (api == nullptr) return DecodeStatus::kInvalidData;
  GError* error = nullptr;
  std::vector<uint8_t> kept;
  std::unique_ptr<RsvgHandle, HandleCloser> handle(Drawings().Take(api, data, &kept),
                                                   HandleCloser{api});
  if (handle) {
    data = std::move(kept);
  } else {
    if (!LooksLikeSvg(data)) return DecodeStatus::kInvalidData;
    if (!SvgWithinLimits(data)) return DecodeStatus::kTooLarge;
    // No base file: references to other files or the network are refused.
    handle.reset(api->rsvg_handle_new_from_data(data.data(), data.size(), &error));
    if (error) api->g_error_free(error);
    if (!handle) return DecodeStatus::kInvalidData;
    api->rsvg_handle_set_dpi(handle.get(), 96);
  }
  // Drawn or only measured, the parsed drawing is kept for the next time.
  struct KeepHandle {
    const SvgApi* api;
    std::unique_ptr<RsvgHandle, HandleCloser>* handle;
    std::vector<uint8_t>* data;
    ~KeepHandle() {
      if (*handle) Drawings().Put(api, std::move(*data), handle->release());
    }
  } keep{api, &handle, &data};
  gdouble w = 0, h = 0;
  if (!api->rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h)) {
    // Only a viewBox: its size, as a browser would with no other hint.
    gboolean hasW = false, hasH = false, hasBox = false;
    RsvgLength lw, lh;
    RsvgRectangle box;
    api->rsvg_handle_get_intrinsic_dimensions(handle.get(), &hasW, &lw, &hasH, &lh, &hasBox, &box);
    if (!hasBox) return DecodeStatus::kInvalidData;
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
  if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return DecodeStatus::kInvalidData;
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  const double sw = std::ceil(w * scale - 1e-6), sh = std::ceil(h * scale - 1e-6);
  if (sw > kMaxImageDimension || sh > kMaxImageDimension) return DecodeStatus::kTooLarge;
  const int iw = std::max(1, static_cast<int>(sw)), ih = std::max(1, static_cast<int>(sh));
  info->width = iw;
  info->height = ih;
  DecodeStatus st = CheckImageSize(iw, ih);
  if (st != DecodeStatus::kOk || mode == DecodeMode::kBounds) return st;

  void* pixels = nullptr;
  size_t rowBytes = 0;
  st = AllocateOutput(allocator, iw, ih, &pixels, &rowBytes);
  if (st != DecodeStatus::kOk) return st;
  // cairo's ARGB32 is premultiplied native-endian words: the kit's layout.
  if (rowBytes % 4 != 0 ||
      rowBytes < static_cast<size_t>(api->cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, iw)))
    return DecodeStatus::kInvalidData;
  std::memset(pixels, 0, rowBytes * static_cast<size_t>(ih));
  cairo_surface_t* surface = api->cairo_image_surface_create_for_data(
      static_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, iw, ih, static_cast<int>(rowBytes));
  if (api->cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    api->cairo_surface_destroy(surface);
    return DecodeStatus::kOutOfMemory;
  }
  cairo_t* cr = api->cairo_create(surface);
  const RsvgRectangle viewport = {0, 0, static_cast<double>(iw), static_cast<double>(ih)};
  const gboolean drawn = api->rsvg_handle_render_document(handle.get(), cr, &viewport, &error);
  if (error) api->g_error_free(error);
  api->cairo_destroy(cr);
  api->cairo_surface_flush(surface);
  api->cairo_surface_destroy(surface);
  // A drawing that fails part way keeps what was drawn: librsvg stops at
  // the element it cannot render.
  (void)drawn;
  return DecodeStatus::kOk;
}

std::unique_ptr<ImageDecoder> MakeSvgDecoder(Stream* stream) {
  uint8_t head[kSniffBytes];
  const size_t n = stream->readUpTo(head, sizeof head);
  if (!LooksLikeSvg(std::span<const uint8_t>(head, n))) return nullptr;
  return std::make_unique<SvgDecoder>();
}

}  // namespace imagecodecs
