// The display-list object of a PDF image (image XObject, inline image,
// /SMask image): its stream turned on demand into a device-independent
// bitmap (SLDib.h) at the size the page needs, with an optional mask bitmap,
// and the row reader that unpacks samples while decoding.
#pragma once

#include <cstdint>
#include <memory>

#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/SLDib.h"

class ICommonStream;
class OLDict;
class OLObject;
class OLStream;
class SLColorSpace;
class SLResources;
class SLImageSamples;
class SLTilingPattern;

// Unpacks one row of samples (one byte each) from a decoded image stream.
// 16-bit samples keep their high byte.
class QVPImageStream {
 public:
  QVPImageStream(ICommonStream* source, int32_t width, int32_t components, int32_t bits);
  virtual ~QVPImageStream();
  QVPImageStream(const QVPImageStream&) = delete;
  QVPImageStream& operator=(const QVPImageStream&) = delete;

  // Samples of the next row (fewer at the end of the data; 0 past it).
  int32_t ReadRow();
  const uint8_t* Row() const { return row_.get(); }
  int32_t GetSamplesPerRow() const { return samplesPerRow_; }
  bool IsValid() const { return row_ != nullptr; }

 private:
  ICommonStream* source_;
  int32_t width_;
  int32_t components_;
  int32_t bits_;
  int32_t samplesPerRow_ = 0;
  std::unique_ptr<uint8_t[]> row_;
  std::unique_ptr<uint8_t[]> packed_;
  int64_t packedBytes_ = 0;
};

enum SLImageMaskKind : int32_t {
  SL_MASK_NONE = 0,
  SL_MASK_IMAGEMASK = 1,
  SL_MASK_SOFT = 2,
  SL_MASK_COLORKEY = 3,
  SL_MASK_STENCIL = 4,
};

enum SLImageLoadMode : int32_t {
  SL_IMAGE_SIZE_ONLY = 1,
  SL_IMAGE_DECODE = 2,
};

class SLImage : public ISLGraphics {
 public:
  SLImage();
  ~SLImage() override;
  int32_t GetType() override { return SL_IMAGE; }

  // The stream, the reference through which an XObject was reached (or
  // null), whether the image is direct (inline, soft mask) and whether the
  // image destroys the stream with itself.
  void Init(OLStream* stream, OLObject* reference, bool direct, bool ownsStream);
  // Inline images: the dictionary, when the stream does not carry it, is
  // the image's and goes with it. Their decoded bitmap stays for the
  // page's lifetime, as their data cannot be read again.
  void AdoptDictionary(OLDict* dict) { ownedDict_ = dict; }
  // Mode 1 reads the size, mode 2 decodes at the reduced scale of the first
  // request (a wanted size below 1 means no limit).
  bool Load(int32_t mode, int32_t wantedWidth, int32_t wantedHeight);
  // Makes the 32-bit pixels from pending samples for a target size.
  void ConvertPending(double width, double height);
  void ConvertAtFullSize();
  double HasPendingSamples() const { return pending_ ? 1.0 : 0.0; }
  bool IsShared() const { return shared_; }
  void FreeDecoded() override;
  bool GetStreamId(int32_t* number, int32_t* generation) override;
  // Only the size: the drawing decodes at the size the page shows.
  bool LoadForDrawing() override { return Load(SL_IMAGE_SIZE_ONLY, -1, -1); }
  // A vertically flipped copy of the bitmap, owned by the image.
  bool GetUprightCopy(const uint8_t** header, const uint8_t** pixels);
  // True when a orders before b (decoded bitmaps compared bytewise).
  static bool Compare(SLImage* a, SLImage* b);

