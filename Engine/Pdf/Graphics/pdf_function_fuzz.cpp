// Runs the input as a calculator program and as the samples of a sampled
// function behind fixed dictionaries (the first byte picks the sample
// width), each evaluated at 64 points, cloned and evaluated again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Engine/Pdf/Graphics/SLColorTestUtil.h"
#include "Engine/Pdf/Header/PDFFunction.h"

namespace {

void Evaluate(PDFFunction* f, const uint8_t* data, size_t size) {
  if (f == nullptr) return;
  std::unique_ptr<PDFFunction> copy(f->Clone());
  for (int i = 0; i < 64; ++i) {
    double in[8], out[8];
    for (int j = 0; j < 8; ++j) {
      const size_t at = static_cast<size_t>(i * 8 + j);
      in[j] = size > 0 ? (data[at % size] - 64) / 96.0 : 0.5;
    }
    f->Transform(in, out);
    if (copy != nullptr) copy->Transform(in, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cstest::Doc doc;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<PDFFunction> program(PDFFunction::Parse(
      doc.Stream("<< /FunctionType 4 /Domain [0 1 -1 1] /Range [0 1 0 1 -10 10] >>", bytes)));
  Evaluate(program.get(), data, size);

  static const int kWidths[8] = {1, 2, 4, 8, 12, 16, 24, 32};
  const int bits = kWidths[size > 0 ? data[0] % 8 : 3];
  const std::string dict =
      "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] "
      "/Size [5 3] /Encode [0 4 2 0] /Decode [0 1 1 0 0.5 1] "
      "/BitsPerSample " +
      std::to_string(bits) + " >>";
  std::unique_ptr<PDFFunction> sampled(
      PDFFunction::Parse(doc.Stream(dict, size > 0 ? bytes.substr(1) : bytes)));
  Evaluate(sampled.get(), data, size);
  return 0;
}
