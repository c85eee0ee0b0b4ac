#include "Engine/Pdf/Header/SLState.h"

#include <cstring>

#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Engine/Pdf/Header/ISLGraphics.h"

// --- SLClipList ---

SLClipList::~SLClipList() {
  for (auto& pair : objects_) {
    if (pair.first != nullptr) ISLGraphics::Release(pair.first);
  }
  SLClipNode* node = head_;
  while (node != nullptr) {
    SLClipNode* next = node->next;
    delete node;
    node = next;
  }
}

void SLClipList::Append(const SLClipNode* first) {
  for (const SLClipNode* node = first; node != nullptr; node = node->next) {
    auto* copy = new SLClipNode(*node);
    copy->next = nullptr;
    if (tail_ == nullptr) {
      head_ = copy;
    } else {
      tail_->next = copy;
    }
    tail_ = copy;
  }
}

void SLClipList::Mark() { marks_.push_back(tail_); }

void SLClipList::RestoreMark() {
  if (marks_.empty()) return;
  SLClipNode* mark = marks_.back();
  marks_.pop_back();
  SLClipNode* node = mark == nullptr ? head_ : mark->next;
  while (node != nullptr) {
    SLClipNode* next = node->next;
    delete node;
    node = next;
  }
  if (mark == nullptr) {
    head_ = nullptr;
  } else {
    mark->next = nullptr;
  }
  tail_ = mark;
}

int32_t SLClipList::Release() {
  const int32_t count = --refCount_;
  if (count <= 0) {
    delete this;
    return 0;
  }
  return count;
}

int32_t SLClipList::GetCount() const {
  int32_t n = 0;
  for (const SLClipNode* node = head_; node != nullptr; node = node->next) ++n;
  return n;
}

// --- SLSoftMask ---

SLSoftMask::~SLSoftMask() {
  delete image;
  if (transfer != nullptr && destroyTransfer_ != nullptr) destroyTransfer_(transfer);
}

int32_t SLSoftMask::Release() {
  const int32_t count = --refCount;
  if (count <= 0) {
    delete this;
    return 0;
  }
  return count;
}

void SLSoftMask::SetImage(IQVOutputImage* newImage, const QV_BOX& newBox) {
  if (image != newImage) delete image;
  image = newImage;
  box = newBox;
}

void SLSoftMask::SetTransfer(PDFFunction* function, void (*destroy)(PDFFunction*)) {
  if (transfer != nullptr && transfer != function && destroyTransfer_ != nullptr) {
    destroyTransfer_(transfer);
  }
  transfer = function;
  destroyTransfer_ = destroy;
}

// --- SLState ---

SLState::SLState() = default;

SLState::SLState(int32_t pageRotation, const QV_BOX& box) {
  // A negative remainder (/Rotate -90) names the same turn as its positive
  // counterpart.
  rotation = pageRotation % 360;
  if (rotation < 0) rotation += 360;
  pageBox = box;
  switch (rotation) {
    case 90: ctm = SLMatrix{0, -1, 1, 0, -box.x0, box.y0}; break;
    case 180: ctm = SLMatrix{-1, 0, 0, -1, box.x1, box.y0}; break;
    case 270: ctm = SLMatrix{0, 1, -1, 0, box.x1, -box.y1}; break;
    default: ctm = SLMatrix{1, 0, 0, 1, -box.x0, -box.y1}; break;
  }
  baseMatrix = ctm;
  modified = true;
}

SLState::SLState(const SLState* other) {
  if (other == nullptr) return;
  changeMask = other->changeMask;
  ctm = other->ctm;
  baseMatrix = other->baseMatrix;
  pageBox = other->pageBox;
  rotation = other->rotation;
  patternCell = other->patternCell;
  glyphProcedure = other->glyphProcedure;
  fillSpace = other->fillSpace;
  strokeSpace = other->strokeSpace;
  std::memcpy(fillColor, other->fillColor, sizeof(fillColor));
  std::memcpy(strokeColor, other->strokeColor, sizeof(strokeColor));
  SetFillPattern(other->fillPattern);
  SetStrokePattern(other->strokePattern);
  fillAlpha = other->fillAlpha;
  strokeAlpha = other->strokeAlpha;
  lineWidth = other->lineWidth;
  SetDash(other->dashArray, other->dashCount, other->dashPhase);
  flatness = other->flatness;
  lineJoin = other->lineJoin;
  lineCap = other->lineCap;
  miterLimit = other->miterLimit;
  clipList = other->clipList;
  if (clipList != nullptr) clipList->Retain();
  drawnBox = other->drawnBox;
  leading = other->leading;
  SetFont(other->font);
  fontSize = other->fontSize;
  renderMode = other->renderMode;
  charSpacing = other->charSpacing;
  wordSpacing = other->wordSpacing;
  textKnockout = other->textKnockout;
  alphaIsShape = other->alphaIsShape;
  blendMode = other->blendMode;
  SetSoftMask(other->softMask);
  modified = other->modified;
}

