// The purchased-books page over 2,000 purchases: the owned-books model
// built from the library's list (hidden-set tests, library look-ups,
// category filing on a background queue), sorted by name on main, and the
// page's first screen laid out and rendered at 1242 x 2208 (the iPhone 6
// Plus at scale 3). Beside it, in the same run, ICU's zh_CN collator with
// numeric ordering sorting the same 2,000 titles the same way (descending).
// Times are wall time per iteration; processor time is the process's, over
// all threads (the build runs on a queue thread).
//
// The library's purchased list is written once, outside the clock; each
// iteration makes a fresh page and drops it after.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Bookshelf/MyBooks/Header/UserOwnedBooksViewController.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace fs = std::filesystem;

namespace {
constexpr int kPurchases = 2000;

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double PeakRssMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}
std::string Title(int i) {
  static const char* const words[] = {"Moby-Dick Vol ", "草枕 第", "The Waste Land ", "Kusamakura ", "红楼梦 卷",
                                      "Page Blanche ", "Georgia ", "A Sea Voyage "};
  return std::string(words[i % 8]) + std::to_string(i / 8 + 1);
}

struct Library {
  fs::path root;
  std::vector<std::string> titles;
  Library() {
    root = fs::temp_directory_path() / ("purchased-list-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    Sandbox::setRoot(root.string());
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    UIGraphicsSetMainScreenScale(3);
    BookManager::registerWithAccountManager();
    auto hub = AccountManager::sharedManager();
    hub->postInit();
    auto path = hub->bookManager() ? hub->bookManager()->purchasedListPath() : nullptr;
    if (!path) return;
    auto books = NSMutableArray::array();
    for (int i = 0; i < kPurchases; ++i) {
      titles.push_back(Title(i));
      books->addObject(NSDictionary::of(
          {{"book_id"_ns, NSString::fromUTF8("b" + std::to_string(i))},
           {"title"_ns, NSString::fromUTF8(titles.back())},
           {"authors"_ns, NSString::fromUTF8(i % 3 ? "Herman Melville" : "夏目漱石")},
           {"type"_ns, i % 50 ? "buy"_ns : "gift"_ns},
           {"labels"_ns, NSArray::of({NSString::fromUTF8("Main " + std::to_string(i % 12) + "-->Sub " + std::to_string(i % 5))})},
           {"time"_ns, NSNumber::numberWithLongLong(1400000000 + i)},
           {"cover"_ns, NSString::string()}}));
    }
    fs::create_directories(fs::path(path->utf8()).parent_path());
    NSPropertyListSerialization::writePropertyList_toFile(
        NSDictionary::of({{"books"_ns, books}, {"fictions"_ns, NSArray::array()}}), path, nullptr);
    // The library reads its lists when it is made.
    AccountManager::resetSharedManager();
    AccountManager::sharedManager()->postInit();
    AccountManager::sharedManager()->userSetting()->setSortTypePurchased(1);
  }
  ~Library() {
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  bool ready() {
    auto lib = AccountManager::sharedManager()->bookManager();
    auto list = lib ? lib->getPurchasedBooks() : nullptr;
    return list && list->count() == static_cast<NSUInteger>(kPurchases);
  }
};

Library& TheLibrary() {
  static Library library;
  return library;
}

void Report(benchmark::State& state, std::vector<double>& times, double cpu) {
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2] * 1e3;
  state.counters["cpu_ms"] = times.empty() ? 0 : cpu * 1e3 / static_cast<double>(times.size());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_PurchasedPageByName(benchmark::State& state) {
  auto& library = TheLibrary();
  if (!library.ready()) {
    state.SkipWithError("the purchased list was not made");
    return;
  }
  std::vector<double> times;
  double cpu = 0;
  NSInteger rows = 0;
  std::string first;
  for (auto _ : state) {
    const double c0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    auto page = UserOwnedBooksViewController::alloc()->init();
    page->view()->setFrame(CGRectMake(0, 0, 414, 736));
    page->viewWillAppear(false);
    while (!page->bookModel()->books()) RunLoop::main().runUntilIdle();
    page->mainCollectionView()->layoutIfNeeded();
    auto picture = renderView(page->view(), 3);
    const auto t1 = std::chrono::steady_clock::now();
    cpu += ProcessCpuSeconds() - c0;
    times.push_back(std::chrono::duration<double>(t1 - t0).count());
    if (!picture || picture->size().width * picture->scale() != 1242) {
      state.SkipWithError("nothing rendered at 1242 px");
      return;
    }
    rows = page->bookModel()->itemCountInSection(2);
    auto top = as<NSDictionary>(page->bookModel()->books()->objectAtIndex(kPurchases / 50));
    first = as<NSString>(top->objectForKey("title"_ns))->utf8();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  if (rows != kPurchases) state.SkipWithError("the page does not list every purchase");
  Report(state, times, cpu);
  state.SetLabel(first);
}
BENCHMARK(BM_PurchasedPageByName)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The peer: the same titles by the same rule, descending under ICU's
// zh_CN collation with digit runs compared as numbers.
void BM_IcuZhNumericSort(benchmark::State& state) {
  auto& library = TheLibrary();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("zh", "CN"), status));
  if (U_FAILURE(status)) {
    state.SkipWithError("no zh_CN collator");
    return;
  }
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  std::vector<double> times;
  double cpu = 0;
  std::string first;
  for (auto _ : state) {
    const double c0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<icu::UnicodeString> titles;
    titles.reserve(library.titles.size());
    for (const auto& t : library.titles) titles.push_back(icu::UnicodeString::fromUTF8(t));
    std::stable_sort(titles.begin(), titles.end(), [&](const icu::UnicodeString& a, const icu::UnicodeString& b) {
      UErrorCode e = U_ZERO_ERROR;
      return collator->compare(b, a, e) == UCOL_LESS;
    });
    const auto t1 = std::chrono::steady_clock::now();
    cpu += ProcessCpuSeconds() - c0;
    times.push_back(std::chrono::duration<double>(t1 - t0).count());
    first.clear();
    titles.front().toUTF8String(first);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  Report(state, times, cpu);
  state.SetLabel(first);
}
BENCHMARK(BM_IcuZhNumericSort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
}  // namespace
