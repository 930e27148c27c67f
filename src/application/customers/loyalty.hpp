#pragma once
// The stamp card: its settings, a customer's stamp balance (the sum of the stamp ledger), the
// stamps an order earns when it completes, a reward taken at the counter and the manual
// correction.
//
// Database failures are core::AppError::Database.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "application/customers/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace customers {

// The settings row; the defaults (off, 9, every item) when it is missing, and every item when
// its category text cannot be read.
LoyaltySettingsDto get_loyalty_settings(db::Connection& conn);

// The sum of the customer's stamp rows; 0 without rows. May be below 0 after a return.
std::int64_t stamp_balance(db::Connection& conn, std::int64_t customer_id);

// Screen "CUSTOMERS"; rewardAfter 2 to 50. The row and its audit row are one write; answers the
// settings read back.
LoyaltySettingsDto set_loyalty_settings(db::Connection& conn, const LoyaltySettingsDto& settings,
                                        const auth::SessionUser& user);

// Screen "CUSTOMERS" and a manager or the owner; |delta| at most 10,000,000 and never below 0
// afterwards. Answers the customer after the change.
CustomerDto adjust_stamps(db::Connection& conn, std::int64_t customer_id, std::int64_t delta,
                          const auth::SessionUser& user);

// One line of an order as the stamp card sees it.
struct StampItem {
    std::optional<std::int64_t> category_id;
    std::int64_t quantity = 0;
};

// One stamp per unit of a qualifying item: every item when no category is listed, else the
// items of a listed category. Throws core::AppError::ArithmeticOverflow.
std::int64_t count_qualifying_items(std::span<const StampItem> items,
                                    std::span<const std::int64_t> category_ids);

// On the order-status change's open transaction, when the order becomes COMPLETED: books the
// order's stamps once per order and answers how many (0 when the card is off, the order has no
// customer, already earned, or nothing qualifies). The row carries `created_at` when given,
// else the current time.
std::int64_t earn_stamps_for_order(db::Connection& conn, std::int64_t order_id,
                                   std::optional<std::int64_t> acting_user,
                                   const std::optional<std::string>& created_at = std::nullopt);

// On the sale's open transaction: spends `stamps` (at least 1) of the customer's balance for a
// reward on the order. Throws core::AppError::Validation "رصيد العميل اتغير، المكافأة مش متاحة
// دلوقتي." when the balance has fallen below them since the cart was priced.
void redeem_reward(db::Connection& conn, std::int64_t customer_id, std::int64_t order_id,
                   std::int64_t stamps, std::int64_t user_id, const std::string& created_at);

// On the sale's open transaction: books the `stamps` (at least 1) the priced cart says the
// sale earns. The cart, not the stored lines, is the measure: a unit taken as the reward earns
// nothing, and the figure is the one the counter showed.
void earn_sale_stamps(db::Connection& conn, std::int64_t customer_id, std::int64_t order_id,
                      std::int64_t stamps, std::int64_t user_id, const std::string& created_at);

}  // namespace customers
