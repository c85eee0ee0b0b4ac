// Fixed pages at 1242 x 2208: an SVG spine item (a full-page drawing of
// gradients, paths and text), an SVG spine item placing a JPEG of the book
// (<image href>) under a caption and a frame, and a pre-paginated page
// holding one full-page JPEG (the first page of haruko-html-jpeg). Each is
// drawn by the engine's page object into a 1242 x 2208 bitmap, as a reader
// turns to it; and, in the same run, `sorvel-cli render` writes the same
// page as a 1242 x 2208 PNG as a whole process beside `mutool draw` (the
// drawing, the JPEG page) and `rsvg-convert` (the drawing with the JPEG,
// from its file, which reads the picture beside it). mutool draws the SVG
// files themselves, which its EPUB reader does not take as pages.
//
// A drawing is drawn straight onto the page, and the last drawings parsed
// are kept, so a page drawn again does not parse and decode its photograph
// again: the uncached case turns among
// three books (drawings differing in their caption) to show a first draw,
// beside librsvg in process parsing and drawing the same carried drawing
// (the JPEG as a data: URI, as the engine hands it over) into a kept buffer.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "bench/BenchProcess.h"

#ifdef SORVEL_BENCH_RSVG
#include <cairo.h>
#include <librsvg/rsvg.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kW = 1242, kH = 2208;
const char kJpegBook[] = SORVEL_CORPUS "/epub/haruko-html-jpeg.epub";
const wchar_t kSans[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A full-page illustration: a gradient sky, 120 translucent discs, 150
// short curves and 12 lines of text.
std::string Drawing() {
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1242\" height=\"2208\" "
      "viewBox=\"0 0 1242 2208\"><defs><linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" "
      "y2=\"1\"><stop offset=\"0\" stop-color=\"#1a2a6c\"/><stop offset=\"1\" "
      "stop-color=\"#fdbb2d\"/></linearGradient></defs>"
      "<rect width=\"1242\" height=\"2208\" fill=\"url(#sky)\"/>";
  unsigned seed = 7;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  auto n = [](unsigned v) { return std::to_string(v); };
  for (int i = 0; i < 120; ++i)
    s += "<circle cx=\"" + n(next(1242)) + "\" cy=\"" + n(next(2208)) + "\" r=\"" +
         n(10 + next(60)) + "\" fill=\"#e06030\" fill-opacity=\"0.8\"/>";
  for (int i = 0; i < 150; ++i) {
    const unsigned x = next(1142), y = next(2108);
    s += "<path d=\"M" + n(x) + " " + n(y) + " Q" + n(x + next(100)) + " " + n(y + next(100)) +
         " " + n(x + next(100)) + " " + n(y + next(100)) +
         "\" fill=\"none\" stroke=\"#203040\" stroke-width=\"2\"/>";
  }
  for (int i = 0; i < 12; ++i)
    s += "<text x=\"80\" y=\"" + n(200 + i * 160) +
         "\" font-family=\"DejaVu Sans\" font-size=\"64\" fill=\"#ffffff\">Chapter line " +
         n(i + 1) + "</text>";
  return s + "</svg>";
}

// A page of the photograph with its caption: the JPEG over the top three
// quarters, a frame round it, two lines of text below.
std::string PhotoPage(const std::string& plate = "4") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"1242\" height=\"2208\" viewBox=\"0 0 1242 2208\">"
         "<rect width=\"1242\" height=\"2208\" fill=\"#f4efe6\"/>"
         "<image x=\"0\" y=\"0\" width=\"1242\" height=\"1656\" href=\"photo.jpg\"/>"
         "<rect x=\"20\" y=\"20\" width=\"1202\" height=\"1616\" fill=\"none\" "
         "stroke=\"#ffffff\" stroke-width=\"12\"/>"
         "<text x=\"80\" y=\"1820\" font-family=\"DejaVu Sans\" font-size=\"64\" "
         "fill=\"#202020\">The harbour at dawn</text>"
         "<text x=\"80\" y=\"1940\" font-family=\"DejaVu Sans\" font-size=\"44\" "
         "fill=\"#505050\">Plate " + plate + ", from the author's notebooks</text></svg>";
}

