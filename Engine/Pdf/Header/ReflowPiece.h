// What reflow takes from one PDF page: an ordered, singly linked list of
// pieces (decoded text runs, display-list images, or line images cut out of
// the page's rendering), positioned by (page number, piece index, character
// index).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Pdf/Header/PDFTextPiece.h"
#include "Engine/Pdf/Header/SLMatrix.h"

class SLFont;

enum ReflowPieceKind : int32_t {
  REFLOW_PLACEHOLDER = 0,  // keeps the numbering, holds nothing
  REFLOW_TEXT = 1,
  REFLOW_IMAGE = 3,
};

enum ReflowImageKind : int32_t {
  REFLOW_IMAGE_LINE = 1,   // a small line image, drawn inline
  REFLOW_IMAGE_BLOCK = 2,  // a block image
};

// A decoded text run with what drawing needs of its font besides the run.
struct ReflowText {
  PDFTextPieceList run;
  std::u32string family;    // the system family drawn for a font not embedded
  std::u32string fontFile;  // its file
  bool embedded = false;
  // The PDF font's code-to-glyph map (borrowed from the document).
  SLFont* font = nullptr;
  // Passed through to the glyph renderer for embedded glyphs.
  void* faceHandle = nullptr;
  int32_t faceKey = 0;
  double fontSize = 0;  // the PDF font size
};

struct ReflowImage {
  int32_t shared = 0;
  QV_BOX box;  // page units, y upwards (y0 top > y1 bottom)
  // A bitmap header (40 bytes and a palette) and its bottom-up rows.
  uint8_t* header = nullptr;
  uint8_t* pixels = nullptr;
  double transform[6] = {};
  QV_BOX sourceBox;
  void* sharedBuffers[2] = {};
  int32_t reserved[2] = {};
};

struct ReflowPiece {
  int32_t kind = REFLOW_PLACEHOLDER;
  int32_t subKind = 0;
  uint8_t synthetic = 0;
  // ReflowText for kind 1, ReflowImage for kind 3, null for kind 0.
  void* content = nullptr;
  int32_t pageNumber = 0;
  int32_t pieceIndex = 0;
  int32_t charIndex = 0;
  ReflowPiece* next = nullptr;
  uint8_t ownsPixels = 0;

  ReflowText* Text() const {
    return kind == REFLOW_TEXT ? static_cast<ReflowText*>(content) : nullptr;
  }
  ReflowImage* Image() const {
    return kind == REFLOW_IMAGE ? static_cast<ReflowImage*>(content) : nullptr;
  }
};

// Frees the list from `head` on: owned pixels, image records, text runs.
void FreeReflowPieceList(ReflowPiece* head);

// The caller's reflow request. Crop rectangles have y0 the top, above y1.
struct QVP_REARRANGE_PARSER_OPTION {
  QV_BOX pageBox;
  int32_t mode = 0;  // 1 crops in page units, 2 in fractions of the page
  QV_BOX crop;
  QV_BOX mirroredCrop;  // for pages of odd index; ignored when empty
  int32_t fontMode = 0;
  int64_t dpi = 96;
  double fontScale = 1.0;
  double lineGap = 1.0;
  double paraSpacing = 1.0;
  int32_t pieceFlags = 3;  // bit 0 text pieces, bit 1 image pieces
  bool positionsOnly = false;
};

// Empty unless x0 < x1 and y0 > y1.
inline bool ReflowBoxIsEmpty(const QV_BOX& b) { return !(b.x0 < b.x1 && b.y0 > b.y1); }
// Boxes with y0 the top: true when they share no point.
inline bool ReflowBoxesDisjoint(const QV_BOX& a, const QV_BOX& b) {
  return a.x1 < b.x0 || b.x1 < a.x0 || a.y0 < b.y1 || b.y0 < a.y1;
}
inline bool IntRectsDisjoint(const IntRect& a, const IntRect& b) {
  return a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0;
}

// The page-image analyser that image-segment reflow reads the skew, text
// regions, blocks, lines and segments of a rendered page through. It lives
// in a library above this one, which installs a factory; without one every
// page becomes a single whole-page image.
class IReflowPageAnalyzer {
 public:
  virtual ~IReflowPageAnalyzer() = default;
  // 0 on success; *regions is malloc'ed, freed by the caller with free().
  virtual int32_t Analyze(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                          int32_t bitsPerPixel, float* angle, int32_t* regionCount,
                          IntRect** regions) = 0;
  // 0 with pointers into the analyser: per block the end of its lines, per
  // line the end of its segments (both counted from the first), segments in
  // analysis pixels, y downwards.
  virtual int32_t GetBlocks(int32_t* blockCount, const int32_t** blockLineEnds,
                            const int32_t** lineSegmentEnds, const IntRect** segments) = 0;
  // 0 when the segments look like lines of text.
  virtual int32_t BuildLineRects(int32_t blockCount, const int32_t* blockLineEnds,
                                 const int32_t* lineSegmentEnds, const IntRect* segments) = 0;
  // 32-bit source to a smaller grey image; true when filled.
  virtual bool ExtractGrayChannel(const uint8_t* source, int32_t width, int32_t height,
                                  uint8_t* grey, int32_t greyWidth, int32_t greyHeight) = 0;
};
using ReflowAnalyzerFactory = std::unique_ptr<IReflowPageAnalyzer> (*)();
// Installs the factory for the process (null removes it); the previous one.
ReflowAnalyzerFactory SetReflowAnalyzerFactory(ReflowAnalyzerFactory factory);
ReflowAnalyzerFactory GetReflowAnalyzerFactory();

// The most pixels of the page rendering image-segment reflow analyses:
// about 800,000 at the base zoom, times 1.8 on each side, with room for the
// rounding of the zoom to a tenth.
inline constexpr int64_t kMaxReflowRenderPixels = 2'600'000;
