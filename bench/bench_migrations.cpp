// Start-up costs of the database: migrating an empty file, and the maintenance and the
// foreign-key check on a file that holds a year of a busy café; the whole start on that file,
// the first after the year and a start of every day, beside opening it alone.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "application/backup/create.hpp"
#include "application/printing/queue.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "infrastructure/persistence/maintenance.hpp"
#include "infrastructure/persistence/migration.hpp"
#include "support/db_file.hpp"

namespace {

namespace fs = std::filesystem;

// The run's data home (the structured log goes there too) and its migrated file, which
// year_file() fills once.
test_support::DbFile& scratch() {
    static test_support::DbFile file;
    return file;
}

fs::path scratch_path(const std::string& name) { return scratch().home.app_dir() / name; }

// One year: 2 shifts a day, ≈410 orders a day with 2.5 lines each, 10 raw-material movements
// per order, 2 print jobs per order; every start has already cleared the bytes of finished
// jobs except those of the last day, and the outbox keeps a year of sent events. The rows the
// maintenance ages out by the clock (sent outbox rows after 30 days, sessions 30 days past
// their expiry, the print audit after 90) keep a day clear of each side of their cut-off: the
// file is made once and the clock moves on through the run, so every repetition of a start
// still finds the same rows old enough.
constexpr std::string_view year_of_cafe = R"sql(
INSERT INTO users (id, username, full_name, role, pin_hash) VALUES
    (1, 'owner', 'Owner', 'OWNER', 'h'), (2, 'c1', 'Cashier 1', 'CASHIER', 'h'), (3, 'c2', 'Cashier 2', 'CASHIER', 'h');
INSERT INTO categories (id, name) VALUES (1, 'Hot'), (2, 'Cold'), (3, 'Food');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {products})
INSERT INTO products (id, category_id, name, selling_price_cents, search_token)
SELECT i, 1 + i % 3, 'Product ' || i, 500 + i * 10, 'product ' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {materials})
INSERT INTO raw_materials (id, sku, name, category, base_unit, current_stock_milli, search_token)
SELECT i, 'RM' || i, 'Material ' || i, 'DAIRY', 'ML', 100000000, 'material ' || i FROM n;
INSERT INTO product_recipes (id, product_id) SELECT id, id FROM products;
INSERT INTO printers (id, name, role, endpoint) VALUES (1, 'Receipt', 'RECEIPT', 'r'), (2, 'Bar', 'BAR', 'b');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {shifts})
INSERT INTO shifts (id, cashier_id, opened_at, closed_at, opening_cash_cents, closing_cash_actual_cents, expected_cash_cents, status)
SELECT i, 2 + i % 2, datetime('now', '-365 days', '+' || ((i - 1) * 12) || ' hours'),
       datetime('now', '-365 days', '+' || (i * 12) || ' hours'), 50000, 100000, 100000, 'CLOSED' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {orders})
INSERT INTO orders (id, order_number, shift_id, cashier_id, subtotal_cents, total_cents, created_at, updated_at,
                    prep_status, shift_seq)
SELECT i, 'ORD-' || (1000 + i), 1 + (i - 1) / {per_shift}, 2 + ((1 + (i - 1) / {per_shift}) % 2), 1500, 1500,
       datetime('now', '-365 days', '+' || (i * {order_seconds}) || ' seconds'),
       datetime('now', '-365 days', '+' || (i * {order_seconds}) || ' seconds'), 'SERVED', 1 + (i - 1) % {per_shift} FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {lines})
INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, line_total_cents)
SELECT 1 + (i - 1) * {orders} / {lines}, 1 + i % {products}, 600, 1, 600 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {movements})
INSERT INTO raw_material_movements (raw_material_id, recipe_id, product_id, movement_type, quantity_delta_milli,
                                    balance_after_milli, unit_cost_milli_cents, total_cost_cents,
                                    reference_type, reference_id, user_id, created_at)
SELECT 1 + i % {materials}, 1 + i % {products}, 1 + i % {products}, 'SALE_CONSUMPTION', -20000, 50000000, 30, 1,
       'ORDER', CAST(1 + (i - 1) / 10 AS TEXT), 2, datetime('now', '-365 days', '+' || (i * {movement_seconds}) || ' seconds') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {jobs})
