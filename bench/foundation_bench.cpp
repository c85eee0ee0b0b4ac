// The Foundation kit: reading a 20 MB property list beside python3's
// plistlib (each parses the same bytes from memory in its own process, timed
// inside it), one million main-queue blocks, and 100,000 delayed performs of
// which half are cancelled.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Foundation/Header/Foundation.h"

namespace {

constexpr size_t kPlistBytes = 20u << 20;

double peakMiB() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A library of books as the app keeps them: titles and authors in Chinese
// and English, ids, sizes, progress, flags, dates and a small cover hash.
const Ref<NSData>& plistBytes() {
  static const Ref<NSData> bytes = [] {
    NSRandom::seed(20150601);
    auto books = NSMutableArray::array();
    Ref<NSData> out;
    const char* titles[] = {"三体", "红楼梦", "The Name of the Rose", "活着", "Pride and Prejudice",
                            "围城", "A Tale of Two Cities & <Other> Stories"};
    auto makeBook = [&](int i) {
      auto book = NSMutableDictionary::dictionary();
      book->setObject_forKey(NSString::stringWithFormat("book-%08d", i), "book_id"_ns);
      book->setObject_forKey(NSString::stringWithFormat("%s 第%d卷", titles[i % 7], i % 40), "title"_ns);
      book->setObject_forKey(NSString::stringWithFormat("Author %d", NSRandom::arc4random_uniform(5000)), "author"_ns);
      book->setObject_forKey(box(static_cast<NSInteger>(NSRandom::arc4random_uniform(50000000))), "file_size"_ns);
      book->setObject_forKey(box(NSRandom::unitInterval()), "progress"_ns);
      book->setObject_forKey(box(i % 3 == 0), "is_purchased"_ns);
      book->setObject_forKey(NSDate::dateWithTimeIntervalSince1970(1400000000 + i * 37.0), "last_read"_ns);
      uint8_t hash[12];
      NSRandom::arc4random_buf(hash, sizeof hash);
      book->setObject_forKey(NSData::dataWithBytes_length(hash, sizeof hash), "cover_md5"_ns);
      book->setObject_forKey(NSArray::of({box(i % 7), box(i % 11), "shelf"_ns}), "groups"_ns);
      return book;
    };
    auto write = [](const Ref<NSArray>& list) {
      return NSPropertyListSerialization::dataWithPropertyList_format_options_error(
          NSDictionary::of({{"books"_ns, list}, {"version"_ns, box(3)}}), NSPropertyListXMLFormat_v1_0, 0, nullptr);
    };
    // A thousand books tell the size of one; then the library is made once.
    for (int i = 0; i < 1000; ++i) books->addObject(makeBook(i));
    size_t perBook = write(books)->length() / 1000;
    int count = static_cast<int>(kPlistBytes / perBook) + 1;
    for (int i = 1000; i < count; ++i) books->addObject(makeBook(i));
    out = write(books);
    return out;
  }();
  return bytes;
}

std::string plistFile() {
  static const std::string path = [] {
    auto dir = std::filesystem::temp_directory_path() / ("sorvel-plist-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string p = (dir / "library.plist").string();
    static std::filesystem::path made;
    made = dir;
    std::atexit([] { std::filesystem::remove_all(made); });
    std::ofstream(p, std::ios::binary)
        .write(static_cast<const char*>(plistBytes()->bytes()), static_cast<std::streamsize>(plistBytes()->length()));
    return p;
  }();
  return path;
}

void BM_PlistRead_Foundation(benchmark::State& state) {
  const auto& bytes = plistBytes();
  double cpu = 0;
  size_t books = 0;
  for (auto _ : state) {
    double c0 = cpuSeconds();
    id v = NSPropertyListSerialization::propertyListWithData_options_format_error(bytes, 0, nullptr, nullptr);
    cpu += cpuSeconds() - c0;
    state.PauseTiming();  // freeing the objects is not reading, for either side
    auto d = as<NSDictionary>(v);
    if (!d) {
      state.SkipWithError("the property list did not read");
      return;
    }
    books = as<NSArray>(d->objectForKey("books"_ns))->count();
    v = nullptr;
    d = nullptr;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes->length()));
  state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * bytes->length()) / 1e6,
                                                  benchmark::Counter::kIsRate);
  state.counters["cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = peakMiB();
  state.counters["input_MB"] = static_cast<double>(bytes->length()) / 1e6;
  state.counters["books"] = static_cast<double>(books);
}
BENCHMARK(BM_PlistRead_Foundation)->Unit(benchmark::kMillisecond)->Iterations(5);

