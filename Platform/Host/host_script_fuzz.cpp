// Headless scripts are files a person hands the program: the parser must
// answer steps or an error for any bytes, and its steps must be in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/Host/Header/Host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Host::Script s = Host::parseScript(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!s.error.empty() && !s.steps.empty()) __builtin_trap();
  for (const auto& step : s.steps) {
    for (double v : step.numbers)
      if (!std::isfinite(v)) __builtin_trap();
    if (step.kind == Host::ScriptStep::Wait && !(step.numbers[0] >= 0 && step.numbers[0] <= Host::kMaxScriptWait))
      __builtin_trap();
  }
  return 0;
}
