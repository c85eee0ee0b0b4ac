#pragma once
// Records the page's queries, iterators and units hand to the reader. The
// caller allocates them, the engine fills them, and the matching Free
// operation releases everything they point to. Strings are malloc'd
// NUL-terminated UCS-4; a null pointer is always allowed.
#include <cstdint>

#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/QvBoxInfo.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"

class TextPieceList;
class QVEFlexPage;
class IQVEGallery;
class IQVEMultiCallout;
class IQVEPageEleImpl;
class IQVEExerciseEleImpl;

// Where an atom's content is drawn: four transform parameters (the text
// element puts a quarter turn in b for a turned glyph), then the origin.
struct QVEPlacement {
  float a = 1;
  float b = 0;
  float c = 0;
  float d = 1;
  float x = 0;
  float y = 0;
};

// Audio and video: one playable source.
struct QVE_MEDIA_SOURCE {
  QVEMediaResource* resource = nullptr;
  wchar_t* path = nullptr;
  int32_t format = 0;  // 1 video/ogg .. 5 audio/mpeg, 0 other
};

// A text track of a media element; the two values pass through unchanged.
struct QVE_MEDIA_TRACK {
  int32_t kind = 0;  // 1..5, 0 other
  QVEMediaResource* resource = nullptr;
  wchar_t* path = nullptr;
  int32_t value = 0;
  wchar_t* text = nullptr;
  int32_t secondValue = 0;
};

// Target of an object record's data for audio and video; new'd, arrays new[].
struct QVE_MEDIA_DETAILS {
  QVE_MEDIA_SOURCE* sources = nullptr;
  int32_t sourceCount = 0;
  QVE_MEDIA_TRACK* tracks = nullptr;
  int32_t trackCount = 0;
  uint8_t autoplay = 0;
  uint8_t controls = 0;
  uint8_t loop = 0;
  uint8_t muted = 0;
  int32_t preload = 0;
  wchar_t* mediaGroup = nullptr;
  wchar_t* title = nullptr;
  QVEResourceData* poster = nullptr;
  QVEResourceData* activePoster = nullptr;
};

// The object under a point or under an iterator.
struct QVE_HITTEST_OBJECT_INFO {
  int32_t kind = 0;
  QV_BOX box;
  QVEPlacement placement = {0, 0, 0, 0, 0, 0};
  double shownPart[4] = {0, 0, 0, 0};  // left, top, right, bottom in image pixels
  int32_t imageFormat = 0;             // 1 JPEG .. 6 WebP, 0 not recognised
  QV_FLOWPOSITION begin;
  QV_FLOWPOSITION end;
  // Images: QVEResourceData*; footnote marks: the note text (wchar_t*);
  // audio and video: QVE_MEDIA_DETAILS*.
  void* data = nullptr;
  QVEResourceData* secondData = nullptr;
  wchar_t* imagePath = nullptr;
  int32_t pixelWidth = 0;
  int32_t pixelHeight = 0;
  TextPieceList* mainTitle = nullptr;  // new'd copies, null when empty
  TextPieceList* subtitle = nullptr;
};

// Field names as QVEUtil::FillLinkInfo writes them.
struct QVE_LINK_INFO {
  int32_t linkKind = 0;     // 1 target path, 2 file position, 0 none
  wchar_t* href = nullptr;  // kind 1
  int32_t value = 0;        // kind 2: the file position
  wchar_t* anchor = nullptr;
  int32_t targetKind = 0;   // 2 for an "application/html+zip" target
  QV_FLOWPOSITION start;
  QV_FLOWPOSITION end;
};

struct QVE_FOOTNOTE_INFO {
  QV_BOX box;
  int32_t noteType = 0;  // 0 the note text itself, 1 the id of a note elsewhere
  wchar_t* note = nullptr;
  QVEResourceData* pictureData = nullptr;  // only when asked for
  wchar_t* picturePath = nullptr;
};

struct QVE_PREBLOCK_INFO {
  QV_BOX box;
  QV_FLOWPOSITION begin;
  QV_FLOWPOSITION end;
  double contentWidth = 0;
  QVEFlexPage* renderer = nullptr;  // owned by the record
};

struct QVE_TABLE_INFO {
  int32_t tableType = 0;  // 0 plain, 1 normal table, 2 interactive table
  QVEFlexPage* renderer = nullptr;
  QV_FLOWPOSITION begin;
  QV_FLOWPOSITION end;
  double tableWidth = 0;
};

struct QVE_IMAGEBLOCK_INFO {
  int32_t imgBlockType = 0;  // 5 multi-callout, 6 image-frame sequence
  union {
    IQVEMultiCallout* pMultiCallout;
  };
  QVE_IMAGEBLOCK_INFO() : pMultiCallout(nullptr) {}
};

// A form input as the reader is told of it.
using QVE_INPUT_INFO = QVENodeInfo;
