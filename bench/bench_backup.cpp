// A backup of a file the size of a year's trading (about 440 MiB): how long the copy takes, and
// the longest a concurrent command waits for the database lock meanwhile — the whole copy when
// the copy holds the lock (a command's backup), one step when it takes the lock per step (the
// daily backup of a program left running). A reader thread takes the lock over and over and
// keeps the longest wait as the counter max_lock_wait_ms. Then the owner's manual backup through
// the router, as the backup screen asks for it, while the counter rings up a cash sale through
// the router every few milliseconds: the longest a sale's whole call took (its wait for the
// lock, its work and its commit's flush to the disk), beside the same sales with no backup
// running. Last, two manual backups asked for at once through the router on a file of about
// 300 MiB, the second waiting for the first, beside one alone.
//
// The files are a migrated schema plus random blobs: the copy's cost is its pages, whatever rows
// they hold. They live in the system's temporary folder, so the numbers are only as real as
// that folder's disk.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/backup/create.hpp"
#include "commands/framework/app_state.hpp"
#include "guarded.hpp"
#include "main/daily_backup.hpp"
#include "put_back.hpp"
#include "support/db_file.hpp"
#include "support/router_harness.hpp"
#include "support/scoped_env.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBlobBytes = 64 * 1024;

// The migrated file in a data home of its own, with the counter's staff, products and open
// shift; the router holds the one connection the commands, the copies and the sales share.
struct YearSizedFile {
    explicit YearSizedFile(int mib) {
        auto& conn = *file.conn;
        conn.exec("CREATE TABLE filler (id INTEGER PRIMARY KEY, payload BLOB NOT NULL)");
        {
            db::Transaction tx(conn);
            for (int i = 0; i < mib * 1024 * 1024 / kBlobBytes; ++i) {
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
    static YearSizedFile file(440);
    return file;
}

YearSizedFile& smaller_file() {
    static YearSizedFile file(300);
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
    ~LockProbe() {
        if (thread_.joinable()) stop_ms();
    }
    LockProbe(const LockProbe&) = delete;
    LockProbe& operator=(const LockProbe&) = delete;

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

// A counter ringing up a two-line cash sale through the router every 2 ms, as the till asks
// for it, until stopped: the longest whole call (the wait for the lock, the sale, its commit)
// of the sales asked for while `measuring` is set. The thread is joined before the figures are
// read, so a sale still running when measuring ends is counted.
class RouterCounter {
public:
    RouterCounter(test_support::FileRouter& router, std::string token, std::int64_t first,
                  std::int64_t second)
        : router_(router),
          token_(std::move(token)),
          first_(first),
          second_(second),
          thread_([this] { run(); }) {}
    ~RouterCounter() { stop(); }
    RouterCounter(const RouterCounter&) = delete;
    RouterCounter& operator=(const RouterCounter&) = delete;

    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    std::atomic<bool> measuring{false};
    // After stop().
    double longest_ms() const { return longest_ms_; }
    std::int64_t sales() const { return sales_; }
    const std::string& error() const { return error_; }

private:
    void run() {
        static std::atomic<int> runs{0};
        const int run = ++runs;
        for (std::int64_t n = 1; !stop_; ++n) {
            const bool counted = measuring;
            const nlohmann::json args{
                {"sessionToken", token_},
                {"request",
                 {{"items",
                   {{{"productId", first_},
                     {"quantity", 1},
                     {"modifiers", nlohmann::json::array()}},
                    {{"productId", second_},
                     {"quantity", 1},
                     {"modifiers", nlohmann::json::array()}}}},
                  {"payments", {{{"paymentMethod", "CASH"}, {"amountCents", 4500}}}},
                  {"clientRequestId", fmt::format("router-counter-{}-{}", run, n)}}}};
            const auto asked = Clock::now();
            const auto r = router_.call("complete_sale", args);
            const double took =
                std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
            const auto reply = nlohmann::json::parse(r.body, nullptr, false);
            if (r.rejected || !reply.is_object() || reply.value("success", false) != true) {
                error_ = r.body;
                return;
            }
            if (counted) {
                longest_ms_ = std::max(longest_ms_, took);
                ++sales_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    test_support::FileRouter& router_;
    const std::string token_;
    const std::int64_t first_;
    const std::int64_t second_;
    std::atomic<bool> stop_{false};
    double longest_ms_ = 0;
    std::int64_t sales_ = 0;
    std::string error_;
    std::thread thread_;
};

// The backups folder and the log follow the file's own home, whatever other fixtures set.
struct OwnHome {
    explicit OwnHome(YearSizedFile& file)
        : data("XDG_DATA_HOME", file.file.home.data_home().string()),
          documents("XDG_DOCUMENTS_DIR", file.file.home.documents().string()) {}
    test_support::ScopedEnv data;
    test_support::ScopedEnv documents;
};

// One manual backup through the router as the owner asks for it; its path, or nothing (and
// the benchmark skipped) when it failed.
std::optional<std::string> manual_backup(benchmark::State& state, YearSizedFile& file,
                                         const nlohmann::json& args) {
    const auto r = file.router->call("backup_create", args);
    const auto reply = nlohmann::json::parse(r.body, nullptr, false);
    if (r.rejected || !reply.is_object() || reply.value("success", false) != true) {
        state.SkipWithError(r.body.c_str());
        return std::nullopt;
    }
    return reply["data"].value("path", std::string());
}

// A manual backup through the router under the owner's session, as the backup screen asks for it,
// beside a counter of cash sales through the same router; `with_backup` false keeps the counter
// alone for as long as a backup takes.
void run_counter(benchmark::State& state, bool with_backup) {
    auto& file = year_file();
    // The sessions and the sales go with the run.
    const bench::PutBack put_back(*file.file.conn);
    const OwnHome home(file);
    const nlohmann::json args{{"sessionToken", file.file.open_session(file.owner)}};
    RouterCounter counter(*file.router, file.file.open_session(file.cashier.user_id),
                          file.products[0], file.products[1]);
    for (auto _ : state) {
        counter.measuring = true;
        if (with_backup) {
            const auto path = manual_backup(state, file, args);
            counter.measuring = false;
            if (!path) break;
            state.PauseTiming();
            fs::remove(*path);
            // A sale still running finishes before the next copy starts.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            state.ResumeTiming();
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            counter.measuring = false;
        }
    }
    counter.stop();
    if (!counter.error().empty()) {
        state.SkipWithError(counter.error().c_str());
        return;
    }
    state.counters["longest_sale_ms"] = counter.longest_ms();
    state.counters["sales"] = static_cast<double>(counter.sales());
}

void BM_CashSaleDuringManualBackup(benchmark::State& state) { run_counter(state, true); }
void BM_CashSaleWithoutBackup(benchmark::State& state) { run_counter(state, false); }

// `copies` manual backups asked for at once through the router on the 300 MiB file: the time
// until every one has answered. Each must succeed under a name of its own.
void run_at_once(benchmark::State& state, int copies) {
    auto& file = smaller_file();
    const bench::PutBack put_back(*file.file.conn);
    const OwnHome home(file);
    const nlohmann::json args{{"sessionToken", file.file.open_session(file.owner)}};
    for (auto _ : state) {
        std::vector<std::future<platform::InvokeResult>> calls;
        for (int i = 0; i < copies; ++i) calls.push_back(file.router->start("backup_create", args));
        std::vector<std::string> paths;
        std::string failure;
        for (auto& call : calls) {
            const auto r = test_support::FileRouter::wait(call);
            const auto reply = nlohmann::json::parse(r.body, nullptr, false);
            if (r.rejected || !reply.is_object() || reply.value("success", false) != true) {
                failure = r.body;
            } else {
                paths.push_back(reply["data"].value("path", std::string()));
            }
        }
        state.PauseTiming();
        for (const auto& path : paths) fs::remove(path);
        state.ResumeTiming();
        if (!failure.empty() || std::set(paths.begin(), paths.end()).size() != paths.size() ||
            static_cast<int>(paths.size()) != copies) {
            state.SkipWithError(failure.empty() ? "two copies under one name" : failure.c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * copies *
                            static_cast<std::int64_t>(fs::file_size(file.dir / "data.db")));
}

void BM_ManualBackupAlone(benchmark::State& state) { run_at_once(state, 1); }
void BM_TwoManualBackupsAtOnce(benchmark::State& state) { run_at_once(state, 2); }

// The benchmarks of calls that wait on one another: three iterations each, in wall time.
void three_in_real_time(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}

}  // namespace

GUARDED_BENCHMARK(BM_CreateBackupHoldingTheLock)->Unit(benchmark::kMillisecond)->Iterations(3);
GUARDED_BENCHMARK(BM_CreateBackupStepwise)->Unit(benchmark::kMillisecond)->Iterations(3);
GUARDED_BENCHMARK(BM_CashSaleDuringManualBackup)->Apply(three_in_real_time);
GUARDED_BENCHMARK(BM_CashSaleWithoutBackup)->Apply(three_in_real_time);
GUARDED_BENCHMARK(BM_ManualBackupAlone)->Apply(three_in_real_time);
GUARDED_BENCHMARK(BM_TwoManualBackupsAtOnce)->Apply(three_in_real_time);
