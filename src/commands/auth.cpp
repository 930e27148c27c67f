/*
 * Supplies the command rows for signing in and out. Each handler reads its arguments from the call
 * and returns a closure that does the work once it is given a database connection.
 */
#include "commands/auth.hpp"

#include <array>
#include <string>
#include <utility>

#include "application/auth/sessions.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::auth {

namespace {

auto login(app::Call& call) {
    // The leading :: is needed because a plain auth would mean commands::auth here.
    auto input = call.args().required<::auth::LoginDto>("input");
    // The closure runs after this function has returned, so it owns the input instead of referring
    // to it.
    return [input = std::move(input)](db::Connection& conn) {
        return ::auth::login(conn, input.username, input.pin);
    };
}

// No caller check: the token only names the session to end.
auto logout_session(app::Call& call) {
    auto token = call.args().required<std::string>("sessionToken", bounds::kWholeToken);
    return [token = std::move(token)](db::Connection& conn) { ::auth::logout(conn, token); };
}

// The span that rows() returns points into this array, which lives as long as the program.
constexpr std::array<app::CommandRow, 2> kRows{{
    {"login", app::CallerCheck::none, {"LOGIN_FAILED"}, app::Runs::blocking, app::handler<&login>},
    {"logout_session",
     app::CallerCheck::none,
     {"LOGOUT_ERROR"},
     app::Runs::blocking,
     app::handler<&logout_session>},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::auth
