/*
 * Puts back what a sale took from stock, in proportion to the units returned, by reading the
 * sale's own movement rows rather than today's recipes. put_back_stock first works per product,
 * for finished goods and for material rows that name no line, and then per order line for the rows
 * that do. Each share is the difference between two running totals, so the roundings of several
 * partial returns cancel out. The return's own return_items rows must already be written when it
 * is called, because the totals are read from there. Everything runs inside the caller's
 * transaction.
 */
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "application/common/sums.hpp"
#include "application/inventory/detail.hpp"
#include "application/inventory/movements.hpp"
#include "application/purchase_pricing/line_cost.hpp"
#include "application/recipes/material_ledger.hpp"
#include "application/returns/detail.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace returns::detail {

namespace {

constexpr const char* kOverflow = "Returned stock total exceeds i64 bounds";

// What a return reads back of the sale and of earlier returns, for naming the row to correct.
constexpr sums::Rows kProductSold{"order_items", "quantity", "order_id = ?1 AND product_id = ?2"};
// return_items holds no order id that this filter could use, so the order is reached through the
// returns table; this covers all returns of the order, the present one included.
constexpr sums::Rows kProductReturned{
    "return_items", "quantity",
    "product_id = ?2 AND return_id IN (SELECT id FROM returns WHERE order_id = ?1)"};
constexpr sums::Rows kLineReturned{"return_items", "quantity", "order_item_id = ?1"};
// A sale is stored as a negative delta, so the sign is turned here: a movement of -3 counts as 3
// taken.
constexpr sums::Rows kProductTaken{"inventory_movements", "-quantity_delta",
                                   "reference_type = 'ORDER' AND reference_id = ?1 AND "
                                   "product_id = ?2 AND movement_type = 'SALE'"};
// A row without a line has NULL there and is matched by passing 0 as ?3. The condition must select
// the same rows as the query in taken_by, which it is paired with.
constexpr sums::Rows kMaterialTaken{
    "raw_material_movements", "-quantity_delta_milli",
    "reference_type = 'ORDER' AND reference_id = ?1 AND product_id = ?2 AND "
    "movement_type = 'SALE_CONSUMPTION' AND COALESCE(order_item_id, 0) = ?3"};

// What `units` of `sold` stand for of `taken`, rounded down; `units` beyond `sold` count as
// all of it.
std::int64_t part_of(std::int64_t taken, std::int64_t units, std::int64_t sold) {
    // Also keeps the division below from dividing by zero, as when the order line was not found.
    if (sold <= 0 || taken <= 0) return 0;
    // The return that completes the line gets everything still due, so no rounding remainder stays
    // behind.
    if (units >= sold) return taken;
    if (units <= 0) return 0;
    // The product of two 64-bit values can exceed 64 bits, hence the wider type; the quotient is
    // smaller than `taken`, so it fits again.
    return static_cast<std::int64_t>(static_cast<__int128>(taken) * units / sold);
}

struct Units {
    std::int64_t sold = 0;
    std::int64_t before = 0;  // returned by earlier returns
    std::int64_t after = 0;   // this return included
    // This return's part of what the sale took.
    std::int64_t back(std::int64_t taken) const {
        // Subtracting running totals makes the parts add up. With 10 taken for 3 units returned
        // one at a time, the totals are 3, 6 and 10, so the returns give back 3, 3 and 4; rounding
        // each on its own would give 9.
        return part_of(taken, after, sold) - part_of(taken, before, sold);
    }
};

// The units of one product across the order's lines: the share of the finished goods, and of
// the raw materials of sales recorded before their rows named a line.
Units product_units(db::Connection& conn, std::int64_t order_id, std::int64_t product_id,
                    std::int64_t now) {
    Units u;
    u.sold = sums::stored_total(conn, kProductSold, kOverflow, order_id, product_id);
    u.after = sums::stored_total(conn, kProductReturned, kOverflow, order_id, product_id);
    // The stored total already includes this return, so its units are taken off to get the state
    // before it. If its rows were not yet written, `before` would come out too low.
    u.before = u.after - now;
    return u;
}

// The units of one order line: the share of what that line's own rows took.
Units line_units(db::Connection& conn, std::int64_t order_item_id, std::int64_t now) {
    Units u;
    // A missing line or a NULL quantity counts as 0 sold, and part_of then gives nothing back.
    u.sold = db::query_value<std::int64_t>(
                 conn, "SELECT COALESCE(quantity, 0) FROM order_items WHERE id = ?1", order_item_id)
                 .value_or(0);
    u.after = sums::stored_total(conn, kLineReturned, kOverflow, order_item_id);
    u.before = u.after - now;
    return u;
}

// Decides by what the sale's movements show, so a product for which the sale wrote no SALE
// movement gets neither a stock change nor a movement here.
void finished_goods_back(db::Transaction& tx, const StockBack& ret, std::int64_t product_id,
                         const Units& units, const std::string& ref) {
    auto& conn = tx.conn();
    const std::int64_t taken = sums::stored_total(conn, kProductTaken, kOverflow, ref, product_id);
    const std::int64_t back = units.back(taken);
    // Comes before the product is read, so a missing product is an error only when units really
    // have to go back.
    if (back <= 0) return;
    // Added in C++, checked, so the column stays an integer whatever it held.
    auto st = conn.cached("SELECT stock, cost_price_cents FROM products WHERE id = ?1");
    st.bind(1, product_id);
    if (!st.step()) throw core::AppError::ProductNotFound(product_id);
    const std::int64_t stock = db::column_int64(st, 0);
    // The product's present cost, not the cost at the time of the sale.
    const std::int64_t unit_cost = db::column_int64(st, 1);
    // Ends the read of the row before the stock is changed.
    st.reset();
    const std::int64_t balance = inventory::detail::change_stock(conn, product_id, stock, back);
    inventory::append_movement(tx, {.product_id = product_id,
                                    .movement_type = inventory::movement_type::kReturn,
                                    .quantity_delta = back,
                                    .balance_after = balance,
                                    .unit_cost_cents = unit_cost,
                                    .reference_type = inventory::reference_type::kInvoiceReturn,
                                    .reference_id = std::to_string(ret.return_id),
                                    .notes = std::string(ret.notes),
                                    .user_id = ret.user_id,
                                    .created_at = ret.time});
}

// What the sale used of one material through one recipe; the recipe may be NULL in the movement
// rows and is carried over as such.
struct Taken {
    std::int64_t raw_material_id = 0;
    std::optional<std::int64_t> recipe_id{};
    std::int64_t milli = 0;
};

// The sale's consumption rows of one line, or (order_item_id 0) the rows of a product written
// before the rows named a line.
std::vector<Taken> taken_by(db::Connection& conn, const std::string& ref, std::int64_t product_id,
                            std::int64_t order_item_id) {
    std::vector<Taken> taken;
    sums::naming_rows(
        conn, {kMaterialTaken}, kOverflow,
        [&] {
            // Grouping adds the rows up before the share is rounded: two rows of 5 with 1 of 2
            // units returned give 5, where rounding each row would give 2 + 2. Ordering by the
            // first id keeps the return movements in the order of consumption.
            auto st = conn.cached(
                "SELECT raw_material_id, recipe_id, SUM(-quantity_delta_milli) "
                "FROM raw_material_movements WHERE reference_type = 'ORDER' AND reference_id = ?1 "
                "AND product_id = ?2 AND movement_type = 'SALE_CONSUMPTION' "
                "AND COALESCE(order_item_id, 0) = ?3 "
                "GROUP BY raw_material_id, recipe_id ORDER BY MIN(id)");
            st.bind(1, ref).bind(2, product_id).bind(3, order_item_id);
            while (st.step())
                taken.push_back(
                    {db::column_int64(st, 0), db::column_opt_int64(st, 1), sums::total(st, 2)});
        },
        ref, product_id, order_item_id);
    return taken;
}

// `units` and `taken` must have the same scope: product totals go with the rows that name no line,
// line totals with the rows of that line. Mixing them would scale the amounts by the wrong number
// of units sold.
void materials_back(db::Transaction& tx, const StockBack& ret, std::int64_t product_id,
                    const Units& units, const std::vector<Taken>& taken) {
    auto& conn = tx.conn();
    for (const Taken& t : taken) {
        const std::int64_t back = units.back(t.milli);
        // A small amount can round to 0 now and come back later: of 1 taken for 3 units, the first
        // two returns give 0 and the last gives 1.
        if (back <= 0) continue;
        auto st = conn.cached(
            "SELECT current_stock_milli, cost_per_base_unit_milli_cents FROM raw_materials "
            "WHERE id = ?1");
        st.bind(1, t.raw_material_id);
        if (!st.step()) throw core::AppError::RawMaterialNotFound(t.raw_material_id);
        const std::int64_t stock = db::column_int64(st, 0);
        const std::int64_t cost = db::column_int64(st, 1);
        // The same cached statement serves the next material, and its read should end before the
        // row is updated.
        st.reset();
        // Added in C++, checked, so the column stays an integer whatever it held.
        const std::int64_t balance = sums::stored_plus(
            stock, back, "Stock addition overflow",
            {"raw_materials", "current_stock_milli", "id = ?1"}, t.raw_material_id);
        // Gets the old value as well as the new one, and runs before anything is written.
        bounds::check_change(bounds::kMilli, stock, balance);
        db::run(conn,
                "UPDATE raw_materials SET current_stock_milli = ?1, updated_at = datetime('now') "
                "WHERE id = ?2",
                balance, t.raw_material_id);
        // The movement repeats the balance just stored, and values the material at its present
        // cost, not at that of the sale.
        recipes::append_material_movement(
            tx, {.raw_material_id = t.raw_material_id,
                 .recipe_id = t.recipe_id,
                 .product_id = product_id,
                 .movement_type = recipes::material_movement::kReturn,
                 .quantity_delta_milli = back,
                 .balance_after_milli = balance,
                 .unit_cost_milli_cents = cost,
                 .total_cost_cents = purchase_pricing::line_cost_cents(back, cost),
                 .reference_type = recipes::material_reference::kInvoiceReturn,
                 .reference_id = std::to_string(ret.return_id),
                 .notes = std::string(ret.notes),
                 .user_id = ret.user_id,
                 .created_at = ret.time});
    }
}

}  // namespace

// Takes two passes because the sale's material rows either name an order line or do not; a row
// falls into exactly one of them, so nothing goes back twice.
void put_back_stock(db::Transaction& tx, const StockBack& ret,
                    std::span<const ReturnedLine> returned) {
    auto& conn = tx.conn();
    const std::string ref = std::to_string(ret.order_id);
    std::map<std::int64_t, std::int64_t> by_product;  // product → units returned now
    // Lines of one product are summed first, since product_units takes `now` off a total that
    // holds them all. Treated singly, three lines of 1 unit with 10 taken would each get 10 - 6 =
    // 4, which is 12 in all.
    for (const ReturnedLine& line : returned) by_product[line.product_id] += line.units;
    for (const auto& [product_id, now] : by_product) {
        const Units units = product_units(conn, ret.order_id, product_id, now);
        finished_goods_back(tx, ret, product_id, units, ref);
        materials_back(tx, ret, product_id, units, taken_by(conn, ref, product_id, 0));
    }
    for (const ReturnedLine& line : returned) {
        materials_back(tx, ret, line.product_id, line_units(conn, line.order_item_id, line.units),
                       taken_by(conn, ref, line.product_id, line.order_item_id));
    }
}

}  // namespace returns::detail
