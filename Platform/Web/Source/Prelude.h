#pragma once
namespace web {
// The DOM API over the natives, run once per page.
extern const char* const kPrelude;
}  // namespace web
