#include "Engine/Pdf/Text/PDFDistillerPass.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/Pdf/Header/CodeConvert.h"
#include "Engine/Pdf/Header/ContentTextStream.h"
#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFTextDistiller.h"
#include "Engine/Pdf/Header/PDFTextPiece.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLFont.h"
#include "Engine/Pdf/Header/SLForm.h"
#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

using P = PDFDistillerPass;

template <void (P::*F)(OLObject**, int32_t)>
constexpr SLOperatorHandler H() {
  return static_cast<SLOperatorHandler>(F);
}

// The handlers of both text passes, by operator: the rows themselves
// (names, operand counts and kinds) are the content stream's own tables.
// Null: the pass has no such row.
struct Binding {
  const char* name;
  SLOperatorHandler distill;
  SLOperatorHandler collect;
};

const Binding kBindings[] = {
    {"\"", H<&P::OpQuote2>(), H<&P::OpQuote2>()},
    {"'", H<&P::OpQuote1>(), H<&P::OpQuote1>()},
    {"B", H<&P::OpCount>(), H<&P::OpPaintCount>()},
    {"B*", H<&P::OpCount>(), H<&P::OpPaintCount>()},
    {"BDC", &SLContentStream::OpBeginMarked, &SLContentStream::OpBeginMarked},
    {"BI", H<&P::OpInlineImage>(), H<&P::OpInlineImage>()},
    {"BMC", &SLContentStream::OpBeginMarked, &SLContentStream::OpBeginMarked},
    {"BT", H<&P::OpBeginText>(), H<&P::OpBeginText>()},
    {"BX", nullptr, &SLContentStream::OpBeginCompat},
    {"DP", nullptr, &SLContentStream::OpNoEffect},
    {"Do", H<&P::OpXObject>(), H<&P::OpXObject>()},
    {"EMC", &SLContentStream::OpEndMarked, &SLContentStream::OpEndMarked},
    {"ET", H<&P::OpEndText>(), H<&P::OpEndText>()},
    {"EX", nullptr, &SLContentStream::OpEndCompat},
    {"M", nullptr, &SLContentStream::OpMiter},
    {"MP", nullptr, &SLContentStream::OpNoEffect},
    {"Q", H<&P::OpRestore>(), H<&P::OpRestore>()},
    {"S", H<&P::OpCount>(), H<&P::OpPaintCount>()},
    {"T*", H<&P::OpNextLine>(), H<&P::OpNextLine>()},
    {"TD", H<&P::OpMoveSetLeading>(), H<&P::OpMoveSetLeading>()},
    {"TJ", H<&P::OpShowArray>(), H<&P::OpShowArray>()},
    {"TL", H<&P::OpLeading>(), H<&P::OpLeading>()},
    {"Tc", H<&P::OpCharSpacing>(), H<&P::OpCharSpacing>()},
    {"Td", H<&P::OpMove>(), H<&P::OpMove>()},
    {"Tf", H<&P::OpFont>(), H<&P::OpFont>()},
    {"Tj", H<&P::OpShow>(), H<&P::OpShow>()},
    {"Tm", H<&P::OpTextMatrix>(), H<&P::OpTextMatrix>()},
    {"Tr", nullptr, H<&P::OpRenderMode>()},
    {"Ts", H<&P::OpRise>(), H<&P::OpRise>()},
    {"Tw", H<&P::OpWordSpacing>(), H<&P::OpWordSpacing>()},
    {"Tz", H<&P::OpScaling>(), H<&P::OpScaling>()},
    {"b", H<&P::OpCount>(), H<&P::OpPaintCount>()},
    {"b*", H<&P::OpCount>(), H<&P::OpPaintCount>()},
    {"cm", H<&P::OpConcat>(), H<&P::OpConcat>()},
    {"cs", nullptr, &SLContentStream::OpColorSpace},
    {"d0", nullptr, &SLContentStream::OpGlyphWidth},
    {"d1", nullptr, &SLContentStream::OpGlyphWidth},
    {"f", H<&P::OpCount>(), H<&P::OpPaintCount>()},
    {"f*", H<&P::OpCount>(), H<&P::OpPaintCount>()},
    {"g", nullptr, &SLContentStream::OpGray},
    {"i", nullptr, &SLContentStream::OpFlatness},
    {"k", nullptr, &SLContentStream::OpCMYK},
    {"n", H<&P::OpCount>(), H<&P::OpClipMark>()},
    {"q", H<&P::OpSave>(), H<&P::OpSave>()},
    {"rg", nullptr, &SLContentStream::OpRGB},
    {"s", H<&P::OpCount>(), H<&P::OpPaintCount>()},
    {"sc", nullptr, H<&P::OpFillComponents>()},
    {"scn", nullptr, H<&P::OpFillComponents>()},
    {"sh", H<&P::OpCount>(), H<&P::OpCount>()},
    {"w", nullptr, &SLContentStream::OpLineWidth},
};

