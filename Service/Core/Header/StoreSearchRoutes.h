// The store search area of the local book service: the hot search words,
// the search hints and the result pages the search screens ask for.
//
//   GET /store/v0/ios/search/hot      {"result": 0, "items": [the set words]}
//   GET /store/v0/ios/query/hint      query "s" (and "b", "f", unused):
//                                     {"result": 0, "items": [up to 20 set
//                                     titles, catalog titles and authors
//                                     holding "s"]}
//   GET /store/v0/ios/search          ?s=: {"result": 0, "items": [catalog
//                                     books {"id", "title", "author",
//                                     "cover"} whose title or author holds s]}
//   GET /hs/store/search/<kw>         the result page for a keyword (one
//   GET /hd/store/search/<kw>         path segment however it was escaped);
//   GET /hs/search/<kw>, /hd/...      it draws the results again for the
//                                     keyword of a "search" event
//
// "Holds" ignores case, spaces and ASCII punctuation. Words and titles are
// set by the operator's side (the tests), never through a route.
#pragma once

#include <string>
#include <vector>

class ServiceCore;

namespace StoreSearchRoutes {

inline constexpr size_t kMaxHints = 20;
inline constexpr size_t kMaxResults = 50;
inline constexpr size_t kMaxKeywordBytes = 256;

void install(ServiceCore& service);
void setHotWords(ServiceCore& service, const std::vector<std::string>& words);
void setStoreTitles(ServiceCore& service, const std::vector<std::string>& titles);
// The hint items for a text, as the route answers them.
std::vector<std::string> hintsFor(ServiceCore& service, const std::string& text);
// The fields of the hint requests served as "k=v&..." by name, unescaped,
// oldest first (the last kKeptHintQueries): the log keeps paths only.
inline constexpr size_t kKeptHintQueries = 100;
std::vector<std::string> hintQueries(ServiceCore& service);
// Lower-case ASCII without white space and ASCII punctuation: how texts
// and keywords are compared.
std::string folded(const std::string& text);

}  // namespace StoreSearchRoutes
