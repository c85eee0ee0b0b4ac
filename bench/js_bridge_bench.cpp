// The store pages' bridge in-process: a page on the local service calling
// lsGetItem and queryBook through the page runtime's "easy-js:" frames,
// from the call to its return, beside a bare Duktape native function that
// does the same work (the same store read, the same book query) and hands
// back the same text; and ajax to the service, from the call to the
// envelope in the page with the 0.05 s delivery delay advanced on the
// virtual clock. Peak memory is each benchmark's own high-water mark.
#include <benchmark/benchmark.h>
#include <duktape.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Store/Header/QVJavaScriptApi.h"
#include "Classes/Store/Header/QVLocalStorage.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StoreBookRoutes.h"

namespace {

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double PeakMiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

class Host : public NSObject, public QVJavaScriptApiDelegate {
  NS_CLASS(Host, NSObject)
 public:
  Ref<UIWebView> web;
  UIInterfaceOrientation interfaceOrientation() override { return UIInterfaceOrientationPortrait; }
  void javaScriptApiGoBack(const Api&) override {}
  void javaScriptApi_showToast(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_requestFinish(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_setTitle(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_open(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_openMultiPages(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_showProgress(const Api&, bool) override {}
  void javaScriptApi_pageLoading(const Api&, bool) override {}
  void javaScriptApi_button(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_dropdownButton(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_shareSNS(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_share(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_readBook(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_recharge_withCompletion(const Api&, NSInteger, AnswerBlock) override {}
  void javaScriptApi_getBook_withCompletion(const Api&, const Ref<NSString>&, std::function<void(bool)>) override {}
  bool javaScriptApi_addBookToShelf(const Api&, const Ref<NSString>&) override { return false; }
  void javaScriptApi_openInputView_withCompletion(const Api&, const Ref<NSString>&, AnswerBlock) override {}
  void javaScriptApi_requestInputVisible(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_beginEditFeed(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_endEditFeed(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_retryEditFeed(const Api&, const Ref<NSString>&) override {}
  void javaScriptApi_publishComment_withCompletion(const Api&, const Ref<NSString>&, AnswerBlock) override {}
  void javaScriptApi_enableScroll(const Api&, bool) override {}
  void javaScriptApi_enableDownPull(const Api&, bool) override {}
  Ref<UIWebView> javaScriptApiGetWebView(const Api&) override { return web; }
};

const char* kValue = "{\"shelf\":[\"moby-dick\",\"kusamakura\"],\"seen\":\"\xE8\x8D\x89\xE6\x9E\x95\"}";

struct World {
  std::unique_ptr<ServiceFixture> service;
  Ref<EasyJSWebView> web;
  Ref<Host> host;
  Ref<QVJavaScriptApi> api;
  bool ready = false;
};

void Settle() {
  for (int i = 0; i < 8; ++i) {
    NetEngine::shared().waitUntilIdle();
    RunLoop::main().runUntilIdle();
  }
}

World& TheWorld() {
  static World w = [] {
    World w;
    RunLoop::main().useWallClock(false);
    const auto root = std::filesystem::temp_directory_path() / ("js-bridge-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    Sandbox::setRoot(root.string());
    AccountManager::resetSharedManager();
    BookManager::registerWithAccountManager();
    auto hub = AccountManager::sharedManager();
    hub->postInit();
    w.service = std::make_unique<ServiceFixture>();
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(w.service->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    StoreBookRoutes::setPage(w.service->service(), "bench",
                             "<html><body><p>Store</p><script src=\"/__sorvel_appapi/_hybrid_api.js\"></script>"
                             "<script>window.got = 0; window['com.sorvel.fiction.handleMessage'] = "
                             "function(m) { if (m.code == 0) got++; };</script></body></html>");
    StoreBookRoutes::setBookAnswer(w.service->service(), "B5", "{\"result\":0,\"book\":{\"title\":\"Moby-Dick\"}}");
    QVJavaScriptApi::installPageRuntime();
    QvAppURLProtocol::registerGlobal();
    QVLocalStorage::defaultStorage()->setValue_forKey(NSString::fromUTF8(kValue), "k"_ns);
    auto book = BookInfo::alloc()->init();
    book->setBookID("B5"_ns);
    book->setTitle("Moby-Dick"_ns);
    book->setAuthor("Herman Melville"_ns);
    book->setEditor(""_ns);
    book->setBookURL(""_ns);
    book->setOwner(""_ns);
    book->setContentType("full"_ns);
    book->setFormat(kBookFormatEPUB);
    book->setBookType(kBookTypeNormal);
    book->setDownloadStatus(5);
    hub->bookManager()->addStoreBookInfo(book);
    w.web = EasyJSWebView::alloc()->initWithFrame(CGRectMake(0, 0, 375, 667));
    w.host = Host::new_();
    w.host->web = w.web;
    w.api = QVJavaScriptApi::alloc()->init();
    w.api->setDelegate(Weak<QVJavaScriptApiDelegate>(std::static_pointer_cast<QVJavaScriptApiDelegate>(w.host)));
    w.web->addJavascriptInterfaces_WithName(w.api, "Qv"_ns);
    w.web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(w.service->url("/store/v0/page/bench")))));
    Settle();
    auto has = w.web->stringByEvaluatingJavaScriptFromString("typeof Qv.lsGetItem"_ns);
    w.ready = has && has->isEqualToString("function"_ns);
    return w;
  }();
  return w;
}

void PageCall(benchmark::State& state, const char* script, const std::string& want) {
  auto& w = TheWorld();
  if (!w.ready) return state.SkipWithError("the page has no bridge");
  auto js = NSString::fromUTF8(script);
  ResetPeak();
  std::string got;
  for (auto _ : state) got = w.web->stringByEvaluatingJavaScriptFromString(js)->utf8();
  if (got != want) state.SkipWithError(("wrong answer: " + got).c_str());
  state.counters["peak_MiB"] = PeakMiB();
}

std::string QueryAnswer() { return as<NSString>(TheWorld().api->queryBook("B5"_ns))->utf8(); }

void BM_LsGetItem_Bridge(benchmark::State& state) { PageCall(state, "Qv.lsGetItem('k')", kValue); }
BENCHMARK(BM_LsGetItem_Bridge)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_QueryBook_Bridge(benchmark::State& state) { PageCall(state, "Qv.queryBook('B5')", QueryAnswer()); }
BENCHMARK(BM_QueryBook_Bridge)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The peer: the same work behind a native function of a bare Duktape heap.
duk_ret_t NativeGet(duk_context* ctx) {
  auto v = QVLocalStorage::defaultStorage()->valueForKey(NSString::fromUTF8(duk_require_string(ctx, 0)));
  duk_push_string(ctx, v ? v->UTF8String() : "{}");
  return 1;
}
duk_ret_t NativeQuery(duk_context* ctx) {
  auto v = as<NSString>(TheWorld().api->queryBook(NSString::fromUTF8(duk_require_string(ctx, 0))));
  duk_push_string(ctx, v ? v->UTF8String() : "{}");
  return 1;
}

void DuktapeCall(benchmark::State& state, duk_c_function fn, const char* script, const std::string& want) {
  TheWorld();
  duk_context* ctx = duk_create_heap_default();
  duk_push_c_function(ctx, fn, 1);
  duk_put_global_string(ctx, "native");
  ResetPeak();
  std::string got;
  for (auto _ : state) {
    duk_peval_string(ctx, script);
    got = duk_safe_to_string(ctx, -1);
    duk_pop(ctx);
  }
  duk_destroy_heap(ctx);
  if (got != want) state.SkipWithError(("wrong answer: " + got).c_str());
  state.counters["peak_MiB"] = PeakMiB();
}

void BM_LsGetItem_Duktape(benchmark::State& state) { DuktapeCall(state, NativeGet, "native('k')", kValue); }
BENCHMARK(BM_LsGetItem_Duktape)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_QueryBook_Duktape(benchmark::State& state) {
  DuktapeCall(state, NativeQuery, "native('B5')", QueryAnswer());
}
BENCHMARK(BM_QueryBook_Duktape)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// ajax to the service: the call, the fetch and the envelope in the page;
// the 0.05 s delivery delay passes on the virtual clock, not in the time.
void BM_Ajax_Bridge(benchmark::State& state) {
  auto& w = TheWorld();
  if (!w.ready) return state.SkipWithError("the page has no bridge");
  const std::string call =
      "Qv.ajax(JSON.stringify({msgid: 'a', params: {url: '" + w.service->url("/store/v0/ios/book/B5") + "'}}))";
  auto js = NSString::fromUTF8(call);
  ResetPeak();
  int answered = 0;
  for (auto _ : state) {
    w.web->stringByEvaluatingJavaScriptFromString("got = 0"_ns);
    w.web->stringByEvaluatingJavaScriptFromString(js);
    Settle();
    RunLoop::main().advance(0.05);
    answered += w.web->stringByEvaluatingJavaScriptFromString("got"_ns)->integerValue();
  }
  state.counters["answered"] = static_cast<double>(answered) / static_cast<double>(state.iterations());
  state.counters["advanced_s"] = 0.05;
  state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_Ajax_Bridge)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace
