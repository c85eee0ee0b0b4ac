#include "Engine/Pdf/Header/SLContentStream.h"

#include <algorithm>
#include <cstring>

#include "Engine/Pdf/Graphics/SLContentReader.h"
#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFLexer.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

// Handlers join these rows with the operators' own code; an empty handler
// recognises the operator without running it.
const SLOperatorEntry kPass0Table[] = {
    {"\"", 3, {2, 2, 3, 8, 8, 8, 8, 8}, &SLContentStream::OpQuote2},
    {"'", 1, {3, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpQuote1},
    {"B", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpPaint},
    {"B*", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpPaint},
    {"BDC", 2, {4, 6, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpBeginMarked},
    {"BI", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpBeginImage},
    {"BMC", 1, {4, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpBeginMarked},
    {"BT", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpBeginText},
    {"BX", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpBeginCompat},
    {"CS", 1, {4, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpColorSpace},
    {"DP", 2, {4, 6, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpNoEffect},
    {"Do", 1, {4, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpXObject},
    {"EI", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpNoEffect},
    {"EMC", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpEndMarked},
    {"ET", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpEndText},
    {"EX", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpEndCompat},
    {"F", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpPaint},
    {"G", 1, {2, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpGray},
    {"ID", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpNoEffect},
    {"J", 1, {1, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpLineCap},
    {"K", 4, {2, 2, 2, 2, 8, 8, 8, 8}, &SLContentStream::OpCMYK},
    {"M", 1, {2, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpMiter},
    {"MP", 1, {4, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpNoEffect},
    {"Q", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpRestore},
    {"RG", 3, {2, 2, 2, 8, 8, 8, 8, 8}, &SLContentStream::OpRGB},
    {"S", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpPaint},
    {"SC", -4, {2, 2, 2, 2, 8, 8, 8, 8}, &SLContentStream::OpComponents},
    {"SCN", -5, {7, 7, 7, 7, 7, 8, 8, 8}, &SLContentStream::OpComponents},
    {"T*", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpNextLine},
    {"TD", 2, {2, 2, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpMoveText},
    {"TJ", 1, {5, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpShowArray},
    {"TL", 1, {2, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpTextParam},
    {"Tc", 1, {2, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpTextParam},
    {"Td", 2, {2, 2, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpMoveText},
    {"Tf", 2, {4, 2, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpFont},
    {"Tj", 1, {3, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpShow},
    {"Tm", 6, {2, 2, 2, 2, 2, 2, 8, 8}, &SLContentStream::OpTextMatrix},
    {"Tr", 1, {1, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpTextParam},
    {"Ts", 1, {2, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpTextParam},
    {"Tw", 1, {2, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpTextParam},
    {"Tz", 1, {2, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpTextParam},
    {"W", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpClip},
    {"W*", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpClip},
    {"b", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpPaint},
    {"b*", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpPaint},
    {"c", 6, {2, 2, 2, 2, 2, 2, 8, 8}, &SLContentStream::OpPathSegment},
    {"cm", 6, {2, 2, 2, 2, 2, 2, 8, 8}, &SLContentStream::OpConcat},
    {"cs", 1, {4, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpColorSpace},
    {"d", 2, {5, 2, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpDash},
    {"d0", 2, {2, 2, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpGlyphWidth},
    {"d1", 6, {2, 2, 2, 2, 2, 2, 8, 8}, &SLContentStream::OpGlyphWidth},
    {"f", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpPaint},
    {"f*", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpPaint},
    {"g", 1, {2, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpGray},
    {"gs", 1, {4, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpExtGState},
    {"h", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpPathSegment},
    {"i", 1, {2, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpFlatness},
    {"j", 1, {1, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpLineJoin},
    {"k", 4, {2, 2, 2, 2, 8, 8, 8, 8}, &SLContentStream::OpCMYK},
    {"l", 2, {2, 2, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpPathSegment},
    {"m", 2, {2, 2, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpPathSegment},
    {"n", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpEndPath},
    {"q", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpSave},
    {"re", 4, {2, 2, 2, 2, 8, 8, 8, 8}, &SLContentStream::OpPathSegment},
    {"rg", 3, {2, 2, 2, 8, 8, 8, 8, 8}, &SLContentStream::OpRGB},
    {"ri", 1, {4, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpNoEffect},
    {"s", 0, {8, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpPaint},
    {"sc", -4, {2, 2, 2, 2, 8, 8, 8, 8}, &SLContentStream::OpComponents},
    {"scn", -5, {7, 7, 7, 7, 7, 8, 8, 8}, &SLContentStream::OpComponents},
    {"sh", 1, {4, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpShading},
    {"v", 4, {2, 2, 2, 2, 8, 8, 8, 8}, &SLContentStream::OpPathSegment},
    {"w", 1, {2, 8, 8, 8, 8, 8, 8, 8}, &SLContentStream::OpLineWidth},
    {"y", 4, {2, 2, 2, 2, 8, 8, 8, 8}, &SLContentStream::OpPathSegment},
};
const SLOperatorEntry kPass1Table[] = {
    {"\"", 3, {2, 2, 3, 8, 8, 8, 8, 8}, nullptr},
    {"'", 1, {3, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"B", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"B*", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"BDC", 2, {4, 6, 8, 8, 8, 8, 8, 8}, nullptr},
    {"BI", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"BMC", 1, {4, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"BT", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Do", 1, {4, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"EMC", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"ET", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Q", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"S", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"T*", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"TD", 2, {2, 2, 8, 8, 8, 8, 8, 8}, nullptr},
    {"TJ", 1, {5, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"TL", 1, {2, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Tc", 1, {2, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Td", 2, {2, 2, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Tf", 2, {4, 2, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Tj", 1, {3, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Tm", 6, {2, 2, 2, 2, 2, 2, 8, 8}, nullptr},
    {"Ts", 1, {2, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Tw", 1, {2, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Tz", 1, {2, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"b", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"b*", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"cm", 6, {2, 2, 2, 2, 2, 2, 8, 8}, nullptr},
    {"f", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"f*", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"n", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"q", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"s", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"sh", 1, {4, 8, 8, 8, 8, 8, 8, 8}, nullptr},
};
const SLOperatorEntry kPass2Table[] = {
    {"\"", 3, {2, 2, 3, 8, 8, 8, 8, 8}, nullptr},
    {"'", 1, {3, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"B", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"B*", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"BDC", 2, {4, 6, 8, 8, 8, 8, 8, 8}, nullptr},
    {"BI", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"BMC", 1, {4, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"BT", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"BX", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"DP", 2, {4, 6, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Do", 1, {4, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"EMC", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"ET", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"EX", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"M", 1, {2, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"MP", 1, {4, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Q", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"S", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"T*", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"TD", 2, {2, 2, 8, 8, 8, 8, 8, 8}, nullptr},
    {"TJ", 1, {5, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"TL", 1, {2, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Tc", 1, {2, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Td", 2, {2, 2, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Tf", 2, {4, 2, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Tj", 1, {3, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Tm", 6, {2, 2, 2, 2, 2, 2, 8, 8}, nullptr},
    {"Tr", 1, {1, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Ts", 1, {2, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Tw", 1, {2, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"Tz", 1, {2, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"b", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"b*", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"cm", 6, {2, 2, 2, 2, 2, 2, 8, 8}, nullptr},
    {"cs", 1, {4, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"d0", 2, {2, 2, 8, 8, 8, 8, 8, 8}, nullptr},
    {"d1", 6, {2, 2, 2, 2, 2, 2, 8, 8}, nullptr},
    {"f", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"f*", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"g", 1, {2, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"i", 1, {2, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"k", 4, {2, 2, 2, 2, 8, 8, 8, 8}, nullptr},
    {"n", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"q", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"rg", 3, {2, 2, 2, 8, 8, 8, 8, 8}, nullptr},
    {"s", 0, {8, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"sc", -4, {2, 2, 2, 2, 8, 8, 8, 8}, nullptr},
    {"scn", -5, {7, 7, 7, 7, 7, 8, 8, 8}, nullptr},
    {"sh", 1, {4, 8, 8, 8, 8, 8, 8, 8}, nullptr},
    {"w", 1, {2, 8, 8, 8, 8, 8, 8, 8}, nullptr},
};

constexpr int32_t kPass0Size = static_cast<int32_t>(sizeof(kPass0Table) / sizeof(kPass0Table[0]));
constexpr int32_t kPass1Size = static_cast<int32_t>(sizeof(kPass1Table) / sizeof(kPass1Table[0]));
constexpr int32_t kPass2Size = static_cast<int32_t>(sizeof(kPass2Table) / sizeof(kPass2Table[0]));

// The content passes running on this thread: the streams open on the chain
// (a page pass and the sub-streams it nests) and what is left of the
// operator budget of the outermost pass.
struct PassChain {
  std::vector<OLObject*> open;
  int64_t budget = kMaxPageOperators;
  int64_t subStreams = kMaxPageSubStreams;
};
thread_local PassChain* tlsChain = nullptr;

bool KindAccepts(int32_t kind, int32_t type) {
  switch (kind) {
    case SL_KIND_BOOLEAN: return type == OL_BOOLEAN;
    case SL_KIND_INTEGER: return type == OL_INTEGER;
    case SL_KIND_NUMBER: return type == OL_INTEGER || type == OL_DOUBLE;
    case SL_KIND_STRING: return type == OL_STRING;
    case SL_KIND_NAME: return type == OL_NAME;
    case SL_KIND_ARRAY: return type == OL_ARRAY;
    case SL_KIND_DICT_OR_NAME: return type == OL_DICT || type == OL_NAME;
    case SL_KIND_NUMBER_OR_NAME: return type == OL_INTEGER || type == OL_DOUBLE || type == OL_NAME;
    default: return false;
  }
}

OLObject* Resolve(OLObject* object, PDFParser* parser) {
  if (object != nullptr && object->GetType() == OL_REF) {
    return static_cast<OLRef*>(object)->Resolve(parser);
  }
  return object;
}

OLDict* StreamResources(OLObject* stream) {
  if (stream == nullptr || stream->GetType() != OL_STREAM) return nullptr;
  OLDict* dict = static_cast<OLStream*>(stream)->GetDict();
  if (dict == nullptr) return nullptr;
  OLObject* resources = dict->Get(pdfname::Resources);
  return resources != nullptr && resources->GetType() == OL_DICT ? static_cast<OLDict*>(resources)
                                                                 : nullptr;
}

}  // namespace

namespace {

template <typename Row>
const Row* FindRow(const Row* table, int32_t size, const char* name) {
  int32_t low = -1;
  int32_t high = size;
  int c = 1;
  while (high - low > 1) {
    const int32_t middle = (low + high) / 2;
    c = std::strcmp(table[middle].name, name);
    if (c >= 0) high = middle;
    if (c <= 0) low = middle;
  }
  return c == 0 && low >= 0 ? &table[low] : nullptr;
}

}  // namespace

const SLOperatorEntry* SLContentStream::GetOperatorTable(int32_t pass, int32_t* size) {
  int32_t n = 0;
  const SLOperatorEntry* table = nullptr;
  switch (pass) {
    case SL_PASS_DISPLAY: table = kPass0Table; n = kPass0Size; break;
    case SL_PASS_DISTILLER: table = kPass1Table; n = kPass1Size; break;
    case SL_PASS_TEXT: table = kPass2Table; n = kPass2Size; break;
    default: break;
  }
  if (size != nullptr) *size = n;
  return table;
}

const SLOperatorEntry* SLContentStream::FindOperator(const SLOperatorEntry* table, int32_t size,
                                                     const char* name) {
  if (table == nullptr || name == nullptr) return nullptr;
  return FindRow(table, size, name);
}


const SLOperatorRepair* SLContentStream::GetRepairTable(int32_t* size) {
  static const SLOperatorRepair kRepairs[] = {
      {"Tz", 1, &SLContentStream::RepairHorizontalScaling},
  };
  if (size != nullptr) *size = 1;
  return kRepairs;
}

bool SLContentStream::CheckOperands(const SLOperatorEntry& entry, OLObject** operands,
                                    int32_t count) {
  if (entry.count < 0 ? count > -entry.count : count != entry.count) return false;
  for (int32_t i = 0; i < count && i < kSLMaxOperands; ++i) {
    if (operands[i] == nullptr || !KindAccepts(entry.kinds[i], operands[i]->GetType())) {
      return false;
    }
  }
  return true;
}

void SLContentStream::RepairHorizontalScaling(OLObject** operands, int32_t size, int32_t* count) {
  if (size < 1) return;
  operands[0] = new OLDouble(100.0);
  *count = 1;
}

SLContentStream::SLContentStream() = default;

SLContentStream::~SLContentStream() {
  ClearClipChain();
  Clear();
  textStates_.clear();
}

void SLContentStream::ClearClipChain() {
  SLClipNode* node = clipHead_;
  while (node != nullptr) {
    SLClipNode* next = node->next;
    delete node;
    node = next;
  }
  clipHead_ = clipTail_ = nullptr;
}

void SLContentStream::DeleteResourceScopes() {
  if (ownsResources_) delete resources_;
  resources_ = nullptr;
  ownsResources_ = true;
  delete textResources_;
  textResources_ = nullptr;
}

SLResources* SLContentStream::TakeResourceScope() {
  if (!ownsResources_) return nullptr;
  SLResources* scope = resources_;
  resources_ = nullptr;
  return scope;
}

void SLContentStream::Clear() {
  delete state_;
  state_ = nullptr;
  textStates_.clear();
  if (special_ != nullptr) {
    ISLGraphics::Release(special_);
    special_ = nullptr;
  }
  DeleteResourceScopes();
  for (auto& entry : collected_) ISLGraphics::Release(entry.object);
  collected_.clear();
  parsed_ = false;
  operatorCount_ = 0;
  xobjectSeen_ = false;
}

void SLContentStream::PushDefaultTextState() {
  if (textStates_.empty()) textStates_.emplace_back();
}

int32_t SLContentStream::ParsePage(ISLContentPage* page, int32_t pass) {
  if (page == nullptr) return 0;
  pageIndex_ = page->GetPageIndex();
  subStreamKind_ = 0;
  ClearClipChain();
  if (pass != SL_PASS_DISPLAY || !parsed_) {
    if (pass == SL_PASS_DISPLAY) parsed_ = true;
    document_ = page->GetParser();
    if (contents_ == nullptr) contents_ = page->GetContents();
    displayList_ = pass == SL_PASS_DISPLAY ? page->GetDisplayList() : nullptr;
    if (state_ == nullptr) state_ = new SLState(page->GetRotation(), page->GetCropBox());
    state_->ResetMatrix();
    startMatrix_ = state_->ctm;
  }
  if (special_ == nullptr) {
    special_ = static_cast<SLSpecialOP*>(ISLGraphics::Create(SL_SPECIAL));
    ISLGraphics::Retain(special_);
  }
  if (pass != SL_PASS_DISPLAY || resources_ == nullptr) {
    OLObject* resources = page->GetResources();
    if (pass == SL_PASS_DISPLAY || pass == SL_PASS_TEXT) {
      if (ownsResources_) delete resources_;
      resources_ = new SLResources(page, resources, page->GetResourceScope(),
                                   page->GetDocumentCache(), 0);
      ownsResources_ = true;
    }
    if (pass != SL_PASS_DISPLAY) {
      delete textResources_;
      textResources_ = new SLResources(page, resources, page->GetResourceScope(),
                                       page->GetDocumentCache(), 0);
    }
  }
  if (pass != SL_PASS_DISPLAY && pass != SL_PASS_TEXT) distiller_ = page->GetOrCreateDistiller();
  textStream_ = page->GetContentTextStream();
  const int32_t result = Run(pass);
  if (state_ != nullptr) state_->ResetTextState(true, false);
  return result;
}

void SLContentStream::ParseSubStream(SLDisplayList* displayList, SLGraphicsList* target,
                                     PDFParser* document, OLObject* stream, SLState* state,
                                     SLResourceCache* documentCache, SLResources* parentScope,
                                     int32_t pass, int32_t depth) {
  if (document == nullptr || stream == nullptr) return;
  depth_ = depth;
  subStreamKind_ = 1;
  uncolouredGlyph_ = false;
  document_ = document;
  contents_ = stream;
  displayList_ = displayList;
  if (target != nullptr) {
    targetList_ = target;
    pageIndex_ = target->GetPageIndex();
  }
  OLDict* resources = StreamResources(stream);
  DeleteResourceScopes();
  if (resources != nullptr) {
    resources_ = new SLResources(stream, resources, parentScope, documentCache, 0);
    textResources_ = new SLResources(stream, resources, parentScope, documentCache, 0);
  } else {
    resources_ = parentScope;
    ownsResources_ = false;
    if (stream->GetType() == OL_STREAM && static_cast<OLStream*>(stream)->GetDict() != nullptr) {
      subStreamKind_ = 2;
    }
  }
  delete state_;
  if (state != nullptr) {
    state_ = new SLState(state);
    state_->ResetTextState(true, false);
  } else {
    state_ = new SLState;
  }
  startMatrix_ = state_->ctm;
  if (special_ == nullptr) {
    special_ = static_cast<SLSpecialOP*>(ISLGraphics::Create(SL_SPECIAL));
    ISLGraphics::Retain(special_);
  }
  Run(pass);
}

int32_t SLContentStream::Run(int32_t pass) {
  OLObject* contents = Resolve(contents_, document_);
  if (contents == nullptr) return 0;
  if (contents->GetType() == OL_ARRAY) {
    auto* array = static_cast<OLArray*>(contents);
    for (int32_t i = array->GetCount() - 1; i >= 0; --i) {
      OLObject* element = array->Get(i);
      if (element == nullptr || element->GetType() != OL_STREAM) return 0;
    }
  } else if (contents->GetType() != OL_STREAM) {
    return 0;
  }

  PassChain outer;
  const bool outermost = tlsChain == nullptr;
  if (outermost) tlsChain = &outer;
  PassChain* chain = tlsChain;
  cutShort_ = false;
  operatorsRun_ = 0;
  // A stream that is already being interpreted on this chain draws itself;
  // so does any chain deeper than the nesting limit. Neither runs again.
  const int32_t level = std::max<int32_t>(depth_, static_cast<int32_t>(chain->open.size()));
  const bool reentered =
      std::find(chain->open.begin(), chain->open.end(), contents) != chain->open.end();
  if (level > kMaxSubStreamDepth || reentered) {
    if (outermost) tlsChain = nullptr;
    cutShort_ = true;
    return 1;
  }
  if (!outermost && --chain->subStreams < 0) {
    chain->budget = 0;
    cutShort_ = true;
    return 1;
  }

  PDFNameTable* names = document_ != nullptr ? document_->GetNameTable() : nullptr;
  reader_ = new SLContentReader(new PDFLexer(contents, names), document_);
  chain->open.push_back(contents);
  OperatorLoop(pass);
  chain->open.pop_back();
  delete reader_;
  reader_ = nullptr;
  if (outermost) tlsChain = nullptr;
  return 1;
}

void SLContentStream::OperatorLoop(int32_t pass) {
  PushDefaultTextState();
  // Marked content does not reach across streams.
  markedContent_.clear();
  unstackedMarks_ = 0;
  hiddenMarks_ = 0;
  operatorCount_ = 0;
  xobjectSeen_ = false;
  OLObject* operands[kSLMaxOperands] = {};
  int32_t count = 0;
  char name[4];
  PassChain* chain = tlsChain;
  const size_t firstEntry = collected_.size();
  // The operands are the reader's, valid while their operator runs.
  while (reader_->ReadOperation(operands, kSLMaxOperands, &count, name)) {
    if (chain->budget <= 0) {
      cutShort_ = true;
      break;
    }
    --chain->budget;
    ++operatorsRun_;
    Dispatch(name, operands, count, pass);
  }
  if (pass == SL_PASS_DISPLAY && special_ != nullptr) special_->SetFinished();
  // An object still open at the end was never appended: nothing holds it.
  if (currentObject_ != nullptr && currentObject_ != suspendedText_ &&
      currentObject_->GetRefCount() == 0) {
    ISLGraphics::Destroy(currentObject_);
  }
  if (suspendedText_ != nullptr && suspendedText_->GetRefCount() == 0) {
    ISLGraphics::Destroy(suspendedText_);
  }
  currentObject_ = suspendedText_ = nullptr;
  // Only this run's entries: those of an earlier run belong to the list.
  if (displayList_ != nullptr && subStreamKind_ == 0) {
    displayList_->AddEntries(std::vector<SLGraphicsEntry>(
        collected_.begin() + static_cast<std::ptrdiff_t>(firstEntry), collected_.end()));
  }
}

void SLContentStream::Dispatch(const char* name, OLObject** operands, int32_t count,
                               int32_t pass) {
  int32_t size = 0;
  const SLOperatorEntry* table = tableOverride_;
  if (table != nullptr) {
    size = tableOverrideSize_;
  } else {
    table = GetOperatorTable(pass, &size);
  }
  const SLOperatorEntry* entry = FindOperator(table, size, name);
  if (entry == nullptr) {
    if (*name != 0) OnUnknownOperator(name, count);
    return;
  }
  if (entry->handler == nullptr) return;
  currentEntry_ = entry;
  if (CheckOperands(*entry, operands, count)) {
    (this->*entry->handler)(operands, count);
    return;
  }
  OnRejectedOperands(*entry, operands, count);

  int32_t repairs = 0;
  const SLOperatorRepair* repairTable = GetRepairTable(&repairs);
  const SLOperatorRepair* repair = FindRow(repairTable, repairs, name);
  if (repair == nullptr || repair->count > kSLMaxOperands) return;
  OLObject* produced[kSLMaxOperands] = {};
  int32_t made = 0;
  (this->*repair->repair)(produced, kSLMaxOperands, &made);
  if (made >= 1) (this->*entry->handler)(produced, made);
  for (int32_t i = 0; i < kSLMaxOperands; ++i) SafeReleaseObject(&produced[i]);
}

void SLContentStream::AppendEntry(ISLGraphics* object, SLState* stateCopy) {
  fillChanged_ = false;
  strokeChanged_ = false;
  if (InHiddenContent() && object != nullptr && object != special_) {
    // Hidden content keeps its clips, the cells of its patterns and the
    // groups of its soft masks; nothing of it paints.
    const int32_t type = object->GetType();
    const bool keep = (type == SL_PATH && object->GetPaintCode() == 9) || type == SL_TILING ||
                      (type == SL_FORM && object->IsSoftMaskForm());
    if (!keep) {
      delete stateCopy;
      return;
    }
  }
  int32_t kind = 0;
  if (object != nullptr) {
    if (subStreamKind_ == 0) {
      if (displayList_ != nullptr) kind = SL_ENTRY_PAGE;
    } else if (targetList_ != nullptr) {
      kind = SL_ENTRY_NESTED;
    }
  }
  if (kind == 0) {
    delete stateCopy;
    return;
  }
  ISLGraphics::Retain(object);
  collected_.push_back(SLGraphicsEntry{object, stateCopy, kind});
}

ISLGraphics* SLContentStream::GetCurrentObject(int32_t type, int32_t policy) {
  switch (policy) {
    case 0: {
      if (currentObject_ != nullptr) AppendEntry(currentObject_, new SLState(state_));
      currentObject_ = ISLGraphics::Create(type);
      return currentObject_;
    }
    case 1:
      return currentObject_ != nullptr && currentObject_->GetType() == type ? currentObject_
                                                                             : nullptr;
    case 2: {
      if (currentObject_ != nullptr && currentObject_->GetType() == type) return currentObject_;
      if (currentObject_ != nullptr) {
        if (currentObject_->GetType() == SL_TEXT) {
          suspendedText_ = currentObject_;
        } else {
          AppendEntry(currentObject_, new SLState(state_));
        }
      }
      currentObject_ = ISLGraphics::Create(type);
      return currentObject_;
    }
    default: return nullptr;
  }
}

void SLContentStream::FinishPath(ISLGraphics* path) {
  if (path == nullptr || path->GetType() != SL_PATH) return;
  ISLGraphics::Retain(path);
  if (pendingClip_ != 0) {
    if (path->GetPaintCode() == 0 || InHiddenContent()) path->SetPaintCode(9);
    path->SetClipRule(pendingClip_);
    auto* node = new SLClipNode;
    node->kind = pendingClip_ == 2 ? SL_CLIP_EVENODD : SL_CLIP_NONZERO;
    if (clipTail_ == nullptr) {
      clipHead_ = node;
    } else {
      clipTail_->next = node;
    }
    clipTail_ = node;
    if (state_ != nullptr) state_->AddClip(clipHead_);
    AppendEntry(path, new SLState(state_));
  } else if (path->GetPaintCode() != 0) {
    AppendEntry(path, new SLState(state_));
  }
  ISLGraphics::Release(path);
  pendingClip_ = 0;
  if (currentObject_ == path) currentObject_ = nullptr;
  if (suspendedText_ != nullptr) {
    currentObject_ = suspendedText_;
    suspendedText_ = nullptr;
  } else {
    currentObject_ = nullptr;
  }
  ClearClipChain();
}

ICommonStream* SLContentStream::ReadInlineImage(OLDict** dictOut) {
  if (dictOut != nullptr) *dictOut = nullptr;
  if (reader_ == nullptr) return nullptr;
  auto* dict = new OLDict(document_, 0, -1, -1);
  bool sawId = false;
  for (;;) {
    OLObject* key = reader_->ReadObject();
    if (key == nullptr) break;
    if (key->GetType() == OL_CMD && static_cast<OLCmd*>(key)->Is("ID")) {
      sawId = true;
      SafeReleaseObject(&key);
      break;
    }
    if (key->GetType() != OL_NAME) {
      SafeReleaseObject(&key);
      break;
    }
    OLObject* value = reader_->ReadObject();
    const int32_t type = value != nullptr ? value->GetType() : OL_EOF;
    if (value == nullptr || type == OL_EOF || type == OL_ERROR ||
        (type == OL_SEPARATOR && static_cast<OLSeparator*>(value)->GetKind() == SEP_ENDSTREAM)) {
      SafeReleaseObject(&key);
      SafeReleaseObject(&value);
      break;
    }
    dict->Set(static_cast<OLName*>(key)->GetName(), value);
    SafeReleaseObject(&key);
  }
  PDFLexer* lexer = reader_->GetLexer();
  ICommonStream* source = lexer->GetSource();
  int64_t start = -1;
  int64_t length = -1;
  bool ended = false;
  if (!sawId || !reader_->TakeInlineData(&start, &length, &ended)) {
    // No "ID": the rest of the stream is the data.
    start = lexer->Tell();
    length = source != nullptr ? std::max<int64_t>(0, source->GetSize() - start) : -1;
  }
  ICommonStream* window = nullptr;
  if (dictOut != nullptr && source != nullptr && start >= 0 && length >= 0 &&
      length <= kMaxInlineImageBytes) {
    window = source->CreateSubStream(start, length, dict, false);
  }
  // The decoders own the window; the dictionary must outlive them both.
  ICommonStream* data = window != nullptr ? OLStream::ApplyFilters(window, dict, 1.0) : nullptr;
  if (data == nullptr) {
    delete dict;
    return nullptr;
  }
  *dictOut = dict;
  return data;
}
