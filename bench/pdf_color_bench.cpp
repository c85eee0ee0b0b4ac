// PDF functions and CMYK conversion per evaluation: a 30-operator calculator
// program, a 2-input sampled function, the CMYK polynomial, and the table
// path of DeviceCMYK with the cache missing (a grid file written for it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/CMYKConverter.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFFunction.h"
#include "Engine/Pdf/Header/PDFLexer.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFObjectReader.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"
#include "Engine/Pdf/Header/SLColorSpace.h"

namespace {

// A stream object over a dictionary read from text and in-memory data.
struct Holder {
  std::string dictText, data;
  OLStream* stream = nullptr;
  Holder(std::string d, std::string bytes) : dictText(std::move(d)), data(std::move(bytes)) {
    PDFNameTable* names = PDFNameTable::Detached();
    IQvStream* text = CreateMemoryStream(dictText.data(), dictText.size(), dictText.size());
    PDFObjectReader reader(new PDFLexer(new CommonStream(text, nullptr, false, 0), names, true),
                           nullptr);
    OLObject* dict = reader.ReadObject(false, false, 0, 0);
    IQvStream* memory = CreateMemoryStream(data.data(), data.size(), data.size());
    stream = new OLStream(nullptr, 0, -1, -1, new CommonStream(memory, dict, true, 0));
  }
  ~Holder() { delete stream; }
};

// 30 operators over two inputs, three outputs, with a branch.
const char* kProgram =
    "{ 2 copy mul 3 1 roll dup 0.5 gt { 1 exch sub } if exch dup mul 2 index add "
    "3 copy pop add 2 div 4 1 roll pop abs 0.25 sub exch 0.5 mul add exch dup mul sqrt exch "
    "neg abs }";

void BM_Calculator30(benchmark::State& state) {
  Holder h("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>", kProgram);
  std::unique_ptr<PDFFunction> f(PDFFunction::Parse(h.stream));
  if (f == nullptr) {
    state.SkipWithError("program did not compile");
    return;
  }
  double in[2] = {0.1, 0.7}, out[8];
  for (auto _ : state) {
    f->Transform(in, out);
    benchmark::DoNotOptimize(out[0]);
    in[0] = in[0] < 0.99 ? in[0] + 0.001 : 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Calculator30);

void BM_Sampled2Inputs(benchmark::State& state) {
  const int outputs = static_cast<int>(state.range(0));
  std::string samples;
  for (int i = 0; i < 16 * 16 * outputs; ++i) samples += static_cast<char>(i * 37);
  std::string range;
  for (int j = 0; j < outputs; ++j) range += "0 1 ";
  Holder h("<< /FunctionType 0 /Domain [0 1 0 1] /Range [" + range +
               "] /Size [16 16] /BitsPerSample 8 >>",
           samples);
  std::unique_ptr<PDFFunction> f(PDFFunction::Parse(h.stream));
  if (f == nullptr) {
    state.SkipWithError("no function");
    return;
  }
  double in[2] = {0.1, 0.7}, out[8];
  for (auto _ : state) {
    f->Transform(in, out);
    benchmark::DoNotOptimize(out[0]);
    in[0] = in[0] < 0.99 ? in[0] + 0.0013 : 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Sampled2Inputs)->Arg(1)->Arg(3);

void BM_CmykPolynomial(benchmark::State& state) {
  SLDeviceCMYKColorSpace cmyk;
  double color[8] = {0.2, 0.4, 0.6, 0.1};
  SLRGB rgb;
  for (auto _ : state) {
    cmyk.GetRGB(color, &rgb, true);
    benchmark::DoNotOptimize(rgb.r);
    color[0] = color[0] < 0.99 ? color[0] + 0.0007 : 0.01;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CmykPolynomial);

void BM_CmykTableCacheMissing(benchmark::State& state) {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / "cmyk_bench_XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("no scratch folder");
    return;
  }
  fs::create_directories(fs::path(dir) / "Resource");
  {
    std::string file = "II";
    auto put = [&](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) file += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(42, 2), put(8, 4), put(1, 2), put(273, 2), put(4, 2), put(1, 4), put(26, 4), put(0, 4);
    for (int i = 0; i < Convert4Dim4BitTable::kGridBytes; ++i) file += static_cast<char>(i * 7);
    std::ofstream(fs::path(dir) / CMYKConverter::kTableFile, std::ios::binary) << file;
  }
  const std::string oldRoot = GetPdfResourceRoot();
  UnicodeString root;
  root.SetUtf8(dir.c_str());
  SetPdfResourceDir(root);
  CMYKConverter::ReleaseShared();
  SLDeviceCMYKColorSpace cmyk;
  // Every step moves cyan by 5 of 255: past the cache's tolerance of 2.
  double color[8] = {0.2, 0.4, 0.6, 0.1};
  SLRGB rgb;
  cmyk.GetRGB(color, &rgb, false);
  if (!CMYKConverter::Shared(PdfEncodingMutex())->IsLoaded()) state.SkipWithError("no table");
  int step = 0;
  for (auto _ : state) {
    color[0] = (step % 50) * 5 / 255.0 + 0.001;
    color[1] = ((step / 50) % 50) * 5 / 255.0 + 0.001;
    ++step;
    cmyk.GetRGB(color, &rgb, false);
    benchmark::DoNotOptimize(rgb.r);
  }
  state.SetItemsProcessed(state.iterations());
  UnicodeString old;
  old.SetUtf8(oldRoot.c_str());
  SetPdfResourceDir(old);
  CMYKConverter::ReleaseShared();
  fs::remove_all(dir);
}
BENCHMARK(BM_CmykTableCacheMissing);

}  // namespace

namespace {
void BM_CmykPolynomialOnly(benchmark::State& state) {
  double c = 0.2, r, g, b;
  for (auto _ : state) {
    CmykPolynomialToRgb(c, 0.4, 0.6, 0.1, &r, &g, &b);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(g);
    benchmark::DoNotOptimize(b);
    c = c < 0.99 ? c + 0.0007 : 0.01;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CmykPolynomialOnly);
}  // namespace
