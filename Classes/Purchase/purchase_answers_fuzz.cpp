// The bytes as every answer the purchase side reads: the purchased lists,
// an order, a receipt check, the tiers, the balance and a bill check, and
// receipts, as they come and Base64-encoded. Nothing may crash or loop,
// whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Classes/Library/Header/BookManager.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Purchase/Header/RechargeModel.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = NSData::dataWithBytes_length(data, size);
  for (const char* key : {"books", "fictions"}) {
    auto list = BookManager::purchasedListAnswer(body, NSString::fromUTF8(key));
    if (list)
      for (const id& o : *list)
        if (auto d = as<NSDictionary>(o)) d->objectForKey("time"_ns);
  }
  // Order and receipt-check answers, as a store task reads them.
  if (auto answer = StorePurchaseTask::answerOfBody(body)) {
    auto order = StorePurchaseTask::orderOfAnswer(answer);
    for (const auto& text : {order.orderID, order.iapProductID, order.bookURL, order.coverURL, order.title,
                             order.author, order.contentType})
      if (text) text->length();
    StorePurchaseTask::resultOfAnswer(answer);
  }
  // Tiers, balance and bill-check answers, as the recharge manager reads them.
  if (auto answer = RechargeManager::answerOfBody(body)) {
    if (auto tiers = RechargeManager::tiersOfAnswer(answer))
      for (const id& o : *tiers)
        if (auto t = as<NSDictionary>(o)) t->objectForKey("velcoinNum"_ns);
    RechargeManager::billedTransactionsOfAnswer(answer)->count();
    RechargeManager::isCredited(200, answer);
    if (auto model = RechargeModel::modelWithDictionary(answer)) {
      model->allBalance();
      model->masterBalance();
      model->attachBalance();
    }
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
