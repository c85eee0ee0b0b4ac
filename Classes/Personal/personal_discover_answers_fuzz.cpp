// The service's answers to the discovery counters, the read-books list and
// the book lookup, and a reading-statistics record, are outside input: any
// bytes go into each reader. Nothing crashes, and what is kept reads back in
// the types the screens rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/Personal/Header/DiscoverManager.h"
#include "Classes/Personal/Header/NSDictionary_ReadingStat.h"
#include "Platform/Data/Header/NSJSONSerialization.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = NSData::dataWithBytes_length(data, size);
  for (int status : {200, 404}) {
    const NSInteger count = DiscoverManager::countFromAnswer(status, body);
    if (status >= 400) check(count == 0);
    auto answer = DiscoverManager::objectFromAnswer(status, body, false);
    auto strict = DiscoverManager::objectFromAnswer(status, body, true);
    check(!strict || answer);
    check(DiscoverManager::successFromAnswer(status, body) == static_cast<bool>(answer));
  }
  auto record = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  auto summary = NSDictionary_ReadingStat::timeDistribution(record);
  check(summary && as<NSString>(summary->objectForKey("interval"_ns)) && as<NSArray>(summary->objectForKey("distribution"_ns)));
  (void)NSDictionary_ReadingStat::totalHours(record);
  (void)NSDictionary_ReadingStat::totalReadingBooks(record);
  (void)NSDictionary_ReadingStat::rankingRatioString(record);
  return 0;
}
