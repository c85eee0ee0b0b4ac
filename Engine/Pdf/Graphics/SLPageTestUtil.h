// Pages drawn through the document's render path for tests: PDFs written by
// the tests, pages rendered at 96 dpi on white, the reference renderer's
// pages read back, and the page metric that compares two of them.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Engine/Pdf/Objects/PdfQpdfUtil.h"

namespace slpage {

// A PDF whose object 1 is the catalog, with a correct cross-reference table.
inline std::string BuildPdf(const std::vector<std::string>& bodies) {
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

inline std::string StreamObject(const std::string& data, const std::string& keys = "") {
  return "<< /Length " + std::to_string(data.size()) + " " + keys + " >>\nstream\n" + data +
         "\nendstream";
}

// One page of width × height with the content and resources; objects 5 on
// are `extra`.
inline std::string OnePage(const std::string& content, const std::string& resources = "<< >>",
                           const std::vector<std::string>& extra = {}, int width = 200,
                           int height = 200) {
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
          std::to_string(height) + "] /Contents 4 0 R /Resources " + resources + " >>",
      StreamObject(content)};
  bodies.insert(bodies.end(), extra.begin(), extra.end());
  return BuildPdf(bodies);
}

// Pixels as 0xAARRGGBB.
struct Image {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int64_t x, int64_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
  int Channel(int64_t x, int64_t y, int c) const { return (At(x, y) >> (16 - 8 * c)) & 255; }
};

// An open document over bytes the caller keeps.
class Doc {
 public:
  Doc() { QVP_Initialize(nullptr); }
  ~Doc() {
    QVP_CloseDoc(&doc_);
    stream_.reset();
    QVP_Destroy();
  }
  // SLPAGE_DUMP names a folder that receives every made file, numbered, to
  // look at beside the reference renderer.
  bool OpenBytes(const std::string& bytes) {
    if (const char* dump = std::getenv("SLPAGE_DUMP")) {
      static int made = 0;
      std::ofstream(std::string(dump) + "/made-" + std::to_string(++made) + ".pdf",
                    std::ios::binary)
          << bytes;
    }
    bytes_ = bytes;
    stream_.reset(CreateMemoryStream(bytes_.data(), static_cast<int64_t>(bytes_.size()),
                                     static_cast<int64_t>(bytes_.size())));
    return Open();
  }
  bool OpenFile(const std::filesystem::path& path, const std::string& password = "") {
    stream_.reset(CreateFileStream(path.c_str()));
    return stream_ != nullptr && Open(password);
  }
  int32_t PageCount() { return doc_->GetPageCount(); }
  // Page n at 96 dpi (or the given resolution) on white, anti-aliased, the
  // size of its crop box.
  Image Render(int32_t n, int32_t dpi = 96) {
    Image image;
    auto* page = static_cast<DLPage*>(doc_->GetPage(n));
    if (page == nullptr) return image;
    QV_BOX size;
    page->GetPageBox(QVP_BOX_SIZE, &size);
    const double ppu = dpi * page->GetAttributes()->userUnit / 72.0;
    image.width = static_cast<int64_t>(std::ceil(size.x1 * ppu - 1e-6));
    image.height = static_cast<int64_t>(std::ceil(size.y0 * ppu - 1e-6));
    image.pixels.assign(static_cast<size_t>(image.width * image.height), 0xFFFFFFFFu);
    QV_BITMAP bitmap{image.width,     image.height, QV_PIXEL_ARGB32,
                     image.width * 4, dpi,          image.pixels.data()};
    QVP_RENDER_REQUEST request;
    request.pageNumber = n;
    request.target = &bitmap;
    request.x1 = size.x1;
    request.y1 = size.y0;
    request.flags = 14;
    request.releaseImages = 1;
    doc_->RenderPage(&request);
    doc_->ReleasePage(page, 0);
    return image;
  }
  IQVPDoc* Get() { return doc_; }

 private:
  bool Open(const std::string& password = "") {
    QVP_CloseDoc(&doc_);
    if (QVP_OpenDoc(&doc_) != 0) return false;
    if (password.empty()) return doc_->Open(stream_.get()) == 0;
    return doc_->OpenWithPassword(stream_.get(), reinterpret_cast<const uint8_t*>(password.data()),
                                  static_cast<int32_t>(password.size())) == 0;
  }
  std::string bytes_;
  std::unique_ptr<IQvStream> stream_;
  IQVPDoc* doc_ = nullptr;
};

inline bool HaveMutool() { return pdfqpdf::RunProgram({"mutool", "-v"}, "") >= 0; }

// A binary PPM (P6) as pixels; empty on failure.
inline Image ReadPpm(const std::filesystem::path& path) {
  Image image;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int64_t w = 0, h = 0, maxValue = 0;
  in >> magic >> w >> h >> maxValue;
  in.get();
  if (magic != "P6" || w <= 0 || h <= 0 || maxValue != 255 || w * h > 100'000'000) return image;
  std::vector<uint8_t> bytes(static_cast<size_t>(w * h * 3));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) return image;
  image.width = w;
  image.height = h;
  image.pixels.resize(static_cast<size_t>(w * h));
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = 0xFF000000u | uint32_t{bytes[3 * i]} << 16 | uint32_t{bytes[3 * i + 1]} << 8 |
                      bytes[3 * i + 2];
  }
  return image;
}

