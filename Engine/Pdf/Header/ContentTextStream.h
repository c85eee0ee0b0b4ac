// A page's shown strings in stream order, each a decoded run with its text
// position, as the content-text pass collects them.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Pdf/Header/PDFTextPiece.h"

struct ContentTextClipMark {
  int64_t values[6] = {};
  // 7 non-zero clip, 8 even-odd clip.
  int32_t kind = 0;
};

struct ContentTextBlock : PDFTextPieceList {
  std::vector<ContentTextClipMark> clipMarks;
  // Page index + 1 and the operation counter of the string.
  uint32_t page = 0;
  uint32_t counter = 0;
  uint32_t charIndex = 0;
};

// Blocks one page keeps at most.
inline constexpr size_t kMaxContentTextBlocks = 1 << 20;

class ISLContentPage;

class ContentTextStream {
 public:
  // Clears the stream and collects the page's shown strings into it; 0
  // when the content could not be read.
  int32_t Collect(ISLContentPage* page);
  ContentTextStream() = default;
  virtual ~ContentTextStream() = default;
  void Clear() { blocks_.clear(); }
  // A copy of the run (without its stroke colour) with the clip marks in
  // force and its position.
  void Append(const PDFTextPieceList& list, const std::vector<ContentTextClipMark>& clips,
              uint32_t page, uint32_t counter);
  const std::vector<ContentTextBlock>& Blocks() const { return blocks_; }

 private:
  std::vector<ContentTextBlock> blocks_;
};
