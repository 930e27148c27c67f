/*
 * Works out what an order needs and takes it from stock inside the caller's transaction. The order
 * lines become two collections: raw-material demand per material and line, and units per tracked
 * product without a recipe. Once both are checked, one loop lowers material stock and the next
 * lowers product stock, each adding ledger rows, and the order is stamped last. That stamp, or any
 * ledger row of the order, makes a later call return without doing anything.
 */
#include "application/recipes/consumption.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "application/inventory/movements.hpp"
#include "application/purchase_pricing/line_cost.hpp"
#include "application/recipes/material_ledger.hpp"
#include "application/recipes/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "domain/money.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace recipes {

namespace {

struct OrderLine {
    std::int64_t id = 0;
    std::int64_t product_id = 0;
    std::uint32_t quantity = 0;
    bool tracked = false;
    bool active = false;
};

// One per (material, order line), in the order each key first appears: each movement names the
// line (and so the product) that caused it, so that a return of one line gives back what that
// line took, its chosen options included.
struct DemandLine {
    std::int64_t raw_material_id = 0;
    std::int64_t order_item_id = 0;
    std::int64_t product_id = 0;
    // Empty when the product has no active recipe and the demand comes from a chosen option alone.
    std::optional<std::int64_t> recipe_id{};
    std::int64_t demand_milli = 0;
};

// Any one of three signs is enough: the order's stamp, or a row for it in either ledger. The
// ledgers keep the order id as text, so it is passed a second time as `ref`.
bool already_consumed(db::Connection& conn, std::int64_t order_id, const std::string& ref) {
    return db::query_value<std::int64_t>(conn,
                                         "SELECT EXISTS(SELECT 1 FROM orders WHERE id = ?1 AND "
                                         "inventory_consumed_at IS NOT NULL) "
                                         "OR EXISTS(SELECT 1 FROM raw_material_movements "
                                         "WHERE reference_type = 'ORDER' AND reference_id = ?2) "
                                         "OR EXISTS(SELECT 1 FROM inventory_movements "
                                         "WHERE reference_type = 'ORDER' AND reference_id = ?2)",
                                         order_id, ref)
               .value_or(0) != 0;
}

std::vector<OrderLine> read_order_lines(db::Connection& conn, std::int64_t order_id) {
    auto st = conn.cached(
        "SELECT oi.id, oi.product_id, oi.quantity, p.track_inventory, p.is_active "
        "FROM order_items oi JOIN products p ON p.id = oi.product_id WHERE oi.order_id = ?1");
    st.bind(1, order_id);
    std::vector<OrderLine> lines{};
    while (st.step()) {
        try {
            const std::int64_t quantity = db::column_int64(st, 2);
            // Checked before the cast to 32 bits, which would otherwise wrap: 4294967297 would
            // become 1.
            if (quantity < 0 || quantity > std::numeric_limits<std::uint32_t>::max()) {
                throw core::AppError::Database(core::texts::recipes::kQuantityNotCount, quantity);
            }
            lines.push_back(OrderLine{
                .id = db::column_int64(st, 0),
                .product_id = db::column_int64(st, 1),
                .quantity = static_cast<std::uint32_t>(quantity),
                .tracked = db::column_int64(st, 3) == 1,
                .active = db::column_int64(st, 4) == 1,
            });
        } catch (const core::AppError& e) {
            // Errors from the column reads and the quantity check above both end here, so the
            // caller gets one kind of error with the cause inside its text.
            throw core::AppError::Database(core::texts::recipes::kItemsNotRead, e.message());
        }
    }
    return lines;
}

// Multiplies the recipe quantity by the units sold and merges the result into the line with the
// same material and order item. The demand_milli of `key` is ignored. For 2 units, a recipe's
// 18000 gives 36000; an option adding 9000 of the same material raises that line to 54000.
void add_demand(std::vector<DemandLine>& lines, const DemandLine& key, std::int64_t per_unit,
                std::uint32_t quantity,
                const core::Said<core::ErrorKind::ArithmeticOverflow, 0>& overflow_text) {
    std::int64_t demand = 0;
    if (__builtin_mul_overflow(per_unit, static_cast<std::int64_t>(quantity), &demand)) {
        throw core::AppError::ArithmeticOverflow(overflow_text);
    }
    const auto it = std::find_if(lines.begin(), lines.end(), [&](const DemandLine& l) {
        return l.raw_material_id == key.raw_material_id && l.order_item_id == key.order_item_id;
    });
    if (it == lines.end()) {
        lines.push_back(DemandLine{key.raw_material_id, key.order_item_id, key.product_id,
                                   key.recipe_id, demand});
    } else if (__builtin_add_overflow(it->demand_milli, demand, &it->demand_milli)) {
        throw core::AppError::ArithmeticOverflow(overflow_text);
    }
}

struct Material {
    std::int64_t stock = 0;
    std::int64_t cost = 0;
};

// Empty when no such row exists; the caller turns that into RawMaterialNotFound.
std::optional<Material> read_material(db::Connection& conn, std::int64_t id) {
    auto st = conn.cached(
        "SELECT current_stock_milli, cost_per_base_unit_milli_cents FROM raw_materials "
        "WHERE id = ?1");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return Material{db::column_int64(st, 0), db::column_int64(st, 1)};
}

// A sale holds several products: the refusal names the one it is short of.
core::AppError short_of(db::Connection& conn, std::int64_t product_id, std::int64_t available,
                        std::uint32_t units) {
    const auto name =
        db::query_value<std::string>(conn, "SELECT name FROM products WHERE id = ?1", product_id);
    // A product row that cannot be found gives an empty name, so the refusal still carries the id
    // and the quantities.
    return core::AppError::InsufficientProductStock(name.value_or(""), product_id, available,
                                                    units);
}

// The shortfall is in thousandths of the base unit, so 1500 is shown as 1.5. With nothing missing
// the note is only the sale number.
std::string sale_note(std::string_view order_number, std::int64_t shortfall_milli) {
    if (shortfall_milli <= 0) return fmt::format("Sale #{}", order_number);
    return fmt::format("Sale #{} — ناقص في المخزن {} (الكمية في البرنامج كانت أقل من الوصفة)",
                       order_number,
                       money::plain_decimal(static_cast<double>(shortfall_milli) / 1000.0));
}

}  // namespace