  // Drawing and geometry.
  void Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
            const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
            SLState* state) override;
  // Through a layer composited with the state's fill alpha.
  void DrawWithAlpha(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
                     const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
                     SLState* state) override;
  // Draw with the alpha a soft-masked image is combined at.
  void DrawAt(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
              const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation, SLState* state,
              double softMaskAlpha);
  // Sets the image matrix; true when the point lies strictly inside the box.
  bool HitTest(double x, double y, const SLMatrix* matrix) override;
  void GetBounds(QV_BOX* out, SLState* state) override;
  // With a matrix, stores it as the image matrix first; writes the device box.
  void GetDeviceBox(const SLMatrix* matrix, QV_BOX* out);
  void MapBox(const QV_BOX* in, QV_BOX* out, const SLMatrix* matrix) override;
  // The box under ctm, the bitmap and its palette, and the mask's; samples
  // still waiting are converted at full size first.
  bool FillImageInfo(SLImageInfo* info, const SLMatrix* ctm) override;
  // The mapped size of the box, y-up and rounded; its position is ignored.
  static void MapBounds(const QV_BOX* in, QV_BOX* out, const SLMatrix* matrix);
  const SLMatrix& GetDrawingMatrix() const { return drawingMatrix_; }
  const uint8_t* GetFillColor() const { return fillColor_; }
  // Device bitmaps made by the last drawing (their bytes, for tests of
  // what drawing allocates).
  int64_t GetLastDeviceBytes() const { return lastDeviceBytes_; }

  const uint8_t* GetBitmapHeader() const { return header_; }
  const uint8_t* GetBitmapPixels() const { return pixels_; }
  const uint8_t* GetMaskHeader() const { return maskHeader_; }
  const uint8_t* GetMaskPixels() const { return maskPixels_; }
  int32_t GetMaskKind() const { return maskKind_; }
  bool IsImageMask() const { return imageMask_; }
  bool IsInverted() const { return inverted_; }
  bool IsDecoded() const { return decoded_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetDecodedWidth() const { return decodedWidth_; }
  int32_t GetDecodedHeight() const { return decodedHeight_; }
  int32_t GetDecodedBits() const { return decodedBits_; }
  const uint8_t* GetKeyLow() const { return keyLow_; }
  const uint8_t* GetKeyHigh() const { return keyHigh_; }
  // How many times the stream's data was opened for decoding.
  int32_t GetDecodeCount() const { return decodeCount_; }

 private:
  void Render(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* f, SLState* state,
              double softMaskAlpha);
  // The visible window of the bitmap under f: a device bitmap and its origin.
  bool TransformToDevice(IQVOutputSystem* output, QvPaintContext ctx, const uint8_t* header,
                         const uint8_t* pixels, const SLMatrix* f, const QV_BOX* box,
                         uint8_t** outHeader, uint8_t** outPixels, double* x, double* y);
  void BitmapMatrix(const SLMatrix* f, QV_MATRIX* out) const;
  // An image mask filled with a tiling pattern: the pattern's cell repeated
  // over the mask's device box, transparent where the mask excludes.
  void DrawPatternMask(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* f,
                       const QV_BOX* box, const QV_POINT* quad, SLTilingPattern* pattern,
                       SLState* state);
  bool ReadSize(OLDict* dict, int32_t* width, int32_t* height);
  bool DecodeImage(ICommonStream* data);
  bool DecodeSamples(ICommonStream* data, OLDict* dict, int32_t bits, int32_t width,
                     int32_t height);
  bool DecodeStencil(ICommonStream* data, int32_t width, int32_t height, bool inverted);
  bool ReadMaskParams(OLDict* dict, int32_t* width, int32_t* height, bool* inverted);
  void FillIndexedPalette(uint8_t* palette, int32_t entries);
  bool ResampleSamples(int32_t width, int32_t height, std::unique_ptr<uint8_t[]>* out,
                       int64_t* rowBytes);
  static SLColorSpace* ResolveColorSpace(OLDict* dict, SLResources* scope);
  void FreeMask();
  // The samples (one byte per component) lie in every colour-key range.
  bool IsKeyed(const uint8_t* samples) const;

  bool direct_ = false;
  OLStream* stream_ = nullptr;
  bool ownsStream_ = false;
  OLObject* reference_ = nullptr;
  int32_t decodedWidth_ = 0;
  int32_t decodedHeight_ = 0;
  int32_t decodedBits_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  SLColorSpace* colorSpace_ = nullptr;  // owned (parsed for this image)
  bool decoded_ = false;
  SLMatrix imageMatrix_{1, 0, 0, -1, 0, 0};
  SLMatrix drawingMatrix_{1, 0, 0, -1, 0, 0};
  uint8_t* header_ = nullptr;
  uint8_t* pixels_ = nullptr;
  int64_t pixelsSize_ = 0;
  uint8_t* maskHeader_ = nullptr;
  uint8_t* maskPixels_ = nullptr;
  uint8_t* uprightHeader_ = nullptr;
  uint8_t* uprightPixels_ = nullptr;
  bool imageMask_ = false;
  int32_t maskKind_ = SL_MASK_NONE;
  bool inverted_ = false;
  // /Interpolate: enlarging smooths; without it pixels repeat.
  bool interpolate_ = false;
  // Past the pixel cap: decoded at the drawn size (wanted, when known).
  bool reduced_ = false;
  int32_t wantWidth_ = -1;
  int32_t wantHeight_ = -1;
  uint8_t keyLow_[4] = {};
  uint8_t keyHigh_[4] = {};
  int32_t keyRanges_[16] = {};
  int32_t keyComponents_ = 0;
  uint8_t fillColor_[4] = {};
  bool glyph_ = false;
  bool patternCell_ = false;
  QV_BOX deviceBox_{};
  std::unique_ptr<uint8_t[]> pendingSamples_;
  int64_t pendingSize_ = 0;
  bool pending_ = false;
  std::unique_ptr<SLImageSamples> table_;
  uint8_t* sourceHeader_ = nullptr;
  bool shared_ = false;
  SLImage* softMask_ = nullptr;
  OLDict* ownedDict_ = nullptr;
  OLDict* Dict();
  bool softMaskRole_ = false;
  bool scopeRead_ =
      false;  // the colour space was taken from the scope  // this is another image's /SMask
  int32_t decodeCount_ = 0;
  int64_t lastDeviceBytes_ = 0;
  int32_t components_ = 0;
  int32_t sampleBits_ = 0;
};
