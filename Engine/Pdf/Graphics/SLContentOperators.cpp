// The operators of the display-list pass: what each does to the graphics
// state, the text-state stack, the current object and the collected
// entries.
#include <cmath>
#include <cstring>

#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFFunction.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLContentStream.h"
#include "Engine/Pdf/Header/SLFont.h"
#include "Engine/Pdf/Header/SLForm.h"
#include "Engine/Pdf/Header/SLImage.h"
#include "Engine/Pdf/Header/SLPath.h"
#include "Engine/Pdf/Header/SLResourceCache.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Header/SLState.h"
#include "Engine/Pdf/Header/SLText.h"

namespace {

// Graphics states one pass keeps saved at most; deeper q operators are
// counted and matched by Q without making a state each.
constexpr int32_t kMaxSaveDepth = 1024;

double NumberOf(OLObject* object) {
  if (object == nullptr) return 0;
  double v = 0;
  if (object->GetType() == OL_INTEGER) v = static_cast<OLInteger*>(object)->GetValue();
  if (object->GetType() == OL_DOUBLE) v = static_cast<OLDouble*>(object)->GetValue();
  return std::isfinite(v) ? v : 0;
}

bool IsNumber(OLObject* object) {
  return object != nullptr && (object->GetType() == OL_INTEGER || object->GetType() == OL_DOUBLE);
}

int32_t IntegerOf(OLObject* object) {
  const double v = NumberOf(object);
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

const char* NameOf(OLObject* object) {
  return object != nullptr && object->GetType() == OL_NAME ? static_cast<OLName*>(object)->GetName()
                                                           : nullptr;
}

SLColorSpace* DeviceSpace(int32_t family) {
  static SLDeviceGrayColorSpace gray;
  static SLDeviceRGBColorSpace rgb;
  static SLDeviceCMYKColorSpace cmyk;
  switch (family) {
    case SL_CS_DEVICEGRAY:
      return &gray;
    case SL_CS_DEVICERGB:
      return &rgb;
    default:
      return &cmyk;
  }
}

bool Is(const SLOperatorEntry* entry, const char* name) {
  return entry != nullptr && std::strcmp(entry->name, name) == 0;
}

}  // namespace

SLText* SLContentStream::CurrentText() {
  return currentObject_ != nullptr && currentObject_->GetType() == SL_TEXT
             ? static_cast<SLText*>(currentObject_)
             : nullptr;
}

void SLContentStream::DropIfUnheld(ISLGraphics* object, bool keepCurrent) {
  if (object == nullptr || object->GetRefCount() != 0) return;
  if (keepCurrent && object == currentObject_) return;
  if (object == currentObject_) currentObject_ = nullptr;
  if (object == suspendedText_) suspendedText_ = nullptr;
  ISLGraphics::Destroy(object);
}

void SLContentStream::AppendAndContinueText() {
  SLText* text = CurrentText();
  if (text == nullptr) return;
  AppendEntry(text, new SLState(state_));
  auto* next = static_cast<SLText*>(ISLGraphics::Create(SL_TEXT));
  next->CopyFrom(text);
  currentObject_ = next;
  if (text->GetRefCount() == 0) {
    // Nothing holds the shown object (a pass without a list): the next one
    // must not point at it.
    next->ClearPredecessor();
    ISLGraphics::Destroy(text);
  }
}

void SLContentStream::EndOpenPath() {
  if (currentObject_ == nullptr || currentObject_->GetType() != SL_PATH) return;
  ISLGraphics* path = currentObject_;
  AppendEntry(path, new SLState(state_));
  currentObject_ = suspendedText_;
  suspendedText_ = nullptr;
  if (path->GetRefCount() == 0) ISLGraphics::Destroy(path);
  pendingClip_ = 0;
  ClearClipChain();
}

// --- Paths ---

void SLContentStream::OpPathSegment(OLObject** o, int32_t) {
  const char* name = currentEntry_->name;
  double v[6];
  for (int32_t i = 0; i < 6; ++i) v[i] = i < currentEntry_->count ? NumberOf(o[i]) : 0;
  if (Is(currentEntry_, "m") || Is(currentEntry_, "re")) {
    auto* path = static_cast<SLPath*>(GetCurrentObject(SL_PATH, 2));
    if (path == nullptr) return;
    if (name[0] == 'm') {
      path->AddSegment(SL_SEG_MOVE, v[0], v[1]);
    } else {
      path->AddSegment(SL_SEG_MOVE, v[0], v[1]);
      path->AddSegment(SL_SEG_LINE, v[0] + v[2], v[1]);
      path->AddSegment(SL_SEG_LINE, v[0] + v[2], v[1] + v[3]);
      path->AddSegment(SL_SEG_LINE, v[0], v[1] + v[3]);
      path->AddSegment(SL_SEG_LINE, v[0], v[1]);
      path->AddSegment(SL_SEG_CLOSE);
    }
    return;
  }
  if (currentObject_ == nullptr || currentObject_->GetType() != SL_PATH) return;
  auto* path = static_cast<SLPath*>(currentObject_);
  switch (name[0]) {
    case 'l':
      path->AddSegment(SL_SEG_LINE, v[0], v[1]);
      break;
    case 'c':
      path->AddSegment(SL_SEG_CURVE, v[0], v[1], v[2], v[3], v[4], v[5]);
      break;
    case 'v':
      path->AddSegment(SL_SEG_CURVE_V, v[0], v[1], v[2], v[3]);
      break;
    case 'y':
      path->AddSegment(SL_SEG_CURVE_Y, v[0], v[1], v[2], v[3]);
      break;
    case 'h':
      path->AddSegment(SL_SEG_CLOSE);
      break;
    default:
      break;
  }
}

void SLContentStream::OpPaint(OLObject**, int32_t) {
  if (currentObject_ == nullptr || currentObject_->GetType() != SL_PATH) return;
  static const struct {
    const char* name;
    int32_t code;
  } kCodes[] = {{"f", 1},  {"F", 1}, {"f*", 2}, {"S", 3}, {"B", 4},
                {"B*", 5}, {"s", 6}, {"b", 7},  {"b*", 8}};
  int32_t code = 0;
  for (const auto& row : kCodes) {
    if (Is(currentEntry_, row.name)) code = row.code;
  }
  if (code == 0) return;
  ISLGraphics* path = currentObject_;
  if (code == 6) static_cast<SLPath*>(path)->AddSegment(SL_SEG_CLOSE);
  path->SetPaintCode(code);
  // FinishPath frees a path no entry holds.
  FinishPath(path);
}

void SLContentStream::OpEndPath(OLObject**, int32_t) {
  if (currentObject_ == nullptr || currentObject_->GetType() != SL_PATH) return;
  ISLGraphics* path = currentObject_;
  // FinishPath frees a path no entry holds.
  FinishPath(path);
}

void SLContentStream::OpClip(OLObject**, int32_t) {
  pendingClip_ = Is(currentEntry_, "W*") ? 2 : 1;
}

// --- Graphics state ---

void SLContentStream::OpLineCap(OLObject** o, int32_t) {
  strokeChanged_ = true;
  state_->lineCap = IntegerOf(o[0]);
  state_->changeMask |= SL_CHANGE_LINE_CAP;
  state_->modified = true;
}

void SLContentStream::OpLineJoin(OLObject** o, int32_t) {
  strokeChanged_ = true;
  state_->lineJoin = IntegerOf(o[0]);
  state_->changeMask |= SL_CHANGE_LINE_JOIN;
  state_->modified = true;
}

void SLContentStream::OpMiter(OLObject** o, int32_t) {
  strokeChanged_ = true;
  state_->miterLimit = NumberOf(o[0]);
  state_->changeMask |= SL_CHANGE_MITER;
  state_->modified = true;
}

void SLContentStream::OpFlatness(OLObject** o, int32_t) {
  strokeChanged_ = true;
  state_->flatness = IntegerOf(o[0]);
  state_->changeMask |= SL_CHANGE_FLATNESS;
  state_->modified = true;
}

void SLContentStream::OpLineWidth(OLObject** o, int32_t) {
  strokeChanged_ = true;
  state_->lineWidth = NumberOf(o[0]);
  state_->modified = true;
}

namespace {

// A dash array the pen can use: at most kMaxDashes finite lengths, none
// negative. Anything else strokes solid, and no state copy carries it.
void ApplyDash(SLState* state, OLArray* array, double phase) {
  const int32_t n = array->GetCount();
  if (n == 0 || n > kMaxDashes) {
    state->SetDash(nullptr, 0, phase);
    return;
  }
  double lengths[kMaxDashes];
  int32_t count = n;
  if (n == 1) {
    OLObject* only = array->Get(0);
    if (!IsNumber(only)) {
      state->SetDash(nullptr, 0, phase);
      return;
    }
    lengths[0] = lengths[1] = NumberOf(only);
    count = 2;
  } else {
    for (int32_t i = 0; i < n; ++i) lengths[i] = NumberOf(array->Get(i));
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!(lengths[i] >= 0)) {
      state->SetDash(nullptr, 0, phase);
      return;
    }
  }
  state->SetDash(lengths, count, phase);
}

}  // namespace

