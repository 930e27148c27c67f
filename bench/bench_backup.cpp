// A backup of a file the size of a year's trading (about 440 MiB): how long the copy takes, and
// the longest a concurrent command waits for the database lock meanwhile — the whole copy when
// the copy holds the lock (a command's backup), one step when it takes the lock per step (the
// daily backup of a program left running). A reader thread takes the lock over and over and
// keeps the longest wait as the counter max_lock_wait_ms. Then the owner's manual backup through
// the router, as the backup screen asks for it, while the counter rings up a cash sale every
// few milliseconds: the longest a sale waited, beside the same sales with no backup running.
//
// The file is a migrated schema plus 440 MiB of random blobs: the copy's cost is its pages,
// whatever rows they hold. It lives in the system's temporary folder, so the numbers are only as
// real as that folder's disk.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/backup/create.hpp"
#include "commands/framework/app_state.hpp"
#include "counter_sales.hpp"
#include "main/daily_backup.hpp"
#include "support/db_file.hpp"
#include "support/router_harness.hpp"
#include "support/scoped_env.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBlobBytes = 64 * 1024;
constexpr int kBlobs = 440 * 1024 * 1024 / kBlobBytes;

// The migrated file in a data home of its own, with the counter's staff, products and open
// shift; the router holds the one connection the commands, the copies and the sales share.
struct YearSizedFile {
    YearSizedFile() {
        auto& conn = *file.conn;
        conn.exec("CREATE TABLE filler (id INTEGER PRIMARY KEY, payload BLOB NOT NULL)");
        {
            db::Transaction tx(conn);
            for (int i = 0; i < kBlobs; ++i) {
                db::run(conn, "INSERT INTO filler (payload) VALUES (randomblob(?1))", kBlobBytes);
            }
            tx.commit();
        }
        owner = file.add_user("owner", "OWNER");
        cashier = file.caller(file.add_user("cashier", "CASHIER"));
        test_support::insert_shift(conn,
                                   {.cashier_id = cashier.user_id, .opening_cash_cents = 50000});
        const auto category = test_support::seed_category(conn);
        for (int i = 0; i < 2; ++i) {
            products[i] = test_support::seed_product(conn, category,
                                                     {.name = "Item " + std::to_string(i),
                                                      .selling_price_cents = 2000 + 500 * i,
                                                      .track_inventory = false});
        }
        conn.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        router = std::make_unique<test_support::FileRouter>(file.db_path());
        db = router->state.db;
        dir = file.home.app_dir();
    }
    test_support::DbFile file;
    std::unique_ptr<test_support::FileRouter> router;
    app::DbHandle db;
    fs::path dir;
    std::int64_t owner = 0;
    auth::SessionUser cashier;
    std::int64_t products[2] = {0, 0};
};

YearSizedFile& year_file() {
    static YearSizedFile file;
    return file;
}

// Takes the lock over and over until stopped, keeping the longest wait.
class LockProbe {
public:
    explicit LockProbe(const app::DbHandle& db)
        : thread_([this, db] {
              while (!stop_) {
                  const auto asked = Clock::now();
                  {
                      auto conn = db.lock();
                      const auto waited = Clock::now() - asked;
                      if (waited > longest_) longest_ = waited;
                      db::query_value<std::int64_t>(*conn, "SELECT COUNT(*) FROM users");
                  }
                  std::this_thread::yield();
              }
          }) {}
    double stop_ms() {
        stop_ = true;
        thread_.join();
        return std::chrono::duration<double, std::milli>(longest_).count();
    }

private:
    std::atomic<bool> stop_{false};
    Clock::duration longest_{};
    std::thread thread_;
};

void run_copy(benchmark::State& state, bool stepwise) {
    auto& file = year_file();
    const fs::path folder = file.dir / "backups";
    double worst_ms = 0;
    for (auto _ : state) {
        LockProbe probe(file.db);
        backup::BackupEntryDto entry;
        if (stepwise) {
            entry = backup::create_backup_stepwise(app::step_lock(file.db), folder, "auto");
        } else {
            auto conn = file.db.lock();
            entry = backup::create_backup(*conn, folder, "manual");
        }
        worst_ms = std::max(worst_ms, probe.stop_ms());
        state.PauseTiming();
        fs::remove(entry.path);
        state.ResumeTiming();
    }
    state.counters["max_lock_wait_ms"] = worst_ms;
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(fs::file_size(file.dir / "data.db")));
}

void BM_CreateBackupHoldingTheLock(benchmark::State& state) { run_copy(state, false); }
void BM_CreateBackupStepwise(benchmark::State& state) { run_copy(state, true); }

// A manual backup through the router under the owner's session, as the backup screen asks for it,
// beside a counter of cash sales on the same lock; `with_backup` false keeps the counter alone
// for as long as a backup takes.
void run_counter(benchmark::State& state, bool with_backup) {
    auto& file = year_file();
    // The backups folder and the log follow the file's own home, whatever other fixtures set.
    test_support::ScopedEnv data("XDG_DATA_HOME", file.file.home.data_home().string());
    test_support::ScopedEnv documents("XDG_DOCUMENTS_DIR", file.file.home.documents().string());
    const nlohmann::json args{{"sessionToken", file.file.open_session(file.owner)}};
    bench_support::CounterSales counter(file.db.with_lock(), file.cashier, file.products[0],
                                        file.products[1], 4500);
    for (auto _ : state) {
        counter.measuring = true;
        if (with_backup) {
            const auto r = file.router->call("backup_create", args);
            counter.measuring = false;
            state.PauseTiming();
            const auto reply = nlohmann::json::parse(r.body, nullptr, false);
            if (r.rejected || !reply.is_object() || reply.value("success", false) != true) {
                state.SkipWithError(r.body.c_str());
                break;
            }
            fs::remove(reply["data"].value("path", std::string()));
            // The lock is not fair: a sale still waiting gets in before the next copy starts.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            state.ResumeTiming();
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            counter.measuring = false;
        }
        if (counter.failed()) {
            state.SkipWithError(counter.error().c_str());
            break;
        }
    }
    state.counters["longest_sale_wait_ms"] = counter.longest_wait_us() / 1000.0;
    state.counters["sales"] = static_cast<double>(counter.sales());
}

void BM_CashSaleDuringManualBackup(benchmark::State& state) { run_counter(state, true); }
void BM_CashSaleWithoutBackup(benchmark::State& state) { run_counter(state, false); }

}  // namespace

BENCHMARK(BM_CreateBackupHoldingTheLock)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CreateBackupStepwise)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CashSaleDuringManualBackup)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_CashSaleWithoutBackup)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
