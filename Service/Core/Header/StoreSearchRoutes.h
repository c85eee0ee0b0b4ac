// The store search area of the local book service: the hot search words and
// the search hints the shelf search screen asks for.
//
//   GET /store/v0/ios/search/hot      {"result": 0, "items": [the set words]}
//   GET /store/v0/ios/query/hint      query "s" (and "b", "f", unused):
//                                     {"result": 0, "items": [up to 10 store
//                                     titles holding "s", ignoring ASCII case]}
//
// Words and titles are set by the operator's side (the tests), never
// through a route.
#pragma once

#include <string>
#include <vector>

class ServiceCore;

namespace StoreSearchRoutes {

inline constexpr size_t kMaxHints = 10;

void install(ServiceCore& service);
void setHotWords(ServiceCore& service, const std::vector<std::string>& words);
void setStoreTitles(ServiceCore& service, const std::vector<std::string>& titles);
// The hint items for a text, as the route answers them.
std::vector<std::string> hintsFor(ServiceCore& service, const std::string& text);

}  // namespace StoreSearchRoutes
