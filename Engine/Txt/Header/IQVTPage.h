// One laid-out page of a plain-text book. Positions are byte offsets into
// the book file; the page's end is GetBeginOffset() + GetByteLength().
#pragma once

#include <cstdint>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/Output/Header/QvOutputTypes.h"

// One page character: its code, box in page coordinates and byte offset.
struct QVT_CHAR_INFO {
  uint32_t code;
  double x0, y0, x1, y1;
  uint32_t offset;
};

// Steps through a page's characters; the moves answer 1 when they moved.
class IQVTTextIterator {
 public:
  virtual int32_t MoveNext() = 0;
  virtual int32_t MovePrev() = 0;
  virtual int32_t MoveToPrevLine() = 0;
  virtual int32_t MoveToNextLine() = 0;
  // 0, or 1 before the first move or for a null record.
  virtual int32_t GetCurrentChar(QVT_CHAR_INFO* info) = 0;
  virtual ~IQVTTextIterator() = default;
};

class IQVTPage {
 public:
  virtual ~IQVTPage() = default;
  virtual double GetContentHeight() = 0;
  // Draws the page's text (and a title rule) over the caller's pixels: 0, or
  // 8 when painting cannot begin. The second pointer is not read.
  virtual int32_t Render(const QV_RENDER_INFO* info, void* reserved) = 0;
  // Whether the last Render found a CJK ideograph no font could draw.
  virtual bool HasMissingGlyphs() = 0;
  virtual uint32_t GetByteLength() = 0;
  virtual uint32_t GetCharCount() = 0;
  virtual uint32_t GetBeginOffset() = 0;
  virtual uint32_t GetBeginCharIndex() = 0;
  // The page's text as the file holds it (NULs kept), owned by the page;
  // null when it cannot be read.
  virtual const wchar_t* GetText() = 0;
  // A new string (NULs as spaces) freed with FreeText, or null.
  virtual wchar_t* GetTextInRange(uint32_t first, uint32_t end) = 0;
  virtual void FreeText(wchar_t* text) = 0;

  // One rectangle per line over the characters of [first, end), malloc'd
  // (null when none): 0, 5 (empty range, nothing at or after first), 8.
  virtual int32_t GetTextRects(uint32_t first, uint32_t end, QV_BOX** rects, int32_t* count) = 0;
  // The run (a word, a symbol, a run of Chinese) under the point: 0, or 1
  // when no character is there. Mode 2 narrows a Chinese run to its word.
  virtual int32_t HitTestChar(const QV_POS* point, uint32_t* start, uint32_t* end) = 0;
  virtual int32_t HitTestText(const QV_POS* point, int32_t mode, uint32_t* start, uint32_t* end) = 0;
  // The selection between two points: 0, or 1 when it holds nothing. Mode 1
  // takes a character once a point passes its centre, 2 once it passes its
  // edge, 3 as 2 widened to whole words.
  virtual int32_t GetRangeBetweenPoints(const QV_POS* a, const QV_POS* b, uint32_t* start,
                                        uint32_t* end) = 0;
  virtual int32_t GetRangeBetweenPointsEx(const QV_POS* a, const QV_POS* b, int32_t mode,
                                          uint32_t* start, uint32_t* end) = 0;
  // An iterator over the page's characters, destroyed before the page.
  virtual IQVTTextIterator* CreateTextIterator() = 0;
  virtual void DestroyTextIterator(IQVTTextIterator* iterator) = 0;
};