void SLContentStream::OpDash(OLObject** o, int32_t) {
  strokeChanged_ = true;
  if (o[0] == nullptr || o[0]->GetType() != OL_ARRAY) return;
  ApplyDash(state_, static_cast<OLArray*>(o[0]), NumberOf(o[1]));
  state_->changeMask |= SL_CHANGE_DASH;
  state_->modified = true;
}

void SLContentStream::OpConcat(OLObject** o, int32_t) {
  fillChanged_ = strokeChanged_ = true;
  state_->Concat(NumberOf(o[0]), NumberOf(o[1]), NumberOf(o[2]), NumberOf(o[3]), NumberOf(o[4]),
                 NumberOf(o[5]));
  state_->modified = true;
}

void SLContentStream::OpSave(OLObject**, int32_t) {
  fillChanged_ = strokeChanged_ = true;
  if (static_cast<int32_t>(textStates_.size()) > kMaxSaveDepth) {
    ++unmadeSaves_;
    return;
  }
  state_ = SLState::Push(state_);
  PushDefaultTextState();
  textStates_.push_back(textStates_.back());
  if (special_ == nullptr) {
    special_ = static_cast<SLSpecialOP*>(ISLGraphics::Create(SL_SPECIAL));
    ISLGraphics::Retain(special_);
  }
  special_->AddSave();
  AppendEntry(special_, nullptr);
}

