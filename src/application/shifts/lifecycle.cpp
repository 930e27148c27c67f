/*
 * Opens a shift in two layers: open_shift refuses what it can explain, then open_shift_tx inserts
 * the row in a transaction of its own. The checks run before that transaction begins, so a shift
 * can still be opened between them and the insert; the constraint violation caught there covers
 * that gap. The float suggestion is a separate read of closed shifts.
 */
#include "application/shifts/lifecycle.hpp"

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/shifts/active_shift.hpp"
#include "application/shifts/texts.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace shifts {

std::int64_t open_shift_tx(db::Connection& conn, std::int64_t cashier_id,
                           std::int64_t opening_cash_cents) {
    db::Transaction tx(conn);
    db::run(conn,
            "INSERT INTO shifts (cashier_id, opening_cash_cents, status) VALUES (?1, ?2, 'OPEN')",
            cashier_id, opening_cash_cents);
    const auto id = conn.last_insert_rowid();
    tx.commit();
    return id;
}

ShiftDto open_shift(db::Connection& conn, std::int64_t cashier_id, std::int64_t opening_cash_cents,
                    const auth::SessionUser& user) {
    if (opening_cash_cents < 0) throw core::AppError::NegativeAmount();
    if (cashier_id != user.user_id) {
        throw core::AppError::ShiftOwnershipMismatch(cashier_id, user.user_id);
    }
    // Asked before the device check, so a cashier's own open shift is reported as such and not as
    // another cashier's.
    if (const auto own = find_open_shift_for_cashier(conn, cashier_id)) {
        throw core::AppError::ShiftAlreadyOpen(own->id);
    }
    if (const auto device = get_device_open_shift(conn)) {
        throw core::AppError::Validation(core::texts::shifts::kDeviceShiftOpen,
                                         device->cashier_name, device->id);
    }

    std::int64_t id = 0;
    try {
        id = open_shift_tx(conn, cashier_id, opening_cash_cents);
    } catch (const core::AppError& e) {
        // The unique index on open shifts is the last guard: a shift opened after all.
        if (!db::is_constraint_violation(e)) throw;
        // Looks again because the earlier lookup found nothing; if this cashier still has no open
        // shift, the error carries id 0.
        const auto existing = find_open_shift_for_cashier(conn, cashier_id);
        throw core::AppError::ShiftAlreadyOpen(existing ? existing->id : 0);
    }

    forensic_log::log_event("INFO", "ShiftService", "open_shift", std::nullopt,
                            fmt::format("Cashier {} opened shift ID {} with float {} cents",
                                        cashier_id, id, opening_cash_cents));
    // Read back instead of built from the arguments, since the insert names only three columns and
    // the opening time is not among them.
    auto shift = find_open_shift_for_cashier(conn, cashier_id);
    if (!shift) throw core::AppError::Database(core::texts::shifts::kNoRows);
    return *shift;
}

std::optional<std::int64_t> suggested_float(db::Connection& conn) {
    auto st = conn.cached(
        "SELECT float_kept_cents FROM shifts WHERE status = 'CLOSED' ORDER BY id DESC LIMIT 1");
    // Only the newest closed shift counts: if shift 9 kept NULL and shift 8 kept 5000, the answer
    // is nothing, not 5000.
    if (!st.step() || st.is_null(0)) return std::nullopt;
    return db::column_int64(st, 0);
}

}  // namespace shifts
