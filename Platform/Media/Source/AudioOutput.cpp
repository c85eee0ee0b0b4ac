#include "Platform/Media/Header/AudioOutput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>

namespace AudioOutput {
namespace {

// A second and a half of sound queued per stream at most: players write a
// little ahead of the clock, never a whole file.
constexpr size_t kMaxQueuedSamples = kRate * kChannels * 3 / 2;

struct Output {
  std::mutex mutex;
  std::map<uint64_t, std::deque<int16_t>> queues;
  std::map<uint64_t, float> volumes;
  uint64_t next = 1;
  SDL_AudioDeviceID device = 0;
  std::atomic<uint64_t> written{0};
};

Output& out() {
  static Output* o = new Output;  // outlives the SDL callback thread at exit
  return *o;
}

void Mix(void*, Uint8* stream, int len) {
  auto* dst = reinterpret_cast<int16_t*>(stream);
  const size_t n = static_cast<size_t>(len) / sizeof(int16_t);
  std::fill(dst, dst + n, int16_t{0});
  std::lock_guard<std::mutex> lock(out().mutex);
  for (auto& [id, q] : out().queues) {
    const size_t take = std::min(n, q.size());
    for (size_t i = 0; i < take; ++i) {
      const int v = dst[i] + q.front();
      q.pop_front();
      dst[i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
    }
  }
}

}  // namespace

bool useDevice(bool on) {
  Output& o = out();
  if (!on) {
    if (o.device) {
      SDL_CloseAudioDevice(o.device);
      o.device = 0;
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return true;
  }
  if (o.device) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = kChannels;
  want.samples = 1024;
  want.callback = &Mix;
  o.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!o.device) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(o.device, 0);
  return true;
}

bool usesDevice() { return out().device != 0; }

uint64_t open() {
  Output& o = out();
  std::lock_guard<std::mutex> lock(o.mutex);
  const uint64_t id = o.next++;
  o.queues[id];
  o.volumes[id] = 1.0f;
  return id;
}

void write(uint64_t stream, const int16_t* samples, size_t frames, float volume) {
  Output& o = out();
  o.written += frames;
  if (!o.device || !samples) return;  // the null sink: counted, not heard
  std::lock_guard<std::mutex> lock(o.mutex);
  auto it = o.queues.find(stream);
  if (it == o.queues.end()) return;
  const float v = std::clamp(volume, 0.0f, 1.0f);
  for (size_t i = 0; i < frames * kChannels; ++i)
    it->second.push_back(static_cast<int16_t>(static_cast<float>(samples[i]) * v));
  while (it->second.size() > kMaxQueuedSamples) it->second.pop_front();
}

void flush(uint64_t stream) {
  Output& o = out();
  std::lock_guard<std::mutex> lock(o.mutex);
  auto it = o.queues.find(stream);
  if (it != o.queues.end()) it->second.clear();
}

void close(uint64_t stream) {
  Output& o = out();
  std::lock_guard<std::mutex> lock(o.mutex);
  o.queues.erase(stream);
  o.volumes.erase(stream);
}

uint64_t framesWritten() { return out().written.load(); }

}  // namespace AudioOutput
