#pragma once
// Turns the push parser's events for one chapter into the content of a
// structure document. This part holds the pending piece: every handler that
// adds to a paragraph starts the parser's one piece, styles it from an
// element, and flushes it into the target fragment.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSValues.h"
#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLElementStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"

class QVEHTMLSaxParser {
 public:
  QVEHTMLSaxParser();
  virtual ~QVEHTMLSaxParser();
  QVEHTMLSaxParser(const QVEHTMLSaxParser&) = delete;
  QVEHTMLSaxParser& operator=(const QVEHTMLSaxParser&) = delete;

  // --- Pending piece ---
  // Starts the parser's piece unless one is pending already.
  void BeginPiece(int32_t kind, int32_t subKind);
  // Fills the template from an element's computed style; null runs only the
  // heading and link steps.
  void ApplyPieceStyle(const QVEHTMLElementStyle* element);
  void SetPieceBoxSize(const QVECSSLength& width, const QVECSSLength& height, double boxWidth,
                       double boxHeight);
  // Appends the pending piece to the target fragment and resets the template.
  void FlushPiece();
  // The collapsed text of textBuffer (malloc'd UTF-8, the caller frees it),
  // or null when there is nothing to collapse or memory runs out. next is the
  // element whose tag ends the character data.
  char* CollapseWhiteSpace(const QVEHTMLElementStyle* next);

  // The fragment pieces go to: the chapter's outside footnote content, the
  // open footnote item's inside it, else none.
  QVEHTMLStructureFrag* GetTargetFragment() const;
  const QVEHTMLElementStyle* CurrentElement() const {
    return elements.empty() ? nullptr : elements.back().get();
  }
  bool HasPendingPiece() const { return pendingPiece != nullptr; }
  HTMLContentPiece* PendingPiece() { return pendingPiece; }
  const HTMLPieceStyle& PieceTemplate() const { return pieceTemplate; }

  // --- State the handlers share ---
  QVEHTMLStructureDoc* document = nullptr;  // borrowed
  int32_t fragmentMode = -1;
  uint8_t emitContent = 1;
  std::vector<std::unique_ptr<QVEHTMLElementStyle>> elements;  // outermost first
  std::string textBuffer;
  int64_t tagStart = 0;
  int64_t tagEnd = 0;

  int32_t headDepth = 0;
  int32_t headingDepth = 0;
  int32_t anchorDepth = 0;
  int32_t superDepth = 0;
  int32_t subDepth = 0;
  double superBaseSize = 0;
  double subBaseSize = 0;
  uint8_t rubyOpen = 0;
  int32_t rtDepth = 0;
  int32_t rpDepth = 0;
  int32_t footnoteContentDepth = 0;
  int32_t footnoteItemCount = 0;
  QVEHTMLStructureFrag* footnoteFragment = nullptr;  // owned by the document

 private:
  void ResetPiece();

  HTMLContentPiece* pendingPiece = nullptr;
  HTMLContentPiece piece;
  HTMLPieceStyle pieceTemplate;
};
