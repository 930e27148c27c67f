/*
 * Adds up the quantities and amounts of completed orders per product, split by modifier summary
 * and by modifier option. The selection picks one of two constant sets of query texts, and
 * with_selection binds its values to both statements of the set. item_sales reads the variants
 * first, which create the product entries, and then hangs the add-ons on those entries.
 * items_for_day turns a local day into a UTC range and takes the same path.
 */
#include "application/owner_details/item_sales.hpp"

#include <map>
#include <string_view>
#include <type_traits>
#include <utility>

#include "application/common/sums.hpp"
#include "application/reports/period.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace owner_details {

namespace {

// Each selection as two constant texts (the statement cache keys on them), its values bound
// by number, with the stored rows they add up, for naming the row to correct.
struct Queries {
    // Columns, read by index: product id, product name, modifier summary, quantity, amount.
    std::string_view variants;
    // Columns, read by index: product id, group name, option name, quantity, amount.
    std::string_view addons;
    // The three Rows restate the summed terms for one stored row at a time. Their conditions use
    // the same numbered parameters as the statements, so one list of values serves both.
    sums::Rows quantities;
    sums::Rows line_totals;
    sums::Rows addon_totals;
};

constexpr const char* kSalesOverflow = "Item sales total exceeds i64 bounds";

// An add-on's amount on its line: the line's quantity times the price the sale recorded, or the
// option's price for a sale from before lines recorded it.
#define ITEM_ADDON_TERM                                                               \
    "(SELECT oi.quantity FROM order_items oi WHERE oi.id = order_item_id) * "         \
    "COALESCE(price_delta_cents, (SELECT mo.price_delta_cents FROM modifier_options " \
    "mo WHERE mo.id = modifier_option_id))"
// Says with a subquery what the statements say with a join, because a Rows condition names one
// table only.
#define ITEM_LINES_OF_SHIFT \
    "order_id IN (SELECT id FROM orders WHERE order_status = 'COMPLETED' AND shift_id = ?1)"
// The range is half open: an order created exactly at ?2 falls in the next range, so adjoining
// days share no order. datetime() gives stored times the same text shape as the bounds, which the
// comparison relies on.
#define ITEM_LINES_BETWEEN                                                     \
    "order_id IN (SELECT id FROM orders WHERE order_status = 'COMPLETED' AND " \
    "datetime(created_at) >= ?1 AND datetime(created_at) < ?2)"
// The argument must expand to string literals, since it is joined to its neighbours by literal
// concatenation.
#define ITEM_ADDONS_OF(lines) "order_item_id IN (SELECT id FROM order_items WHERE " lines ")"

// Sorting by product and then falling quantity gives each list its order. A line without a summary
// and one with an empty summary share a group. Lines whose product is gone stay, through the LEFT
// JOIN, but an add-on whose option row is gone drops out. Options with equal group and option
// names merge under one product. An add-on at 50 cents on a line of quantity 3 counts 3 units and
// 150 cents.
constexpr Queries kOfShift{
    "SELECT oi.product_id, COALESCE(p.name, '#' || oi.product_id), "
    "COALESCE(oi.modifiers_summary, ''), SUM(oi.quantity), SUM(oi.line_total_cents) "
    "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
    "LEFT JOIN products p ON p.id = oi.product_id "
    "WHERE o.order_status = 'COMPLETED' AND o.shift_id = ?1 "
    "GROUP BY 1, 3 ORDER BY 1, 4 DESC",
    "SELECT oi.product_id, COALESCE(g.name, ''), mo.name, SUM(oi.quantity), "
    "SUM(oi.quantity * COALESCE(m.price_delta_cents, mo.price_delta_cents)) "
    "FROM order_item_modifiers m JOIN order_items oi ON oi.id = m.order_item_id "
    "JOIN orders o ON o.id = oi.order_id "
    "JOIN modifier_options mo ON mo.id = m.modifier_option_id "
    "LEFT JOIN modifier_groups g ON g.id = mo.group_id "
    "WHERE o.order_status = 'COMPLETED' AND o.shift_id = ?1 "
    "GROUP BY 1, 2, 3 ORDER BY 1, 4 DESC",
    {"order_items", "quantity", ITEM_LINES_OF_SHIFT},
    {"order_items", "line_total_cents", ITEM_LINES_OF_SHIFT},
    {"order_item_modifiers", ITEM_ADDON_TERM, ITEM_ADDONS_OF(ITEM_LINES_OF_SHIFT)}};

// The same columns as kOfShift, with a time range in place of the shift. item_sales reads either
// set by the same indices, so a change of columns has to be made in both.
constexpr Queries kBetween{
    "SELECT oi.product_id, COALESCE(p.name, '#' || oi.product_id), "
    "COALESCE(oi.modifiers_summary, ''), SUM(oi.quantity), SUM(oi.line_total_cents) "
    "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
    "LEFT JOIN products p ON p.id = oi.product_id "
    "WHERE o.order_status = 'COMPLETED' AND datetime(o.created_at) >= ?1 "
    "AND datetime(o.created_at) < ?2 "
    "GROUP BY 1, 3 ORDER BY 1, 4 DESC",
    "SELECT oi.product_id, COALESCE(g.name, ''), mo.name, SUM(oi.quantity), "
    "SUM(oi.quantity * COALESCE(m.price_delta_cents, mo.price_delta_cents)) "
    "FROM order_item_modifiers m JOIN order_items oi ON oi.id = m.order_item_id "
    "JOIN orders o ON o.id = oi.order_id "
    "JOIN modifier_options mo ON mo.id = m.modifier_option_id "
    "LEFT JOIN modifier_groups g ON g.id = mo.group_id "
    "WHERE o.order_status = 'COMPLETED' AND datetime(o.created_at) >= ?1 "
    "AND datetime(o.created_at) < ?2 "
    "GROUP BY 1, 2, 3 ORDER BY 1, 4 DESC",
    {"order_items", "quantity", ITEM_LINES_BETWEEN},
    {"order_items", "line_total_cents", ITEM_LINES_BETWEEN},
    {"order_item_modifiers", ITEM_ADDON_TERM, ITEM_ADDONS_OF(ITEM_LINES_BETWEEN)}};
#undef ITEM_ADDONS_OF
#undef ITEM_LINES_BETWEEN
#undef ITEM_LINES_OF_SHIFT
#undef ITEM_ADDON_TERM

// Runs `read` with the selection's values bound to a statement by `bind`, and names the row to
// correct when its totals cannot be formed.
template <class Read>
void with_selection(db::Connection& conn, const OrderSelection& orders, const Queries& q,
                    Read read) {
    std::visit(
        [&](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            // The values are used twice: bound to each statement through the callback given to
            // `read`, and passed to naming_rows for the conditions of the Rows.
            const auto run = [&](const auto&... values) {
                sums::naming_rows(
                    conn, {q.quantities, q.line_totals, q.addon_totals}, kSalesOverflow,
                    [&] { read([&](db::Statement& st) { st.bind_all(values...); }); }, values...);
            };
            // This must be `if constexpr`: the lambda is compiled for each selection type, and the
            // other branch names members that type does not have.
            if constexpr (std::is_same_v<S, CompletedOrdersOfShift>) {
                run(s.shift_id);
            } else {
                // The order counts: the start becomes ?1 and the end ?2.
                run(s.from_utc, s.to_utc);
            }
        },
        orders);
}

const Queries& queries_of(const OrderSelection& orders) {
    // Must agree with the branch in with_selection, since ?1 is a shift id in one set and a start
    // time in the other. Any further selection type would get kBetween here.
    return std::holds_alternative<CompletedOrdersOfShift>(orders) ? kOfShift : kBetween;
}

}  // namespace

