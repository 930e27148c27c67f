/*
 * Builds the shift list in two passes over one connection. The first drains a single query into a
 * buffer, keeping any refusal of a stored amount beside its shift; the second derives the closing
 * figures, totals the sales and attaches the drawer movements. The second pass rethrows a kept
 * refusal inside its own guarded step, so both kinds of failure reach `skip` by the same path and
 * a shift is listed either complete or not at all.
 */
#include "application/owner_details/shifts.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "application/common/sums.hpp"
#include "application/owner_details/checked.hpp"
#include "core/app_error.hpp"
#include "core/sqlite_time.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace owner_details {

namespace {

// The stored terms of a shift's record, for naming the row to correct.
constexpr sums::Rows kExpected{"shifts", "expected_cash_cents", ""};
constexpr sums::Rows kActual{"shifts", "closing_cash_actual_cents", ""};
constexpr sums::Rows kFloatKept{"shifts", "float_kept_cents", ""};
// The SQL expression repeats the subtraction done in C++ below, so that an overflow can be traced
// to its row; change both together. The same holds for kHandedOver.
constexpr sums::Rows kVariance{"shifts", "closing_cash_actual_cents - expected_cash_cents", ""};
constexpr sums::Rows kHandedOver{"shifts", "closing_cash_actual_cents - float_kept_cents", ""};
// Uses the same status filter as the order count in the main query, so the count and the sales
// total describe the same orders.
constexpr sums::Rows kSales{"orders", "total_cents",
                            "shift_id = ?1 AND order_status = 'COMPLETED'"};
constexpr sums::Rows kMovement{"cash_drawer_movements", "amount_cents", ""};

// A null column stays empty instead of becoming 0; a present value goes through the checked read,
// which can name the row.
std::optional<std::int64_t> opt_value(const db::Statement& st, int col, const sums::Rows& rows,
                                      std::int64_t id) {
    if (st.is_null(col)) return std::nullopt;
    return sums::row_value(st, col, kOverflow, rows, id);
}

}  // namespace

