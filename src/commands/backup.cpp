#include "commands/backup.hpp"

#include <array>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/auth/sessions.hpp"
#include "application/backup/create.hpp"
#include "application/backup/files.hpp"
#include "application/backup/restore.hpp"
#include "application/reset/reset.hpp"
#include "commands/framework/app_state.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "commands/framework/runtime.hpp"
#include "commands/texts.hpp"
#include "core/app_error.hpp"
#include "core/background.hpp"
#include "core/bounds.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"
#include "infrastructure/cloud/gdrive/link.hpp"
#include "infrastructure/cloud/gdrive/upload.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/launcher.hpp"

namespace commands::backup {

namespace {

auto backup_list(app::Call&) {
    return [](db::Connection&, const auth::SessionUser& user) {
        auth::require_owner(user);
        const auto folder = ::backup::backups_dir();
        return ::backup::BackupListDto{text::to_utf8_lossy(folder.string()),
                                       ::backup::list_backups(folder)};
    };
}

using app::CodedFailure;

struct Background {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t running = 0;
};

Background& background() {
    static Background b;
    return b;
}

// The caller's session, checked under the lock that `conn` stands for.
auth::SessionUser checked_session(db::Connection& conn, const std::string& token) {
    try {
        return auth::validate_session(conn, token);
    } catch (const core::AppError& e) {
        throw CodedFailure(e, "AUTH_ERROR");
    }
}

// The caller's check holds the database lock; the copy then takes it one step at a time, so
// that a sale waits milliseconds, not the whole copy of a large file.
void require_owner_session(const app::DbHandle& db, const std::string& token) {
    auto conn = db.lock();
    auth::require_owner(checked_session(*conn, token));
}

// For a body that copies while it holds the database lock (a safety copy). First the caller's
// session and the `checks` that need no copy, under the lock alone, so that a refusal answers
// at once even beside a copy that runs for minutes. Then the copy's turn, then the lock, then
// the session again under it: a stepwise copy in progress holds its turn and takes the lock
// between its steps, so the other order could wait for ever. The body checks again what may
// have changed in between.
template <class Checks, class Body>
auto checked_then_holding_copy_turn(const app::DbHandle& db, const std::string& token,
                                    Checks&& checks, Body&& body) {
    {
        auto conn = db.lock();
        checks(*conn, checked_session(*conn, token));
    }
    const ::backup::CopyTurn turn;
    auto conn = db.lock();
    const auto user = checked_session(*conn, token);
    return body(*conn, user);
}

// Only a name the listing shows can be restored: never a path, never another folder. Names
// that differ only in bytes that are not UTF-8 read the same, and the owner could not tell
// which one would come back.
::backup::BackupEntryDto listed_backup(const std::filesystem::path& folder,
                                       const std::string& file_name) {
    const auto listing = ::backup::list_backups(folder);
    const ::backup::BackupEntryDto* found = nullptr;
    for (const auto& entry : listing) {
        if (entry.file_name != file_name) continue;
        if (found != nullptr) {
            throw core::AppError::Validation(core::texts::commands::kBackupNameTwice);
        }
        found = &entry;
    }
    if (found == nullptr) throw core::AppError::Validation(core::texts::commands::kBackupMissing);
    return *found;
}

// The database lock for one copy step at a time, paced.
::backup::Locked copy_steps(const app::DbHandle& db) {
    return ::backup::paced(db.with_lock_giving_way());
}

::backup::BackupEntryDto manual_copy(const app::DbHandle& db) {
    return ::backup::create_backup_stepwise(copy_steps(db), ::backup::backups_dir(), "manual");
}

// The copy goes up on a thread of its own once the command's body has let go of the
// database; the copy itself is the command's answer, whatever happens to the upload.
auto backup_create(app::Call& call) {
    app::Runtime* runtime = &call.runtime();
    auto token = call.args().required<std::string>("sessionToken", bounds::kWholeToken);
    return [runtime, token = std::move(token)](app::DbHandle& db) {
        require_owner_session(db, token);
        auto entry = manual_copy(db);
        if (gdrive::current().client) {
            {
                std::lock_guard g(background().mutex);
                ++background().running;
            }
            try {
                runtime->spawn_thread([db, path = entry.location.string()] {
                    drive_upload_after_backup(db, path, std::cerr);
                    std::lock_guard g(background().mutex);
                    --background().running;
                    background().ended.notify_all();
                });
            } catch (const std::system_error&) {
                // No thread for the upload: the copy stands, and the daily check uploads later.
                std::lock_guard g(background().mutex);
                --background().running;
            }
        }
        return entry;
    };
}

auto backup_restore(app::Call& call) {
    auto token = call.args().required<std::string>("sessionToken", bounds::kWholeToken);
    auto file_name = call.args().required<std::string>("fileName", bounds::kName);
    return [token = std::move(token), file_name = std::move(file_name)](app::DbHandle& db) {
        const auto folder = ::backup::backups_dir();
        return checked_then_holding_copy_turn(
            db, token,
            [&](db::Connection&, const auth::SessionUser& user) {
                // The lookup before the owner check, as the restore itself has them.
                (void)listed_backup(folder, file_name);
                auth::require_owner(user);
            },
            [&](db::Connection& conn, const auth::SessionUser& user) {
                // Listed again: the file may have gone while the copy ran.
                const auto entry = listed_backup(folder, file_name);
                return ::backup::restore_backup(conn, entry.location, folder, user);
            });
    };
}

auto backup_open_folder(app::Call& call) {
    std::shared_ptr<platform::Launcher> launcher = call.state().launcher;
    return [launcher = std::move(launcher)](app::DbHandle&) {
        const auto folder = ::backup::backups_dir();
        (void)::backup::prepare_folder(folder);  // a folder that cannot be made still opens
        if (!launcher) return;
        // The system's own words, as the screen shows them.
        if (auto opened = launcher->open(folder.string()); !opened)
            throw core::AppError::Validation(core::texts::commands::kSystemWords, opened.error());
    };
}

auto reset_trial_data(app::Call& call) {
    auto token = call.args().required<std::string>("sessionToken", bounds::kWholeToken);
    auto request = call.args().required<reset::ResetTrialDataDto>("request");
    return [token = std::move(token), request = std::move(request)](app::DbHandle& db) {
        return checked_then_holding_copy_turn(
            db, token,
            [&](db::Connection& conn, const auth::SessionUser& user) {
                reset::check_reset_request(conn, request, user);
            },
            [&](db::Connection& conn, const auth::SessionUser& user) {
                return reset::reset_checked_request(conn, ::backup::backups_dir(), request, user);
            });
    };
}

auto gdrive_status(app::Call&) {
    return [](app::DbHandle& db) {
        auto conn = db.lock();
        return gdrive::load_status(*conn);
    };
}

auto gdrive_connect(app::Call& call) {
    std::shared_ptr<platform::Launcher> launcher = call.state().launcher;
    return [launcher = std::move(launcher)](app::DbHandle& db) {
        const auto settings = gdrive::current();
        if (!settings.client)
            throw CodedFailure(core::AppError::Validation(core::texts::commands::kGdriveNotBuiltIn),
                               "GDRIVE_UNAVAILABLE");
        try {
            const auto session = gdrive::GdriveAuthSession::start(settings);
            if (!launcher || !launcher->open(session->authorization_url()).has_value())
                throw core::AppError::Validation(core::texts::commands::kBrowserNotOpened);
            const std::string code = session->wait_for_code();
            gdrive::exchange_code(code, *session, platform::vault(), db.with_lock());
        } catch (const core::AppError&) {
            throw;
        } catch (const std::exception& e) {
            // A failure of another type (memory, a thread) is the link's error with its own
            // words, not a rejected call.
            throw CodedFailure(core::AppError::Validation(core::texts::commands::kLinkFault,
                                                          std::string(e.what())),
                               "GDRIVE_ERROR");
        }
        try {
            (void)gdrive_auto_upload_check(db, true);
        } catch (...) {
            // Never the link's failure: an upload's is in the row's last error, which the
            // status below shows.
        }
        auto conn = db.lock();
        return gdrive::load_status(*conn);
    };
}

auto gdrive_disconnect(app::Call&) {
    return [](app::DbHandle& db) {
        auto conn = db.lock();
        gdrive::disconnect(*conn, platform::vault());
    };
}

auto gdrive_upload_now(app::Call&) {
    return [](app::DbHandle& db) {
        const auto not_linked = [] {
            return CodedFailure(core::AppError::Validation(core::texts::commands::kGdriveLinkFirst),
                                "GDRIVE_NOT_LINKED");
        };
        // A copy that could not go up is not made, nor waited for behind a running one.
        if (!gdrive::ready_to_upload(db.with_lock())) throw not_linked();
        std::string path;
        try {
            path = manual_copy(db).location.string();
        } catch (const core::AppError& e) {
            throw CodedFailure(e, "BACKUP_ERROR");
        }
        if (!gdrive::upload_and_record(db.with_lock(), platform::vault(), path)) throw not_linked();
        auto conn = db.lock();
        return gdrive::load_status(*conn);
    };
}

constexpr std::array<app::CommandRow, 9> kRows{{
    {"backup_list",
     app::CallerCheck::body,
     {"HR_ERROR"},
     app::Runs::blocking,
     app::handler<&backup_list>,
     &app::user_words_failure},
    // Checks its caller itself, under the lock, and copies without holding it throughout.
    {"backup_create",
     app::CallerCheck::none,
     {"HR_ERROR"},
     app::Runs::blocking,
     app::handler<&backup_create>,
     &app::user_words_failure},
    // Checks its caller itself: the safety copy's turn comes before the lock.
    {"backup_restore",
     app::CallerCheck::none,
     {"HR_ERROR"},
     app::Runs::blocking,
     app::handler<&backup_restore>,
     &app::user_words_failure},
    // Owner only, like the listing it opens; the lock is taken for the session check alone.
    {"backup_open_folder",
     app::CallerCheck::handler,
     {"OPEN_FOLDER_FAILED"},
     app::Runs::in_task,
     app::handler<&backup_open_folder>,
     &app::service_failure,
     {"BACKUP"}},
    // The same.
    {"reset_trial_data",
     app::CallerCheck::none,
     {"HR_ERROR"},
     app::Runs::blocking,
     app::handler<&reset_trial_data>,
     &app::user_words_failure},
    {"gdrive_status",
     app::CallerCheck::handler,
     {"GDRIVE_ERROR"},
     app::Runs::in_task,
     app::handler<&gdrive_status>},
    // The link waits for the owner in the browser for minutes: a thread of its own.
    {"gdrive_connect",
     app::CallerCheck::owner,
     {"GDRIVE_ERROR", "GDRIVE_UNAVAILABLE", "AUTH_FORBIDDEN"},
     app::Runs::own_thread,
     app::handler<&gdrive_connect>,
     &app::coded_failure},
    {"gdrive_disconnect",
     app::CallerCheck::owner,
     {"GDRIVE_ERROR", "AUTH_FORBIDDEN"},
     app::Runs::in_task,
     app::handler<&gdrive_disconnect>},
    {"gdrive_upload_now",
     app::CallerCheck::owner,
     {"GDRIVE_ERROR", "GDRIVE_NOT_LINKED", "BACKUP_ERROR", "AUTH_FORBIDDEN"},
     app::Runs::own_thread,
     app::handler<&gdrive_upload_now>,
     &app::coded_failure},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

bool gdrive_auto_upload_check(const app::DbHandle& db, bool force) {
    const std::string today = time_text::now_local_date_time().date;
    if (!gdrive::ready_to_upload(db.with_lock())) return false;
    {
        auto conn = db.lock();
        if (!force && gdrive::last_upload_day(*conn) == today) return false;
    }
    // The copy takes the lock a step at a time, as the daily and the manual copies do, and
    // today's copy is found or made in one turn.
    std::string path;
    {
        const ::backup::CopyTurn turn;
        const auto folder = ::backup::backups_dir();
        (void)::backup::run_auto_backup_stepwise(copy_steps(db), folder);
        for (const auto& entry : ::backup::list_backups(folder)) {
            if (entry.kind == "AUTO" && entry.created_at.starts_with(today)) {
                path = entry.location.string();
                break;
            }
        }
        if (path.empty()) {
            path =
                ::backup::create_backup_stepwise(copy_steps(db), folder, "auto").location.string();
        }
    }
    return gdrive::upload_and_record(db.with_lock(), platform::vault(), path);
}

void gdrive_daily_check(const app::DbHandle& db, std::ostream& err) {
    core::report_failure(err, "Google Drive daily upload failed",
                         [&] { (void)gdrive_auto_upload_check(db, false); });
}

void wait_for_background_uploads() {
    std::unique_lock g(background().mutex);
    background().ended.wait(g, [] { return background().running == 0; });
}

void drive_upload_after_backup(const app::DbHandle& db, const std::string& path,
                               std::ostream& err) {
    core::report_failure(err, "Google Drive upload failed", [&] {
        (void)gdrive::upload_and_record(db.with_lock(), platform::vault(), path);
    });
}

}  // namespace commands::backup