INSERT INTO print_jobs (order_id, printer_id, job_type, status, idempotency_key, raw_payload, created_at, completed_at)
SELECT 1 + (i - 1) / 2, 1 + i % 2, CASE i % 2 WHEN 0 THEN 'BAR_TICKET' ELSE 'RECEIPT' END,
       CASE WHEN i % 500 = 0 THEN 'FAILED' ELSE 'COMPLETED' END, 'job-' || i,
       CASE WHEN i > {jobs} - {day_jobs} THEN randomblob(4096) ELSE X'' END,
       datetime('now', '-365 days', '+' || (i * {job_seconds}) || ' seconds'),
       datetime('now', '-365 days', '+' || (i * {job_seconds}) || ' seconds') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {orders})
INSERT INTO cloud_sync_outbox (entity_type, entity_id, action, payload_json, status, created_at, sent_at)
SELECT 'order', CAST(i AS TEXT), 'created', '{{"orderId":' || i || ',"totalCents":1500}}', 'SENT',
       datetime('now', '-365 days', '+' || (i * {order_seconds}) || ' seconds'),
       datetime('now', '-365 days', '+' || (i * {order_seconds}) || ' seconds') FROM n
 WHERE i * {order_seconds} NOT BETWEEN 334 * 86400 AND 336 * 86400;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {reprints})
INSERT INTO print_audit_logs (print_job_id, order_id, printer_id, user_id, action, created_at)
SELECT i * 100, i * 50, 1, 2, 'REPRINT', datetime('now', '-365 days', '+' || (i * {reprint_seconds}) || ' seconds') FROM n
 WHERE i * {reprint_seconds} NOT BETWEEN 274 * 86400 AND 276 * 86400;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {sessions})
INSERT INTO user_sessions (token, user_id, created_at, expires_at)
SELECT 'token-' || i, 2 + i % 2, datetime('now', '-365 days', '+' || (i * {session_hours}) || ' hours'),
       strftime('%Y-%m-%dT%H:%M:%S', 'now', '-365 days', '+' || (i * {session_hours} + 12) || ' hours') || '+00:00' FROM n
 WHERE i * {session_hours} + 12 NOT BETWEEN 334 * 24 AND 336 * 24;
)sql";