// The content stream's rows of a pass with this pass's handlers filled in.
std::vector<SLOperatorEntry> BindTable(int32_t pass) {
  int32_t size = 0;
  const SLOperatorEntry* rows = SLContentStream::GetOperatorTable(pass, &size);
  std::vector<SLOperatorEntry> table(rows, rows + size);
  for (SLOperatorEntry& row : table) {
    for (const Binding& b : kBindings) {
      if (std::strcmp(b.name, row.name) == 0) {
        row.handler = pass == SL_PASS_TEXT ? b.collect : b.distill;
        break;
      }
    }
  }
  return table;
}

const char* NameOf(OLObject* object) {
  return object != nullptr && object->GetType() == OL_NAME ? static_cast<OLName*>(object)->GetName()
                                                           : nullptr;
}

bool IsForm(OLStream* stream) {
  OLDict* dict = stream->GetDict();
  OLObject* subtype = dict != nullptr ? dict->GetByName("Subtype") : nullptr;
  return subtype != nullptr && subtype->GetType() == OL_NAME &&
         std::strcmp(static_cast<OLName*>(subtype)->GetName(), "Form") == 0;
}

double Num(OLObject* object) {
  if (object == nullptr) return 0;
  if (object->GetType() == OL_INTEGER) return static_cast<OLInteger*>(object)->GetValue();
  if (object->GetType() == OL_DOUBLE) return static_cast<OLDouble*>(object)->GetValue();
  return 0;
}

// Finite and of a size text arithmetic survives.
double Sane(double v) { return std::isfinite(v) && std::fabs(v) < 1e9 ? v : 0; }

// A Type 3 font's glyph space against the thousandth of an em other fonts
// use: its matrix's vertical scale x 1000, as its widths take the
// horizontal one.
double GlyphSpaceScale(const SLFont* font) {
  const double scale = 1000 * std::hypot(font->fontMatrix[2], font->fontMatrix[3]);
  return std::isfinite(scale) && scale > 0 && scale < 1e6 ? scale : 1;
}

}  // namespace

const SLOperatorEntry* PDFDistillerPass::Table(int32_t pass, int32_t* size) {
  static const std::vector<SLOperatorEntry> distill = BindTable(SL_PASS_DISTILLER);
  static const std::vector<SLOperatorEntry> collect = BindTable(SL_PASS_TEXT);
  const std::vector<SLOperatorEntry>* table =
      pass == SL_PASS_DISTILLER ? &distill : pass == SL_PASS_TEXT ? &collect : nullptr;
  if (size != nullptr) *size = table != nullptr ? static_cast<int32_t>(table->size()) : 0;
  return table != nullptr ? table->data() : nullptr;
}

PDFDistillerPass::PDFDistillerPass(PDFTextDistiller* distiller, ContentTextStream* stream)
    : target_(distiller), collect_(stream) {
  int32_t size = 0;
  const SLOperatorEntry* table =
      Table(stream != nullptr ? SL_PASS_TEXT : SL_PASS_DISTILLER, &size);
  UseOperatorTable(table, size);
}

