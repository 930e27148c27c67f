#include "application/owner_details/losses.hpp"

#include <map>
#include <tuple>
#include <utility>

#include "application/owner_details/checked.hpp"
#include "core/sqlite_time.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace owner_details {

namespace {

constexpr std::string_view kPiece = "وحدة";

}  // namespace

std::string unit_label(std::string_view code) {
    if (code == "G") return "جم";
    if (code == "ML") return "مل";
    if (code == "PCS") return "قطعة";
    return std::string(kPiece);
}

std::vector<StocktakeDetailDto> stocktakes(db::Connection& conn, const std::string& from_utc,
                                           const std::string& to_utc,
                                           std::int32_t utc_offset_seconds) {
    const std::string modifier = time_text::sqlite_offset_modifier(utc_offset_seconds);
    std::vector<StocktakeDetailDto> out;
    std::vector<std::int64_t> session_ids;
    {
        auto st = conn.cached(
            "SELECT s.id, date(datetime(s.committed_at), ?3), strftime('%Y-%m-%dT%H:%M:%SZ', "
            "datetime(s.committed_at)), COALESCE(u.full_name, '—'), s.notes FROM "
            "stocktaking_sessions s LEFT JOIN users u ON u.id = s.user_id WHERE s.status = "
            "'COMMITTED' AND datetime(s.committed_at) >= ?1 AND datetime(s.committed_at) < ?2 "
            "ORDER BY s.id");
        st.bind_all(from_utc, to_utc, modifier);
        while (st.step()) {
            session_ids.push_back(db::column_int64(st, 0));
            out.push_back({"P-" + std::to_string(session_ids.back()),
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
        "i.variance * i.unit_cost_cents FROM stocktaking_items i LEFT JOIN products p ON p.id = "
        "i.product_id WHERE i.session_id = ?1 ORDER BY i.id");
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto& session = out[i];
        lines.reset();
        lines.bind_all(session_ids[i]);
        while (lines.step()) {
            StocktakeLineDetailDto line{db::column_text(lines, 0), std::string(kPiece),
                                        checked_mul(db::column_int64(lines, 1), 1000),
                                        checked_mul(db::column_int64(lines, 2), 1000),
                                        db::column_int64(lines, 3)};
            session.shortage_cents = checked_sub(session.shortage_cents, line.variance_cents);
            session.lines.push_back(std::move(line));
        }
    }
    // Groups by (day, user id, notes): an absent text orders before any text.
    using Key = std::tuple<std::string, std::int64_t, std::optional<std::string>>;
    std::map<Key, StocktakeDetailDto> groups;
    auto st = conn.cached(
        "SELECT date(datetime(m.created_at), ?3), m.user_id, COALESCE(u.full_name, '—'), "
        "strftime('%Y-%m-%dT%H:%M:%SZ', datetime(m.created_at)), COALESCE(r.name, '#' || "
        "m.raw_material_id), r.base_unit, m.balance_after_milli - m.quantity_delta_milli, "
        "m.balance_after_milli, CASE WHEN m.quantity_delta_milli < 0 THEN "
        "-ABS(m.total_cost_cents) ELSE ABS(m.total_cost_cents) END, m.notes, m.id FROM "
        "raw_material_movements m LEFT JOIN raw_materials r ON r.id = m.raw_material_id LEFT "
        "JOIN users u ON u.id = m.user_id WHERE m.movement_type = 'STOCKTAKE' AND "
        "datetime(m.created_at) >= ?1 AND datetime(m.created_at) < ?2 ORDER BY m.id");
    st.bind_all(from_utc, to_utc, modifier);
    while (st.step()) {
        const std::string day = db::column_opt_text(st, 0).value_or("");
        const auto notes = db::column_opt_text(st, 9);
        auto [it, fresh] = groups.try_emplace(Key{day, db::column_int64(st, 1), notes});
        auto& group = it->second;
        if (fresh)
            group = {"R-" + std::to_string(db::column_int64(st, 10)),
                     day,
                     "",
                     db::column_text(st, 2),
                     "raw_materials",
                     notes,
                     {},
                     0};
        group.at = db::column_opt_text(st, 3).value_or("");
        const auto unit = db::column_opt_text(st, 5);
        StocktakeLineDetailDto line{db::column_text(st, 4), unit_label(unit.value_or("")),
                                    db::column_int64(st, 6), db::column_int64(st, 7),
                                    db::column_int64(st, 8)};
        group.shortage_cents = checked_sub(group.shortage_cents, line.variance_cents);
        group.lines.push_back(std::move(line));
    }
    for (auto& [key, group] : groups) out.push_back(std::move(group));
    return out;
}

std::vector<WasteDetailDto> waste(db::Connection& conn, const std::string& from_utc,
                                  const std::string& to_utc, std::int32_t utc_offset_seconds) {
    auto st = conn.cached(
        "SELECT 'P-' || m.id, date(datetime(m.created_at), ?3), strftime('%Y-%m-%dT%H:%M:%SZ', "
        "datetime(m.created_at)), COALESCE(p.name, '#' || m.product_id), -m.quantity_delta * "
        "1000, '', -m.quantity_delta * m.unit_cost_cents, COALESCE(m.notes, ''), "
        "COALESCE(u.full_name, '—'), m.created_at FROM inventory_movements m LEFT JOIN products "
        "p ON p.id = m.product_id LEFT JOIN users u ON u.id = m.user_id WHERE m.movement_type = "
        "'WASTE_SPOILED' AND datetime(m.created_at) >= ?1 AND datetime(m.created_at) < ?2 "
        "UNION ALL "
        "SELECT 'R-' || m.id, date(datetime(m.created_at), ?3), strftime('%Y-%m-%dT%H:%M:%SZ', "
        "datetime(m.created_at)), COALESCE(r.name, '#' || m.raw_material_id), "
        "-m.quantity_delta_milli, COALESCE(r.base_unit, ''), ABS(m.total_cost_cents), "
        "COALESCE(m.notes, ''), COALESCE(u.full_name, '—'), m.created_at FROM "
        "raw_material_movements m LEFT JOIN raw_materials r ON r.id = m.raw_material_id LEFT "
        "JOIN users u ON u.id = m.user_id WHERE m.movement_type = 'WASTE' AND "
        "datetime(m.created_at) >= ?1 AND datetime(m.created_at) < ?2 ORDER BY 10");
    st.bind_all(from_utc, to_utc, time_text::sqlite_offset_modifier(utc_offset_seconds));
    std::vector<WasteDetailDto> out;
    while (st.step())
        out.push_back({db::column_text(st, 0), db::column_opt_text(st, 1).value_or(""),
                       db::column_opt_text(st, 2).value_or(""), db::column_text(st, 3),
                       db::column_int64(st, 4), unit_label(db::column_text(st, 5)),
                       db::column_int64(st, 6), db::column_text(st, 7), db::column_text(st, 8)});
    return out;
}

}  // namespace owner_details
