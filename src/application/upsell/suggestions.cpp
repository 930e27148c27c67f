/*
 * Finds products to offer beside the cart by counting the orders they shared with it, in one SQL
 * statement. suggest_addons first reduces the cart's ids to a sorted, distinct and bounded list,
 * then asks upsell_enabled, and only then builds the statement with markers and binds the ids. An
 * empty cart returns before the database is used.
 */
#include "application/upsell/suggestions.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace upsell {

namespace {

// The statement's size and parameter count stay bounded, and so does the number of texts
// that reach the statement cache (one per list length).
constexpr std::size_t kMaxIds = 30;

// Only the first marker goes without a comma: 3 gives "?, ?, ?".
std::string markers(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
    return out;
}

}  // namespace

bool upsell_enabled(db::Connection& conn) {
    auto st = conn.cached("SELECT value FROM store_settings WHERE key = 'upsell_enabled'");
    // A missing row and a NULL value both count as switched on.
    if (!st.step() || st.is_null(0)) return true;
    return st.get_text(0) != "0";
}

std::vector<UpsellSuggestionDto> suggest_addons(db::Connection& conn,
                                                std::vector<std::int64_t> ids) {
    if (ids.empty()) return {};
    // unique drops only neighbouring duplicates, so the sort must come first: 7, 3, 7 becomes 3,
    // 7.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.size() > kMaxIds) ids.resize(kMaxIds);
    if (!upsell_enabled(conn)) return {};

    const std::string list = markers(ids.size());
    // The inner query picks the orders that held a cart product, and the outer one counts those
    // orders for each other active product. A product on two lines of one order counts once, gift
    // lines do not count, and fewer than 3 shared orders is too few.
    auto st = conn.cached(
        "SELECT p.id, p.name, p.selling_price_cents, COUNT(DISTINCT oi.order_id) AS together "
        "FROM order_items oi JOIN products p ON p.id = oi.product_id AND p.is_active = 1 "
        "WHERE oi.order_id IN (SELECT DISTINCT b.order_id FROM order_items b "
        "JOIN orders o ON o.id = b.order_id WHERE b.product_id IN (" +
        list +
        ") AND o.order_status = 'COMPLETED' "
        "AND julianday(o.created_at) >= julianday('now', '-60 days')) "
        "AND oi.product_id NOT IN (" +
        list +
        ") AND oi.gift_promotion_id IS NULL "
        "GROUP BY p.id HAVING together >= 3 ORDER BY together DESC, p.name ASC LIMIT 3");
    int index = 0;
    // The list stands in the statement twice, so the ids are bound twice in a row: 3 and 7 fill
    // parameters 1 to 4 as 3, 7, 3, 7.
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::int64_t id : ids) st.bind(++index, id);
    }
    std::vector<UpsellSuggestionDto> out;
    while (st.step()) {
        out.push_back({db::column_int64(st, 0), db::column_text(st, 1), db::column_int64(st, 2),
                       db::column_int64(st, 3)});
    }
    return out;
}

}  // namespace upsell
