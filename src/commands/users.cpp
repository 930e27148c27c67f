#include "commands/users.hpp"

#include <array>
#include <optional>
#include <string>

#include "application/auth/permissions.hpp"
#include "application/auth/sessions.hpp"
#include "application/auth/users.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"

namespace commands::users {

namespace {

using ::auth::SessionUser;

// An account command: the session in the body, then the service with the caller.
template <class F>
void run_account(app::Call& call, F service) {
    auto token = call.args().required<std::string>("sessionToken");
    app::run_with_session(call, std::move(token), std::move(service));
}

// Like run_account, but the owner's refusal shows the matrix's own sentence under
// "AUTH_FORBIDDEN" rather than the service's English text.
template <class F>
void run_matrix(app::Call& call, F service) {
    auto token = call.args().required<std::string>("sessionToken");
    auto on_error = [row = call.row()](const core::AppError& e) {
        if (e.is(core::AppError::Kind::AccessDenied)) {
            return envelope::CommandError{"AUTH_FORBIDDEN",
                                          std::string(permissions::OWNER_ONLY_MATRIX)};
        }
        return app::service_failure(row, e);
    };
    app::run_with_session(call, std::move(token), std::move(service), std::move(on_error));
}

void list_users(app::Call& call) {
    run_account(call, [](db::Connection& conn, const SessionUser& user) {
        return ::auth::list_users(conn, user);
    });
}

void create_user(app::Call& call) {
    auto input = call.args().required<::auth::CreateUserDto>("input");
    run_account(call, [input = std::move(input)](db::Connection& conn, const SessionUser& user) {
        return ::auth::create_user_from_dto(conn, input, user);
    });
}

void update_user(app::Call& call) {
    auto input = call.args().required<::auth::UpdateUserDto>("input");
    run_account(call, [input = std::move(input)](db::Connection& conn, const SessionUser& user) {
        return ::auth::update_user(conn, input.user_id, input, user);
    });
}

void get_user(app::Call& call) {
    const auto id = call.args().required<std::int64_t>("userId");
    run_account(call, [id](db::Connection& conn, const SessionUser& user) {
        return ::auth::get_user_profile(conn, id, user);
    });
}

void deactivate_user(app::Call& call) {
    const auto id = call.args().required<std::int64_t>("userId");
    run_account(call, [id](db::Connection& conn, const SessionUser& user) {
        return ::auth::deactivate_user(conn, id, user);
    });
}

void reactivate_user(app::Call& call) {
    const auto id = call.args().required<std::int64_t>("userId");
    run_account(call, [id](db::Connection& conn, const SessionUser& user) {
        return ::auth::reactivate_user(conn, id, user);
    });
}

void list_role_permissions(app::Call& call) {
    run_matrix(call, [](db::Connection& conn, const SessionUser& user) {
        return permissions::list_role_permissions(conn, user);
    });
}

void set_role_permission(app::Call& call) {
    auto input = call.args().required<permissions::SetTabPermissionDto>("input");
    run_matrix(call, [input = std::move(input)](db::Connection& conn, const SessionUser& user) {
        return permissions::set_role_permission(conn, input, user);
    });
}

void my_tabs(app::Call& call) {
    run_account(call, [](db::Connection&, const SessionUser& user) {
        return permissions::caller_tabs(user);
    });
}

constexpr std::array<app::CommandRow, 9> kRows{{
    {"list_users", app::CallerCheck::body, {"LIST_USERS_ERROR"}, app::Runs::blocking, &list_users},
    {"create_user", app::CallerCheck::body, {"CREATE_USER_ERROR"}, app::Runs::blocking,
     &create_user},
    {"update_user", app::CallerCheck::body, {"UPDATE_USER_ERROR"}, app::Runs::blocking,
     &update_user},
    {"get_user", app::CallerCheck::body, {"GET_USER_ERROR"}, app::Runs::blocking, &get_user},
    {"deactivate_user", app::CallerCheck::body, {"DEACTIVATE_USER_ERROR"}, app::Runs::blocking,
     &deactivate_user},
    {"reactivate_user", app::CallerCheck::body, {"REACTIVATE_USER_ERROR"}, app::Runs::blocking,
     &reactivate_user},
    {"list_role_permissions", app::CallerCheck::body, {"PERMISSIONS_ERROR", "AUTH_FORBIDDEN"},
     app::Runs::blocking, &list_role_permissions},
    {"set_role_permission", app::CallerCheck::body, {"PERMISSIONS_ERROR", "AUTH_FORBIDDEN"},
     app::Runs::blocking, &set_role_permission},
    {"my_tabs", app::CallerCheck::body, {}, app::Runs::blocking, &my_tabs},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::users
