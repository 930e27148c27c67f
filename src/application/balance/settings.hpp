#pragma once
// The top-up bonus: its two store settings, their read and the owner's save, and the rule that
// turns a top-up into its bonus.

#include <cstdint>
#include <string_view>

#include "application/balance/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace balance {

// The stored integer under the key; 0 when the row is missing or its text is no whole number.
// Throws core::AppError::Database (a value not stored as text among its causes).
std::int64_t read_setting_i64(db::Connection& conn, std::string_view key);

// Both settings as stored, not clamped. Checks no caller.
BalanceSettingsDto get_balance_settings(db::Connection& conn);

// Owner only; percent 0 to 50, minimum 0 to 10,000,000 cents. Answers the settings read back.
BalanceSettingsDto set_balance_settings(db::Connection& conn, const BalanceSettingsDto& settings,
                                        const auth::SessionUser& user);

// The bonus of a top-up: amount × percent / 100, rounded down, for amounts of at least the
// minimum (and 1); a stored percent outside 0 to 50 counts as its nearest bound.
std::int64_t bonus_cents(const BalanceSettingsDto& settings, std::int64_t amount_cents);

}  // namespace balance
