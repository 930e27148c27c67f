/*
 * Builds the loss records of a UTC period: stocktakes with their counted lines and net shortage,
 * and single waste entries. stocktakes reads the product sessions and then the lines of each, and
 * after them forms raw-material records by grouping movement rows; waste reads both kinds through
 * one UNION. Quantities come out in thousandths of a unit. Each record is formed inside
 * sums::or_skip, and one whose figures cannot be formed is not added to the result.
 */
#include "application/owner_details/losses.hpp"

#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "application/common/sums.hpp"
#include "application/owner_details/checked.hpp"
#include "core/app_error.hpp"
#include "core/sqlite_time.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace owner_details {

namespace {

// The unit of product lines, and the fallback of unit_label.
constexpr std::string_view kPiece = "وحدة";

// The stored terms of the records, for naming the row to correct.
constexpr sums::Rows kLineSystem{"stocktaking_items", "system_quantity * 1000", ""};
// Products are counted in whole pieces and materials in thousandths, hence the factor: 7 pieces
// counted are reported as 7000.
constexpr sums::Rows kLinePhysical{"stocktaking_items", "physical_quantity * 1000", ""};
constexpr sums::Rows kLineCost{"stocktaking_items", "variance * unit_cost_cents", ""};
// The stock before the count is not stored but derived: a balance of 4500 after a change of -500
// means 5000 before.
constexpr sums::Rows kMaterialBefore{"raw_material_movements",
                                     "balance_after_milli - quantity_delta_milli", ""};
constexpr sums::Rows kMaterialAfter{"raw_material_movements", "balance_after_milli", ""};
constexpr sums::Rows kMaterialDelta{"raw_material_movements", "quantity_delta_milli", ""};
// ABS mirrors the code below, which takes a negative stored cost as its positive amount.
constexpr sums::Rows kMaterialCost{"raw_material_movements", "ABS(total_cost_cents)", ""};
// The sign is turned, so a movement of -2 pieces is reported as 2000 thousandths wasted.
constexpr sums::Rows kProductWasteQuantity{"inventory_movements", "-quantity_delta * 1000", ""};
constexpr sums::Rows kProductWasteCost{"inventory_movements", "-quantity_delta * unit_cost_cents",
                                       ""};
constexpr sums::Rows kMaterialWasteQuantity{"raw_material_movements", "-quantity_delta_milli", ""};
constexpr sums::Rows kMaterialWasteCost = kMaterialCost;

}  // namespace

std::string unit_label(std::string_view code) {
    if (code == "G") return "جم";
    if (code == "ML") return "مل";
    if (code == "PCS") return "قطعة";
    // Reached by an unknown code and by the empty text, which stands for a missing unit and for
    // the product rows of waste().
    return std::string(kPiece);
}

