/*
 * Lists the shifts a late cash movement may be booked on, decides which shift a movement gets, and
 * brings the shift's stored expected cash up to date afterwards. A recording function first calls
 * require_movement_shift, writes its movement, and calls refresh_expected_cash if the shift was
 * closed. The list is only an offer: the choice is checked again when the movement is booked. The
 * variance in the list comes from the column that the refresh rewrites.
 */
#include "application/drawer_supplier/movement_shift.hpp"

#include <string_view>

#include "application/auth/session_user.hpp"
#include "application/common/sums.hpp"
#include "application/drawer_supplier/texts.hpp"
#include "application/owner_details/report_days.hpp"
#include "application/shifts/active_shift.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace drawer_supplier {

using texts = core::texts::drawer_supplier;

namespace {

constexpr int kClosedShown = 30;

// A closed shift's variance as its row holds it, for naming the row to correct.
constexpr sums::Rows kVariance{"shifts", "closing_cash_actual_cents - expected_cash_cents", ""};

}  // namespace

std::vector<DrawerShiftOptionDto> list_drawer_shift_options(db::Connection& conn,
                                                            const auth::SessionUser& user) {
    if (user.role == auth::Role::Cashier)
        throw core::AppError::AccessDenied(auth::kManagerRequired);
    // The limit sits in the subquery, so it counts closed shifts only and cannot push out an open
    // one, however old. The left join keeps a shift whose cashier row is missing. The CASE gives
    // NULL for an open shift, and the subtraction gives NULL when either figure is missing.
    auto st = conn.cached(
        "SELECT s.id, COALESCE(u.full_name, '—'), s.opened_at, s.closed_at, s.status, "
        "CASE WHEN s.status = 'CLOSED' "
        "THEN s.closing_cash_actual_cents - s.expected_cash_cents END "
        "FROM shifts s LEFT JOIN users u ON u.id = s.cashier_id "
        "WHERE s.status = 'OPEN' OR s.id IN (SELECT id FROM shifts WHERE status = 'CLOSED' "
        "ORDER BY id DESC LIMIT ?1) "
        "ORDER BY s.id DESC");
    st.bind(1, kClosedShown);
    std::vector<DrawerShiftOptionDto> out;
    while (st.step()) {
        const auto id = db::column_int64(st, 0);
        // The variance is counted minus expected: 95000 counted against 100000 expected gives
        // -5000, a shortage. The NULL test must come first so that a missing figure stays absent
        // and does not go to row_value as a number.
        out.push_back({.id = id,
                       .cashier = db::column_text(st, 1),
                       .opened_at = db::column_text(st, 2),
                       .closed_at = db::column_opt_text(st, 3),
                       .status = db::column_text(st, 4),
                       .variance_cents =
                           st.is_null(5)
                               ? std::nullopt
                               : std::optional(sums::row_value(
                                     st, 5, "Shift variance exceeds i64 bounds", kVariance, id))});
    }
    return out;
}

MovementShift require_movement_shift(db::Connection& conn, std::optional<std::int64_t> shift_id,
                                     const auth::SessionUser& user) {
    return require_movement_shift(conn, shift_id, user, texts::kOpenShiftFirst);
}

MovementShift require_movement_shift(db::Connection& conn, std::optional<std::int64_t> shift_id,
                                     const auth::SessionUser& user,
                                     const NoShiftText& no_shift_text) {
    // Both branches fill the same state, so the permission test below applies to a named shift and
    // to the active one alike.
    shifts::ShiftState shift;
    if (shift_id) {
        auto found = shifts::find_shift_state(conn, *shift_id);
        if (!found) throw core::AppError::Validation(texts::kNoSuchShift);
        shift = std::move(*found);
    } else {
        const auto active = shifts::resolve_active_shift(conn, user);
        if (!active) throw core::AppError::Validation(no_shift_text);
        shift = {active->id, active->cashier_id, active->status};
    }
    // Ownership alone is not enough: a cashier who names their own shift after it has closed is
    // refused, while the other roles may book on it.
    const bool own_open = shift.is_open() && shift.cashier_id == user.user_id;
    if (!own_open && user.role == auth::Role::Cashier) {
        throw core::AppError::AccessDenied(auth::kManagerRequired);
    }
    return {shift.id, shift.status};
}

void refresh_expected_cash(db::Connection& conn, std::int64_t shift_id) {
    // The figure is computed anew and not adjusted by the movement's amount, so repeating the call
    // without a new movement stores the same value. If it falls from 100000 to 95000 with 95000
    // counted, the variance in the picker goes from -5000 to 0.
    const auto expected = shifts::expected_drawer_cash(conn, shift_id).expected_cash_cents;
    db::run(conn, "UPDATE shifts SET expected_cash_cents = ?1 WHERE id = ?2", expected, shift_id);
    owner_details::mark_report_days_dirty(conn, owner_details::ReportDays::of_shift(shift_id));
}

}  // namespace drawer_supplier
