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

}  // namespace test_support
