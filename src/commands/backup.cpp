#include "commands/backup.hpp"

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "application/auth/session_user.hpp"
#include "application/backup/create.hpp"
#include "application/backup/files.hpp"
#include "application/backup/restore.hpp"
#include "application/reset/reset.hpp"
#include "commands/framework/app_state.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/launcher.hpp"

namespace commands::backup {

namespace {

void require_owner(const auth::SessionUser& user) {
    if (user.role != auth::Role::Owner) {
        throw core::AppError::AccessDenied(std::string(auth::kOwnerRequired));
    }
}

auto backup_list(app::Call&) {
    return [](db::Connection&, const auth::SessionUser& user) {
        require_owner(user);
        const auto folder = ::backup::backups_dir();
        return ::backup::BackupListDto{folder.string(), ::backup::list_backups(folder)};
    };
}

// The Drive upload of a new manual copy joins here once Google Drive can be linked.
auto backup_create(app::Call&) {
    return [](db::Connection& conn, const auth::SessionUser& user) {
        require_owner(user);
        return ::backup::create_backup(conn, ::backup::backups_dir(), "manual");
    };
}

auto backup_restore(app::Call& call) {
    auto file_name = call.args().required<std::string>("fileName");
    return [file_name = std::move(file_name)](db::Connection& conn, const auth::SessionUser& user) {
        const auto folder = ::backup::backups_dir();
        // Only a name the listing shows can be restored: never a path, never another folder.
        for (const auto& entry : ::backup::list_backups(folder)) {
            if (entry.file_name == file_name) {
                return ::backup::restore_backup(conn, entry.path, folder, user);
            }
        }
        throw core::AppError::Validation("النسخة دي مش موجودة في فولدر النسخ الاحتياطي.");
    };
}

auto backup_open_folder(app::Call& call) {
    std::shared_ptr<platform::Launcher> launcher = call.state().launcher;
    return [launcher = std::move(launcher)](app::DbHandle&) {
        const auto folder = ::backup::backups_dir();
        (void)::backup::prepare_folder(folder);  // a folder that cannot be made still opens
        if (launcher && !launcher->open(folder.string())) {
            throw core::AppError::Validation("تعذّر فتح فولدر النسخ الاحتياطي: " + folder.string());
        }
    };
}

auto reset_trial_data(app::Call& call) {
    auto request = call.args().required<reset::ResetTrialDataDto>("request");
    return [request = std::move(request)](db::Connection& conn, const auth::SessionUser& user) {
        return reset::reset_trial_data(conn, ::backup::backups_dir(), request, user);
    };
}

constexpr std::array<app::CommandRow, 5> kRows{{
    {"backup_list",
     app::CallerCheck::body,
     {"HR_ERROR"},
     app::Runs::blocking,
     app::handler<&backup_list>,
     &app::user_words_failure},
    {"backup_create",
     app::CallerCheck::body,
     {"HR_ERROR"},
     app::Runs::blocking,
     app::handler<&backup_create>,
     &app::user_words_failure},
    {"backup_restore",
     app::CallerCheck::body,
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
    {"reset_trial_data",
     app::CallerCheck::body,
     {"HR_ERROR"},
     app::Runs::blocking,
     app::handler<&reset_trial_data>,
     &app::user_words_failure},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::backup
