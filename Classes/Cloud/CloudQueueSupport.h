// What the two cloud-space queues share: file sizes and the saved upload
// list, read under caps (it is a file anyone with the sandbox can change).
#pragma once

#include <sys/stat.h>

#include <utility>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

namespace cloud_queue {

// The list is a few bytes a book; more is not ours.
inline constexpr NSUInteger kMaxUploadListBytes = 1 << 20;
inline constexpr size_t kMaxUploadListEntries = 10000;
inline constexpr NSUInteger kMaxBookIDLength = 512;

inline long long FileSize(const Ref<NSString>& path) {
  struct stat st{};
  if (!path || ::stat(path->utf8().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<long long>(st.st_size);
}

using UploadList = std::vector<std::pair<Ref<NSString>, NSInteger>>;

// The saved queue's (book id, status) pairs from a property list's bytes;
// entries that are not {"status": number} under a text key are skipped.
inline std::shared_ptr<UploadList> ParseUploadList(const Ref<NSData>& data) {
  if (!data || data->length() > kMaxUploadListBytes) return nullptr;
  auto dict = as<NSDictionary>(NSPropertyListSerialization::propertyListWithData_options_format_error(data, 0, nullptr, nullptr));
  if (!dict) return nullptr;
  auto out = std::make_shared<UploadList>();
  for (const auto& [k, v] : *dict) {
    if (out->size() >= kMaxUploadListEntries) break;
    auto bookID = as<NSString>(k);
    auto entry = as<NSDictionary>(v);
    auto status = entry ? as<NSNumber>(entry->objectForKey("status"_ns)) : nullptr;
    if (!bookID || bookID->length() == 0 || bookID->length() > kMaxBookIDLength || !status) continue;
    out->emplace_back(bookID, status->integerValue());
  }
  return out;
}

inline std::shared_ptr<UploadList> ReadUploadList(const Ref<NSString>& path) {
  if (!path || FileSize(path) > static_cast<long long>(kMaxUploadListBytes)) return nullptr;
  return ParseUploadList(NSData::dataWithContentsOfFile(path));
}

}  // namespace cloud_queue
