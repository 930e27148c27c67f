#pragma once
// The shared runner of the commands that answer every failure of their operation with
// "HR_ERROR" and the user's words for it: one job on the blocking pool that holds the database
// lock from the session check to the end of the operation. It checks no screen and no role;
// each operation enforces its own.

#include <string>
#include <utility>

#include "commands/framework/frame.hpp"
#include "commands/framework/user_error.hpp"

namespace app {

inline constexpr std::string_view kSharedRunnerCode = "HR_ERROR";

// operation(db::Connection&, const auth::SessionUser&) returns the command's result (or
// nothing). A failed session check answers "AUTH_ERROR" with the display text, never the
// mapped text, and the operation does not run.
template <class Operation>
void run_blocking_command(Call& call, std::string session_token, Operation operation) {
    run_with_session(call, std::move(session_token), std::move(operation), [](const core::AppError& e) {
        return envelope::CommandError{std::string(kSharedRunnerCode), user_error_message(e)};
    });
}

}  // namespace app