void SLContentStream::OpRestore(OLObject**, int32_t) {
  fillChanged_ = strokeChanged_ = true;
  if (unmadeSaves_ > 0) {
    --unmadeSaves_;
    return;
  }
  if (special_ == nullptr || !special_->AddRestore()) return;
  state_ = state_->Pop();
  AppendEntry(special_, nullptr);
  if (textStates_.size() > 1) textStates_.pop_back();
}

void SLContentStream::OpExtGState(OLObject** o, int32_t) {
  fillChanged_ = strokeChanged_ = true;
  const char* name = NameOf(o[0]);
  OLObject* found = resources_ != nullptr ? resources_->Find(SL_RES_EXTGSTATE, name) : nullptr;
  if (found == nullptr || found->GetType() != OL_DICT) return;
  auto* dict = static_cast<OLDict*>(found);
  if (OLObject* bm = dict->Get(pdfname::BM)) {
    if (bm->GetType() == OL_ARRAY && static_cast<OLArray*>(bm)->GetCount() > 0) {
      bm = static_cast<OLArray*>(bm)->Get(0);
    }
    if (const char* mode = NameOf(bm)) state_->SetBlendMode(mode);
  }
  if (OLObject* ais = dict->Get(pdfname::AIS); ais != nullptr && ais->GetType() == OL_BOOLEAN) {
    state_->alphaIsShape = static_cast<OLBoolean*>(ais)->GetValue();
  }
  if (OLObject* mask = dict->Get(pdfname::SMask)) ApplySoftMask(mask);
  if (OLObject* tk = dict->Get(pdfname::TK); tk != nullptr && tk->GetType() == OL_BOOLEAN) {
    state_->textKnockout = static_cast<OLBoolean*>(tk)->GetValue();
  }
  if (OLObject* ca = dict->Get(pdfname::ca); IsNumber(ca)) {
    state_->fillAlpha = NumberOf(ca);
    state_->modified = true;
  }
  if (OLObject* ca = dict->Get(pdfname::CA); IsNumber(ca)) {
    state_->strokeAlpha = NumberOf(ca);
    state_->modified = true;
  }
  // The line style entries set what their operators set.
  if (OLObject* lw = dict->GetByName("LW"); IsNumber(lw)) {
    state_->lineWidth = NumberOf(lw);
    state_->modified = true;
  }
  if (OLObject* lc = dict->GetByName("LC"); IsNumber(lc)) {
    state_->lineCap = IntegerOf(lc);
    state_->changeMask |= SL_CHANGE_LINE_CAP;
  }
  if (OLObject* lj = dict->GetByName("LJ"); IsNumber(lj)) {
    state_->lineJoin = IntegerOf(lj);
    state_->changeMask |= SL_CHANGE_LINE_JOIN;
  }
  if (OLObject* ml = dict->GetByName("ML"); IsNumber(ml)) {
    state_->miterLimit = NumberOf(ml);
    state_->changeMask |= SL_CHANGE_MITER;
  }
  if (OLObject* d = dict->Get(pdfname::D); d != nullptr && d->GetType() == OL_ARRAY) {
    auto* pair = static_cast<OLArray*>(d);
    OLObject* lengths = pair->Get(0);
    if (pair->GetCount() == 2 && lengths != nullptr && lengths->GetType() == OL_ARRAY) {
      ApplyDash(state_, static_cast<OLArray*>(lengths), NumberOf(pair->Get(1)));
      state_->changeMask |= SL_CHANGE_DASH;
    }
  }
}

