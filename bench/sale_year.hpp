#pragma once
// The counter sale's file and its floor, for the benchmarks that time a sale: a file holding a
// year of sales (about 150,000 orders), five untracked products with two-material recipes and
// a cashier's open shift; the request of a 5-line cash sale of one of each; and the bare
// transaction that inserts the rows such a sale writes by hand, and nothing else.

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/auth/sessions.hpp"
#include "application/checkout/sale_records.hpp"
#include "data_size.hpp"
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
        for (int i = 0; i < 5; ++i) {
            products.push_back(test_support::seed_product(*f.conn, category,
                                                          {.name = fmt::format("P{}", i),
                                                           .selling_price_cents = 1000 + 100 * i,
                                                           .track_inventory = false}));
            test_support::seed_recipe(*f.conn, products.back(), {{milk, 150'000}, {beans, 18'000}});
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
    // `conn` (this file's own connection or another one open on it); `n` numbers the sale.
    void bare_sale(db::Connection& conn, std::int64_t n) const {
        db::Transaction tx(conn);
        db::run(
            conn,
            "UPDATE sequences SET current_value = current_value + 1 WHERE name = 'order_number'");
        db::run(conn,
                "INSERT INTO orders (order_number, shift_id, cashier_id, subtotal_cents, "
                "total_cents, created_at, updated_at, client_request_id, client_request_hash) "
                "VALUES (?1, ?2, ?3, 6000, 6000, datetime('now'), datetime('now'), ?1, ?1)",
                "BARE-" + std::to_string(n), shift, cashier.user_id);
        const std::int64_t order = conn.last_insert_rowid();
        for (const auto product : products) {
            db::run(conn,
                    "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
                    "line_total_cents, discount_cents) VALUES (?1, ?2, 1200, 1, 1200, 0)",
                    order, product);
            for (const std::int64_t material : {1, 2}) {
                db::run(conn,
                        "UPDATE raw_materials SET current_stock_milli = current_stock_milli - "
                        "1000 WHERE id = ?1",
                        material);
                db::run(conn,
                        "INSERT INTO raw_material_movements (raw_material_id, product_id, "
                        "movement_type, quantity_delta_milli, balance_after_milli, "
                        "unit_cost_milli_cents, total_cost_cents, reference_type, reference_id, "
                        "user_id, created_at) VALUES (?1, ?2, 'SALE_CONSUMPTION', -1000, 0, 0, "
                        "0, 'ORDER', ?3, ?4, datetime('now'))",
                        material, product, std::to_string(order), cashier.user_id);
            }
        }
        db::run(conn, "UPDATE orders SET inventory_consumed_at = datetime('now') WHERE id = ?1",
                order);
        db::run(conn,
                "INSERT INTO payments (order_id, shift_id, payment_method, amount_cents, "
                "created_at) VALUES (?1, ?2, 'CASH', 6000, datetime('now'))",
                order, shift);
        db::run(conn,
                "INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, "
                "authorized_by, created_at) VALUES (?1, 'PAY_IN', 6000, 'Sale', ?2, "
                "datetime('now'))",
                shift, cashier.user_id);
        tx.commit();
    }

    static inline const std::int64_t kYearOfOrders = sized<std::int64_t>(150'000, 1'500);

    test_support::DbFile f;
    std::string token;  // the cashier's open session
    auth::SessionUser cashier;
    std::int64_t shift = 0;
    std::vector<std::int64_t> products;
};

}  // namespace bench
