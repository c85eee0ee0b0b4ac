// An open plain-text book. Every position is a byte offset into the file
// (unsigned 32-bit); ranges are [first, end). Setters take effect at the next
// page request and are not locked: change them only while no page is built.
#pragma once

#include <cstdint>

#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/Output/Header/QvOutputTypes.h"
#include "Engine/Txt/Header/IQVTPage.h"
#include "Engine/Txt/Header/QVTEngine.h"

class IQVTBook {
 public:
  virtual ~IQVTBook() = default;
  virtual void SetBodyFontFamily(const wchar_t* family, int32_t charset) = 0;
  virtual void SetBodyFontSize(double size) = 0;
  virtual void SetLineGap(double gap) = 0;
  virtual void SetParaSpacing(double spacing) = 0;
  virtual void SetTabStop(double stop) = 0;
  virtual void SetFirstLineIndent(double indent) = 0;
  // 1 vertical writing, anything else horizontal.
  virtual void SetLayoutSwitch(int32_t value) = 0;
  virtual void SetTextColor(const QVARGB* color) = 0;
  virtual void SetTypesetOption(const QVE_TYPESET_OPTION* option) = 0;
  // 0, 1 or 2; anything else 0.
  virtual void SetLayoutMode(int32_t mode) = 0;
  // Builds the block index of blockSize characters a block: 0 or 3002.
  virtual int32_t PrepareContent(int32_t blockSize) = 0;
  virtual int32_t GetBlockCount() = 0;
  virtual uint32_t GetBlockOffset(int64_t block) = 0;
  // out is set to null first; 0 and a page, or 1, 5, 8, 3002, 3003.
  virtual int32_t CreatePage(const QVT_PARSER_OPTION* option, uint32_t offset, int32_t direction,
                             IQVTPage** out) = 0;
  virtual int32_t CreatePageForRange(const QVT_PARSER_OPTION* option, uint32_t first,
                                     uint32_t end, IQVTPage** out) = 0;
  virtual void DestroyPage(IQVTPage* page) = 0;
  // 0 and where the next page begins; 1 when there is none; 5, 8, 3002, 3003.
  virtual int32_t GetNextPageOffset(const QVT_PARSER_OPTION* option, uint32_t offset,
                                    uint32_t* next) = 0;
  virtual int32_t FindBlock(uint32_t offset) = 0;
  // Installs the chapter starts (ascending byte offsets): 0, or 5 for a null
  // array with a count.
  virtual int32_t SetChapterOffsets(const uint32_t* offsets, int32_t count) = 0;
  // A new string of [first, end) (NULs as spaces) freed with FreeText, or null.
  virtual wchar_t* GetText(uint32_t first, uint32_t end) = 0;
  virtual void FreeText(wchar_t* text) = 0;
  virtual uint32_t GetFileSize() = 0;
  // The encoding (KernelEncoding) the book is read in.
  virtual int32_t GetEncoding() = 0;

  // Exact byte search of text (encoded in the book's encoding) after the
  // character at from (from 0: the whole file). *results gets up to maximum
  // (start, end) pairs, null when none; *count the pairs. 0, 5, 8, 3002,
  // 3005 (not encodable), 3006 (text longer than 99 characters or the file).
  virtual int32_t FindText(uint32_t from, const wchar_t* text, int32_t maximum,
                           uint32_t** results, int32_t* count) = 0;
  virtual void FreeFindResults(uint32_t* results) = 0;
  // A line of context around a match at offset: the buffer must hold
  // length + 2 * wcslen(ellipsis) + 1 characters; *start and *end give the
  // found text within it. 0, 5, 8, 3002, 3005, 3006, 3007 (length over 199).
  virtual int32_t GetFoundTextSnippet(uint32_t offset, const wchar_t* text, const wchar_t* ellipsis,
                                      uint32_t length, wchar_t* buffer, int32_t* start,
                                      int32_t* end) = 0;
  // The byte offsets of the lines that look like chapter headings, of the
  // heading pattern most lines follow: 0, 5, 8, 3002.
  virtual int32_t BuildToc(uint32_t** offsets, int32_t* count) = 0;
  virtual void FreeToc(uint32_t* offsets) = 0;
  // The heading at offset, at most 50 characters, into a buffer of 51: 0,
  // 5 (null buffer, offset past the file), 8 (unreadable).
  virtual int32_t GetTocTitle(uint32_t offset, wchar_t* buffer) = 0;
};