std::vector<StocktakeDetailDto> stocktakes(db::Connection& conn, const std::string& from_utc,
                                           const std::string& to_utc,
                                           std::int32_t utc_offset_seconds,
                                           const sums::Skip& skip) {
    // Bound as ?3, it shifts only the day, while the full time stays in UTC: at an offset of two
    // hours, a session committed at 23:30 UTC on the 4th is listed under the 5th.
    const std::string modifier = time_text::sqlite_offset_modifier(utc_offset_seconds);
    std::vector<StocktakeDetailDto> sessions;
    // Runs parallel to `sessions`: position i of both is the same session. The records hold the id
    // as "P-" text, while the lines query needs the number.
    std::vector<std::int64_t> session_ids;
    {
        // The sessions are read to the end, and this statement leaves scope before the lines are
        // queried. Only committed sessions count, placed by their commit time.
        auto st = conn.cached(
            "SELECT s.id, date(datetime(s.committed_at), ?3), strftime('%Y-%m-%dT%H:%M:%SZ', "
            "datetime(s.committed_at)), COALESCE(u.full_name, '—'), s.notes FROM "
            "stocktaking_sessions s LEFT JOIN users u ON u.id = s.user_id WHERE s.status = "
            "'COMMITTED' AND datetime(s.committed_at) >= ?1 AND datetime(s.committed_at) < ?2 "
            "ORDER BY s.id");
        st.bind_all(from_utc, to_utc, modifier);
        while (st.step()) {
            session_ids.push_back(db::column_int64(st, 0));
            // The empty list and the 0 at the end are the lines and the shortage, filled in by the
            // loop below.
            sessions.push_back({"P-" + std::to_string(session_ids.back()),
                                db::column_opt_text(st, 1).value_or(""),
                                db::column_opt_text(st, 2).value_or(""),
                                db::column_text(st, 3),
                                "products",
                                db::column_opt_text(st, 4),
                                {},
                                0});
        }
    }
    auto lines = conn.cached(
        "SELECT COALESCE(p.name, '#' || i.product_id), i.system_quantity, i.physical_quantity, "
        "i.variance * i.unit_cost_cents, i.id FROM stocktaking_items i LEFT JOIN products p ON "
        "p.id = i.product_id WHERE i.session_id = ?1 ORDER BY i.id");
    std::vector<StocktakeDetailDto> out;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        auto& session = sessions[i];
        const bool whole = sums::or_skip(skip, "stocktake " + session.id, [&] {
            // One statement serves all sessions. SQLite refuses new bindings on a statement still
            // in progress, which it can be when the session before stopped at a line it could not
            // read.
            lines.reset();
            lines.bind_all(session_ids[i]);
            // Created anew for each session, so no total carries over.
            sums::RowTotal variance(kOverflow, kLineCost);
            while (lines.step()) {
                const auto id = db::column_int64(lines, 4);
                // Reading and multiplying both happen inside of_row, so a failure of either is
                // tied to this line's id and to the stored term it came from.
                const auto milli = [&](int col, const sums::Rows& rows) {
                    return sums::of_row(kOverflow, rows, id, [&] {
                        return checked_mul(sums::row_value(lines, col, kOverflow, rows, id), 1000);
                    });
                };
                StocktakeLineDetailDto line{db::column_text(lines, 0), std::string(kPiece),
                                            milli(1, kLineSystem), milli(2, kLinePhysical),
                                            sums::row_value(lines, 3, kOverflow, kLineCost, id)};
                variance.add(id, line.variance_cents);
                session.lines.push_back(std::move(line));
            }
            // The shortage is the net variance with its sign turned: lines of -300 and 100 cents
            // sum to -200 and give 200. A net surplus therefore shows as a negative shortage.
            session.shortage_cents = variance.negated();
        });
        // A session that failed midway may already hold some of its lines, so it is moved out only
        // when whole.
        if (whole) out.push_back(std::move(session));
    }

    // Groups by (day, user id, notes): an absent text orders before any text. A row that
    // cannot be read keeps its whole group back.
    struct Group {
        StocktakeDetailDto record;
        sums::RowTotal variance{kOverflow, kMaterialCost};
        // The first failure among the group's rows, kept until the groups are turned into records.
        std::optional<core::AppError> refused;
    };
    using Key = std::tuple<std::string, std::int64_t, std::optional<std::string>>;
    // The key order is also the order of these records in the result, where they follow the
    // product sessions.
    std::map<Key, Group> groups;
    // The order by id matters to the grouping: a group takes its record id from its first row and
    // its time from its last.
    auto st = conn.cached(
        "SELECT date(datetime(m.created_at), ?3), m.user_id, COALESCE(u.full_name, '—'), "
        "strftime('%Y-%m-%dT%H:%M:%SZ', datetime(m.created_at)), COALESCE(r.name, '#' || "
        "m.raw_material_id), r.base_unit, m.balance_after_milli - m.quantity_delta_milli, "
        "m.balance_after_milli, m.quantity_delta_milli, m.total_cost_cents, m.notes, m.id FROM "
        "raw_material_movements m LEFT JOIN raw_materials r ON r.id = m.raw_material_id LEFT "
        "JOIN users u ON u.id = m.user_id WHERE m.movement_type = 'STOCKTAKE' AND "
        "datetime(m.created_at) >= ?1 AND datetime(m.created_at) < ?2 ORDER BY m.id");
    st.bind_all(from_utc, to_utc, modifier);
    while (st.step()) {
        const std::string day = db::column_opt_text(st, 0).value_or("");
        const auto notes = db::column_opt_text(st, 10);
        const auto id = db::column_int64(st, 11);
        auto [it, fresh] = groups.try_emplace(Key{day, db::column_int64(st, 1), notes});
        auto& group = it->second;
        // The lowest movement id names the record: movements 41, 42 and 43 of one group become
        // "R-41".
        if (fresh)
            group.record = {"R-" + std::to_string(id), day,   "", db::column_text(st, 2),
                            "raw_materials",           notes, {}, 0};
        // Overwritten by each row, so the record ends with the time of its highest movement id. It
        // stands before the check for a refused group, so it runs for those too.
        group.record.at = db::column_opt_text(st, 3).value_or("");
        // The group is already lost, so its remaining rows are not read for figures and the first
        // error is the one kept.
        if (group.refused) continue;
        // This local skip stores the error instead of passing it to the caller, so a group is
        // reported once, under its record id, however many of its rows fail. The label is empty
        // because the lambda ignores it.
        sums::or_skip([&](std::string_view, const core::AppError& e) { group.refused = e; }, "",
                      [&] {
                          const auto delta = sums::row_value(st, 8, kOverflow, kMaterialDelta, id);
                          // Less stock than the system held is a loss: the cost counts against it.
                          const auto cost = sums::of_row(kOverflow, kMaterialCost, id, [&] {
                              // The direction comes from the quantity, so the stored cost is used
                              // without its sign. checked_sub is needed because the smallest
                              // 64-bit value has no positive counterpart.
                              const auto c = sums::row_value(st, 9, kOverflow, kMaterialCost, id);
                              return c < 0 ? checked_sub(0, c) : c;
                          });
                          const auto unit = db::column_opt_text(st, 5);
                          StocktakeLineDetailDto line{
                              db::column_text(st, 4), unit_label(unit.value_or("")),
                              sums::row_value(st, 6, kOverflow, kMaterialBefore, id),
                              sums::row_value(st, 7, kOverflow, kMaterialAfter, id),
                              delta < 0 ? -cost : cost};
                          group.variance.add(id, line.variance_cents);
                          group.record.lines.push_back(std::move(line));
                      });
    }
    for (auto& [key, group] : groups) {
        const bool whole = sums::or_skip(skip, "stocktake " + group.record.id, [&] {
            // Thrown again inside or_skip, so that a refused row reaches the caller's skip by the
            // same way as a total that cannot be formed.
            if (group.refused) throw *group.refused;
            group.record.shortage_cents = group.variance.negated();
        });
        if (whole) out.push_back(std::move(group.record));
    }
    return out;
}