namespace {

void DestroyFunction(PDFFunction* function) { delete function; }

}  // namespace

void SLContentStream::ApplySoftMask(OLObject* mask) {
  // /None ends the soft mask in force.
  if (const char* none = NameOf(mask); none != nullptr && std::strcmp(none, "None") == 0) {
    state_->SetSoftMask(nullptr);
    state_->modified = true;
    return;
  }
  if (mask == nullptr || mask->GetType() != OL_DICT || resources_ == nullptr) return;
  auto* dict = static_cast<OLDict*>(mask);
  OLObject* group = dict->GetByName("G");
  if (group == nullptr || group->GetType() != OL_STREAM) return;
  auto* stream = static_cast<OLStream*>(group);
  OLDict* groupDict = stream->GetDict();
  const char* subtype = groupDict != nullptr ? NameOf(groupDict->Get(pdfname::Subtype)) : nullptr;
  // A mask's group is a form; anything else would paint the mask itself.
  if (subtype == nullptr || std::strcmp(subtype, "Form") != 0) return;
  auto* form = static_cast<SLForm*>(ISLGraphics::Create(SL_FORM));
  ISLGraphics::Retain(form);
  form->SetResources(resources_);
  form->Init(stream, nullptr);
  if (!form->Load(2)) {
    ISLGraphics::Release(form);
    return;
  }
  auto* record = new SLSoftMask;
  const char* kind = NameOf(dict->Get(pdfname::S));
  const bool alpha = kind != nullptr && std::strcmp(kind, "Alpha") == 0;
  if (OLObject* tr = dict->Get(pdfname::TR); tr != nullptr && tr->GetType() == OL_DICT) {
    if (PDFFunction* transfer = PDFFunction::Parse(tr)) {
      record->SetTransfer(transfer, DestroyFunction);
    }
  }
  bool backdrop = false;
  OLObject* bc = dict->Get(pdfname::BC);
  OLObject* groupInfo = groupDict->Get(pdfname::Group);
  if (bc != nullptr && bc->GetType() == OL_ARRAY && groupInfo != nullptr &&
      groupInfo->GetType() == OL_DICT) {
    SLColorSpace* space =
        resources_->ResolveColorSpace(static_cast<OLDict*>(groupInfo)->GetRaw(pdfname::CS));
    if (space != nullptr) {
      double values[kSLMaxColorComponents] = {};
      auto* array = static_cast<OLArray*>(bc);
      const int32_t n = std::min(space->GetComponentCount(), kSLMaxColorComponents);
      for (int32_t i = 0; i < n; ++i) values[i] = NumberOf(array->Get(i));
      SLRGB rgb;
      space->GetRGB(values, &rgb, false);
      record->backdrop[0] = rgb.r;
      record->backdrop[1] = rgb.g;
      record->backdrop[2] = rgb.b;
      backdrop = true;
    }
  }
  form->SetSoftMask(record, alpha ? SL_MASK_ALPHA : SL_MASK_LUMINOSITY, backdrop);
  state_->SetSoftMask(record);
  state_->modified = true;
  // The group paints without the mask it makes.
  auto* copy = new SLState(state_);
  copy->SetSoftMask(nullptr);
  form->BuildList(displayList_, copy);
  AppendEntry(form, copy);
  ISLGraphics::Release(form);
}

void SLContentStream::BuildTilingCell(ISLGraphics* found, bool stroke) {
  auto* pattern = static_cast<SLTilingPattern*>(found);
  if (pattern->GetCellList() != nullptr) return;
  auto* cell = new SLState;
  cell->fillSpace = state_->fillSpace;
  cell->strokeSpace = state_->strokeSpace;
  std::memcpy(cell->fillColor, state_->fillColor, sizeof cell->fillColor);
  std::memcpy(cell->strokeColor, state_->strokeColor, sizeof cell->strokeColor);
  // An uncoloured cell paints in the colour given with the pattern, in the
  // Pattern space's underlying space.
  SLColorSpace* space = stroke ? state_->strokeSpace : state_->fillSpace;
  if (pattern->GetPaintType() == 2 && space != nullptr && space->GetFamily() == SL_CS_PATTERN) {
    auto* under =
        const_cast<SLColorSpace*>(static_cast<SLPatternColorSpace*>(space)->GetUnderlying());
    if (stroke) {
      cell->strokeSpace = under;
    } else {
      cell->fillSpace = under;
    }
  }
  cell->changeMask |=
      SL_CHANGE_FILL_SPACE | SL_CHANGE_FILL_COLOR | SL_CHANGE_STROKE_SPACE | SL_CHANGE_STROKE_COLOR;
  cell->patternCell = true;
  auto* list = new SLGraphicsList(pageIndex_);
  pattern->BuildCell(list, cell);
  pattern->SetCellList(list);
  // The cell's content runs in pattern space; the pattern maps that into
  // the space this stream started in (the page's, or a form's).
  cell->baseMatrix = startMatrix_;
  AppendEntry(pattern, cell);
}