// Pixels as a binary PPM (alpha dropped), for looking at a failing page.
inline bool WritePpm(const Image& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (uint32_t p : image.pixels) {
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
                         static_cast<char>(p)};
    out.write(rgb, 3);
  }
  return static_cast<bool>(out);
}

// The reference renderer's page n at 96 dpi (or the given resolution,
// with the password); empty when it cannot run.
inline Image ReferencePage(const std::filesystem::path& pdf, int32_t n, int32_t dpi = 96,
                           const std::string& password = "") {
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("slpage-" + std::to_string(::getpid()) + ".ppm");
  Image image;
  std::vector<std::string> args = {"mutool", "draw", "-q"};
  if (!password.empty()) args.insert(args.end(), {"-p", password});
  args.insert(args.end(), {"-r", std::to_string(dpi), "-F", "ppm", "-o", out.string(),
                           pdf.string(), std::to_string(n)});
  if (pdfqpdf::RunProgram(args, "") == 0) {
    image = ReadPpm(out);
  }
  std::filesystem::remove(out);
  return image;
}

inline Image ReferencePage(const std::string& bytes, int32_t n) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("slpage-" + std::to_string(::getpid()) + ".pdf");
  {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  Image image = ReferencePage(file, n);
  std::filesystem::remove(file);
  return image;
}

inline bool HavePdftoppm() { return pdfqpdf::RunProgram({"pdftoppm", "-v"}, "") >= 0; }

// The second reference renderer's page n at 96 dpi; empty when it cannot
// run. Where the two references disagree (layers by membership policies
// and visibility expressions), the fixture says which it follows.
inline Image PopplerPage(const std::string& bytes, int32_t n) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string stem = "slpop-" + std::to_string(::getpid());
  const std::filesystem::path file = dir / (stem + ".pdf");
  {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  Image image;
  const std::string page = std::to_string(n);
  if (pdfqpdf::RunProgram({"pdftoppm", "-q", "-r", "96", "-f", page, "-l", page, "-singlefile",
                           file.string(), (dir / stem).string()},
                          "") == 0) {
    image = ReadPpm(dir / (stem + ".ppm"));
  }
  std::filesystem::remove(file);
  std::filesystem::remove(dir / (stem + ".ppm"));
  return image;
}

struct Difference {
  double mean = 0;      // mean absolute difference of the channels, in levels
  double farShare = 0;  // share of pixels off by more than 64 in a channel
  bool Passes() const { return mean <= 6.0 && farShare <= 0.01; }
};

// Both cut to the common size, each channel box-blurred 3 × 3.
inline Difference Compare(const Image& a, const Image& b,
                          std::vector<std::pair<int64_t, int64_t>>* farPixels = nullptr) {
  Difference d;
  const int64_t w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  if (w <= 0 || h <= 0) {
    d.mean = 255;
    d.farShare = 1;
    return d;
  }
  auto blurred = [&](const Image& img, int64_t x, int64_t y, int c) {
    int sum = 0, n = 0;
    for (int64_t dy = -1; dy <= 1; ++dy) {
      for (int64_t dx = -1; dx <= 1; ++dx) {
        const int64_t px = x + dx, py = y + dy;
        if (px < 0 || py < 0 || px >= w || py >= h) continue;
        sum += img.Channel(px, py, c);
        ++n;
      }
    }
    return static_cast<double>(sum) / n;
  };
  double total = 0;
  int64_t far = 0;
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      bool off = false;
      for (int c = 0; c < 3; ++c) {
        const double diff = std::fabs(blurred(a, x, y, c) - blurred(b, x, y, c));
        total += diff;
        off |= diff > 64;
      }
      far += off ? 1 : 0;
      if (off && farPixels != nullptr) farPixels->emplace_back(x, y);
    }
  }
  d.mean = total / static_cast<double>(w * h * 3);
  d.farShare = static_cast<double>(far) / static_cast<double>(w * h);
  return d;
}

}  // namespace slpage
