#pragma once
// Steps the runner's templates (frame.hpp) share with the framework's own files: the texts of a
// call that ended without an answer, and the caller checks made around the body.

#include <exception>
#include <optional>
#include <string>

#include "commands/framework/envelope.hpp"

namespace core {
class AppError;
}

namespace app {

class Call;

namespace detail {

// The runtime's description of a job or task that ended without an answer.
core::AppError worker_failure(const std::exception& e);
core::AppError worker_failure_unknown();

// The failure of a session check made in a body: "AUTH_ERROR" with the display text.
envelope::CommandError session_failure(const core::AppError& error);

// The refusal of the row's guard in the task (`handler`, `owner`, `display`), or nothing when
// the caller passes or the row checks nowhere in the task.
std::optional<envelope::CommandError> refuse_in_task(const Call& call, const std::string& token);

// The refusal a caller meets before a value outside its bound is answered: the row's guard,
// and for a row that checks in its body the session (taking the lock for the check only) and
// the row's least role, so that a page whose session ended, or a caller the service would
// refuse for their role, learns that first.
std::optional<envelope::CommandError> refuse_before_bound(const Call& call,
                                                          const std::optional<std::string>& token);

}  // namespace detail

}  // namespace app
