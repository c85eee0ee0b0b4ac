// The passport's cloud file service as far as the app uses it, per
// signed-in account: the user in the path must be the session's.
//
//   GET  /vkc/drv/v2/user/<u>/ns/sorvel/list   ?parent_id=&offset=&limit=
//        (at most 1,000): {"files": [{"id", "name", "type", "sha1",
//        "size"}], "more"}; the root folder is "0"
//   POST /vkc/drv/v2/user/<u>/ns/sorvel/folder fields "parent_id", "name"
//
// Answers are JSON {"code", "data"}; code 1 a bad request, 3 no session or
// another user's path. Files are seeded by tests (addBookFile).
#pragma once

#include <string>
#include <vector>

class ServiceCore;

namespace DrvRoutes {

constexpr int kBadRequest = 1;
constexpr int kNoSession = 3;
constexpr long long kMaxPage = 1000;

void install(ServiceCore& service);

// A file in the user's "Books" folder (made when missing); its id, or ""
// when it cannot be stored.
std::string addBookFile(ServiceCore& service, const std::string& user, const std::string& name,
                        const std::string& sha1, long long size);
// The same for many files, in one transaction (ids in order).
std::vector<std::string> addBookFiles(ServiceCore& service, const std::string& user,
                                      const std::vector<std::string>& names, const std::string& sha1, long long size);
// Removes the user's file of that id.
bool removeFile(ServiceCore& service, const std::string& user, const std::string& fileID);

}  // namespace DrvRoutes