std::vector<ShiftDetailDto> shifts(db::Connection& conn, const std::string& from_utc,
                                   const std::string& to_utc, std::int32_t utc_offset_seconds,
                                   const sums::Skip& skip) {
    // The three OR branches test one shift row, so a shift both opened and closed in the window
    // appears once. datetime() brings stored times to one text form, which makes the comparisons
    // with the bounds chronological. The closer is taken from the newest SHIFT_CLOSED audit entry,
    // whose entity id is text, hence the cast. The last subquery takes the float of the closed
    // shift with the nearest lower id.
    auto st = conn.cached(
        "SELECT s.id, date(datetime(s.opened_at), ?3), COALESCE(u.full_name, '—'), "
        "strftime('%Y-%m-%dT%H:%M:%SZ', datetime(s.opened_at)), "
        "strftime('%Y-%m-%dT%H:%M:%SZ', datetime(s.closed_at)), s.status, "
        "s.opening_cash_cents, s.expected_cash_cents, s.closing_cash_actual_cents, "
        "(SELECT COUNT(*) FROM orders o WHERE o.shift_id = s.id AND o.order_status = "
        "'COMPLETED'), "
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
    // The offset moves only the reported day, while the window stays in UTC: at 7200 seconds, a
    // shift opened at 23:30 UTC on the 9th is dated the 10th.
    st.bind_all(from_utc, to_utc, time_text::sqlite_offset_modifier(utc_offset_seconds));
    // Each shift's row is read whole first, and what it adds up is read by its own statements
    // afterwards, so that a shift that cannot be totalled stops no other.
    struct Read {
        ShiftDetailDto shift;
        std::optional<std::string> closer;
        // Set when a stored amount was refused during the first pass.
        std::optional<core::AppError> refused;
    };
    std::vector<Read> read;
    while (st.step()) {
        // These references are good for this iteration only, since growing the vector may move its
        // elements.
        auto& r = read.emplace_back();
        auto& s = r.shift;
        s.id = db::column_int64(st, 0);
        s.date = db::column_opt_text(st, 1).value_or("");
        s.opened_by = db::column_text(st, 2);
        s.opened_at = db::column_opt_text(st, 3).value_or("");
        s.closed_at = db::column_opt_text(st, 4);
        s.status = db::column_text(st, 5);
        s.opening_cash_cents = db::column_int64(st, 6);
        s.orders_count = db::column_int64(st, 9);
        r.closer = db::column_opt_text(st, 10);
        // A capturing handler stands in for `skip` here, so the loop goes on to the next row and
        // the caller hears of this shift once, later.
        sums::or_skip([&](std::string_view, const core::AppError& e) { r.refused = e; }, "",
                      [&] {
                          s.expected_cash_cents = opt_value(st, 7, kExpected, s.id);
                          s.actual_cash_cents = opt_value(st, 8, kActual, s.id);
                          s.float_kept_cents = opt_value(st, 11, kFloatKept, s.id);
                          s.previous_float_kept_cents = db::column_opt_int64(st, 12);
                      });
    }
    auto movements = conn.cached(
        "SELECT c.movement_type, c.amount_cents, c.reason, COALESCE(u.full_name, '—'), "
        "strftime('%Y-%m-%dT%H:%M:%SZ', datetime(c.created_at)), c.id FROM "
        "cash_drawer_movements c LEFT JOIN users u ON u.id = c.authorized_by WHERE "
        "c.shift_id = ?1 ORDER BY c.id");
    std::vector<ShiftDetailDto> out;
    for (auto& [s, closer, refused] : read) {
        const bool whole = sums::or_skip(skip, "shift " + std::to_string(s.id), [&] {
            if (refused) throw *refused;
            // With 52000 counted, 52500 expected and 10000 kept, 42000 is handed over and the
            // variance is -500. A missing float counts as 0, but a missing count leaves both
            // results empty.
            if (s.status == "CLOSED") {
                if (s.actual_cash_cents)
                    s.handed_over_cents = sums::of_row(kOverflow, kHandedOver, s.id, [&] {
                        return checked_sub(*s.actual_cash_cents, s.float_kept_cents.value_or(0));
                    });
                // No audit entry at all falls back to the opener; an entry whose user is unknown
                // already arrives as a dash.
                s.closed_by = closer.value_or(s.opened_by);
                if (s.actual_cash_cents && s.expected_cash_cents)
                    s.variance_cents = sums::of_row(kOverflow, kVariance, s.id, [&] {
                        return checked_sub(*s.actual_cash_cents, *s.expected_cash_cents);
                    });
            } else {
                // A shift that is not closed shows no closing time, even if its row holds one.
                s.closed_at.reset();
            }
            s.sales_cents = sums::stored_total(conn, kSales, kOverflow, s.id);
            // The statement is shared by all shifts, and SQLite refuses new bindings until it is
            // reset. A refusal in the previous shift can have left it in the middle of its rows.
            movements.reset();
            movements.bind_all(s.id);
            sums::RowTotal drops(kOverflow, kMovement);
            while (movements.step()) {
                const auto id = db::column_int64(movements, 5);
                DrawerMovementDetailDto m{db::column_text(movements, 0),
                                          sums::row_value(movements, 1, kOverflow, kMovement, id),
                                          db::column_text(movements, 2),
                                          db::column_text(movements, 3),
                                          db::column_opt_text(movements, 4).value_or("")};
                // Every movement is listed, but only cash drops enter this total. The test comes
                // before the move below, which gives up the text of `kind`.
                if (m.kind == "CASH_DROP") drops.add(id, m.amount_cents);
                s.movements.push_back(std::move(m));
            }
            s.cash_drops_cents = drops.value();
        });
        if (whole) out.push_back(std::move(s));
    }
    return out;
}

}  // namespace owner_details
