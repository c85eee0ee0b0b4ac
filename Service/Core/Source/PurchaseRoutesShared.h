#pragma once

// What the purchase files (records, receipts, wallet) and the currency
// half of the wallet share; not for other areas.

#include <cstddef>
#include <string>

#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/ServiceCore.h"

namespace PurchaseRoutes {

void installPayments(ServiceCore& service);
void installCurrency(ServiceCore& service);

namespace shared {

inline constexpr size_t kMaxIdBytes = 128;

std::string FromBase64(const std::string& text);
Ref<NSDictionary> JsonObject(const std::string& text);
// A field of an answer as text: a string as is, a number written out,
// anything else "".
std::string FieldText(const Ref<NSDictionary>& d, const char* key);
// The book part of an order's answer (whichever way it is paid): the
// catalog record's file, cover, title and author, sold whole.
Ref<NSMutableDictionary> OrderAnswer(const Ref<NSDictionary>& book);
// The buyer ("user:…" or "device:…"), or "" when neither checks.
std::string Account(ServiceCore& s, const LocalHTTPRequest& r);
bool ReceiptSigned(const std::string& publicPEM, const std::string& head,
                   const std::string& signature);

}  // namespace shared
}  // namespace PurchaseRoutes
