#pragma once
// Steps that several auth files share and no other code calls: account rules and writes,
// username checks, the PIN digit test, the random source and the screen key list.
//
// The writes run inside the caller's transaction.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace db {
class Connection;
class Transaction;
}  // namespace db

namespace auth {

struct SessionUser;

// accounts.cpp

// core::AppError::Database "User ID {} not found".
core::AppError user_not_found(std::int64_t user_id);

// Whether an account with the id exists, active or not. Throws core::AppError::Database.
bool account_exists(db::Connection& conn, std::int64_t user_id);

// Ends every open session of the account, the caller's own included when it is his.
// Throws core::AppError::Database.
void revoke_open_sessions(db::Transaction& tx, std::int64_t user_id);

// One audit row about an account: the actor, the entity "user", the account's id as decimal
// text and the details JSON as given. Throws core::AppError::Database.
void insert_account_audit(db::Transaction& tx, std::int64_t actor_id, std::string_view action,
                          std::int64_t account_id, std::string_view details_json);

// users_read.cpp

// Ignoring ASCII letter case. Throws core::AppError::Database.
bool username_exists(db::Connection& conn, std::string_view username);
// Active accounts with role OWNER. Throws core::AppError::Database.
std::int64_t count_active_owners(db::Connection& conn);

// pin.cpp

// Every character is "0" to "9" (an empty text passes).
bool all_ascii_digits(std::string_view text) noexcept;

// token.cpp

// Bytes from the operating system's cryptographic generator; the error is OpenSSL's text.
std::expected<void, std::string> fill_random(std::span<std::uint8_t> out);

}  // namespace auth

namespace permissions {

// screens.cpp

// Every screen key, in the order of the owner's defaults and of the permission matrix.
inline constexpr std::array<std::string_view, 24> kScreenKeys{
    "POS",        "BAR",       "INBOX",     "TABLES",        "RETURNS", "CUSTOMERS",
    "PROMOTIONS", "REPORTS",   "EXPENSES",  "CATALOG",       "USERS",   "HR",
    "INVENTORY",  "STOCKTAKE", "MOVEMENTS", "RAW_MATERIALS", "RECIPES", "SUPPLIERS",
    "PURCHASES",  "STORE",     "PRINTERS",  "APPEARANCE",    "ONLINE",  "BACKUP"};

// Byte-for-byte one of the 24 keys.
bool is_known_screen(std::string_view text);
bool is_owner_only_screen(std::string_view text);

}  // namespace permissions
