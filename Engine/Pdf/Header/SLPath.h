// Path display-list objects (segments in user space, the painting operator
// and clip rule that ended them) and the functions that paint output paths
// with the graphics state's colours, alpha, pens and patterns.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Pdf/Header/ISLGraphics.h"

class IQVOutputBrush;
class IQVOutputPath;
class IQVOutputPen;

enum SLSegmentKind : int32_t {
  SL_SEG_MOVE = 0,
  SL_SEG_LINE = 1,
  SL_SEG_CURVE = 2,
  SL_SEG_CURVE_V = 3,
  SL_SEG_CURVE_Y = 4,
  SL_SEG_RECT = 5,
  SL_SEG_CLOSE = 6,
};

// Dash arrays longer than this, or with a negative or non-finite length,
// stroke solid.
inline constexpr int32_t kMaxDashes = 32;
// Segment records one path holds at most; later segments are dropped.
inline constexpr size_t kMaxPathRecords = 1 << 24;

struct SLSegmentRecord {
  int32_t kind;
  double value;
};

class SLPath : public ISLGraphics {
 public:
  int32_t GetType() override { return SL_PATH; }
  void Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
            const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
            SLState* state) override;
  // Least x, least y, greatest x, greatest y; -1 while unset.
  void GetBounds(QV_BOX* out, SLState* state) override;
  int32_t GetPaintCode() override { return paintCode_; }
  void SetPaintCode(int32_t code) override { paintCode_ = code; }
  void SetClipRule(int32_t rule) override { clipRule_ = rule; }

  void AddSegment(int32_t kind, double a = 0, double b = 0, double c = 0, double d = 0,
                  double e = 0, double f = 0);
  int32_t GetClipRule() const { return clipRule_; }
  const std::vector<SLSegmentRecord>& GetSegments() const { return segments_; }
  const int32_t* GetIntBounds() const { return bounds_; }
  // The segments replayed into a new output path under the device matrix
  // (closing the last contour when asked); null when the output system
  // makes none.
  IQVOutputPath* BuildOutputPath(IQVOutputSystem* output, const SLMatrix* device,
                                 bool closeLast = false);

 private:
  void Replay(IQVOutputSystem* output, IQVOutputPath* path, const SLMatrix* device,
              bool closeLast) const;
  void Widen(double x, double y);
  void Push(int32_t kind, double value);

  std::vector<SLSegmentRecord> segments_;
  int32_t paintCode_ = 0;
  int32_t clipRule_ = 0;
  int32_t bounds_[4] = {-1, -1, -1, -1};
};

// While one lives, the paths this thread draws on `output` reuse one output
// path, solid brush and pen, kept with their room, instead of making and
// freeing them for every painting operator of a page of many small paths.
// Made around a draw loop; it ends before the output system does.
class SLPathDrawScratch {
 public:
  explicit SLPathDrawScratch(IQVOutputSystem* output);
  ~SLPathDrawScratch();
  SLPathDrawScratch(const SLPathDrawScratch&) = delete;
  SLPathDrawScratch& operator=(const SLPathDrawScratch&) = delete;

  // The scratch serving output on this thread, or null (none alive, one for
  // another output, or already in use further up the stack).
  static SLPathDrawScratch* For(IQVOutputSystem* output);

  IQVOutputSystem* output;
  IQVOutputPath* path = nullptr;
  IQVOutputBrush* brush = nullptr;
  IQVOutputPen* pen = nullptr;
  bool busy = false;

 private:
  SLPathDrawScratch* outer_;
};

// Anti-alias quality (4) asked for by bit 34 of the render flags.
int32_t SLAntiAliasOf(uint64_t renderFlags);
// The state's colour as ARGB; without a colour space the first component
// is a grey level.
uint32_t SLFillARGB(const SLState* state);
uint32_t SLStrokeARGB(const SLState* state);

void FillPathWithColor(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputPath* path,
                       int32_t fillRule, int32_t antiAlias, SLState* state);
void FillPathWithPattern(IQVOutputSystem* output, QvPaintContext ctx, const QV_BOX* updateBox,
                         IQVOutputPath* path, int32_t fillRule, const SLMatrix* pageMatrix,
                         uint64_t renderFlags, double viewRotation, SLState* state);
void FillPathWithTiling(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputPath* path,
                        int32_t fillRule, uint64_t renderFlags, SLState* state);
void FillPathWithShading(IQVOutputSystem* output, QvPaintContext ctx, const QV_BOX* updateBox,
                         IQVOutputPath* path, int32_t fillRule, const SLMatrix* pageMatrix,
                         uint64_t renderFlags, double viewRotation, SLState* state);
void StrokePathWithColor(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputPath* path,
                         const SLMatrix* device, int32_t antiAlias, SLState* state);
void StrokePathWithPattern(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputPath* path,
                           const SLMatrix* device, int32_t antiAlias, SLState* state);
void StrokePathWithShading(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputPath* path,
                           const SLMatrix* pageMatrix, const SLMatrix* device, SLState* state);
void StrokePathWithTiling(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputPath* path,
                          const SLMatrix* device, SLState* state);
void ConfigurePen(IQVOutputSystem* output, IQVOutputPen* pen, SLState* state,
                  const SLMatrix* device);
