/*
 * Runs the two stock queries, one over products joined to their category and one over movements
 * joined to their product and user. Each function grows its SQL from a WHERE 1=1 base by adding a
 * condition for each filter that is given, binds the values as parameters and maps the rows into
 * DTOs by column position. The SELECT lists and the map functions must therefore change together,
 * and so must the order of placeholders and binds.
 */
#include "application/inventory/stock_reads.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace inventory {

namespace {

constexpr std::uint32_t kDefaultHistoryLimit = 100;

// The filter text to bind, or nothing when it is absent or blank.
std::optional<std::string> given_text(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    const std::string_view trimmed = text::trim_white_space(*value);
    if (trimmed.empty()) return std::nullopt;
    // Copied out because the view points into the caller's string. The trimmed form is what gets
    // bound.
    return std::string(trimmed);
}

// The numbers are positions in the SELECT list of get_inventory_status; a column added in the
// middle there shifts all the later ones here.
InventoryStatusDto map_status_row(const db::Statement& st) {
    InventoryStatusDto row{
        .product_id = db::column_int64(st, 0),
        .product_name = db::column_text(st, 1),
        .barcode = db::column_opt_text(st, 2),
        .category_id = db::column_int64(st, 3),
        .category_name = db::column_text(st, 4),
        .stock = db::column_int64(st, 5),
        .cost_price_cents = db::column_int64(st, 6),
        .selling_price_cents = db::column_int64(st, 7),
        .low_stock_threshold = db::column_int64(st, 8),
        .track_inventory = db::column_flag(st, 9),
        .is_active = db::column_flag(st, 10),
    };
    // Must agree with the only_low_stock condition in the query. The threshold itself counts as
    // low: with a threshold of 5, a stock of 5 is flagged and 6 is not, and an untracked product
    // is not flagged at any stock.
    row.is_low_stock = row.track_inventory && row.stock <= row.low_stock_threshold;
    return row;
}

InventoryMovementDto map_movement_row(const db::Statement& st) {
    return InventoryMovementDto{
        .id = db::column_int64(st, 0),
        .product_id = db::column_int64(st, 1),
        .product_name = db::column_text(st, 2),
        .movement_type = db::column_text(st, 3),
        .quantity_delta = db::column_int64(st, 4),
        .balance_after = db::column_int64(st, 5),
        .unit_cost_cents = db::column_int64(st, 6),
        .reference_type = db::column_text(st, 7),
        .reference_id = db::column_text(st, 8),
        .notes = db::column_opt_text(st, 9),
        .user_id = db::column_int64(st, 10),
        .user_name = db::column_text(st, 11),
        .created_at = db::column_text(st, 12),
    };
}

}  // namespace

std::vector<InventoryStatusDto> get_inventory_status(db::Connection& conn,
                                                     std::optional<std::int64_t> category_id,
                                                     bool only_low_stock) {
    std::string sql =
        "SELECT p.id, p.name, p.barcode, p.category_id, c.name, p.stock, p.cost_price_cents, "
        "p.selling_price_cents, p.low_stock_threshold, p.track_inventory, p.is_active "
        "FROM products p JOIN categories c ON c.id = p.category_id WHERE 1=1";
    if (category_id) sql += " AND p.category_id = ?1";
    if (only_low_stock) sql += " AND p.track_inventory = 1 AND p.stock <= p.low_stock_threshold";
    sql += " ORDER BY p.id ASC";

    // Values stay out of the text, so the two switches give just four different statements.
    auto st = conn.cached(sql);
    if (category_id) st.bind(1, *category_id);
    std::vector<InventoryStatusDto> out;
    while (st.step()) out.push_back(map_status_row(st));
    return out;
}

std::vector<InventoryMovementDto> get_movement_history(db::Connection& conn,
                                                       const InventoryMovementFilterDto& filter) {
    const auto movement_type = given_text(filter.movement_type);
    const auto start_date = given_text(filter.start_date);
    const auto end_date = given_text(filter.end_date);

    std::string sql =
        "SELECT m.id, m.product_id, p.name, m.movement_type, m.quantity_delta, "
        "m.balance_after, m.unit_cost_cents, m.reference_type, m.reference_id, m.notes, "
        "m.user_id, u.full_name, m.created_at FROM inventory_movements m "
        "JOIN products p ON p.id = m.product_id JOIN users u ON u.id = m.user_id WHERE 1=1";
    // Numbers follow the filters present: with a movement type but no product, the type is ?1 and
    // the limit ?2.
    int next = 0;
    const auto place = [&] { return fmt::format("?{}", ++next); };
    if (filter.product_id) sql += " AND m.product_id = " + place();
    if (movement_type) sql += " AND m.movement_type = " + place();
    // Adjustments store RFC 3339 text and other writers "%Y-%m-%d %H:%M:%S": only as times do
    // both forms (and a bare date) order alike. Both forms begin with the date, so the day
    // bounds compared as text first narrow the rows through the created_at indexes. The end
    // day's bound is the date followed by '~', which sorts after the ' ' or 'T' that follows the
    // date in either form; the next day's date would not do, as there is none after 9999-12-31.
    if (start_date) {
        // One number used twice needs a single bind. A text SQLite cannot read as a date turns
        // into NULL here, and the condition then matches no row.
        const std::string p = place();
        sql += " AND m.created_at >= date(" + p + ") AND datetime(m.created_at) >= datetime(" + p +
               ")";
    }
    if (end_date) {
        // For an end of 2024-05-01 18:00:00 the text bound 2024-05-01~ lets in the whole day, and
        // the second comparison cuts it off at 18:00.
        const std::string p = place();
        sql += " AND m.created_at < date(" + p +
               ") || '~' AND datetime(m.created_at) <= datetime(" + p + ")";
    }
    sql += " ORDER BY m.id DESC LIMIT " + place();

    auto st = conn.cached(sql);
    // Binds must repeat the order of the place() calls above, under the same conditions, with the
    // limit last.
    int index = 0;
    if (filter.product_id) st.bind(++index, *filter.product_id);
    if (movement_type) st.bind(++index, *movement_type);
    if (start_date) st.bind(++index, *start_date);
    if (end_date) st.bind(++index, *end_date);
    st.bind(++index, filter.limit.value_or(kDefaultHistoryLimit));

    std::vector<InventoryMovementDto> out;
    while (st.step()) out.push_back(map_movement_row(st));
    return out;
}

}  // namespace inventory
