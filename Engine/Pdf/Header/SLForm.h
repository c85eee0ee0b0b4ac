// Form XObjects and tiling patterns as display-list objects: a form builds
// its own content list per drawing state and brackets that content when
// painted (a clip, or an offscreen layer composited afterwards); a tiling
// pattern builds its cell once and renders it into the image that pattern
// fills repeat.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/SLPattern.h"

class IQVOutputImage;
class OLObject;
class OLStream;
class SLSoftMask;
class PDFTextDistiller;
class ContentTextStream;

// Tiles one pattern fill draws at most on the tile-by-tile path; past it
// the fill paints nothing (a tiny step would otherwise loop for ever).
inline constexpr int64_t kMaxTiles = 65536;
// Side of a form layer or pattern cell image in pixels at most.
inline constexpr int32_t kMaxLayerSide = 16384;

class OLDict;
class SLResourceCache;

// The resource dictionaries of the scope an object was named in and of the
// scopes around it, made into scopes of the object's own: the pass that
// named it may end, and free its scopes, before the object reads its
// content.
class SLScopeChain {
 public:
  SLScopeChain() = default;
  SLScopeChain(const SLScopeChain&) = delete;
  SLScopeChain& operator=(const SLScopeChain&) = delete;
  ~SLScopeChain();
  void Capture(SLResources* scope);
  // The innermost scope, made on first use; null when nothing was captured.
  SLResources* Scope();
  SLResourceCache* Cache() const { return cache_; }

 private:
  std::vector<OLDict*> dicts_;  // innermost first
  std::vector<const void*> owners_;
  std::vector<int32_t> noImages_;
  SLResourceCache* cache_ = nullptr;
  std::vector<SLResources*> scopes_;  // outermost first
  bool captured_ = false;
};

enum SLSoftMaskKind : int32_t {
  SL_MASK_LUMINOSITY = 0,
  SL_MASK_ALPHA = 1,
};

// Composites a layer painted at (x, y) through a soft mask: the layer's
// pixels scaled by the mask's coverage (its backdrop outside its group),
// drawn with the blend mode and alpha. False when nothing could be drawn.
bool SLCompositeThroughSoftMask(IQVOutputSystem* output, QvPaintContext ctx,
                                IQVOutputImage* layer, double x, double y, SLSoftMask* mask,
                                int32_t blendMode, double alpha);

// Whether an entry is painted through its state's soft mask by the page's
// painter: every painting object under a mask, except forms (which bracket
// their own content) and what only clips.
bool SLPaintsThroughSoftMask(ISLGraphics* object, SLState* state);
// Paints the object into a layer over the device box (cut to the mask's
// group where the mask is clear outside it) and composites it through the
// state's soft mask.
void SLDrawThroughSoftMask(ISLGraphics* object, IQVOutputSystem* output, QvPaintContext ctx,
                           const SLMatrix* pageMatrix, const QV_BOX* updateBox,
                           uint64_t renderFlags, double viewRotation, SLState* state);

class SLForm : public ISLGraphics {
 public:
  SLForm() = default;
  ~SLForm() override;
  int32_t GetType() override { return SL_FORM; }