// A scratch folder with the drawings, and EPUBs whose spine holds them.
struct SvgBook {
  std::string dir, svg, epub, photoSvg, photoEpub, carried;
  std::vector<std::string> otherPhotoEpubs;
  SvgBook() {
    char pattern[] = "/tmp/fixedbench-XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir = pattern;
    const fs::path d(dir);
    MakePhotoBook(d);
    fs::create_directories(d / "book/META-INF");
    fs::create_directories(d / "book/OPS");
    std::ofstream(d / "book/mimetype") << "application/epub+zip";
    std::ofstream(d / "book/META-INF/container.xml")
        << "<?xml version=\"1.0\"?><container version=\"1.0\" "
           "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
           "full-path=\"OPS/p.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
           "</container>";
    std::ofstream(d / "book/OPS/p.opf")
        << "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
           "unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:identifier id=\"id\">svg</dc:identifier><dc:title>SVG page</dc:title>"
           "<meta property=\"rendition:layout\">pre-paginated</meta></metadata><manifest>"
           "<item id=\"p\" href=\"page.svg\" media-type=\"image/svg+xml\"/></manifest>"
           "<spine><itemref idref=\"p\"/></spine></package>";
    svg = (d / "book/OPS/page.svg").string();
    std::ofstream(svg) << Drawing();
    epub = (d / "svg.epub").string();
    const std::string cmd = "cd '" + (d / "book").string() + "' && zip -q -X -0 '" + epub +
                            "' mimetype && zip -q -r '" + epub + "' META-INF OPS";
    if (std::system(cmd.c_str()) != 0) epub.clear();
  }
  ~SvgBook() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }

 private:
  // The photograph: ImageMagick's plasma (seeded) as a 1242 x 1656 JPEG.
  void MakePhotoBook(const fs::path& d) {
    const fs::path book = d / "photo";
    fs::create_directories(book / "META-INF");
    fs::create_directories(book / "OPS");
    std::ofstream(book / "mimetype") << "application/epub+zip";
    std::ofstream(book / "META-INF/container.xml")
        << "<?xml version=\"1.0\"?><container version=\"1.0\" "
           "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
           "full-path=\"OPS/p.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
           "</container>";
    std::ofstream(book / "OPS/p.opf")
        << "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
           "unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:identifier id=\"id\">photo</dc:identifier><dc:title>Plate</dc:title></metadata>"
           "<manifest><item id=\"p\" href=\"page.svg\" media-type=\"image/svg+xml\"/>"
           "<item id=\"j\" href=\"photo.jpg\" media-type=\"image/jpeg\"/></manifest>"
           "<spine><itemref idref=\"p\"/></spine></package>";
    photoSvg = (book / "OPS/page.svg").string();
    const std::string jpeg = "convert -seed 7 -size 1242x1656 plasma:fractal -quality 88 '" +
                             (book / "OPS/photo.jpg").string() + "'";
    if (std::system(jpeg.c_str()) != 0) return;
    auto zipAs = [&](const std::string& plate, const std::string& name) {
      std::ofstream(photoSvg) << PhotoPage(plate);
      const std::string out = (d / name).string();
      const std::string zip = "cd '" + book.string() + "' && zip -q -X -0 '" + out +
                              "' mimetype && zip -q -r '" + out + "' META-INF OPS";
      return std::system(zip.c_str()) == 0 ? out : std::string();
    };
    otherPhotoEpubs = {zipAs("5", "photo-5.epub"), zipAs("6", "photo-6.epub")};
    photoEpub = zipAs("4", "photo.epub");
    std::ifstream in(book / "OPS/photo.jpg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    carried = PhotoPage();
    const std::string href = "href=\"photo.jpg\"";
    carried.replace(carried.find(href), href.size(),
                    "href=\"data:image/jpeg;base64," + Base64(bytes) + "\"");
  }

  static std::string Base64(const std::string& in) {
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
      const unsigned v = static_cast<unsigned char>(in[i]) << 16 |
                         static_cast<unsigned char>(in[i + 1]) << 8 |
                         static_cast<unsigned char>(in[i + 2]);
      for (int s = 18; s >= 0; s -= 6) out += k[(v >> s) & 63];
    }
    if (i < in.size()) {
      unsigned v = static_cast<unsigned char>(in[i]) << 16;
      if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
      out += k[(v >> 18) & 63];
      out += k[(v >> 12) & 63];
      out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
      out += '=';
    }
    return out;
  }
};

SvgBook& Scratch() {
  static SvgBook book;
  return book;
}

bool StartEngine() {
  static const bool started = [] {
    if (QVE_Initialize(nullptr) != 0 && QVE_Initialize(nullptr) != 1) return false;
    QVE_RegisterFont(L"DejaVu Sans", kSans);
    QVE_SetDefaultFont(L"DejaVu Sans", 0);
    QVE_SetBackupFont(L"DejaVu Sans");
    return true;
  }();
  return started;
}

