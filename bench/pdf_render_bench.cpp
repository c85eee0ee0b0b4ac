// Drawing PDF pages into PNG files, as whole processes in the same run:
// `sorvel-cli render FILE 1 OUT%d.png --pages 1-14 --dpi 96` next to
// `mutool draw -r 96 -o OUT%d.png FILE 1-14` on tracemonkey.pdf, and one
// generated page of 91,000 path operators (filled polygons, stroked
// polylines and filled and stroked curves, each with its own colour) drawn
// the same way at 96 and 300 dpi. Wall-clock time from spawn to exit,
// medians of the repetitions, each program's processor time and peak
// resident memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"

namespace {

namespace fs = std::filesystem;

using bench_spawn::RegisterProcessBench;

// Path operators on the generated page.
constexpr int kPathOperators = 91000;

// A page of many small paths, as a map or a chart has: a third filled
// polygons of ten edges, a third stroked polylines of fifteen, a third
// closed curves filled and stroked; every path its own colour.
std::string PathHeavyContent() {
  uint32_t seed = 1;
  auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) & 0xFFFF) / 65535.0;
  };
  std::string out = "0.5 w\n";
  char buf[160];
  auto point = [&](double x, double y, const char* op) {
    std::snprintf(buf, sizeof buf, "%.2f %.2f %s\n", x, y, op);
    out += buf;
  };
  int ops = 0;
  for (int k = 0; ops < kPathOperators; ++k) {
    const double cx = rnd() * 612, cy = rnd() * 792, r = 5 + rnd() * 30;
    auto near = [&](double c) { return c + (rnd() - 0.5) * 2 * r; };
    if (k % 3 == 0) {
      std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f rg\n", rnd(), rnd(), rnd());
      out += buf;
      point(cx, cy, "m");
      for (int i = 0; i < 10; ++i) point(near(cx), near(cy), "l");
      out += "h f\n";
      ops += 13;
    } else if (k % 3 == 1) {
      std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f RG\n", rnd(), rnd(), rnd());
      out += buf;
      double x = cx, y = cy;
      point(x, y, "m");
      for (int i = 0; i < 15; ++i) {
        x += (rnd() - 0.5) * 20;
        y += (rnd() - 0.5) * 20;
        point(x, y, "l");
      }
      out += "S\n";
      ops += 17;
    } else {
      point(cx, cy, "m");
      for (int i = 0; i < 4; ++i) {
        std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f %.2f %.2f %.2f c\n", near(cx), near(cy),
                      near(cx), near(cy), near(cx), near(cy));
        out += buf;
      }
      out += "h B\n";
      ops += 7;
    }
  }
  return out;
}

// Writes a one-page PDF with that content, deflated as content streams
// mostly are; false when it cannot.
bool WritePathHeavyPdf(const std::string& path) {
  const std::string content = PathHeavyContent();
  uLongf packedSize = compressBound(static_cast<uLong>(content.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size()),
                6) != Z_OK) {
    return false;
  }
  packed.resize(packedSize);
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << >> >>",
      "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" +
          packed + "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  std::ofstream out(path, std::ios::binary);
  out << pdf;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string file = std::string(SORVEL_CORPUS) + "/pdf/tracemonkey.pdf";
  const std::string base = fs::temp_directory_path() / ("pdf_render_bench_" + std::to_string(::getpid()));
  if (fs::exists(file)) {
    RegisterProcessBench("tracemonkey-1-14-96dpi/sorvel-cli",
             {SORVEL_CLI, "render", file, "1", base + "-s/out%d.png", "--pages", "1-14", "--dpi", "96"},
             base + "-s");
    RegisterProcessBench("tracemonkey-1-14-96dpi/mutool",
             {"mutool", "draw", "-q", "-r", "96", "-o", base + "-m/out%d.png", file, "1-14"}, base + "-m");
  }
  const std::string paths = base + "-paths.pdf";
  if (WritePathHeavyPdf(paths)) {
    for (const char* dpi : {"96", "300"}) {
      const std::string name = std::string("paths-91k-ops-") + dpi + "dpi";
      RegisterProcessBench((name + "/sorvel-cli").c_str(),
                           {SORVEL_CLI, "render", paths, "1", base + "-ps/out.png", "--dpi", dpi},
                           base + "-ps");
      RegisterProcessBench((name + "/mutool").c_str(),
                           {"mutool", "draw", "-q", "-r", dpi, "-o", base + "-pm/out.png", paths, "1"},
                           base + "-pm");
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove(paths);
  return 0;
}
