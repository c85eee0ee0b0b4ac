// The cloud file service's uploads as clients race them: one file made of
// uploads of the same file to the same folder, whatever their order.
#include "Service/Core/Header/BlockNode.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Data/Header/SQLiteDatabase.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Tests/Together.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char* x = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {x[c >> 4], x[c & 15]};
  return out;
}

std::string Digest(const EVP_MD* md, const std::string& data) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), d, &n, md, nullptr);
  return Hex(std::string(reinterpret_cast<char*>(d), n));
}

// The node's stream cipher, keyed by the upload's hex key.
std::string Rc4(std::string data, const std::string& keyHex) {
  std::string key;
  for (size_t i = 0; i + 1 < keyHex.size(); i += 2)
    key += static_cast<char>(std::stoi(keyHex.substr(i, 2), nullptr, 16));
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<unsigned char>(key[static_cast<size_t>(i) % key.size()])) & 255;
    std::swap(s[i], s[j]);
  }
  int i = 0, j = 0;
  for (auto& c : data) {
    i = (i + 1) & 255;
    j = (j + s[i]) & 255;
    std::swap(s[i], s[j]);
    c = static_cast<char>(static_cast<unsigned char>(c) ^ s[(s[i] + s[j]) & 255]);
  }
  return data;
}

int32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return static_cast<int32_t>(~crc);
}

Ref<NSDictionary> Object(const std::string& body) {
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithBytes_length(body.data(), body.size()), 0, nullptr));
}

std::string Str(const Ref<NSDictionary>& d, const char* key) {
  auto s = d ? as<NSString>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return s ? s->utf8() : "";
}

Ref<NSDictionary> Dict(const Ref<NSDictionary>& d, const char* key) {
  return d ? as<NSDictionary>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
}

std::string Json(const id& object) {
  auto data = NSJSONSerialization::dataWithJSONObject_options_error(object, 0, nullptr);
  return std::string(static_cast<const char*>(data->bytes()), data->length());
}

// Uploads of one file to one folder, all made before any commits, then
// committed together: one file, and every commit answers it.
TEST(BlockNodeUploads, CommitsOfOneFileSentTogetherMakeOneFile) {
  ServiceFixture s;
  ASSERT_TRUE(s.running());
  ServiceCore& core = s.service();
  core.setSetting(AccountRoutes::kIterationsSetting, "1000");
  const int port = core.port();
  auto reg = Object(SendRaw(port, {"POST",
                                   "/account/v0/register",
                                   {{"email", "ann@example.com"}, {"password", "a long password"}},
                                   "",
                                   {}})
                        .body);
  const std::string token = Str(Dict(reg, "data"), "token");
  ASSERT_FALSE(token.empty());
  const std::string cookies = "user_id=ann@example.com; token=" + token;
  const std::string root = "/vkc/drv/v2/user/ann@example.com/ns/sorvel/file";

  const std::string book = "the bytes of a small side-loaded book";
  const std::string sha1 = Digest(EVP_sha1(), book), md5 = Digest(EVP_md5(), book);
  const std::string infos = Json(NSDictionary::of(
      {{"blox"_ns,
        NSDictionary::of({{"block_infos"_ns,
                           NSArray::of({NSDictionary::of(
                               {{"sha1"_ns, NSString::fromUTF8(sha1)},
                                {"md5"_ns, NSString::fromUTF8(md5)},
                                {"size"_ns, box(static_cast<long long>(book.size()))}})})}})}}));
  auto create = [&] {
    auto a = Object(
        SendRaw(port, {"POST",
                       root,
                       {{"parent_id", ""}, {"name", "book.epub"}, {"sha1", sha1}, {"data", infos}},
                       cookies,
                       {}})
            .body);
    return Dict(a, "data");
  };
  struct Upload {
    std::string id, fileMeta, commitMeta;
  };
  std::vector<Upload> uploads;
  // The first upload sends the block; the others find it held.
  for (int i = 0; i < 12; ++i) {
    auto made = create();
    auto blox = Dict(made, "blox");
    auto metas = blox ? as<NSArray>(blox->objectForKey("block_metas"_ns)) : nullptr;
    ASSERT_TRUE(metas && metas->count() == 1) << i;
    auto meta = as<NSDictionary>(metas->firstObject());
    Upload u{Str(made, "upload_id"), Str(blox, "file_meta"), Str(meta, "commit_meta")};
    if (i == 0) {
      const std::string body = Rc4(book, Str(blox, "secure_key"));
      auto encode = [](const std::string& v) { return FormEncoded({{"v", v}}).substr(2); };
      RawRequest chunk{
          "POST",
          "/blox/upload_block_chunk?chunk_pos=0&body_sum=" + std::to_string(Crc32(body)) +
              "&file_meta=" + encode(u.fileMeta) + "&block_meta=" + encode(Str(meta, "block_meta")),
          {},
          "",
          {},
          body};
      auto sent = Object(SendRaw(port, chunk).body);
      ASSERT_EQ(Str(sent, "stat"), "BLOCK_COMPLETED");
      u.commitMeta = Str(sent, "commit_meta");
    }
    ASSERT_FALSE(u.id.empty() || u.commitMeta.empty()) << i;
    uploads.push_back(u);
  }
  std::vector<RawRequest> commits;
  for (const auto& u : uploads) {
    const std::string data = Json(NSDictionary::of(
        {{"blox"_ns,
          NSDictionary::of({{"file_meta"_ns, NSString::fromUTF8(u.fileMeta)},
                            {"commit_metas"_ns,
                             NSArray::of({NSDictionary::of(
                                 {{"commit_meta"_ns, NSString::fromUTF8(u.commitMeta)}})})}})}}));
    commits.push_back(
        {"POST", root + "/storage", {{"upload_id", u.id}, {"data", data}}, cookies, {}});
  }
  std::string fileID;
  for (const auto& a : SendTogether(port, commits)) {
    auto answer = Object(a.body);
    ASSERT_TRUE(answer) << a.body;
    EXPECT_EQ(as<NSNumber>(answer->objectForKey("code"_ns))->intValue(), 0) << a.body;
    auto info = Dict(Dict(answer, "data"), "info");
    const std::string id = Str(info, "id");
    if (fileID.empty()) fileID = id;
    EXPECT_EQ(id, fileID) << "every commit answers the one file";
  }
  long long files = -1;
  core.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery(
        "SELECT count(*) FROM drv_files WHERE user_id = ? AND name = 'book.epub'"_ns,
        "ann@example.com"_ns);
    if (rs && rs->next()) files = rs->longLongIntForColumnIndex(0);
  });
  EXPECT_EQ(files, 1);
  // And a create after it finds the file.
  EXPECT_TRUE(Dict(create(), "info"));
}

}  // namespace
