// A backup of a file the size of a year's trading (about 440 MiB; the size in MiB is each
// benchmark's argument): how long the copy takes, and the longest a concurrent command waits
// for the database lock meanwhile — the whole copy when the copy holds the lock (a command's
// safety copy), one step when it takes the lock per step (the daily backup of a program left
// running). A reader thread takes the lock over and over and keeps the longest wait as the
// counter max_lock_wait_ms. Then the owner's manual backup through the router, as the backup
// screen asks for it, while the counter rings up a cash sale through the router every few
// milliseconds: the longest a sale's whole call took (its wait for the lock, its work and its
// commit's flush to the disk), beside the same sales with no backup running. Then two manual
// backups asked for at once through the router, the second waiting for the first, beside one
// alone; and the first start of a day, which makes the day's automatic backup. The copies and
// the start are timed in turns with their floor, the engine's backup of the whole file in one
// step and one fsync of it (after opening the file, for the start).
//
// The files are a migrated schema plus random blobs: the copy's cost is its pages, whatever rows
// they hold. They live in the system's temporary folder, so the numbers are only as real as
// that folder's disk.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/backup/create.hpp"
#include "application/printing/queue.hpp"
#include "commands/framework/app_state.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "infrastructure/persistence/maintenance.hpp"
#include "infrastructure/persistence/migration.hpp"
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
        // On the disk before any run: a run would otherwise pay for the writing of the file.
        const int fd = ::open(file.db_path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) throw std::runtime_error("the file cannot be flushed");
        ::close(fd);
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

// The file of the benchmark's size argument (MiB), made once per size.
YearSizedFile& sized_file(const benchmark::State& state) {
    static std::map<std::int64_t, std::unique_ptr<YearSizedFile>> files;
    auto& file = files[state.range(0)];
    if (!file) file = std::make_unique<YearSizedFile>(static_cast<int>(state.range(0)));
    return *file;
}

// The floor of a copy: the engine's backup of the whole database in one step into a new file
// (no flush of its own), then one fsync of that file.
void one_step_copy(db::Connection& from, const fs::path& to) {
    {
        auto dest = db::Connection::open(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        dest->exec("PRAGMA synchronous = OFF");
        sqlite3_backup* job = sqlite3_backup_init(dest->raw(), "main", from.raw(), "main");
        if (job == nullptr) throw std::runtime_error(sqlite3_errmsg(dest->raw()));
        const int rc = sqlite3_backup_step(job, -1);
        sqlite3_backup_finish(job);
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errstr(rc));
    }
    const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) throw std::runtime_error("the floor's copy cannot be flushed");
    ::close(fd);
}