// --- Colour ---

void SLContentStream::SetColorSide(bool stroke, SLColorSpace* space, const double* values,
                                   int32_t n, bool changeSpace) {
  double* color = stroke ? state_->strokeColor : state_->fillColor;
  if (changeSpace) {
    if (stroke) {
      state_->strokeSpace = space;
    } else {
      state_->fillSpace = space;
    }
  }
  for (int32_t i = 0; i < kSLMaxColorComponents; ++i) color[i] = i < n ? values[i] : 0;
  if (stroke) {
    strokeChanged_ = true;
    state_->SetStrokePattern(nullptr);
    state_->changeMask |= SL_CHANGE_STROKE_PATTERN | SL_CHANGE_STROKE_COLOR |
                          (changeSpace ? uint32_t{SL_CHANGE_STROKE_SPACE} : 0u);
  } else {
    fillChanged_ = true;
    state_->SetFillPattern(nullptr);
    state_->changeMask |= SL_CHANGE_FILL_PATTERN | SL_CHANGE_FILL_COLOR |
                          (changeSpace ? uint32_t{SL_CHANGE_FILL_SPACE} : 0u);
  }
  state_->modified = true;
}

void SLContentStream::OpGray(OLObject** o, int32_t) {
  if (uncolouredGlyph_) return;
  const double v[1] = {NumberOf(o[0])};
  SetColorSide(currentEntry_->name[0] == 'G', DeviceSpace(SL_CS_DEVICEGRAY), v, 1, true);
}

void SLContentStream::OpRGB(OLObject** o, int32_t) {
  if (uncolouredGlyph_) return;
  const double v[3] = {NumberOf(o[0]), NumberOf(o[1]), NumberOf(o[2])};
  SetColorSide(currentEntry_->name[0] == 'R', DeviceSpace(SL_CS_DEVICERGB), v, 3, true);
}

void SLContentStream::OpCMYK(OLObject** o, int32_t) {
  if (uncolouredGlyph_) return;
  const double v[4] = {NumberOf(o[0]), NumberOf(o[1]), NumberOf(o[2]), NumberOf(o[3])};
  SetColorSide(currentEntry_->name[0] == 'K', DeviceSpace(SL_CS_DEVICECMYK), v, 4, true);
}

void SLContentStream::OpColorSpace(OLObject** o, int32_t) {
  if (uncolouredGlyph_) return;
  const bool stroke = currentEntry_->name[0] == 'C';
  SLColorSpace* space = resources_ != nullptr ? resources_->GetColorSpace(NameOf(o[0])) : nullptr;
  if (space == nullptr) return;
  // Each space's initial colour: black for DeviceCMYK, full tint for
  // Separation and DeviceN, else zeros.
  double v[kSLMaxColorComponents] = {};
  switch (space->GetFamily()) {
    case SL_CS_DEVICECMYK:
      v[3] = 1;
      break;
    case SL_CS_SEPARATION:
    case SL_CS_DEVICEN:
      for (double& c : v) c = 1;
      break;
    default:
      break;
  }
  SetColorSide(stroke, space, v, kSLMaxColorComponents, true);
}

void SLContentStream::OpComponents(OLObject** o, int32_t count) {
  if (uncolouredGlyph_) return;
  const bool stroke = currentEntry_->name[0] == 'S';
  const bool named = currentEntry_->name[2] == 'N' || currentEntry_->name[2] == 'n';
  SLColorSpace* space = stroke ? state_->strokeSpace : state_->fillSpace;
  double v[4] = {};
  const bool pattern = named && space != nullptr && space->GetFamily() == SL_CS_PATTERN;
  if (!pattern) {
    for (int32_t i = 0; i < count && i < 4; ++i) v[i] = NumberOf(o[i]);
    SetColorSide(stroke, space, v, count < 4 ? count : 4, false);
    return;
  }
  if (count > 1) {
    for (int32_t i = 0; i < count - 1 && i < 4; ++i) v[i] = NumberOf(o[i]);
    SetColorSide(stroke, space, v, count - 1 < 4 ? count - 1 : 4, false);
  }
  const char* name = count > 0 ? NameOf(o[count - 1]) : nullptr;
  if (name == nullptr || resources_ == nullptr) return;
  ISLGraphics* found = resources_->GetGraphics(SL_RES_PATTERN, name, 2);
  if (found == nullptr) return;
  if (stroke) {
    state_->SetStrokePattern(found);
    state_->changeMask |= SL_CHANGE_STROKE_PATTERN;
  } else {
    state_->SetFillPattern(found);
    state_->changeMask |= SL_CHANGE_FILL_PATTERN;
  }
  if (found->GetType() == SL_TILING) BuildTilingCell(found, stroke);
  ISLGraphics::Release(found);
}

