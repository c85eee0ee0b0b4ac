#pragma once
// Utilities shared by the EPUB engine's libraries: media-type codes, data:
// URIs, byte-order marks, string and stream helpers, colour arithmetic of
// night rendering, image-map hit tests, attribute value parsers and the
// page-position and link/node record helpers.
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <span>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Output/Header/QvOutputTypes.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

// Media-type codes carried by manifest items and resources; 0 is unknown.
enum QVEMediaType : int32_t {
  QVE_MEDIA_UNKNOWN = 0,
  QVE_MEDIA_OPF = 1,
  QVE_MEDIA_CSS = 2,
  QVE_MEDIA_NCX = 3,
  QVE_MEDIA_XHTML = 4,
  QVE_MEDIA_SMIL = 5,
  QVE_MEDIA_DTBOOK = 6,
  QVE_MEDIA_GIF = 7,
  QVE_MEDIA_JPEG = 8,
  QVE_MEDIA_PNG = 9,
  QVE_MEDIA_BMP = 10,
  QVE_MEDIA_TIFF = 11,
  QVE_MEDIA_WEBP = 12,
  QVE_MEDIA_SVG = 13,
  QVE_MEDIA_TRUETYPE = 14,
  QVE_MEDIA_LATEX = 23,
  QVE_MEDIA_LAST = 24,
};

// Resource classes reported to resource providers and by the book.
enum QVEResourceClass : int32_t {
  QVE_RESOURCE_UNKNOWN = -1,
  QVE_RESOURCE_PACKAGE = 0,
  QVE_RESOURCE_TEXT = 1,
  QVE_RESOURCE_IMAGE = 2,
  QVE_RESOURCE_FONT = 3,
  QVE_RESOURCE_MEDIA = 4,
};

// Image-map area shapes.
enum QVEAreaShape : int32_t {
  QVE_AREA_DEFAULT = 1,
  QVE_AREA_RECT = 2,
  QVE_AREA_CIRCLE = 3,
  QVE_AREA_POLY = 4,
};

namespace QVEUtil {

// Bytes of a data: URI's payload; longer payloads are refused.
inline constexpr size_t kMaxDataUriLength = 64u << 20;

// --- Media types ---
// Code of a media type, compared ignoring ASCII case; 0 for null or unknown.
int32_t MediaTypeCode(const char* mediaType);
// 7-12; SVG is not an image here.
bool IsImageMediaType(int32_t code);
// Media formats of the media iterator: 17-21 -> 1-5, 22 -> 5, else 0.
int32_t MediaFormatFromType(int32_t code);
// QVEResourceClass of a code; -1 below 1 and above 24.
int32_t ResourceClassFromType(int32_t code);
// "image/jpeg" ... for the image type codes 1-6 of the image sniffer.
const char* ImageMimeType(int32_t imageType);
int32_t ExerciseKindFromCode(int32_t elementKind);

// --- Data URIs ---
// Payload of a base64 data: URI of an image (7-12) or LaTeX (23) media
// type, malloc'd (the caller frees it), with its media-type code and length;
// null on any failure or a null pointer.
uint8_t* DecodeDataUri(const char* uri, int32_t* mediaType, uint64_t* length);

// --- Byte-order marks ---
// After EF BB BF, EF BF BE or EF BF BF; the text itself otherwise.
const char* SkipUtf8Bom(const char* text);
// Opens a ready stream for reading and skips such a mark: the opened stream,
// or a window past the mark that owns it. Null (the stream deleted) when it
// is not ready, is empty or cannot be read.
IQvStream* SkipStreamBom(IQvStream* stream);

// --- Strings and streams ---
// malloc'd NUL-terminated copy; null for an empty string or out of memory.
wchar_t* ToWideCString(const UnicodeString& text);
// 5 without stream, 6 without outputs; else the stream's ReadAll code, its
// malloc'd bytes belong to the caller.
int32_t ReadWholeStream(IQvStream* stream, uint8_t** data, int64_t* length);
void ConvertToTraditionalInPlace(wchar_t* text);

// 64-bit name hash by which CSS compares tags, classes, ids, property names
// and keywords: h = h * 31 + byte, each byte taken as a sign-extended char.
// With ignoreCase only A-Z are folded (tolower of a negative char is
// undefined). Null or empty text gives 0.
uint64_t HashName(const char* text, bool ignoreCase);

// --- Colours and numbers ---
int32_t ClampColorComponent(int32_t value);
// '0'-'9' -> 0-9, 'A'-'F' and 'a'-'f' -> 10-15, anything else 0.
int32_t HexDigitValue(int ch);

// --- Shapes ---
// Hit test of an image-map area with its "coords" as written.
bool PointInAreaShape(double x, double y, int32_t shapeType, std::span<const int32_t> coords);
// Crossing-number test; a point on the outline is inside.
bool PointInPolygon(double x, double y, std::span<const QV_POS> points);

// --- Attribute values ---
bool IsYes(const char* text);   // exactly "yes"
bool IsTrue(const char* text);  // exactly "true"
// Four numbers x0 y0 x1 y1 separated by blanks or commas, read independently
// of the locale; a number ends where the decimal conversion ends. Missing
// numbers are 0; a non-finite number gives the zero box.
QV_BOX ParseBox(const char* text);

// --- Geometry ---
QV_POS ClampPointToBox(QV_POS point, const QV_BOX& box);
// Bounding box of the box's corners under the matrix
// (x, y) -> (a x + c y + e, b x + d y + f).
QV_BOX TransformBoxBounds(const QV_MATRIX& matrix, const QV_BOX& box);

// Removes the first element equal to object, closing the gap, and deletes
// it when asked. False for a null object or one not in the list.
template <typename T>
bool RemovePointer(std::vector<T*>& list, T* object, bool deleteObject) {
  if (!object || list.empty()) return false;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it != object) continue;
    list.erase(it);
    if (deleteObject) delete object;
    return true;
  }
  return false;
}