PDFDistillerPass::~PDFDistillerPass() = default;

int32_t PDFDistillerPass::RunPage(ISLContentPage* page) {
  const int32_t result = ParsePage(page, collect_ != nullptr ? SL_PASS_TEXT : SL_PASS_DISTILLER);
  // The distiller answered by the page may differ; ours is the target.
  return result;
}

SLFont* PDFDistillerPass::CurrentFont() {
  return state_ != nullptr ? static_cast<SLFont*>(state_->font) : nullptr;
}

void PDFDistillerPass::UpdatePoint() {
  SLMatrix::TransformPoint(&text_.matrix, text_.lineX, text_.lineY, &text_.x, &text_.y);
}

void PDFDistillerPass::MoveAlong(double amount) {
  SLFont* font = CurrentFont();
  const bool vertical = font != nullptr && font->GetWritingMode() == 1;
  double dx = 0, dy = 0;
  SLMatrix::TransformVector(&text_.matrix, vertical ? 0 : amount, vertical ? amount : 0, &dx, &dy);
  text_.x += dx;
  text_.y += dy;
}

void PDFDistillerPass::DistillString(const uint8_t* bytes, int32_t length) {
  if (!inText_ || bytes == nullptr || length <= 0 || state_ == nullptr || target_ == nullptr)
    return;
  SLFont* font = CurrentFont();
  if (font == nullptr) return;
  if (length > kMaxDistilledStringBytes) length = kMaxDistilledStringBytes;
  const SLMatrix* ctm = state_->GetMatrix();
  const double size = state_->fontSize;
  const SLMatrix& m = text_.matrix;
  double hx = 0, hy = 0;
  SLMatrix::TransformVector(&m, 0, size, &hx, &hy);
  SLMatrix::TransformVector(ctm, hx, hy, &hx, &hy);
  const double pageSize = std::hypot(hx, hy);
  target_->BeginString(state_, font->subtypeCode == SL_FONT_TYPE3 ? pageSize * GlyphSpaceScale(font)
                                                                  : pageSize);
  const bool vertical = font->GetWritingMode() == 1;
  double riseX = 0, riseY = 0;
  SLMatrix::TransformVector(&m, 0, text_.rise, &riseX, &riseY);
  const bool eu = IsEUCMapName(font->baseName.c_str());
  const uint32_t pagePlusOne = static_cast<uint32_t>(pageIndex_ + 1);
  const uint64_t position = PDFMakePosition(pagePlusOne, GetCounter());
  int32_t index = 0;
  for (int32_t at = 0; at < length;) {
    SLCharInfo info;
    int32_t unicode[8] = {};
    const int32_t used = font->DecodeInto(bytes + at, length - at, &info, unicode);
    if (used <= 0) break;
    double along = (vertical ? info.w1y : info.w0) * size + text_.charSpacing;
    if (used == 1 && bytes[at] == 0x20) along += text_.wordSpacing;
    double h = vertical ? 0 : along;
    const double v = vertical ? along : 0;
    h *= text_.scaling;
    double dx = 0, dy = 0;
    SLMatrix::TransformVector(&m, Sane(h), Sane(v), &dx, &dy);
    double ox = 0, oy = 0;
    if (vertical) SLMatrix::TransformVector(&m, info.vx * size, info.vy * size, &ox, &oy);
    if (eu) {
      // Without the EU table the decoder's character stays.
      const int32_t converted = PDFTextDecoder::EUCharacter(info.code, pageSize, &dx);
      if (converted != 0) unicode[0] = converted;
    }
    double px = 0, py = 0;
    SLMatrix::TransformPoint(ctm, text_.x + riseX - ox, text_.y + riseY - oy, &px, &py);
    const int32_t count = std::min<int32_t>(std::max<int32_t>(info.unicodeCount, 0), 8);
    // Text of a layer that is off is passed over, as it is not drawn.
    if (!InHiddenContent()) target_->AddGlyph(state_, unicode, count, position, index, px, py, dx, dy);
    text_.x += dx;
    text_.y += dy;
    ++index;
    at += used;
  }
  target_->EndString();
  ++operatorCount_;
}

