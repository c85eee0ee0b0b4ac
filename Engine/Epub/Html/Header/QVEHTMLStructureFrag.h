#pragma once
// A parsed chapter: paragraphs of content pieces, the structure nodes that
// mark where block elements start and end, and side tables of item records
// keyed by flow position. Filled in one pass by the parser through the
// building operations below, read only afterwards.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSBorderDecl.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"
#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLNodeStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureItems.h"
#include "Engine/Epub/Html/Header/QVEHTMLTableInfo.h"
#include "Engine/Epub/Html/Header/QVEHTMLTextContent.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

class IQvStream;
class TextPieceList;
class HTMLContentPieceIterator;
class QVEHTMLPieceAtomIterator;
struct QVEHTMLRubyGroup;
struct QVEHTMLInlineBox;
typedef std::list<QVEHTMLInlineBox> QVEHTMLInlineBoxList;

// Piece kinds and sub-kinds.
enum : int32_t {
  QVE_PIECE_NONE = 0,
  QVE_PIECE_BOUNDARY = 1,
  QVE_PIECE_BREAK = 2,
  QVE_PIECE_TEXT = 3,
  QVE_PIECE_OBJECT = 4,
  QVE_PIECE_RUBY = 5,
  QVE_PIECE_INPUT = 6,
};

struct HTMLContentPiece {
  int32_t kind = 0;
  int32_t subKind = 0;
  int64_t atomOffset = 0;  // first atom inside the paragraph
  uint64_t sourceOffset = 0;
  uint64_t sourceLength = 0;
  // Text runs: the characters (in the fragment's arena); formula images:
  // the formula; ruby groups: null; everything else an empty string.
  const wchar_t* text = nullptr;
  const HTMLPieceStyle* style = nullptr;
  QVEHTMLRubyGroup* rubyGroup = nullptr;        // kind 5 only
  QVEHTMLInlineBoxList* inlineBoxes = nullptr;  // kind 1 only, null when none
};

typedef std::vector<HTMLContentPiece> QVEHTMLParagraph;
typedef std::vector<QVEHTMLParagraph> QVEHTMLParagraphList;

struct QVEHTMLRubyGroup {
  int32_t alignCode = 4;
  int32_t afterFlag = 0;
  std::vector<HTMLContentPiece> basePieces;
  std::vector<HTMLContentPiece> annotationPieces;
};

// The box of an inline element that draws a border, padding or background.
struct QVEHTMLInlineBox {
  int64_t startAtom = 0;
  int64_t endAtom = -1;  // -1 while the element is open
  double fontSizePx = 0;
  int32_t whiteSpace = -1;
  QVECSSColorValue backgroundColor;
  QVECSSLength margins[4];   // left, right, top, bottom
  QVECSSLength paddings[4];  // left, right, top, bottom
  QVECSSBorderSide borders[4];
  QVECSSBorderCorner radii[4];  // top-left, top-right, bottom-right, bottom-left
};

struct QVEHTMLStructureNode {
  int32_t tag = 0;
  int32_t phase = 0;  // 1 start, 2 end
  QV_FLOWPOSITION position;
  uint64_t idHash = 0;
  int32_t nodeType = 0;
  int32_t headingLevel = -1;
  int32_t tocMarker = -1;
  const QVEHTMLNodeStyle* style = nullptr;
  // Start node: its end node (null while open). End node: its start node.
  QVEHTMLStructureNode* partner = nullptr;
  // The start node of the enclosing element, or the list's head.
  QVEHTMLStructureNode* parent = nullptr;
  // Document order; the head's next is the first node, the last has none.
  QVEHTMLStructureNode* next = nullptr;
  QVEHTMLStructureNode* prev = nullptr;
};

struct QVEHTMLExerciseQuestion {
  int32_t kind = 0;  // 1 single, 2 multiple choice, 3 true/false, 4 fill-in
  QV_FLOWPOSITION start;
  QV_FLOWPOSITION end;
  std::vector<QV_FLOWPOSITION> answers;
};

struct QVEHTMLExerciseForm {
  QV_FLOWPOSITION start;
  QV_FLOWPOSITION end;
  QV_FLOWPOSITION submit;
  QV_FLOWPOSITION reset;
  std::vector<QVEHTMLExerciseQuestion> questions;
  std::vector<QV_FLOWPOSITION> answers;
};

