#pragma once
// Records the EPUB page hands its elements when drawing, and the text record
// the reader receives for one character.
#include <cstdint>

#include "Engine/Codecs/Encoders/Header/QvBitmap.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"
#include "Engine/Output/Header/QvOutputTypes.h"

// Passed unchanged from the page to every element's drawing.
struct QVE_RENDER_OPTION {
  int32_t paintKind = 1;
  QV_BITMAP* bitmap = nullptr;
  void* bridge[4] = {};  // filled by the engine bridge, not read by elements
  double gamma = 1.0;
  int32_t glyphMode = 0;
  int32_t colorMode = 0;  // 0 normal, 1 night, 2 fixed colour, 3 deep theme
  QVARGB nightColor = {255, 255, 255, 255};
  double firstOpacity = 1.0;
  double secondOpacity = 1.0;
  QVARGB fixedColor = {255, 0, 0, 0};
};

// One character as the text page unit reports it; release with
// QVETextEle::FreeTextInfo.
struct QVE_TEXT_INFO {
  QV_FLOWPOSITION position;
  double originX = 0;
  double originY = 0;
  int32_t character = 0;
  wchar_t* fontFamily = nullptr;  // malloc'd, null for an empty name
  float fontSize = 0;
  int32_t styleFlags = 0;
  QVARGB color = {0, 0, 0, 0};
  uint8_t linkFlag = 0;
};
