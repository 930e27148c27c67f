/*
 * Records cash that an owner takes out of the drawer. The input is cleaned and checked first; then
 * one transaction picks the shift, checks the drawer, and writes the movement and its audit entry.
 * An open and a closed shift take different paths: the open one must hold the amount, while the
 * closed one gets its expected cash recomputed. The returned movement is built from the same row
 * that was stored.
 */
#include "application/drawer_supplier/owner_withdrawal.hpp"

#include <string_view>

#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/common/helpers.hpp"
#include "application/drawer_supplier/movement_shift.hpp"
#include "application/drawer_supplier/texts.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "application/shifts/drawer_movements.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace drawer_supplier {

using texts = core::texts::drawer_supplier;

namespace {

constexpr std::string_view kOwnerFallback = "المالك";
constexpr std::size_t kMaxNotes = 300;
constexpr std::size_t kMaxTaker = 100;

// Trimmed, and absent when nothing is left.
std::optional<std::string> present(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto trimmed = helpers::trim_white_space(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// The display name of the first active owner, else the word for "the owner".
std::string default_taker(db::Connection& conn) {
    // The lowest id wins when there are several active owners, so the same name is chosen each
    // time. The username stands in for an empty full name.
    auto st = conn.cached(
        "SELECT full_name, username FROM users WHERE role = 'OWNER' AND is_active = 1 "
        "ORDER BY id LIMIT 1");
    if (!st.step()) return std::string(kOwnerFallback);
    auto full_name = db::column_text(st, 0);
    return full_name.empty() ? db::column_text(st, 1) : full_name;
}

// Dumping throws if the taker's name is not valid UTF-8. This runs before the commit, so the error
// leaves the withdrawal uncommitted.
std::string audit_details(std::int64_t amount_cents, const MovementShift& shift,
                          const std::string& taker) {
    try {
        const nlohmann::json details = {{"amountCents", amount_cents},
                                        {"shiftId", shift.id},
                                        {"shiftStatus", shift.status},
                                        {"takenBy", taker}};
        return details.dump();
    } catch (const nlohmann::json::exception& e) {
        throw core::AppError::from_json(e);
    }
}

shifts::DrawerMovementDto owner_withdrawal_tx(db::Connection& conn, std::int64_t amount_cents,
                                              const std::optional<std::string>& taken_by,
                                              const std::optional<std::string>& notes,
                                              std::optional<std::int64_t> shift_id,
                                              const auth::SessionUser& user) {
    // Opened before the shift is looked up, so the status that decides the path, the drawer check
    // and the writes belong to one transaction. An exception from any step skips the commit at the
    // end.
    db::Transaction tx(conn);
    const auto shift = require_movement_shift(conn, shift_id, user);
    const bool closed = shift.status != shifts::kStatusOpen;
    // A closed shift's drawer has been counted already: the owner took what was there.
    if (!closed) shifts::require_drawer_holds(conn, shift.id, amount_cents);

    // The owner is looked up only when no name was given, and the name found goes into both the
    // reason and the audit details.
    const std::string taker = taken_by ? *taken_by : default_taker(conn);
    // One row serves the insert, the audit entry and the returned movement, so all three carry the
    // same time and reason. The shift id is passed to the reason only for a closed shift, which
    // marks the late booking.
    const shifts::DrawerMovementRow row{
        shift.id,
        shifts::drawer::kOwnerWithdrawal.type,
        amount_cents,
        shifts::owner_withdrawal_reason(
            taker, notes ? std::optional<std::string_view>(*notes) : std::nullopt,
            closed ? std::optional<std::int64_t>(shift.id) : std::nullopt),
        user.user_id,
        time_text::now_utc_sql()};
    const auto id = shifts::insert_drawer_movement(conn, row);
    // Must follow the insert, because the expected cash is computed from what the database holds
    // and would otherwise miss this withdrawal.
    if (closed) refresh_expected_cash(conn, shift.id);
    // Needs the id that the insert returned, so the audit entry can point at the movement.
    shifts::insert_movement_audit(conn, "OWNER_WITHDRAWAL", id, row,
                                  audit_details(amount_cents, shift, taker));
    tx.commit();
    return shifts::movement_dto(id, row);
}

}  // namespace

shifts::DrawerMovementDto record_owner_withdrawal(db::Connection& conn,
                                                  const OwnerWithdrawalDto& input,
                                                  const auth::SessionUser& user) {
    // Zero is refused as well as negative amounts. This and the length checks come before the
    // transaction, so refused input never reaches the database.
    if (input.amount_cents <= 0) throw core::AppError::Validation(texts::kAmountNotPositive);
    const auto notes = present(input.notes);
    const auto taker = present(input.taken_by);
    // Lengths are counted after trimming: notes of 300 characters pass even with spaces around
    // them, and 301 are refused. Text of white space alone has become absent by now and is not
    // measured.
    if ((notes && helpers::char_count(*notes) > kMaxNotes) ||
        (taker && helpers::char_count(*taker) > kMaxTaker)) {
        throw core::AppError::Validation(texts::kTextTooLong);
    }
    return owner_withdrawal_tx(conn, input.amount_cents, taker, notes, input.shift_id, user);
}

}  // namespace drawer_supplier