// Index of the page whose [start, end) holds pos, or -1 (also for a gap
// between pages). Pages are pointers in reading order answering GetStart()
// and GetEnd(); positions compare with operator<.
template <typename PagePtr, typename Position>
int64_t FindPageIndexByPosition(std::span<const PagePtr> pages, const Position& pos) {
  if (pages.empty() || !pages.front() || !pages.back()) return -1;
  if (pos < pages.front()->GetStart() || !(pos < pages.back()->GetEnd())) return -1;
  size_t lo = 0;
  size_t hi = pages.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const auto& page = pages[mid];
    if (!page) return -1;
    if (pos < page->GetStart()) {
      hi = mid;
    } else if (pos < page->GetEnd()) {
      return static_cast<int64_t>(mid);
    } else {
      lo = mid + 1;
    }
  }
  return -1;
}

// Link kinds of a structure link and of the link record.
enum QVELinkKind : int32_t { QVE_LINK_NONE = 0, QVE_LINK_HREF = 1, QVE_LINK_VALUE = 2 };

// Fills a link record from a structure link. Link answers GetKind(),
// GetStart(), GetEnd(), GetTargetPath(), GetAnchor(), GetMediaType() (the
// last three UnicodeString) and GetValue(); Record has linkKind, href,
// value, anchor, targetKind, start and end. 5 for a null argument, 8 when a
// copy fails (nothing left allocated), 2603 for an unknown kind.
template <typename Link, typename Record>
int32_t FillLinkInfo(const Link* link, Record* record) {
  if (!link || !record) return 5;
  const int32_t kind = link->GetKind();
  if (kind == QVE_LINK_HREF) {
    record->linkKind = QVE_LINK_HREF;
    record->start = link->GetStart();
    record->end = link->GetEnd();
    UnicodeString target = link->GetTargetPath();
    record->href = ToWideCString(target);
    if (!record->href) return 8;
    UnicodeString anchor = link->GetAnchor();
    record->anchor = nullptr;
    if (anchor.GetLength() > 0) {
      record->anchor = ToWideCString(anchor);
      if (!record->anchor) {
        std::free(record->href);
        record->href = nullptr;
        return 8;
      }
    }
    UnicodeString media = link->GetMediaType();
    if (media.GetLength() > 0 && media == L"application/html+zip") record->targetKind = 2;
    return 0;
  }
  if (kind == QVE_LINK_VALUE) {
    record->linkKind = QVE_LINK_VALUE;
    record->start = link->GetStart();
    record->end = link->GetEnd();
    record->value = link->GetValue();
    return 0;
  }
  record->linkKind = QVE_LINK_NONE;
  return 2603;
}

}  // namespace QVEUtil

