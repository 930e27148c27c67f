#pragma once
// The expected cash in a shift's drawer and the sums of the shift's tenders and drawer
// movements it comes from. Every cash outflow of the system is checked against this figure.
//
// Each read runs on the caller's connection, inside the caller's transaction where there is
// one (so it sees that transaction's own movements), and takes no lock. Every sum is checked:
// a total beyond the 64-bit range is core::AppError::ArithmeticOverflow, never a wrapped
// figure. Other database failures are core::AppError::Database with SQLite's text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "application/common/sums.hpp"
#include "application/shifts/drawer_movements.hpp"
#include "application/shifts/records.hpp"

namespace db {
class Connection;
}  // namespace db

namespace shifts {

// A shift's stored amounts, bound with the shift id: for naming the row of the largest term
// when a figure formed from several of its totals leaves 64 bits.
inline constexpr sums::Rows kOpeningFloatRow{"shifts", "opening_cash_cents", "id = ?1"};
inline constexpr sums::Rows kCountedCashRow{"shifts", "closing_cash_actual_cents", "id = ?1"};
inline constexpr sums::Rows kShiftPaymentRows{"payments", "amount_cents", "shift_id = ?1"};
inline constexpr sums::Rows kShiftMovementRows{"cash_drawer_movements", "amount_cents",
                                               "shift_id = ?1"};

// Opening float + cash sales + other pay-ins - cash returns - pay-outs - drops, computed
// afresh from the rows. An unknown shift is core::AppError::Database "Query returned no rows";
// pay-ins below the cash sales are core::AppError::LedgerInvariantViolation. The figure may
// be negative.
ExpectedDrawerCash expected_drawer_cash(db::Connection& conn, std::int64_t shift_id);

// The one drawer shortfall check: core::AppError::InsufficientDrawerCash with the expected cash
// and the amount when the shift's expected cash is below `amount_cents`. Every writer that lowers a
// drawer (cash handed out, or cash it booked taken back) asks it inside its transaction before
// writing. Returns the expected cash.
std::int64_t require_drawer_holds(db::Connection& conn, std::int64_t shift_id,
                                  std::int64_t amount_cents);

// Refuses with core::AppError::ArithmeticOverflow when the shift's expected cash, or any total
// it is made of, is beyond the 64-bit range. insert_drawer_movement asks this of every movement
// it writes, so the refusal rolls the caller's write back and the shift stays closable. It reads
// the shift's running totals (drawer_movement_totals, kept by the schema's triggers), so its
// cost does not grow with the shift; only when one of them is no integer does it add up the
// rows, to name the row to correct as expected_drawer_cash does.
void require_representable_drawer(db::Connection& conn, std::int64_t shift_id);

// Totals of one shift, 0 when no row matches.
std::int64_t sum_payments_by_method(db::Connection& conn, std::int64_t shift_id,
                                    std::string_view method);
std::int64_t sum_card_payments(db::Connection& conn, std::int64_t shift_id);
std::int64_t sum_transfer_payments(db::Connection& conn, std::int64_t shift_id);
std::int64_t sum_movements(db::Connection& conn, std::int64_t shift_id, DrawerMovementType type);
std::int64_t sum_pay_out_expense(db::Connection& conn, std::int64_t shift_id);
std::int64_t sum_cash_drops(db::Connection& conn, std::int64_t shift_id);

// (payment method, cents) pairs, such as a shift's top-ups by method or an order's tenders.
using MethodAmount = std::pair<std::string, std::int64_t>;

// The amounts whose method is exactly "CASH" (case-sensitive, untrimmed), and all the others.
// 0 for an empty list; an overflow is core::AppError::ArithmeticOverflow.
std::int64_t sum_cash_payment_amounts(std::span<const MethodAmount> amounts);
std::int64_t sum_non_cash_payment_amounts(std::span<const MethodAmount> amounts);

}  // namespace shifts
