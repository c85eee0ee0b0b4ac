// Display-list objects: the counted base of every object a content pass
// makes (text, path, image, form, tiling pattern, shading, save/restore
// record), its factory by type code, and the q/Q replay record.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Output/Header/QvOutputTypes.h"
#include "Engine/Pdf/Header/SLMatrix.h"

class IQVOutputSystem;
class SLResources;
class SLState;
class SLGraphicsList;
class SLDisplayList;
struct SLGraphicsEntry;
struct SLImageInfo;

// Forms, pattern cells, glyph procedures and appearances nest content passes
// (and the display list nests forms) at most this deep.
inline constexpr int32_t kMaxSubStreamDepth = 32;

enum SLGraphicsType : int32_t {
  SL_TEXT = 0,
  SL_PATH = 2,
  SL_IMAGE = 3,
  SL_FORM = 4,
  SL_TILING = 6,
  SL_SHADING = 7,
  SL_SPECIAL = 8,
};

class ISLGraphics {
 public:
  ISLGraphics() = default;
  ISLGraphics(const ISLGraphics&) = delete;
  ISLGraphics& operator=(const ISLGraphics&) = delete;
  virtual ~ISLGraphics();
  virtual int32_t GetType() = 0;
  virtual int32_t GetStatus() { return status_; }
  virtual void SetStatus(int32_t value) { status_ = value; }
  virtual void Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
                    const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
                    SLState* state);
  // What the page's painter calls: Draw, where the object does not apply
  // the fill alpha through a layer of its own (images do).
  virtual void DrawWithAlpha(IQVOutputSystem* output, QvPaintContext ctx,
                             const SLMatrix* pageMatrix, const QV_BOX* updateBox,
                             uint64_t renderFlags, double viewRotation, SLState* state) {
    Draw(output, ctx, pageMatrix, updateBox, renderFlags, viewRotation, state);
  }
  virtual bool HitTest(double x, double y, const SLMatrix* stateMatrix);
  virtual void GetBBox(QV_BOX* out);
  virtual void GetBounds(QV_BOX* out, SLState* state);
  virtual void SetResources(SLResources* resources) { resources_ = resources; }

  // What the display list asks of the objects that hold content of their own
  // or must be prepared before painting; the base answers "nothing".
  // Forms: builds the content list for a drawing state.
  virtual bool BuildList(SLDisplayList* list, SLState* state);
  // Forms: the list built for the state (else the first); Type 3 text: the
  // glyph list. Null when there is none.
  virtual SLGraphicsList* FindList(SLState* state);
  // Images and forms: the y-up box of their bounds mapped through a matrix.
  virtual void MapBox(const QV_BOX* in, QV_BOX* out, const SLMatrix* matrix);
  virtual bool IsSoftMaskForm() { return false; }
  // Images: readies the image ahead of painting; false when it cannot be drawn.
  virtual bool LoadForDrawing() { return false; }
  // Paths: the paint code (0 none yet, 9 clip only) and the clip rule (1
  // nonzero, 2 even-odd).
  virtual int32_t GetPaintCode() { return 0; }
  virtual void SetPaintCode(int32_t /*code*/) {}
  virtual void SetClipRule(int32_t /*rule*/) {}
  // Images: fills the box, bitmaps and mask of an image record.
  virtual bool FillImageInfo(SLImageInfo* /*info*/, const SLMatrix* /*ctm*/) { return false; }
  // Images: frees the decoded pixels (shared buffers stay); the next
  // drawing decodes again.
  virtual void FreeDecoded() {}
  // Images and forms: the number and generation of the stream object behind
  // them; false for objects without one.
  virtual bool GetStreamId(int32_t* /*number*/, int32_t* /*generation*/) { return false; }

  // A new empty object of the code's class with count 0 (the caller
  // retains); null for a code no class answers.
  static ISLGraphics* Create(int32_t type);
  static int32_t Retain(ISLGraphics* object);
  // Deletes the object when the count reaches 0; answers the new count.
  static int32_t Release(ISLGraphics* object);
  // Deletes at once, whatever the count.
  static void Destroy(ISLGraphics* object);

  int32_t GetRefCount() const { return refCount_; }
  SLResources* GetResources() { return resources_; }

 protected:
  SLResources* resources_ = nullptr;
  SLResources* ownedResources_ = nullptr;
  int32_t refCount_ = 0;
  int32_t status_ = 0;
};

// Records a pass's accepted q and Q operators and replays them, one per
// drawing, as save and restore calls on the output system.
class SLSpecialOP : public ISLGraphics {
 public:
  int32_t GetType() override { return SL_SPECIAL; }
  void Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
            const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
            SLState* state) override;

  void AddSave();
  // False (nothing recorded) when there are as many restores as saves.
  bool AddRestore();
  // The cursor then returns to the start after the last operation, so every
  // painting of the list replays from the first.
  void SetFinished() { finished_ = true; }

  int64_t GetOperationCount() const { return operationCount_; }
  int64_t GetCursor() const { return cursor_; }
  bool IsFinished() const { return finished_; }

 private:
  std::vector<bool> bits_;
  std::vector<int64_t> tokens_;
  bool finished_ = false;
  int64_t operationCount_ = 0;
  int64_t cursor_ = 0;
  int32_t restoreCount_ = 0;
  int32_t saveCount_ = 0;
};