// The fragment's UCS-4 texts: short ones share blocks, long ones get a
// buffer each; all are freed with the arena.
class QVEHTMLTextArena {
 public:
  // Characters of one block, and the length from which a text gets its own
  // buffer.
  static constexpr size_t kBlockChars = 16384 / sizeof(wchar_t);
  static constexpr size_t kOwnBufferLength = 4096;

  QVEHTMLTextArena() = default;
  ~QVEHTMLTextArena();
  QVEHTMLTextArena(const QVEHTMLTextArena&) = delete;
  QVEHTMLTextArena& operator=(const QVEHTMLTextArena&) = delete;

  // A NUL-terminated copy of length characters; null for a null text or
  // without memory.
  wchar_t* Store(const wchar_t* text, size_t length);
  size_t BlockCount() const;
  size_t BufferCount() const { return buffers_.size(); }

 private:
  struct Block {
    Block* next;
    size_t used;
    wchar_t chars[kBlockChars];
  };
  Block* blocks_ = nullptr;  // newest first
  std::vector<wchar_t*> buffers_;
};

// An entry of the anchor table and of the gallery list.
typedef QV_FLOWRANGE QVEHTMLPositionRange;

class QVEHTMLStructureFrag {
 public:
  QVEHTMLStructureFrag();
  virtual ~QVEHTMLStructureFrag();
  QVEHTMLStructureFrag(const QVEHTMLStructureFrag&) = delete;
  QVEHTMLStructureFrag& operator=(const QVEHTMLStructureFrag&) = delete;

  // --- Pieces and paragraphs ---
  // target 0 the paragraphs, 1 the pending ruby base, 2 the pending ruby
  // annotation. Always 0.
  int32_t AppendPiece(const HTMLContentPiece& piece, int target);
  wchar_t* StoreText(const wchar_t* text, unsigned length);
  void ResizeLastPiece(const QVECSSLength& width, const QVECSSLength& height, double boxWidth,
                       double boxHeight);
  void ExtendLastPieceSource(int64_t endOffset);
  int32_t GetLastCharacter() const;
  bool LastParagraphIsBoundaryOnly() const;
  void TrimTrailingBreak();

  // --- Ruby ---
  // rubyValues: the ruby element's ruby-align and ruby-position codes.
  void EndRuby(const int rubyValues[2], const HTMLPieceStyle& style);

  // --- Inline boxes ---
  void OpenInlineBox(const QVEHTMLInlineBox& box);
  void CloseInlineBox();

  // --- Structure nodes ---
  // The node count afterwards; 0 and nothing done for phase 0.
  int64_t OpenNode(const QVEHTMLStructureNode& node, const QVEHTMLNodeStyle& style);
  void CloseOpenNodes();

  // --- Tables (on the innermost open table) ---
  int32_t CreateTable();
  bool AddTableRow(int rowGroup);
  bool AddTableCell(int header);
  void SetLastCellSpans(int colspan, int rowspan);
  void AddTableColumn(double value, int unit);
  void OnTableNode();
  void OnRowNode();
  void OnCellNode();
  void OnCaptionNode();

  // --- Item records ---
  QVEHTMLImageItem* AddImageItem(const QVEHTMLImageItem& item);
  void SetImageTitle(const QV_FLOWPOSITION& position, const TextPieceList& list, int which,
                     int imageKind);
  int32_t AddCalloutItem(const QVE_CALLOUT_INFO& callout);
  int32_t AddInputItem(const QVEHTMLInputItem& item);
  void AddInputOption(const UnicodeString& text, double value);
  int32_t AddDataList(uint64_t idHash, const QVEHTMLDataList& list);
  void AddDataListOption(uint64_t idHash, const UnicodeString& text, double value);
  int32_t AddImageMap(const QVEHTMLImageMap& map);
  void AddMapArea(const QVEHTMLImageMapArea& area);
  int32_t AddLinkItem(const QVEHTMLLinkItem& link);
  void EndLink();
  int32_t AddAnchor(const UnicodeString& id);
  void EndAnchor(const UnicodeString& id);
  int32_t AddMediaItem(const QVEHTMLMediaItem& item);
  void AddMediaSource(const QVEHTMLMediaSource& source);
  void AddMediaTrack(const QVEHTMLMediaTrack& track);
  void SetLastMediaControls(bool controls);
  void SetLastMediaTitle(const UnicodeString& title);
  void SetLastMediaActiveState(const UnicodeString& path);
  void SetLastMediaSmil(const UnicodeString& path);
  void SetLastMediaPoster(const UnicodeString& path, unsigned width, unsigned height);
  int32_t Add3dModelItem(const QVEHTML3dModelItem& item);
  void SetLast3dModelPoster(const UnicodeString& path, unsigned width, unsigned height);
  void AddLast3dModelTexture(const UnicodeString& path);
  // The fragment owns a non-null stream from now on.
  void AddDataStream(IQvStream* stream);

