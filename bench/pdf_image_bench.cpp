// A made page holding one 2000 x 3000 JPEG, drawn at 96 and 300 dpi as whole
// processes in the same run: `pdf_image_draw FILE DPI > /dev/null` (raw
// pixels) next to `mutool draw -F ppm -o /dev/null -r DPI FILE 1`. Wall-clock
// time from spawn to exit, medians of the repetitions, and each program's
// peak resident memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

#include "bench/BenchSpawn.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 2000;
constexpr int kHeight = 3000;

using bench_spawn::RunMeasured;

// A photo-like picture: smooth gradients with some texture, so that the
// JPEG is of a usual size for a scan.
std::string MakeJpeg(const std::string& path) {
  std::vector<uint32_t> px(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t r = static_cast<uint32_t>((x * 255) / kWidth);
      const uint32_t g = static_cast<uint32_t>((y * 255) / kHeight);
      const uint32_t b = static_cast<uint32_t>(((x ^ y) & 63) * 3 + 40);
      px[static_cast<size_t>(y) * kWidth + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  QV_BITMAP bitmap{kWidth, kHeight, QV_PIXEL_ARGB32, kWidth * 4, 300, px.data()};
  std::unique_ptr<IQvStream> out(CreateFileStream(path.c_str()));
  if (!out || EncodeJpegToStream(&bitmap, 85, out.get()) != 0) return "";
  out->Close();
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The image fills a 480 x 720 pt page: 2000 x 3000 pixels at 300 dpi.
bool MakePdf(const std::string& path, const std::string& jpeg) {
  const std::string content = "q 480 0 0 720 0 0 cm /Im Do Q";
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 480 720] /Contents 4 0 R "
      "/Resources << /XObject << /Im 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
          std::to_string(kHeight) +
          " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
          std::to_string(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream"};
  std::string pdf = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char row[32];
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", o);
    pdf += row;
  }
  pdf += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  std::ofstream(path, std::ios::binary) << pdf;
  return fs::file_size(path) == pdf.size();
}

void Bench(benchmark::State& state, std::vector<std::string> command) {
  long peak = 0;
  for (auto _ : state) {
    if (!RunMeasured(command, &peak)) {
      state.SkipWithError("the command failed or is missing");
      return;
    }
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
}

void Register(const std::string& name, const std::vector<std::string>& command) {
  benchmark::RegisterBenchmark(name.c_str(), Bench, command)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(7)
      ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string base =
      fs::temp_directory_path() / ("pdf_image_bench_" + std::to_string(::getpid()));
  const std::string jpegPath = base + ".jpg", pdfPath = base + ".pdf";
  const std::string jpeg = MakeJpeg(jpegPath);
  if (jpeg.empty() || !MakePdf(pdfPath, jpeg)) {
    std::fprintf(stderr, "could not make the page\n");
    return 1;
  }
  for (const char* dpi : {"96", "300"}) {
    const std::string tag = std::string("jpeg-2000x3000-") + dpi + "dpi/";
    Register(tag + "engine", {SORVEL_PDF_IMAGE_DRAW, pdfPath, dpi});
    Register(tag + "mutool",
             {"mutool", "draw", "-q", "-F", "ppm", "-o", "/dev/null", "-r", dpi, pdfPath, "1"});
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove(jpegPath);
  fs::remove(pdfPath);
  return 0;
}
