// The bytes as every answer the purchase side reads: the purchased lists,
// the balance, and receipts, as they come and Base64-encoded. Nothing may
// crash or loop, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Classes/Library/Header/BookManager.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Purchase/Header/RechargeModel.h"
#include "Platform/Data/Header/NSJSONSerialization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = NSData::dataWithBytes_length(data, size);
  for (const char* key : {"books", "fictions"}) {
    auto list = BookManager::purchasedListAnswer(body, NSString::fromUTF8(key));
    if (list)
      for (const id& o : *list)
        if (auto d = as<NSDictionary>(o)) d->objectForKey("time"_ns);
  }
  if (size <= RechargeManager::kAnswerMaxBytes)
    if (auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr)))
      if (auto model = RechargeModel::modelWithDictionary(answer)) {
        model->allBalance();
        model->masterBalance();
        model->attachBalance();
      }
  // As a receipt: the bytes themselves, and the bytes made Base64.
  std::string text(reinterpret_cast<const char*>(data), size);
  auto asText = NSString::fromUTF8(text);
  auto encoded = body->base64EncodedStringWithOptions(0);
  for (const auto& receipt : {asText, encoded}) {
    if (!receipt) continue;
    RechargeManager::environmentOfReceipt(receipt);
    RechargeManager::transactionOfReceipt(receipt);
  }
  return 0;
}
