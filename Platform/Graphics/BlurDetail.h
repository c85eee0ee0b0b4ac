// Test hook of the blurs: the scalar code paths must give the same pixels as
// the vector ones, so tests run both.
#pragma once

#include <atomic>

namespace graphics::detail {
inline std::atomic<bool> g_blurScalarOnly{false};
}  // namespace graphics::detail
