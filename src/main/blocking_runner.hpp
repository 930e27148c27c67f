#pragma once
// The shared runner of the commands that answer every failure of their operation with
// "HR_ERROR" and the user's words for it: one job on the blocking pool that holds the database
// lock from the session check to the end of the operation. It checks no screen and no role;
// each operation enforces its own.

#include <string>
#include <utility>

#include "main/frame.hpp"
#include "main/user_error.hpp"

namespace app {

inline constexpr std::string_view kSharedRunnerCode = "HR_ERROR";

// operation(db::Connection&, const auth::SessionUser&) returns the command's result (or
// nothing). A failed session check answers "AUTH_ERROR" with the display text, never the
// mapped text, and the operation does not run.
template <class Operation>
void run_blocking_command(Call& call, std::string session_token, Operation operation) {
    run_job(call, [token = std::move(session_token),
                   operation = std::move(operation)](db::Connection& conn) mutable {
        using R = std::invoke_result_t<Operation&, db::Connection&, const auth::SessionUser&>;
        using Response = envelope::CommandResponse<result_of_t<R>>;
        std::optional<auth::SessionUser> user;
        try {
            user.emplace(auth::validate_session(conn, token));
        } catch (const AppError& e) {
            return Response::fail(session_failure(e));
        }
        return respond([&] { return operation(conn, *user); }, [](const AppError& e) {
            return envelope::CommandError{std::string(kSharedRunnerCode), user_error_message(e)};
        });
    });
}

}  // namespace app
