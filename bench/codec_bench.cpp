// Deflate decoding throughput and the cost of random reads in a chunked zip
// entry stream (each read outside the held chunks decodes one chunk again
// from its checkpoint).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Engine/Codecs/Factory/Header/Codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(size_t n) {
  static const char* const words[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon "};
  Bytes out;
  out.reserve(n + 16);
  uint32_t x = 5;
  while (out.size() < n) {
    x = x * 1103515245u + 12345u;
    const char* w = words[(x >> 16) % 5];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(n);
  return out;
}

Bytes RawDeflate(const Bytes& plain) {
  z_stream s{};
  deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&s, plain.size()));
  s.next_in = const_cast<uint8_t*>(plain.data());
  s.avail_in = static_cast<uInt>(plain.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

struct Fixture {
  Bytes plain = Text(30000000);
  Bytes packed = RawDeflate(plain);
};
const Fixture& Data() {
  static const Fixture* f = new Fixture;
  return *f;
}

void BM_DecodeBufferInflate(benchmark::State& state) {
  const Fixture& f = Data();
  Bytes out(f.plain.size());
  for (auto _ : state) {
    uint32_t count = static_cast<uint32_t>(out.size());
    DecodeBuffer(CODEC_ZIP, nullptr, f.packed.data(), static_cast<uint32_t>(f.packed.size()),
                 out.data(), &count);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.plain.size()));
}
BENCHMARK(BM_DecodeBufferInflate)->Unit(benchmark::kMillisecond);

std::unique_ptr<IQvStream> OpenEntry(const Fixture& f) {
  IQvStream* src = CreateMemoryStream(f.packed.data(), static_cast<int64_t>(f.packed.size()),
                                      static_cast<int64_t>(f.packed.size()));
  std::unique_ptr<IQvStream> s(
      CreateDecodeStream(CODEC_ZIP_CHUNKED, src, nullptr, static_cast<uint32_t>(f.plain.size())));
  s->Open(3);
  return s;
}

void BM_ChunkedEntryRandomRead(benchmark::State& state) {
  const Fixture& f = Data();
  auto s = OpenEntry(f);
  // Visit every chunk once so that all checkpoints exist.
  for (int64_t at = 0; at < static_cast<int64_t>(f.plain.size()); at += 4194304) {
    uint8_t b;
    s->Seek(at, 0);
    s->Read(&b, 1, nullptr);
  }
  std::mt19937 rng(7);
  std::uniform_int_distribution<int64_t> offset(0, static_cast<int64_t>(f.plain.size()) - 4096);
  Bytes buf(4096);
  for (auto _ : state) {
    s->Seek(offset(rng), 0);
    int64_t got = 0;
    s->Read(buf.data(), 4096, &got);
    benchmark::DoNotOptimize(buf.data());
  }
}
BENCHMARK(BM_ChunkedEntryRandomRead)->Unit(benchmark::kMillisecond);

void BM_ChunkedEntrySequential(benchmark::State& state) {
  const Fixture& f = Data();
  Bytes buf(65536);
  for (auto _ : state) {
    auto s = OpenEntry(f);
    int64_t got = 0;
    while (s->Read(buf.data(), static_cast<int64_t>(buf.size()), &got) == 0 && got > 0) {
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.plain.size()));
}
BENCHMARK(BM_ChunkedEntrySequential)->Unit(benchmark::kMillisecond);

}  // namespace
