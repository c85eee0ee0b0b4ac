// The bookshelf page from nothing to its first picture, over a library of
// 500 downloaded books whose covers are on disk: the screen built, its view
// loaded, the books loaded into the grid, the grid laid out and the page
// rendered at the iPhone 6 Plus's scale. Headless, one thread, no peer.
//
// The library and the cover files are made once, outside the clock; each
// iteration makes a fresh screen and drops it after.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Cloud/Header/CloudShelfManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace fs = std::filesystem;

namespace {
constexpr int kBooks = 500;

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

// A cover picture: a coloured page with a band, as a store cover would be.
Ref<NSData> CoverPng(int i) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(96, 128), true, 3);
  auto c = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(c, UIColor::colorWithRed_green_blue_alpha((i * 37 % 255) / 255.0, 0.4, 0.6, 1)->CGColor());
  CGContextFillRect(c, CGRectMake(0, 0, 96, 128));
  CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
  CGContextFillRect(c, CGRectMake(8, 20, 80, 18));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return UIImagePNGRepresentation(image);
}

struct Library {
  fs::path root;
  Library() {
    root = fs::temp_directory_path() / ("shelf-screen-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    Sandbox::setRoot(root.string());
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    BookManager::registerWithAccountManager();
    CloudShelfManager::registerWithAccountManager();
    auto hub = AccountManager::sharedManager();
    hub->postInit();
    hub->userSetting()->setBookShelfViewMode(0);
    hub->userSetting()->setHelpBookShelf(true);
    auto lib = hub->bookManager();
    for (int i = 0; i < kBooks; ++i) {
      const std::string text = "Book " + std::to_string(i) + "\n\nChapter 1\n\nSome text of the book.\n";
      auto book = lib->importExternalData_fileName(NSData::dataWithBytes_length(text.data(), text.size()),
                                                   NSString::fromUTF8("book-" + std::to_string(i) + ".txt"));
      if (!book) continue;
      book->setTitle(NSString::fromUTF8("A book of the shelf, number " + std::to_string(i)));
      book->setDownloadStatus(5);
      lib->updateBookInfo(book);
      auto cover = AccountManager::bookCoverFile(book->bookID());
      fs::create_directories(fs::path(cover->utf8()).parent_path());
      CoverPng(i)->writeToFile_atomically(cover, true);
    }
  }
  ~Library() {
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_ShelfFirstFrame(benchmark::State& state) {
  static Library library;
  UIGraphicsSetMainScreenScale(3);
  double cpu = 0;
  NSInteger items = 0;
  for (auto _ : state) {
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto shelf = BookShelfViewController::new_();
    shelf->view()->setFrame(CGRectMake(0, 0, 414, 672));
    shelf->shelfDataSource()->loadBooks();
    shelf->collectionView()->layoutIfNeeded();
    auto picture = renderView(shelf->view(), 3);
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpuStart;
    if (!picture) {
      state.SkipWithError("nothing rendered");
      return;
    }
    items = shelf->collectionView()->numberOfItemsInSection(0);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  if (items != kBooks) state.SkipWithError("the grid does not list every book");
  state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  state.counters["books"] = static_cast<double>(items);
}
BENCHMARK(BM_ShelfFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(9);
}  // namespace
