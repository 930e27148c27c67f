#pragma once
// The frame every command handler follows: arguments by name (the handler, through
// call.args()), the caller check, the body as one job on the blocking pool holding the
// database lock for its whole run, and the envelope as the answer. A job that throws anything
// but an core::AppError rejects the call with "Worker task failed: {}"; the lock is released as it
// unwinds, so the next command finds the connection free.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/app_error.hpp"
#include "application/auth/sessions.hpp"
#include "commands/framework/call.hpp"
#include "commands/framework/envelope.hpp"

namespace app {

// The failure envelope of a service error in this command: "AUTH_FORBIDDEN" for the
// access-denied kind and "DRAWER_INSUFFICIENT" for the drawer-cash kind when the command lists
// them, else the command's own code; the message is the error's display text.
envelope::CommandError service_failure(const CommandRow& row, const core::AppError& error);

// The failure of a session check made in a body: "AUTH_ERROR" with the display text.
envelope::CommandError session_failure(const core::AppError& error);

template <class R>
using result_of_t = std::conditional_t<std::is_void_v<R>, envelope::Nothing, R>;

// Runs `service` and wraps its value, or its core::AppError through `on_error`, in the envelope.
template <class F, class OnError>
auto respond(F&& service, OnError&& on_error) {
    using R = std::invoke_result_t<F&>;
    using Response = envelope::CommandResponse<result_of_t<R>>;
    try {
        if constexpr (std::is_void_v<R>) {
            service();
            return Response::ok();
        } else {
            return Response::ok(service());
        }
    } catch (const core::AppError& e) {
        return Response::fail(on_error(e));
    }
}

// Hands `body` to the blocking pool as the call's one job, with the job's own reference to
// the database handle; body(DbHandle&) returns the finished CommandResponse and takes the lock
// itself. The envelope is written and the call answered back in a task, after the job has
// released the lock and its DbHandle reference.
template <class Body>
void run_job_with_handle(Call& call, Body body) {
    using Response = std::invoke_result_t<Body&, DbHandle&>;
    Runtime& runtime = call.runtime();
    runtime.spawn_blocking([db = call.state().db, body = std::move(body), reply = call.take_reply(),
                            &runtime]() mutable {
        std::optional<Response> response;
        std::string failure;
        try {
            response.emplace(body(db));
        } catch (const std::exception& e) {
            failure = worker_failure(e);
        } catch (...) {
            failure = worker_failure_unknown();
        }
        db = DbHandle{};
        runtime.spawn([reply = std::move(reply), response = std::move(response),
                       failure = std::move(failure)]() mutable {
            if (response) {
                reply.answer(std::move(*response));
            } else {
                reply.reject(std::move(failure));
            }
        });
    });
}

// The usual job: body(db::Connection&) runs holding the database lock for its whole run and
// returns the finished CommandResponse.
template <class Body>
void run_job(Call& call, Body body) {
    run_job_with_handle(call, [body = std::move(body)](DbHandle& db) mutable {
        auto conn = db.lock();
        return body(*conn);
    });
}

// A command without a caller check: service(db::Connection&) returns its result (or nothing).
template <class F>
void run_unchecked(Call& call, F service) {
    run_job(call, [row = call.row(), service = std::move(service)](db::Connection& conn) mutable {
        return respond([&] { return service(conn); },
                       [&](const core::AppError& e) { return service_failure(row, e); });
    });
}

// A command whose caller is checked at the start of its body: the session is validated under
// the lock, then service(db::Connection&, const auth::SessionUser&) runs, and its core::AppError is
// answered with on_error(const core::AppError&), a CommandError. A failed check answers
// "AUTH_ERROR" whatever on_error says, and the service does not run.
template <class F, class OnError>
void run_with_session(Call& call, std::string token, F service, OnError on_error) {
    run_job(call, [token = std::move(token), service = std::move(service),
                   on_error = std::move(on_error)](db::Connection& conn) mutable {
        using R = std::invoke_result_t<F&, db::Connection&, const auth::SessionUser&>;
        using Response = envelope::CommandResponse<result_of_t<R>>;
        std::optional<auth::SessionUser> user;
        try {
            user.emplace(auth::validate_session(conn, token));
        } catch (const core::AppError& e) {
            return Response::fail(session_failure(e));
        }
        return respond([&] { return service(conn, *user); }, on_error);
    });
}

// The same, with the command's own failure envelope (service_failure).
template <class F>
void run_with_session(Call& call, std::string token, F service) {
    run_with_session(call, std::move(token), std::move(service),
                     [row = call.row()](const core::AppError& e) { return service_failure(row, e); });
}

}  // namespace app