void set_file_bytes(benchmark::State& state, const YearSizedFile& file, int copies = 1) {
    state.SetBytesProcessed(state.iterations() * copies *
                            static_cast<std::int64_t>(fs::file_size(file.dir / "data.db")));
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

// A copy and its floor in turns on the same file, the floor first in every other iteration,
// so that both meet the same disk and the same neighbours: the benchmark's time is the
// copy's alone; floor_ms is the floor's mean and per_floor the copy's time over the floor's.
class FloorTurns {
public:
    explicit FloorTurns(benchmark::State& state) : state_(state) {}
    FloorTurns(const FloorTurns&) = delete;
    FloorTurns& operator=(const FloorTurns&) = delete;
    ~FloorTurns() {
        if (turns_ == 0 || floor_s_ <= 0) return;
        state_.counters["floor_ms"] = 1000 * floor_s_ / static_cast<double>(turns_);
        state_.counters["per_floor"] = copy_s_ / floor_s_;
    }

    template <class Copy, class Floor>
    void turn(Copy&& copy, Floor&& floor) {
        const bool floor_first = turns_++ % 2 == 0;
        if (floor_first) floor_s_ += seconds(floor);
        const double took = seconds(copy);
        if (!floor_first) floor_s_ += seconds(floor);
        copy_s_ += took;
        state_.SetIterationTime(took);
    }

private:
    template <class F>
    static double seconds(F&& f) {
        const auto start = Clock::now();
        f();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    benchmark::State& state_;
    std::int64_t turns_ = 0;
    double copy_s_ = 0;
    double floor_s_ = 0;
};

void run_copy(benchmark::State& state, bool stepwise) {
    auto& file = sized_file(state);
    const fs::path folder = file.dir / "backups";
    const fs::path floor_copy = file.dir / "one-step.db";
    double worst_ms = 0;
    {
        FloorTurns turns(state);
        for (auto _ : state) {
            backup::BackupEntryDto entry;
            turns.turn(
                [&] {
                    LockProbe probe(file.db);
                    if (stepwise) {
                        entry =
                            backup::create_backup_stepwise(app::step_lock(file.db), folder, "auto");
                    } else {
                        auto conn = file.db.lock();
                        entry = backup::create_backup(*conn, folder, "manual");
                    }
                    worst_ms = std::max(worst_ms, probe.stop_ms());
                },
                [&] {
                    auto conn = file.db.lock();
                    one_step_copy(*conn, floor_copy);
                });
            fs::remove(entry.path);
            fs::remove(floor_copy);
        }
    }
    state.counters["max_lock_wait_ms"] = worst_ms;
    set_file_bytes(state, file);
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
    auto& file = sized_file(state);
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
            // About as long as a copy of the file takes.
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + 5 * state.range(0)));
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

// `copies` manual backups asked for at once through the router: the time until every one has
// answered. Each must succeed under a name of its own.
void run_at_once(benchmark::State& state, int copies) {
    auto& file = sized_file(state);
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
    set_file_bytes(state, file, copies);
}

void BM_ManualBackupAlone(benchmark::State& state) { run_at_once(state, 1); }
void BM_TwoManualBackupsAtOnce(benchmark::State& state) { run_at_once(state, 2); }

// The first start of a day on the file: what start-up does to the database before the first
// window (open, migrations with nothing pending, the print jobs a crash left, maintenance),
// then the day's automatic backup, which no other start made yet.
void BM_FirstStartOfDay(benchmark::State& state) {
    auto& file = sized_file(state);
    const OwnHome home(file);
    const fs::path folder = backup::backups_dir();
    const fs::path floor_copy = file.dir / "one-step.db";
    std::ostringstream lines;
    FloorTurns turns(state);
    for (auto _ : state) {
        turns.turn(
            [&] {
                auto conn = connection::open_connection(file.file.db_path());
                benchmark::DoNotOptimize(migration::apply_pending(
                    *conn, migration::migration_list(), migration::AfterCommit::leave_to_caller));
                benchmark::DoNotOptimize(printing::recover_interrupted_jobs(*conn));
                benchmark::DoNotOptimize(persistence::run_startup_maintenance(*conn, true));
                app::startup_auto_backup(*conn, lines);
            },
            // Its floor: the same file opened plainly (the engine's default cache), copied in
            // one step and flushed.
            [&] {
                auto conn = db::Connection::open(file.file.db_path(), SQLITE_OPEN_READWRITE);
                one_step_copy(*conn, floor_copy);
            });
        fs::remove(floor_copy);
        const auto made = backup::list_backups(folder);
        if (made.size() != 1 || made.front().kind != "AUTO") {
            state.SkipWithError(("no automatic backup was made: " + lines.str()).c_str());
            break;
        }
        fs::remove(made.front().location);
    }
    set_file_bytes(state, file);
}

// Three iterations each, in wall time: the copies wait on the disk and on one another.
void three_in_real_time(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->ArgName("MiB");
}

// The file's size in MiB: a year's trading, or a smaller one where two copies one after the
// other must answer within the harness's limit.
const int kYearMiB = bench::sized(440, 8);
const int kSmallerMiB = bench::sized(300, 6);
void year_sized(benchmark::internal::Benchmark* b) { three_in_real_time(b->Arg(kYearMiB)); }
void smaller(benchmark::internal::Benchmark* b) { three_in_real_time(b->Arg(kSmallerMiB)); }
// A copy timed in turns with its floor: four iterations, two with each first.
void against_floor(benchmark::internal::Benchmark* b) {
    b->Arg(kYearMiB)->ArgName("MiB")->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();
}

}  // namespace

GUARDED_BENCHMARK(BM_CreateBackupHoldingTheLock)->Apply(against_floor);
GUARDED_BENCHMARK(BM_CreateBackupStepwise)->Apply(against_floor);
GUARDED_BENCHMARK(BM_CashSaleDuringManualBackup)->Apply(year_sized);
GUARDED_BENCHMARK(BM_CashSaleWithoutBackup)->Apply(year_sized);
GUARDED_BENCHMARK(BM_ManualBackupAlone)->Apply(smaller);
GUARDED_BENCHMARK(BM_TwoManualBackupsAtOnce)->Apply(smaller);
GUARDED_BENCHMARK(BM_FirstStartOfDay)->Apply(against_floor);