  // --- Reading ---
  // (chapter, last paragraph, its atom count), or (chapter, 0, 0) without
  // paragraphs: where the next atom goes.
  QV_FLOWPOSITION GetCurrentPosition() const;
  int32_t GetChapterIndex() const { return chapterIndex_; }
  const QVEHTMLParagraphList& GetParagraphs() const { return paragraphs_; }
  size_t GetParagraphCount() const { return paragraphs_.size(); }
  const std::vector<uint64_t>& GetAtomCounts() const { return atomCounts_; }
  size_t GetStyleCount() const { return styles_.Size(); }
  const std::deque<QVEHTMLRubyGroup>& GetRubyGroups() const { return rubyGroups_; }
  const std::vector<HTMLContentPiece>& GetPendingRubyBase() const { return rubyBase_; }
  const std::vector<HTMLContentPiece>& GetPendingRubyAnnotation() const { return rubyAnnotation_; }
  // The sentinel before the first node; never a node itself.
  const QVEHTMLStructureNode* GetNodeHead() const { return &nodeHead_; }
  const QVEHTMLStructureNode* GetFirstNode() const { return nodeHead_.next; }
  const QVEHTMLStructureNode* GetCurrentNode() const { return currentNode_; }
  int64_t GetNodeCount() const { return nodeCount_; }
  size_t GetOpenNodeCount() const { return openNodes_.size(); }
  const std::map<QV_FLOWPOSITION, QVEHTMLImageItem>& GetImageItems() const { return images_; }
  const std::map<QV_FLOWPOSITION, QVE_CALLOUT_INFO>& GetCallouts() const { return callouts_; }
  const std::map<QV_FLOWPOSITION, QVEHTMLInputItem>& GetInputItems() const { return inputs_; }
  const std::map<uint64_t, QVEHTMLDataList>& GetDataLists() const { return dataLists_; }
  const std::map<uint64_t, const QVEHTMLStructureNode*>& GetCommentNodes() const {
    return commentNodes_;
  }
  const std::vector<QVEHTMLExerciseForm>& GetExerciseForms() const { return forms_; }
  const std::vector<QVEHTMLImageMap>& GetImageMaps() const { return imageMaps_; }
  const std::map<QV_FLOWPOSITION, QVEHTMLMediaItem>& GetMediaItems() const { return media_; }
  const std::map<QV_FLOWPOSITION, QVEHTML3dModelItem>& Get3dModelItems() const { return models_; }
  const std::map<QV_FLOWPOSITION, QVEHTMLTableInfo*>& GetTables() const { return tables_; }
  size_t GetOpenTableCount() const { return openTables_.size(); }
  const std::vector<QVEHTMLLinkItem>& GetLinks() const { return links_; }
  const std::map<UnicodeString, QVEHTMLPositionRange>& GetAnchors() const { return anchors_; }
  const UnicodeString& GetLastAnchorId() const { return lastAnchorId_; }
  const std::vector<QVEHTMLPositionRange>& GetGalleries() const { return galleries_; }
  size_t GetDataStreamCount() const { return dataStreams_.size(); }
  const QVEHTMLTextArena& GetTextArena() const { return arena_; }

