// One keystroke of the shelf search over a library of 5,000 books: the
// search model matches title, author and editor ignoring case, sorts in
// shelf order and cuts to one row of three. Beside it, in the same run, an
// ICU scan of the same 5,000 titles, authors and editors, each case-folded
// and searched for the case-folded query, then sorted and cut the same way.
// Each keystroke alternates between two queries, so every one searches
// anew. Headless, one thread; the library is made once outside the clock.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Bookshelf/Header/BookShelfSearchDataSource.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Platform/Foundation/Header/Sandbox.h"

namespace fs = std::filesystem;

namespace {
constexpr int kBooks = 5000, kKeystrokes = 200;
const char* const kQueries[] = {"WhAlE", "whale 4"};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double PeakRssMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}
std::string Title(int i) {
  static const char* const words[] = {"The White Whale", "Kusamakura", "A Sea Voyage", "漱石の草枕", "Whale Songs",
                                      "Le Grand Meaulnes", "Война и мир", "Ocean Notes"};
  return std::string(words[i % 8]) + " " + std::to_string(i);
}

// The search screen's owner, with no grid: only the model is measured.
class Owner : public UIViewController, public BookShelfDataSourceOwner {
  NS_CLASS(Owner, UIViewController)
 public:
  NSInteger shelfState() override { return 0; }
  void setShelfState(NSInteger) override {}
  Ref<UICollectionView> collectionView() override { return nullptr; }
  Ref<BookGroup> openedGroup() override { return nullptr; }
  Ref<UICollectionView> openedGroupCollectionView() override { return nullptr; }
  Ref<UIView> loginBarView() override { return nullptr; }
  void openGroupWithNewGroup(const Ref<BookGroup>&) override {}
  int32_t shelfMode() override { return 0; }
  Ref<BookShelfCellContentView> bookContentForCell(const Ref<BookShelfCollectionViewCell>&) override { return nullptr; }
  Ref<BookShelfCellContentView> groupContentForCell(const Ref<BookShelfCollectionViewCell>&) override { return nullptr; }
};

struct Library {
  fs::path root;
  Ref<BookManager> lib;
  Library() {
    root = fs::temp_directory_path() / ("shelf-search-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    Sandbox::setRoot(root.string());
    BookManager::registerWithAccountManager();
    auto hub = AccountManager::sharedManager();
    hub->postInit();
    lib = hub->bookManager();
    for (int i = 0; i < kBooks; ++i) {
      auto book = BookInfo::alloc()->init();
      book->setBookID(NSString::fromUTF8("b" + std::to_string(i)));
      book->setTitle(NSString::fromUTF8(Title(i)));
      book->setAuthor(NSString::fromUTF8(i % 3 ? "Herman Melville" : "夏目漱石"));
      book->setEditor(NSString::string());
      book->setBookURL(NSString::string());
      book->setDownloadStatus(5);
      lib->addStoreBookInfo(book);
    }
    BookShelfShellAnswers shell;
    shell.mainSelectedIndex = [] { return NSInteger{2}; };
    BookShelfViewController::installShell(shell);
  }
  ~Library() {
    BookShelfViewController::installShell({});
    lib = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Library& TheLibrary() {
  static Library library;
  return library;
}

void Report(benchmark::State& state, std::vector<double>& times, double cpu, size_t found) {
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2] * 1e3;
  state.counters["cpu_ms_per_key"] = cpu * 1e3 / static_cast<double>(times.size());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  state.counters["found"] = static_cast<double>(found);
}

void BM_ShelfSearchKeystroke(benchmark::State& state) {
  auto& library = TheLibrary();
  if (library.lib->allBookInfos()->count() != static_cast<NSUInteger>(kBooks)) {
    state.SkipWithError("the library was not made");
    return;
  }
  auto owner = Owner::new_();
  auto source = BookShelfSearchDataSource::new_();
  source->setBookShlefController(Weak<BookShelfDataSourceOwner>(owner));
  source->setOneLineOnlyBooks(true);
  std::vector<double> times;
  double cpu = 0;
  size_t found = 0;
  for (auto _ : state) {
    for (int k = 0; k < kKeystrokes; ++k) {
      auto q = NSString::fromUTF8(kQueries[k % 2]);
      const double c0 = ThreadCpuSeconds();
      const auto t0 = std::chrono::steady_clock::now();
      source->search(q);
      const auto t1 = std::chrono::steady_clock::now();
      cpu += ThreadCpuSeconds() - c0;
      times.push_back(std::chrono::duration<double>(t1 - t0).count());
      found = source->cellsArrayWithGroupId(0)->count();
    }
  }
  if (found != 3 || !source->hasMoreBooks()) state.SkipWithError("the search did not cut to a row of three");
  Report(state, times, cpu, found);
}
BENCHMARK(BM_ShelfSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peer: the same fields of the same books, folded by ICU per keystroke.
void BM_IcuFoldedScan(benchmark::State& state) {
  auto& library = TheLibrary();
  struct Row {
    icu::UnicodeString title, author, editor;
    long long sortedIndex;
  };
  std::vector<Row> rows;
  auto books = library.lib->allBookInfos();
  for (const id& item : *books) {
    auto b = as<BookInfo>(item);
    rows.push_back({icu::UnicodeString::fromUTF8(b->title()->utf8()), icu::UnicodeString::fromUTF8(b->author()->utf8()),
                    icu::UnicodeString::fromUTF8(b->editor() ? b->editor()->utf8() : ""), b->sortedIndex()});
  }
  std::vector<double> times;
  double cpu = 0;
  size_t found = 0;
  for (auto _ : state) {
    for (int k = 0; k < kKeystrokes; ++k) {
      const double c0 = ThreadCpuSeconds();
      const auto t0 = std::chrono::steady_clock::now();
      icu::UnicodeString q = icu::UnicodeString::fromUTF8(kQueries[k % 2]);
      q.foldCase();
      std::vector<const Row*> hits;
      for (const auto& r : rows) {
        for (const auto* field : {&r.title, &r.author, &r.editor}) {
          icu::UnicodeString folded(*field);
          if (folded.foldCase().indexOf(q) >= 0) {
            hits.push_back(&r);
            break;
          }
        }
      }
      std::stable_sort(hits.begin(), hits.end(), [](const Row* a, const Row* b) { return a->sortedIndex > b->sortedIndex; });
      if (hits.size() > 3) hits.resize(3);
      const auto t1 = std::chrono::steady_clock::now();
      cpu += ThreadCpuSeconds() - c0;
      times.push_back(std::chrono::duration<double>(t1 - t0).count());
      found = hits.size();
    }
  }
  Report(state, times, cpu, found);
}
BENCHMARK(BM_IcuFoldedScan)->Unit(benchmark::kMillisecond)->Iterations(1);
}  // namespace
