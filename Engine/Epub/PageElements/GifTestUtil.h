#pragma once
// Animated GIFs written by giflib for the element tests: four colours
// (0 black, 1 red, 2 green, 3 blue), index 0 transparent, one graphic
// control block per frame unless a frame is marked without one (the frame
// reader cannot turn such a frame into pixels).
#include <gif_lib.h>

#include <cstdint>
#include <vector>

namespace giftest {

struct Frame {
  int x = 0, y = 0, width = 1, height = 1;
  int disposal = 0;  // 0-3
  int delayCs = 10;  // hundredths of a second
  uint8_t index = 1;
  bool control = true;
};

inline int Append(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Every frame a solid rectangle of its index; empty on a giflib failure.
inline std::vector<uint8_t> Write(int width, int height, const std::vector<Frame>& frames) {
  std::vector<uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, Append, &error);
  if (!gif) return {};
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, width, height, 2, 0, nullptr) == GIF_OK;
  const GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<GifPixelType> row;
  for (const Frame& f : frames) {
    if (!ok) break;
    GraphicsControlBlock gcb;
    gcb.DisposalMode = f.disposal;
    gcb.UserInputFlag = false;
    gcb.DelayTime = f.delayCs;
    gcb.TransparentColor = 0;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    if (f.control) ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
    ColorMapObject* map = GifMakeMapObject(4, colors);
    ok = ok && EGifPutImageDesc(gif, f.x, f.y, f.width, f.height, false, map) == GIF_OK;
    GifFreeMapObject(map);
    row.assign(static_cast<size_t>(f.width), f.index);
    for (int y = 0; ok && y < f.height; ++y) ok = EGifPutLine(gif, row.data(), f.width) == GIF_OK;
  }
  if (EGifCloseFile(gif, &error) != GIF_OK || !ok) return {};
  return bytes;
}

}  // namespace giftest
