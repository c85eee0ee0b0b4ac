// A page of 10,000 annotations (links, text notes with pop-ups, highlights
// with quads, squares, ink): the annotation list built and its pop-up links
// resolved, from a freshly opened document and over already loaded objects.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/PDFNameTable.h"

namespace {

constexpr int kAnnotations = 10000;

std::string BuildPdf() {
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Count 1 /Kids [3 0 R] >>", ""};
  std::string refs;
  for (int i = 0; i < kAnnotations; ++i) {
    int number = static_cast<int>(bodies.size()) + 1;
    refs += std::to_string(number) + " 0 R ";
    double x = (i % 100) * 6, y = (i / 100) * 8;
    char rect[96];
    std::snprintf(rect, sizeof rect, "/Rect [%g %g %g %g]", x, y, x + 5, y + 7);
    std::string r = rect;
    switch (i % 5) {
      case 0:
        bodies.push_back("<< /Type /Annot /Subtype /Link " + r +
                         " /Border [0 0 0] /A << /S /URI /URI (https://example.org/" +
                         std::to_string(i) + ") >> >>");
        break;
      case 1:
        // A note and its pop-up, which names it back.
        bodies.push_back("<< /Type /Annot /Subtype /Text " + r + " /T (reader) /Contents (note " +
                         std::to_string(i) + ") /Popup " + std::to_string(number + 1) +
                         " 0 R /C [1 1 0] /Name /Comment >>");
        refs += std::to_string(number + 1) + " 0 R ";
        bodies.push_back("<< /Type /Annot /Subtype /Popup " + r + " /Parent " +
                         std::to_string(number) + " 0 R >>");
        ++i;
        break;
      case 3: {
        char q[160];
        std::snprintf(q, sizeof q, "/QuadPoints [%g %g %g %g %g %g %g %g]", x, y + 7, x + 5, y + 7,
                      x, y, x + 5, y);
        bodies.push_back("<< /Type /Annot /Subtype /Highlight " + r + " " + q +
                         " /C [1 1 0] /CA 0.5 >>");
        break;
      }
      case 4:
        bodies.push_back("<< /Type /Annot /Subtype " + std::string(i % 10 == 4 ? "/Square" : "/Ink") +
                         " " + r + " /BS << /W 1 >> /InkList [[0 0 1 1 2 2]] /IC [0 0 1] >>");
        break;
      default:
        break;
    }
  }
  bodies[2] = "<< /Type /Page /MediaBox [0 0 612 792] /Annots [" + refs + "] >>";
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  size_t xref = out.size();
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

const std::string& Pdf() {
  static const std::string pdf = BuildPdf();
  return pdf;
}

struct Doc {
  std::unique_ptr<IQvStream> stream;
  IQVPDoc* doc = nullptr;
  Doc() {
    const std::string& pdf = Pdf();
    stream.reset(CreateMemoryStream(pdf.data(), static_cast<int64_t>(pdf.size()),
                                    static_cast<int64_t>(pdf.size())));
    QVP_OpenDoc(&doc);
    doc->Open(stream.get());
  }
  ~Doc() { QVP_CloseDoc(&doc); }
  DLPage* Page() { return static_cast<DLPage*>(doc->GetPage(1)); }
};

// Open, read the page and every annotation object from the file, build the list.
void BM_OpenedPageList(benchmark::State& state) {
  QVP_Initialize(nullptr);
  for (auto _ : state) {
    Doc d;
    DLAnnotList* list = d.Page()->GetAnnotList();
    if (list == nullptr || list->GetCount() != kAnnotations) state.SkipWithError("list");
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_OpenedPageList)->Unit(benchmark::kMillisecond);

// The list over objects already read: construction and linking alone.
void BM_ListBuildAndLink(benchmark::State& state) {
  QVP_Initialize(nullptr);
  Doc d;
  DLPage* page = d.Page();
  if (page->GetAnnotList() == nullptr) state.SkipWithError("list");
  auto* annots = static_cast<OLArray*>(page->GetDict()->Get(pdfname::Annots));
  DLDoc* doc = static_cast<DLDoc*>(d.doc);
  for (auto _ : state) {
    DLAnnotList list(doc, annots, 0);
    if (list.GetCount() != kAnnotations) state.SkipWithError("count");
    benchmark::DoNotOptimize(list.At(1));
  }
}
BENCHMARK(BM_ListBuildAndLink)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
