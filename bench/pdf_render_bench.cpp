// Drawing PDF pages into PNG files, as whole processes in the same run:
// `sorvel-cli render FILE 1 OUT%d.png --pages A-B --dpi N` next to
// `mutool draw -r N -o OUT%d.png FILE A-B`, on tracemonkey.pdf's 14 pages at
// 150 dpi, on a page of Coons patch meshes at 150 dpi and on a page scanned
// as a 1-bit image at 300 dpi drawn at 300 dpi (both pages written by the
// bench). Wall-clock time from spawn to exit, medians of the repetitions,
// and each program's processor time and peak resident memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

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

// A file of numbered objects (object 1 the catalog) with its table.
std::string BuildPdf(const std::vector<std::string>& bodies) {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char row[32];
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", o);
    out += row;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string Stream(const std::string& keys, const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " " + keys + " >>\nstream\n" + data +
         "\nendstream";
}

std::string Page(const std::string& resources, const std::string& content,
                 const std::string& extra) {
  return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                   "/Resources " + resources + " >>",
                   Stream("", content), extra});
}

void Put(std::string* out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<char>(value >> (8 * i)));
}

// 16 x 20 Coons patches over the page, each edge bowed, corner colours
// varying across the page.
std::string MeshPage() {
  std::string data;
  const int cols = 16, rows = 20;
  const double w = 612.0 / cols, h = 792.0 / rows;
  auto point = [&](double x, double y) {
    Put(&data, static_cast<uint32_t>(x / 612 * 65535 + 0.5), 2);
    Put(&data, static_cast<uint32_t>(y / 792 * 65535 + 0.5), 2);
  };
  auto colour = [&](double u, double v) {
    Put(&data, static_cast<uint32_t>(255 * u), 1);
    Put(&data, static_cast<uint32_t>(255 * v), 1);
    Put(&data, static_cast<uint32_t>(255 * (1 - u)), 1);
  };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const double x0 = c * w, y0 = r * h, x1 = x0 + w, y1 = y0 + h, b = 0.2 * w;
      Put(&data, 0, 1);
      const double pts[12][2] = {{x0, y0},     {x0 + b, y0 + h / 3}, {x0 + b, y0 + 2 * h / 3},
                                 {x0, y1},     {x0 + w / 3, y1},     {x0 + 2 * w / 3, y1},
                                 {x1, y1},     {x1, y0 + 2 * h / 3}, {x1, y0 + h / 3},
                                 {x1, y0},     {x0 + 2 * w / 3, y0}, {x0 + w / 3, y0}};
      for (const auto& p : pts) point(std::min(612.0, p[0]), std::min(792.0, p[1]));
      colour(c / 16.0, r / 20.0);
      colour(c / 16.0, (r + 1) / 20.0);
      colour((c + 1) / 16.0, (r + 1) / 20.0);
      colour((c + 1) / 16.0, r / 20.0);
    }
  }
  return Page("<< /Shading << /S 5 0 R >> >>", "/S sh",
              Stream("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                     "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 612 0 792 0 1 0 1 0 1]",
                     data));
}

// A letter page scanned at 300 dpi as one 1-bit image: lines of black word
// blocks on white.
std::string ScanPage() {
  const int w = 2550, h = 3300, stride = (w + 7) / 8;
  std::string data(static_cast<size_t>(stride) * h, '\xff');
  for (int line = 0; line < 60; ++line) {
    const int top = 150 + line * 50;
    for (int y = top; y < top + 30 && y < h; ++y) {
      for (int x = 150, word = 0; x < w - 150; ++word) {
        const int length = 60 + (word * 37 + line * 11) % 180;
        for (int k = x; k < x + length && k < w - 150; ++k)
          data[static_cast<size_t>(y) * stride + k / 8] &= static_cast<char>(~(0x80 >> (k & 7)));
        x += length + 30;
      }
    }
  }
  return Page("<< /XObject << /Im 5 0 R >> >>", "q 612 0 0 792 0 0 cm /Im Do Q",
              Stream("/Type /XObject /Subtype /Image /Width 2550 /Height 3300 "
                     "/ColorSpace /DeviceGray /BitsPerComponent 1",
                     data));
}

void Register(const std::string& name, const std::string& file, const std::string& pages,
              const std::string& dpi, const std::string& base) {
  RegisterProcessBench((name + "/sorvel-cli").c_str(),
                       {SORVEL_CLI, "render", file, "1", base + "-s/out%d.png", "--pages", pages,
                        "--dpi", dpi},
                       base + "-s");
  RegisterProcessBench((name + "/mutool").c_str(),
                       {"mutool", "draw", "-q", "-r", dpi, "-o", base + "-m/out%d.png", file, pages},
                       base + "-m");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tmp = fs::temp_directory_path() / ("pdf_render_bench_" + std::to_string(::getpid()));
  const std::string file = std::string(SORVEL_CORPUS) + "/pdf/tracemonkey.pdf";
  if (fs::exists(file)) Register("tracemonkey-1-14-150dpi", file, "1-14", "150", tmp + "-t");
  const std::string mesh = tmp + "-mesh.pdf", scan = tmp + "-scan.pdf";
  std::ofstream(mesh, std::ios::binary) << MeshPage();
  std::ofstream(scan, std::ios::binary) << ScanPage();
  Register("coons-mesh-page-150dpi", mesh, "1-1", "150", tmp + "-c");
  Register("scan-page-1bit-300dpi", scan, "1-1", "300", tmp + "-f");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove(mesh);
  fs::remove(scan);
  return 0;
}