  // The form's stream (borrowed) and its indirect reference or null.
  void Init(OLStream* stream, OLObject* reference);
  // Reads /BBox, /Matrix, /Resources and the watermark key; false for a
  // stream without dictionary or a /BBox that is not four elements.
  bool Load(int32_t mode);
  bool BuildList(SLDisplayList* list, SLState* state) override;
  // Mode 2 builds again even when a list for the state exists.
  bool BuildList(SLDisplayList* list, void* unused, SLState* state, int32_t mode,
                 PDFTextDistiller* distiller, ContentTextStream* textStream);
  SLGraphicsList* FindList(SLState* state) override;
  // The first call opens the form (clip or layer), the second closes it.
  void Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
            const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
            SLState* state) override;
  void GetBounds(QV_BOX* out, SLState* state) override;
  bool IsSoftMaskForm() override { return softMaskGroup_; }
  void SetResources(SLResources* resources) override;
  bool GetStreamId(int32_t* number, int32_t* generation) override;

  // Makes the form the group of a soft mask (retained); a backdrop fills
  // the layer opaque before the group paints.
  void SetSoftMask(SLSoftMask* mask, int32_t kind, bool hasBackdrop);
  // True when the state paints the form through a layer.
  bool UsesLayer(const SLState* state) const;

  const SLMatrix& GetMatrix() const { return matrix_; }
  const QV_BOX& GetBox() const { return box_; }
  const double* GetDeviceBox() const { return deviceBox_; }
  bool IsWatermark() const { return watermark_; }
  int32_t GetPaintState() const { return paintState_; }
  OLStream* GetStream() { return stream_; }
  OLObject* GetFormResources() { return formResources_; }

 private:
  void Open(IQVOutputSystem* output, QvPaintContext ctx, const QV_BOX* updateBox);
  void Close(IQVOutputSystem* output, QvPaintContext ctx, SLState* state);

  SLScopeChain scopes_;
  std::map<SLState*, SLGraphicsList*> lists_;
  // Insertion order of the lists: FindList's fallback is the first built.
  std::vector<SLGraphicsList*> order_;
  std::vector<SLResources*> ownedScopes_;
  OLStream* stream_ = nullptr;
  OLObject* reference_ = nullptr;
  OLObject* formResources_ = nullptr;
  SLMatrix matrix_;
  QV_BOX box_;
  double deviceBox_[4] = {};
  bool watermark_ = false;
  int32_t paintState_ = 0;
  IQVOutputImage* layer_ = nullptr;
  SLSoftMask* softMask_ = nullptr;
  int64_t savedCount_ = 0;
  double layerOrigin_[2] = {};
  bool softMaskGroup_ = false;
  int32_t maskKind_ = SL_MASK_LUMINOSITY;
  bool hasBackdrop_ = false;
  // Opened without a layer (the push failed or nothing is visible): the
  // content is clipped away.
  bool suppressed_ = false;
};

class SLTilingPattern : public SLPattern {
 public:
  SLTilingPattern() = default;
  ~SLTilingPattern() override;
  int32_t GetType() override { return SL_TILING; }

  // The pattern's stream (borrowed).
  void Init(OLStream* stream);
  // False unless a stream whose /PatternType is the integer 1.
  bool Load();
  // Runs the pattern's content into the list for the cell state.
  bool BuildCell(SLGraphicsList* list, SLState* state);
  // Renders the cell image (or, for a cell larger than the area painted,
  // the tiles over that area).
  void Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
            const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
            SLState* state) override;
  // x0, y0, x1, y1 as /BBox gives them.
  void GetBBox(QV_BOX* out) override;
  void SetResources(SLResources* resources) override;

  // The list takes over the cell (the pattern deletes it).
  void SetCellList(SLGraphicsList* list);
  SLGraphicsList* GetCellList() { return cellList_; }
  IQVOutputImage* GetCellImage() { return cellImage_; }
  const SLMatrix& GetCellMatrix() const { return cellMatrix_; }
  int32_t GetPaintType() const { return paintType_; }
  int32_t GetTilingType() const { return tilingType_; }
  double GetXStep() const { return xStep_; }
  double GetYStep() const { return yStep_; }
  const SLMatrix& GetPatternMatrix() const { return matrix_; }

 private:
  void DrawTiles(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix& p,
                 const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation);
  void ReleaseCellImage();

  SLScopeChain scopes_;
  OLStream* stream_ = nullptr;
  int32_t patternType_ = 0;
  int32_t paintType_ = 1;
  int32_t tilingType_ = 1;
  double box_[4] = {0, 0, 1, 1};
  double xStep_ = 1;
  double yStep_ = 1;
  SLMatrix matrix_;
  OLObject* patternResources_ = nullptr;
  IQVOutputImage* cellImage_ = nullptr;
  SLMatrix cellMatrix_;
  SLGraphicsList* cellList_ = nullptr;
  std::vector<SLResources*> ownedScopes_;
};
