// Helpers shared by this module's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Filters/Header/FilterCodecs.h"

namespace filters_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string Fixture(const std::string& name) {
  return std::string(SORVEL_TESTDATA) + "/filters/" + name;
}

// A source that hands out its bytes in chunks of random size.
struct ChunkSource {
  const Bytes* data;
  size_t position = 0;
  std::mt19937 rng;
  uint32_t maxChunk;

  ChunkSource(const Bytes& d, uint32_t seed, uint32_t max) : data(&d), rng(seed), maxChunk(max) {}

  static int32_t Read(void* self, void* buffer, uint32_t capacity, uint32_t* count) {
    auto* s = static_cast<ChunkSource*>(self);
    *count = 0;
    if (s->position >= s->data->size()) return 1;
    uint32_t n = std::uniform_int_distribution<uint32_t>(1, s->maxChunk)(s->rng);
    n = std::min<uint32_t>({n, capacity, static_cast<uint32_t>(s->data->size() - s->position)});
    std::copy_n(s->data->data() + s->position, n, static_cast<uint8_t*>(buffer));
    s->position += n;
    *count = n;
    return 0;
  }
};

struct DecodeResult {
  int32_t initResult = -1;
  int32_t lastResult = 0;  // result of the call that ended the loop
  Bytes output;
};

// Runs a decoder (or, with an encoder type, an encoder) over `input`,
// draining Process calls of `chunk` bytes until one yields nothing.
// maxChunk 0 reads the input through BufferRead.
template <class Codec>
DecodeResult Run(Codec* codec, const Bytes& input, const CodecParams* params, uint32_t chunk = 4096,
                 uint32_t maxChunk = 0, uint32_t seed = 1, size_t limit = 64u << 20) {
  DecodeResult r;
  if (codec == nullptr) return r;
  BufferCursor cursor{input.data(), 0, static_cast<uint32_t>(input.size())};
  ChunkSource chunks(input, seed, maxChunk == 0 ? 1 : maxChunk);
  r.initResult = maxChunk == 0 ? codec->Init(&cursor, BufferRead, params)
                               : codec->Init(&chunks, ChunkSource::Read, params);
  if (r.initResult != CODEC_OK) return r;
  std::vector<uint8_t> buf(chunk);
  while (r.output.size() < limit) {
    uint32_t n = 0;
    r.lastResult = codec->Process(buf.data(), chunk, &n);
    r.output.insert(r.output.end(), buf.begin(), buf.begin() + n);
    if (r.lastResult != CODEC_OK || n == 0) break;
  }
  return r;
}

inline DecodeResult Decode(int32_t type, const Bytes& input, const CodecParams* params,
                           uint32_t chunk = 4096, uint32_t maxChunk = 0, uint32_t seed = 1) {
  std::unique_ptr<IQvDecode> codec(CreateFilterDecoder(type));
  return Run(codec.get(), input, params, chunk, maxChunk, seed);
}

inline DecodeResult Encode(int32_t type, const Bytes& input, uint32_t chunk = 4096,
                           uint32_t maxChunk = 0, uint32_t seed = 1) {
  std::unique_ptr<IQvEncode> codec(CreateFilterEncoder(type));
  return Run(codec.get(), input, nullptr, chunk, maxChunk, seed);
}

}  // namespace filters_test

#include <cstdio>
#include <filesystem>

namespace filters_test {

inline std::string CorpusPdf(const std::string& name) {
  return std::string(SORVEL_CORPUS) + "/pdf/" + name;
}

// Output of a command, or nothing when it fails.
inline bool RunCommand(const std::string& command, Bytes* out) {
  out->clear();
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return false;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out->insert(out->end(), buf, buf + n);
  return pclose(p) == 0;
}

inline bool HaveQpdf() {
  Bytes ignored;
  return RunCommand("qpdf --version 2>/dev/null", &ignored);
}

// One stream object of a corpus PDF: its raw (still encoded) bytes and its
// dictionary as qpdf prints it. False when either cannot be had.
inline bool CorpusStream(const std::string& pdf, int object, Bytes* raw, std::string* dict) {
  std::string path = CorpusPdf(pdf);
  if (!std::filesystem::exists(path)) return false;
  std::string base = "qpdf --show-object=" + std::to_string(object) + " ";
  Bytes text;
  if (!RunCommand(base + "'" + path + "' 2>/dev/null", &text)) return false;
  dict->assign(text.begin(), text.end());
  return RunCommand(base + "--raw-stream-data '" + path + "' 2>/dev/null", raw);
}

// The integer or boolean after "/Key " in a printed dictionary; `fallback`
// when the key is absent.
inline int DictValue(const std::string& dict, const std::string& key, int fallback) {
  size_t at = dict.find("/" + key + " ");
  if (at == std::string::npos) return fallback;
  std::string rest = dict.substr(at + key.size() + 2);
  if (rest.rfind("true", 0) == 0) return 1;
  if (rest.rfind("false", 0) == 0) return 0;
  return std::atoi(rest.c_str());
}

// Bytes from a string of '0' and '1' (anything else is ignored), padded
// with zero bits.
inline Bytes Bits(const std::string& s) {
  Bytes out;
  int n = 0;
  for (char c : s) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

}  // namespace filters_test
