#pragma once

// The wallet's table, for the areas that spend from it or list its top-ups
// (CurrencyRoutes). Each call runs on the caller's connection, so inside the
// caller's transaction when it holds one.

#include <string>
#include <vector>

#include "Service/Core/Header/PurchaseRoutes.h"

namespace PurchaseRoutes::wallet {

// The permanent balance in hundredths (0 for a buyer with no wallet yet).
long long storedBalance(const Ref<SQLiteDatabase>& db, const std::string& account, int environment);
// Adds to the permanent balance, making the wallet when there is none.
bool addToBalance(const Ref<SQLiteDatabase>& db, const std::string& account, int environment,
                  long long hundredths);
// Takes from the permanent balance; the caller checks that it covers it.
bool takeFromBalance(const Ref<SQLiteDatabase>& db, const std::string& account, int environment,
                     long long hundredths);
// The products of the account's top-ups, oldest first.
std::vector<std::string> topUpProducts(const Ref<SQLiteDatabase>& db, const std::string& account);

}  // namespace PurchaseRoutes::wallet
