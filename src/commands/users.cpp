/*
 * Binds the account and permission commands to the services that carry them out. A row in the
 * table at the end names a function that runs in two stages: it first reads the arguments from the
 * call, then returns a job that owns those values and later receives the connection and the
 * session's user. The jobs hold no rules of their own; they pass the user on, so the service can
 * judge what that user may do.
 */
#include "commands/users.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "application/auth/permissions.hpp"
#include "application/auth/session_user.hpp"
#include "application/auth/users.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/envelope.hpp"
#include "commands/framework/frame.hpp"
#include "commands/texts.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::users {

namespace {

using ::auth::SessionUser;

auto list_users(app::Call&) {
    return [](db::Connection& conn, const SessionUser& user) {
        return ::auth::list_users(conn, user);
    };
}

auto create_user(app::Call& call) {
    auto input = call.args().required<::auth::CreateUserDto>("input");
    // The input is moved into the job, which must own it: the job runs after this function has
    // returned, when its locals are gone.
    return [input = std::move(input)](db::Connection& conn, const SessionUser& user) {
        return ::auth::create_user_from_dto(conn, input, user);
    };
}

auto update_user(app::Call& call) {
    auto input = call.args().required<::auth::UpdateUserDto>("input");
    return [input = std::move(input)](db::Connection& conn, const SessionUser& user) {
        // The account to change is named inside the input itself, so its id is passed separately
        // and again as part of the whole input.
        return ::auth::update_user(conn, input.user_id, input, user);
    };
}

auto get_user(app::Call& call) {
    // The id is checked against the bounds for looked-up ids while the call is being read, so the
    // job starts with a number that has already passed.
    const auto id = call.args().required<std::int64_t>("userId", bounds::kLookedUpId);
    return [id](db::Connection& conn, const SessionUser& user) {
        return ::auth::get_user_profile(conn, id, user);
    };
}

auto deactivate_user(app::Call& call) {
    const auto id = call.args().required<std::int64_t>("userId", bounds::kLookedUpId);
    return [id](db::Connection& conn, const SessionUser& user) {
        return ::auth::deactivate_user(conn, id, user);
    };
}

auto reactivate_user(app::Call& call) {
    const auto id = call.args().required<std::int64_t>("userId", bounds::kLookedUpId);
    return [id](db::Connection& conn, const SessionUser& user) {
        return ::auth::reactivate_user(conn, id, user);
    };
}

auto list_role_permissions(app::Call&) {
    return [](db::Connection& conn, const SessionUser& user) {
        return permissions::list_role_permissions(conn, user);
    };
}

auto set_role_permission(app::Call& call) {
    auto input = call.args().required<permissions::SetTabPermissionDto>("input");
    return [input = std::move(input)](db::Connection& conn, const SessionUser& user) {
        return permissions::set_role_permission(conn, input, user);
    };
}

auto my_tabs(app::Call&) {
    // Answers from the session's user alone; the connection stays unnamed because nothing is read
    // from the database here.
    return [](db::Connection&, const SessionUser& user) { return permissions::caller_tabs(user); };
}

// The owner's refusal of the matrix shows the matrix's own sentence under "AUTH_FORBIDDEN"
// rather than the service's English text.
envelope::CommandError matrix_failure(const app::CommandRow& row, const core::AppError& e) {
    // Goes by the kind of the error alone, so an AccessDenied raised anywhere in the two matrix
    // jobs gets this code and sentence, and the text it carried is dropped.
    if (e.is(core::AppError::Kind::AccessDenied)) {
        return {"AUTH_FORBIDDEN",
                core::AppError::Validation(core::texts::commands::kOwnerOnlyMatrix)};
    }
    // Other failures take the common path, with the codes of the command's own row.
    return app::service_failure(row, e);
}

using app::CallerCheck;
using app::handler;
using app::Runs;

// Two rows end with matrix_failure, and both also list "AUTH_FORBIDDEN", the code it can answer
// with; keep the two together when a row changes. The role_at_least wrapper adds an owner
// requirement to update_user in the table itself, while the other rows leave the role to their
// service.
constexpr std::array<app::CommandRow, 9> kRows{{
    {"list_users", CallerCheck::body, {"LIST_USERS_ERROR"}, Runs::blocking, handler<&list_users>},
    {"create_user",
     CallerCheck::body,
     {"CREATE_USER_ERROR"},
     Runs::blocking,
     handler<&create_user>},
    app::role_at_least(auth::Role::Owner, {"update_user",
                                           CallerCheck::body,
                                           {"UPDATE_USER_ERROR"},
                                           Runs::blocking,
                                           handler<&update_user>}),
    {"get_user", CallerCheck::body, {"GET_USER_ERROR"}, Runs::blocking, handler<&get_user>},
    {"deactivate_user",
     CallerCheck::body,
     {"DEACTIVATE_USER_ERROR"},
     Runs::blocking,
     handler<&deactivate_user>},
    {"reactivate_user",
     CallerCheck::body,
     {"REACTIVATE_USER_ERROR"},
     Runs::blocking,
     handler<&reactivate_user>},
    {"list_role_permissions",
     CallerCheck::body,
     {"PERMISSIONS_ERROR", "AUTH_FORBIDDEN"},
     Runs::blocking,
     handler<&list_role_permissions>,
     &matrix_failure},
    {"set_role_permission",
     CallerCheck::body,
     {"PERMISSIONS_ERROR", "AUTH_FORBIDDEN"},
     Runs::blocking,
     handler<&set_role_permission>,
     &matrix_failure},
    {"my_tabs", CallerCheck::body, {}, Runs::blocking, handler<&my_tabs>},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::users