// --- Objects drawn on their own ---

void SLContentStream::OpBeginImage(OLObject**, int32_t) {
  EndOpenPath();
  OLDict* dict = nullptr;
  ICommonStream* data = ReadInlineImage(&dict);
  if (data == nullptr || InHiddenContent()) {
    if (data != nullptr) data->Release();
    delete dict;
    return;
  }
  // Decoded at once: the data lies in the content stream, which goes away.
  auto* image = static_cast<SLImage*>(ISLGraphics::Create(SL_IMAGE));
  ISLGraphics::Retain(image);
  image->Init(new OLStream(document_, 0, 0, 0, data), nullptr, true, true);
  image->AdoptDictionary(dict);
  image->SetResources(resources_);
  if (!image->Load(SL_IMAGE_DECODE, -1, -1)) {
    ISLGraphics::Release(image);
    return;
  }
  // The scope keeps one image per distinct content.
  if (SLImage* held = resources_ != nullptr ? resources_->AddInlineImage(image) : nullptr) {
    ISLGraphics::Release(image);
    image = held;
    ISLGraphics::Retain(image);
  }
  AppendEntry(image, new SLState(state_));
  ISLGraphics::Release(image);
}

void SLContentStream::OpXObject(OLObject** o, int32_t) {
  EndOpenPath();
  xobjectSeen_ = true;
  if (resources_ == nullptr || InHiddenContent() || IsHiddenXObject(NameOf(o[0]))) return;
  ISLGraphics* object =
      resources_->GetGraphics(SL_RES_XOBJECT, NameOf(o[0]), subStreamKind_ != 0 ? 2 : 1);
  if (object == nullptr) return;
  ISLGraphics::Retain(object);
  auto* copy = new SLState(state_);
  // Inside a form or cell the nested form's content is read now; a page's
  // forms are read when the display list loads them.
  if (object->GetType() == SL_FORM && subStreamKind_ != 0 && targetList_ != nullptr) {
    object->BuildList(nullptr, copy);
  }
  AppendEntry(object, copy);
  ISLGraphics::Release(object);
  ISLGraphics::Release(object);
}

void SLContentStream::OpShading(OLObject** o, int32_t) {
  EndOpenPath();
  if (resources_ == nullptr || InHiddenContent()) return;
  ISLGraphics* object = resources_->GetGraphics(SL_RES_SHADING, NameOf(o[0]), 2);
  if (object == nullptr) return;
  ISLGraphics::Retain(object);
  AppendEntry(object, new SLState(state_));
  ISLGraphics::Release(object);
  ISLGraphics::Release(object);
}

// --- Text ---

void SLContentStream::OpBeginText(OLObject**, int32_t) {
  if (currentObject_ != nullptr) {
    ISLGraphics* open = currentObject_;
    AppendEntry(open, new SLState(state_));
    currentObject_ = nullptr;
    DropIfUnheld(open, false);
  }
  if (suspendedText_ != nullptr) DropIfUnheld(suspendedText_, false);
  suspendedText_ = nullptr;
  auto* text = static_cast<SLText*>(ISLGraphics::Create(SL_TEXT));
  PushDefaultTextState();
  const SLTextState& top = textStates_.back();
  text->charSpacing = top.charSpacing;
  text->wordSpacing = top.wordSpacing;
  text->horizontalScaling = top.scaling / 100.0;
  text->leading = top.leading;
  text->renderMode = top.renderMode;
  text->rise = top.rise;
  text->SetOrigin(0, 0);
  text->originValid = true;
  currentObject_ = text;
}

