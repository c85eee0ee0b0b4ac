#pragma once
// The item records a chapter's fragment keeps beside its pieces: images,
// callouts, form inputs and data lists, media and 3D models, image maps and
// links. Each is a value the fragment copies when it is recorded; the
// fragment owns its copies.
#include <cstdint>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSValues.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

class IQvStream;

// A picture's own padding, border and background, in px (sides left, right,
// top, bottom), for pages laid out by their own CSS: the picture is drawn
// inside them, as a browser draws a replaced element's box.
struct QVEHTMLImageFrame {
  double paddings[4] = {};
  double borderWidths[4] = {};
  QVARGB borderColors[4] = {};
  QVARGB background = {0, 0, 0, 0};
  // The picture's own size as laid out, frame excluded.
  double width = 0;
  double height = 0;
  double Horizontal() const { return paddings[0] + paddings[1] + borderWidths[0] + borderWidths[1]; }
  double Vertical() const { return paddings[2] + paddings[3] + borderWidths[2] + borderWidths[3]; }
  bool Empty() const { return Horizontal() == 0 && Vertical() == 0 && background.alpha == 0; }
};

struct QVEHTMLImageItem {
  QVEHTMLImageItem();
  QVEHTMLImageItem(const QVEHTMLImageItem& other);
  QVEHTMLImageItem& operator=(const QVEHTMLImageItem& other);

  uint8_t valid = 1;
  UnicodeString sourcePath;
  IQvStream* dataStream = nullptr;  // borrowed; the fragment owns it
  UnicodeString formulaText;
  UnicodeString altText;
  UnicodeString footnoteAnchor;
  UnicodeString mapName;
  TextPieceList mainTitle;
  TextPieceList subTitle;
  uint32_t naturalWidth = 0;
  uint32_t naturalHeight = 0;
  QVECSSLength cssWidth;
  QVECSSLength cssHeight;
  double clipLeft = 0;
  double clipTop = 0;
  double clipRight = 0;
  double clipBottom = 0;
  int32_t floatSide = 0;      // 0 none, 1 left, 2 right
  int32_t verticalAlign = 3;  // 0 top, 1 middle, 2 bottom, 3 baseline with offset
  QVECSSLength verticalOffset;
  int32_t kind = 0;
  QVEHTMLImageFrame frame;
};

struct QVE_CALLOUT_INFO {
  double imageScale = 1.0;
  double positionX = 0;
  double positionY = 0;
  double targetX = 0;
  double targetY = 0;
  int32_t width = 0;
  int32_t maxHeight = 0;
};

struct QVEHTMLInputOption {
  UnicodeString text;
  double value = 0;
};

struct QVEHTMLInputItem {
  QVECSSLength cssWidth;
  QVECSSLength cssHeight;
  int32_t verticalAlign = 3;
  QVECSSLength verticalOffset;
  int32_t exerciseKind = 0;  // 1 single, 2 multiple choice, 3 true/false, 4 fill-in
  int32_t inputType = 0;     // 1 checkbox, 2 radio, 3 reset, 4 drop list, 5 submit
  UnicodeString text;
  UnicodeString listId;
  UnicodeString commentRef;
  std::vector<QVEHTMLInputOption> options;
  int32_t judgment = 0;  // 1 tick, 2 cross
  UnicodeString nameOrValue;
  double answerWeight = 0;
};

struct QVEHTMLDataList {
  UnicodeString commentRef;
  std::vector<QVEHTMLInputOption> options;
};

struct QVEHTMLMediaSource {
  UnicodeString path;
  int32_t mediaType = 0;
};

struct QVEHTMLMediaTrack {
  int32_t kind = 0;  // 1 subtitles, 2 captions, 3 descriptions, 4 chapters, 5 metadata
  UnicodeString path;
  int64_t language = 0;
  UnicodeString label;
  uint8_t isDefault = 0;
};

struct QVEHTMLMediaItem {
  int32_t mediaType = 0;  // 1 video, 2 audio
  uint8_t valid = 1;
  uint8_t autoplay = 0;
  uint8_t controls = 0;
  uint8_t loop = 0;
  uint8_t muted = 0;
  int32_t preload = 0;  // 0 auto, 1 metadata, 2 none
  UnicodeString mediaGroup;
  uint8_t hasMediaGroup = 0;
  std::vector<QVEHTMLMediaSource> sources;
  std::vector<QVEHTMLMediaTrack> tracks;
  QVECSSLength cssHeight;
  QVECSSLength cssWidth;
  int32_t floatSide = 0;
  int32_t verticalAlign = 3;
  QVECSSLength verticalOffset;
  UnicodeString posterPath;
  uint32_t posterHeight = 0;
  uint32_t posterWidth = 0;
  UnicodeString activeStatePath;
  UnicodeString smilPath;
  UnicodeString title;
  uint8_t hasTitle = 0;
};

struct QVEHTML3dModelItem {
  int32_t valid = 1;
  UnicodeString modelPath;
  int32_t floatSide = 0;
  int32_t mediaType = 0;
  UnicodeString posterPath;
  uint32_t posterWidth = 0;
  uint32_t posterHeight = 0;
  std::vector<UnicodeString> texturePaths;
};

struct QVEHTMLImageMapArea {
  int32_t shape = 0;  // 1 default, 2 rect, 3 circle, 4 poly
  UnicodeString targetPath;
  UnicodeString anchor;
  std::vector<int32_t> coords;
};

struct QVEHTMLImageMap {
  UnicodeString name;
  std::vector<QVEHTMLImageMapArea> areas;
};

struct QVEHTMLLinkItem {
  QVEHTMLLinkItem() = default;
  // A link without a target path has no target, unless it names a file
  // position.
  QVEHTMLLinkItem(int32_t linkType, const UnicodeString& targetPath, const UnicodeString& anchor,
                  const UnicodeString& typeText, int32_t filePos);

  int32_t linkType = 0;  // 0 none, 1 target path, 2 file position
  QV_FLOWRANGE range;
  UnicodeString targetPath;
  UnicodeString anchor;
  UnicodeString typeText;
  int32_t filePos = 0;
};