  // --- Queries ---
  // Exact-key lookups of the record of an object piece; null when none.
  const QVEHTMLImageItem* FindImageItem(const QV_FLOWPOSITION& position) const;
  const QVE_CALLOUT_INFO* FindCalloutItem(const QV_FLOWPOSITION& position) const;
  const QVEHTMLInputItem* FindInputItem(const QV_FLOWPOSITION& position) const;
  const QVEHTMLMediaItem* FindMediaItem(const QV_FLOWPOSITION& position) const;
  const QVEHTML3dModelItem* Find3dModelItem(const QV_FLOWPOSITION& position) const;
  // By the case-insensitive hash of the id; null or false for an empty one.
  const QVEHTMLDataList* FindDataList(const UnicodeString& id) const;
  bool FindCommentNode(const UnicodeString& name, const QVEHTMLStructureNode** node) const;
  // The start node of the first element carrying the id; null when none.
  const QVEHTMLStructureNode* FindNodeById(const UnicodeString& id) const;
  // The first map of exactly that name.
  const QVEHTMLImageMap* FindImageMap(const UnicodeString& name) const;
  // Link ranges are half-open.
  const QVEHTMLLinkItem* FindLinkAt(const QV_FLOWPOSITION& position) const;
  // 0 links found, 1 none, 5 range outside all links or null vector. Links
  // without a target and file-position links are left out.
  int32_t GetLinksInRange(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end,
                          std::vector<const QVEHTMLLinkItem*>* links) const;
  // The paragraph's boundary, or null.
  const HTMLContentPiece* GetOpeningPiece(int32_t index) const;
  void GetLastPiece(int32_t index, HTMLContentPiece* piece) const;
  // On the last atom of its paragraph, trailing breaks not counted.
  bool IsParagraphEnd(const QV_FLOWPOSITION& position) const;

  // --- Document services ---
  const QV_FLOWPOSITION* FindAnchor(const UnicodeString& id) const;
  QVEHTMLTableInfo* FindTable(const QV_FLOWPOSITION& position) const;
  bool IsObjectOnlyParagraph(int index) const;
  bool ParagraphHasObject(int index) const;
  HTMLContentPieceIterator GetPieceIterator(const QV_FLOWPOSITION& position) const;
  HTMLContentPieceIterator GetPieceIterator(uint32_t paragraph, uint32_t atom) const;
  QVEHTMLPieceAtomIterator GetAtomIterator(uint32_t paragraph, uint32_t atom) const;
  // Source byte range of the text-bearing pieces: 0, 1 none, 6 null output.
  int32_t GetTextOffsetRange(uint64_t* first, uint64_t* end) const;
  // Moves a source offset onto text-bearing content: 0, 1, 5 outside, 6.
  int32_t SnapTextOffset(int64_t offset, bool forward, int64_t* snapped) const;
  // The first atom of the piece whose source holds the offset: 0, 1, 4 no
  // paragraph, 5 outside or in a gap, 6.
  int32_t GetPositionByTextOffset(int64_t offset, QV_FLOWPOSITION* position) const;
  // The nearest position on text-bearing content: 0, 1, 5, 6, 2230 no atom.
  int32_t StepPosition(const QV_FLOWPOSITION& position, bool forward,
                       QV_FLOWPOSITION* result) const;
  // Where a page that would end at endNode ends instead, so that elements
  // that avoid a break after them stay with what follows.
  QV_FLOWPOSITION FindPageBreakPosition(const QV_FLOWPOSITION& pageEnd,
                                        const QVEHTMLStructureNode* endNode,
                                        const QV_FLOWPOSITION& pageStart) const;

  // --- Text ---
  // The UCS-4 text of [start, end): paragraphs and breaks give one line
  // feed, objects and inputs none, ruby annotations none.
  void CollectText(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end,
                   QVEHTMLTextCollector* collector) const;
  UnicodeString GetText(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end) const;
  // 0 text produced, 1 none or out of memory; info must be zero-filled.
  int32_t GetTextData(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end,
                      QVETextContentInfo* info) const;
  static void FreeTextResult(QVETextContentInfo* info);
  // The half-open word around the position; mode 2 narrows CJK runs to a
  // dictionary word. 0, 5 not on a character of a text run, 6 null output.
  int32_t ExpandToWord(const QV_FLOWPOSITION& position, int32_t mode, QV_FLOWPOSITION* wordStart,
                       QV_FLOWPOSITION* wordEnd) const;

