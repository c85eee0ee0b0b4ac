// A digest with a 20-line note to its long image's PNG (long_image_write:
// the whole card at 330 points, its note and passage through the engine's
// text renderer), beside pango-view drawing the same 20 lines at the note's
// width (280 points, 20-point type, line spacing 1.5) to a PNG. Whole
// processes both, five runs each: wall time, processor time, peak memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchProcess.h"

namespace {

// Twenty lines of a reader's note, each one line at the note's width.
const char* kLines[] = {
    "第一次读到这里是在船上。",     "Call it a way of the sea.",     "他说大海是唯一的出路，",
    "I read it twice, slowly.",     "捕鲸船的甲板上全是盐。",       "Ahab never says his fear.",
    "那条白鲸是命运还是偏执？",     "The whale is both, I think.",   "第九章的布道写得真好。",
    "Father Mapple on Jonah.",      "以实玛利一直在观察别人，",     "and so am I, at this desk.",
    "海水、绳索、油灯和夜晚。",     "Queequeg's coffin floats.",     "最后只剩下一个人讲故事。",
    "That is what books are for.",  "下次去海边要带上这本书。",     "Page 212: mark this again.",
    "我想把这段分享给朋友们。",     "End of my twenty lines.",
};

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("long-image-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string note = (dir / "note.txt").string();
  {
    std::ofstream out(note);
    for (const char* line : kLines) out << line << '\n';
  }
  bench_spawn::RegisterProcessBench(
      "LongImage/ours", {SORVEL_LONG_IMAGE_WRITE, SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, note, (dir / "ours" / "long.png").string()},
      (dir / "ours").string());
  // The note's own face pair (P052 for Latin, WenQuanYi Micro Hei for
  // Chinese) at one pixel a point, as the long image is written.
  bench_spawn::RegisterProcessBench("LongImage/pango-view",
                                    {"pango-view", "-q", "--pixels", "--font=P052, WenQuanYi Micro Hei 20",
                                     "--width=280", "--line-spacing=1.5", "--foreground=#666666",
                                     "--background=transparent", "--margin=15 0 0", "-o",
                                     (dir / "peer" / "pango.png").string(), note},
                                    (dir / "peer").string());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(dir);
  return 0;
}
