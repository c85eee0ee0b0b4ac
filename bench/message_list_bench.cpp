// A page of the message centre's comments arriving: 15 replies under book
// comments, each with its sender's card, in the centre's list cells
// (UserMessageCell, sized by its own metrics) laid out and the window
// painted at 1242 x 2208 px (the largest phone at scale 3), as the list
// does on the main thread when a page has come; target 16 ms median. One
// core, in process: per-page median wall and processor time, peak memory.
//
// Its peer in the same run is shelf_scroll_bench's fling, spawned as its
// own process: its frame median as it reports it, its wall and processor
// time over all threads and its peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Personal/Messages/Header/NSDictionary_MessageItem.h"
#include "Classes/Personal/Messages/Header/QVUserMessagesViewController.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIKit.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "bench/BenchSpawn.h"

namespace {

constexpr double kW = 414, kH = 736;
constexpr int kMessages = 15;

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double PeakRssMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Replies as the service sends them, with the cards the list adds.
Ref<NSArray> Page() {
  auto page = NSMutableArray::array();
  for (int i = 0; i < kMessages; ++i) {
    const std::string uid = std::to_string(100 + i % 5);
    auto m = NSMutableDictionary::dictionary();
    m->setObject_forKey(NSString::fromUTF8(std::to_string(i + 1)), "message_id"_ns);
    m->setObject_forKey(NSNumber::numberWithInt(5), "message_type"_ns);
    m->setObject_forKey(
        NSDictionary::of({{"reply_user_id"_ns, NSString::fromUTF8(uid)},
                          {"reply_time"_ns, NSNumber::numberWithLongLong(1780272000 - 3600LL * (i + 1))},
                          {"reply"_ns, NSString::fromUTF8("Thanks, I liked that chapter too, the storm most of all. #" +
                                                          std::to_string(i))},
                          {"comment"_ns, "The storm scene is the best part of the book; the last pages less so, "
                                         "but the whole is worth the long evenings it takes."_ns},
                          {"book_id"_ns, "B1"_ns}}),
        "action_params"_ns);
    NSMutableDictionary_MessageItem::setUserCard(
        m, NSDictionary::of({{"userId"_ns, NSString::fromUTF8(uid)},
                             {"velchatNick"_ns, NSString::fromUTF8("Reader " + uid)}}));
    page->addObject(m);
  }
  return page;
}

// The list's data source and layout answers, as the centre's list gives them.
class MessagePage : public NSObject, public UICollectionViewDataSource, public UICollectionViewDelegateFlowLayout {
  NS_CLASS(MessagePage, NSObject)
 public:
  Ref<MessagePage> init() {
    implements(&UICollectionViewDelegateFlowLayout::collectionView_layout_sizeForItemAtIndexPath,
               &UICollectionViewDelegateFlowLayout::collectionView_layout_minimumLineSpacingForSectionAtIndex,
               &UICollectionViewDelegateFlowLayout::collectionView_layout_minimumInteritemSpacingForSectionAtIndex);
    return std::static_pointer_cast<MessagePage>(self());
  }
  Ref<NSArray> messages;
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger) override {
    return static_cast<NSInteger>(messages->count());
  }
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                  const Ref<NSIndexPath>& p) override {
    auto cell = std::static_pointer_cast<UserMessageCell>(
        cv->dequeueReusableCellWithReuseIdentifier_forIndexPath(UserMessagesViewCellReuseIdentify, p));
    cell->setMessageInfo(messages->objectAtIndexAs<NSDictionary>(static_cast<NSUInteger>(p->item())));
    cell->showUnderLine(p->item() + 1 < static_cast<NSInteger>(messages->count()));
    return cell;
  }
  CGSize collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& cv, const Ref<UICollectionViewLayout>&,
                                                      const Ref<NSIndexPath>& p) override {
    const CGFloat w = cv->bounds().size.width;
    return CGSizeMake(w, UserMessageCell::messageHeight_collectionViewWidth(
                             messages->objectAtIndexAs<NSDictionary>(static_cast<NSUInteger>(p->item())), w));
  }
  CGFloat collectionView_layout_minimumLineSpacingForSectionAtIndex(const Ref<UICollectionView>&,
                                                                    const Ref<UICollectionViewLayout>&, NSInteger) override {
    return 0;
  }
  CGFloat collectionView_layout_minimumInteritemSpacingForSectionAtIndex(const Ref<UICollectionView>&,
                                                                         const Ref<UICollectionViewLayout>&,
                                                                         NSInteger) override {
    return 0;
  }
};

