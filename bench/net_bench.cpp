// The app's network and data kits beside their peers, in one run:
// - 1,000 keep-alive GETs of a small answer from a local server, our client
//   next to cpp-httplib's, both in this process (per-request median);
// - 100 MB from the same server into a file, `net_download` (our client) next
//   to `curl -o`, both whole processes;
// - 20 MB of JSON parsed from memory, NSJSONSerialization next to python3's
//   json.loads, each timed inside its own process.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Platform/Net/Header/NetEngine.h"
#include "bench/BenchProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRequests = 1000;
constexpr size_t kDownloadBytes = 100u << 20;
constexpr size_t kJsonBytes = 20u << 20;

const fs::path& WorkDir() {
  static const fs::path dir = fs::temp_directory_path() / ("net_bench_" + std::to_string(::getpid()));
  return dir;
}

LocalHTTPServer& Server() {
  static LocalHTTPServer* server = [] {
    fs::create_directories(WorkDir());
    const fs::path big = WorkDir() / "big.bin";
    {
      std::ofstream out(big, std::ios::binary);
      std::string block(1 << 20, '\0');
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
      for (size_t n = 0; n < kDownloadBytes; n += block.size()) out << block;
    }
    auto* s = new LocalHTTPServer();
    s->route("GET", "/small", [](const LocalHTTPRequest&, LocalHTTPResponse& res) {
      res.body = "{\"result\":0,\"data\":{\"id\":\"abc\",\"count\":12}}";
      res.contentType = "application/json";
    });
    const std::string bigPath = big.string();
    s->route("GET", "/big", [bigPath](const LocalHTTPRequest&, LocalHTTPResponse& res) {
      res.filePath = bigPath;
      res.contentType = "application/octet-stream";
    });
    s->start();
    return s;
  }();
  return *server;
}

std::string Url(const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(Server().port()) + path;
}

void ReportMedian(benchmark::State& state, std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us.empty() ? 0 : us[us.size() / 2];
  state.counters["p90_us"] = us.empty() ? 0 : us[us.size() * 9 / 10];
}

void BM_KeepAliveGets_Ours(benchmark::State& state) {
  auto url = NSURL::URLWithString(NSString::fromUTF8(Url("/small")));
  std::vector<double> us;
  for (auto _ : state) {
    us.clear();
    for (int i = 0; i < kRequests; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      auto r = HTTPRequest::requestWithURL(url);
      r->startSynchronous();
      const auto t1 = std::chrono::steady_clock::now();
      if (r->responseStatusCode() != 200) {
        state.SkipWithError("request failed");
        return;
      }
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
  }
  ReportMedian(state, us);
}
BENCHMARK(BM_KeepAliveGets_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_KeepAliveGets_CppHttplib(benchmark::State& state) {
  httplib::Client client("127.0.0.1", Server().port());
  client.set_keep_alive(true);
  // The same request as ours: our client always offers these encodings.
  client.set_default_headers({{"Accept-Encoding", "deflate, gzip, br"}});
  client.set_decompress(true);
  std::vector<double> us;
  for (auto _ : state) {
    us.clear();
    for (int i = 0; i < kRequests; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      auto res = client.Get("/small");
      const auto t1 = std::chrono::steady_clock::now();
      if (!res || res->status != 200) {
        state.SkipWithError("request failed");
        return;
      }
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
  }
  ReportMedian(state, us);
}
BENCHMARK(BM_KeepAliveGets_CppHttplib)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

std::string JsonText() {
  static const std::string text = [] {
    std::string s = "{\"result\":0,\"books\":[";
    for (int i = 0; s.size() < kJsonBytes; ++i) {
      if (i) s += ',';
      s += "{\"id\":\"b" + std::to_string(i) + "\",\"title\":\"A title with \\\"quotes\\\" and \\u4e2d\\u6587 " +
           std::to_string(i * 7) + "\",\"price\":" + std::to_string(i % 997) + "." +
           std::to_string(i % 100) + ",\"free\":" + (i % 3 ? "false" : "true") +
           ",\"tags\":[\"novel\",\"serial\",null],\"chapters\":" + std::to_string(i % 500) + "}";
    }
    return s + "]}";
  }();
  return text;
}

// The whole process's peak, as python's is its interpreter's.
double PeakRssMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_Json20MB_Ours(benchmark::State& state) {
  const std::string& text = JsonText();
  auto data = NSData::dataWithBytes_length(text.data(), text.size());
  // The result is freed outside the timed loop, as python's is outside its
  // timed json.loads.
  id v;
  for (auto _ : state) {
    v = NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr);
    if (!v) {
      state.SkipWithError("parse failed");
      return;
    }
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_Json20MB_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// json.loads on the same bytes, read first and timed inside the interpreter.
void BM_Json20MB_PythonJson(benchmark::State& state) {
  const fs::path file = WorkDir() / "books.json";
  if (!fs::exists(file)) {
    fs::create_directories(WorkDir());
    std::ofstream(file, std::ios::binary) << JsonText();
  }
  const std::string command =
      "python3 -c \"import json,resource,sys,time\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "w=time.perf_counter();c=time.process_time()\n"
      "v=json.loads(d)\n"
      "print(time.perf_counter()-w,time.process_time()-c,"
      "resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)\" " +
      file.string();
  double cpu = 0, peak = 0;
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    double wall = 0, c = 0, kb = 0;
    if (!p || std::fscanf(p, "%lf %lf %lf", &wall, &c, &kb) != 3 || pclose(p) != 0) {
      state.SkipWithError("python3 failed");
      return;
    }
    state.SetIterationTime(wall);
    cpu += c;
    peak = std::max(peak, kb / 1024.0);
  }
  state.counters["peak_rss_MiB"] = peak;
  state.counters["cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * JsonText().size()));
}
BENCHMARK(BM_Json20MB_PythonJson)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  const std::string out = (WorkDir() / "dl").string();
  bench_spawn::RegisterProcessBench("download-100MB/net_download",
                                    {SORVEL_NET_DOWNLOAD, Url("/big"), out + "-ours/big.bin"},
                                    out + "-ours");
  bench_spawn::RegisterProcessBench("download-100MB/curl",
                                    {"curl", "-s", "-o", out + "-curl/big.bin", Url("/big")},
                                    out + "-curl");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Server().stop();
  fs::remove_all(WorkDir());
  return 0;
}
