#include "Service/Core/Header/BlockNode.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/CodeAnswer.h"
#include "Service/Core/Source/RouteGuard.h"

namespace BlockNode {
namespace {

using route_guard::Hex;

constexpr double kMetaLifetime = 7 * 24 * 3600.0;  // an upload may wait a week
constexpr double kURLLifetime = 3600;
constexpr size_t kMaxTokenBytes = 4096;
constexpr size_t kMaxNameBytes = 1024;
constexpr size_t kMaxDataBytes = 64u << 20;
inline constexpr const char* kRoot = "0";

double EpochSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool Unhex(const std::string& s, std::string& out) {
  if (s.size() % 2) return false;
  out.clear();
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); i += 2) {
    int a = digit(s[i]), b = digit(s[i + 1]);
    if (a < 0 || b < 0) return false;
    out += static_cast<char>(a * 16 + b);
  }
  return true;
}

bool IsHex(const std::string& s, size_t n) {
  if (s.size() != n) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string RandomHex(size_t bytes) {
  std::string b(bytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(bytes));
  return Hex(reinterpret_cast<const unsigned char*>(b.data()), bytes);
}

std::string Sha1Hex(const std::string& data) {
  unsigned char d[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
  return Hex(d, sizeof d);
}

// RC4 from the legacy provider, in a library context of the node's own
// (the default context refuses it).
class Rc4 {
 public:
  static Rc4& shared() {
    static Rc4 r;
    return r;
  }
  using Stream = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
  // A keystream under that key, for coding a body piece by piece; null
  // when the key or the cipher is missing.
  Stream start(const std::string& keyHex) {
    Stream c(nullptr, &EVP_CIPHER_CTX_free);
    std::string key;
    if (!cipher_ || !Unhex(keyHex, key) || key.empty()) return c;
    c.reset(EVP_CIPHER_CTX_new());
    bool ok =
        c && EVP_CipherInit_ex2(c.get(), cipher_, nullptr, nullptr, 1, nullptr) &&
        EVP_CIPHER_CTX_set_key_length(c.get(), static_cast<int>(key.size())) &&
        EVP_CipherInit_ex2(c.get(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           nullptr, 1, nullptr);
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok) c.reset();
    return c;
  }
  static bool update(EVP_CIPHER_CTX* c, const unsigned char* in, unsigned char* out, size_t n) {
    int done = 0;
    return n == 0 || (EVP_CipherUpdate(c, out, &done, in, static_cast<int>(n)) &&
                      done == static_cast<int>(n));
  }
  bool crypt(const std::string& keyHex, std::string& data) {
    auto c = start(keyHex);
    auto* p = reinterpret_cast<unsigned char*>(data.data());
    return c && update(c.get(), p, p, data.size());
  }

 private:
  Rc4() {
    ctx_ = OSSL_LIB_CTX_new();
    if (ctx_) legacy_ = OSSL_PROVIDER_load(ctx_, "legacy");
    if (legacy_) cipher_ = EVP_CIPHER_fetch(ctx_, "RC4", nullptr);
  }
  ~Rc4() {
    EVP_CIPHER_free(cipher_);
    if (legacy_) OSSL_PROVIDER_unload(legacy_);
    OSSL_LIB_CTX_free(ctx_);
  }
  OSSL_LIB_CTX* ctx_ = nullptr;
  OSSL_PROVIDER* legacy_ = nullptr;
  EVP_CIPHER* cipher_ = nullptr;
};

void NodeReply(LocalHTTPResponse& out, int status, const std::string& stat,
               const std::string& commitMeta = "") {
  auto body = NSMutableDictionary::of({{"stat"_ns, NSString::fromUTF8(stat)}});
  if (!commitMeta.empty()) body->setObject_forKey(NSString::fromUTF8(commitMeta), "commit_meta"_ns);
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(body, 0, nullptr);
  out.status = status;
  out.contentType = "application/json";
  out.body =
      json ? std::string(reinterpret_cast<const char*>(json->bytes()), json->length()) : "{}";
}

Ref<NSDictionary> ParseObject(const std::string& text) {
  if (text.empty() || text.size() > kMaxDataBytes) return nullptr;
  auto data = NSData::dataWithBytes_length(text.data(), text.size());
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
}

std::string Str(const Ref<NSDictionary>& d, const char* key) {
  auto s = d ? as<NSString>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return s ? s->utf8() : std::string();
}
long long Int(const Ref<NSDictionary>& d, const char* key, long long fallback = -1) {
  auto n = d ? as<NSNumber>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return n ? n->longLongValue() : fallback;
}

struct Block {
  std::string sha1;
  long long size = 0;
};

class Area {
 public:
  explicit Area(ServiceCore& s) : s_(s) {}

  // ------------------------------------------------------------ tokens
  std::string secret() {
    std::lock_guard<std::mutex> lock(m_);
    if (!secret_.empty()) return secret_;
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery("SELECT value FROM blox_secret LIMIT 1"_ns);
      if (rs && rs->next()) secret_ = rs->stringForColumnIndex(0)->utf8();
      if (rs) rs->close();
      if (secret_.empty()) {
        secret_ = RandomHex(32);
        db->executeUpdate("INSERT INTO blox_secret (value) VALUES (?)"_ns, secret_);
      }
    });
    return secret_;
  }
  std::string mac(const std::string& payload) {
    std::string key = secret();
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), d, &n);
    return Hex(d, n);
  }
  std::string sign(const Ref<NSDictionary>& fields, double lifetime) {
    auto m = NSMutableDictionary::dictionaryWithDictionary(fields);
    m->setObject_forKey(box(static_cast<long long>(EpochSeconds() + lifetime)), "exp"_ns);
    auto json = NSJSONSerialization::dataWithJSONObject_options_error(m, 0, nullptr);
    std::string payload = Hex(static_cast<const unsigned char*>(json->bytes()), json->length());
    return payload + "." + mac(payload);
  }
  // The fields of a token of that kind, signed by us and unexpired; nil
  // otherwise.
  Ref<NSDictionary> verify(const std::string& token, const char* kind) {
    if (token.size() > kMaxTokenBytes) return nullptr;
    size_t dot = token.find('.');
    if (dot == std::string::npos) return nullptr;
    std::string payload = token.substr(0, dot), sig = token.substr(dot + 1);
    std::string want = mac(payload);
    if (sig.size() != want.size() || CRYPTO_memcmp(sig.data(), want.data(), want.size()) != 0)
      return nullptr;
    std::string text;
    if (!Unhex(payload, text)) return nullptr;
    auto d = ParseObject(text);
    if (!d || Str(d, "k") != kind || Int(d, "exp") < static_cast<long long>(EpochSeconds()))
      return nullptr;
    return d;
  }

  std::string blobPath(const std::string& user, const std::string& sha1) {
    // The user's folder by a digest of the name: any name is a safe path.
    return s_.setting("blox.blobs") + "/" + Sha1Hex(user).substr(0, 16) + "/" + sha1;
  }
  std::vector<std::string> nodes() {
    std::vector<std::string> out;
    std::stringstream list(s_.setting("blox.nodes"));
    for (std::string n; std::getline(list, n, ',');)
      if (!n.empty()) out.push_back(n);
    if (out.empty()) out.push_back(s_.baseURL() + "/blox");
    return out;
  }
  bool held(const Ref<SQLiteDatabase>& db, const std::string& user, const std::string& sha1) {
    auto rs =
        db->executeQuery("SELECT 1 FROM blox_blocks WHERE user_id = ? AND sha1 = ?"_ns, user, sha1);
    bool yes = rs && rs->next();
    if (rs) rs->close();
    return yes;
  }

  // The session's user, and only when the path names that same user.
  std::string pathUser(const LocalHTTPRequest& r) {
    std::string user = AccountRoutes::signedInUser(s_, r);
    if (user.empty() || r.matches.empty()) return {};
    auto named = NSString::fromUTF8(r.matches[0]);
    auto decoded = named ? named->stringByRemovingPercentEncoding() : nullptr;
    if (!decoded || decoded->caseInsensitiveCompare(NSString::fromUTF8(user)) != NSOrderedSame)
      return {};
    if (!r.param("ns").empty() && r.param("ns") != "sorvel") return {};
    return user;
  }

  // ------------------------------------------------------------ create
  void create(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = pathUser(r);
    if (user.empty()) return CodeAnswer(out, kNoSession);
    std::string parent = r.param("parent_id"), name = r.param("name"), sha1 = r.param("sha1");
    if (parent.empty()) parent = kRoot;
    if (name.empty() || name.size() > kMaxNameBytes || name.find('/') != std::string::npos ||
        parent.size() > 64 || !IsHex(sha1, 40))
      return CodeAnswer(out, kBadRequest);
    auto data = ParseObject(r.param("data"));
    auto blox = data ? as<NSDictionary>(data->objectForKey("blox"_ns)) : nullptr;
    auto infos = blox ? as<NSArray>(blox->objectForKey("block_infos"_ns)) : nullptr;
    if (!infos || infos->count() > kMaxBlocks) return CodeAnswer(out, kBadRequest);
    std::vector<Block> blocks;
    long long total = 0;
    for (NSUInteger i = 0; i < infos->count(); ++i) {
      auto b = as<NSDictionary>(infos->objectAtIndex(i));
      Block blk{Str(b, "sha1"), Int(b, "size")};
      bool last = i + 1 == infos->count();
      if (!IsHex(blk.sha1, 40) || !IsHex(Str(b, "md5"), 32) || blk.size <= 0 ||
          blk.size > static_cast<long long>(kBlockSize) ||
          (!last && blk.size != static_cast<long long>(kBlockSize)))
        return CodeAnswer(out, kBadRequest);
      total += blk.size;
      blocks.push_back(blk);
    }
    id answer;
    secret();  // read outside the transaction, which signs with it
    s_.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool*) {
      auto rs = db->executeQuery(
          "SELECT id, name, sha1, size FROM drv_files WHERE user_id = ? AND parent_id = ? AND name "
          "= ? AND sha1 = ? "
          "AND type = 'file'"_ns,
          user, parent, name, sha1);
      if (rs && rs->next()) {
        answer = NSDictionary::of({{"info"_ns, info(rs->longLongIntForColumnIndex(0), name, sha1,
                                                    rs->longLongIntForColumnIndex(3))}});
        rs->close();
        return;
      }
      if (rs) rs->close();
      std::string upload = RandomHex(16), key = RandomHex(16);
      auto list = NSMutableArray::array();
      std::string blockText;
      for (size_t i = 0; i < blocks.size(); ++i) {
        const auto& b = blocks[i];
        bool existed = held(db, user, b.sha1);
        list->addObject(NSDictionary::of(
            {{"block_meta"_ns,
              NSString::fromUTF8(sign(NSDictionary::of({{"k"_ns, "b"_ns},
                                                        {"up"_ns, NSString::fromUTF8(upload)},
                                                        {"i"_ns, box(static_cast<long long>(i))},
                                                        {"sha1"_ns, NSString::fromUTF8(b.sha1)},
                                                        {"size"_ns, box(b.size)}}),
                                      kMetaLifetime))},
             {"is_existed"_ns, box(existed)},
             {"commit_meta"_ns, NSString::fromUTF8(existed ? commitMeta(user, b) : "")}}));
        blockText += b.sha1 + ":" + std::to_string(b.size) + ",";
      }
      if (!db->executeUpdate("INSERT INTO blox_uploads (upload_id, user_id, parent_id, name, sha1, "
                             "size, secure_key, blocks, "
                             "state, expires) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"_ns,
                             upload, user, parent, name, sha1, total, key, blockText,
                             EpochSeconds() + kMetaLifetime))
        return;
      auto nodeList = NSMutableArray::array();
      for (const auto& n : nodes()) nodeList->addObject(NSString::fromUTF8(n));
      std::string fileMeta = sign(NSDictionary::of({{"k"_ns, "f"_ns},
                                                    {"up"_ns, NSString::fromUTF8(upload)},
                                                    {"u"_ns, NSString::fromUTF8(user)}}),
                                  kMetaLifetime);
      answer = NSDictionary::of(
          {{"upload_id"_ns, NSString::fromUTF8(upload)},
           {"blox"_ns, NSDictionary::of({{"node_urls"_ns, nodeList},
                                         {"secure_key"_ns, NSString::fromUTF8(key)},
                                         {"file_meta"_ns, NSString::fromUTF8(fileMeta)},
                                         {"block_metas"_ns, list}})}});
    });
    if (!answer) return CodeAnswer(out, kBadRequest);
    CodeAnswer(out, 0, answer);
  }

  std::string commitMeta(const std::string& user, const Block& b) {
    return sign(NSDictionary::of({{"k"_ns, "c"_ns},
                                  {"u"_ns, NSString::fromUTF8(user)},
                                  {"sha1"_ns, NSString::fromUTF8(b.sha1)},
                                  {"size"_ns, box(b.size)}}),
                kMetaLifetime);
  }

  static Ref<NSDictionary> info(long long fileID, const std::string& name, const std::string& sha1,
                                long long size) {
    return NSDictionary::of({{"id"_ns, NSString::stringWithFormat("%lld", fileID)},
                             {"name"_ns, NSString::fromUTF8(name)},
                             {"sha1"_ns, NSString::fromUTF8(sha1)},
                             {"size"_ns, box(size)}});
  }

  struct Upload {
    std::string user, parent, name, sha1, key;
    long long size = 0;
    int state = 0;
    double expires = 0;
    std::vector<Block> blocks;
  };
  bool upload(const Ref<SQLiteDatabase>& db, const std::string& id, Upload& u) {
    auto rs = db->executeQuery(
        "SELECT user_id, parent_id, name, sha1, size, secure_key, blocks, state, expires FROM "
        "blox_uploads WHERE "
        "upload_id = ?"_ns,
        id);
    if (!rs || !rs->next()) {
      if (rs) rs->close();
      return false;
    }
    u.user = rs->stringForColumnIndex(0)->utf8();
    u.parent = rs->stringForColumnIndex(1)->utf8();
    u.name = rs->stringForColumnIndex(2)->utf8();
    u.sha1 = rs->stringForColumnIndex(3)->utf8();
    u.size = rs->longLongIntForColumnIndex(4);
    u.key = rs->stringForColumnIndex(5)->utf8();
    std::stringstream list(rs->stringForColumnIndex(6)->utf8());
    u.state = rs->intForColumnIndex(7);
    u.expires = rs->doubleForColumnIndex(8);
    rs->close();
    for (std::string item; std::getline(list, item, ',');) {
      size_t colon = item.find(':');
      if (colon != std::string::npos)
        u.blocks.push_back({item.substr(0, colon), std::stoll(item.substr(colon + 1))});
    }
    return true;
  }

  // ------------------------------------------------------------ commit
  void commit(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = pathUser(r);
    if (user.empty()) return CodeAnswer(out, kNoSession);
    std::string uploadID = r.param("upload_id");
    auto data = ParseObject(r.param("data"));
    auto blox = data ? as<NSDictionary>(data->objectForKey("blox"_ns)) : nullptr;
    auto metas = blox ? as<NSArray>(blox->objectForKey("commit_metas"_ns)) : nullptr;
    auto fileMeta = verify(Str(blox, "file_meta"), "f");
    if (!metas || !fileMeta || Str(fileMeta, "up") != uploadID || Str(fileMeta, "u") != user)
      return CodeAnswer(out, kBadRequest);
    Upload u;
    bool found = false;
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) { found = upload(db, uploadID, u); });
    if (!found || u.user != user || u.state != 0 || u.expires < EpochSeconds() ||
        metas->count() != u.blocks.size())
      return CodeAnswer(out, kBadRequest);
    for (size_t i = 0; i < u.blocks.size(); ++i) {
      auto c = verify(Str(as<NSDictionary>(metas->objectAtIndex(i)), "commit_meta"), "c");
      if (!c || Str(c, "u") != user || Str(c, "sha1") != u.blocks[i].sha1 ||
          Int(c, "size") != u.blocks[i].size)
        return CodeAnswer(out, kBadRequest);
    }
    // The blocks in order must be the file the create named.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!sha || !EVP_DigestInit_ex(sha.get(), EVP_sha1(), nullptr))
      return CodeAnswer(out, kBadRequest);
    std::vector<char> buf(1 << 16);
    for (const auto& b : u.blocks) {
      std::ifstream in(blobPath(user, b.sha1), std::ios::binary);
      if (!in) return CodeAnswer(out, kBadRequest);
      long long got = 0;
      while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
        EVP_DigestUpdate(sha.get(), buf.data(), static_cast<size_t>(in.gcount()));
        got += in.gcount();
      }
      if (got != b.size) return CodeAnswer(out, kBadRequest);
    }
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int dn = 0;
    EVP_DigestFinal_ex(sha.get(), d, &dn);
    if (Hex(d, dn) != u.sha1) return CodeAnswer(out, kBadRequest);
    long long fileID = 0;
    s_.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool* rollback) {
      if (!db->executeUpdate(
              "UPDATE blox_uploads SET state = 1 WHERE upload_id = ? AND state = 0"_ns, uploadID) ||
          db->changes() != 1) {
        *rollback = true;
        return;
      }
      // Two uploads of one file made before either committed: the later
      // commit answers the file the first made, as its create would have.
      auto same = db->executeQuery(
          "SELECT id FROM drv_files WHERE user_id = ? AND parent_id = ? AND name = ? AND sha1 = ? AND type = 'file'"_ns,
          user, u.parent, u.name, u.sha1);
      if (same && same->next()) {
        fileID = same->longLongIntForColumnIndex(0);
        same->close();
        return;
      }
      if (same) same->close();
      if (!db->executeUpdate(
              "INSERT INTO drv_files (user_id, parent_id, name, type, sha1, size) VALUES (?, ?, ?, 'file', ?, ?)"_ns,
              user, u.parent, u.name, u.sha1, u.size)) {
        *rollback = true;
        return;
      }
      fileID = db->lastInsertRowId();
      for (size_t i = 0; i < u.blocks.size(); ++i)
        if (!db->executeUpdate(
                "INSERT INTO blox_file_blocks (file_id, idx, sha1, size) VALUES (?, ?, ?, ?)"_ns,
                fileID, static_cast<long long>(i), u.blocks[i].sha1, u.blocks[i].size)) {
          *rollback = true;
          fileID = 0;
          return;
        }
    });
    if (!fileID) return CodeAnswer(out, kBadRequest);
    CodeAnswer(out, 0, NSDictionary::of({{"info"_ns, info(fileID, u.name, u.sha1, u.size)}}));
  }

  // ---------------------------------------------------------- describe
  void describe(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string user = pathUser(r);
    if (user.empty()) return CodeAnswer(out, kNoSession);
    std::string fileID = r.matches.size() > 1 ? r.matches[1] : "";
    std::vector<Block> blocks;
    bool isFile = false;
    std::string download = RandomHex(16), key = RandomHex(16);
    s_.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool*) {
      auto rs = db->executeQuery(
          "SELECT 1 FROM drv_files WHERE user_id = ? AND id = ? AND type = 'file'"_ns, user,
          fileID);
      isFile = rs && rs->next();
      if (rs) rs->close();
      if (!isFile) return;
      rs = db->executeQuery(
          "SELECT sha1, size FROM blox_file_blocks WHERE file_id = ? ORDER BY idx"_ns, fileID);
      while (rs && rs->next())
        blocks.push_back({rs->stringForColumnIndex(0)->utf8(), rs->longLongIntForColumnIndex(1)});
      if (rs) rs->close();
      db->executeUpdate(
          "INSERT INTO blox_downloads (download_id, user_id, file_id, secure_key, expires) VALUES (?, ?, ?, ?, ?)"_ns,
          download, user, fileID, key, EpochSeconds() + kURLLifetime);
    });
    if (!isFile) return CodeAnswer(out, kBadRequest);
    // A file of no blocks that is not empty was never stored here.
    if (blocks.empty()) return CodeAnswer(out, kNoStorage);
    auto list = NSMutableArray::array();
    auto nodeList = nodes();
    for (size_t i = 0; i < blocks.size(); ++i) {
      auto urls = NSMutableArray::array();
      std::string token = sign(NSDictionary::of({{"k"_ns, "d"_ns},
                                                 {"dl"_ns, NSString::fromUTF8(download)},
                                                 {"i"_ns, box(static_cast<long long>(i))}}),
                               kURLLifetime);
      for (const auto& n : nodeList)
        urls->addObject(NSString::fromUTF8(n + "/download_block?t=" + token));
      list->addObject(NSDictionary::of({{"sha1"_ns, NSString::fromUTF8(blocks[i].sha1)},
                                        {"size"_ns, box(blocks[i].size)},
                                        {"urls"_ns, urls}}));
    }
    CodeAnswer(out, 0,
               NSDictionary::of(
                   {{"blox"_ns, NSDictionary::of({{"blocks"_ns, list},
                                                  {"secure_key"_ns, NSString::fromUTF8(key)}})}}));
  }

  // -------------------------------------------------------------- node
  void post(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    auto fileMeta = verify(r.param("file_meta"), "f");
    auto blockMeta = verify(r.param("block_meta"), "b");
    if (!fileMeta || !blockMeta || Str(fileMeta, "up") != Str(blockMeta, "up") ||
        r.param("chunk_pos") != "0")
      return NodeReply(out, 403, "BAD_META");
    Upload u;
    bool found = false;
    s_.store()->inDatabase(
        [&](const Ref<SQLiteDatabase>& db) { found = upload(db, Str(fileMeta, "up"), u); });
    if (!found) return NodeReply(out, 403, "BAD_META");
    if (u.state != 0) return NodeReply(out, 200, "FILE_EXISTED");
    long long index = Int(blockMeta, "i");
    if (index < 0 || index >= static_cast<long long>(u.blocks.size()))
      return NodeReply(out, 403, "BAD_META");
    const Block& b = u.blocks[static_cast<size_t>(index)];
    if (static_cast<long long>(r.body.size()) != b.size) return NodeReply(out, 400, "BAD_SIZE");
    uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(r.body.data()),
                      static_cast<uInt>(r.body.size()));
    if (std::to_string(static_cast<int32_t>(static_cast<uint32_t>(crc))) != r.param("body_sum"))
      return NodeReply(out, 400, "BAD_BODY_SUM");
    auto cipher = Rc4::shared().start(u.key);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!cipher || !sha || !EVP_DigestInit_ex(sha.get(), EVP_sha1(), nullptr))
      return NodeReply(out, 500, "NO_CIPHER");
    std::string path = blobPath(u.user, b.sha1);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string temp = path + "." + RandomHex(8);
    // Decoded, digested and written a piece at a time: no second copy of
    // the block. The blob takes its name only once its digest holds.
    bool written = true, coded = true;
    {
      std::unique_ptr<std::FILE, decltype(&std::fclose)> f(std::fopen(temp.c_str(), "wb"),
                                                           &std::fclose);
      written = f != nullptr;
      std::vector<unsigned char> piece(256u << 10);
      const auto* in = reinterpret_cast<const unsigned char*>(r.body.data());
      for (size_t off = 0; written && coded && off < r.body.size(); off += piece.size()) {
        size_t n = std::min(piece.size(), r.body.size() - off);
        coded = Rc4::update(cipher.get(), in + off, piece.data(), n) &&
                EVP_DigestUpdate(sha.get(), piece.data(), n);
        written = coded && std::fwrite(piece.data(), 1, n, f.get()) == n;
      }
      if (f && std::fclose(f.release()) != 0) written = false;
    }
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int dn = 0;
    if (coded && !EVP_DigestFinal_ex(sha.get(), d, &dn)) coded = false;
    if (!coded || !written || Hex(d, dn) != b.sha1) std::filesystem::remove(temp, ec);
    if (!coded) return NodeReply(out, 500, "NO_CIPHER");
    if (Hex(d, dn) != b.sha1) return NodeReply(out, 400, "BAD_SHA1");
    if (!written) return NodeReply(out, 500, "NO_SPACE");
    std::filesystem::rename(temp, path, ec);
    if (ec) {
      std::filesystem::remove(temp, ec);
      return NodeReply(out, 500, "NO_SPACE");
    }
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      db->executeUpdate(
          "INSERT OR IGNORE INTO blox_blocks (user_id, sha1, size) VALUES (?, ?, ?)"_ns, u.user,
          b.sha1, b.size);
    });
    NodeReply(out, 200, "BLOCK_COMPLETED", commitMeta(u.user, b));
  }

  void get(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    auto t = verify(r.param("t"), "d");
    std::string user, key, sha1;
    bool ok = false;
    if (t)
      s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
        auto rs = db->executeQuery(
            "SELECT d.user_id, d.secure_key, b.sha1 FROM blox_downloads d JOIN blox_file_blocks b "
            "ON b.file_id = "
            "d.file_id WHERE d.download_id = ? AND b.idx = ? AND d.expires >= ?"_ns,
            Str(t, "dl"), Int(t, "i"), EpochSeconds());
        if (rs && rs->next()) {
          user = rs->stringForColumnIndex(0)->utf8();
          key = rs->stringForColumnIndex(1)->utf8();
          sha1 = rs->stringForColumnIndex(2)->utf8();
          ok = true;
        }
        if (rs) rs->close();
      });
    if (!ok) {
      out.status = 403;
      out.body = "forbidden\n";
      return;
    }
    std::ifstream in(blobPath(user, sha1), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string body = s.str();
    if (!in || !Rc4::shared().crypt(key, body)) {
      out.status = 404;
      out.body = "not found\n";
      return;
    }
    out.status = 200;
    out.contentType = "application/octet-stream";
    out.body = std::move(body);
  }

 private:
  ServiceCore& s_;
  std::mutex m_;
  std::string secret_;
};