std::vector<ProductSalesDetailDto> item_sales(db::Connection& conn, const OrderSelection& orders) {
    const auto& q = queries_of(orders);
    std::map<std::int64_t, ProductSalesDetailDto> products;

    with_selection(conn, orders, q, [&](const auto& bind) {
        auto variants = conn.cached(q.variants);
        bind(variants);
        while (variants.step()) {
            const auto id = db::column_int64(variants, 0);
            auto [it, fresh] = products.try_emplace(id);
            // A product has one row per modifier summary; the first sets its id and name, and the
            // later ones only add variants.
            if (fresh) {
                it->second.product_id = id;
                it->second.name = db::column_text(variants, 1);
            }
            it->second.variants.push_back(
                {db::column_text(variants, 2), sums::total(variants, 3), sums::total(variants, 4)});
        }

        auto addons = conn.cached(q.addons);
        bind(addons);
        while (addons.step()) {
            const auto it = products.find(db::column_int64(addons, 0));
            // An add-on belongs to a line of the same selected orders, so its product should have
            // an entry from the first query. A row without one is passed over, so no product
            // appears without a name and variants.
            if (it == products.end()) continue;
            it->second.addons.push_back({db::column_text(addons, 1), db::column_text(addons, 2),
                                         sums::total(addons, 3), sums::total(addons, 4)});
        }
    });

    std::vector<ProductSalesDetailDto> out;
    out.reserve(products.size());
    // The map is walked in key order, which makes the result ascend by product id. The entries are
    // moved out, so the map must not be read after this.
    for (auto& [id, product] : products) out.push_back(std::move(product));
    return out;
}

std::vector<ProductSalesDetailDto> items_for_day(db::Connection& conn, std::string_view day,
                                                 std::int32_t utc_offset_seconds) {
    // One day serves as both first and last day of the range; the end it yields is used as an
    // exclusive bound.
    const auto range = reports::parse_date_range(day, day, utc_offset_seconds);
    return item_sales(conn, CompletedOrdersBetween{range.start_utc, range.end_utc});
}

}  // namespace owner_details
