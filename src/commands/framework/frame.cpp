/*
 * Turns service errors into the code and text of a failure reply, and decides whether a caller is
 * refused before the body runs. The mapping functions share one shape, row and error in and
 * CommandError out, the shape in which `row.failure` is called below. The two refuse functions
 * return nothing to let the call go on, or the error to answer with. They run in the task and
 * leave the session check of a `body` row to the job, except when an argument was out of bounds
 * and no job will start.
 */
#include "commands/framework/frame.hpp"

#include <cstddef>
#include <span>
#include <utility>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "commands/framework/guards.hpp"
#include "commands/framework/user_error.hpp"
#include "core/app_error.hpp"

namespace app {

envelope::CommandError service_failure(const CommandRow& row, const core::AppError& error) {
    // The special code is used only by a row that lists it; otherwise the same error falls through
    // to the row's own code, so a command never answers a code it did not declare.
    if (error.is(core::AppError::Kind::AccessDenied) && row.has_code("AUTH_FORBIDDEN")) {
        return {"AUTH_FORBIDDEN", error};
    }
    if (error.is(core::AppError::Kind::InsufficientDrawerCash) &&
        row.has_code("DRAWER_INSUFFICIENT")) {
        return {"DRAWER_INSUFFICIENT", error};
    }
    return {std::string(row.code()), error};
}

envelope::CommandError coded_failure(const CommandRow& row, const core::AppError& error) {
    // The pointer form of the cast gives null for an ordinary error, which then takes the service
    // mapping.
    if (const auto* coded = dynamic_cast<const CodedFailure*>(&error))
        return {std::string(coded->code()), error};
    return service_failure(row, error);
}

envelope::CommandError user_words_failure(const CommandRow& row, const core::AppError& error) {
    // A step with a code of its own keeps it (a caller check made inside the body).
    if (const auto* coded = dynamic_cast<const CodedFailure*>(&error))
        return {std::string(coded->code()), user_error(error)};
    return {std::string(row.code()), user_error(error)};
}

envelope::CommandError engine_text_failure(const CommandRow& row, const core::AppError& error) {
    // Only database errors lose their head; other kinds keep the full text of `fmt()`.
    if (error.is(core::AppError::Kind::Database))
        return envelope::CommandError::carried(std::string(row.code()), error);
    return {std::string(row.code()), error};
}

envelope::CommandError detail::session_failure(const core::AppError& error) {
    return {"AUTH_ERROR", error};
}

std::optional<envelope::CommandError> detail::refuse_in_task(const Call& call,
                                                             const std::string& token) {
    switch (call.row().check) {
        case CallerCheck::handler: {
            // The list ends at its first empty entry: with "A", "B", "" the guard gets two
            // screens, and a name placed after a gap would be ignored.
            std::size_t listed = 0;
            while (listed < call.row().screens.size() && !call.row().screens[listed].empty())
                ++listed;
            auto user = commands::require_session_any(call.state(), token,
                                                      std::span(call.row().screens.data(), listed));
            if (!user) return std::move(user.error());
            return std::nullopt;
        }
        case CallerCheck::owner: {
            auto owner = commands::require_owner(call.state().db, token);
            // The guard returns a bare error, so an invalid session also answers AUTH_FORBIDDEN
            // here, unlike in the other checks.
            if (!owner) return envelope::CommandError{"AUTH_FORBIDDEN", owner.error()};
            return std::nullopt;
        }
        case CallerCheck::display: {
            auto seen = commands::authorize_display(call.state(), call.display(), token);
            if (!seen) return std::move(seen.error());
            return std::nullopt;
        }
        case CallerCheck::none:
        // A `body` row is checked in `run_body`, under the same lock as its work.
        case CallerCheck::body: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<envelope::CommandError> detail::refuse_before_bound(
    const Call& call, const std::optional<std::string>& token) {
    if (call.row().check != CallerCheck::body) {
        return refuse_in_task(call, token.value_or(std::string()));
    }
    // A caller that may come without a session and sent none has nothing to check.
    if (!token && call.row().handler.takes == Takes::connection_maybe_user) return std::nullopt;
    auto user = commands::require_session(call.state(), token.value_or(std::string()));
    if (!user) return std::move(user.error());
    // The screen first, then the role, as the services that ask for both check them.
    if (const auto screen = call.row().service_screen; !screen.empty()) {
        try {
            // A refusal goes through the row's mapping, as it would if the body had thrown it.
            permissions::require_screen(*user, screen);
        } catch (const core::AppError& refused) {
            return call.row().failure(call.row(), refused);
        }
    }
    const auto least = call.row().least_role;
    if (least == auth::Role::Owner && user->role != auth::Role::Owner) {
        return call.row().failure(call.row(), core::AppError::AccessDenied(auth::kOwnerRequired));
    }
    // Only a cashier falls below manager; an owner passes.
    if (least == auth::Role::Manager && user->role == auth::Role::Cashier) {
        return call.row().failure(call.row(), core::AppError::AccessDenied(auth::kManagerRequired));
    }
    return std::nullopt;
}

}  // namespace app
