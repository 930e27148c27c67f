/*
 * Records cash that staff put into or take out of the drawer by hand. Both commands refuse a bad
 * amount or a blank reason before touching the database, then check the shift and end in
 * write_movement, which inserts the movement and its audit row and commits. The pay-in opens its
 * transaction just for the writes, while the drop holds one across its checks, because the balance
 * it reads must still be true when the row goes in. The reason is stored twice: with its prefix in
 * the movement, and without it in the audit details.
 */
#include "application/shifts/manual_movements.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/common/helpers.hpp"
#include "application/shifts/active_shift.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "application/shifts/drawer_movements.hpp"
#include "application/shifts/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace shifts {

namespace {

// The caller's own open shift, or the refusal that names what is wrong with it.
void require_own_open_shift(db::Connection& conn, std::int64_t shift_id,
                            const auth::SessionUser& user) {
    // The order picks the error: a closed shift of another cashier is reported as closed, not as a
    // mismatch of owner.
    const auto shift = find_shift_state(conn, shift_id);
    if (!shift) throw core::AppError::NoActiveShiftForCheckout();
    if (!shift->is_open()) throw core::AppError::Database(core::texts::shifts::kShiftClosed);
    if (shift->cashier_id != user.user_id) {
        throw core::AppError::ShiftOwnershipMismatch(shift->cashier_id, user.user_id);
    }
}

// Details keyed in ascending order, as every audit detail is stored.
std::string audit_details(std::int64_t shift_id, std::int64_t amount_cents,
                          std::string_view reason) {
    // dump() throws on text that is not valid UTF-8, which a typed reason may contain; the catch
    // turns that into the application's own error type.
    try {
        const nlohmann::json details = {
            {"shiftId", shift_id}, {"amountCents", amount_cents}, {"reason", reason}};
        return details.dump();
    } catch (const nlohmann::json::exception& e) {
        throw core::AppError::from_json(e);
    }
}

// Finishes the transaction it is given, so a caller can add nothing to it afterwards. The audit
// details are built before the commit: if that fails, the movement is not committed either.
DrawerMovementDto write_movement(db::Transaction& tx, const DrawerMovementRow& row,
                                 std::string_view action, std::string_view typed_reason) {
    const auto id = insert_drawer_movement(tx.conn(), row);
    insert_movement_audit(tx.conn(), action, id, row,
                          audit_details(row.shift_id, row.amount_cents, typed_reason));
    tx.commit();
    return movement_dto(id, row);
}

DrawerMovementRow manual_row(const DrawerWriter& writer, std::int64_t shift_id,
                             std::int64_t amount_cents, std::string_view reason,
                             const auth::SessionUser& user) {
    // Kind and prefix come from the same writer, so they cannot disagree: kSafeDrop with "night"
    // gives a CashDrop whose reason is "Safe Drop: night". The time is taken once here and serves
    // the movement, its audit row and the answer.
    return DrawerMovementRow{shift_id,     writer.type,
                             amount_cents, reason_text(writer, reason),
                             user.user_id, time_text::now_utc_rfc3339()};
}

DrawerMovementDto pay_in_tx(db::Connection& conn, const DrawerMovementRow& row,
                            std::string_view typed_reason) {
    db::Transaction tx(conn);
    return write_movement(tx, row, "DRAWER_PAY_IN", typed_reason);
}

}  // namespace

DrawerMovementDto record_pay_in(db::Connection& conn, std::int64_t shift_id,
                                std::int64_t amount_cents, std::string_view reason,
                                const auth::SessionUser& user) {
    // Zero is refused too, with the same error as a negative amount.
    if (amount_cents < 1) throw core::AppError::NegativeAmount();
    const auto trimmed = helpers::trim_white_space(reason);
    // Tested after trimming, so a reason of spaces alone counts as empty.
    if (trimmed.empty()) throw core::AppError::Database(core::texts::shifts::kPayInReasonEmpty);
    require_own_open_shift(conn, shift_id, user);
    return pay_in_tx(conn, manual_row(drawer::kManualPayIn, shift_id, amount_cents, trimmed, user),
                     trimmed);
}

DrawerMovementDto record_cash_drop(db::Connection& conn, std::int64_t shift_id,
                                   std::int64_t amount_cents, std::string_view reason,
                                   const auth::SessionUser& user) {
    if (amount_cents < 1) throw core::AppError::NegativeAmount();
    const auto trimmed = helpers::trim_white_space(reason);
    if (trimmed.empty()) throw core::AppError::Database(core::texts::shifts::kCashDropReasonEmpty);

    // The checks and the insert share one transaction, so the cash counted is the cash left.
    db::Transaction tx(conn);
    require_own_open_shift(conn, shift_id, user);
    // Taking exactly what is there is allowed: with 5000 cents expected, a drop of 5000 passes and
    // 5001 is refused.
    require_drawer_holds(conn, shift_id, amount_cents);
    return write_movement(tx, manual_row(drawer::kSafeDrop, shift_id, amount_cents, trimmed, user),
                          "DRAWER_CASH_DROP", trimmed);
}

}  // namespace shifts
