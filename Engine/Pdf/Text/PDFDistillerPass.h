// The distiller pass: runs a page's content with the text operators only
// and hands every shown glyph to the page's text distiller.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Engine/Pdf/Header/SLContentStream.h"
#include "Engine/Pdf/Header/SLMatrix.h"

class ContentTextStream;
class PDFTextDistiller;
class SLFont;
class SLForm;
class SLResources;
class SLState;
class PDFParser;

// Longest show string walked: one operand of a content stream is already
// bounded by the lexer, this keeps a single Tj from flooding the page text.
inline constexpr int32_t kMaxDistilledStringBytes = 1 << 20;

class PDFDistillerPass : public SLContentStream {
 public:
  // With a content text stream the pass collects decoded runs into it
  // instead of distilling glyphs (the content-text pass).
  explicit PDFDistillerPass(PDFTextDistiller* distiller, ContentTextStream* stream = nullptr);
  ~PDFDistillerPass() override;

  // 0 for a null page or unreadable contents, else 1.
  int32_t RunPage(ISLContentPage* page);
  // The content stream's rows of the distiller or content-text pass with
  // their handlers bound (null for any other pass).
  static const SLOperatorEntry* Table(int32_t pass, int32_t* size);

  // Walks one string glyph by glyph into the distiller.
  void DistillString(const uint8_t* bytes, int32_t length);
  // Decodes one string into the content text stream; first: the string
  // opens its show operator.
  void CollectString(const uint8_t* bytes, int32_t length, bool first);
  // The string of a show operator, walked or collected as the pass does.
  void ShowString(const uint8_t* bytes, int32_t length, bool first);

  void OpQuote2(OLObject** operands, int32_t count);
  void OpQuote1(OLObject** operands, int32_t count);
  void OpCount(OLObject** operands, int32_t count);
  void OpInlineImage(OLObject** operands, int32_t count);
  void OpBeginText(OLObject** operands, int32_t count);
  void OpXObject(OLObject** operands, int32_t count);
  void OpEndText(OLObject** operands, int32_t count);
  void OpRestore(OLObject** operands, int32_t count);
  void OpSave(OLObject** operands, int32_t count);
  void OpNextLine(OLObject** operands, int32_t count);
  void OpMoveSetLeading(OLObject** operands, int32_t count);
  void OpMove(OLObject** operands, int32_t count);
  void OpShowArray(OLObject** operands, int32_t count);
  void OpShow(OLObject** operands, int32_t count);
  void OpLeading(OLObject** operands, int32_t count);
  void OpCharSpacing(OLObject** operands, int32_t count);
  void OpWordSpacing(OLObject** operands, int32_t count);
  void OpScaling(OLObject** operands, int32_t count);
  void OpRise(OLObject** operands, int32_t count);
  void OpFont(OLObject** operands, int32_t count);
  void OpTextMatrix(OLObject** operands, int32_t count);
  void OpConcat(OLObject** operands, int32_t count);
  // Content-text pass only.
  void OpRenderMode(OLObject** operands, int32_t count);
  void OpPaintCount(OLObject** operands, int32_t count);
  void OpClipMark(OLObject** operands, int32_t count);
  void OpFillComponents(OLObject** operands, int32_t count);

  // Runs a form's content as its own pass: the form's matrix on the state
  // that drew it, its resources inside the drawing scope. Nothing runs for
  // a form already open on this thread or nested past the depth limit.
  void RunForm(PDFParser* document, SLForm* form, SLState* state, SLResources* parent,
               int32_t depth, int32_t pass);

  uint32_t GetCounter() const { return static_cast<uint32_t>(operatorCount_); }

 private:
  // The text object of BT ... ET.
  struct TextObject {
    SLMatrix matrix;
    double lineX = 0, lineY = 0;
    double x = 0, y = 0;
    double charSpacing = 0, wordSpacing = 0, scaling = 1, leading = 0, rise = 0;
    int32_t renderMode = 0;
  };
  SLFont* CurrentFont();
  // The top saved text state, which text state set outside BT goes to.
  SLTextState* SavedTextState();
  void UpdatePoint();
  void MoveAlong(double amount);

  PDFTextDistiller* target_;
  ContentTextStream* collect_;
  // The resource name each font was selected by.
  std::map<const SLFont*, std::string> fontNames_;
  bool inText_ = false;
  TextObject text_;
};
