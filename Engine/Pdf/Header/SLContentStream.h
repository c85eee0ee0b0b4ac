// The content-stream interpreter: reads a page's (or a form's, a pattern
// cell's, a glyph procedure's, an appearance's) content operator by
// operator, finds each in the sorted table of its pass, checks the operands
// and runs the operator's handler, collecting display-list entries.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Pdf/Header/SLDisplayList.h"

class ISLGraphics;
class ICommonStream;
class OLDict;
class OLObject;
class OLStream;
class SLContentReader;
class PDFParser;
class PDFTextDistiller;
class ContentTextStream;
struct SLClipNode;
class SLResourceCache;
class SLResources;
class SLSpecialOP;
class SLState;
class SLContentStream;
class SLColorSpace;
class SLText;

// Operators one page pass runs at most, nested passes included: content
// that draws forms from forms would otherwise multiply without bound.
inline constexpr int64_t kMaxPageOperators = 10000000;
// Nested passes one page pass starts at most; the next one ends the pass as
// the operator budget does. A nested pass costs far more than an operator
// (its reader, state and scope), so fan-out is cut here first.
inline constexpr int64_t kMaxPageSubStreams = 4096;
// Raw bytes of one inline image at most.
inline constexpr int64_t kMaxInlineImageBytes = 64 << 20;
inline constexpr int32_t kSLMaxOperands = 8;

enum SLPass : int32_t {
  SL_PASS_DISPLAY = 0,
  SL_PASS_DISTILLER = 1,
  SL_PASS_TEXT = 2,
};

// What a content pass needs of its page.
class ISLContentPage {
 public:
  virtual ~ISLContentPage() = default;
  virtual int32_t GetPageIndex() = 0;
  virtual PDFParser* GetParser() = 0;
  virtual OLObject* GetContents() = 0;
  virtual OLObject* GetResources() = 0;
  // The scope the page's own resources are looked up after (null for none).
  virtual SLResources* GetResourceScope() { return nullptr; }
  virtual SLResourceCache* GetDocumentCache() { return nullptr; }
  // /Rotate in degrees and the crop box (width and height exchanged for 90
  // and 270).
  virtual int32_t GetRotation() = 0;
  virtual QV_BOX GetCropBox() = 0;
  // Created empty on first use.
  virtual SLDisplayList* GetDisplayList() = 0;
  virtual PDFTextDistiller* GetOrCreateDistiller() { return nullptr; }
  virtual ContentTextStream* GetContentTextStream() { return nullptr; }
};

using SLOperatorHandler = void (SLContentStream::*)(OLObject** operands, int32_t count);
using SLRepairFunction = void (SLContentStream::*)(OLObject** operands, int32_t size,
                                                   int32_t* count);

// Operand kinds: what an operand position accepts.
enum SLOperandKind : int32_t {
  SL_KIND_BOOLEAN = 0,
  SL_KIND_INTEGER = 1,
  SL_KIND_NUMBER = 2,
  SL_KIND_STRING = 3,
  SL_KIND_NAME = 4,
  SL_KIND_ARRAY = 5,
  SL_KIND_DICT_OR_NAME = 6,
  SL_KIND_NUMBER_OR_NAME = 7,
  SL_KIND_NONE = 8,
};

struct SLOperatorEntry {
  char name[4];
  // Exact when 0 or more; -n: at most n operands.
  int32_t count;
  int32_t kinds[kSLMaxOperands];
  // Empty: the operator is recognised but not run.
  SLOperatorHandler handler;
};

struct SLOperatorRepair {
  char name[4];
  int32_t count;
  SLRepairFunction repair;
};

struct SLTextState {
  double charSpacing = 0;
  double wordSpacing = 0;
  double scaling = 100;
  double leading = 0;
  int32_t renderMode = 0;
  double rise = 0;
};

class SLContentStream {
 public:
  SLContentStream();
  SLContentStream(const SLContentStream&) = delete;
  SLContentStream& operator=(const SLContentStream&) = delete;
  virtual ~SLContentStream();

  void Clear();
  // 0 for a null page or contents that cannot be read, else 1.
  int32_t ParsePage(ISLContentPage* page, int32_t pass);
  // One stream with its own resources, nested `depth` deep (0 for a stream
  // drawn by a page). Runs nothing past kMaxSubStreamDepth or for a stream
  // already being interpreted on this thread.
  void ParseSubStream(SLDisplayList* displayList, SLGraphicsList* target, PDFParser* document,
                      OLObject* stream, SLState* state, SLResourceCache* documentCache,
                      SLResources* parentScope, int32_t pass, int32_t depth = 0);
  // 0 when the contents are missing or are not a stream or an array of
  // streams.
  int32_t Run(int32_t pass);