// The year's rows: small data keeps one row in a hundred of each large table, a hundred times
// as far apart, so that the same year holds them and the same rows age out by the clock.
std::string year_of_cafe_sql() {
    const int thin = bench::sized(1, 100);
    const int shifts = 730;
    const int orders = 150'000 / thin;
    return fmt::format(year_of_cafe, fmt::arg("products", 60), fmt::arg("materials", 40),
                       fmt::arg("shifts", shifts), fmt::arg("orders", orders),
                       fmt::arg("per_shift", (orders + shifts - 1) / shifts),
                       fmt::arg("order_seconds", 210 * thin), fmt::arg("lines", 370'000 / thin),
                       fmt::arg("movements", 1'500'000 / thin),
                       fmt::arg("movement_seconds", 21 * thin), fmt::arg("jobs", 300'000 / thin),
                       fmt::arg("day_jobs", 1'000 / thin), fmt::arg("job_seconds", 105 * thin),
                       fmt::arg("reprints", 3'000 / thin),
                       fmt::arg("reprint_seconds", 10'500 * thin),
                       fmt::arg("sessions", 1'000 / thin), fmt::arg("session_hours", 8 * thin));
}

const fs::path& year_file() {
    static const fs::path path = [] {
        auto& file = scratch();
        db::Transaction tx(*file.conn);
        file.conn->exec(year_of_cafe_sql());
        tx.commit();
        file.conn->exec("PRAGMA wal_checkpoint(TRUNCATE);");
        file.conn.reset();
        return file.db_path();
    }();
    return path;
}

void BM_ApplyAllMigrationsToEmptyFile(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto path = scratch_path("empty-" + std::to_string(n++) + ".db");
        auto conn = connection::open_connection(path);
        state.ResumeTiming();

        benchmark::DoNotOptimize(apply_migrations(*conn));

        state.PauseTiming();
        conn.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
        state.ResumeTiming();
    }
}
GUARDED_BENCHMARK(BM_ApplyAllMigrationsToEmptyFile)->Unit(benchmark::kMillisecond);

// Each run starts from the same year-old file.
void BM_StartupMaintenanceYearOfCafe(benchmark::State& state) {
    const auto copy = scratch_path("maintained.db");
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(year_file(), copy, fs::copy_options::overwrite_existing);
        auto conn = connection::open_connection(copy);
        state.ResumeTiming();

        const auto report = persistence::run_startup_maintenance(*conn, true);

        state.PauseTiming();
        state.counters["payloads_cleared"] = static_cast<double>(report.print_payloads_cleared);
        state.counters["outbox_deleted"] = static_cast<double>(report.outbox_rows_deleted);
        state.counters["vacuumed"] = report.vacuumed ? 1 : 0;
        state.counters["file_MiB"] = static_cast<double>(report.bytes_after) / (1024.0 * 1024.0);
        conn.reset();
        state.ResumeTiming();
    }
}
GUARDED_BENCHMARK(BM_StartupMaintenanceYearOfCafe)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ForeignKeyCheckYearOfCafe(benchmark::State& state) {
    auto conn = connection::open_connection(year_file());
    for (auto _ : state) {
        auto st = conn->prepare("PRAGMA foreign_key_check");
        int rows = 0;
        while (st.step()) ++rows;
        benchmark::DoNotOptimize(rows);
    }
}
GUARDED_BENCHMARK(BM_ForeignKeyCheckYearOfCafe)->Unit(benchmark::kMillisecond)->Iterations(3);

// The runner on a file with nothing pending, its integrity check included (which start-up runs
// beside its first commands instead).
void BM_ApplyMigrationsNothingPendingYearOfCafe(benchmark::State& state) {
    auto conn = connection::open_connection(year_file());
    for (auto _ : state) benchmark::DoNotOptimize(apply_migrations(*conn));
}
GUARDED_BENCHMARK(BM_ApplyMigrationsNothingPendingYearOfCafe)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Whether a start's run includes the foreign-key check that the application runs beside its
// first commands: without it the run ends where the first command could be served, with it the
// run holds all the work the start gives the machine.
enum class Check { left_running, run_through };

void start_arguments(benchmark::internal::Benchmark* b) {
    b->ArgName("with_check")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
}

Check check_of(const benchmark::State& state) {
    return state.range(0) ? Check::run_through : Check::left_running;
}

// What a start does to the file before the first command: open it, migrate (nothing is
// pending; the integrity check is made ready for the first commands), fail the jobs a crash
// left printing, the maintenance; then, when asked, the integrity check to its end.
std::unique_ptr<db::Connection> start_database(const fs::path& file, Check check) {
    auto conn = connection::open_connection(file);
    benchmark::DoNotOptimize(migration::apply_pending(*conn, migration::migration_list(),
                                                      migration::AfterCommit::leave_to_caller));
    migration::CommittedCheck integrity(*conn);  // its connections are opened here
    benchmark::DoNotOptimize(printing::recover_interrupted_jobs(*conn));
    benchmark::DoNotOptimize(persistence::run_startup_maintenance(*conn, true));
    if (check == Check::run_through) integrity.run();
    return conn;
}

// The first start after a year: the maintenance clears a year of sent outbox rows and printed
// pictures.
void BM_StartYearOfCafe(benchmark::State& state) {
    const auto copy = scratch_path("started.db");
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(year_file(), copy, fs::copy_options::overwrite_existing);
        state.ResumeTiming();

        auto conn = start_database(copy, check_of(state));

        state.PauseTiming();
        conn.reset();
        state.ResumeTiming();
    }
}
GUARDED_BENCHMARK(BM_StartYearOfCafe)->Apply(start_arguments);

// A start of every day: the file as yesterday's start left it, and the check for today's
// automatic backup, which is already made.
void BM_NormalStartYearOfCafe(benchmark::State& state) {
    const auto started = scratch_path("started-yesterday.db");
    const auto copy = scratch_path("started-today.db");
    const auto backups = scratch_path("backups");
    if (!fs::exists(started)) {
        fs::copy_file(year_file(), started);
        auto conn = start_database(started, Check::run_through);
        backup::run_auto_backup(*conn, backups);
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(started, copy, fs::copy_options::overwrite_existing);
        state.ResumeTiming();

        auto conn = start_database(copy, check_of(state));
        backup::remove_partial_copies(backups);
        benchmark::DoNotOptimize(backup::run_auto_backup(*conn, backups));

        state.PauseTiming();
        conn.reset();
        state.ResumeTiming();
    }
}
GUARDED_BENCHMARK(BM_NormalStartYearOfCafe)->Apply(start_arguments);

// The floor of a start: opening the same file with the real connection settings.
void BM_OpenYearOfCafe(benchmark::State& state) {
    const auto copy = scratch_path("opened.db");
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(year_file(), copy, fs::copy_options::overwrite_existing);
        state.ResumeTiming();

        auto conn = connection::open_connection(copy);
        benchmark::DoNotOptimize(conn);

        state.PauseTiming();
        conn.reset();
        state.ResumeTiming();
    }
}
GUARDED_BENCHMARK(BM_OpenYearOfCafe)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
