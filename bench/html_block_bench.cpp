// Moby-Dick (every chapter file, read with the archive and XML modules)
// poured through the HTML block processor into 1000 x 1500 boxes at 16 px
// with DejaVu Serif and Noto Serif CJK, justified, line-height ratio 1.5, as
// a paginator does: each box is one LayoutBlock call, and a paragraph cut by
// a full box goes on in the next one from its first atom not laid. One
// iteration is one box; at the end of the book the provider starts over.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"
#include "Engine/LayoutForge/ComplexBooks/Header/BookPieces.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const wchar_t kCJK[] = L"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

void BM_MobyDickBoxes(benchmark::State& state) {
  const std::string path = std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub";
  if (!std::filesystem::exists(path) || !std::filesystem::exists(kSerif) ||
      !std::filesystem::exists(kCJK)) {
    state.SkipWithError("no corpus or fonts");
    return;
  }
  const std::vector<bookpieces::Paragraph> paragraphs = bookpieces::ReadBook(path, 1000);
  LG_Initialize(nullptr);
  ILigareFontEngine* engine = LG_CreateFontEngineLite(0, 96);
  LG_FONTLIST fonts;
  fonts.size = 16;
  fonts.count = 2;
  fonts.entries[0].family = kSerif;
  fonts.entries[1].family = kCJK;
  bookpieces::Provider provider(&paragraphs, fonts);
  const LG_BOX box(0, 0, 1000, 1500);
  std::unique_ptr<IHTMLBlockProcessor> proc(
      LG_CreateHTMLBlockProcessor(&box, 0, 96, &provider, &bookpieces::Provider::Read, engine));
  proc->SetTypesetFlags(61);
  provider.Seek(0);
  int64_t boxes = 0, atoms = 0, books = 0;
  for (auto _ : state) {
    const uint8_t options[3] = {0, static_cast<uint8_t>(provider.AtParagraphStart() ? 1 : 0), 1};
    const int32_t code = proc->LayoutBlock(options, 0);
    const auto* e = static_cast<const CHTMLBlockLayoutEnumerator*>(proc->GetEnumerator());
    int64_t next = 0;
    for (const LG_HTMLLINE& line : e->GetLines())
      next = std::max(next, line.position + line.atomCount);
    atoms += e->GetCount();
    ++boxes;
    if (code != LG_BLOCK_FULL) {
      next = 0;
      ++books;
    }
    provider.Seek(next);
  }
  state.SetItemsProcessed(boxes);
  state.counters["atoms_per_box"] = boxes ? static_cast<double>(atoms) / boxes : 0;
  state.counters["book_passes"] = static_cast<double>(books);
  proc.reset();
  LG_DestroyFontEngineLite(engine);
  LG_Uninitialize();
}
BENCHMARK(BM_MobyDickBoxes)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
