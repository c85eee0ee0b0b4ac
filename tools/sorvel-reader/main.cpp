// sorvel-reader: the reader app in a window, or headless with a script.
#include <cstdio>

#include "Platform/Host/Header/Host.h"

int main(int argc, char* argv[]) {
  // The entry's guard: an exception object that escapes the app is logged
  // and ends the run; anything else thrown is not caught.
  try {
    return UIApplicationMain(argc, argv, nullptr, nullptr);
  } catch (const NSExceptionError& e) {
    const auto& x = e.exception();
    auto text = [](const Ref<NSString>& s) { return s ? s->utf8() : std::string("(null)"); };
    std::string stack;
    if (auto symbols = x ? x->callStackSymbols() : nullptr)
      for (const id& s : *symbols) stack += (stack.empty() ? "" : ", ") + text(as<NSString>(s));
    std::fprintf(stderr, "exception reason: %s\n", text(x ? x->reason() : nullptr).c_str());
    std::fprintf(stderr, "exception debugDescription: %s\n", text(x ? x->debugDescription() : nullptr).c_str());
    std::fprintf(stderr, "exception callStackSymbols: (%s)\n", stack.c_str());
    return 1;
  }
}