// python3's plistlib on the same bytes, read into memory first and timed
// inside the interpreter, so neither side counts start-up or file reading.
void BM_PlistRead_PythonPlistlib(benchmark::State& state) {
  std::string script =
      "import plistlib,resource,sys,time\n"
      "data=open(sys.argv[1],'rb').read()\n"
      "w0=time.perf_counter();c0=time.process_time()\n"
      "v=plistlib.loads(data)\n"
      "w=time.perf_counter()-w0;c=time.process_time()-c0\n"
      "print(w,c,resource.getrusage(resource.RUSAGE_SELF).ru_maxrss,len(v['books']))\n";
  std::string command = "python3 -c \"" + script + "\" " + plistFile();
  double cpu = 0, peak = 0, books = 0;
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
      state.SkipWithError("python3 is missing");
      return;
    }
    double wall = 0, c = 0, rss = 0, n = 0;
    int got = std::fscanf(p, "%lf %lf %lf %lf", &wall, &c, &rss, &n);
    if (pclose(p) != 0 || got != 4) {
      state.SkipWithError("python3 failed");
      return;
    }
    state.SetIterationTime(wall);
    cpu += c;
    peak = std::max(peak, rss / 1024.0);
    books = n;
  }
  auto len = static_cast<double>(plistBytes()->length());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plistBytes()->length()));
  state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * len / 1e6,
                                                  benchmark::Counter::kIsRate);
  state.counters["cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = peak;
  state.counters["books"] = books;
}
BENCHMARK(BM_PlistRead_PythonPlistlib)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A million blocks posted to the main queue, then run by the loop.
void BM_MainQueueMillionBlocks(benchmark::State& state) {
  double cpu = 0;
  long long ran = 0;
  for (auto _ : state) {
    double c0 = cpuSeconds();
    long long count = 0;
    for (int i = 0; i < 1000000; ++i) dispatch_async(dispatch_get_main_queue(), [&count] { ++count; });
    RunLoop::main().runUntilIdle();
    cpu += cpuSeconds() - c0;
    ran = count;
  }
  state.counters["blocks"] = static_cast<double>(ran);
  state.counters["cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = peakMiB();
}
BENCHMARK(BM_MainQueueMillionBlocks)->Unit(benchmark::kMillisecond)->Iterations(5);

class Target : public NSObject {
  NS_CLASS(Target, NSObject)
 public:
  void fire() { ++fired; }
  static void registerMethods(NSMethodTable& t) { t.add("fire", &Target::fire); }
  static inline long long fired = 0;
};

// 100,000 objects each with a delayed perform; half are cancelled, then the
// clock runs the rest. Making the objects is outside the timing.
void BM_DelayedPerformsHalfCancelled(benchmark::State& state) {
  constexpr int kPerforms = 100000;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Ref<Target>> targets;
    targets.reserve(kPerforms);
    for (int i = 0; i < kPerforms; ++i) targets.push_back(Target::new_());
    Target::fired = 0;
    state.ResumeTiming();
    double c0 = cpuSeconds();
    for (int i = 0; i < kPerforms; ++i)
      targets[static_cast<size_t>(i)]->performSelector_withObject_afterDelay("fire", nullptr, 0.001 * (i % 1000));
    for (int i = 0; i < kPerforms; i += 2)
      NSObject::cancelPreviousPerformRequestsWithTarget(targets[static_cast<size_t>(i)]);
    RunLoop::main().advance(2);
    cpu += cpuSeconds() - c0;
    state.PauseTiming();
    if (Target::fired != kPerforms / 2) state.SkipWithError("the wrong performs ran");
    targets.clear();
    state.ResumeTiming();
  }
  state.counters["fired"] = static_cast<double>(Target::fired);
  state.counters["cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = peakMiB();
}
BENCHMARK(BM_DelayedPerformsHalfCancelled)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