long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The first pages of the books drawn by their page objects, one per
// iteration in turn.
void DrawFirstPages(benchmark::State& state, const std::vector<std::string>& paths) {
  if (!StartEngine()) {
    state.SkipWithError("no engine");
    return;
  }
  std::vector<std::unique_ptr<QVEBook>> books;
  for (const std::string& path : paths) {
    if (path.empty() || !fs::exists(path)) {
      state.SkipWithError("no book");
      return;
    }
    auto book = std::make_unique<QVEBook>(nullptr);
    const std::wstring wide(path.begin(), path.end());
    if (book->Open(wide.c_str(), QVE_ARCHIVE_KIND_ZIP) != 0 ||
        book->PrepareParseContent(nullptr) != 0) {
      state.SkipWithError("cannot open");
      return;
    }
    QVE_PARSER_OPTION o;
    o.pageBox = QV_BOX(0, 0, kW, kH);
    o.chapter = 0;
    if (book->ParseChapter(&o) != 0 || !book->GetPage(0, 0)) {
      state.SkipWithError("cannot paginate");
      return;
    }
    books.push_back(std::move(book));
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
  QV_BITMAP bitmap{kW, kH, QV_PIXEL_ARGB32, kW * 4, 96, pixels.data()};
  QVE_RENDER_OPTION option;
  option.bitmap = &bitmap;
  size_t turn = 0;
  for (auto _ : state) {
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    IQVEPage* page = books[turn++ % books.size()]->GetPage(0, 0);
    if (page->Render(&option, nullptr) != 0) {
      state.SkipWithError("render failed");
      return;
    }
    page->FreeElements();
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(PeakKiB()) / 1024.0;
}

void DrawFirstPage(benchmark::State& state, const std::string& path) {
  DrawFirstPages(state, {path});
}

#ifdef SORVEL_BENCH_RSVG
// librsvg alone: the carried drawing parsed and drawn over a white page in
// a kept buffer, once per iteration.
void BM_SvgJpegLibrsvg(benchmark::State& state) {
  const std::string& doc = Scratch().carried;
  if (doc.empty()) {
    state.SkipWithError("no drawing");
    return;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
  for (auto _ : state) {
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(
        reinterpret_cast<const guint8*>(doc.data()), doc.size(), &error);
    if (!handle) {
      if (error) g_error_free(error);
      state.SkipWithError("librsvg refused the drawing");
      break;
    }
    rsvg_handle_set_dpi(handle, 96);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport = {0, 0, kW, kH};
    rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (error) g_error_free(error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    g_object_unref(handle);
  }
  cairo_surface_destroy(surface);
  state.counters["peak_rss_MiB"] = static_cast<double>(PeakKiB()) / 1024.0;
}
#endif

void BM_SvgPageDraw(benchmark::State& state) { DrawFirstPage(state, Scratch().epub); }
void BM_SvgJpegPageDraw(benchmark::State& state) { DrawFirstPage(state, Scratch().photoEpub); }
void BM_SvgJpegPageDrawUncached(benchmark::State& state) {
  std::vector<std::string> paths = Scratch().otherPhotoEpubs;
  paths.push_back(Scratch().photoEpub);
  DrawFirstPages(state, paths);
}
void BM_JpegFixedPageDraw(benchmark::State& state) { DrawFirstPage(state, kJpegBook); }

std::string Out(const char* name) { return Scratch().dir + "/out/" + name; }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
  const std::string w = std::to_string(kW), h = std::to_string(kH);
  benchmark::RegisterBenchmark("SvgPage/engine_page_draw", BM_SvgPageDraw)
      ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(1.0);
  benchmark::RegisterBenchmark("SvgJpegPage/engine_page_draw", BM_SvgJpegPageDraw)
      ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(1.0);
  benchmark::RegisterBenchmark("SvgJpegPage/engine_page_draw_uncached", BM_SvgJpegPageDrawUncached)
      ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(1.0);
#ifdef SORVEL_BENCH_RSVG
  benchmark::RegisterBenchmark("SvgJpegPage/librsvg_parse_draw", BM_SvgJpegLibrsvg)
      ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(1.0);
#endif
  benchmark::RegisterBenchmark("JpegFixedPage/engine_page_draw", BM_JpegFixedPageDraw)
      ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(1.0);
  const std::string outDir = Scratch().dir + "/out";
  bench_spawn::RegisterProcessBench(
      "SvgPage/sorvel_cli_render_png",
      {SORVEL_CLI, "render", Scratch().epub, "1", Out("svg.png"), "--size", size}, outDir);
  bench_spawn::RegisterProcessBench(
      "SvgPage/mutool_draw_png",
      {"mutool", "draw", "-q", "-w", w, "-h", h, "-o", Out("svg-mutool.png"), Scratch().svg, "1"},
      outDir);
  bench_spawn::RegisterProcessBench(
      "SvgJpegPage/sorvel_cli_render_png",
      {SORVEL_CLI, "render", Scratch().photoEpub, "1", Out("photo.png"), "--size", size}, outDir);
  bench_spawn::RegisterProcessBench(
      "SvgJpegPage/rsvg_convert_png",
      {"rsvg-convert", "-w", w, "-h", h, "-o", Out("photo-rsvg.png"), Scratch().photoSvg}, outDir);
  bench_spawn::RegisterProcessBench(
      "JpegFixedPage/sorvel_cli_render_png",
      {SORVEL_CLI, "render", kJpegBook, "1", Out("jpeg.png"), "--size", size}, outDir);
  bench_spawn::RegisterProcessBench(
      "JpegFixedPage/mutool_draw_png",
      {"mutool", "draw", "-q", "-w", w, "-h", h, "-W", w, "-H", h, "-o", Out("jpeg-mutool.png"),
       kJpegBook, "1"},
      outDir);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
