#pragma once
// The automatic daily backup of a program left running for days: a thread that looks every
// half hour whether today's automatic copy exists and makes it when it does not, taking the
// database lock for one copy step at a time.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>

#include "application/backup/create.hpp"
#include "commands/framework/app_state.hpp"

namespace app {

// Start-up's automatic backup on the connection it still owns alone, with its message lines.
void startup_auto_backup(db::Connection& conn, std::ostream& err);

// The lock for one copy step at a time, paced (backup::paced).
backup::Locked step_lock(const DbHandle& db);

// One look: today's automatic copy when it is missing, with retention. The daily thread's work.
void daily_backup_check(const DbHandle& db, std::ostream& err);

class DailyBackupThread {
public:
    static constexpr std::chrono::milliseconds kCheckEvery = std::chrono::minutes(30);

    // Throws std::system_error when the thread cannot be started.
    DailyBackupThread(DbHandle db, std::ostream& err,
                      std::chrono::milliseconds check_every = kCheckEvery);
    DailyBackupThread(const DailyBackupThread&) = delete;
    DailyBackupThread& operator=(const DailyBackupThread&) = delete;
    ~DailyBackupThread() { stop(); }

    // Wakes the thread and waits for it; a copy in progress finishes first.
    void stop();

    // Whether the thread sleeps between two looks, where only stop() or the next look wakes it.
    bool sleeping();

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool sleeping_ = false;
    std::thread thread_;
};

}  // namespace app
