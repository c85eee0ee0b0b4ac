// The bytes as the cloud file service's create and download answers (read
// into the host's result lists, every item asked for), as a block node's
// reply, and as the saved upload list. Nothing may crash or read past what
// it was given.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Classes/Cloud/CloudQueueSupport.h"
#include "Classes/Cloud/Header/BloxWrapper.h"
#include "Classes/Cloud/Header/LibBlox.h"
#include "Platform/Data/Header/NSJSONSerialization.h"

namespace {

void readAll(BloxMaster::IStringList* list) {
  for (uint32_t i = 0; i < list->GetCount(); ++i) (void)std::string(list->GetAt(i));
  list->Release();
}

void readAll(BloxMaster::IBlockMetaList* list) {
  for (uint32_t i = 0; i < list->GetCount(); ++i) {
    (void)std::string(list->GetBlockMeta(i));
    (void)list->IsExisted(i);
    (void)std::string(list->GetCommitMeta(i));
  }
  list->Release();
}

void readAll(BloxMaster::IBlockDownloadInfoList* list) {
  for (uint32_t i = 0; i < list->GetCount(); ++i) {
    (void)std::string(list->GetSHA1(i));
    (void)list->GetSize(i);
    for (uint32_t u = 0; u < list->GetURLCount(i); ++u) (void)std::string(list->GetURL(i, u));
  }
  list->Release();
}

Ref<NSArray> arrayAt(const Ref<NSDictionary>& d, const char* key) {
  return d ? as<NSArray>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = NSData::dataWithBytes_length(data, size);
  id json = NSJSONSerialization::JSONObjectWithData_options_error(bytes, 0, nullptr);
  auto answer = as<NSDictionary>(json);
  auto blox = answer ? as<NSDictionary>(answer->objectForKey("blox"_ns)) : nullptr;
  readAll(new QVBloxStringList(arrayAt(blox, "node_urls")));
  readAll(new QVBloxBlockMetaList(arrayAt(blox, "block_metas")));
  readAll(new QVBloxBlockDownloadInfoList(arrayAt(blox, "blocks")));
  // The same lists at the top, as a bare array.
  readAll(new QVBloxStringList(as<NSArray>(json)));
  readAll(new QVBloxBlockMetaList(as<NSArray>(json)));
  readAll(new QVBloxBlockDownloadInfoList(as<NSArray>(json)));

  std::string commitMeta;
  BloxDetail::ParseBlockReply(std::string(reinterpret_cast<const char*>(data), size), commitMeta);

  if (auto list = cloud_queue::ParseUploadList(bytes))
    for (const auto& [bookID, status] : *list) (void)bookID->length(), (void)status;
  return 0;
}
