// What durability costs a sale: one write transaction of the size a sale will have (the order,
// its lines, the stock movement and the stock update, in one BEGIN IMMEDIATE … COMMIT) on a
// real migrated file, with the connection's synchronous level FULL (2) and NORMAL (1) beside it.
// The file lives in the system's temporary folder, so the numbers are only as real as that
// folder's disk.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "guarded.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "infrastructure/persistence/migration.hpp"
#include "support/temp_dir.hpp"

namespace {

// The structured log goes into the run's own folder; the data home comes back afterwards.
struct SaleFile {
    SaleFile() {
        apply_migrations(*conn);
        conn->exec(R"sql(
INSERT INTO users (id, username, full_name, role, pin_hash) VALUES (1, 'c1', 'Cashier', 'CASHIER', 'h');
INSERT INTO categories (id, name) VALUES (1, 'Hot');
INSERT INTO products (id, category_id, name, selling_price_cents, search_token)
    VALUES (1, 1, 'Latte', 600, 'latte'), (2, 1, 'Tea', 400, 'tea');
INSERT INTO raw_materials (id, sku, name, category, base_unit, current_stock_milli, search_token)
    VALUES (1, 'RM1', 'Milk', 'DAIRY', 'ML', 1000000000000, 'milk');
INSERT INTO product_recipes (id, product_id) VALUES (1, 1);
INSERT INTO shifts (id, cashier_id, opened_at, opening_cash_cents, status)
    VALUES (1, 1, datetime('now'), 50000, 'OPEN');
)sql");
    }
    test_support::TempDir dir;
    test_support::ScopedEnv data_home{"XDG_DATA_HOME", (dir.path() / "data").string()};
    std::unique_ptr<db::Connection> conn = connection::open_connection(dir.path() / "data.db");
};

void commit_sale(db::Connection& conn, std::int64_t n) {
    db::Transaction tx(conn);
    db::run(conn,
            "INSERT INTO orders (order_number, shift_id, cashier_id, subtotal_cents, total_cents, "
            "created_at, updated_at, prep_status, shift_seq) "
            "VALUES (?1, 1, 1, 1000, 1000, datetime('now'), datetime('now'), 'SERVED', ?2)",
            "ORD-" + std::to_string(n), n);
    const std::int64_t order_id = conn.last_insert_rowid();
    db::run(conn,
            "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
            "line_total_cents) VALUES (?1, 1, 600, 1, 600), (?1, 2, 400, 1, 400)",
            order_id);
    db::run(conn,
            "INSERT INTO raw_material_movements (raw_material_id, recipe_id, product_id, "
            "movement_type, quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, "
            "total_cost_cents, reference_type, reference_id, user_id, created_at) "
            "VALUES (1, 1, 1, 'SALE_CONSUMPTION', -200000, 0, 30, 6, 'ORDER', ?1, 1, "
            "datetime('now'))",
            std::to_string(order_id));
    db::run(conn,
            "UPDATE raw_materials SET current_stock_milli = current_stock_milli - 200000 "
            "WHERE id = 1");
    tx.commit();
}

// Argument: the synchronous level, 2 (FULL, as the application opens the file) or 1 (NORMAL).
void BM_SaleCommit(benchmark::State& state) {
    SaleFile f;
    const auto level = state.range(0);
    f.conn->exec(level == 2 ? "PRAGMA synchronous = FULL;" : "PRAGMA synchronous = NORMAL;");
    if (connection::read_diagnostics(*f.conn).synchronous != level) {
        state.SkipWithError("the synchronous level did not take");
        return;
    }
    std::int64_t n = 0;
    for (auto _ : state) commit_sale(*f.conn, ++n);
    state.SetItemsProcessed(state.iterations());
}
GUARDED_BENCHMARK(BM_SaleCommit)
    ->ArgName("synchronous")
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