void SLContentStream::OpEndText(OLObject**, int32_t) {
  if (currentObject_ != nullptr && currentObject_->GetType() == SL_PATH) {
    // A path never painted inside the text object: the text object ends.
    ISLGraphics* path = currentObject_;
    currentObject_ = suspendedText_;
    suspendedText_ = nullptr;
    DropIfUnheld(path, false);
    pendingClip_ = 0;
    ClearClipChain();
  }
  SLText* text = CurrentText();
  if (text != nullptr) {
    PushDefaultTextState();
    SLTextState& top = textStates_.back();
    top.charSpacing = text->charSpacing;
    top.scaling = text->horizontalScaling * 100.0;
    top.leading = text->leading;
    top.rise = text->rise;
    top.wordSpacing = text->wordSpacing;
    top.renderMode = text->renderMode;
    if (text->renderMode > 3) state_->modified = true;
    text->MarkBlockEnd();
    AppendEntry(text, new SLState(state_));
    currentObject_ = nullptr;
    DropIfUnheld(text, false);
  }
  currentObject_ = nullptr;
}

void SLContentStream::OpTextParam(OLObject** o, int32_t) {
  SLText* text = CurrentText();
  PushDefaultTextState();
  SLTextState& top = textStates_.back();
  const double value = NumberOf(o[0]);
  const char which = currentEntry_->name[1];
  switch (which) {
    case 'c':
      if (text != nullptr) {
        text->charSpacing = value;
        state_->charSpacing = value;
      } else {
        top.charSpacing = value;
      }
      break;
    case 'w':
      if (text != nullptr) {
        text->wordSpacing = value;
        state_->wordSpacing = value;
      } else {
        top.wordSpacing = value;
      }
      break;
    case 'L':
      if (text != nullptr) {
        text->leading = value;
        state_->leading = value;
      } else {
        top.leading = value;
      }
      break;
    case 'z':
      if (text != nullptr) {
        text->horizontalScaling = value / 100.0;
      } else {
        top.scaling = value;
      }
      break;
    case 's':
      if (text != nullptr) {
        text->rise = value;
      } else {
        top.rise = value;
      }
      break;
    case 'r': {
      const int32_t mode = IntegerOf(o[0]);
      if (text != nullptr) {
        text->renderMode = mode;
      } else {
        top.renderMode = mode;
      }
      state_->renderMode = mode;
      break;
    }
    default:
      break;
  }
}

void SLContentStream::OpNextLine(OLObject**, int32_t) {
  SLText* text = CurrentText();
  if (text == nullptr) return;
  text->ty -= text->leading;
  double x, y;
  text->UpdateOrigin(&x, &y, text->tx, text->ty);
  text->SetOrigin(x, y);
  text->originValid = true;
}

void SLContentStream::OpMoveText(OLObject** o, int32_t) {
  SLText* text = CurrentText();
  if (text == nullptr) return;
  const double dx = NumberOf(o[0]);
  const double dy = NumberOf(o[1]);
  if (Is(currentEntry_, "TD")) {
    state_->leading = -dy;
    text->leading = -dy;
  }
  text->tx += dx;
  text->ty += dy;
  double x, y;
  text->UpdateOrigin(&x, &y, text->tx, text->ty);
  text->SetOrigin(x, y);
  text->originValid = true;
}

void SLContentStream::OpTextMatrix(OLObject** o, int32_t) {
  SLText* text = CurrentText();
  if (text == nullptr) return;
  text->textMatrix = SLMatrix{NumberOf(o[0]), NumberOf(o[1]), NumberOf(o[2]),
                              NumberOf(o[3]), NumberOf(o[4]), NumberOf(o[5])};
  text->tx = text->ty = 0;
  double x, y;
  text->UpdateOrigin(&x, &y, 0, 0);
  text->SetOrigin(x, y);
  text->originValid = true;
}

void SLContentStream::OpFont(OLObject** o, int32_t) {
  if (resources_ == nullptr) return;
  SLFont* font = resources_->GetFont(NameOf(o[0]));
  if (font == nullptr) return;
  state_->fontSize = NumberOf(o[1]);
  state_->SetFont(font);
  font->Release();
  state_->changeMask |= SL_CHANGE_FONT;
}

namespace {

// Step one of every show: the text object takes the state's font.
bool TakeFont(SLText* text, SLState* state) {
  if (text == nullptr || state == nullptr || state->font == nullptr) return false;
  text->SetFont(static_cast<SLFont*>(state->font));
  text->fontSize = state->fontSize;
  return true;
}

}  // namespace

void SLContentStream::OpShow(OLObject** o, int32_t) {
  SLText* text = CurrentText();
  if (!TakeFont(text, state_)) return;
  if (o[0] != nullptr && o[0]->GetType() == OL_STRING) {
    auto* string = static_cast<OLString*>(o[0]);
    if (string->GetLength() > 0) {
      text->SetResources(resources_);
      if (text->IsType3()) text->EnsureGlyphList(pageIndex_);
      text->AddString(string->GetBytes(), string->GetLength(), state_, 0);
    }
  }
  AppendAndContinueText();
}

