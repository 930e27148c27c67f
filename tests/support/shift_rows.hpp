#pragma once
// Rows of shifts and of the money booked on them, written straight into the tables the way the
// sale, return and expense features write them, for the tests and benchmarks of what reads
// them back (the expected cash, the close, the reports).

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/persistence/sqlite.hpp"

namespace test_support {

struct ShiftRow {
    std::int64_t cashier_id = 0;
    std::int64_t opening_cash_cents = 0;
    std::string status = "OPEN";
    std::string opened_at = "2026-03-01 08:00:00";
    std::string closed_at{};  // empty: null
};

// Returns the shift id.
std::int64_t insert_shift(db::Connection& conn, const ShiftRow& row);

// One completed counter sale: the order, its one tender and, for a cash tender, the drawer's
// "Sale #…" pay-in. Returns the order id.
std::int64_t insert_sale(db::Connection& conn, std::int64_t shift_id, std::int64_t cashier_id,
                         std::string_view method, std::int64_t amount_cents);

// A tender alone, without its drawer pay-in, for ledgers that disagree.
void insert_payment(db::Connection& conn, std::int64_t order_id, std::int64_t shift_id,
                    std::string_view method, std::int64_t amount_cents);

// A drawer movement of the stored kind ("PAY_IN", "CASH_DROP" …).
void insert_movement(db::Connection& conn, std::int64_t shift_id, std::int64_t user_id,
                     std::string_view kind, std::int64_t amount_cents,
                     std::string_view reason = "test");

// One line of an order as the sale writes it: `quantity` units of the product for
// `line_total_cents`, with its modifier summary (empty: none). Returns the line's id.
std::int64_t insert_sale_line(db::Connection& conn, std::int64_t order_id, std::int64_t product_id,
                              std::int64_t quantity, std::int64_t line_total_cents,
                              std::string_view summary = "");

// A prepaid-balance top-up of a new customer taken on the shift; a cash one also puts its
// "شحن رصيد عميل #…" pay-in into the drawer, as the top-up does.
void insert_topup(db::Connection& conn, std::int64_t shift_id, std::int64_t user_id,
                  std::string_view method, std::int64_t paid_cents);

// The audit row a failed sale attempt leaves against the shift.
void insert_failed_checkout(db::Connection& conn, std::int64_t shift_id, std::int64_t user_id);

}  // namespace test_support
