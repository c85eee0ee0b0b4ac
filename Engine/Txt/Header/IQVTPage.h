// One laid-out page of a plain-text book. Positions are byte offsets into
// the book file; the page's end is GetBeginOffset() + GetByteLength().
#pragma once

#include <cstdint>

#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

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
};
