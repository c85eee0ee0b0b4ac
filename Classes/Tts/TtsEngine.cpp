#include "Classes/Tts/Header/TtsEngine.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace TtsEngine {
namespace {

std::mutex gLock;
int gRate = -1;  // the engine's sample rate once started; 0 failed

struct Sink {
  std::vector<int16_t>* samples;
  size_t cap;
  bool overflow = false;
};

int onSamples(short* wav, int count, espeak_EVENT* events) {
  auto* sink = events ? static_cast<Sink*>(events->user_data) : nullptr;
  if (!sink || !wav || count <= 0) return 0;
  if (sink->samples->size() + static_cast<size_t>(count) > sink->cap) {
    sink->overflow = true;
    return 1;  // stops the synthesis
  }
  sink->samples->insert(sink->samples->end(), wav, wav + count);
  return 0;
}

// Under gLock.
bool startLocked() {
  if (gRate < 0) {
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    gRate = rate > 0 ? rate : 0;
    if (gRate > 0) espeak_SetSynthCallback(&onSamples);
  }
  return gRate > 0;
}

std::string normalised(const std::string& language) {
  std::string s;
  for (char c : language) {
    if (c == '_') c = '-';
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') break;
    s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return s;
}

std::vector<TtsVoice> listLocked(const std::string& language) {
  std::vector<TtsVoice> out;
  espeak_VOICE wanted;
  std::memset(&wanted, 0, sizeof wanted);
  wanted.languages = language.c_str();
  const espeak_VOICE** voices = espeak_ListVoices(&wanted);
  for (size_t i = 0; voices && voices[i]; ++i) {
    const espeak_VOICE* v = voices[i];
    if (!v->identifier || std::strncmp(v->identifier, "mb/", 3) == 0) continue;
    TtsVoice voice;
    voice.identifier = v->identifier;
    voice.name = v->name ? v->name : v->identifier;
    // The list is a priority byte and a name, repeated.
    if (v->languages && v->languages[0]) voice.language = v->languages + 1;
    out.push_back(std::move(voice));
  }
  return out;
}

// Sentences are short; this bounds what one page's text can ask for (a
// minute of speech).
constexpr size_t kMaxSeconds = 60;
constexpr size_t kMaxTextBytes = 64 * 1024;

}  // namespace

bool available() {
  std::lock_guard<std::mutex> lock(gLock);
  return startLocked();
}

int sampleRate() {
  std::lock_guard<std::mutex> lock(gLock);
  return startLocked() ? gRate : 0;
}

std::vector<TtsVoice> voicesForLanguage(const std::string& language) {
  const std::string lang = normalised(language);
  if (lang.empty()) return {};
  std::lock_guard<std::mutex> lock(gLock);
  if (!startLocked()) return {};
  auto voices = listLocked(lang);
  const size_t dash = lang.find('-');
  if (voices.empty() && dash != std::string::npos) voices = listLocked(lang.substr(0, dash));
  return voices;
}

const TtsVoice* chooseVoice(const std::vector<TtsVoice>& voices, const std::string& preferred) {
  if (voices.empty()) return nullptr;
  for (const auto& v : voices)
    if (v.identifier == preferred) return &v;
  return &voices.front();
}

bool synthesize(const std::string& utf8, const std::string& voiceIdentifier, int rate,
                std::vector<int16_t>* samples) {
  if (!samples) return false;
  samples->clear();
  if (utf8.empty() || utf8.size() > kMaxTextBytes) return false;
  std::string text = utf8;
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  std::lock_guard<std::mutex> lock(gLock);
  if (!startLocked()) return false;
  if (espeak_SetVoiceByName(voiceIdentifier.c_str()) != EE_OK) return false;
  espeak_SetParameter(espeakRATE, std::clamp(rate, kMinRate, kMaxRate), 0);
  Sink sink{samples, kMaxSeconds * static_cast<size_t>(gRate)};
  const espeak_ERROR err = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                        espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, &sink);
  if (err != EE_OK || sink.overflow) {
    samples->clear();
    return false;
  }
  return true;
}

std::vector<uint8_t> wavBytes(const std::vector<int16_t>& samples, int rate) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(dataBytes);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  return out;
}

dispatch_queue_t workerQueue() {
  static dispatch_queue_t queue = dispatch_queue_create("com.sorvel.tts", nullptr);
  return queue;
}

}  // namespace TtsEngine
