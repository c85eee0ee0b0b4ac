// A fling through a shelf grid of 500 covers on the largest phone
// (1242 x 2208 pixels): each frame moves the offset by a decaying step,
// runs the shelf layout's pass (its cells placed, those that left reused
// for the ones that came in) and paints the window at 3x. The per-frame
// median is reported beside the cells made, which stay at what one screen
// shows plus a row. Run with uikit_table_bench, the table scroll it is
// measured against.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Bookshelf/Header/BookShelfLayout.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/UIKit.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace {

constexpr double kW = 414, kH = 736;
constexpr int kBooks = 500, kFrames = 60;

void PeakMemory(benchmark::State& state) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MiB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}

std::vector<Ref<NSString>>& Titles() {
  static std::vector<Ref<NSString>> t = [] {
    std::vector<Ref<NSString>> v;
    for (int i = 0; i < kBooks; ++i) v.push_back(NSString::stringWithUTF8String(("Book " + std::to_string(i)).c_str()));
    return v;
  }();
  return t;
}

// A cover: a coloured board and a caption under it.
class CoverCell : public UICollectionViewCell {
  NS_CLASS(CoverCell, UICollectionViewCell)
 public:
  Ref<UIView> board;
  Ref<UILabel> caption;
  void build() {
    board = UIView::alloc()->initWithFrame(CGRectMake(4, 4, 96, 128));
    board->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.37, 0.55, 0.42, 1));
    contentView()->addSubview(board);
    caption = UILabel::alloc()->initWithFrame(CGRectMake(4, 136, 96, 36));
    caption->setFont(UIFont::systemFontOfSize(12));
    contentView()->addSubview(caption);
  }
};

class Books : public NSObject, public UICollectionViewDataSource {
  NS_CLASS(Books, NSObject)
 public:
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger) override { return kBooks; }
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                  const Ref<NSIndexPath>& p) override {
    auto cell = as<CoverCell>(cv->dequeueReusableCellWithReuseIdentifier_forIndexPath("cover"_ns, p));
    if (!cell->board) cell->build();
    cell->caption->setText(Titles()[static_cast<size_t>(p->item())]);
    return cell;
  }
};

class Insets : public NSObject, public UICollectionViewDelegateFlowLayout, public ShelfCollectionViewDelegateFlowLayout {
  NS_CLASS(Insets, NSObject)
 public:
  UIEdgeInsets baseEdgeIntsets() override { return UIEdgeInsetsMake(0, 0, 0, 0); }
};

void BM_ShelfFling60Frames(benchmark::State& state) {
  UIScreen::mainScreen()->configure(CGSizeMake(kW, kH), 3);
  AccountManager::sharedManager()->postInit();
  auto window = UIWindow::new_();
  window->makeKeyAndVisible();
  window->setBackgroundColor(UIColor::whiteColor());
  auto layout = BookShelfLayout::new_();
  auto grid = UICollectionView::alloc()->initWithFrame_collectionViewLayout(CGRectMake(0, 0, kW, kH), layout);
  grid->setBackgroundColor(UIColor::colorWithWhite_alpha(0.95, 1));
  grid->registerClass_forCellWithReuseIdentifier<CoverCell>("cover"_ns);
  auto books = Books::new_();
  auto insets = Insets::new_();
  grid->setDataSource(Weak<UICollectionViewDataSource>(books));
  grid->setDelegate(Weak<UIScrollViewDelegate>(insets));
  window->addSubview(grid);
  window->layoutIfNeeded();
  const double end = grid->contentSize().height - kH;
  std::vector<double> frames;
  double y = 0;
  size_t pixels = 0;
  for (auto _ : state) {
    double v = 120;
    for (int f = 0; f < kFrames; ++f) {
      const auto t0 = std::chrono::steady_clock::now();
      y += v;
      v *= 0.97;
      if (y > end) y = 0;
      grid->setContentOffset(CGPointMake(0, y));
      window->layoutIfNeeded();
      auto picture = renderView(window, 3);
      pixels = picture ? static_cast<size_t>(picture->size().width * picture->scale()) : 0;
      frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  std::sort(frames.begin(), frames.end());
  state.counters["frame_median_ms"] = frames.empty() ? 0 : frames[frames.size() / 2];
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames.size()));
  state.counters["cells"] = static_cast<double>(grid->cellsMade());
  state.counters["width_px"] = static_cast<double>(pixels);
  PeakMemory(state);
}
BENCHMARK(BM_ShelfFling60Frames)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
