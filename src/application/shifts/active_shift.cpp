/*
 * Finds the open shift that a user's money work belongs to, and reads a shift's owner and status
 * by id. The choice runs in two steps: the user's own open shift wins, and failing that, anyone
 * but a cashier is given the open shift of whoever holds the device's drawer. A search without a
 * matching row answers an empty optional, so callers must test the result before using it.
 */
#include "application/shifts/active_shift.hpp"

#include <string>

#include "application/auth/session_user.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace shifts {

namespace {

// Shown for a shift whose cashier row is gone.
constexpr std::string_view kNoCashierName = "—";

}  // namespace

// Should one cashier have several open rows, the highest id wins: of open shifts 4 and 9, 9 is
// answered.
std::optional<ShiftDto> find_open_shift_for_cashier(db::Connection& conn, std::int64_t cashier_id) {
    auto st = conn.cached(
        "SELECT id, cashier_id, opened_at, closed_at, opening_cash_cents, "
        "closing_cash_actual_cents, expected_cash_cents, status FROM shifts "
        "WHERE cashier_id = ?1 AND status = 'OPEN' ORDER BY id DESC LIMIT 1");
    st.bind_all(cashier_id);
    if (!st.step()) return std::nullopt;
    ShiftDto shift;
    shift.id = db::column_int64(st, 0);
    shift.cashier_id = db::column_int64(st, 1);
    shift.opened_at = db::column_text(st, 2);
    shift.closed_at = db::column_opt_text(st, 3);
    shift.opening_cash_cents = db::column_int64(st, 4);
    // Both closing figures stay unset while their column is NULL, so a missing count cannot be
    // mistaken for a count of zero.
    if (!st.is_null(5)) shift.closing_cash_actual_cents = db::column_int64(st, 5);
    if (!st.is_null(6)) shift.expected_cash_cents = db::column_int64(st, 6);
    shift.status = db::column_text(st, 7);
    return shift;
}

std::optional<DeviceShiftDto> get_device_open_shift(db::Connection& conn) {
    auto st = conn.cached(
        "SELECT s.id, s.cashier_id, u.full_name, u.username, s.opened_at, s.opening_cash_cents "
        "FROM shifts s LEFT JOIN users u ON u.id = s.cashier_id "
        "WHERE s.status = 'OPEN' ORDER BY s.id ASC LIMIT 1");
    if (!st.step()) return std::nullopt;
    DeviceShiftDto shift;
    shift.id = db::column_int64(st, 0);
    shift.cashier_id = db::column_int64(st, 1);
    const auto full_name = db::column_opt_text(st, 2);
    const auto username = db::column_opt_text(st, 3);
    // An empty full name counts as missing and falls through to the user name; both are NULL when
    // the join finds no user.
    if (full_name && !full_name->empty()) {
        shift.cashier_name = *full_name;
    } else if (username) {
        shift.cashier_name = *username;
    } else {
        shift.cashier_name = std::string(kNoCashierName);
    }
    shift.opened_at = db::column_text(st, 4);
    shift.opening_cash_cents = db::column_int64(st, 5);
    return shift;
}

std::optional<ShiftDto> resolve_active_shift(db::Connection& conn, const auth::SessionUser& user) {
    if (auto own = find_open_shift_for_cashier(conn, user.user_id)) return own;
    if (user.role == auth::Role::Cashier) return std::nullopt;
    const auto device = get_device_open_shift(conn);
    if (!device) return std::nullopt;
    // The device read selects no closing columns, so the full record is fetched through the
    // cashier it names.
    return find_open_shift_for_cashier(conn, device->cashier_id);
}

std::optional<ShiftState> find_shift_state(db::Connection& conn, std::int64_t shift_id) {
    auto st = conn.cached("SELECT id, cashier_id, status FROM shifts WHERE id = ?1");
    st.bind_all(shift_id);
    if (!st.step()) return std::nullopt;
    return ShiftState{db::column_int64(st, 0), db::column_int64(st, 1), db::column_text(st, 2)};
}

}  // namespace shifts
