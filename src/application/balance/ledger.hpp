#pragma once
// The prepaid balance ledger: a customer's balance (the sum of its rows) and every write of
// it: the counter's top-up with its bonus, the owner's cash-out, the manager's correction, and
// the payment and refund that the sale and the return book inside their own transactions.
//
// Amounts are signed 64-bit cents. Database failures are core::AppError::Database.

#include <cstdint>
#include <optional>
#include <string_view>

#include "application/balance/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace balance {

// On the caller's connection or open transaction (its own earlier rows count); 0 without rows.
std::int64_t current_balance(db::Connection& conn, std::int64_t customer_id);

// Throws core::AppError::Validation "العميل ده مش موجود.".
void ensure_customer_exists(db::Connection& conn, std::int64_t customer_id);

// Screen "POS" (the owner always); 1 to 10,000,000 cents by one of "CASH", "WALLET",
// "INSTAPAY", "CREDIT_CARD", "BANK_TRANSFER"; booked on the caller's active shift with the
// bonus of the settings, and a cash top-up pays into the drawer.
TopUpResultDto top_up(db::Connection& conn, std::int64_t customer_id, std::int64_t amount_cents,
                      std::string_view method, const auth::SessionUser& user);

// The owner pays back up to the balance in cash from the active shift's drawer; answers the
// balance afterwards.
std::int64_t cash_out(db::Connection& conn, std::int64_t customer_id, std::int64_t amount_cents,
                      std::string_view note, const auth::SessionUser& user);

// A manager or the owner corrects the balance by up to 10,000,000 cents either way, with a
// reason, never below 0; answers the balance afterwards.
std::int64_t adjust_balance(db::Connection& conn, std::int64_t customer_id,
                            std::int64_t delta_cents, std::string_view note,
                            const auth::SessionUser& user);

// On the sale's open transaction: pays `amount_cents` (at least 1) of the order from the
// balance. Throws core::AppError::Validation when the amount is below 1 or above the balance.
void record_payment(db::Connection& conn, std::int64_t customer_id, std::int64_t order_id,
                    std::optional<std::int64_t> shift_id, std::int64_t amount_cents,
                    std::int64_t user_id);

// On the return's open transaction: credits `amount_cents` (at least 1) of the return to the
// balance. Throws core::AppError::Validation when the amount is below 1, and
// core::AppError::ArithmeticOverflow when the balance would pass the 64-bit range.
void record_refund(db::Connection& conn, std::int64_t customer_id, std::int64_t order_id,
                   std::int64_t return_id, std::optional<std::int64_t> shift_id,
                   std::int64_t amount_cents, std::int64_t user_id);

}  // namespace balance
