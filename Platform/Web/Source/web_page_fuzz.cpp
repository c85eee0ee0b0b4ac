// A page from the input: the first line is a script, the rest the HTML.
// The page is loaded, its scripts run, it is laid out and drawn, touched,
// and the script evaluated again, all within the page's budgets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Web/Header/UIWebView.h"
#include "tools/fuzz/fuzz_flags.h"

// The run loop on the virtual clock, once for every input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  sorvel_fuzz::FewRareFeatures(argc, argv);
  RunLoop::main().useWallClock(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  const size_t nl = in.find('\n');
  const std::string script = nl == std::string::npos ? std::string() : in.substr(0, nl);
  const std::string html = nl == std::string::npos ? in : in.substr(nl + 1);
  auto view = UIWebView::alloc()->initWithFrame(CGRectMake(0, 0, 200, 300));
  view->loadHTMLString_baseURL(NSString::stringWithUTF8String(html.c_str()), nullptr);
  RunLoop::main().runUntilIdle();
  view->stringByEvaluatingJavaScriptFromString(NSString::stringWithUTF8String(script.c_str()));
  RunLoop::main().advance(0.05);
  view->stringByEvaluatingJavaScriptFromString(
      "document.body && document.body.scrollHeight + ':' + document.body.innerHTML.length"_ns);
  view->setContentOffset(CGPointMake(0, 40));
  RunLoop::main().advance(1.1);
  return 0;
}
