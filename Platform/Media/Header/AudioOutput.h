// Where the players' sound goes. Headless (the default) it goes to a null
// sink that only counts it, so playback runs on the run loop's clock; the
// window host switches to SDL2's audio device, which mixes every open
// stream at 44.1 kHz, interleaved stereo, 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AudioOutput {

inline constexpr int kRate = 44100;
inline constexpr int kChannels = 2;

// true: SDL2's device (false when it cannot be opened; the null sink stays).
bool useDevice(bool on);
bool usesDevice();

// A stream of one player.
uint64_t open();
void write(uint64_t stream, const int16_t* samples, size_t frames, float volume);
// Drops what is queued and not yet heard (a seek, a pause, a stop).
void flush(uint64_t stream);
void close(uint64_t stream);

// Frames handed to the output since the process started (either sink).
uint64_t framesWritten();

}  // namespace AudioOutput
