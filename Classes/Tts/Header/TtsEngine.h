// The speech engine (espeak-ng): its voices and the synthesis of one piece
// of plain text into 16-bit mono samples. One engine serves the process;
// every call takes its lock, and synthesis runs on the speech worker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Foundation/Header/Dispatch.h"

struct TtsVoice {
  std::string identifier;  // "gmw/en-US": what the engine loads
  std::string name;        // "English_(America)"
  std::string language;    // "en-us": the voice's first language
};

namespace TtsEngine {

// False when the engine or its data cannot be loaded (speech disabled).
bool available();
// Samples a second of what synthesize() gives.
int sampleRate();

// The voices that speak a language ("en", "en-US", "zh_CN"), best first;
// voices that need a further synthesiser (MBROLA) are left out. Empty for
// an empty or unknown language.
std::vector<TtsVoice> voicesForLanguage(const std::string& language);
// The preferred voice when it speaks the language, else the best one;
// nullptr when none does.
const TtsVoice* chooseVoice(const std::vector<TtsVoice>& voices, const std::string& preferred);

// Words a minute the engine takes (espeak-ng's range) and its default.
inline constexpr int kMinRate = 80, kMaxRate = 450, kDefaultRate = 175;

// Plain text only: no markup and no phoneme input, so a book cannot steer
// the engine; control characters are read as spaces. False on failure.
bool synthesize(const std::string& utf8, const std::string& voiceIdentifier, int rate,
                std::vector<int16_t>* samples);

// The samples as a WAV file (mono, 16 bits) for the audio player.
std::vector<uint8_t> wavBytes(const std::vector<int16_t>& samples, int rate);

// The serial queue every synthesis of the app runs on.
dispatch_queue_t workerQueue();

}  // namespace TtsEngine
