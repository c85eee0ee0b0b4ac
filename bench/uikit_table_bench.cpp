// A 60-frame scroll through a 1,000-row table on the largest phone: each
// frame moves the offset 40 points and runs the layout pass, so the table
// places its cells and reuses the ones that left (the label text of every
// new row is set; nothing is painted). The peer does the same frames by
// hand: a pool of the same cells, the visible rows worked out by division,
// frames and texts set directly.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "Platform/UIKit/Header/UIKit.h"

namespace {

constexpr double kW = 414, kH = 736, kRow = 44;
constexpr int kRows = 1000, kFrames = 60;
constexpr double kStep = 40;

void PeakMemory(benchmark::State& state) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MiB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}

std::vector<Ref<NSString>>& Titles() {
  static std::vector<Ref<NSString>> t = [] {
    std::vector<Ref<NSString>> v;
    for (int i = 0; i < kRows; ++i) v.push_back(NSString::stringWithUTF8String(("Book " + std::to_string(i)).c_str()));
    return v;
  }();
  return t;
}

class Rows : public NSObject, public UITableViewDataSource {
  NS_CLASS(Rows, NSObject)
 public:
  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger) override { return kRows; }
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& t, const Ref<NSIndexPath>& p) override {
    static const Ref<NSString> kId = "row"_ns;
    auto cell = t->dequeueReusableCellWithIdentifier(kId);
    if (!cell) cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, kId);
    cell->textLabel()->setText(Titles()[static_cast<size_t>(p->row())]);
    return cell;
  }
};

Ref<UIWindow> Window() {
  UIScreen::mainScreen()->configure(CGSizeMake(kW, kH), 3);
  auto w = UIWindow::new_();
  w->makeKeyAndVisible();
  return w;
}

void BM_TableScroll60Frames(benchmark::State& state) {
  auto window = Window();
  auto rows = Rows::new_();
  auto table = UITableView::alloc()->initWithFrame_style(CGRectMake(0, 0, kW, kH), UITableViewStylePlain);
  table->setDataSource(rows);
  window->addSubview(table);
  table->layoutIfNeeded();
  double y = 0;
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      y += kStep;
      if (y > kRows * kRow - kH) y = 0;
      table->setContentOffset(CGPointMake(0, y));
      window->layoutIfNeeded();
    }
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames);
  state.counters["cells"] = static_cast<double>(table->cellsMade());
  PeakMemory(state);
}
BENCHMARK(BM_TableScroll60Frames)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_HandPlacedPeer(benchmark::State& state) {
  auto window = Window();
  auto host = UIView::alloc()->initWithFrame(CGRectMake(0, 0, kW, kH));
  window->addSubview(host);
  const int pool = static_cast<int>(kH / kRow) + 2;
  std::vector<Ref<UITableViewCell>> cells;
  std::vector<int> rowOf(static_cast<size_t>(pool), -1);
  for (int i = 0; i < pool; ++i) {
    cells.push_back(UITableViewCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, "row"_ns));
    host->addSubview(cells.back());
  }
  double y = 0;
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      y += kStep;
      if (y > kRows * kRow - kH) y = 0;
      host->setBounds(CGRectMake(0, y, kW, kH));
      const int first = static_cast<int>(y / kRow), last = std::min(kRows - 1, static_cast<int>((y + kH) / kRow));
      for (int r = first; r <= last; ++r) {
        const size_t slot = static_cast<size_t>(r % pool);
        if (rowOf[slot] != r) {
          rowOf[slot] = r;
          cells[slot]->textLabel()->setText(Titles()[static_cast<size_t>(r)]);
        }
        cells[slot]->setFrame(CGRectMake(0, r * kRow, kW, kRow));
      }
      window->layoutIfNeeded();
    }
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames);
  PeakMemory(state);
}
BENCHMARK(BM_HandPlacedPeer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