SLState::SLState(const SLState& other) : SLState(&other) {}

SLState::~SLState() {
  delete[] dashArray;
  if (fillPattern != nullptr) ISLGraphics::Release(fillPattern);
  if (strokePattern != nullptr) ISLGraphics::Release(strokePattern);
  if (font != nullptr) font->Release();
  if (clipList != nullptr) clipList->Release();
  if (softMask != nullptr) softMask->Release();
  // The saved chain goes with the state, one link at a time: a deep q stack
  // must not recurse.
  SLState* chain = parent;
  parent = nullptr;
  while (chain != nullptr) {
    SLState* next = chain->parent;
    chain->parent = nullptr;
    delete chain;
    chain = next;
  }
}

SLState* SLState::Push(SLState* current) {
  auto* pushed = new SLState(current);
  pushed->changeMask = 0;
  pushed->parent = current;
  if (pushed->clipList != nullptr) pushed->clipList->Mark();
  return pushed;
}

SLState* SLState::Pop() {
  SLState* result = this;
  if (parent != nullptr) {
    result = parent;
    parent = nullptr;
    delete this;
  }
  if (result->clipList != nullptr) result->clipList->RestoreMark();
  result->modified = true;
  return result;
}

void SLState::ResetTextState(bool resetText, bool textBits) {
  if (resetText) {
    leading = 0;
    renderMode = 0;
    SetFont(nullptr);
    fontSize = 1.0;
    charSpacing = 0;
    wordSpacing = 0;
  }
  if (textBits) {
    changeMask |= SL_CHANGE_TEXT;
  } else {
    changeMask &= ~static_cast<uint32_t>(SL_CHANGE_TEXT);
  }
}

void SLState::SetMatrix(double a, double b, double c, double d, double e, double f) {
  ctm = SLMatrix{a, b, c, d, e, f};
}

void SLState::Concat(double a, double b, double c, double d, double e, double f) {
  const SLMatrix o = ctm;
  ctm.a = a * o.a + b * o.c;
  ctm.b = a * o.b + b * o.d;
  ctm.c = c * o.a + d * o.c;
  ctm.d = c * o.b + d * o.d;
  ctm.e = e * o.a + f * o.c + o.e;
  ctm.f = e * o.b + f * o.d + o.f;
}

void SLState::AddClip(const SLClipNode* first) {
  if (clipList == nullptr) {
    clipList = new SLClipList;
    clipList->Retain();
  }
  clipList->Append(first);
  changeMask |= SL_CHANGE_CLIP;
  modified = true;
}

void SLState::SetBlendMode(const char* name) {
  if (name == nullptr) return;
  static const char* const kNames[16] = {
      "Normal",    "Multiply",  "Screen",     "Overlay", "Darken",     "Lighten",
      "ColorDodge", "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion",
      "Hue",       "Saturation", "Color",     "Luminosity"};
  blendMode = 0;
  for (int32_t i = 0; i < 16; ++i) {
    if (std::strcmp(name, kNames[i]) == 0) {
      blendMode = i + 1;
      break;
    }
  }
}

void SLState::SetFillPattern(ISLGraphics* pattern) {
  if (pattern != nullptr) ISLGraphics::Retain(pattern);
  if (fillPattern != nullptr) ISLGraphics::Release(fillPattern);
  fillPattern = pattern;
}

void SLState::SetStrokePattern(ISLGraphics* pattern) {
  if (pattern != nullptr) ISLGraphics::Retain(pattern);
  if (strokePattern != nullptr) ISLGraphics::Release(strokePattern);
  strokePattern = pattern;
}

void SLState::SetFont(ISLShared* newFont) {
  if (newFont != nullptr) newFont->Retain();
  if (font != nullptr) font->Release();
  font = newFont;
}

void SLState::SetSoftMask(SLSoftMask* mask) {
  if (mask != nullptr) mask->Retain();
  if (softMask != nullptr) softMask->Release();
  softMask = mask;
}

void SLState::SetDash(const double* lengths, int32_t count, double phase) {
  double* copy = nullptr;
  if (lengths != nullptr && count > 0) {
    copy = new double[count];
    std::memcpy(copy, lengths, sizeof(double) * count);
  } else {
    count = 0;
  }
  delete[] dashArray;
  dashArray = copy;
  dashCount = count;
  dashPhase = phase;
}