  void AppendEntry(ISLGraphics* object, SLState* stateCopy);
  // policy 0: a new object (the current one appended first); 1: the current
  // one if of that type; 2: the current one if of that type, else a new one
  // (a text object set aside while a path is built inside it).
  ISLGraphics* GetCurrentObject(int32_t type, int32_t policy);
  void FinishPath(ISLGraphics* path);
  // After BI: reads the dictionary up to ID and answers the image's decoded
  // bytes, or null. With data, *dictOut receives the dictionary; the caller
  // owns both and deletes the dictionary after the data.
  ICommonStream* ReadInlineImage(OLDict** dictOut);
  void PushDefaultTextState();

  // The operator tables of a pass, sorted by strcmp of the names.
  static const SLOperatorEntry* GetOperatorTable(int32_t pass, int32_t* size);
  static const SLOperatorEntry* FindOperator(const SLOperatorEntry* table, int32_t size,
                                             const char* name);
  static const SLOperatorRepair* GetRepairTable(int32_t* size);
  // True when the count and every operand's type fit the row.
  static bool CheckOperands(const SLOperatorEntry& entry, OLObject** operands, int32_t count);

  SLState* GetState() { return state_; }
  std::vector<SLGraphicsEntry>& GetCollected() { return collected_; }
  SLResources* GetResourceScope() { return resources_; }
  // Takes over the owned resource scope (null when borrowed).
  SLResources* TakeResourceScope();
  int64_t GetOperatorsRun() const { return operatorsRun_; }
  bool WasCutShort() const { return cutShort_; }
  const double* GetGlyphMetrics() const { return glyphMetrics_; }
  // A glyph procedure that began with d1: its colour operators are ignored
  // and it paints in the colour the text is shown in.
  bool IsUncolouredGlyph() const { return uncolouredGlyph_; }

 protected:
  // Runs an operator found in the pass's table.
  void Dispatch(const char* name, OLObject** operands, int32_t count, int32_t pass);
  void RepairHorizontalScaling(OLObject** operands, int32_t size, int32_t* count);
  // Lets a caller run the loop over its own table (the text passes' and
  // tests' handlers).
  void UseOperatorTable(const SLOperatorEntry* table, int32_t size) {
    tableOverride_ = table;
    tableOverrideSize_ = size;
  }
  virtual void OnUnknownOperator(const char* /*name*/, int32_t /*count*/) {}
  virtual void OnRejectedOperands(const SLOperatorEntry& /*entry*/, OLObject** /*operands*/,
                                  int32_t /*count*/) {}
  void ClearClipChain();
  void DeleteResourceScopes();

 public:
  // Handlers of the display-list pass (the operator table names them).
  void OpQuote2(OLObject** operands, int32_t count);      // "
  void OpQuote1(OLObject** operands, int32_t count);      // '
  void OpPaint(OLObject** operands, int32_t count);       // B B* F S b b* f f* s
  void OpNoEffect(OLObject** operands, int32_t count);    // DP MP ri ID EI
  void OpBeginMarked(OLObject** operands, int32_t count);  // BMC BDC
  void OpEndMarked(OLObject** operands, int32_t count);    // EMC
  void OpBeginImage(OLObject** operands, int32_t count);  // BI
  void OpBeginText(OLObject** operands, int32_t count);   // BT
  void OpBeginCompat(OLObject** operands, int32_t count);  // BX
  void OpEndCompat(OLObject** operands, int32_t count);    // EX
  void OpColorSpace(OLObject** operands, int32_t count);  // CS cs
  void OpXObject(OLObject** operands, int32_t count);     // Do
  void OpEndText(OLObject** operands, int32_t count);     // ET
  void OpGray(OLObject** operands, int32_t count);        // G g
  void OpRGB(OLObject** operands, int32_t count);         // RG rg
  void OpCMYK(OLObject** operands, int32_t count);        // K k
  void OpComponents(OLObject** operands, int32_t count);  // SC sc SCN scn
  void OpLineCap(OLObject** operands, int32_t count);     // J
  void OpLineJoin(OLObject** operands, int32_t count);    // j
  void OpMiter(OLObject** operands, int32_t count);       // M
  void OpFlatness(OLObject** operands, int32_t count);    // i
  void OpLineWidth(OLObject** operands, int32_t count);   // w
  void OpDash(OLObject** operands, int32_t count);        // d
  void OpSave(OLObject** operands, int32_t count);        // q
  void OpRestore(OLObject** operands, int32_t count);     // Q
  void OpConcat(OLObject** operands, int32_t count);      // cm
  void OpExtGState(OLObject** operands, int32_t count);   // gs
  void OpShading(OLObject** operands, int32_t count);     // sh
  void OpNextLine(OLObject** operands, int32_t count);    // T*
  void OpMoveText(OLObject** operands, int32_t count);    // Td TD
  void OpTextMatrix(OLObject** operands, int32_t count);  // Tm
  void OpTextParam(OLObject** operands, int32_t count);   // Tc Tw TL Tz Ts Tr
  void OpFont(OLObject** operands, int32_t count);        // Tf
  void OpShow(OLObject** operands, int32_t count);        // Tj
  void OpShowArray(OLObject** operands, int32_t count);   // TJ
  void OpClip(OLObject** operands, int32_t count);        // W W*
  void OpGlyphWidth(OLObject** operands, int32_t count);  // d0 d1
  void OpPathSegment(OLObject** operands, int32_t count);  // m l c v y h re
  void OpEndPath(OLObject** operands, int32_t count);     // n