std::vector<WasteDetailDto> waste(db::Connection& conn, const std::string& from_utc,
                                  const std::string& to_utc, std::int32_t utc_offset_seconds,
                                  const sums::Skip& skip) {
    // Both halves must keep the same twelve columns in the same order, as the loop reads them by
    // index. ORDER BY counts from 1, so 10 is created_at and the two kinds are mixed by time; the
    // column functions count from 0, so there 10 is the movement id and 11 tells a product row (0)
    // from a material row (1).
    auto st = conn.cached(
        "SELECT 'P-' || m.id, date(datetime(m.created_at), ?3), strftime('%Y-%m-%dT%H:%M:%SZ', "
        "datetime(m.created_at)), COALESCE(p.name, '#' || m.product_id), -m.quantity_delta * "
        "1000, '', -m.quantity_delta * m.unit_cost_cents, COALESCE(m.notes, ''), "
        "COALESCE(u.full_name, '—'), m.created_at, m.id, 0 FROM inventory_movements m LEFT JOIN "
        "products p ON p.id = m.product_id LEFT JOIN users u ON u.id = m.user_id WHERE "
        "m.movement_type = 'WASTE_SPOILED' AND datetime(m.created_at) >= ?1 AND "
        "datetime(m.created_at) < ?2 "
        "UNION ALL "
        "SELECT 'R-' || m.id, date(datetime(m.created_at), ?3), strftime('%Y-%m-%dT%H:%M:%SZ', "
        "datetime(m.created_at)), COALESCE(r.name, '#' || m.raw_material_id), "
        "-m.quantity_delta_milli, COALESCE(r.base_unit, ''), m.total_cost_cents, "
        "COALESCE(m.notes, ''), COALESCE(u.full_name, '—'), m.created_at, m.id, 1 FROM "
        "raw_material_movements m LEFT JOIN raw_materials r ON r.id = m.raw_material_id LEFT "
        "JOIN users u ON u.id = m.user_id WHERE m.movement_type = 'WASTE' AND "
        "datetime(m.created_at) >= ?1 AND datetime(m.created_at) < ?2 ORDER BY 10");
    st.bind_all(from_utc, to_utc, time_text::sqlite_offset_modifier(utc_offset_seconds));
    std::vector<WasteDetailDto> out;
    while (st.step()) {
        auto ref = db::column_text(st, 0);
        // The label is a separate string built before the call, so moving `ref` into the record
        // inside the lambda does not disturb it.
        sums::or_skip(skip, "waste " + ref, [&] {
            const auto id = db::column_int64(st, 10);
            const bool material = db::column_int64(st, 11) == 1;
            // The two tables number their rows separately, so the same id can occur in both; the
            // term chosen here carries the table that the id belongs to.
            const auto& quantity = material ? kMaterialWasteQuantity : kProductWasteQuantity;
            // A product's cost is computed in the query with the sign turned: -3 pieces at 250
            // cents give 750. A material's stored total is instead made positive here, whichever
            // sign it has.
            const auto value = material
                                   ? sums::of_row(kOverflow, kMaterialWasteCost, id,
                                                  [&] {
                                                      const auto c = sums::row_value(
                                                          st, 6, kOverflow, kMaterialWasteCost, id);
                                                      return c < 0 ? checked_sub(0, c) : c;
                                                  })
                                   : sums::row_value(st, 6, kOverflow, kProductWasteCost, id);
            // All values are read before push_back runs, so a row that fails on one of them leaves
            // no partial record in `out`.
            out.push_back({std::move(ref), db::column_opt_text(st, 1).value_or(""),
                           db::column_opt_text(st, 2).value_or(""), db::column_text(st, 3),
                           sums::row_value(st, 4, kOverflow, quantity, id),
                           unit_label(db::column_text(st, 5)), value, db::column_text(st, 7),
                           db::column_text(st, 8)});
        });
    }
    return out;
}

}  // namespace owner_details
