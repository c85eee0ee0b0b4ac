// The cloud file service's block storage, per signed-in account:
//
//   POST /vkc/drv/v2/user/<u>/ns/sorvel/file          create an upload:
//        fields "parent_id", "name", "sha1", "data" = {"blox": {"block_infos":
//        [{"sha1", "md5", "size"}]}}. A file of that name and SHA-1 in the
//        folder: {"info"}; else {"upload_id", "blox": {"node_urls",
//        "secure_key", "file_meta", "block_metas": [{"block_meta",
//        "is_existed", "commit_meta"}]}} (blocks the account holds, from
//        unfinished uploads too, exist already).
//   POST .../file/storage   commit: "upload_id", "data" = {"blox":
//        {"file_meta", "commit_metas": [{"commit_meta"}]}}: {"info"}; the
//        blocks' SHA-1 must give the create's "sha1".
//   GET  .../file/<id>/storage  {"blox": {"blocks": [{"sha1", "size",
//        "urls"}], "secure_key"}}, a new key and signed URLs per request.
//
// The node (routes "/blox/..." of the service, or a server of its own over
// the same store): POST upload_block_chunk checks the metas, body_sum (CRC-32)
// and the decrypted block's SHA-1, and keeps the plain block; GET
// download_block serves it encrypted under the download's key. Metas and
// URLs are signed (HMAC-SHA256 under a secret of the store) and expire.
#pragma once

#include <memory>
#include <string>

class ServiceCore;
class LocalHTTPServer;

namespace BlockNode {

constexpr int kBadRequest = 1;
constexpr int kNoSession = 3;
constexpr int kNoStorage = 4;
constexpr size_t kMaxBlocks = 4u << 20;
constexpr size_t kBlockSize = 4194304;

void install(ServiceCore& service);

// A node of its own, HTTPS with the given certificate and key, over the
// service's store. The service hands out the nodes of its setting
// "blox.nodes" (base URLs, comma-separated), else its own.
class Server {
 public:
  Server(ServiceCore& service, const std::string& certFile, const std::string& keyFile);
  ~Server();
  int start();
  std::string baseURL() const;

 private:
  std::unique_ptr<LocalHTTPServer> server_;
  int port_ = 0;
};

// Blocks the account holds on the node (tests).
long long heldBlocks(ServiceCore& service, const std::string& user);

}  // namespace BlockNode