  // --- Search ---
  // Case-insensitive matches from a position on, as malloc'd (start, end)
  // pairs the caller frees; null and 0 without a match. maxCount < 0 has no
  // limit. 0, 5 bad argument, 8 out of memory.
  int32_t FindText(const QV_FLOWPOSITION& from, const wchar_t* pattern, int maxCount,
                   QV_FLOWPOSITION** results, int* resultCount) const;
  // The text shown for one match: context around it, cut at line ends, with
  // the ellipsis where text was left out. capacity: the buffer's size in
  // characters, at least 2 x ellipsis + maxLength + 1. 0 or 5.
  int32_t GetMatchSnippet(const QV_FLOWPOSITION& match, const wchar_t* pattern,
                          const wchar_t* ellipsis, unsigned maxLength, wchar_t* buffer,
                          size_t capacity, int* matchStart, int* matchEnd) const;
  // Finds a stored excerpt again, exactly or through its segments and words.
  // False once the search came to a decision (*found tells which), true
  // when it could not run. *flag is always set to 0.
  bool RelocateText(const wchar_t* excerpt, const QV_FLOWPOSITION& from, QV_FLOWPOSITION* start,
                    QV_FLOWPOSITION* end, int* flag, int* found) const;

 protected:
  int32_t chapterIndex_ = 0;

 private:
  struct OpenBox {
    QVEHTMLInlineBoxList* list;
    QVEHTMLInlineBoxList::iterator box;
  };

  const HTMLPieceStyle* Intern(const HTMLPieceStyle& style);
  // Position of the piece appended last: one atom before the current one.
  QV_FLOWPOSITION LastPiecePosition() const;
  void CloseParagraph(size_t index);
  void FlushPendingRuby();
  // A piece placed with a source range before the last placed one keeps
  // none: offsets the push parser guesses for repaired markup can go back.
  void KeepSourceOrder(HTMLContentPiece& piece);
  // Nodes past the end after the last paragraph shrank come back to it.
  void ClampTrailingNodes();
  QVEHTMLStructureNode* AppendNode(const QVEHTMLStructureNode& node);
  void NodeBookkeeping(QVEHTMLStructureNode* node);
  QVEHTMLTableInfo* InnermostTable() const;
  QVEHTMLMediaItem* LastMedia();
  QVEHTML3dModelItem* Last3dModel();
  // Text services' private steps.
  int64_t CollectRubyText(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end,
                          const HTMLContentPieceIterator& at,
                          QVEHTMLTextCollector* collector) const;
  void ReportInlineImage(QVEHTMLTextCollector* collector, const HTMLContentPiece& piece,
                         const QV_FLOWPOSITION& at) const;
  void BuildTextContentEntries(const std::vector<const QVEHTMLImageItem*>& images,
                               const std::vector<int32_t>& offsets,
                               QVETextContentInfo* info) const;
  static bool FindWordBoundaryInPiece(const HTMLContentPiece& piece, bool wordClass,
                                      bool forward, int64_t t, int64_t* boundary);
  static bool FindWordBoundaryInRuby(const QVEHTMLRubyGroup& group, bool wordClass,
                                     bool forward, int64_t t, int64_t* boundary);
  void RefineWordBySegmenter(const QV_FLOWPOSITION& position, QV_FLOWPOSITION* wordStart,
                             QV_FLOWPOSITION* wordEnd) const;
  // Search's private steps.
  bool IsSearchedParagraph(size_t index) const;
  void BuildSearchText(size_t index, std::vector<wchar_t>* text,
                       std::vector<std::pair<int64_t, int64_t>>* anchors) const;
  bool FindInWindow(const wchar_t* chars, size_t length, const QV_FLOWPOSITION& windowStart,
                    const QV_FLOWPOSITION& windowEnd, bool forward, QV_FLOWPOSITION* foundStart,
                    QV_FLOWPOSITION* foundEnd) const;

