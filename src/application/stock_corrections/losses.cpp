/*
 * Lists recent waste and stocktake movements for the owner and turns chosen ones into adjustments.
 * Both paths select rows by movement type, so changing the type is what takes a row off the list
 * and makes a repeated request skip it. mark_entry_correction settles the caller, the ids and the
 * reason, then hands over to reclassify_losses_tx. That function updates the rows, marks their
 * report days dirty and writes one audit row for the whole batch, all in a single transaction.
 */
#include "application/stock_corrections/losses.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/owner_details/report_days.hpp"
#include "application/recipes/material_ledger.hpp"
#include "application/stock_corrections/texts.hpp"
#include "core/app_error.hpp"
#include "core/sqlite_time.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace stock_corrections {

namespace {

constexpr std::int64_t kMaxDays = 365;
constexpr std::size_t kMaxIds = 500;
constexpr std::string_view kDefaultReason = "تصحيح خطأ إدخال";

// The window is compared through datetime(), which reads both stored time forms. The plain
// text bound a day earlier lets the (movement_type, created_at) index narrow the rows first:
// every time of a day sorts after that day's bare date, whichever form it is stored in.
constexpr std::string_view kRecent =
    "SELECT m.id, COALESCE(date(datetime(m.created_at), ?2), ''), "
    "COALESCE(strftime('%Y-%m-%dT%H:%M:%SZ', m.created_at), m.created_at), "
    "r.name, r.base_unit, m.raw_material_id, m.quantity_delta_milli, m.total_cost_cents, "
    "m.movement_type, m.notes, u.full_name "
    "FROM raw_material_movements m "
    "LEFT JOIN raw_materials r ON r.id = m.raw_material_id "
    "LEFT JOIN users u ON u.id = m.user_id "
    "WHERE m.movement_type IN ('STOCKTAKE', 'WASTE') "
    "AND m.created_at >= date('now', ?1, '-1 day') "
    "AND datetime(m.created_at) >= datetime('now', ?1) "
    "ORDER BY m.id DESC LIMIT 500";

// Repeats the type filter, so an id that is unknown or already reclassified yields no row. The
// offset is applied before the date is cut: a movement at 23:30 UTC with an offset of two hours
// belongs to the next local day.
constexpr std::string_view kLossRow =
    "SELECT date(datetime(created_at), ?2), notes FROM raw_material_movements "
    "WHERE id = ?1 AND movement_type IN ('STOCKTAKE', 'WASTE')";

std::string day_modifier(long utc_offset_seconds) {
    return time_text::sqlite_offset_modifier(utc_offset_seconds);
}

// The magnitude of a stored cost, refused rather than wrapped at the one value without one.
std::int64_t magnitude(std::int64_t cents) {
    if (cents == std::numeric_limits<std::int64_t>::min())
        throw core::AppError::ArithmeticOverflow(core::texts::stock_corrections::kResultOverflow);
    return cents < 0 ? -cents : cents;
}

}  // namespace

std::vector<StockLossDto> recent_stock_losses(db::Connection& conn, std::int64_t days,
                                              long utc_offset_seconds,
                                              const auth::SessionUser& caller) {
    auth::require_owner(caller);
    // The lower bound also keeps the modifier well formed: a negative count would give "--5 days",
    // which SQLite cannot read, and the comparisons against NULL would match nothing.
    const std::int64_t window = std::clamp<std::int64_t>(days, 1, kMaxDays);
    auto st = conn.cached(kRecent);
    st.bind_all(fmt::format("-{} days", window), day_modifier(utc_offset_seconds));
    std::vector<StockLossDto> out;
    while (st.step()) {
        const std::int64_t quantity = db::column_int64(st, 6);
        // The sign of the stored cost is dropped and the quantity gives the direction: -500 with a
        // cost of 1200 is reported as 1200, a loss, and +500 with the same cost as -1200, a
        // surplus.
        const std::int64_t value = magnitude(db::column_int64(st, 7));
        // The left join leaves the name NULL when the material row is gone; the id shown in its
        // place comes from the movement itself. This one test also decides the unit.
        const bool material_known = !st.is_null(3);
        out.push_back(StockLossDto{
            .id = db::column_int64(st, 0),
            .day = db::column_text(st, 1),
            .at = db::column_text(st, 2),
            .material = material_known ? db::column_text(st, 3)
                                       : fmt::format("#{}", db::column_int64(st, 5)),
            .unit = material_known ? db::column_text(st, 4) : std::string{},
            .quantity_milli = quantity,
            .value_cents = quantity < 0 ? value : -value,
            .kind = db::column_text(st, 8),
            .notes = db::column_opt_text(st, 9),
            .by = st.is_null(10) ? std::string("—") : db::column_text(st, 10),
        });
    }
    return out;
}

