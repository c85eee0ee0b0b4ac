// The PDF graphics state of the renderer. Every display-list entry owns a
// copy of the state in force when it was made; the parent chain of the
// current state is the q stack.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Pdf/Header/SLMatrix.h"

class ISLGraphics;
class SLColorSpace;
class PDFFunction;
class IQVOutputImage;

// Objects a state shares by counted reference besides display-list objects
// (the fonts derive from it).
class ISLShared {
 public:
  virtual ~ISLShared() = default;
  virtual int32_t Retain() = 0;
  // Deletes itself when the count reaches 0; answers the new count.
  virtual int32_t Release() = 0;
};

enum SLClipKind : int32_t {
  SL_CLIP_NONZERO = 7,
  SL_CLIP_EVENODD = 8,
};

struct SLClipNode {
  double values[6] = {};  // always zero: the geometry travels as the clip path entry
  int32_t kind = SL_CLIP_NONZERO;
  SLClipNode* next = nullptr;
};

// The clipping operations in force, shared by a state and the states pushed
// from it; q marks the tail, Q cuts back to the mark.
class SLClipList {
 public:
  SLClipList() = default;
  SLClipList(const SLClipList&) = delete;
  SLClipList& operator=(const SLClipList&) = delete;
  ~SLClipList();

  // Appends a copy of every node of the chain.
  void Append(const SLClipNode* first);
  void Mark();
  // Drops the nodes after the last mark and pops it; nothing without marks.
  void RestoreMark();
  int32_t Retain() { return ++refCount_; }
  int32_t Release();

  int32_t GetCount() const;
  const SLClipNode* GetHead() const { return head_; }
  int32_t GetRefCount() const { return refCount_; }

 private:
  int32_t refCount_ = 0;
  std::vector<std::pair<ISLGraphics*, void*>> objects_;
  std::vector<SLClipNode*> marks_;
  SLClipNode* head_ = nullptr;
  SLClipNode* tail_ = nullptr;
};

// An ExtGState soft mask: the mask image made when its group is painted,
// the backdrop and the transfer function.
class SLSoftMask {
 public:
  SLSoftMask() = default;
  SLSoftMask(const SLSoftMask&) = delete;
  SLSoftMask& operator=(const SLSoftMask&) = delete;
  ~SLSoftMask();
  int32_t Retain() { return ++refCount; }
  int32_t Release();
  // Takes the image (deleting the previous one) with its device box.
  void SetImage(IQVOutputImage* image, const QV_BOX& box);
  // Takes the function; destroy deletes it.
  void SetTransfer(PDFFunction* function, void (*destroy)(PDFFunction*));

  int32_t refCount = 0;
  IQVOutputImage* image = nullptr;
  QV_BOX box;
  double backdrop[3] = {};
  PDFFunction* transfer = nullptr;

 private:
  void (*destroyTransfer_)(PDFFunction*) = nullptr;
};

// Change-mask bits.
enum : uint32_t {
  SL_CHANGE_FILL_SPACE = 0x1,
  SL_CHANGE_STROKE_SPACE = 0x2,
  SL_CHANGE_FILL_COLOR = 0x4,
  SL_CHANGE_STROKE_COLOR = 0x8,
  SL_CHANGE_FILL_PATTERN = 0x10,
  SL_CHANGE_STROKE_PATTERN = 0x20,
  SL_CHANGE_DASH = 0xE00,
  SL_CHANGE_FLATNESS = 0x1000,
  SL_CHANGE_LINE_JOIN = 0x2000,
  SL_CHANGE_LINE_CAP = 0x4000,
  SL_CHANGE_MITER = 0x8000,
  SL_CHANGE_CLIP = 0x10000,
  SL_CHANGE_FONT = 0x40000,
  SL_CHANGE_TEXT = 0x7E0000,
};

inline constexpr int32_t kSLMaxColorComponents = 8;

class SLState {
 public:
  SLState();
  // A page's initial state: the CTM maps the page box's upper left corner to
  // the origin, turned by the rotation.
  SLState(int32_t rotation, const QV_BOX& pageBox);
  // Shares the clip list and counted objects, duplicates the dash array;
  // the copy has no parent.
  SLState(const SLState& other);
  explicit SLState(const SLState* other);
  SLState& operator=(const SLState&) = delete;
  virtual ~SLState();
  virtual int32_t Reserved2() { return 0; }

  // q: a copy whose parent is `current` (taken over) and whose change mask
  // is 0. Never null.
  static SLState* Push(SLState* current);
  // Q: deletes this state and answers its parent (or itself without one).
  SLState* Pop();
  void ResetTextState(bool resetText, bool textBits);
  void SetMatrix(double a, double b, double c, double d, double e, double f);
  SLMatrix* GetMatrix() { return &ctm; }
  SLMatrix* GetBaseMatrix() { return &baseMatrix; }
  void ResetMatrix() { ctm = baseMatrix; }
  // cm: the operand matrix applied before the CTM.
  void Concat(double a, double b, double c, double d, double e, double f);
  void AddClip(const SLClipNode* first);
  // Blend code 1-16 of the name, 0 for any other; null changes nothing.
  void SetBlendMode(const char* name);

  // Counted fields are replaced with these (the new one retained).
  void SetFillPattern(ISLGraphics* pattern);
  void SetStrokePattern(ISLGraphics* pattern);
  void SetFont(ISLShared* font);
  void SetSoftMask(SLSoftMask* mask);
  // Takes a copy of count lengths (none for count 0).
  void SetDash(const double* lengths, int32_t count, double phase);
  SLState* GetParent() { return parent; }
  SLClipList* GetClipList() { return clipList; }

  uint32_t changeMask = 0;
  SLMatrix ctm;
  SLMatrix baseMatrix;
  QV_BOX pageBox;
  int32_t rotation = 0;
  bool patternCell = false;
  bool glyphProcedure = false;
  SLColorSpace* fillSpace = nullptr;
  SLColorSpace* strokeSpace = nullptr;
  double fillColor[kSLMaxColorComponents] = {};
  double strokeColor[kSLMaxColorComponents] = {};
  ISLGraphics* fillPattern = nullptr;
  ISLGraphics* strokePattern = nullptr;
  double fillAlpha = 1.0;
  double strokeAlpha = 1.0;
  double lineWidth = 1.0;
  double* dashArray = nullptr;
  int32_t dashCount = 0;
  double dashPhase = 0;
  int32_t flatness = 0;
  int32_t lineJoin = 0;
  int32_t lineCap = 0;
  double miterLimit = 10.0;
  SLClipList* clipList = nullptr;
  QV_BOX drawnBox;
  double leading = 0;
  ISLShared* font = nullptr;
  double fontSize = 1.0;
  int32_t renderMode = 0;
  double charSpacing = 0;
  double wordSpacing = 0;
  bool textKnockout = false;
  bool alphaIsShape = false;
  int32_t blendMode = 0;
  SLSoftMask* softMask = nullptr;
  SLState* parent = nullptr;
  bool modified = true;
};
