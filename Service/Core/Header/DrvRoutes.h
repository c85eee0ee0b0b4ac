// The passport's cloud file service as far as the app uses it, per
// signed-in account: the user in the path must be the session's.
//
//   GET  /vkc/drv/v2/user/<u>/ns/sorvel/list   ?parent_id=&offset=&limit=
//        (at most 1,000): {"files": [{"id", "name", "type", "sha1",
//        "size"}], "more"}; the root folder is "0"
//   POST /vkc/drv/v2/user/<u>/ns/sorvel/folder fields "parent_id", "name"
//   GET  /vkc/drv/v2/user/<u>/ns/sorvel/quota  {"available", "total"} bytes
//   POST /vkc/drv/v2/user/<u>/ns/sorvel/delete field "ids", a JSON array of
//        at most 10 file ids; all of them are the user's files or none
//        is deleted
//
// Listed files carry "modify_time", milliseconds since 1970.
// Answers are JSON {"code", "data"}; code 1 a bad request, 3 no session or
// another user's path. Files are seeded by tests (addBookFile).
#pragma once

#include <string>
#include <vector>

class ServiceCore;

namespace DrvRoutes {

constexpr int kBadRequest = 1;
constexpr int kNoSession = 3;
constexpr int kNotFound = 4;
constexpr long long kMaxPage = 1000;
constexpr size_t kMaxDeleteBatch = 10;
// Each account's storage unless setQuota says otherwise: the setting
// kQuotaSetting (bytes), else 10 GiB.
inline constexpr const char* kQuotaSetting = "drv_quota_bytes";
constexpr long long kDefaultQuota = 10LL << 30;

void install(ServiceCore& service);
// The quota and deletion, with the store migration they need; installed
// after every other area so that earlier migrations keep their places.
void installSpace(ServiceCore& service);

// A file in the user's "Books" folder (made when missing); its id, or ""
// when it cannot be stored.
std::string addBookFile(ServiceCore& service, const std::string& user, const std::string& name,
                        const std::string& sha1, long long size);
// The same for many files, in one transaction (ids in order).
std::vector<std::string> addBookFiles(ServiceCore& service, const std::string& user,
                                      const std::vector<std::string>& names,
                                      const std::string& sha1, long long size);
// The same with each file's "modify_time" (milliseconds), one per name.
std::vector<std::string> addBookFiles(ServiceCore& service, const std::string& user,
                                      const std::vector<std::string>& names,
                                      const std::string& sha1, long long size,
                                      const std::vector<long long>& modifyTimes);
// Whether the user has a file of that id.
bool hasFile(ServiceCore& service, const std::string& user, const std::string& fileID);
// The user's storage in bytes (what is "available" is that less the files).
bool setQuota(ServiceCore& service, const std::string& user, long long total);

}  // namespace DrvRoutes