  QVEHTMLParagraphList paragraphs_;
  HTMLPieceStyleSet styles_;
  // Open addressing over the interned styles by hash; a power of two in
  // size, at most half full.
  struct IndexedStyle {
    uint64_t hash;
    const HTMLPieceStyle* style;
  };
  std::unique_ptr<IndexedStyle[]> styleIndex_;
  const HTMLPieceStyle* lastStyle_ = nullptr;
  size_t styleIndexSize_ = 0;
  size_t styleIndexCount_ = 0;
  std::vector<uint64_t> atomCounts_;
  std::deque<QVEHTMLRubyGroup> rubyGroups_;
  std::vector<HTMLContentPiece> rubyBase_;
  uint64_t lastPlacedSource_ = 0;
  bool placedSource_ = false;
  std::vector<HTMLContentPiece> rubyAnnotation_;
  std::deque<QVEHTMLInlineBoxList> boxLists_;
  std::vector<OpenBox> openBoxes_;
  QVEHTMLStructureNode nodeHead_;
  std::deque<QVEHTMLStructureNode> nodes_;
  std::vector<QVEHTMLStructureNode*> openNodes_;
  std::deque<QVEHTMLNodeStyle> nodeStyles_;
  // The styles last used, most recent first: siblings and runs of like
  // elements share one copy instead of a style each.
  static constexpr size_t kRecentStyles = 8;
  const QVEHTMLNodeStyle* recentStyles_[kRecentStyles] = {};
  QVEHTMLStructureNode* currentNode_ = nullptr;
  int64_t nodeCount_ = 0;
  std::map<QV_FLOWPOSITION, QVEHTMLImageItem> images_;
  QV_FLOWPOSITION lastImage_;
  std::map<QV_FLOWPOSITION, QVE_CALLOUT_INFO> callouts_;
  QV_FLOWPOSITION lastCallout_;
  std::map<QV_FLOWPOSITION, QVEHTMLInputItem> inputs_;
  QV_FLOWPOSITION lastInput_;
  std::map<uint64_t, QVEHTMLDataList> dataLists_;
  std::map<uint64_t, const QVEHTMLStructureNode*> commentNodes_;
  std::vector<QVEHTMLExerciseForm> forms_;
  std::vector<QVEHTMLImageMap> imageMaps_;
  std::map<QV_FLOWPOSITION, QVEHTMLMediaItem> media_;
  QV_FLOWPOSITION lastMedia_;
  std::map<QV_FLOWPOSITION, QVEHTML3dModelItem> models_;
  QV_FLOWPOSITION lastModel_;
  // Every table record made; the map may lose one to a table nested at the
  // same position, the open stack and this list never do.
  std::map<QV_FLOWPOSITION, QVEHTMLTableInfo*> tables_;
  std::vector<QVEHTMLTableInfo*> openTables_;
  std::vector<std::unique_ptr<QVEHTMLTableInfo>> tableRecords_;
  std::vector<QVEHTMLLinkItem> links_;
  // Indexes of the links whose end is still to come, innermost last.
  std::vector<size_t> openLinks_;
  std::map<UnicodeString, QVEHTMLPositionRange> anchors_;
  UnicodeString lastAnchorId_;
  std::vector<QVEHTMLPositionRange> galleries_;
  std::vector<std::unique_ptr<IQvStream>> dataStreams_;
  QVEHTMLTextArena arena_;
};

class QVEHTMLStructureDoc : public QVEHTMLStructureFrag {
 public:
  explicit QVEHTMLStructureDoc(int32_t chapterIndex);
  ~QVEHTMLStructureDoc() override;

  // (chapter index, 0, 0): the document's first position. Hides the
  // fragment's integer accessor.
  QV_FLOWPOSITION GetChapterIndex() const;
  // (chapter, last paragraph, its atom count), (chapter, 0, 0) when empty.
  QV_FLOWPOSITION GetEndPosition() const;
  // Null for an empty or unknown id.
  const QVEHTMLStructureFrag* FindFootnoteFragment(const UnicodeString& id) const;

  // A new empty fragment registered under id; null for an empty id or one
  // already registered.
  QVEHTMLStructureFrag* CreateFootnoteFragment(const UnicodeString& id);
  const std::map<UnicodeString, std::unique_ptr<QVEHTMLStructureFrag>>& GetFootnoteFragments()
      const {
    return footnotes_;
  }

  uint8_t productBook = 0;
  int32_t formatVersion = 0;

 private:
  std::map<UnicodeString, std::unique_ptr<QVEHTMLStructureFrag>> footnotes_;
};
