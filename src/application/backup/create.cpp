#include "application/backup/create.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "application/backup/detail.hpp"
#include "application/backup/files.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"

namespace backup {

namespace fs = std::filesystem;

namespace detail {

std::optional<std::string> copy_pages(sqlite3* from, sqlite3* to, OnBusy on_busy,
                                      const StepGuard& guard) {
    constexpr int kPagesPerStep = 100;
    sqlite3_backup* job = nullptr;
    guard([&] { job = sqlite3_backup_init(to, "main", from, "main"); });
    if (job == nullptr) return std::string(sqlite3_errmsg(to));
    std::optional<std::string> failure;
    int busy_seen = 0;
    for (;;) {
        int rc = SQLITE_OK;
        guard([&] { rc = sqlite3_backup_step(job, kPagesPerStep); });
        if (rc == SQLITE_OK) continue;
        if (rc == SQLITE_DONE) break;
        if (rc == SQLITE_BUSY && on_busy == OnBusy::retry_twice && ++busy_seen < 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        failure = (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) ? std::string(sqlite3_errstr(rc))
                                                             : std::string(sqlite3_errmsg(to));
        break;
    }
    int finish_rc = SQLITE_OK;
    guard([&] { finish_rc = sqlite3_backup_finish(job); });
    if (!failure && finish_rc != SQLITE_OK) failure = std::string(sqlite3_errmsg(to));
    return failure;
}

}  // namespace detail

namespace {

std::string stamp_at(time_text::Clock::time_point t) {
    const auto local = time_text::local_date_time(t);
    return fmt::format("{}{}{}-{:02}{:02}{:02}", local.date.substr(0, 4), local.date.substr(5, 2),
                       local.date.substr(8, 2), local.hour, local.minute, local.second);
}

core::AppError copy_failed(const std::string& why) {
    return core::AppError::Validation(fmt::format("فشل أخذ النسخة الاحتياطية: {}", why));
}

// An empty file only this user may read, for the copy to fill.
void create_private_file(const fs::path& path) {
    ::unlink(path.c_str());  // a copy that was cut off before its rename
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw copy_failed(std::system_category().message(errno));
    ::close(fd);
}

std::optional<std::string> flush_to_disk(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::system_category().message(errno);
    const int rc = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    if (rc != 0) return std::system_category().message(saved);
    return std::nullopt;
}

BackupEntryDto create(const Locked& locked, const fs::path& folder, const std::string& label) {
    if (auto refusal = prepare_folder(folder)) {
        throw core::AppError::Validation(
            fmt::format("تعذّر إنشاء فولدر النسخ الاحتياطي: {}", *refusal));
    }
    auto at = time_text::now();
    fs::path target;
    for (;; at += std::chrono::seconds(1)) {
        target = folder / backup_file_name(stamp_at(at), label);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(target, ec))) break;
    }
    // A leading dot and another ending keep the copy outside the backup grammar until it is
    // complete: an interrupted copy never lists, never counts as today's, never restores.
    const fs::path partial = folder / ("." + target.filename().string() + ".partial");
    create_private_file(partial);

    std::optional<std::string> failure;
    {
        std::unique_ptr<db::Connection> dest;
        try {
            dest = db::Connection::open(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        } catch (const core::AppError& e) {
            ::unlink(partial.c_str());
            throw copy_failed(e.fmt());
        }
        // The copy's own commit would flush the whole file to disk while holding the lock;
        // the file is flushed below instead, after the lock is given back and before the
        // rename makes it a backup.
        dest->exec("PRAGMA synchronous = OFF");
        // The connection behind the lock is the process's one connection and stays the same
        // object; only its use needs the lock.
        db::Connection* live = nullptr;
        locked([&](db::Connection& c) { live = &c; });
        failure = detail::copy_pages(
            live->raw(), dest->raw(), detail::OnBusy::fail,
            [&](const std::function<void()>& step) { locked([&](db::Connection&) { step(); }); });
    }
    if (failure) {
        ::unlink(partial.c_str());
        throw copy_failed(*failure);
    }
    if (auto why = flush_to_disk(partial)) {
        ::unlink(partial.c_str());
        throw copy_failed(*why);
    }
    std::error_code ec;
    fs::rename(partial, target, ec);
    if (ec) {
        ::unlink(partial.c_str());
        throw copy_failed(ec.message());
    }
    auto entry = parse_backup_file_name(target);
    if (!entry) throw core::AppError::Validation("فشل أخذ النسخة الاحتياطية.");
    return *entry;
}

Locked hold(db::Connection& conn) {
    return [&conn](const std::function<void(db::Connection&)>& work) { work(conn); };
}

std::optional<BackupEntryDto> auto_backup(const Locked& locked, const fs::path& folder) {
    std::optional<BackupEntryDto> made;
    if (!has_auto_backup_today(folder)) made = create(locked, folder, "auto");
    for (const auto& old : auto_backups_to_prune(list_backups(folder))) {
        std::error_code ec;
        fs::remove(old.path, ec);  // one that stays is chosen again next time
    }
    return made;
}

}  // namespace

BackupEntryDto create_backup(db::Connection& conn, const fs::path& folder,
                             const std::string& label) {
    return create(hold(conn), folder, label);
}

BackupEntryDto create_backup_stepwise(const Locked& locked, const fs::path& folder,
                                      const std::string& label) {
    return create(locked, folder, label);
}

void remove_partial_copies(const fs::path& folder) {
    if (refuse_folder(folder)) return;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    std::vector<fs::path> left;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        // The copy and its rollback journal.
        if (name.starts_with("." + std::string(kFilePrefix)) &&
            (name.ends_with(".partial") || name.ends_with(".partial-journal"))) {
            left.push_back(it->path());
        }
    }
    for (const auto& path : left) fs::remove(path, ec);
}

bool has_auto_backup_today(const fs::path& folder) {
    const std::string today = time_text::now_local_date_time().date;
    for (const auto& entry : list_backups(folder)) {
        if (entry.kind == "AUTO" && entry.created_at.starts_with(today)) return true;
    }
    return false;
}

std::optional<BackupEntryDto> run_auto_backup(db::Connection& conn, const fs::path& folder) {
    return auto_backup(hold(conn), folder);
}

std::optional<BackupEntryDto> run_auto_backup_stepwise(const Locked& locked,
                                                       const fs::path& folder) {
    return auto_backup(locked, folder);
}

}  // namespace backup
