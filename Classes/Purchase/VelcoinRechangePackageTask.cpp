#include "Classes/Purchase/Header/VelcoinRechangePackageTask.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/StoreKit/Header/StoreKit.h"

namespace {

Ref<NSString> text(const Ref<NSDictionary>& d, const char* key) {
  auto v = d ? d->objectForKey(NSString::fromUTF8(key)) : nullptr;
  if (auto s = as<NSString>(v)) return s;
  if (auto n = as<NSNumber>(v)) return n->stringValue();
  return nullptr;
}

long long amountOf(const Ref<NSDictionary>& entry) {
  auto tier = entry ? entry->objectForKeyAs<NSDictionary>("iapItem"_ns) : nullptr;
  auto v = tier ? tier->objectForKey("velcoinNum"_ns) : nullptr;
  if (auto n = as<NSNumber>(v)) return n->longLongValue();
  if (auto s = as<NSString>(v)) return s->longLongValue();
  return 0;
}

Ref<RechargeManager> manager() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->rechargeManager() : nullptr;
}

}  // namespace

Ref<VelcoinRechangePackageTask> VelcoinRechangePackageTask::initReceipts(const Ref<NSArray>& receipts) {
  NSObject::init();
  receipts_ = receipts ? receipts : NSArray::array();
  rechargeDic_ = NSMutableDictionary::dictionary();
  totalFeeCharged_ = 0;
  currentReceiptIndex_ = 0;
  return std::static_pointer_cast<VelcoinRechangePackageTask>(self());
}

Ref<NSString> VelcoinRechangePackageTask::encodeAppReceipt(const Ref<NSData>& receipt) {
  if (!receipt) return NSString::string();
  std::string b64 = receipt->base64EncodedStringWithOptions(0)->utf8();
  std::string out;
  out.reserve(b64.size() + b64.size() / 32);
  for (size_t i = 0; i < b64.size(); ++i) {
    if (i && i % 64 == 0) out += "\r\n";
    char c = b64[i];
    out += c == '+' ? '-' : c == '/' ? '_' : c;
  }
  return NSString::fromUTF8(out);
}

void VelcoinRechangePackageTask::changeStateOnMainThread(int32_t state) {
  auto me = std::static_pointer_cast<VelcoinRechangePackageTask>(self());
  dispatch_async(dispatch_get_main_queue(), [me, state] {
    if (auto d = me->delegate_.lock()) d->velcoinRechangePackageTask_stateChange(me, state);
  });
}

void VelcoinRechangePackageTask::rechage() {
  changeStateOnMainThread(2);
  auto me = std::static_pointer_cast<VelcoinRechangePackageTask>(self());
  auto rm = manager();
  if (currentReceiptIndex_ < static_cast<long long>(receipts_->count())) {
    auto entry = as<NSDictionary>(receipts_->objectAtIndex(static_cast<NSUInteger>(currentReceiptIndex_)));
    const long long amount = amountOf(entry);
    auto orderID = text(entry, "rechargeOrderId");
    if (orderID && orderID->length()) {
      auto receipt = rm ? rm->iapReceiptForRechargeOrderId(orderID) : nullptr;
      // Credited elsewhere in the meantime: nothing left to send.
      if (!rm || !receipt) {
        ++currentReceiptIndex_;
        return rechage();
      }
      rm->rechargeWithIOS6Receipt_completion(receipt, [me, rm, amount, orderID](const Ref<NSDictionary>& answer) {
        if (answer) {
          me->totalFeeCharged_ += amount;
          rm->removeIapReceiptByChargeOrderId(orderID);
        }
        ++me->currentReceiptIndex_;
        me->rechage();
      });
      return;
    }
    auto receipt = entry ? entry->objectForKeyAs<NSDictionary>("receipt"_ns) : nullptr;
    auto tx = text(receipt, "original-transaction-id");
    if (!tx) tx = text(receipt, "OriginalTransactionIdentifier");
    if (!transcationIdsForIOS7_) transcationIdsForIOS7_ = NSMutableArray::array();
    if (tx && tx->length()) {
      totalFeeForIOS7_ += amount;
      transcationIdsForIOS7_->addObject(tx);
    }
    ++currentReceiptIndex_;
    return rechage();
  }
  if (transcationIdsForIOS7_ && transcationIdsForIOS7_->count() > 0) {
    auto ids = transcationIdsForIOS7_;
    auto appReceipt = encodeAppReceipt(SKAppStoreReceipt());
    auto done = [me](bool ok) {
      me->transcationIdsForIOS7_ = nullptr;
      if (ok) me->totalFeeCharged_ += me->totalFeeForIOS7_;
      me->rechage();
    };
    if (!rm) return done(false);
    rm->rechargeWithIOS7Receipt_transactionIds_completion(appReceipt, ids, done);
    return;
  }
  changeStateOnMainThread(totalFeeCharged_ != 0 ? 0 : 4);
}
