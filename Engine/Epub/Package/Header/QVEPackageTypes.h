#pragma once
// Records that cross the book's interface for package data: book
// information, the cover, display options and the descriptions from which a
// serial-fiction package is built.
#include <cstdint>

// Metadata of a book; every field a malloc'd wide string or null (an empty
// value), freed by QVEOPFPackage::FreeBookInfo.
struct QVE_BOOKINFO {
  wchar_t* title;
  wchar_t* identifierId;
  wchar_t* identifierScheme;
  wchar_t* identifier;
  wchar_t* language;
  wchar_t* creator;
  wchar_t* author;
  wchar_t* subject;
  wchar_t* publisher;
  wchar_t* description;
  wchar_t* coverage;
  wchar_t* source;
  wchar_t* date;
  wchar_t* rights;
  wchar_t* contributor;
  wchar_t* type;
  wchar_t* format;
  wchar_t* relation;
  wchar_t* builder;
  wchar_t* builderVersion;
  wchar_t* editor;
  wchar_t* translator;
};

// The cover image: type text (the path's extension, upper-cased), length and
// malloc'd bytes owned by the record.
struct QVE_COVERINFO {
  wchar_t imageType[32];
  int32_t length;
  uint8_t* data;
};

// How a book wants to be shown.
struct QVE_DISPLAY_OPTIONS {
  int32_t layout = 0;
  int32_t orientationLock = 0;
  uint8_t openToSpread = 0;
  uint8_t firstOnRight = 1;
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
};

// One chapter of a serial-fiction book: its id and its file, relative to
// the book folder.
struct QVE_FICTION_CHAPTERFILE {
  const wchar_t* chapterId;
  const wchar_t* filePath;
};

// Chapter list of a serial-fiction book; read only during the call.
struct QVE_FICTION_TOCINFO {
  const wchar_t* bookId;  // becomes the package identifier when present
  const QVE_FICTION_CHAPTERFILE* chapterFiles;
  int32_t chapterFileCount;
  const wchar_t* const* readingOrder;  // chapter ids
  int32_t readingOrderCount;
};

// Extension description of a serial-fiction book.
struct QVE_FICTION_EXTINFO {
  const wchar_t* version;
  int32_t writingMode;
  int32_t direction;
  int32_t layout;
  int32_t orientationLock;
  uint8_t openToSpread;
  uint8_t firstOnRight;
  int32_t pageWidth;
  int32_t pageHeight;
};
