// Downloads one URL into a file with the app's HTTP client, as a whole
// process: the peer of `curl -o` in net_bench.
#include <cstdio>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/NetEngine.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: net_download URL FILE\n");
    return 2;
  }
  auto r = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(argv[1])));
  r->setDownloadDestinationPath(NSString::fromUTF8(argv[2]));
  bool done = false;
  r->setCompletionBlock([&] { done = true; });
  r->startAsynchronous();
  if (!NetEngine::shared().waitUntilIdle(600)) return 1;
  RunLoop::main().runUntilIdle();
  return done && r->responseStatusCode() == 200 ? 0 : 1;
}