// Relies on its caller for the owner check, the limit on ids and a reason that is not blank.
std::uint32_t reclassify_losses_tx(db::Connection& conn, const std::vector<std::int64_t>& ids,
                                   long utc_offset_seconds, const std::string& reason,
                                   const auth::SessionUser& caller) {
    db::Transaction tx(conn);
    const std::string write_time = time_text::now_utc_sql();
    const std::string modifier = day_modifier(utc_offset_seconds);
    // A set, so the audit details name each local day once and in ascending order, however many
    // movements share it.
    std::set<std::string> days;
    std::uint32_t count = 0;
    // An id given twice is counted once: after the first pass its row no longer has a loss type,
    // so the second lookup finds nothing.
    for (const std::int64_t id : ids) {
        std::string day;
        std::optional<std::string> notes;
        {
            // The block ends the read statement before the same row is updated; day and notes are
            // copied into strings that outlive it.
            auto st = conn.cached(kLossRow);
            st.bind_all(id, modifier);
            if (!st.step()) continue;
            day = db::column_text(st, 0);
            notes = db::column_opt_text(st, 1);
        }
        // Old notes are kept in front of the reason. Without any, the text would begin with a
        // space before the dash, which the trim removes, so the note starts with the dash itself.
        const std::string new_notes(
            text::trim_white_space(fmt::format("{} — {} (مش خسارة)", notes.value_or(""), reason)));
        // Quantity and cost stay as they were; only the type, the reference type and the notes
        // change, so this moves no stock.
        db::run(conn,
                "UPDATE raw_material_movements SET movement_type = ?2, reference_type = ?3, "
                "notes = ?4 WHERE id = ?1",
                id, recipes::material_movement::kAdjustment,
                recipes::material_reference::kEntryCorrection, new_notes);
        // Marked on the same connection inside the transaction, so a rollback takes back the mark
        // along with the update.
        owner_details::mark_report_days_dirty(
            conn, owner_details::ReportDays::of_material_movement(id), utc_offset_seconds);
        days.insert(std::move(day));
        ++count;
    }
    // When every id was skipped, nothing has changed and no audit row is written.
    if (count > 0) {
        std::string entity_id;
        // Joins the ids as requested, skipped ones and repeats included: for 4,9,9 the entity id
        // is "4,9,9" while the count is at most 2.
        for (const std::int64_t id : ids) {
            if (!entity_id.empty()) entity_id += ',';
            entity_id += std::to_string(id);
        }
        // The ordered type keeps the keys as inserted: count, days, reason.
        nlohmann::ordered_json details;
        details["count"] = count;
        details["days"] = days;
        details["reason"] = reason;
        db::run(conn,
                "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
                "created_at) VALUES (?1, 'STOCK_LOSS_RECLASSIFIED', 'raw_material_movements', "
                "?2, ?3, ?4)",
                caller.user_id, entity_id, details.dump(), write_time);
    }
    tx.commit();
    return count;
}

std::uint32_t mark_entry_correction(db::Connection& conn, const std::vector<std::int64_t>& ids,
                                    const std::optional<std::string>& reason,
                                    long utc_offset_seconds, const auth::SessionUser& caller) {
    // Comes before the empty-list shortcut, so a caller who is not the owner is refused even with
    // no ids.
    auth::require_owner(caller);
    if (ids.empty()) return 0;
    // Counts the list as given, before repeats or ids without a loss movement are skipped.
    if (ids.size() > kMaxIds) {
        throw core::AppError::Validation(core::texts::stock_corrections::kTooManyMovements);
    }
    std::string settled(text::trim_white_space(reason.value_or("")));
    // A missing, empty or blank reason all end here, so the notes and the audit row carry a reason
    // in each case.
    if (settled.empty()) settled = kDefaultReason;
    return reclassify_losses_tx(conn, ids, utc_offset_seconds, settled, caller);
}

}  // namespace stock_corrections
