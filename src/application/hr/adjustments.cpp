/*
 * Stores payroll adjustments per employee and month and totals them by kind. Each entry point for
 * the screen checks HR access first, and both changes refuse a month that is already paid before
 * they open a transaction for the row and its audit entry. A cancelled adjustment keeps its row
 * with a stamp in cancelled_at, which the list reports and the sum leaves out. Month keys are
 * normalised on the way in, because rows are matched by comparing the key as text.
 */
#include "application/hr/adjustments.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/common/helpers.hpp"
#include "application/common/sums.hpp"
#include "application/hr/rules.hpp"
#include "application/hr/texts.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace hr {

std::vector<AdjustmentDto> list_adjustments(db::Connection& conn, const auth::SessionUser& user,
                                            std::string_view period) {
    require_hr(user);
    auto st = conn.cached(
        "SELECT a.id, a.user_id, u.full_name, a.kind, a.amount_cents, a.period, a.note, "
        "a.created_at, a.cancelled_at IS NOT NULL FROM payroll_adjustments a "
        "JOIN users u ON u.id = a.user_id WHERE a.period = ?1 "
        "ORDER BY a.created_at DESC, a.id DESC");
    // A key that names no month would list nothing, as if the month had no adjustments.
    st.bind_all(parse_period(period, 0).key);
    std::vector<AdjustmentDto> out;
    while (st.step()) {
        // Filled by position, so the select's columns and AdjustmentDto's members must keep the
        // same order. The last column is SQLite's 0 or 1 for "has a cancellation time".
        out.push_back(AdjustmentDto{
            db::column_int64(st, 0), db::column_int64(st, 1), db::column_text(st, 2),
            db::column_text(st, 3), db::column_int64(st, 4), db::column_text(st, 5),
            db::column_text(st, 6), db::column_text(st, 7), db::column_int64(st, 8) != 0});
    }
    return out;
}

std::int64_t add_adjustment(db::Connection& conn, const auth::SessionUser& user,
                            const CreateAdjustmentDto& input, long offset_seconds) {
    require_hr(user);
    if (input.kind != "BONUS" && input.kind != "DEDUCTION" && input.kind != "ADVANCE") {
        throw core::AppError::Validation(core::texts::hr::kBadAdjustmentKind);
    }
    // Amounts are positive for every kind: a deduction of 50.00 is stored as 5000, and its kind
    // alone says that it lowers the pay.
    if (input.amount_cents <= 0)
        throw core::AppError::Validation(core::texts::hr::kAmountNotPositive);
    // Trimmed before the test, so a note of nothing but spaces is refused, and the trimmed text is
    // what gets stored.
    const std::string note{helpers::trim_white_space(input.note)};
    if (note.empty()) throw core::AppError::Validation(core::texts::hr::kNoteRequired);
    // The parsed key is stored, not the text as typed, so that the list and the sums find the row
    // by equality.
    const auto period = parse_period(input.period, offset_seconds).key;
    ensure_period_not_paid(conn, input.user_id, period);

    // The adjustment and its audit entry commit together, so neither is kept without the other.
    db::Transaction tx(conn);
    db::run(conn,
            "INSERT INTO payroll_adjustments (user_id, kind, amount_cents, period, note, "
            "created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            input.user_id, input.kind, input.amount_cents, period, note, user.user_id);
    // Read before insert_audit, because a further insert on this connection would replace the
    // value.
    const auto id = conn.last_insert_rowid();
    insert_audit(conn, user, "HR_ADJUSTMENT_ADDED", "payroll_adjustments", std::to_string(id),
                 {{"amountCents", input.amount_cents},
                  {"kind", input.kind},
                  {"period", period},
                  {"userId", input.user_id}});
    tx.commit();
    return id;
}

void cancel_adjustment(db::Connection& conn, const auth::SessionUser& user, std::int64_t id) {
    require_hr(user);
    auto st = conn.cached(
        "SELECT user_id, period, cancelled_at IS NOT NULL FROM payroll_adjustments WHERE id = ?1");
    st.bind_all(id);
    if (!st.step()) throw core::AppError::Validation(core::texts::hr::kAdjustmentNotFound);
    const auto employee = db::column_int64(st, 0);
    const auto period = db::column_text(st, 1);
    const bool cancelled = db::column_int64(st, 2) != 0;
    // Ends the read before the transaction starts; the three values it gave have been taken out
    // above.
    st.reset();
    if (cancelled) throw core::AppError::Validation(core::texts::hr::kAdjustmentCancelled);
    ensure_period_not_paid(conn, employee, period);

    db::Transaction tx(conn);
    // The NULL condition keeps an existing cancellation's time and user from being overwritten.
    db::run(conn,
            "UPDATE payroll_adjustments SET cancelled_at = datetime('now'), cancelled_by = ?1 "
            "WHERE id = ?2 AND cancelled_at IS NULL",
            user.user_id, id);
    insert_audit(conn, user, "HR_ADJUSTMENT_CANCELLED", "payroll_adjustments", std::to_string(id),
                 {{"period", period}, {"userId", employee}});
    tx.commit();
}

// The total is a positive number for every kind, so the caller decides whether to add or subtract
// it. Bonuses of 1000 and 2500 with a cancelled one of 400 give 3500.
std::int64_t sum_adjustments(db::Connection& conn, std::int64_t user_id, std::string_view period,
                             std::string_view kind) {
    constexpr sums::Rows kAdjustments{
        "payroll_adjustments", "amount_cents",
        "user_id = ?1 AND period = ?2 AND kind = ?3 AND cancelled_at IS NULL"};
    // The arguments fill ?1 to ?3 of the condition in this order. The period is put in its
    // canonical spelling first, since another spelling of the same month would match no row and
    // give 0.
    return sums::stored_total(conn, kAdjustments, "Payroll adjustments total exceeds i64 bounds",
                              user_id, canonical_period(period), kind);
}

}  // namespace hr
