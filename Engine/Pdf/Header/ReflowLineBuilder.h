// Groups a page's text runs (and image blocks) into visual lines and
// paragraphs for reflow, finds runs printed twice, and marks where joined
// runs need a space.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Engine/Kernel/Text/Header/QvBox.h"

struct ReflowItem {
  // Page index + 1 in the low 32 bits, the run's index on its page above.
  uint64_t position = 0;
  int32_t charIndex = 0;
  // X0 < X1, Y0 (top) > Y1 (bottom).
  QV_BOX box;
  double size = 0;
  // UTF-16 units, one per cell, zero-terminated; not owned.
  const uint32_t* text = nullptr;
  // The first string of its text object.
  int32_t marked = 0;
};

struct ReflowLine {
  uint32_t first = 0;
  uint32_t end = 0;
  QV_BOX box;
  bool hasItems = false;
  bool uniformSize = false;
  double size = -1;
};

struct ReflowParagraph {
  // First item index in the low 32 bits, end index in the high 32 bits.
  uint64_t range = 0;
  QV_BOX box;
};

using ReflowRange = std::pair<uint32_t, uint32_t>;

class ReflowLineBuilder {
 public:
  // mode 1: text reflow, 2: image-segment reflow.
  ReflowLineBuilder(int32_t mode, bool columnMode) : columnMode_(columnMode), mode_(mode) {}

  std::vector<ReflowItem>& Items() { return items_; }
  void Reset(bool clearItems);
  bool TakeParagraphs(std::vector<ReflowParagraph>* out);
  // Item indexes after which a space goes; kind 1 or 2.
  bool TakeBreaks(std::vector<uint32_t>* out, int32_t kind);
  bool GetItem(uint32_t index, uint64_t* position, int32_t* charIndex) const;
  // The repeats of repeated groups, and the groups they repeat.
  bool TakeGroupRanges(std::vector<ReflowRange>* out);
  bool TakePrecedingRanges(std::vector<ReflowRange>* out);

  // The names the document's reflow code uses.
  void ResetLine(bool clearItems) { Reset(clearItems); }
  bool AddPiece(std::vector<uint32_t>* out, int32_t kind) { return TakeBreaks(out, kind); }
  bool TakeLines(std::vector<ReflowParagraph>* out) { return TakeParagraphs(out); }

  const std::vector<ReflowLine>& Lines() const { return lines_; }
  static bool NeedsSpaceBetween(const uint32_t* previous, const uint32_t* next);

 private:
  void Build();
  void BuildLines();
  void MakeLine(uint32_t first, uint32_t end);
  void BuildColumns();
  void BuildParagraphs();
  void ComputeBreaks(int32_t kind);
  void FindRepeatedGroups();

  std::vector<ReflowItem> items_;
  std::vector<ReflowLine> lines_;
  std::vector<uint32_t> breaks_;
  std::map<uint32_t, QV_BOX> columns_;
  std::vector<ReflowParagraph> paragraphs_;
  std::vector<ReflowRange> preceding_;
  std::vector<ReflowRange> repeats_;
  bool groupsFound_ = false;
  bool built_ = false;
  bool columnMode_;
  int32_t mode_;
};