void consume_order_stock(db::Transaction& tx, std::int64_t order_id, std::string_view order_number,
                         std::int64_t user_id) {
    auto& conn = tx.conn();
    // One time for the whole call, so stock rows, movements and the order's stamp agree.
    // MaterialMovement holds only a view of it, so the string must outlive each append.
    const std::string time = time_text::now_utc_sql();
    const std::string ref = std::to_string(order_id);
    if (already_consumed(conn, order_id, ref)) return;

    // Everything is gathered and checked before the first write.
    std::vector<DemandLine> demand{};
    // Ordered by product id, so when several products are short the refusal names the one with the
    // lowest id.
    std::map<std::int64_t, std::uint32_t> finished_goods;  // product → units
    for (const OrderLine& line : read_order_lines(conn, order_id)) {
        if (!line.active) throw core::AppError::ProductInactive(line.product_id);
        const auto recipe_id = db::query_value<std::int64_t>(
            conn, "SELECT id FROM product_recipes WHERE product_id = ?1 AND is_active = 1 LIMIT 1",
            line.product_id);
        // A recipe takes precedence over tracking: a tracked product with an active recipe uses up
        // its materials and its own unit stock stays as it is.
        if (recipe_id) {
            auto st = conn.cached(
                "SELECT raw_material_id, quantity_milli FROM product_recipe_items "
                "WHERE recipe_id = ?1");
            st.bind(1, *recipe_id);
            while (st.step()) {
                add_demand(
                    demand, {db::column_int64(st, 0), line.id, line.product_id, recipe_id, 0},
                    db::column_int64(st, 1), line.quantity, core::texts::recipes::kDemandOverflow);
            }
        } else if (line.tracked) {
            // Starts at 0 and adds up over lines of the same product. Lines of 2 and 3 units are
            // checked against the stock as 5, where each alone might have passed.
            auto& units = finished_goods[line.product_id];
            if (__builtin_add_overflow(units, line.quantity, &units)) {
                throw core::AppError::ArithmeticOverflow(
                    core::texts::recipes::kFinishedGoodsOverflow);
            }
        }
        // Read for every line, with or without a recipe, so options on a finished good also use
        // their materials. The option quantity is per unit sold and is multiplied by the line
        // quantity as well.
        auto st = conn.cached(
            "SELECT mor.raw_material_id, mor.quantity_milli FROM order_item_modifiers oim "
            "JOIN modifier_option_recipes mor ON mor.modifier_option_id = oim.modifier_option_id "
            "WHERE oim.order_item_id = ?1 AND mor.is_active = 1");
        st.bind(1, line.id);
        while (st.step()) {
            add_demand(demand, {db::column_int64(st, 0), line.id, line.product_id, recipe_id, 0},
                       db::column_int64(st, 1), line.quantity,
                       core::texts::recipes::kModifierDemandOverflow);
        }
    }
    // Each material is read once: only the loop below changes it inside this transaction, and it
    // keeps these figures as it writes them.
    std::map<std::int64_t, Material> materials;
    for (const auto& d : demand) {
        if (materials.contains(d.raw_material_id)) continue;
        const auto m = read_material(conn, d.raw_material_id);
        // Thrown while nothing has been written yet, as are the two refusals in the next loop.
        if (!m) throw core::AppError::RawMaterialNotFound(d.raw_material_id);
        materials.emplace(d.raw_material_id, *m);
    }
    for (const auto& [product_id, units] : finished_goods) {
        const auto stock = db::query_value<std::int64_t>(
            conn, "SELECT stock FROM products WHERE id = ?1", product_id);
        if (!stock) throw core::AppError::ProductNotFound(product_id);
        if (*stock < units) throw short_of(conn, product_id, *stock, units);
    }

    for (const DemandLine& d : demand) {
        // Taken at its turn: two demand lines of one material (two products) see each other's
        // taking.
        Material& stored = materials.at(d.raw_material_id);
        // A copy from before the taking; the reference is then lowered, so the next demand line of
        // this material starts from the new balance.
        const Material m = stored;
        // Never more than is there, and never below 0. With 500 in stock and two lines of 300, the
        // first takes 300 and leaves 200; the second takes 200, leaves 0 and notes 100 as missing.
        const std::int64_t taken = std::min(std::max<std::int64_t>(m.stock, 0), d.demand_milli);
        const std::int64_t balance = m.stock - taken;
        stored.stock = balance;
        // With nothing taken the material row is left untouched, its updated_at included. The
        // movement below is still written, with a delta of 0, so the ledger keeps the cost and the
        // shortfall.
        if (taken > 0) {
            db::run(conn,
                    "UPDATE raw_materials SET current_stock_milli = ?1, updated_at = ?2 "
                    "WHERE id = ?3",
                    balance, time, d.raw_material_id);
        }
        append_material_movement(
            tx, MaterialMovement{
                    .raw_material_id = d.raw_material_id,
                    .recipe_id = d.recipe_id,
                    .product_id = d.product_id,
                    .order_item_id = d.order_item_id,
                    .movement_type = material_movement::kSaleConsumption,
                    .quantity_delta_milli = -taken,
                    .balance_after_milli = balance,
                    .unit_cost_milli_cents = m.cost,
                    // The whole demand is valued, also what was missing: the cost of the sale.
                    .total_cost_cents = purchase_pricing::line_cost_cents(d.demand_milli, m.cost),
                    .reference_type = material_reference::kOrder,
                    .reference_id = ref,
                    .notes = sale_note(order_number, d.demand_milli - taken),
                    .user_id = user_id,
                    .created_at = time,
                });
    }

    for (const auto& [product_id, units] : finished_goods) {
        // The condition in the UPDATE tests and lowers the stock in one statement, so it cannot go
        // below zero here even if the figure checked earlier no longer holds.
        const int changed = db::run(conn,
                                    "UPDATE products SET stock = stock - ?1 "
                                    "WHERE id = ?2 AND stock >= ?1",
                                    units, product_id);
        if (changed == 0) throw short_of(conn, product_id, std::int64_t{0}, units);
        // Read after the update, so the movement records the balance this sale left.
        auto st = conn.cached("SELECT stock, cost_price_cents FROM products WHERE id = ?1");
        st.bind(1, product_id);
        if (!st.step()) throw core::AppError::ProductNotFound(product_id);
        const std::int64_t balance = db::column_int64(st, 0);
        const std::int64_t unit_cost = db::column_int64(st, 1);
        // Both columns are already copied out; the reset ends the read before the movement is
        // written.
        st.reset();
        // One row per product with the total of its lines, unlike the material rows, which are
        // kept per order line.
        inventory::append_movement(tx, inventory::ProductMovement{
                                           .product_id = product_id,
                                           .movement_type = inventory::movement_type::kSale,
                                           .quantity_delta = -static_cast<std::int64_t>(units),
                                           .balance_after = balance,
                                           .unit_cost_cents = unit_cost,
                                           .reference_type = inventory::reference_type::kOrder,
                                           .reference_id = ref,
                                           .notes = fmt::format("Sale #{}", order_number),
                                           .user_id = user_id,
                                           .created_at = time,
                                       });
    }
    // Stamped even when the order took nothing, so an order without recipes or tracked products
    // also counts as consumed on the next call.
    db::run(conn, "UPDATE orders SET inventory_consumed_at = ?1 WHERE id = ?2", time, order_id);
}

}  // namespace recipes