 protected:
  // Text objects: the current one, or null.
  SLText* CurrentText();
  // Appends the current text object and makes a fresh one continuing it.
  void AppendAndContinueText();
  // Drops an object no entry holds.
  void DropIfUnheld(ISLGraphics* object, bool keepCurrent);
  // Before an operator that draws on its own: an open path ends there.
  void EndOpenPath();
  void SetColorSide(bool stroke, SLColorSpace* space, const double* values, int32_t n,
                    bool changeSpace);
  // gs /SMask: the mask's group form, appended to paint the mask.
  void ApplySoftMask(OLObject* mask);
  // scn / SCN with a tiling pattern: its cell, built once, and the pattern
  // appended to render it.
  void BuildTilingCell(ISLGraphics* pattern, bool stroke);

  double glyphMetrics_[6] = {};
  bool uncolouredGlyph_ = false;
  int32_t pendingClip_ = 0;
  int32_t compatibilityDepth_ = 0;
  PDFParser* document_ = nullptr;
  OLObject* contents_ = nullptr;
  bool ownsResources_ = true;
  SLResources* resources_ = nullptr;
  SLResources* textResources_ = nullptr;
  SLContentReader* reader_ = nullptr;
  ISLGraphics* currentObject_ = nullptr;
  ISLGraphics* suspendedText_ = nullptr;
  SLState* state_ = nullptr;
  std::deque<SLTextState> textStates_;
  SLSpecialOP* special_ = nullptr;
  bool parsed_ = false;
  PDFTextDistiller* distiller_ = nullptr;
  ContentTextStream* textStream_ = nullptr;
  SLClipNode* clipHead_ = nullptr;
  SLClipNode* clipTail_ = nullptr;
  bool fillChanged_ = false;
  bool strokeChanged_ = false;
  int32_t operatorCount_ = 0;
  bool xobjectSeen_ = false;
  std::vector<SLGraphicsEntry> collected_;
  int32_t pageIndex_ = -1;
  int32_t subStreamKind_ = 0;
  SLDisplayList* displayList_ = nullptr;
  SLGraphicsList* targetList_ = nullptr;
  // The row whose handler is running (shared handlers tell their operator
  // by it).
  const SLOperatorEntry* currentEntry_ = nullptr;
  // Nesting depth the caller gave ParseSubStream.
  int32_t depth_ = 0;
  // The CTM the stream starts with: the space its patterns are placed in.
  SLMatrix startMatrix_;
  // Saves past the depth limit: counted, not made, undone first by Q.
  int64_t unmadeSaves_ = 0;
  // Open marked-content sequences, each whether it hides what it holds
  // (optional content turned off), and how many of them do; deeper
  // sequences than the stack holds are counted alone.
  std::vector<uint8_t> markedContent_;
  int64_t unstackedMarks_ = 0;
  int32_t hiddenMarks_ = 0;
  // What lies inside hidden optional content draws nothing (clips still
  // apply).
  bool InHiddenContent() const { return hiddenMarks_ > 0; }
  // An XObject whose /OC is off.
  bool IsHiddenXObject(const char* name);

 private:
  void OperatorLoop(int32_t pass);

  const SLOperatorEntry* tableOverride_ = nullptr;
  int32_t tableOverrideSize_ = 0;
  int64_t operatorsRun_ = 0;
  bool cutShort_ = false;
};
