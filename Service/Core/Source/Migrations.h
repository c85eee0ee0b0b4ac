// The store's schema: every built-in migration by number and name, in the
// order they run. A data folder's user_version is the number of the last
// one done, so a number never changes: a new migration is added at the end.
// The service refuses to start when the areas register them in another
// order (an install moved, a migration moved or renamed), rather than run
// one folder's step N as another's.
#pragma once

#include <cstddef>

namespace schema {

struct Step {
  int number;
  const char* name;
};

inline constexpr Step kMigrations[] = {
    {1, "account_users"},     {2, "passport_profiles"},
    {3, "startimage_answer"}, {4, "report_bugs"},
    {5, "sync_progress"},     {6, "push_calls"},
    {7, "comment_scores"},    {8, "store_search_words"},
    {9, "store_records"},     {10, "purchase_orders"},
    {11, "purchase_wallets"}, {12, "purchase_items"},
    {13, "purchase_files"},   {14, "cloud_shelf"},
    {15, "drv_files"},        {16, "currency_bills"},
    {17, "currency_assets"},  {18, "discover_counts"},
    {19, "blox_secret"},      {20, "fonts"},
    {21, "readstat_users"},   {22, "user_cards"},
    {23, "store_tabs"},       {24, "drv_files_space"},
    {25, "social_feeds"},     {26, "message_box"},
};

// The numbers run 1, 2, 3... down the list: a line moved within it, with
// its number, does not build.
constexpr bool NumberedInOrder() {
  int expected = 1;
  for (const auto& step : kMigrations)
    if (step.number != expected++) return false;
  return true;
}
static_assert(NumberedInOrder(), "schema::kMigrations must be numbered 1, 2, 3... in order");

inline constexpr size_t kCount = sizeof kMigrations / sizeof kMigrations[0];

}  // namespace schema