void PDFDistillerPass::ShowString(const uint8_t* bytes, int32_t length, bool first) {
  if (collect_ != nullptr) {
    CollectString(bytes, length, first);
  } else {
    DistillString(bytes, length);
  }
}

void PDFDistillerPass::CollectString(const uint8_t* bytes, int32_t length, bool first) {
  if (!inText_ || bytes == nullptr || length <= 0 || state_ == nullptr) return;
  SLFont* font = CurrentFont();
  if (font == nullptr) return;
  if (length > kMaxDistilledStringBytes) length = kMaxDistilledStringBytes;
  PDFTextCursor cursor;
  cursor.matrix = text_.matrix;
  cursor.x = text_.x;
  cursor.y = text_.y;
  cursor.charSpacing = text_.charSpacing;
  cursor.wordSpacing = text_.wordSpacing;
  cursor.scaling = text_.scaling;
  cursor.rise = text_.rise;
  cursor.renderMode = text_.renderMode;
  PDFTextPieceList list;
  if (PDFTextDecoder::DecodeText(bytes, length, document_, textResources_, &cursor, state_, font,
                                 &list, first, true) == 1) {
    auto named = fontNames_.find(font);
    if (named != fontNames_.end()) list.resourceName = named->second;
    std::vector<ContentTextClipMark> clips;
    const SLClipList* inForce = state_->GetClipList();
    for (const SLClipNode* node = inForce != nullptr ? inForce->GetHead() : nullptr;
         node != nullptr; node = node->next) {
      ContentTextClipMark mark;
      for (int32_t i = 0; i < 6; ++i) mark.values[i] = static_cast<int64_t>(node->values[i]);
      mark.kind = node->kind;
      clips.push_back(mark);
    }
    if (!InHiddenContent())
      collect_->Append(list, clips, static_cast<uint32_t>(pageIndex_ + 1), GetCounter());
  }
  text_.x = cursor.x;
  text_.y = cursor.y;
  ++operatorCount_;
}

void PDFDistillerPass::OpQuote2(OLObject** operands, int32_t) {
  if (!inText_) return;
  if (state_ == nullptr || state_->font == nullptr) return;
  text_.wordSpacing = Sane(Num(operands[0]));
  text_.charSpacing = Sane(Num(operands[1]));
  state_->wordSpacing = text_.wordSpacing;
  OpQuote1(operands + 2, 1);
}

void PDFDistillerPass::OpQuote1(OLObject** operands, int32_t) {
  if (!inText_ || state_ == nullptr || state_->font == nullptr) return;
  OpNextLine(nullptr, 0);
  auto* string = static_cast<OLString*>(operands[0]);
  ShowString(string->GetBytes(), string->GetLength(), false);
}

void PDFDistillerPass::OpCount(OLObject**, int32_t) { ++operatorCount_; }

void PDFDistillerPass::OpInlineImage(OLObject**, int32_t) {
  OLDict* dict = nullptr;
  ICommonStream* data = ReadInlineImage(&dict);
  delete data;
  delete dict;
  ++operatorCount_;
}

void PDFDistillerPass::OpBeginText(OLObject**, int32_t) {
  inText_ = true;
  const SLTextState top = textStates_.empty() ? SLTextState{} : textStates_.back();
  text_ = TextObject{};
  text_.charSpacing = top.charSpacing;
  text_.wordSpacing = top.wordSpacing;
  text_.scaling = top.scaling / 100;
  text_.leading = top.leading;
  text_.renderMode = top.renderMode;
  text_.rise = top.rise;
}

