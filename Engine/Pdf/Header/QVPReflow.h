// A PDF read as a flowing book: pieces of a range of source pages are
// gathered, joined into lines and paragraphs, laid out by the typesetting
// core on the reader's screen page and turned into a reflowed page; the
// searches find where reflowed pages, lines and paragraphs start.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Text/Header/QvFlowPosition.h"
#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"
#include "Engine/Pdf/Header/ReflowPiece.h"

class DLDoc;
class DLPageEx;
class IHTMLBlockProcessor;

namespace QVPReflow {

// Source pages one page may be gathered from before it is taken as it is.
inline constexpr int32_t kLookAhead = 15;

// One piece of a gathering, with its own copy of what it shows: text runs
// are deep copies, line and block images own copies of their header and
// pixels (the catalog may release a gathered page before the layout is done).
struct WorkPiece {
  int32_t kind = REFLOW_PLACEHOLDER;
  int32_t subKind = 0;
  uint8_t synthetic = 0;
  uint8_t cutOut = 0;  // an image cut from the page's rendering (rows bottom-up)
  int32_t pageNumber = 0;
  int32_t pieceIndex = 0;
  int32_t charIndex = 0;
  std::unique_ptr<ReflowText> text;
  ReflowImage image;  // header and pixels point into the vectors below
  std::vector<uint8_t> header, pixels;

  QV_FLOWPOSITION Position() const;
  int32_t TextLength() const;
  const QV_BOX* Box() const;  // null for an empty box
};
using WorkList = std::vector<WorkPiece>;

void CopyTextPiece(const ReflowText& source, ReflowText* target);

// 1 on success (the list may be empty); 0 when from is not before to, the
// output is null or from's page number is 0.
int32_t GatherPieces(DLDoc* doc, const QVP_REARRANGE_PARSER_OPTION& option,
                     const QV_FLOWPOSITION& from, const QV_FLOWPOSITION& to, bool stopAtTo,
                     WorkList* out);
// 0, or 5 for a null list.
int32_t JoinLines(DLDoc* doc, WorkList* list);

// Content pieces number their characters on from one another, as the
// layout numbers its items: where each run begins, for mapping items back.
struct ContentSpan {
  int64_t begin = 0;   // position of the run's first character
  size_t piece = 0;    // working piece
  int32_t first = 0;   // its first character in the piece
};

// Content pieces and the strings and font records they point at.
struct ContentPieces {
  std::vector<LG_CONTENTPIECE> pieces;
  std::vector<std::unique_ptr<std::wstring>> texts;
  std::vector<std::unique_ptr<LG_FONT_DATA>> fontData;
  std::vector<std::unique_ptr<std::map<uint32_t, uint32_t>>> glyphMaps;
  std::vector<std::unique_ptr<std::wstring>> fontFiles;
  std::vector<ContentSpan> spans;
  // The working piece and character of a layout position; false outside.
  bool Source(int64_t position, size_t* piece, int32_t* character) const;
};
bool MakeContentPieces(DLDoc* doc, const QVP_REARRANGE_PARSER_OPTION& option,
                       const WorkList& list, const uint8_t start[3], ContentPieces* out);

// The reader of content pieces the block processor pulls from.
struct LgContentPieceIter {
  const LG_CONTENTPIECE* current = nullptr;
  const LG_CONTENTPIECE* end = nullptr;
};
bool ReadContentPiece(void* context, LG_CONTENTPIECE& piece);

// 1 text reflow, 2 image-segment reflow, 0 for a document without pages.
int32_t DetectReflowMode(DLDoc* doc);

// The reflow builders; codes as IQVPDoc::CreateReflowPage.
int32_t BuildForward(DLDoc* doc, const QV_FLOWPOSITION& start,
                     const QVP_REARRANGE_PARSER_OPTION& option, bool startsParagraph,
                     DLPageEx** out);
int32_t BuildBackward(DLDoc* doc, const QV_FLOWPOSITION& position,
                      const QVP_REARRANGE_PARSER_OPTION& option, DLPageEx** out);
int32_t FindLineStart(DLDoc* doc, const QVP_REARRANGE_PARSER_OPTION& option,
                      const QV_FLOWPOSITION& position, QV_FLOWPOSITION* lineStart,
                      bool* startsParagraph);
int32_t FindParagraphStart(DLDoc* doc, const QVP_REARRANGE_PARSER_OPTION& option,
                           const QV_FLOWPOSITION& position, QV_FLOWPOSITION* start);

}  // namespace QVPReflow

