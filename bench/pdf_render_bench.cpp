// Drawing PDF pages into PNG files, as whole processes in the same run:
// `sorvel-cli render FILE 1 OUT%d.png --pages A-B --dpi N` next to
// `mutool draw -r N -o OUT%d.png FILE A-B`, on tracemonkey.pdf's 14 pages at
// 96 and 150 dpi, on a page of Coons patch meshes at 150 dpi, on a page
// scanned as a 1-bit image at 300 dpi drawn at 300 dpi, and on a page of
// 91,000 path operators at 96 and 300 dpi (the three pages written by the
// bench). Wall-clock time from spawn to exit, medians of the repetitions,
// and each program's processor time and peak resident memory; tracemonkey
// at 96 dpi and the path page at 96 dpi also pinned to one core.
#include <benchmark/benchmark.h>
#include <sched.h>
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

// The last processor this bench may run on: runs pinned there have one core.
std::string PinnedCpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int last = 0;
  if (sched_getaffinity(0, sizeof(set), &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) last = c;
  return std::to_string(last);
}

// Free, and with `pinned` also both programs on one core (taskset), where
// sorvel-cli's page writers share the one core with its drawing.
void Register(const std::string& name, const std::string& file, const std::string& pages,
              const std::string& dpi, const std::string& base, bool pinned = false) {
  const std::vector<std::string> ours = {SORVEL_CLI, "render", file, "1", base + "-s/out%d.png",
                                         "--pages", pages, "--dpi", dpi};
  const std::vector<std::string> theirs = {"mutool", "draw", "-q", "-r", dpi,
                                           "-o", base + "-m/out%d.png", file, pages};
  RegisterProcessBench((name + "/sorvel-cli").c_str(), ours, base + "-s");
  RegisterProcessBench((name + "/mutool").c_str(), theirs, base + "-m");
  if (!pinned) return;
  static const std::string cpu = PinnedCpu();
  auto pin = [](std::vector<std::string> command) {
    command.insert(command.begin(), {"taskset", "-c", cpu});
    return command;
  };
  RegisterProcessBench((name + "-1t/sorvel-cli").c_str(), pin(ours), base + "-s");
  RegisterProcessBench((name + "-1t/mutool").c_str(), pin(theirs), base + "-m");
}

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
  const std::string tmp = fs::temp_directory_path() / ("pdf_render_bench_" + std::to_string(::getpid()));
  const std::string file = std::string(SORVEL_CORPUS) + "/pdf/tracemonkey.pdf";
  if (fs::exists(file)) {
    Register("tracemonkey-1-14-96dpi", file, "1-14", "96", tmp + "-t96", true);
    Register("tracemonkey-1-14-150dpi", file, "1-14", "150", tmp + "-t");
  }
  const std::string mesh = tmp + "-mesh.pdf", scan = tmp + "-scan.pdf";
  std::ofstream(mesh, std::ios::binary) << MeshPage();
  std::ofstream(scan, std::ios::binary) << ScanPage();
  Register("coons-mesh-page-150dpi", mesh, "1-1", "150", tmp + "-c");
  Register("scan-page-1bit-300dpi", scan, "1-1", "300", tmp + "-f");
  const std::string paths = tmp + "-paths.pdf";
  if (WritePathHeavyPdf(paths)) {
    Register("paths-91k-ops-96dpi", paths, "1-1", "96", tmp + "-p96", true);
    Register("paths-91k-ops-300dpi", paths, "1-1", "300", tmp + "-p300");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove(mesh);
  fs::remove(scan);
  fs::remove(paths);
  return 0;
}
