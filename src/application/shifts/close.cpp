/*
 * Closes a shift by settling its material counts, expected cash and takings into one summary and
 * writing the result back. The amounts are checked first; then a single transaction checks the
 * shift, records the counts, reads the totals, marks the row closed and adds an audit row. The
 * shift must be proven open before anything is written, and an exception ahead of the commit
 * leaves the whole close undone.
 */
#include "application/shifts/close.hpp"

#include <string>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/balance/topups.hpp"
#include "application/checkout/sale_reads.hpp"
#include "application/common/sums.hpp"
#include "application/shift_counts/counts.hpp"
#include "application/shifts/active_shift.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "application/shifts/texts.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace shifts {

namespace {

// The row must be read inside the close's transaction: two closes of one shift cannot both
// see it open.
ShiftState open_shift_to_close(db::Connection& conn, std::int64_t shift_id,
                               const auth::SessionUser& user) {
    const auto found = find_shift_state(conn, shift_id);
    if (!found) throw core::AppError::NoActiveShiftForCheckout();
    const ShiftState& shift = *found;
    if (!shift.is_open()) throw core::AppError::Database(core::texts::shifts::kShiftClosed);
    // Only the cashier role is tied to its own shift; any other role may close a shift opened by
    // someone else.
    if (shift.cashier_id != user.user_id && user.role == auth::Role::Cashier) {
        throw core::AppError::ShiftOwnershipMismatch(shift.cashier_id, user.user_id);
    }
    return *found;
}

// Computes a - b and throws where the result would leave 64 bits. With a count of zero or more
// only a hugely negative expected figure can do that: 1 minus -9223372036854775807 is one past the
// largest value.
std::int64_t checked_difference(std::int64_t a, std::int64_t b) {
    std::int64_t out;
    if (__builtin_sub_overflow(a, b, &out)) {
        throw core::AppError::ArithmeticOverflow(core::texts::shifts::kVarianceOverflow);
    }
    return out;
}

}  // namespace

ShiftCloseSummaryDto close_shift(db::Connection& conn, std::int64_t shift_id,
                                 std::int64_t actual_cash_cents,
                                 std::optional<std::int64_t> float_kept_cents,
                                 std::span<const shift_counts::MaterialCountInputDto> counts,
                                 const auth::SessionUser& user) {
    if (actual_cash_cents < 0) throw core::AppError::NegativeAmount();
    if (float_kept_cents && *float_kept_cents < 0) throw core::AppError::NegativeAmount();
    // The float is the part of the counted cash that stays behind, so it cannot exceed it: with
    // 50000 counted, 50000 passes and 50001 is refused. An absent float skips both float checks.
    if (float_kept_cents && *float_kept_cents > actual_cash_cents) {
        throw core::AppError::Validation(core::texts::shifts::kFloatAboveCash);
    }
    return close_shift_tx(conn, shift_id, actual_cash_cents, float_kept_cents, counts, user);
}

// Takes the amounts as given: the sign and float checks are made in close_shift, so a direct
// caller has to make them beforehand.
ShiftCloseSummaryDto close_shift_tx(db::Connection& conn, std::int64_t shift_id,
                                    std::int64_t actual_cash_cents,
                                    std::optional<std::int64_t> float_kept_cents,
                                    std::span<const shift_counts::MaterialCountInputDto> counts,
                                    const auth::SessionUser& user) {
    db::Transaction tx(conn);
    // Called for its exceptions alone; the state it returns is not needed. The UPDATE below
    // filters by id and not by status, so this check is what keeps a closed shift from being
    // closed again.
    open_shift_to_close(conn, shift_id, user);

    ShiftCloseSummaryDto s;
    s.shift_id = shift_id;
    s.material_counts = shift_counts::record_material_counts(tx, shift_id, counts, user.user_id);

    // Throws when the pay-ins fall short of the cash sales, which also takes back the material
    // counts recorded just above.
    const auto drawer = expected_drawer_cash(conn, shift_id);
    s.opening_cash_cents = drawer.opening_cash_cents;
    s.cash_sales_cents = drawer.cash_sales_cents;
    s.cash_refunds_cents = drawer.cash_refunds_cents;
    s.cash_pay_ins_cents = drawer.cash_pay_ins_cents;
    s.cash_pay_outs_cents = drawer.cash_pay_outs_cents;
    s.cash_drops_cents = drawer.cash_drops_cents;
    s.expected_cash_cents = drawer.expected_cash_cents;
    s.actual_cash_cents = actual_cash_cents;

    s.card_sales_cents = sum_card_payments(conn, shift_id);
    s.transfer_sales_cents = sum_transfer_payments(conn, shift_id);
    s.wallet_sales_cents = sum_payments_by_method(conn, shift_id, "WALLET");
    s.instapay_sales_cents = sum_payments_by_method(conn, shift_id, "INSTAPAY");
    s.balance_sales_cents = sum_payments_by_method(conn, shift_id, "BALANCE");

    // One read is split two ways, CASH against every other method: top-ups of 2000 CASH, 3000
    // WALLET and 1000 INSTAPAY give 2000 and 4000.
    const auto topups = balance::topups_by_method_for_shift(conn, shift_id);
    s.topup_cash_cents = sum_cash_payment_amounts(topups);
    s.topup_other_cents = sum_non_cash_payment_amounts(topups);
    // The counted cash is bounded at the door: a variance beyond 64 bits comes of the drawer's
    // stored rows, and the largest of them is named.
    s.variance_cents = sums::naming_largest(
        conn, {kOpeningFloatRow, kShiftPaymentRows, kShiftMovementRows}, "Drawer variance overflow",
        [&] { return checked_difference(actual_cash_cents, drawer.expected_cash_cents); },
        shift_id);

    // The expected cash is stored as it stood at the close, the same figure the summary and the
    // audit row carry, so the three agree.
    db::run(conn,
            "UPDATE shifts SET closed_at = ?1, closing_cash_actual_cents = ?2, "
            "expected_cash_cents = ?3, status = 'CLOSED', float_kept_cents = ?4 WHERE id = ?5",
            time_text::now_utc_rfc3339(), actual_cash_cents, drawer.expected_cash_cents,
            float_kept_cents, shift_id);
    // Written in the same transaction as the UPDATE, so a closed shift and its audit row are kept
    // or lost together.
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
            "created_at) VALUES (?1, 'SHIFT_CLOSED', 'shift', ?2, ?3, datetime('now'))",
            user.user_id, std::to_string(shift_id),
            fmt::format(R"({{"actual_cash_cents":{},"expected_cash_cents":{}}})", actual_cash_cents,
                        drawer.expected_cash_cents));
    s.failed_checkouts = checkout::count_failed_checkouts(conn, shift_id);
    tx.commit();

    // Only once the close is durable: a line written before a failed commit would report a
    // close that never happened.
    forensic_log::log_event(
        "INFO", "ShiftService", "close_shift", std::nullopt,
        fmt::format("Closed shift ID {}: expected {} cents, actual {} cents, "
                    "variance {}",
                    shift_id, drawer.expected_cash_cents, actual_cash_cents, s.variance_cents));
    return s;
}

}  // namespace shifts
