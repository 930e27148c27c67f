#pragma once
// Taking backups: one copy of the live database into a new file of the backups folder, and the
// automatic copy of the day with the retention of the automatic ones.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "application/backup/files.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace backup {

// Hands the live connection to `work` while nobody else can use it, and takes it back after.
using Locked = db::WithDb;

// The turn of one copy in the process: a second copy asked for meanwhile waits for the first
// to end, then makes its own under a name of its own. Every copy takes it itself; a thread
// that holds it may copy again (today's automatic copy looked for and made in one turn). A
// caller that copies while holding the database lock takes the turn before that lock, never
// after it: a stepwise copy holds the turn and takes the lock between its steps.
class CopyTurn {
public:
    CopyTurn();
    ~CopyTurn();
    CopyTurn(const CopyTurn&) = delete;
    CopyTurn& operator=(const CopyTurn&) = delete;

private:
    bool owns_;
};
// Runs when a copy finds another one in progress, just before it waits for its turn: tests
// start two copies together there. Empty otherwise.
void when_a_copy_waits(std::function<void()> hook);

// Copies the live database (its caller keeps everyone else out for the whole copy) into a new
// file named for the local time and `label`. The copy is written under a name of its own
// outside the backup grammar and renamed when complete, so an interrupted copy never lists.
// Nobody can wait for the connection meanwhile (start-up, or a command that holds the lock
// throughout), so it is copied in one step and flushed once.
BackupEntryDto create_backup(db::Connection& conn, const std::filesystem::path& folder,
                             const std::string& label);
// The same copy, taking the connection through `locked` for each step only, so that a copy of
// a large file made while the store is open never holds up a sale for long. The disk writes
// it out behind the steps, at idle I/O priority where the system allows it, so that no single
// flush of a large file holds up the sales' own writes.
BackupEntryDto create_backup_stepwise(const Locked& locked, const std::filesystem::path& folder,
                                      const std::string& label);

// `locked` for a copy made step by step while the store is open, with the test hook below after
// each hold. `locked` gives the lock to whoever waited for it during a step before the next
// step takes it (app::DbHandle::with_lock_giving_way): the mutex is not fair, and the copier
// would otherwise take it straight back from a waiting sale.
Locked paced(Locked locked);
// Runs between two steps of a paced copy, outside the lock: tests hold a copy there, or make
// it fail (what the hook throws ends the copy, which leaves nothing behind). Empty otherwise.
void between_steps(std::function<void()> hook);

// Today's automatic copy unless the folder already holds one, then retention. Nothing when
// today's copy existed.
std::optional<BackupEntryDto> run_auto_backup(db::Connection& conn,
                                              const std::filesystem::path& folder);
std::optional<BackupEntryDto> run_auto_backup_stepwise(const Locked& locked,
                                                       const std::filesystem::path& folder);

// Deletes what copies cut off before their rename left behind (a crash, a power cut), and the
// side files of older copies. Only for start-up, while no copy can be running or open.
void remove_partial_copies(const std::filesystem::path& folder);

// Removes the empty -wal and the -shm that opening a copy of an older version (whose pages
// carry the WAL flag) leaves beside it.
void remove_side_files(const std::filesystem::path& copy);

// True when the folder holds an automatic backup named with today's local date.
bool has_auto_backup_today(const std::filesystem::path& folder);

}  // namespace backup
