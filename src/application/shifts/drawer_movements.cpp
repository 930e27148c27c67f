/*
 * Writes a drawer movement and its audit row, and builds the texts and the answer that go with
 * them. Neither insert opens a transaction, so both stand or fall with the one the caller holds.
 * The id from insert_drawer_movement ties the steps together: the audit row and the answer are
 * built from it and the same DrawerMovementRow, so they agree on user and time.
 */
#include "application/shifts/drawer_movements.hpp"

#include <string>

#include "application/shifts/drawer_cash.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace shifts {

std::string_view movement_type_text(DrawerMovementType type) {
    // There is no default label, so a compiler that checks enum switches can flag a new kind
    // without a text. The return after the switch serves only values outside the four enumerators.
    switch (type) {
        case DrawerMovementType::PayIn: return "PAY_IN";
        case DrawerMovementType::PayOutExpense: return "PAY_OUT_EXPENSE";
        case DrawerMovementType::CashReturn: return "CASH_RETURN";
        case DrawerMovementType::CashDrop: return "CASH_DROP";
    }
    return "PAY_IN";
}

std::string owner_withdrawal_reason(std::string_view taker, std::optional<std::string_view> notes,
                                    std::optional<std::int64_t> closed_shift_id) {
    std::string reason = reason_text(drawer::kOwnerWithdrawal, taker);
    // Presence decides, not content: an empty but present note still adds the dash.
    if (notes) reason += fmt::format(" — {}", *notes);
    if (closed_shift_id) reason += fmt::format(" (اتسجل بعد تقفيل الوردية #{})", *closed_shift_id);
    return reason;
}

std::int64_t insert_drawer_movement(db::Connection& conn, const DrawerMovementRow& row) {
    db::run(conn,
            "INSERT INTO cash_drawer_movements "
            "(shift_id, movement_type, amount_cents, reason, authorized_by, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            row.shift_id, movement_type_text(row.type), row.amount_cents, row.reason,
            row.authorized_by, row.created_at);
    // Taken right after the insert, because a later insert on this connection would replace the
    // value.
    const auto id = conn.last_insert_rowid();
    // Checked with the row in place: a drawer whose figure no longer fits could never be
    // closed, dropped from or withdrawn from again.
    require_representable_drawer(conn, row.shift_id);
    return id;
}

DrawerMovementDto movement_dto(std::int64_t id, const DrawerMovementRow& row) {
    // Filled by position, so the order must follow the fields of DrawerMovementDto; two swapped
    // integers would still compile.
    return DrawerMovementDto{id,
                             row.shift_id,
                             std::string(movement_type_text(row.type)),
                             row.amount_cents,
                             row.reason,
                             row.authorized_by,
                             row.created_at};
}

void insert_movement_audit(db::Connection& conn, std::string_view action, std::int64_t movement_id,
                           const DrawerMovementRow& row, std::string_view details) {
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, created_at) "
            "VALUES (?1, ?2, 'cash_drawer_movement', ?3, ?4, ?5)",
            row.authorized_by, action, std::to_string(movement_id), details, row.created_at);
}

}  // namespace shifts
