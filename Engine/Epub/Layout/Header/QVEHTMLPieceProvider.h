#pragma once
// The bridge from a chapter's content pieces to the typesetting core: the
// reader's settings as the core sees them, the piece decoration and the
// provider the core pulls pieces from.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Css/Header/QVECSSBorderDecl.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/PageElements/Header/QVELineEle.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"

class IQVFontEngineLite;

// The host's fallback font files as one layout run finds them: every piece
// asks, and each question would take the font engine's lock and fold names.
// Filled as asked; the registrations do not change while a page is laid out.
struct QVEPieceFontDefaults {
  const wchar_t* CharsetFile(IQVFontEngineLite* engine, uint32_t charset);
  const wchar_t* DefaultFile(IQVFontEngineLite* engine);

  IQVFontEngineLite* engine = nullptr;
  bool haveDefault = false;
  const wchar_t* defaultFile = nullptr;
  static constexpr int32_t kCharsets = 8;
  int32_t count = 0;
  uint32_t charsets[kCharsets] = {};
  const wchar_t* files[kCharsets] = {};
};

struct LigarePieceDecoParam {
  double fontSizeScale = 1.0;
  const wchar_t* bodyFontFamily = nullptr;  // the reader's font file for charset 0
  double tabStop = -1;           // em; below 0 keeps the style's
  double lineGap = -1;           // factor; below 0 keeps the style's
  double paragraphSpacing = -1;  // factor; below 0 keeps the style's
  double firstLineIndent = -1;   // em; below 0 keeps the style's
  QV_BOX box;                    // base of object sizes in percent
  int32_t mode = 0;              // 0 layout; 1, 2 the measuring passes
  uint8_t productBook = 0;
  uint8_t fixedLayout = 0;
  uint8_t fixedFontSize = 0;
  double fontSize = 0;
  void* fontEngine = nullptr;
  const wchar_t* bodyFontName = nullptr;
  void* parkedRuby = nullptr;         // a QVEParkedRubyList
  void* parkedInlineBoxes = nullptr;  // a QVEParkedInlineBoxList
  // The reader's font file per charset code (0 the body text); when absent
  // bodyFontFamily serves charset 0.
  const std::map<int32_t, const wchar_t*>* bodyFontFamilies = nullptr;
  // Null: every piece asks the font engine itself.
  QVEPieceFontDefaults* fontDefaults = nullptr;
};

// A ruby record with the runs it points at; the core reads them while it
// lays out and while its items are walked.
struct QVEParkedRuby {
  LG_RUBY ruby;
  std::vector<LG_RUBYRUN> bases;
  std::vector<LG_RUBYRUN> annotations;
};
using QVEParkedRubyList = std::vector<std::unique_ptr<QVEParkedRuby>>;
using QVEParkedInlineBoxList = std::vector<std::unique_ptr<LG_INLINEBOX[]>>;

// Code tables of the decoration.
int32_t QVEPieceKindCode(const HTMLContentPiece& piece);
int32_t QVEPieceWeightCode(int32_t cssWeight);  // 1 regular, 2 bold, 0 other
int32_t QVEPieceSlantCode(int32_t cssStyle);    // 2 italic/oblique, 1 normal, 0 other

// Paragraph values of a piece after the reader's settings: line gap factor,
// paragraph spacing factor (line gap - 1 at least) and first-line indent.
struct QVEPieceParagraphValues {
  double lineGap = 1;
  double paragraphSpacing = 0;
  double firstLineIndent = 0;
  bool fixedPitch = false;  // lines stand pitchRatio font sizes apart
  double pitchRatio = 0;
};
QVEPieceParagraphValues QVEApplyReaderParagraphValues(const HTMLPieceStyle& style,
                                                      const LigarePieceDecoParam& param,
                                                      bool useBookStyle);

// The display size of an inline object as two scales over two bases:
// (baseWidth x scaleX, baseHeight x scaleY).
struct QVEInlineObjectSize {
  double scaleX = 0;
  double baseWidth = 0;
  double scaleY = 0;
  double baseHeight = 0;
};
QVEInlineObjectSize QVEComputeInlineObjectSize(const QVECSSLength& width,
                                               const QVECSSLength& height, double naturalW,
                                               double naturalH, double fontSize,
                                               const LigarePieceDecoParam& param);

// The font list the core tries in order: the reader's font; the reader's
// font of the style's charset alone when there is one; else the style's
// fonts, then the font engine's fallbacks; at most LG_FONTLIST::kMaxEntries.
void QVESelectPieceFonts(const HTMLPieceStyle& style, const LigarePieceDecoParam& param,
                         LG_FONTLIST* out);

// Fills out from piece; a piece without a style is left as the core set it.
// The core's ruby record of a ruby piece, parked in param's list; null
// without a list, a group or a font engine.
const LG_RUBY* QVEMakePieceRuby(const HTMLContentPiece& piece, const LigarePieceDecoParam& param);
// The core's inline boxes of a block boundary, parked in param's list;
// count 0 and null without a list or boxes.
const LG_INLINEBOX* QVEMakeInlineBoxes(const HTMLContentPiece& piece,
                                       const LigarePieceDecoParam& param, int32_t* count);

LG_CONTENTPIECE& QVEDecoratePiece(LG_CONTENTPIECE& out, const HTMLContentPiece& piece,
                                  const LigarePieceDecoParam& param);

using QVEPieceDecoration = std::function<LG_CONTENTPIECE&(LG_CONTENTPIECE&, const HTMLContentPiece&)>;
QVEPieceDecoration QVEBindPieceDecoration(const LigarePieceDecoParam& param);


// A CSS border side as the core's: dotted, dashed and solid only; false
// (and style 0) for any other side or one without a colour.
bool QVEToCoreBorderSide(const QVECSSBorderSide& side, double fontSize, double scale,
                         LG_BORDER* out);
// The core's sides (left, right, top, bottom) as element strokes (top,
// bottom, left, right).
void QVEToElementBorders(const LG_BORDER core[4], QVEStrokeRecord out[4]);
void QVECopyCornerRadii(const double core[8], double out[8]);

class QVEHTMLPieceProvider {
 public:
  QVEHTMLPieceProvider(const HTMLContentPieceIterator& current,
                       const HTMLContentPieceIterator& end, const HTMLContentPiece* opening,
                       QVEPieceDecoration decorate);
  // 1 when a piece was delivered, 0 at the end of the range.
  int32_t Read(LG_CONTENTPIECE* out);
  // The core's provider callback: context is the provider.
  static bool ReadPiece(void* context, LG_CONTENTPIECE& out);

  HTMLContentPieceIterator current;
  HTMLContentPieceIterator end;
  const HTMLContentPiece* opening = nullptr;
  QVEPieceDecoration decorate;
  uint8_t openingPending = 1;
  // The piece last handed out (the core keeps pointers into it only while
  // the next Read has not run).
  HTMLContentPiece last;
};