void NodeRoutes(const std::shared_ptr<Area>& area,
                const std::function<void(const std::string&, const std::string&,
                                         LocalHTTPServer::Handler)>& route,
                const std::string& prefix) {
  route("POST", prefix + "/upload_block_chunk",
        [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->post(r, o); });
  route("GET", prefix + "/download_block",
        [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->get(r, o); });
}

}  // namespace

void install(ServiceCore& service) {
  service.addMigration("blox_secret", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE blox_secret (value TEXT NOT NULL);"
        "CREATE TABLE blox_uploads (upload_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, parent_id "
        "TEXT NOT NULL, "
        "name TEXT NOT NULL, sha1 TEXT NOT NULL, size INTEGER NOT NULL, secure_key TEXT NOT NULL, "
        "blocks TEXT NOT NULL, state INTEGER NOT NULL, expires REAL NOT NULL);"
        "CREATE TABLE blox_blocks (user_id TEXT NOT NULL, sha1 TEXT NOT NULL, size INTEGER NOT "
        "NULL, "
        "PRIMARY KEY (user_id, sha1));"
        "CREATE TABLE blox_file_blocks (file_id INTEGER NOT NULL, idx INTEGER NOT NULL, sha1 TEXT "
        "NOT NULL, "
        "size INTEGER NOT NULL, PRIMARY KEY (file_id, idx));"
        "CREATE TABLE blox_downloads (download_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, file_id "
        "TEXT NOT NULL, "
        "secure_key TEXT NOT NULL, expires REAL NOT NULL);"_ns);
  });
  if (service.setting("blox.blobs").empty())
    service.setSetting("blox.blobs", service.dataDir() + "/blox");
  auto area = std::make_shared<Area>(service);
  const std::string root = "/vkc/drv/v2/user/([^/]+)/ns/sorvel/";
  service.route("POST", root + "file",
                [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->create(r, o); });
  service.route("POST", root + "file/storage",
                [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->commit(r, o); });
  service.route("GET", root + "file/([0-9]{1,18})/storage",
                [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->describe(r, o); });
  NodeRoutes(
      area,
      [&service](const std::string& m, const std::string& p, LocalHTTPServer::Handler h) {
        service.route(m, p, std::move(h));
      },
      "/blox");
}

Server::Server(ServiceCore& service, const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<LocalHTTPServer>(certFile, keyFile)) {
  // Its own view of the same store and secret.
  auto area = std::make_shared<Area>(service);
  NodeRoutes(
      area,
      [this](const std::string& m, const std::string& p, LocalHTTPServer::Handler h) {
        server_->route(m, p, std::move(h));
      },
      "");
}

Server::~Server() { server_->stop(); }

int Server::start() { return port_ = server_->start("127.0.0.1", 0); }

std::string Server::baseURL() const { return "https://localhost:" + std::to_string(port_); }

long long heldBlocks(ServiceCore& service, const std::string& user) {
  long long n = 0;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT count(*) FROM blox_blocks WHERE user_id = ?"_ns, user);
    if (rs && rs->next()) n = rs->longLongIntForColumnIndex(0);
    if (rs) rs->close();
  });
  return n;
}

}  // namespace BlockNode