void BM_MessagePage15(benchmark::State& state) {
#ifdef SORVEL_APP_BUNDLE
  NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
#endif
  UIGraphicsSetMainScreenScale(3);
  UIScreen::mainScreen()->configure(CGSizeMake(kW, kH), 3);
  auto window = UIWindow::new_();
  window->makeKeyAndVisible();
  window->setBackgroundColor(UIColor::colorWithWhite_alpha(245 / 255.0, 1));
  auto layout = UICollectionViewFlowLayout::alloc()->init();
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  auto list = UICollectionView::alloc()->initWithFrame_collectionViewLayout(CGRectMake(0, 64, kW, kH - 64), layout);
  list->setBackgroundColor(UIColor::whiteColor());
  list->registerClass_forCellWithReuseIdentifier<UserMessageCell>(UserMessagesViewCellReuseIdentify);
  auto source = MessagePage::alloc()->init();
  source->messages = Page();
  list->setDataSource(Weak<UICollectionViewDataSource>(source));
  list->setDelegate(Weak<UIScrollViewDelegate>(source));
  window->addSubview(list);
  window->layoutIfNeeded();
  std::vector<double> wall, cpu;
  size_t pixels = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadCpuMs();
    // A new page: the same records again, as fresh copies.
    auto fresh = NSMutableArray::array();
    for (const id& m : *source->messages) fresh->addObject(NSMutableDictionary::dictionaryWithDictionary(as<NSDictionary>(m)));
    source->messages = fresh;
    list->reloadData();
    window->layoutIfNeeded();
    auto picture = renderView(window, 3);
    benchmark::DoNotOptimize(picture);
    pixels = picture ? static_cast<size_t>(picture->size().width * picture->scale()) : 0;
    cpu.push_back(ThreadCpuMs() - c0);
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["page_median_ms"] = Median(wall);
  state.counters["cpu_median_ms"] = Median(cpu);
  state.counters["cells"] = static_cast<double>(list->visibleCells()->count());
  state.counters["width_px"] = static_cast<double>(pixels);
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_MessagePage15)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);

// The peer: the shelf fling as a whole process, once per repetition.
void BM_ShelfScrollBeside(benchmark::State& state) {
#ifndef SHELF_SCROLL_BENCH
  state.SkipWithError("built without shelf_scroll_bench");
#else
  const std::string out =
      (std::filesystem::temp_directory_path() / ("message_list_bench_shelf_" + std::to_string(getpid()) + ".json")).string();
  long peak = 0;
  double cpuMs = 0, frameMedian = 0;
  for (auto _ : state) {
    if (!bench_spawn::RunMeasured({SHELF_SCROLL_BENCH, "--benchmark_out=" + out, "--benchmark_out_format=json"}, &peak,
                                  &cpuMs)) {
      state.SkipWithError("shelf_scroll_bench failed or is missing");
      return;
    }
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    const auto at = json.find("\"frame_median_ms\":");
    if (at != std::string::npos) frameMedian = std::stod(json.substr(at + 18));
  }
  std::filesystem::remove(out);
  state.counters["frame_median_ms"] = frameMedian;
  state.counters["cpu_ms"] = cpuMs / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
#endif
}
BENCHMARK(BM_ShelfScrollBeside)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace
