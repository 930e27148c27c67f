#include "application/backup/create.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "application/backup/detail.hpp"
#include "application/backup/files.hpp"
#include "application/backup/texts.hpp"
#include "application/common/durable.hpp"
#include "core/app_error.hpp"
#include "core/test_hook.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/connection.hpp"

namespace backup {

namespace fs = std::filesystem;
using texts = core::texts::backup;

namespace detail {

std::optional<std::string> copy_pages(sqlite3* from, sqlite3* to, OnBusy on_busy,
                                      const StepGuard& guard, int pages_per_step) {
    sqlite3_backup* job = nullptr;
    guard([&] { job = sqlite3_backup_init(to, "main", from, "main"); });
    if (job == nullptr) return std::string(sqlite3_errmsg(to));
    int failed_rc = SQLITE_OK;
    // What the guard throws (a test's hook, memory) ends the copy like a failure, and goes on
    // to the caller once the job is finished.
    std::exception_ptr thrown;
    int busy_seen = 0;
    for (;;) {
        int rc = SQLITE_OK;
        try {
            guard([&] { rc = sqlite3_backup_step(job, pages_per_step); });
        } catch (...) {
            thrown = std::current_exception();
            break;
        }
        if (rc == SQLITE_OK) continue;
        if (rc == SQLITE_DONE) break;
        if (rc == SQLITE_BUSY && on_busy == OnBusy::retry_twice && ++busy_seen < 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        failed_rc = rc;
        break;
    }
    int finish_rc = SQLITE_OK;
    bool finished = false;
    try {
        guard([&] {
            finish_rc = sqlite3_backup_finish(job);
            finished = true;
        });
    } catch (...) {
        if (!thrown) thrown = std::current_exception();
    }
    // The guard threw before it ran the finish: the job must not outlive the copy.
    if (!finished) finish_rc = sqlite3_backup_finish(job);
    if (thrown) std::rethrow_exception(thrown);
    // A failed step leaves no message on either connection (the finish only sets one), so its
    // own code speaks for it.
    if (failed_rc != SQLITE_OK) return std::string(sqlite3_errstr(failed_rc));
    if (finish_rc != SQLITE_OK) return std::string(sqlite3_errmsg(to));
    return std::nullopt;
}

}  // namespace detail

namespace {

std::string stamp_at(time_text::Clock::time_point t) {
    const auto local = time_text::local_date_time(t);
    return fmt::format("{}{}{}-{:02}{:02}{:02}", local.date.substr(0, 4), local.date.substr(5, 2),
                       local.date.substr(8, 2), local.hour, local.minute, local.second);
}

core::AppError copy_failed(const std::string& why) {
    return core::AppError::Validation(texts::kCopyFailed, why);
}

std::mutex& copy_mutex() {
    static std::mutex m;
    return m;
}

thread_local int turns_here = 0;

core::TestHook<>& wait_hook() {
    static core::TestHook<> hook;
    return hook;
}

// The I/O scheduler's priority of the calling thread (the kernel's ioprio interface, which no
// libc header declares): the copy's own reads and writes go idle while it runs, and the
// thread, one of a pool, gets its own priority back after.
class IdleIo {
public:
    IdleIo() : before_(static_cast<int>(::syscall(SYS_ioprio_get, kWhoThread, 0))) {
        if (before_ >= 0) (void)::syscall(SYS_ioprio_set, kWhoThread, 0, kIdle << kClassShift);
    }
    ~IdleIo() {
        if (before_ >= 0) (void)::syscall(SYS_ioprio_set, kWhoThread, 0, before_);
    }
    IdleIo(const IdleIo&) = delete;
    IdleIo& operator=(const IdleIo&) = delete;

private:
    static constexpr int kWhoThread = 1;  // IOPRIO_WHO_PROCESS, with 0: the calling thread
    static constexpr int kClassShift = 13;
    static constexpr int kIdle = 3;  // IOPRIO_CLASS_IDLE
    int before_;
};

// The copy's own file beside its target: a name no other copy can have (a random part, made
// with O_EXCL), private to the user, and removed with its journal unless it became the
// backup. Its descriptor flushes what the copy wrote so far.
class PartialFile {
public:
    PartialFile(const fs::path& folder, const fs::path& target)
        : hold_(durable::hold_folder(folder)) {
        // A leading dot and another ending keep the copy outside the backup grammar until it
        // is complete: an interrupted copy never lists, never counts as today's, never
        // restores.
        constexpr std::string_view kEnding = ".partial";
        const std::string pattern =
            (folder / fmt::format(".{}.XXXXXX{}", target.filename().string(), kEnding)).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd_ = ::mkostemps(name.data(), static_cast<int>(kEnding.size()), O_CLOEXEC);
        if (fd_ < 0) throw copy_failed(std::strerror(errno));
        path_ = name.data();
    }
    ~PartialFile() {
        if (fd_ >= 0) ::close(fd_);
        if (kept_) return;
        ::unlink(path_.c_str());
        ::unlink((path_.string() + "-journal").c_str());
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const fs::path& path() const { return path_; }
    void keep() { kept_ = true; }

    // Waits for what the call before handed to the disk, which had a whole step's time to get
    // written, then hands it what reached the file since, without waiting: the disk writes
    // one step while the next is copied, never more than one step of the copy is queued
    // before a sale's own flush, and the final flush finds little left to write.
    void write_behind() {
        if (started_ > waited_) {
            (void)::sync_file_range(
                fd_, waited_, started_ - waited_,
                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            waited_ = started_;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || st.st_size <= started_) return;
        (void)::sync_file_range(fd_, started_, st.st_size - started_, SYNC_FILE_RANGE_WRITE);
        started_ = st.st_size;
    }

private:
    // Declared first, so that it is let go only once the file is renamed or gone: no other
    // process's start sweeps the folder meanwhile.
    durable::FolderHold hold_;
    int fd_ = -1;
    fs::path path_;
    off_t started_ = 0;  // the end of what was handed to the disk
    off_t waited_ = 0;   // the end of what the disk was waited for
    bool kept_ = false;
};

// How a copy runs: in one step when nobody else can use the database meanwhile (the caller
// holds the connection for the whole copy), flushed once at its end; or in short steps under
// `Locked` beside the sales, each written out while the next is copied: a sale waits for one
// step at most, and its own flush queues behind one step of the copy's at most.
enum class Pace { whole, stepwise };

// Pages a step beside the sales: about 1 MiB of pages of 4 KiB, a short hold of the lock, and
// few enough steps that their waits on the disk cost little of the copy's time.
constexpr int kPagesPerStep = 256;
constexpr int kEveryPage = -1;

BackupEntryDto create(const Locked& locked, const fs::path& folder, const std::string& label,
                      Pace pace) {
    const CopyTurn turn;
    // Only a copy beside the sales gives way on the disk; one that nobody waits for goes at
    // the disk's own pace.
    std::optional<IdleIo> idle;
    if (pace == Pace::stepwise) idle.emplace();
    if (auto refusal = prepare_folder(folder)) {
        throw core::AppError::Validation(texts::kNoFolder, *refusal);
    }
    auto at = time_text::now();
    // The first name of this second or a later one that nothing stands at.
    const auto free_name = [&] {
        for (;; at += std::chrono::seconds(1)) {
            auto name = folder / backup_file_name(stamp_at(at), label);
            std::error_code ec;
            if (!fs::exists(fs::symlink_status(name, ec))) return name;
        }
    };
    fs::path target = free_name();
    PartialFile partial(folder, target);

    std::optional<std::string> failure;
    {
        std::unique_ptr<db::Connection> dest;
        try {
            dest = db::Connection::open(partial.path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        } catch (const core::AppError& e) {
            throw copy_failed(e.fmt());
        }
        // The copy's own commits would flush the file to disk at every step; it is flushed
        // once, before the rename makes it a backup (and written out as it goes, outside the
        // lock, when stepwise).
        dest->exec("PRAGMA synchronous = OFF");
        // The connection behind the lock is the process's one connection and stays the same
        // object; only its use needs the lock.
        db::Connection* live = nullptr;
        locked([&](db::Connection& c) { live = &c; });
        // A copy in one step reads every page once while nobody waits for it: through the
        // connection's large cache each page would land in memory the process touches for the
        // first time, which costs more than the copy itself. Beside the sales the cache stays
        // theirs.
        std::optional<connection::OnePassCache> one_pass;
        if (pace == Pace::whole) one_pass.emplace(*live);
        failure = detail::copy_pages(
            live->raw(), dest->raw(), detail::OnBusy::fail,
            [&](const std::function<void()>& step) {
                locked([&](db::Connection&) { step(); });
                if (pace == Pace::stepwise) partial.write_behind();
            },
            pace == Pace::whole ? kEveryPage : kPagesPerStep);
        // The pages carry the live file's WAL flag, and every later open of the copy (even
        // read-only, to check or restore it) would leave -wal and -shm files beside it that
        // nothing removes: a copy is a plain rollback-journal file.
        if (!failure) {
            try {
                dest->exec("PRAGMA journal_mode = DELETE");
            } catch (const core::AppError& e) {
                failure = std::string(e.message());
            }
        }
    }
    if (failure) throw copy_failed(*failure);
    if (auto why = durable::sync_file(partial.path())) throw copy_failed(*why);
    // The folder is flushed too before the answer: after a power cut the disk could otherwise
    // still hold the complete copy under its partial name, which the next start deletes.
    // Another data folder's copy of the same kind may have taken the name meanwhile (the
    // folder serves every data folder of the user): it stays, and this one takes the next.
    while (auto why = durable::rename_new(partial.path(), target)) {
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(target, ec))) throw copy_failed(*why);
        at += std::chrono::seconds(1);
        target = free_name();
    }
    partial.keep();
    auto entry = parse_backup_file_name(target);
    if (!entry) throw core::AppError::Validation(texts::kNoCopy);
    return *entry;
}

core::TestHook<>& step_hook() {
    static core::TestHook<> hook;
    return hook;
}

Locked hold(db::Connection& conn) {
    return [&conn](const std::function<void(db::Connection&)>& work) { work(conn); };
}

std::optional<BackupEntryDto> auto_backup(const Locked& locked, const fs::path& folder, Pace pace) {
    // The look for today's copy and the copy in one turn: two looks never make two copies.
    const CopyTurn turn;
    std::optional<BackupEntryDto> made;
    if (!has_auto_backup_today(folder)) made = create(locked, folder, "auto", pace);
    for (const auto& old : auto_backups_to_prune(list_backups(folder))) {
        std::error_code ec;
        if (fs::remove(old.location, ec)) remove_side_files(old.location);
        // one that stays is chosen again next time
    }
    return made;
}

}  // namespace

CopyTurn::CopyTurn() : owns_(turns_here == 0) {
    if (owns_ && !copy_mutex().try_lock()) {
        wait_hook()();
        copy_mutex().lock();
    }
    ++turns_here;
}

CopyTurn::~CopyTurn() {
    --turns_here;
    if (owns_) copy_mutex().unlock();
}

void when_a_copy_waits(std::function<void()> hook) { wait_hook().set(std::move(hook)); }

BackupEntryDto create_backup(db::Connection& conn, const fs::path& folder,
                             const std::string& label) {
    return create(hold(conn), folder, label, Pace::whole);
}

BackupEntryDto create_backup_stepwise(const Locked& locked, const fs::path& folder,
                                      const std::string& label) {
    return create(locked, folder, label, Pace::stepwise);
}

Locked paced(Locked locked) {
    return [locked = std::move(locked)](const std::function<void(db::Connection&)>& work) {
        locked(work);
        step_hook()();
    };
}

void between_steps(std::function<void()> hook) { step_hook().set(std::move(hook)); }

void remove_partial_copies(const fs::path& folder) {
    if (refuse_folder(folder)) return;
    const std::string copy_prefix = fmt::format(".{}", kFilePrefix);
    durable::remove_unfinished(folder, [&](std::string_view name) {
        // The copy and its journals.
        if (name.starts_with(copy_prefix) &&
            (name.ends_with(".partial") || name.ends_with(".partial-journal") ||
             name.ends_with(".partial-wal") || name.ends_with(".partial-shm"))) {
            return true;
        }
        // What opening a copy of an older version left beside it, as remove_side_files takes
        // it: an empty journal and its index.
        if (!name.ends_with(std::string(kFileSuffix) + "-wal") &&
            !name.ends_with(std::string(kFileSuffix) + "-shm")) {
            return false;
        }
        const auto copy = folder / name.substr(0, name.size() - 4);
        if (!parse_backup_file_name(copy)) return false;
        std::error_code ec;
        const fs::path wal = copy.string() + "-wal";
        return !fs::exists(wal, ec) || fs::file_size(wal, ec) == 0;
    });
}

void remove_side_files(const fs::path& copy) {
    std::error_code ec;
    const fs::path wal = copy.string() + "-wal";
    // A journal that holds pages would hold data: only an empty one, which a read-only open
    // makes, goes.
    if (fs::exists(wal, ec) && fs::file_size(wal, ec) != 0) return;
    fs::remove(wal, ec);
    fs::remove(copy.string() + "-shm", ec);
}

bool has_auto_backup_today(const fs::path& folder) {
    const std::string today = time_text::now_local_date_time().date;
    for (const auto& entry : list_backups(folder)) {
        if (entry.kind == "AUTO" && entry.created_at.starts_with(today)) return true;
    }
    return false;
}

std::optional<BackupEntryDto> run_auto_backup(db::Connection& conn, const fs::path& folder) {
    return auto_backup(hold(conn), folder, Pace::whole);
}

std::optional<BackupEntryDto> run_auto_backup_stepwise(const Locked& locked,
                                                       const fs::path& folder) {
    return auto_backup(locked, folder, Pace::stepwise);
}

}  // namespace backup
