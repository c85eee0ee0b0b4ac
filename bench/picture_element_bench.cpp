// haruko-html-jpeg.epub at 600 x 800, 96 dpi, next to, in the same run,
// `mutool draw -r 96 -W 450 -H 600` of the same book (a whole process that
// opens the book, lays out its pages and dumps raw pixels to /dev/null):
// BM_BookPages opens the book, parses each spine chapter, lays it out as a
// fit-window page and draws its four passes; BM_PictureElementPages only
// draws the twelve pictures through their elements (decoded at the size
// shown, opened from the archive at every draw).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSpawn.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLNameTables.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/Epub/PageElements/Header/QVEImageEle.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

namespace {

const char kBook[] = SORVEL_CORPUS "/epub/haruko-html-jpeg.epub";
constexpr int kW = 600, kH = 800;

struct Book {
  std::unique_ptr<IQvArchive> zip;
  std::vector<std::string> pictures;
  Book() {
    if (!std::filesystem::exists(kBook)) return;
    zip.reset(CreateArchiveFromPath(QV_ARCHIVE_ZIP, kBook));
    if (!zip) return;
    for (int32_t i = 0; i < zip->GetEntryCount(); ++i) {
      char* raw = zip->GetEntryName(i);
      if (!raw) continue;
      const std::string name = raw;
      std::free(raw);
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) pictures.push_back(name);
    }
  }
  QVEResourceOpenFunction Opener() {
    return [this](const UnicodeString& path, IQvStream** out) {
      std::string name;
      for (size_t i = 0; i < path.GetLength(); ++i) name += static_cast<char>(path.GetBuffer()[i]);
      const int32_t index = zip->FindEntry(name.c_str(), 0);
      if (index < 0) return 1;
      *out = zip->OpenEntry(index);
      return *out ? 0 : 1;
    };
  }
};

void BM_PictureElementPages(benchmark::State& state) {
  Book book;
  if (book.pictures.size() != 12) {
    state.SkipWithError("no corpus");
    return;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
  QV_BITMAP bitmap = {kW, kH, QV_PIXEL_ARGB32, kW * 4, 96, pixels.data()};
  QVE_RENDER_OPTION option;
  option.bitmap = &bitmap;
  TextPieceList none(false);
  std::vector<std::unique_ptr<QVEImageEle>> pages;
  for (const std::string& name : book.pictures) {
    const std::wstring path(name.begin(), name.end());
    int32_t w = 0, h = 0;
    if (!QVEResourceOpener::GetImageSize(path.c_str(), book.Opener(), nullptr, &w, &h) || w <= 0 ||
        h <= 0) {
      state.SkipWithError("picture without a size");
      return;
    }
    const uint32_t pw = static_cast<uint32_t>(w), ph = static_cast<uint32_t>(h);
    // Fitted into the page and centred, as a fixed page places it.
    const double k = std::min(static_cast<double>(kW) / pw, static_cast<double>(kH) / ph);
    const QV_BOX box((kW - k * pw) / 2, (kH - k * ph) / 2, (kW + k * pw) / 2, (kH + k * ph) / 2);
    QVEPlacement p;
    p.a = p.d = static_cast<float>(k);
    p.x = static_cast<float>(box.x0);
    p.y = static_cast<float>(box.y0);
    pages.emplace_back(new QVEImageEle(QVE_ELE_IMAGE, box, p, {0, 0, 0},
                                       {0, 0, static_cast<double>(pw), static_cast<double>(ph)},
                                       QV_BOX(), book.Opener(), path.c_str(), pw, ph, none, none,
                                       0, 0));
    pages.back()->SetRenderPass(4);
  }
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  for (auto _ : state) {
    for (auto& page : pages) {
      std::memset(pixels.data(), 0xFF, pixels.size() * 4);
      double dx = 0, dy = 0;
      QvPaintContext ctx = out->BeginPaint(1, &bitmap, &dx, &dy);
      if (page->Render(out.get(), ctx, &option, 4) != 0) state.SkipWithError("draw failed");
      out->EndPaint(ctx);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["pages"] = static_cast<double>(pages.size());
}
BENCHMARK(BM_PictureElementPages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BuildTables() {
  static bool built = false;
  if (built) return;
  built = true;
  qve_adapter_test::BuildTables();
}

void BM_BookPages(benchmark::State& state) {
  if (!std::filesystem::exists(kBook)) {
    state.SkipWithError("no corpus");
    return;
  }
  BuildTables();
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
  QV_BITMAP bitmap = {kW, kH, QV_PIXEL_ARGB32, kW * 4, 96, pixels.data()};
  QVE_RENDER_OPTION option;
  option.bitmap = &bitmap;
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  int pages = 0;
  for (auto _ : state) {
    QVEHTMLBookAdapter book;
    if (book.Open(kBook) != 0) {
      state.SkipWithError("book does not open");
      return;
    }
    const QVEResourceOpenFunction opener = [&book](const UnicodeString& p, IQvStream** s) {
      return book.OpenEntry(p, s);
    };
    pages = 0;
    for (int32_t i = 0; i < book.GetSpineCount(); ++i) {
      std::unique_ptr<QVEHTMLParseDriver> d;
      if (book.ParseEntry(book.GetSpinePath(i), i, true, &d) != 0 || !d || !d->structureDoc) continue;
      const QVEHTMLStructureDoc* doc = d->structureDoc.get();
      if (doc->GetImageItems().empty()) continue;
      QVEHTMLPaginator p;
      p.pageBox = QV_BOX(0, 0, kW, kH);
      QVEBlockEle root(QVE_ELE_BLOCK, doc, opener, nullptr, nullptr, 0);
      QV_FLOWPOSITION end;
      if (p.LayoutFitWindowPage(doc, doc->GetChapterIndex(), &root, &end, p.pageBox) != 1) continue;
      std::memset(pixels.data(), 0xFF, pixels.size() * 4);
      double dx = 0, dy = 0;
      QvPaintContext ctx = out->BeginPaint(1, &bitmap, &dx, &dy);
      for (int pass = 1; pass <= QVE_GetRenderPassCount(); ++pass) root.Render(out.get(), ctx, &option, pass);
      out->EndPaint(ctx);
      ++pages;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_BookPages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutoolDrawPages(benchmark::State& state) {
  if (!std::filesystem::exists(kBook)) {
    state.SkipWithError("no corpus");
    return;
  }
  for (auto _ : state) {
    if (bench_spawn::RunQuiet({"mutool", "draw", "-q", "-r", "96", "-W", "450", "-H", "600",
                               "-F", "pam", "-o", "/dev/null", kBook}) != 0) {
      state.SkipWithError("mutool failed");
      return;
    }
  }
}
BENCHMARK(BM_MutoolDrawPages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
