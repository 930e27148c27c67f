#pragma once
// Customer records keyed by their normalised phone: the read with its computed figures, the
// look-up by phone, the counter's save and the edit, and the link an order makes.
//
// Database failures are core::AppError::Database.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "application/customers/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace customers {

// Runs on the caller's connection, inside the caller's transaction where there is one. Throws
// core::AppError::Validation "العميل ده مش موجود." when no customer has the id.
CustomerDto get_customer(db::Connection& conn, std::int64_t customer_id);

// Nothing when nobody has the phone; an invalid phone throws core::AppError::Validation.
std::optional<CustomerDto> find_by_phone(db::Connection& conn, std::string_view phone);

// Creates the customer or refreshes the one with the phone: a blank name keeps the stored
// one, absent or blank notes keep the stored ones. The row and its audit row are one write.
CustomerDto save_customer(db::Connection& conn, std::string_view phone, std::string_view name,
                          const std::optional<std::string>& notes, const auth::SessionUser& user);

// Replaces name and notes (blank notes clear them); the row and its audit row are one write.
CustomerDto update_customer(db::Connection& conn, std::int64_t customer_id, std::string_view name,
                            const std::optional<std::string>& notes, const auth::SessionUser& user);

// The order creation's link, on its open transaction: the id of the customer with the phone,
// created when missing and given the name while its stored one is empty; nothing for a phone
// without a usable number (placeholders of zeros included). Fails only on the database.
std::optional<std::int64_t> upsert_customer_by_phone(db::Connection& conn, std::string_view phone,
                                                     std::string_view name);

}  // namespace customers
