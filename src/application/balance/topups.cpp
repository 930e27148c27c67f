/*
 * Totals one shift's top-ups by payment method with a single grouped query over the balance
 * ledger. It adds up paid_cents, not delta_cents, and takes only TOPUP rows.
 */
#include "application/balance/topups.hpp"

#include <fmt/format.h>

#include "application/common/sums.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace balance {

std::vector<std::pair<std::string, std::int64_t>> topups_by_method_for_shift(
    db::Connection& conn, std::int64_t shift_id) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    // Repeats the condition of the query below; the two must be kept the same.
    constexpr sums::Rows kTopups{"customer_balance_ledger", "paid_cents",
                                 "shift_id = ?1 AND reason = 'TOPUP'"};
    // The lambda fills the result by reference. The trailing shift_id is for the filter in
    // kTopups; the inner query binds its own.
    sums::naming_rows(
        conn, {kTopups}, fmt::format("top-up total of shift {}", shift_id),
        [&] {
            auto st = conn.cached(
                "SELECT paid_method, SUM(paid_cents) FROM customer_balance_ledger "
                "WHERE shift_id = ?1 AND reason = 'TOPUP' GROUP BY paid_method ORDER BY 2 DESC");
            st.bind_all(shift_id);
            while (st.step()) out.emplace_back(db::column_text(st, 0), sums::total(st, 1));
        },
        shift_id);
    return out;
}

}  // namespace balance
