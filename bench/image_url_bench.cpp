// 100 store covers from the local book service into the cells of a
// collection view, beside `curl --parallel` fetching the same files, in one
// run. Both are whole processes against one service process (the service
// library with the covers as its pictures, on 127.0.0.1, port 0):
// - ours: a headless window whose collection view shows all 100 cells; each
//   cell's image view loads its cover through the URL image category
//   (download, decode, show) on the wall clock, until every cover shows;
// - curl: the same 100 URLs, six transfers at once as the category runs
//   them, bodies thrown away.
// Reported: wall time, images a second, processor time and peak memory.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Net/Header/NetEngine.h"
#include "Platform/URLImage/Header/URLImage.h"
#include "Platform/UIKit/Header/UIKit.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Header/StartImageRoutes.h"
#include "bench/BenchSpawn.h"

namespace {

namespace fs = std::filesystem;
constexpr int kCovers = 100;

std::string CoverPath(int i) { return "/hs/v0/startimage/pic/cover-" + std::to_string(i) + ".jpg"; }

// A 150 x 200 cover with a gradient and stripes, so it compresses as a
// picture does (about 10 KB as JPEG).
std::string CoverJPEG(int i) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(150, 200), true, 1);
  for (int y = 0; y < 200; y += 4) {
    UIColor::colorWithHue_saturation_brightness_alpha(std::fmod(i * 0.07 + y / 800.0, 1.0), 0.6, 0.5 + y / 500.0, 1)
        ->setFill();
    UIRectFill(CGRectMake(0, y, 150, 4));
  }
  for (int k = 0; k < 12; ++k) {
    UIColor::colorWithWhite_alpha((k * 37 + i) % 100 / 100.0, 1)->setFill();
    UIRectFill(CGRectMake((k * 53 + i * 7) % 130, (k * 29 + i * 11) % 180, 20, 6));
  }
  auto jpeg = UIImageJPEGRepresentation(UIGraphicsEndImageContextTakingImage(), 0.8);
  return std::string(static_cast<const char*>(jpeg->bytes()), jpeg->length());
}

// --serve DIR: the service with the covers; prints its port, runs until killed.
int Serve(const std::string& dir) {
  ServiceCore service(dir);
  const int port = service.start(0);
  if (port <= 0) return 1;
  // Pictures go into the store, which opens at start.
  for (int i = 0; i < kCovers; ++i)
    if (!StartImageRoutes::addPicture(service, "cover-" + std::to_string(i) + ".jpg", CoverJPEG(i))) return 1;
  std::printf("listening 127.0.0.1:%d\n", port);
  std::fflush(stdout);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  int sig = 0;
  sigwait(&set, &sig);
  service.stop();
  return 0;
}

class CoverGrid : public NSObject, public UICollectionViewDataSource {
  NS_CLASS(CoverGrid, NSObject)
 public:
  std::string base;
  Ref<UIImage> placeholder;
  int shown = 0, failed = 0;
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger) override { return kCovers; }
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                  const Ref<NSIndexPath>& p) override {
    auto cell = cv->dequeueReusableCellWithReuseIdentifier_forIndexPath("cover"_ns, p);
    auto iv = as<UIImageView>(cell->contentView()->viewWithTag(1));
    if (!iv) {
      iv = UIImageView::alloc()->initWithFrame(cell->contentView()->bounds());
      iv->setTag(1);
      iv->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
      cell->contentView()->addSubview(iv);
    }
    auto url = NSURL::URLWithString(NSString::fromUTF8(base + CoverPath(static_cast<int>(p->item()))));
    UIImageView_URLImage::setImageWithURL_placeholderImage_completed(
        iv, url, placeholder, [this](const Ref<UIImage>& image, const Ref<NSError>&, bool, const Ref<NSURL>&) {
          if (image && image->size().width == 150) ++shown;
          else ++failed;
        });
    return cell;
  }
};

// --client BASE: ours, as a whole process.
int Client(const std::string& base) {
  UIScreen::mainScreen()->configure(CGSizeMake(375, 667), 2);
  RunLoop::main().useWallClock(true);
  auto window = UIWindow::new_();
  window->makeKeyAndVisible();
  auto flow = UICollectionViewFlowLayout::new_();
  flow->setItemSize({30, 40});
  flow->setMinimumInteritemSpacing(5);
  flow->setMinimumLineSpacing(5);
  flow->setSectionInset(UIEdgeInsetsMake(5, 5, 5, 5));
  auto grid = UICollectionView::alloc()->initWithFrame_collectionViewLayout(CGRectMake(0, 20, 375, 647), flow);
  grid->registerClass_forCellWithReuseIdentifier<UICollectionViewCell>("cover"_ns);
  auto source = CoverGrid::new_();
  source->base = base;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(30, 40), true, 1);
  UIColor::lightGrayColor()->setFill();
  UIRectFill(CGRectMake(0, 0, 30, 40));
  source->placeholder = UIGraphicsEndImageContextTakingImage();
  grid->setDataSource(source);
  window->addSubview(grid);
  const auto start = std::chrono::steady_clock::now();
  while (source->shown + source->failed < kCovers) {
    RunLoop::main().run(0.002);
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) break;
  }
  if (grid->visibleCells()->count() != static_cast<size_t>(kCovers)) return 3;
  return source->shown == kCovers ? 0 : 2;
}

bench_spawn::Service gService;
std::string gBase;

void RunCovers(benchmark::State& state, std::vector<std::string> command) {
  long peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    if (!bench_spawn::RunMeasured(command, &peak, &cpu)) {
      state.SkipWithError("the command failed or is missing");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCovers);
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--serve") return Serve(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--client") return Client(argv[2]);
  const fs::path dir = fs::temp_directory_path() / ("image_url_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The service is this program in its serving mode.
  {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2];
    if (pipe(fds) != 0) return 1;
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string self = fs::canonical("/proc/self/exe").string(), mode = "--serve", data = (dir / "service").string();
    std::vector<char*> args = {self.data(), mode.data(), data.data(), nullptr};
    if (posix_spawn(&gService.pid, args[0], &actions, nullptr, args.data(), environ) != 0) return 1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    if (std::sscanf(line.c_str(), "listening 127.0.0.1:%d", &gService.port) != 1) return 1;
  }
  gBase = "http://127.0.0.1:" + std::to_string(gService.port);
  const std::string self = fs::canonical("/proc/self/exe").string();
  std::vector<std::string> curl = {"curl", "-s", "--fail", "--parallel", "--parallel-max", "6"};
  for (int i = 0; i < kCovers; ++i) {
    curl.push_back(gBase + CoverPath(i));
    curl.push_back("-o");
    curl.push_back("/dev/null");
  }
  for (auto* b : {benchmark::RegisterBenchmark("covers-100/ours", RunCovers, std::vector<std::string>{self, "--client", gBase}),
                  benchmark::RegisterBenchmark("covers-100/curl-parallel", RunCovers, curl)})
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench_spawn::StopService(gService);
  fs::remove_all(dir);
  return 0;
}
