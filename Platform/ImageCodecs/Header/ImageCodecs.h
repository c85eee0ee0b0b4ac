// The 2D kit's image decoders: JPEG (libjpeg, including Adobe CMYK), PNG
// (libpng), GIF (giflib), TIFF (libtiff), WebP (libwebp) and BMP (our own).
// Every decoder reads a kit stream and writes 32-bit premultiplied ARGB words
// (alpha in the top byte; blue, green, red, alpha in memory) into memory that
// the caller's allocator hands out. Nothing throws; failures are status codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace imagecodecs {

// Decoded pixels at most this many bytes (width x height x 4), so that a
// hostile header cannot make us reserve gigabytes.
constexpr uint64_t kMaxImageBytes = 512ull << 20;
// Neither side of a decoded image may exceed what the drawing kit's surfaces
// can hold.
constexpr int kMaxImageDimension = 32767;
// Decoders that need the whole encoded file in memory (WebP) refuse larger
// streams.
constexpr uint64_t kMaxEncodedBytes = 256ull << 20;

// The kit's stream. A read without a buffer skips `size` bytes (answering how
// many were skipped) or, for size 0, answers the total length.
class Stream {
 public:
  virtual ~Stream() = default;
  virtual size_t read(void* buffer, size_t size) = 0;
  // Back to the first byte; false when the stream cannot go back.
  virtual bool rewind() = 0;

  size_t skip(size_t size) { return size == 0 ? 0 : read(nullptr, size); }
  size_t getLength() { return read(nullptr, 0); }
  // Reads until size bytes or the end; streams may deliver less per read.
  size_t readUpTo(void* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
      const size_t n = read(static_cast<uint8_t*>(buffer) + got, size - got);
      if (n == 0) break;
      got += n;
    }
    return got;
  }
  // Reads exactly size bytes; false on a short read.
  bool readFully(void* buffer, size_t size) { return readUpTo(buffer, size) == size; }
};

// A stream over bytes the caller keeps alive.
class MemoryStream : public Stream {
 public:
  explicit MemoryStream(std::span<const uint8_t> data) : data_(data) {}
  size_t read(void* buffer, size_t size) override;
  bool rewind() override {
    pos_ = 0;
    return true;
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

enum class Format : uint8_t { kUnknown, kBMP, kGIF, kJPEG, kPNG, kWEBP, kTIFF, kSVG };

enum class DecodeMode : uint8_t {
  kBounds,  // size only
  kPixels,
};

enum class DecodeStatus : int32_t {
  kOk = 0,
  kUnknownFormat = 1,  // no decoder recognises the data
  kInvalidData = 2,    // damaged, truncated or unsupported content
  kTooLarge = 3,       // beyond kMaxImageBytes / kMaxImageDimension
  kOutOfMemory = 4,
  kBadArgument = 5,
};

// Hands out the memory decoded pixels go to; it keeps ownership, so a decode
// that fails half way leaves nothing to clean up but the allocator itself.
class PixelAllocator {
 public:
  virtual ~PixelAllocator() = default;
  // Memory for height rows of *rowBytes bytes (at least width x 4), or null.
  virtual void* allocate(int width, int height, size_t* rowBytes) = 0;
};

// A malloc'ed buffer with rows of width x 4 bytes.
class HeapPixels : public PixelAllocator {
 public:
  ~HeapPixels() override;
  void* allocate(int width, int height, size_t* rowBytes) override;
  uint32_t* pixels() const { return pixels_; }
  int width() const { return width_; }
  int height() const { return height_; }
  uint32_t at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  // Hands the buffer (free with std::free) to the caller.
  uint32_t* release();

 private:
  uint32_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

struct ImageInfo {
  Format format = Format::kUnknown;
  int width = 0;  // of the decoded (sampled) image
  int height = 0;
};

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  virtual Format format() const = 0;
  // Every n-th row and column; 1 is full size. Values below 1 count as 1.
  void setSampleSize(int n) { sampleSize_ = n < 1 ? 1 : n; }
  int sampleSize() const { return sampleSize_; }
  // Decodes from the stream's current position (a fresh decoder expects the
  // start of the file). In bounds mode the allocator is not used.
  virtual DecodeStatus decode(Stream* stream, DecodeMode mode, PixelAllocator* allocator,
                              ImageInfo* info) = 0;

 private:
  int sampleSize_ = 1;
};

// Asks every registered decoder in turn (BMP, GIF, JPEG, PNG, WebP, TIFF, SVG)
// whether it recognises the data, rewinding between them; the stream is left
// rewound. Null when none does or the stream cannot rewind.
std::unique_ptr<ImageDecoder> FindDecoder(Stream* stream);

// FindDecoder, then decode at that sample size.
DecodeStatus DecodeImage(Stream* stream, int sampleSize, DecodeMode mode, PixelAllocator* allocator,
                         ImageInfo* info);

// SVG documents larger than this, with more elements or nested deeper are
// refused before they are parsed.
constexpr size_t kMaxSvgBytes = 16u << 20;
constexpr size_t kMaxSvgElements = 200000;
constexpr size_t kMaxSvgDepth = 256;
// The longest side given to a drawing that has only a viewBox, when its
// box is larger (user units are not pixels).
constexpr double kMaxSvgViewBoxSide = 4096;

// Whether the bytes (the file's start) hold an SVG document: an XML prolog,
// comments or doctype at most, then an svg root element.
bool LooksLikeSvg(std::span<const uint8_t> head);
// The element count and nesting caps above, by a scan of the tags.
bool SvgWithinLimits(std::span<const uint8_t> data);
// The document with each character that a text or tspan's x or y list
// places (a value per character) in a tspan of its own at that place, as
// the drawing library takes only a list's first value; false (out left
// alone) when nothing is placed so or the result would pass the caps.
bool SpreadSvgTextPositions(std::span<const uint8_t> data, std::string* out);
// An SVG drawing at its intrinsic size (CSS pixels at 96 dpi, the viewBox
// when it names no size) times scale, read whole from the stream.
// The drawing library is loaded at the first drawing; without it every
// drawing fails with kInvalidData.
DecodeStatus DecodeSvg(Stream* stream, double scale, DecodeMode mode, PixelAllocator* allocator,
                       ImageInfo* info);
// Premultiplied 32-bit pixels a drawing is drawn over in place: the drawing
// fitted into the view (in those pixels), nothing outside the clip touched.
struct SvgTarget {
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  size_t rowBytes = 0;
  int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;
  double viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
};
// The drawing read whole from the stream drawn over the target's pixels,
// with no picture of it made first; the caps and errors of DecodeSvg.
DecodeStatus DrawSvgOnto(Stream* stream, const SvgTarget& target);
// SVG drawings and TIFF images go through the library of this file name
// instead (loaded once and kept); null restores the usual one.
void SetSvgLibraryForTesting(const char* library);
void SetTiffLibraryForTesting(const char* library);

// Rows of 4-byte CMYK pixels as libjpeg delivers Adobe files (255 = no ink)
// into opaque 32-bit pixels; srcStep is the byte distance between pixels.
void CmykRowToArgb(uint32_t* dst, const uint8_t* src, int count, int srcStep);

// The sampled length of a side of `full` pixels: every n-th pixel, at least 1.
inline int SampledSize(int full, int n) {
  const int s = full / (n < 1 ? 1 : n);
  return s < 1 ? 1 : s;
}

}  // namespace imagecodecs
