// PDF CMaps and ToUnicode maps: loading a predefined CMap from the build's
// resources, decoding GBK codes to CIDs and CIDs to Unicode.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/CMapData.h"
#include "Engine/Pdf/Header/FontEncodingCache.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"
#include "Engine/Pdf/Header/ToUnicodeMap.h"

namespace {

bool Rooted() {
  static bool ok = [] {
    UnicodeString root;
    root.SetUtf8(SORVEL_BINARY_DIR);
    SetPdfResourceDir(root);
    return true;
  }();
  return ok;
}

void BM_LoadUniGBUcs2(benchmark::State& state) {
  Rooted();
  for (auto _ : state) {
    CMapData* cmap = CMapData::Load(nullptr, "Adobe-GB1", "UniGB-UCS2-H", nullptr, 0);
    if (cmap == nullptr) {
      state.SkipWithError("UniGB-UCS2-H is missing");
      return;
    }
    benchmark::DoNotOptimize(cmap->PageCount());
    cmap->Release();
  }
}
BENCHMARK(BM_LoadUniGBUcs2)->Unit(benchmark::kMillisecond);

// Text of GBK: three double-byte codes to one ASCII byte.
std::vector<uint8_t> GbkText(size_t codes) {
  std::mt19937 rng(7);
  std::vector<uint8_t> out;
  for (size_t i = 0; i < codes; ++i) {
    if (i % 4 == 3) {
      out.push_back(static_cast<uint8_t>(0x20 + rng() % 0x5F));
    } else {
      out.push_back(static_cast<uint8_t>(0xB0 + rng() % 0x48));
      out.push_back(static_cast<uint8_t>(0xA1 + rng() % 0x5E));
    }
  }
  return out;
}

void BM_DecodeGbk(benchmark::State& state) {
  Rooted();
  CMapData* cmap = CMapData::Load(nullptr, "Adobe-GB1", "GBK-EUC-H", nullptr, 0);
  if (cmap == nullptr) {
    state.SkipWithError("GBK-EUC-H is missing");
    return;
  }
  const size_t codes = 1 << 16;
  std::vector<uint8_t> text = GbkText(codes);
  const int32_t length = static_cast<int32_t>(text.size());
  int64_t sum = 0;
  for (auto _ : state) {
    for (int32_t at = 0; at < length;) {
      int32_t count = 0;
      sum += cmap->Decode(text.data() + at, length - at, &count);
      at += count;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * codes);
  cmap->Release();
}
BENCHMARK(BM_DecodeGbk);

void BM_LookupCollection(benchmark::State& state) {
  Rooted();
  ToUnicodeMap* map = ToUnicodeMap::LoadCIDToUnicodeFile("Adobe-GB1");
  if (map == nullptr) {
    state.SkipWithError("Adobe-GB1.cidToUnicode is missing");
    return;
  }
  std::mt19937 rng(11);
  std::vector<int32_t> cids(1 << 16);
  for (int32_t& cid : cids) cid = static_cast<int32_t>(rng() % map->ValueCapacity());
  int32_t units[8];
  int64_t sum = 0;
  for (auto _ : state) {
    for (int32_t cid : cids) sum += map->Lookup(cid, units, 8) + units[0];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * cids.size());
  map->Release();
}
BENCHMARK(BM_LookupCollection);

void BM_ParseToUnicodeStream(benchmark::State& state) {
  std::string text = "100 beginbfchar\n";
  for (int i = 0; i < 100; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "<%04X> <%04X>\n", 0x100 + i, 0x4E00 + i);
    text += line;
  }
  text += "endbfchar\n1 beginbfrange <0000> <00FF> <0000> endbfrange\n";
  for (auto _ : state) {
    ToUnicodeMap* map = ToUnicodeMap::CreateFromStream(text.data(), text.size(), 16);
    benchmark::DoNotOptimize(map->ValueCapacity());
    map->Release();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_ParseToUnicodeStream);

}  // namespace
