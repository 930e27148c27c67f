/*
 * Serves two reads of customer_balance_ledger, each of which checks the screen permission before
 * it touches the database. The history query joins the order number and the user's name onto one
 * customer's rows and copies them into BalanceEntryDto values. The total leaves the adding and its
 * range check to the shared sums helper. Neither read writes or opens a transaction.
 */
#include "application/balance/history.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "application/auth/permissions.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/sums.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace balance {

namespace {

constexpr std::string_view kScreen = "CUSTOMERS";

// Tests for NULL before reading, so an entry without an order gives an empty optional instead of a
// number.
std::optional<std::int64_t> opt_int64(const db::Statement& st, int col) {
    if (st.is_null(col)) return std::nullopt;
    return db::column_int64(st, col);
}

}  // namespace

std::vector<BalanceEntryDto> balance_history(db::Connection& conn, std::int64_t customer_id,
                                             const auth::SessionUser& user) {
    permissions::require_screen(user, kScreen);
    // LEFT JOIN keeps entries without an order, such as a top-up or an adjustment, which an inner
    // join would drop. Sorting by id also separates a top-up from its bonus, which share one
    // created_at.
    auto st = conn.cached(
        "SELECT l.id, l.delta_cents, l.reason, l.order_id, o.order_number, l.paid_method, "
        "l.paid_cents, l.note, u.full_name, l.created_at FROM customer_balance_ledger l "
        "LEFT JOIN orders o ON o.id = l.order_id LEFT JOIN users u ON u.id = l.created_by "
        "WHERE l.customer_id = ?1 ORDER BY l.id DESC LIMIT 200");
    st.bind(1, customer_id);
    std::vector<BalanceEntryDto> out;
    while (st.step()) {
        // The column numbers follow the SELECT list, so a column added in its middle shifts the
        // ones after it.
        out.push_back(BalanceEntryDto{.id = db::column_int64(st, 0),
                                      .delta_cents = db::column_int64(st, 1),
                                      .reason = db::column_text(st, 2),
                                      .order_id = opt_int64(st, 3),
                                      .order_number = db::column_opt_text(st, 4),
                                      .paid_method = db::column_opt_text(st, 5),
                                      .paid_cents = db::column_int64(st, 6),
                                      .note = db::column_opt_text(st, 7),
                                      .by = db::column_opt_text(st, 8),
                                      .created_at = db::column_text(st, 9)});
    }
    return out;
}

std::int64_t outstanding_total(db::Connection& conn, const auth::SessionUser& user) {
    permissions::require_screen(user, kScreen);
    // The filter "1" is true for every row, so the sum runs over all customers.
    constexpr sums::Rows kLedger{"customer_balance_ledger", "delta_cents", "1"};
    return sums::stored_total(conn, kLedger, "Balance total exceeds i64 bounds");
}

}  // namespace balance
