// Walking a PDF outline as a reader's contents view does: depth-first, the
// first child before the next sibling, every item's destination page. A made
// file of 100 pages and 100,000 items (1,000 chapters of 99 sections, pages
// by reference), and a flat run of 200,000 siblings. The document opens
// outside the timed part; one run walks a fresh outline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLOutline.h"
#include "Engine/Pdf/Header/IQVPDoc.h"

namespace {

constexpr int kPages = 100;

std::string BuildPdf(const std::vector<std::string>& bodies) {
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

std::string Ref(int n) { return std::to_string(n) + " 0 R"; }

// Objects: 1 catalog, 2 pages, 3.. pages, then the outline root and items.
std::vector<std::string> Skeleton(int* next) {
  std::string kids;
  for (int i = 0; i < kPages; ++i) kids += Ref(3 + i) + " ";
  std::vector<std::string> b = {"<< /Type /Catalog /Pages 2 0 R /Outlines " + Ref(3 + kPages) + " >>",
                                "<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + kids + "] >>"};
  for (int i = 0; i < kPages; ++i) b.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  *next = 3 + kPages;
  return b;
}

std::string Nested(int chapters, int sections) {
  int root = 0;
  auto b = Skeleton(&root);
  const int per = 1 + sections;
  auto chapter = [&](int c) { return root + 1 + c * per; };
  b.push_back("<< /First " + Ref(chapter(0)) + " /Count " + std::to_string(chapters) + " >>");
  for (int c = 0; c < chapters; ++c) {
    std::string next = c + 1 < chapters ? " /Next " + Ref(chapter(c + 1)) : "";
    b.push_back("<< /Title (Chapter " + std::to_string(c) + ") /First " + Ref(chapter(c) + 1) +
                " /Count -" + std::to_string(sections) + " /Dest [" + Ref(3 + c % kPages) + " /Fit]" + next + " >>");
    for (int s = 0; s < sections; ++s) {
      std::string n = s + 1 < sections ? " /Next " + Ref(chapter(c) + 2 + s) : "";
      b.push_back("<< /Title (Section " + std::to_string(s) + ") /A << /S /GoTo /D [" +
                  Ref(3 + (c + s) % kPages) + " /XYZ 0 700 0] >>" + n + " >>");
    }
  }
  return BuildPdf(b);
}

std::string Flat(int items) {
  int root = 0;
  auto b = Skeleton(&root);
  b.push_back("<< /First " + Ref(root + 1) + " /Count " + std::to_string(items) + " >>");
  for (int i = 0; i < items; ++i) {
    std::string next = i + 1 < items ? " /Next " + Ref(root + 2 + i) : "";
    b.push_back("<< /Title (t) /Dest [" + Ref(3 + i % kPages) + " /Fit]" + next + " >>");
  }
  return BuildPdf(b);
}

// Items visited and the sum of their pages (so the walk is not optimised away).
int64_t Walk(IQVPOutline* outline, int64_t* pages) {
  auto* o = static_cast<DLOutline*>(outline);
  int64_t visited = 0;
  std::vector<int32_t> stack = {0};
  QVPOUTLINEITEMINFO info{};
  while (!stack.empty()) {
    int32_t i = stack.back();
    stack.pop_back();
    ++visited;
    *pages += o->GetDestPageIndex(i);
    if (o->GetRelated(i, &info, 1) == 1) stack.push_back(i + 1);
    if (o->GetRelated(i, &info, 0) == 1) stack.push_back(o->GetItemAt(i)->children.front());
  }
  return visited - 1;
}

// The build folder (the program sits in its bench/), which holds the
// engine's text-string tables under Resource/.
std::wstring BuildRoot() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string root = ec ? std::string() : exe.parent_path().parent_path().string();
  return std::wstring(root.begin(), root.end());
}

void RunWalk(benchmark::State& state, const std::string& bytes) {
  const std::wstring root = BuildRoot();
  QVP_Initialize(root.empty() ? nullptr : root.c_str());
  int64_t items = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<IQvStream> stream(CreateMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size()),
                                                         static_cast<int64_t>(bytes.size())));
    IQVPDoc* doc = nullptr;
    QVP_OpenDoc(&doc);
    if (doc->Open(stream.get()) != 0 || doc->GetOutline() == nullptr) {
      state.SkipWithError("the made file does not open");
      QVP_CloseDoc(&doc);
      break;
    }
    // Page lookups share one map built on the first call: build it here.
    doc->GetOutline()->GetDestPageIndex(0);
    state.ResumeTiming();
    int64_t pages = 0;
    items = Walk(doc->GetOutline(), &pages);
    benchmark::DoNotOptimize(pages);
    state.PauseTiming();
    QVP_CloseDoc(&doc);
    state.ResumeTiming();
  }
  state.counters["items"] = static_cast<double>(items);
  QVP_Destroy();
}

void BM_Nested100k(benchmark::State& state) {
  static const std::string bytes = Nested(1000, 99);
  RunWalk(state, bytes);
}
BENCHMARK(BM_Nested100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Flat200k(benchmark::State& state) {
  static const std::string bytes = Flat(200000);
  RunWalk(state, bytes);
}
BENCHMARK(BM_Flat200k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