void PDFDistillerPass::OpXObject(OLObject** operands, int32_t) {
  if (textResources_ == nullptr || InHiddenContent() || IsHiddenXObject(NameOf(operands[0]))) return;
  OLObject* object = textResources_->Find(SL_RES_XOBJECT, NameOf(operands[0]));
  if (object != nullptr && object->GetType() == OL_STREAM && state_ != nullptr) {
    auto* form = static_cast<SLForm*>(ISLGraphics::Create(SL_FORM));
    ISLGraphics::Retain(form);
    form->Init(static_cast<OLStream*>(object), nullptr);
    // Load answers false for images and for forms without a usable /BBox.
    if (IsForm(static_cast<OLStream*>(object)) && form->Load(1) && !form->IsWatermark()) {
      PDFDistillerPass nested(target_, collect_);
      nested.RunForm(document_, form, state_, textResources_, depth_ + 1,
                     collect_ != nullptr ? SL_PASS_TEXT : SL_PASS_DISTILLER);
    }
    ISLGraphics::Release(form);
  }
  inText_ = false;
  xobjectSeen_ = true;
  ++operatorCount_;
}

void PDFDistillerPass::RunForm(PDFParser* document, SLForm* form, SLState* state,
                               SLResources* parent, int32_t depth, int32_t pass) {
  // Text inside a form is placed as page 0 with the form's own counter: a
  // form drawn on several pages matches each of them.
  pageIndex_ = -1;
  depth_ = depth;
  subStreamKind_ = 1;
  document_ = document;
  contents_ = form->GetStream();
  DeleteResourceScopes();
  // A form without /Resources names those of the scope that drew it.
  textResources_ = new SLResources(form->GetStream(), form->GetFormResources(), parent,
                                   parent != nullptr ? parent->GetDocumentCache() : nullptr, 0);
  // Colour spaces of the form's runs come from the same scope.
  resources_ = textResources_;
  ownsResources_ = false;
  delete state_;
  state_ = new SLState(state);
  const SLMatrix& m = form->GetMatrix();
  state_->Concat(m.a, m.b, m.c, m.d, m.e, m.f);
  if (special_ == nullptr) {
    special_ = static_cast<SLSpecialOP*>(ISLGraphics::Create(SL_SPECIAL));
    ISLGraphics::Retain(special_);
  }
  // The clip list is shared with the drawing state: the form's clips end
  // with the form.
  SLClipList* clips = state_->GetClipList();
  if (clips != nullptr) clips->Mark();
  Run(pass);
  if (clips != nullptr && state_ != nullptr && state_->GetClipList() == clips) clips->RestoreMark();
}

void PDFDistillerPass::OpEndText(OLObject**, int32_t) {
  if (inText_ && !textStates_.empty()) {
    SLTextState& top = textStates_.back();
    top.charSpacing = text_.charSpacing;
    top.wordSpacing = text_.wordSpacing;
    top.scaling = text_.scaling * 100;
    top.leading = text_.leading;
    top.renderMode = text_.renderMode;
    top.rise = text_.rise;
  }
  inText_ = false;
}

void PDFDistillerPass::OpSave(OLObject**, int32_t) {
  if (state_ != nullptr && textStates_.size() < 4096) {
    state_ = SLState::Push(state_);
    textStates_.push_back(textStates_.empty() ? SLTextState{} : textStates_.back());
  }
  ++operatorCount_;
}

void PDFDistillerPass::OpRestore(OLObject**, int32_t) {
  if (state_ != nullptr && state_->GetParent() != nullptr) {
    state_ = state_->Pop();
    if (textStates_.size() > 1) textStates_.pop_back();
  }
  ++operatorCount_;
}

void PDFDistillerPass::OpNextLine(OLObject**, int32_t) {
  if (!inText_) return;
  text_.lineY -= text_.leading;
  UpdatePoint();
}

