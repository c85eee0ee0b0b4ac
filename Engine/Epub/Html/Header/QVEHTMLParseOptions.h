#pragma once
// What a caller tells one chapter parse: the driver copies the record and
// hands it to the SAX parser unchanged.
#include <cstdint>

#include "Engine/Epub/Base/Header/QVESettings.h"

struct QVEHTMLParseOptions {
  int32_t chapterIndex = -1;  // spine index; not read by the parse itself
  // 1 normal page, 2-7 the "sorvel-page-..." spine properties, 0 any other.
  int32_t pageKind = 0;
  int32_t inputEncoding = 7;  // KernelEncoding, UTF-8
  // 1: one node shown alone (no table structure, node styles without box
  // sizes); 0 a whole chapter; -1 unset.
  int32_t fragmentMode = -1;
  uint8_t productBook = 0;
  int32_t archiveKind = 2;  // 1 zip file, 0 unpacked folder
  QVE_MEDIA_DESCRIPTION media;  // all zero: no device known
};
