// moby-dick paginated as the background paginator does it, on its own copy
// of the book at the iPhone 6 Plus's 1242 x 2208 pixels, beside sorvel-cli
// pages at the same page and font size. Both are whole processes printing
// the same lines (checked before timing); the figures are their wall time,
// processor time over all threads and peak memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/PageBreaker.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "bench/BenchProcess.h"

namespace {

constexpr uint64_t kWidth = 1242, kHeight = 2208;
const char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

std::string Book() { return std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub"; }
double FontSize() { return PageBreaker::fontSizeOfLevel(QVDeviceClass::kIPhone6Plus, 2, 3); }

Ref<NSString> ns(const std::string& s) { return NSString::fromUTF8(s); }

// The engines started for the phone with sorvel-cli's fonts and switches, so
// that the two sides lay out the same pages.
bool Start() {
  DocKernelAdapter::setScreenProvider([] { return QVEngineScreen{414, 736, 3, false}; });
  UIGraphicsSetMainScreenScale(3);
  if (!DocKernelAdapter::initialize(ns(SORVEL_BINARY_DIR))) return false;
  const struct {
    const char* name;
    const char* file;
  } fonts[] = {{"DejaVu Serif", kSerif},
               {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
               {"QV-SYMBOL", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
               {"Noto Serif CJK JP", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"}};
  for (const auto& f : fonts)
    if (std::filesystem::exists(f.file)) DocKernelAdapter::registerFont_withPath(ns(f.name), ns(f.file));
  DocKernelAdapter::setDefaultFont_withCharset(ns("DejaVu Serif"), 0);
  DocKernelAdapter::setBackupFont(ns("DejaVu Serif"));
  for (int32_t charset : {128, 130, 134, 136})
    DocKernelAdapter::setDefaultFont_withCharset(ns("Noto Serif CJK JP"), charset);
  DocKernelAdapter::setUseBookStyle(true);
  QVE_SetPreBlockSwitch(false);
  SetWordSegmentCallback(nullptr);
  return true;
}

// The paginator's side: its copy opened, every chapter counted step by
// step on its queue, then sorvel-cli's lines.
int Paginate() {
  if (!Start()) return 1;
  const std::string path = Book();
  int64_t chapters = 0;
  PageBreakerHooks hooks;
  hooks.openCopy = [&]() -> Ref<QVBookWrapper> {
    auto copy = as<QVEBookWrapper>(DocKernelAdapter::openBook_andWorkingDir(ns(path), nullptr));
    if (!copy || !copy->prepareParseContent()) {
      if (copy) DocKernelAdapter::closeBook(copy);
      return nullptr;
    }
    const QVE_TYPESET_OPTION cli{1, 0, 0.6, -1.0, 1, 1};
    copy->bookHandle()->SetTypesetOption(&cli);
    copy->setBodyFontFamily_charset(ns(kSerif), 0);
    return copy;
  };
  hooks.closeCopy = [](const Ref<QVBookWrapper>& copy) { DocKernelAdapter::closeBook(copy); };
  hooks.prepareStep = [](const Ref<QVBookWrapper>& copy, const Ref<QVPageBreakEnv>& env) {
    copy->setBodyFontSize(env->bodyFontSize());
    auto option = QVParseOption::new_();
    option->setPageBox(CGRectMake(0, 0, env->pageWidth(), env->pageHeight()));
    copy->setParseOption(option);
  };
  {
    // The chapter count comes from the book, as the reader opens it.
    auto book = DocKernelAdapter::openBook_andWorkingDir(ns(path), nullptr);
    if (!book || !book->prepareParseContent()) return 1;
    chapters = book->getChapterCount();
    DocKernelAdapter::closeBook(book);
  }
  auto breaker = PageBreaker::alloc()->initWithHooks(std::move(hooks));
  breaker->addPageTableForWidth_height_chapterCount(kWidth, kHeight, chapters,
                                                    QVDeviceClass::kIPhone6Plus, 3);
  auto env = QVPageBreakEnv::alloc()->initWithWidth_andHeight_andFontSize(kWidth, kHeight, FontSize());
  auto table = breaker->tableForEnv(env);
  if (!table) return 1;
  breaker->startInBackground(env);
  breaker->waitUntilIdle();
  RunLoop::main().runUntilIdle();
  if (!table->parsed()) return 1;
  int64_t total = 0;
  std::vector<int64_t> counts;
  for (int64_t c = 0; c < chapters; ++c) {
    counts.push_back(table->pageCountOfChapter_ofBook(c, nullptr));
    total += counts.back();
  }
  std::printf("pages\t%lld\n", static_cast<long long>(total));
  int64_t first = 1;
  for (int64_t c = 0; c < chapters; ++c) {
    std::printf("chapter\t%lld\t%lld\t%lld\n", static_cast<long long>(c), static_cast<long long>(first),
                static_cast<long long>(counts[c]));
    first += counts[c];
  }
  return 0;
}

std::string Self() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::vector<std::string> CliCommand() {
  return {SORVEL_CLI, "pages", Book(), "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
          "--font-size", std::to_string(static_cast<int>(FontSize())), "--margin", "0"};
}

std::string Output(const std::vector<std::string>& command) {
  std::string line;
  for (const auto& a : command) line += "'" + a + "' ";
  std::string out;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return out;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  return pclose(pipe) == 0 ? out : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child") == 0) return Paginate();
  if (!std::filesystem::exists(Book())) {
    std::fprintf(stderr, "bridge_paginate_bench: %s is missing\n", Book().c_str());
    return 0;
  }
  const std::vector<std::string> ours = {Self(), "--child"};
  const std::string a = Output(ours), b = Output(CliCommand());
  if (a.empty() || a != b) {
    std::fprintf(stderr, "bridge_paginate_bench: the two sides print different pages\n--- ours\n%s--- sorvel-cli\n%s",
                 a.c_str(), b.c_str());
    return 1;
  }
  const std::string dir = std::filesystem::temp_directory_path() / "bridge_paginate_bench";
  bench_spawn::RegisterProcessBench("process/paginator", ours, dir);
  bench_spawn::RegisterProcessBench("process/sorvel-cli_pages", CliCommand(), dir);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
