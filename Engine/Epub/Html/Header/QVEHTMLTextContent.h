#pragma once
// Records of the fragment's text services, and the node-type test by which
// page breaking steps over image blocks.
#include <cstdint>
#include <vector>

#include "Engine/Kernel/Text/Header/QvFlowPosition.h"

struct QVEHTMLImageItem;
struct WordSegCell;

// The caller's working record for CollectText. text is emptied by every
// call; the four vectors belong to the caller and are only appended to.
// Runs are reported when both run vectors are set, images when both image
// vectors are.
struct QVEHTMLTextCollector {
  std::vector<uint32_t> text;
  std::vector<QV_FLOWPOSITION>* runPositions = nullptr;
  std::vector<int32_t>* runOffsets = nullptr;
  std::vector<const QVEHTMLImageItem*>* images = nullptr;
  std::vector<int32_t>* imageOffsets = nullptr;
};

// One inline image of a GetTextData result.
struct QVETextContentEntry {
  int32_t kind;       // 2 footnote-mark image, 1 any other
  int32_t textIndex;  // the text length where the image stands
  wchar_t* altText;   // malloc'd, null when the image has none
};

// Crosses the engine interface: every pointer is malloc'd, released by
// FreeTextResult.
struct QVETextContentInfo {
  wchar_t* text;
  QVETextContentEntry* entries;
  uint32_t entryCount;
};

// Static, single and multi-frame image blocks, galleries, multi-callout
// images and polygon regions.
bool QVEIsImageBlockNodeType(unsigned nodeType);

// The dictionary segmenter that word expansion narrows CJK runs with; the
// engine points it at its slot at start. Null: only the host callback.
void QVEHTMLSetWordSegmenter(WordSegCell** slot);
WordSegCell** QVEHTMLGetWordSegmenter();
