#pragma once
// The counter sale's file and its floor, for the benchmarks that time a sale: a file holding a
// year of sales (about 150,000 orders), five untracked products with two-material recipes and
// a cashier's open shift; the request of a 5-line cash sale of one of each; and the bare
// transaction that inserts the rows such a sale writes by hand, and nothing else.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/auth/sessions.hpp"
#include "application/checkout/sale_records.hpp"
#include "application/checkout/sale_service.hpp"
#include "core/time_text.hpp"
#include "data_size.hpp"
#include "same_rows.hpp"
#include "support/db_file.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace bench {

struct SaleYear {
    SaleYear() {
        f.conn->exec("PRAGMA foreign_keys = OFF;");
        token = f.open_session(f.add_user("cashier", "CASHIER"));
        cashier = auth::validate_session(*f.conn, token);
        shift = test_support::insert_shift(
            *f.conn, {.cashier_id = cashier.user_id, .opening_cash_cents = 50000});
        const auto category = test_support::seed_category(*f.conn);
        const auto milk = test_support::seed_material(*f.conn, {.stock_milli = 1'000'000'000'000});
        const auto beans = test_support::seed_material(
            *f.conn,
            {.sku = "RM-2", .name = "Beans", .base_unit = "G", .stock_milli = 1'000'000'000'000});
        recipe_lines = {{milk, 150'000}, {beans, 18'000}};
        for (int i = 0; i < 5; ++i) {
            products.push_back(test_support::seed_product(*f.conn, category,
                                                          {.name = fmt::format("P{}", i),
                                                           .selling_price_cents = 1000 + 100 * i,
                                                           .track_inventory = false}));
            recipes.push_back(test_support::seed_recipe(*f.conn, products.back(), recipe_lines));
        }
        // A year of history: old shifts' orders with two lines and a payment each.
        f.conn->exec(fmt::format(R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0})
INSERT INTO orders (order_number, shift_id, cashier_id, subtotal_cents, total_cents, created_at,
                    updated_at, client_request_id, client_request_hash, shift_seq)
SELECT 'OLD-' || i, NULL, 1, 2000, 2000, datetime('now', '-' || (i % 365) || ' days'),
       datetime('now'), 'old-' || i, lower(hex(randomblob(32))), NULL FROM n;
INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, line_total_cents)
SELECT id, 1, 1000, 1, 1000 FROM orders;
INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, line_total_cents)
SELECT id, 2, 1000, 1, 1000 FROM orders;
INSERT INTO payments (order_id, payment_method, amount_cents, created_at)
SELECT id, 'CASH', 2000, created_at FROM orders;
UPDATE sequences SET current_value = {0} + 10000 WHERE name = 'order_number';
COMMIT;
)sql",
                                 kYearOfOrders));
        f.conn->exec("PRAGMA foreign_keys = ON; ANALYZE;");
    }

    // One of each product, paid in cash; the caller names each sale's request id.
    checkout::CheckoutRequestDto request() const {
        checkout::CheckoutRequestDto r;
        std::int64_t total = 0;
        for (std::size_t i = 0; i < products.size(); ++i) {
            r.items.push_back({.product_id = products[i], .quantity = 1});
            total += 1000 + 100 * static_cast<std::int64_t>(i);
        }
        r.payments = {{"CASH", total}};
        return r;
    }

    // The rows a 5-line cash sale with two-material recipes writes, in one transaction on
    // `conn` (this file's own connection or another one open on it), with the values the sale
    // stores (its texts as long, its stock balances, its links between rows), and nothing else:
    // no checks, no pricing, no reads but what the writes return. `n` numbers the sale.
    void bare_sale(db::Connection& conn, std::int64_t n) const {
        db::Transaction tx(conn);
        const std::string now = time_text::now_utc_rfc3339();
        const std::string number = fmt::format(
            "ORD-{}", *db::query_value<std::int64_t>(
                          conn,
                          "UPDATE sequences SET current_value = current_value + 1, updated_at = "
                          "datetime('now') WHERE name = 'order_number' RETURNING current_value"));
        db::run(conn,
                "INSERT INTO orders (order_number, shift_id, cashier_id, order_type, "
                "order_channel, order_status, subtotal_cents, discount_cents, total_cents, "
                "payment_method, payment_status, source, status, client_request_id, "
                "client_request_hash, created_at, updated_at, promo_discount_cents, "
                "loyalty_discount_cents) VALUES (?1, ?2, ?3, 'COUNTER', 'COUNTER', 'COMPLETED', "
                "6000, 0, 6000, 'CASH', 'PAID', 'POS_COUNTER', 'PAID', ?4, ?5, ?6, ?6, 0, 0)",
                number, shift, cashier.user_id, "bare-" + std::to_string(n), kRequestHashText, now);
        const std::int64_t order = conn.last_insert_rowid();
        const std::string reason = "Sale #" + number;
        for (std::size_t i = 0; i < products.size(); ++i) {
            const std::int64_t price = 1000 + 100 * static_cast<std::int64_t>(i);
            db::run(conn,
                    "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
                    "modifiers_total_cents, line_total_cents, discount_cents) "
                    "VALUES (?1, ?2, ?3, 1, 0, ?3, 0)",
                    order, products[i], price);
            const std::int64_t item = conn.last_insert_rowid();
            for (const auto& [material, quantity] : recipe_lines) {
                const std::int64_t balance = *db::query_value<std::int64_t>(
                    conn,
                    "UPDATE raw_materials SET current_stock_milli = current_stock_milli - ?1, "
                    "updated_at = datetime('now') WHERE id = ?2 RETURNING current_stock_milli",
                    quantity, material);
                db::run(conn,
                        "INSERT INTO raw_material_movements (raw_material_id, recipe_id, "
                        "product_id, movement_type, quantity_delta_milli, balance_after_milli, "
                        "unit_cost_milli_cents, total_cost_cents, reference_type, reference_id, "
                        "notes, user_id, created_at, order_item_id) VALUES (?1, ?2, ?3, "
                        "'SALE_CONSUMPTION', ?4, ?5, 0, 0, 'ORDER', ?6, ?7, ?8, datetime('now'), "
                        "?9)",
                        material, recipes[i], products[i], -quantity, balance,
                        std::to_string(order), reason, cashier.user_id, item);
            }
        }
        db::run(conn, "UPDATE orders SET inventory_consumed_at = datetime('now') WHERE id = ?1",
                order);
        db::run(conn,
                "INSERT INTO payments (order_id, shift_id, payment_method, amount_cents, "
                "created_at) VALUES (?1, ?2, 'CASH', 6000, ?3)",
                order, shift, now);
        db::run(conn,
                "INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, "
                "authorized_by, created_at) VALUES (?1, 'PAY_IN', 6000, ?2, ?3, ?4)",
                shift, reason, cashier.user_id, now);
        tx.commit();
    }

    // Whether bare_sale writes the rows a sale writes; otherwise the run stops with how they
    // differ. Makes one of each.
    bool floor_writes_alike(benchmark::State& state) {
        auto r = request();
        r.client_request_id = "floor-check";
        return bench::floor_writes_alike(
            state, *f.conn, "complete_sale",
            [&] { checkout::complete_sale(*f.conn, cashier, {}, r); }, "the bare sale",
            [&] { bare_sale(*f.conn, 0); });
    }

    static inline const std::int64_t kYearOfOrders = sized<std::int64_t>(150'000, 1'500);

    test_support::DbFile f;
    std::string token;  // the cashier's open session
    auth::SessionUser cashier;
    std::int64_t shift = 0;
    std::vector<std::int64_t> products;
    std::vector<std::int64_t> recipes;  // each product's
    // What each recipe takes: (material, thousandths of its unit), milk and beans.
    std::vector<std::pair<std::int64_t, std::int64_t>> recipe_lines;
};

}  // namespace bench