void SLContentStream::OpShowArray(OLObject** o, int32_t) {
  SLText* text = CurrentText();
  if (!TakeFont(text, state_)) return;
  if (o[0] != nullptr && o[0]->GetType() == OL_ARRAY) {
    auto* array = static_cast<OLArray*>(o[0]);
    double pending = 0;
    const int32_t n = array->GetCount();
    for (int32_t i = 0; i < n; ++i) {
      OLObject* element = array->Get(i);
      if (element == nullptr) continue;
      if (IsNumber(element)) {
        pending = NumberOf(element);
      } else if (element->GetType() == OL_STRING) {
        auto* string = static_cast<OLString*>(element);
        if (string->GetLength() > 0) {
          text->SetResources(resources_);
          if (text->IsType3()) text->EnsureGlyphList(pageIndex_);
          text->AddString(string->GetBytes(), string->GetLength(), state_, pending);
          pending = 0;
        }
      } else {
        pending = 0;
      }
    }
  }
  AppendAndContinueText();
}

void SLContentStream::OpQuote1(OLObject** o, int32_t) {
  SLText* text = CurrentText();
  if (text == nullptr || state_->font == nullptr) return;
  OpNextLine(nullptr, 0);
  OpShow(o, 1);
}

void SLContentStream::OpQuote2(OLObject** o, int32_t) {
  SLText* text = CurrentText();
  if (text == nullptr || state_->font == nullptr) return;
  text->wordSpacing = NumberOf(o[0]);
  text->charSpacing = NumberOf(o[1]);
  OpNextLine(nullptr, 0);
  OpShow(&o[2], 1);
}

// --- Marked content ---

namespace {

// Marked-content sequences one pass tracks one by one; deeper ones are
// counted (they can hide nothing new).
constexpr size_t kMaxMarkedDepth = 1024;

}  // namespace

void SLContentStream::OpBeginMarked(OLObject** o, int32_t count) {
  bool hidden = false;
  const char* tag = NameOf(o[0]);
  // The text passes look names up in their own scope.
  SLResources* scope = resources_ != nullptr ? resources_ : textResources_;
  if (count == 2 && tag != nullptr && std::strcmp(tag, "OC") == 0 && scope != nullptr) {
    OLObject* properties = o[1];
    if (const char* name = NameOf(properties)) properties = scope->FindNamed("Properties", name);
    SLResourceCache* cache = scope->GetDocumentCache();
    hidden = cache != nullptr && cache->IsHiddenContent(properties);
  }
  if (markedContent_.size() >= kMaxMarkedDepth) {
    ++unstackedMarks_;
    return;
  }
  markedContent_.push_back(hidden ? 1 : 0);
  if (hidden) ++hiddenMarks_;
}

void SLContentStream::OpEndMarked(OLObject**, int32_t) {
  if (unstackedMarks_ > 0) {
    --unstackedMarks_;
    return;
  }
  // An EMC without its BMC or BDC ends nothing.
  if (markedContent_.empty()) return;
  if (markedContent_.back() != 0) --hiddenMarks_;
  markedContent_.pop_back();
}

bool SLContentStream::IsHiddenXObject(const char* name) {
  SLResources* scope = resources_ != nullptr ? resources_ : textResources_;
  if (scope == nullptr || name == nullptr) return false;
  OLObject* object = scope->Find(SL_RES_XOBJECT, name);
  if (object == nullptr || object->GetType() != OL_STREAM) return false;
  OLDict* dict = static_cast<OLStream*>(object)->GetDict();
  OLObject* oc = dict != nullptr ? dict->GetRawByName("OC") : nullptr;
  SLResourceCache* cache = scope->GetDocumentCache();
  return oc != nullptr && cache != nullptr && cache->IsHiddenContent(oc);
}

// --- Everything else ---

void SLContentStream::OpNoEffect(OLObject**, int32_t) {}

void SLContentStream::OpBeginCompat(OLObject**, int32_t) { ++compatibilityDepth_; }

void SLContentStream::OpEndCompat(OLObject**, int32_t) {
  if (compatibilityDepth_ > 0) --compatibilityDepth_;
}

void SLContentStream::OpGlyphWidth(OLObject** o, int32_t count) {
  for (int32_t i = 0; i < 6; ++i) glyphMetrics_[i] = i < count ? NumberOf(o[i]) : 0;
  if (subStreamKind_ != 0 && Is(currentEntry_, "d1")) uncolouredGlyph_ = true;
}
