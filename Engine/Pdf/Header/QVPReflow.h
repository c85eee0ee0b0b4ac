// A PDF read as a flowing book: pieces of a range of source pages are
// gathered, joined into lines and paragraphs, laid out by the typesetting
// core on the reader's screen page and turned into a reflowed page; the
// searches find where reflowed pages, lines and paragraphs start.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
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
// are deep copies, line and block images hold copies of their header and
// pixels (the catalog may release a gathered page before the layout is done),
// shared by the copies of the piece, as nothing writes them.
struct WorkPiece {
  int32_t kind = REFLOW_PLACEHOLDER;
  int32_t subKind = 0;
  uint8_t synthetic = 0;
  uint8_t cutOut = 0;  // an image cut from the page's rendering (rows bottom-up)
  int32_t pageNumber = 0;
  int32_t pieceIndex = 0;
  int32_t charIndex = 0;
  std::unique_ptr<ReflowText> text;
  ReflowImage image;  // header and pixels point into the buffers below
  std::shared_ptr<const std::vector<uint8_t>> header, pixels;

  QV_FLOWPOSITION Position() const;
  int32_t TextLength() const;
  const QV_BOX* Box() const;  // null for an empty box
};
using WorkList = std::vector<WorkPiece>;

void CopyTextPiece(const ReflowText& source, ReflowText* target);
WorkPiece CopyWorkPiece(const WorkPiece& source);

// One source page's pieces as a gathering takes them, before any cut at its
// ends or stacking below the page before; with each piece's place in the
// page's list (placeholders hold a place and are not kept).
struct GatheredPage {
  std::vector<int32_t> places;
  WorkList pieces;
  size_t bytes = 0;
};

// What the pieces of a page depend on besides the page.
struct GatherKey {
  QV_BOX crop, mirroredCrop;
  int32_t cropMode = 0;
  int32_t pieceFlags = 0;
  int32_t reflowMode = 0;
  bool operator==(const GatherKey& other) const;
};
GatherKey MakeGatherKey(const QVP_REARRANGE_PARSER_OPTION& option, int32_t reflowMode);

// Pages gathered lately, so that searches stepping back a page at a time and
// builders gathering a range again do not rebuild pages the catalog has let
// go. Bounded in pages and bytes (least recently used go first); emptied
// when the options change. Safe across threads.
class GatherCache {
 public:
  static constexpr size_t kMaxPages = 64;
  static constexpr size_t kMaxBytes = 32u << 20;

  std::shared_ptr<const GatheredPage> Find(const GatherKey& key, int32_t page);
  void Put(const GatherKey& key, int32_t page, std::shared_ptr<const GatheredPage> gathered);
  void Clear();
  // Off, every gathering reads its pages afresh (for comparing results).
  void SetEnabled(bool enabled);
  size_t PageCount();
  size_t ByteCount();

 private:
  struct Entry {
    int32_t page = 0;
    uint64_t used = 0;
    std::shared_ptr<const GatheredPage> gathered;
  };
  std::mutex mutex_;
  bool enabled_ = true;
  bool keyed_ = false;
  GatherKey key_;
  std::vector<Entry> entries_;
  size_t bytes_ = 0;
  uint64_t clock_ = 0;
};

// A gathered piece seen in place: the page's own piece, the character it
// starts at and its box once stacked (when it has one).
struct PieceView {
  const WorkPiece* piece = nullptr;
  int32_t charIndex = 0;
  bool boxed = false;  // a text run or an image: box is its box
  QV_BOX box;
  const QV_BOX* Box() const { return boxed && !ReflowBoxIsEmpty(box) ? &box : nullptr; }
};
// The pages a view reads, by page number; a caller may keep them across views.
using HeldPages = std::map<int32_t, std::shared_ptr<const GatheredPage>>;

// GatherPieces without copies: views of the pieces, valid while `held` lives.
int32_t ViewPieces(DLDoc* doc, const QVP_REARRANGE_PARSER_OPTION& option,
                   const QV_FLOWPOSITION& from, const QV_FLOWPOSITION& to, bool stopAtTo,
                   HeldPages* held, std::vector<PieceView>* out);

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