// Text list of a node-information record: texts and their numbers.
struct QVENodeTextList {
  int32_t count = 0;
  wchar_t** texts = nullptr;  // malloc'd array of malloc'd strings
  float* numbers = nullptr;   // malloc'd
};

// What the app is told of a structure node at a position.
struct QVENodeInfo {
  int32_t position[2] = {0, 0};
  wchar_t* id = nullptr;               // malloc'd
  QVENodeTextList* textList = nullptr; // null when the node has none
  int32_t kind = 0;
  wchar_t* extraText = nullptr;        // kind 3 only, malloc'd
  int64_t value = 0;
};

namespace QVEUtil {

void FreeNodeInfo(QVENodeInfo* info);

// Copies texts and numbers of a text list (entries answering GetText() and
// GetNumber()) into the record; false when memory runs out.
template <typename Entries>
bool CopyNodeTextList(const Entries& entries, QVENodeInfo* info) {
  if (entries.empty()) return true;
  auto* list = static_cast<QVENodeTextList*>(std::calloc(1, sizeof(QVENodeTextList)));
  if (!list) return false;
  info->textList = list;
  const size_t n = entries.size();
  list->texts = static_cast<wchar_t**>(std::calloc(n, sizeof(wchar_t*)));
  list->numbers = static_cast<float*>(std::calloc(n, sizeof(float)));
  if (!list->texts || !list->numbers) return false;
  list->count = static_cast<int32_t>(n);
  size_t i = 0;
  for (const auto& entry : entries) {
    UnicodeString text = entry.GetText();
    list->texts[i] = ToWideCString(text);
    if (!list->texts[i] && text.GetLength() > 0) return false;
    list->numbers[i] = static_cast<float>(entry.GetNumber());
    ++i;
  }
  return true;
}

// Fills a node-information record. Node answers GetPosition(int) (two
// int32), GetId(), GetKind(), GetExtraText(), GetValue(), GetRefId() and
// GetTextList(); Frag answers FindElementById(UnicodeString) -> const Node*.
// False (the record freed) for a missing argument, an unknown referred node
// or no memory.
template <typename Frag, typename Node>
bool FillNodeInfo(const Frag* frag, const Node* node, QVENodeInfo* info) {
  if (!frag || !node || !info) return false;
  *info = QVENodeInfo{};
  info->position[0] = node->GetPosition(0);
  info->position[1] = node->GetPosition(1);
  UnicodeString id = node->GetId();
  info->id = ToWideCString(id);
  info->kind = node->GetKind();
  if (info->kind == 3) {
    UnicodeString extra = node->GetExtraText();
    info->extraText = ToWideCString(extra);
  }
  info->value = node->GetValue();
  const Node* source = node;
  UnicodeString refId = node->GetRefId();
  if (refId.GetLength() > 0) {
    source = frag->FindElementById(refId);
    if (!source) {
      FreeNodeInfo(info);
      return false;
    }
  }
  if (!CopyNodeTextList(source->GetTextList(), info)) {
    FreeNodeInfo(info);
    return false;
  }
  return true;
}

}  // namespace QVEUtil

namespace QVEColor {
// alpha = c.a * m.a / 255; each channel = (255 - c) * m / 255.
QVARGB InvertAndModulate(const QVARGB& c, const QVARGB& m);
// Channels inverted; alpha kept at opacity 1, else opacity * 255.
QVARGB InvertWithAlpha(const QVARGB& c, double opacity);
// Dark colours get an alpha that keeps them readable at the opacity.
QVARGB ApplyOpacity(const QVARGB& c, double opacity);
}  // namespace QVEColor

// Page-element kind classes; the page-element class derives from this so
// that both names reach the same test.
struct QVEPageElementTypes {
  // Containers hold other elements and carry a start and an end position.
  static bool IsContainerElementType(int32_t kind);
  // Leaves stand at one flow position.
  static bool IsLeafElementType(int32_t kind);
};