void PDFDistillerPass::OpMoveSetLeading(OLObject** operands, int32_t count) {
  if (!inText_) return;
  text_.leading = -Sane(Num(operands[1]));
  if (state_ != nullptr) state_->leading = text_.leading;
  OpMove(operands, count);
}

void PDFDistillerPass::OpMove(OLObject** operands, int32_t) {
  if (!inText_) return;
  text_.lineX += Sane(Num(operands[0]));
  text_.lineY += Sane(Num(operands[1]));
  UpdatePoint();
}

void PDFDistillerPass::OpShowArray(OLObject** operands, int32_t) {
  if (!inText_ || state_ == nullptr || state_->font == nullptr) return;
  auto* array = static_cast<OLArray*>(operands[0]);
  const int32_t n = array->GetCount();
  for (int32_t i = 0; i < n; ++i) {
    OLObject* element = array->Get(i);
    if (element == nullptr) continue;
    const int32_t type = element->GetType();
    if (type == OL_STRING) {
      auto* string = static_cast<OLString*>(element);
      if (string->GetLength() > 0) {
        ShowString(string->GetBytes(), string->GetLength(), i == 0 || n == 1);
      }
    } else if (n >= 2 && (type == OL_INTEGER || type == OL_DOUBLE)) {
      const double size = collect_ != nullptr ? std::fabs(state_->fontSize) : state_->fontSize;
      MoveAlong(-Sane(Num(element)) / 1000 * size);
    }
  }
}

void PDFDistillerPass::OpShow(OLObject** operands, int32_t) {
  if (!inText_ || state_ == nullptr || state_->font == nullptr) return;
  auto* string = static_cast<OLString*>(operands[0]);
  ShowString(string->GetBytes(), string->GetLength(), true);
}

void PDFDistillerPass::OpLeading(OLObject** operands, int32_t) {
  if (!inText_) {
    if (SLTextState* saved = SavedTextState()) saved->leading = Sane(Num(operands[0]));
    return;
  }
  text_.leading = Sane(Num(operands[0]));
  if (state_ != nullptr) state_->leading = text_.leading;
}

void PDFDistillerPass::OpCharSpacing(OLObject** operands, int32_t) {
  if (!inText_) {
    if (SLTextState* saved = SavedTextState()) saved->charSpacing = Sane(Num(operands[0]));
    return;
  }
  text_.charSpacing = Sane(Num(operands[0]));
  if (state_ != nullptr) state_->charSpacing = text_.charSpacing;
}

void PDFDistillerPass::OpWordSpacing(OLObject** operands, int32_t) {
  if (!inText_) {
    if (SLTextState* saved = SavedTextState()) saved->wordSpacing = Sane(Num(operands[0]));
    return;
  }
  text_.wordSpacing = Sane(Num(operands[0]));
  if (state_ != nullptr) state_->wordSpacing = text_.wordSpacing;
}

void PDFDistillerPass::OpScaling(OLObject** operands, int32_t) {
  if (!inText_) {
    if (SLTextState* saved = SavedTextState()) saved->scaling = Sane(Num(operands[0]));
    return;
  }
  text_.scaling = Sane(Num(operands[0])) / 100;
}

void PDFDistillerPass::OpRise(OLObject** operands, int32_t) {
  if (!inText_) {
    if (SLTextState* saved = SavedTextState()) saved->rise = Sane(Num(operands[0]));
    return;
  }
  text_.rise = Sane(Num(operands[0]));
}

