// Shadings: smooth colour fills painted by the sh operator or as a pattern
// fill. Function-based (1), axial (2), radial (3) and mesh (4 to 7)
// shadings; built once from the shading dictionary, immutable after.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Pdf/Header/SLPattern.h"

class ICommonStream;
class IQVOutputImage;
class OLDict;
class OLObject;
class PDFFunction;
class SLColorSpace;

// Colour functions one shading holds.
inline constexpr int32_t kMaxShadingFunctions = 8;
// Pixels of one offscreen shading image (function-based and mesh types).
inline constexpr int64_t kMaxShadingImagePixels = int64_t{1} << 25;
// Vertices one mesh keeps; reading stops there.
inline constexpr int32_t kMaxMeshVertices = 1 << 18;

class SLShadingPattern : public SLPattern {
 public:
  // An empty shading that paints nothing.
  SLShadingPattern() = default;
  ~SLShadingPattern() override;
  int32_t GetType() override { return SL_SHADING; }

  // A new shading with one reference, or null. object is a shading
  // dictionary or stream; data is the decoded stream for mesh shadings
  // (null elsewhere).
  static SLShadingPattern* Parse(OLObject* object, ICommonStream* data);
  // A resource entry of the Shading (4) or Pattern (3) category as a shading
  // with one reference; null for anything else (tiling patterns included).
  static SLShadingPattern* FromResource(int32_t category, OLObject* object);
  // A shading pattern's /Matrix: the shading is then placed by it over the
  // base matrix of the state it fills for, not by the current matrix.
  void SetPatternMatrix(const SLMatrix& matrix);

  int32_t GetShadingType() const { return shadingType_; }
  bool HasBBox() const { return hasBBox_; }
  const double* GetBBoxValues() const { return bbox_; }
  bool HasBackground() const { return hasBackground_; }
  // The /Background colour with the alpha, for filling the area a pattern
  // of this shading paints (sh paints none); false without one.
  bool GetBackgroundColor(double alpha, uint32_t* argb) const;

 protected:
  // The shading-to-device matrix for a drawing: D of every Draw.
  void DeviceMatrix(const SLMatrix* pageMatrix, const SLState* state, SLMatrix* out) const;
  // Saves and clips to /BBox when there is one (types 1-3); true when saved.
  bool BeginBBoxClip(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* device) const;
  // Runs the functions on the inputs; outputs missing stay 0.
  void Evaluate(const double* in, double* out) const;
  // The outputs as one RGB pixel (bytes blue, green, red, alpha).
  void PackOutputs(const double* outputs, uint8_t* pixel) const;
  // Brush colour for the outputs, with the state's fill alpha.
  uint32_t BrushColor(const double* outputs, double alpha) const;
  // Reads /Function (one or an array); false on a failure or over eight.
  bool ReadFunctions(OLObject* entry, bool required);

  int32_t shadingType_ = 0;
  SLColorSpace* colorSpace_ = nullptr;
  double background_[8] = {};
  bool hasBackground_ = false;
  double bbox_[4] = {};
  bool hasBBox_ = false;
  SLMatrix patternMatrix_;
  bool isPattern_ = false;
  PDFFunction* functions_[kMaxShadingFunctions] = {};
  int32_t functionCount_ = 0;
};

class SLFuncBasedShadingPattern : public SLShadingPattern {
 public:
  static SLFuncBasedShadingPattern* Parse(OLDict* dict);
  void Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
            const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
            SLState* state) override;

 private:
  double x0_ = 0, y0_ = 0, x1_ = 1, y1_ = 1;
  SLMatrix matrix_;
};

class SLAxialShadingPattern : public SLShadingPattern {
 public:
  static SLAxialShadingPattern* Parse(OLDict* dict);
  void Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
            const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
            SLState* state) override;

 private:
  // Function outputs at axis parameter t.
  void OutputsAt(double t, double* out) const;
  double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
  double t0_ = 0, t1_ = 1;
  bool extendStart_ = false, extendEnd_ = false;
};

class SLRadialShadingPattern : public SLShadingPattern {
 public:
  static SLRadialShadingPattern* Parse(OLDict* dict);
  void Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
            const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
            SLState* state) override;
  // The circle parameters drawn from and to, for a clip diagonal of length L.
  void Limits(double length, double* sMin, double* sMax) const;

 private:
  void OutputsAt(double s, double* out) const;
  double x0_ = 0, y0_ = 0, r0_ = 0, x1_ = 0, y1_ = 0, r1_ = 0;
  double t0_ = 0, t1_ = 1;
  bool extendStart_ = false, extendEnd_ = false;
};

class SLMeshBits;
class SLMeshDecoder;

// The mesh shadings: free-form (4) and lattice-form (5) triangle meshes and
// Coons (6) and tensor-product (7) patch meshes, all kept as triangles
// whose corners carry RGB (patches cut into cells of two triangles).
class SLFreeFormTriangleMeshesShadingPattern : public SLShadingPattern {
 public:
  ~SLFreeFormTriangleMeshesShadingPattern() override = default;
  // colorSpace is the shading's own space (borrowed: converts the vertices).
  static SLFreeFormTriangleMeshesShadingPattern* Parse(OLDict* dict, ICommonStream* data,
                                                       const SLColorSpace* colorSpace);
  // The same for any mesh type (4 to 7).
  static SLFreeFormTriangleMeshesShadingPattern* Parse(OLDict* dict, ICommonStream* data,
                                                       const SLColorSpace* colorSpace,
                                                       int32_t type);
  void Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
            const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
            SLState* state) override;

  // Whether the centre of pixel (px, py) lies in the triangle (edges
  // closed at the top and left, open at the bottom and right).
  static bool IsInside(const double* ax, const double* ay, int64_t px, int64_t py);
  // The pixels [first, end) of the row whose centre line lies at yc.
  static bool RowSpan(const double* xs, const double* ys, double yc, int64_t* first,
                      int64_t* end);
  // Six doubles a vertex: flag, x, y, red, green, blue.
  const std::vector<double>& GetVertices() const { return vertices_; }

 private:
  // Device triangles: x, y, r, g, b per corner; fills the pixels of the
  // image whose top-left lies at (left, top) in device space.
  static void FillTriangle(IQVOutputImage* image, int64_t left, int64_t top, int64_t width,
                           int64_t height, const double* corners);
  void DrawTriangles(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix& device,
                     SLState* state);
  void AddVertex(int32_t flag, double x, double y, const double* values,
                 const SLColorSpace* colorSpace);
  void ReadFreeForm(SLMeshBits* reader, const SLMeshDecoder& decoder, int32_t bf,
                    const SLColorSpace* colorSpace);
  void ReadLattice(SLMeshBits* reader, const SLMeshDecoder& decoder, int32_t perRow,
                   const SLColorSpace* colorSpace);
  void ReadPatches(SLMeshBits* reader, const SLMeshDecoder& decoder, int32_t bf, bool tensor,
                   const SLColorSpace* colorSpace);
  std::vector<double> vertices_;
};
