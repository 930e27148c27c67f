/*
 * Makes the automatic backup at two moments: once on the connection start-up passes in, then from
 * a thread that waits, looks and copies until stopped. Both report through auto_backup_lines,
 * which prints the saved path, a warning on failure, or nothing when no copy was made. mutex_
 * guards the two flags and is released during a look.
 */
#include "main/daily_backup.hpp"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "application/backup/create.hpp"
#include "application/backup/files.hpp"
#include "commands/backup.hpp"
#include "core/background.hpp"

namespace app {

namespace {

// Whatever the copy throws, memory included, is the warning line: the thread goes on to its
// next look, and the start goes on to the window.
template <class Run>
void auto_backup_lines(std::ostream& err, Run&& run) {
    core::report_failure(err, "Warning: automatic backup failed", [&] {
        if (auto made = run()) {
            err << fmt::format("Automatic backup saved: {}", made->path) << '\n';
            err.flush();
        }
    });
}

}  // namespace

void startup_auto_backup(db::Connection& conn, std::ostream& err) {
    // Swept before this start's own copy begins, so the sweep cannot hit it.
    backup::remove_partial_copies(backup::backups_dir());
    auto_backup_lines(err, [&] { return backup::run_auto_backup(conn, backup::backups_dir()); });
}

backup::Locked step_lock(const DbHandle& db) { return backup::paced(db.with_lock_giving_way()); }

void daily_backup_check(const DbHandle& db, std::ostream& err) {
    auto_backup_lines(err, [&]() -> std::optional<backup::BackupEntryDto> {
        const auto folder = backup::backups_dir();
        // Retention ran with the day's copy; a look that finds it does nothing.
        if (backup::has_auto_backup_today(folder)) return std::nullopt;
        // Reached only when the folder shows no copy for today; on other looks step_lock is never
        // called.
        return backup::run_auto_backup_stepwise(step_lock(db), folder);
    });
}

// The thread uses this object's members and the caller's stream, so err must outlive the thread.
DailyBackupThread::DailyBackupThread(DbHandle db, std::ostream& err,
                                     std::chrono::milliseconds check_every)
    : thread_(core::background_thread("Automatic backup thread failed", [this, db = std::move(db),
                                                                         &err, check_every] {
          std::unique_lock guard(mutex_);
          while (!stopping_) {
              sleeping_ = true;
              // The wait comes before the look, so the first look is one full check_every after
              // the start. The predicate sends a spurious wake-up back to sleep, and a stop set
              // beforehand returns at once.
              const bool stop = wake_.wait_for(guard, check_every, [this] { return stopping_; });
              sleeping_ = false;
              if (stop) break;
              // Held through a copy, the mutex would block sleeping() for as long. A stop set
              // meanwhile is seen by the loop condition after relocking.
              guard.unlock();
              daily_backup_check(db, err);
              guard.lock();
          }
      })) {}

void DailyBackupThread::stop() {
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the thread's
        // test and its sleep. The block ends before the join because the thread needs the mutex to
        // leave.
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool DailyBackupThread::sleeping() {
    std::lock_guard guard(mutex_);
    return sleeping_;
}

}  // namespace app