void PDFDistillerPass::OpFont(OLObject** operands, int32_t) {
  if (textResources_ == nullptr || state_ == nullptr || target_ == nullptr) return;
  const char* name = static_cast<OLName*>(operands[0])->GetName();
  SLFont* font = nullptr;
  if (textResources_->GetDocumentCache() != nullptr) {
    // The document's fonts: read once for every pass of every page.
    font = textResources_->GetFont(name);
    if (font == nullptr) return;
    state_->SetFont(font);
    font->Release();
  } else {
    OLDict* fonts = nullptr;
    OLObject* entry = nullptr;
    for (SLResources* scope = textResources_; scope != nullptr && entry == nullptr;
         scope = scope->GetParent()) {
      fonts = scope->GetDictionary(SL_RES_FONT);
      if (fonts != nullptr) entry = fonts->GetRawByName(name);
    }
    if (entry == nullptr) return;
    OLObject* resolved = fonts->GetByName(name);
    if (resolved == nullptr || resolved->GetType() != OL_DICT) return;
    font = target_->FontFor(document_, entry, static_cast<OLDict*>(resolved));
    if (font == nullptr) return;
    state_->SetFont(font);
  }
  fontNames_[font] = name;
  state_->fontSize = Sane(Num(operands[1]));
  state_->changeMask |= SL_CHANGE_FONT;
}

void PDFDistillerPass::OpTextMatrix(OLObject** operands, int32_t) {
  if (!inText_) return;
  SLMatrix& m = text_.matrix;
  m.a = Sane(Num(operands[0]));
  m.b = Sane(Num(operands[1]));
  m.c = Sane(Num(operands[2]));
  m.d = Sane(Num(operands[3]));
  m.e = Sane(Num(operands[4]));
  m.f = Sane(Num(operands[5]));
  text_.lineX = text_.lineY = 0;
  text_.x = m.e;
  text_.y = m.f;
}

SLTextState* PDFDistillerPass::SavedTextState() {
  // Outside BT the text state is kept for the next BT, as drawing keeps it:
  // both passes then place glyphs where they are drawn.
  PushDefaultTextState();
  return &textStates_.back();
}

void PDFDistillerPass::OpRenderMode(OLObject** operands, int32_t) {
  const auto mode = static_cast<int32_t>(Num(operands[0]));
  if (inText_) {
    text_.renderMode = mode;
  } else if (SLTextState* saved = SavedTextState()) {
    saved->renderMode = mode;
  }
}

void PDFDistillerPass::OpPaintCount(OLObject**, int32_t) {
  ClearClipChain();
  pendingClip_ = 0;
  ++operatorCount_;
}

void PDFDistillerPass::OpClipMark(OLObject**, int32_t) {
  // No path is built here: the mark alone goes into the state, where q and
  // Q scope it and the runs shown under it carry it.
  auto* node = new SLClipNode;
  node->kind = pendingClip_ == 2 ? SL_CLIP_EVENODD : SL_CLIP_NONZERO;
  if (clipTail_ == nullptr) {
    clipHead_ = node;
  } else {
    clipTail_->next = node;
  }
  clipTail_ = node;
  if (state_ != nullptr) state_->AddClip(clipHead_);
  ClearClipChain();
  pendingClip_ = 0;
  ++operatorCount_;
}

void PDFDistillerPass::OpFillComponents(OLObject** operands, int32_t count) {
  SLColorSpace* space = state_ != nullptr ? state_->fillSpace : nullptr;
  const bool named = currentEntry_ != nullptr && currentEntry_->name[2] == 'n';
  if (!named || space == nullptr || space->GetFamily() != SL_CS_PATTERN) {
    OpComponents(operands, count);
    return;
  }
  // A pattern's cell is never drawn here: only the components before its
  // name are kept.
  double v[4] = {};
  const int32_t n = std::min<int32_t>(std::max<int32_t>(count - 1, 0), 4);
  for (int32_t i = 0; i < n; ++i) v[i] = Sane(Num(operands[i]));
  if (n > 0) SetColorSide(false, space, v, n, false);
}

void PDFDistillerPass::OpConcat(OLObject** operands, int32_t) {
  if (state_ == nullptr) return;
  state_->Concat(Sane(Num(operands[0])), Sane(Num(operands[1])), Sane(Num(operands[2])),
                 Sane(Num(operands[3])), Sane(Num(operands[4])), Sane(Num(operands[5])));
}
