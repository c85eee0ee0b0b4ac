// Demux and decode of one media file from memory: open, read some sound
// and some pictures, seek to the middle and read again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Media/Source/MediaContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  auto c = media::MediaContainer::openData(bytes, nullptr);
  if (!c) return 0;
  int16_t pcm[2048 * 2];
  for (int pass = 0; pass < 2; ++pass) {
    bool failed = false;
    for (int i = 0; i < 16 && !failed; ++i)
      if (c->readAudio(pcm, 2048, &failed) == 0) break;
    media::VideoFrame frame;
    for (int i = 0; i < 4; ++i) {
      failed = false;
      if (!c->readVideo(&frame, 32, 24, &failed)) break;
    }
    c->seek(c->info().duration / 2);
  }
  return 0;
}
