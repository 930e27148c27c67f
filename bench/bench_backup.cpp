// A backup of a file the size of a year's trading (about 440 MiB): how long the copy takes, and
// the longest a concurrent command waits for the database lock meanwhile — the whole copy when
// the copy holds the lock (a command's backup), one step when it takes the lock per step (the
// daily backup of a program left running). A reader thread takes the lock over and over and
// keeps the longest wait as the counter max_lock_wait_ms.
//
// The file is a migrated schema plus 440 MiB of random blobs: the copy's cost is its pages,
// whatever rows they hold. It lives in the system's temporary folder, so the numbers are only as
// real as that folder's disk.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "application/backup/create.hpp"
#include "commands/framework/app_state.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "infrastructure/persistence/migration.hpp"
#include "main/daily_backup.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBlobBytes = 64 * 1024;
constexpr int kBlobs = 440 * 1024 * 1024 / kBlobBytes;

struct YearSizedFile {
    YearSizedFile() {
        std::string tmpl = (fs::temp_directory_path() / "talvik-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
        auto conn = connection::open_connection(dir / "data.db");
        apply_migrations(*conn);
        conn->exec("CREATE TABLE filler (id INTEGER PRIMARY KEY, payload BLOB NOT NULL)");
        db::Transaction tx(*conn);
        for (int i = 0; i < kBlobs; ++i) {
            db::run(*conn, "INSERT INTO filler (payload) VALUES (randomblob(?1))", kBlobBytes);
        }
        tx.commit();
        conn->exec("PRAGMA wal_checkpoint(TRUNCATE)");
        db = app::DbHandle(std::move(conn));
    }
    ~YearSizedFile() {
        db = app::DbHandle{};
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    app::DbHandle db;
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

}  // namespace

BENCHMARK(BM_CreateBackupHoldingTheLock)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CreateBackupStepwise)->Unit(benchmark::kMillisecond)->Iterations(3);
