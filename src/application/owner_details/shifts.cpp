#include "application/owner_details/shifts.hpp"

#include <utility>

#include "application/owner_details/checked.hpp"
#include "core/sqlite_time.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace owner_details {

std::vector<ShiftDetailDto> shifts(db::Connection& conn, const std::string& from_utc,
                                   const std::string& to_utc, std::int32_t utc_offset_seconds) {
    std::vector<ShiftDetailDto> out;
    {
        auto st = conn.cached(
            "SELECT s.id, date(datetime(s.opened_at), ?3), COALESCE(u.full_name, '—'), "
            "strftime('%Y-%m-%dT%H:%M:%SZ', datetime(s.opened_at)), "
            "strftime('%Y-%m-%dT%H:%M:%SZ', datetime(s.closed_at)), s.status, "
            "s.opening_cash_cents, s.expected_cash_cents, s.closing_cash_actual_cents, "
            "(SELECT COUNT(*) FROM orders o WHERE o.shift_id = s.id AND o.order_status = "
            "'COMPLETED'), "
            "(SELECT COALESCE(SUM(o.total_cents), 0) FROM orders o WHERE o.shift_id = s.id AND "
            "o.order_status = 'COMPLETED'), "
            "(SELECT COALESCE(u2.full_name, '—') FROM audit_logs a LEFT JOIN users u2 ON u2.id = "
            "a.user_id WHERE a.action = 'SHIFT_CLOSED' AND a.entity = 'shift' AND a.entity_id = "
            "CAST(s.id AS TEXT) ORDER BY a.id DESC LIMIT 1), "
            "s.float_kept_cents, "
            "(SELECT p.float_kept_cents FROM shifts p WHERE p.id < s.id AND p.status = 'CLOSED' "
            "ORDER BY p.id DESC LIMIT 1) "
            "FROM shifts s LEFT JOIN users u ON u.id = s.cashier_id WHERE "
            "(datetime(s.opened_at) >= ?1 AND datetime(s.opened_at) < ?2) OR (s.closed_at IS NOT "
            "NULL AND datetime(s.closed_at) >= ?1 AND datetime(s.closed_at) < ?2) OR s.status = "
            "'OPEN' ORDER BY s.id");
        st.bind_all(from_utc, to_utc, time_text::sqlite_offset_modifier(utc_offset_seconds));
        while (st.step()) {
            ShiftDetailDto s;
            s.id = db::column_int64(st, 0);
            s.date = db::column_opt_text(st, 1).value_or("");
            s.opened_by = db::column_text(st, 2);
            s.opened_at = db::column_opt_text(st, 3).value_or("");
            s.closed_at = db::column_opt_text(st, 4);
            s.status = db::column_text(st, 5);
            s.opening_cash_cents = db::column_int64(st, 6);
            s.expected_cash_cents = db::column_opt_int64(st, 7);
            s.actual_cash_cents = db::column_opt_int64(st, 8);
            s.orders_count = db::column_int64(st, 9);
            s.sales_cents = db::column_int64(st, 10);
            const auto closer = db::column_opt_text(st, 11);
            s.float_kept_cents = db::column_opt_int64(st, 12);
            s.previous_float_kept_cents = db::column_opt_int64(st, 13);
            if (s.status == "CLOSED") {
                if (s.actual_cash_cents)
                    s.handed_over_cents =
                        checked_sub(*s.actual_cash_cents, s.float_kept_cents.value_or(0));
                s.closed_by = closer.value_or(s.opened_by);
                if (s.actual_cash_cents && s.expected_cash_cents)
                    s.variance_cents = checked_sub(*s.actual_cash_cents, *s.expected_cash_cents);
            } else {
                s.closed_at.reset();
            }
            out.push_back(std::move(s));
        }
    }
    auto movements = conn.cached(
        "SELECT c.movement_type, c.amount_cents, c.reason, COALESCE(u.full_name, '—'), "
        "strftime('%Y-%m-%dT%H:%M:%SZ', datetime(c.created_at)) FROM cash_drawer_movements c "
        "LEFT JOIN users u ON u.id = c.authorized_by WHERE c.shift_id = ?1 ORDER BY c.id");
    for (auto& s : out) {
        movements.reset();
        movements.bind_all(s.id);
        while (movements.step()) {
            DrawerMovementDetailDto m{db::column_text(movements, 0), db::column_int64(movements, 1),
                                      db::column_text(movements, 2), db::column_text(movements, 3),
                                      db::column_opt_text(movements, 4).value_or("")};
            if (m.kind == "CASH_DROP")
                s.cash_drops_cents = checked_add(s.cash_drops_cents, m.amount_cents);
            s.movements.push_back(std::move(m));
        }
    }
    return out;
}

}  // namespace owner_details
