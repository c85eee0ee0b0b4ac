#pragma once
// The EPUB engine's book interface: the one object the host holds for an
// open book. Strings it returns stay owned by the book.
#include <cstdint>

#include "Engine/Epub/Package/Header/IQVETocPoint.h"
#include "Engine/Epub/Package/Header/QVEPackageTypes.h"

class IQVEBook {
 public:
  // Manifest id and resolved href of a spine item; null for a bad index or
  // an unopened book.
  virtual const wchar_t* GetChapterID(int32_t chapter) = 0;
  virtual const wchar_t* GetChapterHref(int32_t chapter) = 0;
  // The package metadata, built on the first call; null when not open.
  virtual const QVE_BOOKINFO* GetBookInfo() = 0;
  // Spine items; 0 when not open.
  virtual int32_t GetChapterCount() = 0;
  // Page kind of a spine item (1 reflowed, 2-7 full-screen kinds, 0 an
  // unknown value, a bad index or an unopened book).
  virtual int32_t GetChapterType(int32_t chapter) = 0;
  // The table of contents (EPUB 3 navigation, else NCX), built once and
  // owned by the book; null when not open, not prepared or absent.
  virtual IQVETocPoint* GetTocRoot() = 0;
  // Books are deleted only through QVE_CloseBook.
  virtual ~IQVEBook() = default;
};
