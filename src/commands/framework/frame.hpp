#pragma once
// The one runner every command goes through. A handler reads its arguments and returns one
// callable; its row decides the rest: the caller check and where it runs, the pool, and how a
// service failure reads.
//
//     auto delete_category(Call& call) {
//         const auto id = call.args().required<std::int64_t>("id");
//         return [id](db::Connection& c, const auth::SessionUser& u) {
//             catalog::delete_category(c, id, u);
//         };
//     }
//     {"delete_category", CallerCheck::body, {"CATEGORY_DELETE_ERROR"}, Runs::blocking,
//      handler<&delete_category>},
//
// The handler returns its callable rather than starting it, so that the callable's parameters
// are part of the row (Handler::takes) and a row whose callable disagrees with its check is
// refused when the router is built, not on the command's first call (rule: Takes in call.hpp).
//
// What the runner does with a call, in order:
//   1. A checked row (every check but `none`) reads "sessionToken" before the handler reads
//      anything, since it is the first argument of every checked command; a row whose callable
//      takes an optional caller reads it as optional (left out or null: no caller).
//   2. The handler reads its arguments; a refused argument rejects the call before any check.
//      A value outside its bound (args.hpp) is answered after the guard in the task (for a
//      `body` row, after its session check and its least role), with the row's failure
//      envelope, before the job starts: nothing is written.
//   3. `handler`, `owner`, `display`: the guard runs in the task (guards.hpp), taking the
//      database lock only for the check; a refusal is answered as it is, nothing else runs.
//   4. Runs::blocking: the body is one job on the blocking pool with its own reference to the
//      database handle; Runs::in_task: the body runs in the task.
//   5. The body: (db::Connection&) and (db::Connection&, const auth::SessionUser&) callables
//      run holding the database lock from start to end; for `body` the session is validated
//      first under that lock and a failure answers "AUTH_ERROR" with the display text, never
//      the row's mapping. (DbHandle&) callables take the lock themselves. A callable with a
//      `before_lock()` runs it first, in the job, without the lock: work that needs no
//      database (an import file read and checked; see PreparedFirst); one with a
//      `before_lock(const db::WithDb&)` may read through it in short holds of the lock that
//      give way to whoever waits (the stored rows an import matches its file against).
//   6. A value is the success envelope's data; a core::AppError goes through the row's
//      FailureMapping. Anything else the body throws rejects the call with
//      "Worker task failed: {}"; the lock is released as it unwinds, so the next command finds
//      the connection free. A job writes its envelope and answers the call itself, after it has
//      released the lock and its handle reference: handing the answer back to a task would wake
//      one more thread on every call, time the caller waits and nobody works.

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "application/auth/session_user.hpp"
#include "application/auth/sessions.hpp"
#include "commands/framework/app_state.hpp"
#include "commands/framework/call.hpp"
#include "commands/framework/detail.hpp"
#include "commands/framework/envelope.hpp"
#include "commands/framework/runtime.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace app {

namespace detail {

template <class R>
using result_of_t = std::conditional_t<std::is_void_v<R>, envelope::Nothing, R>;

template <class>
inline constexpr bool kNoSignature = false;

template <class Fn>
constexpr Takes takes_of() {
    if constexpr (std::is_invocable_v<Fn&, db::Connection&,
                                      const std::optional<auth::SessionUser>&>) {
        return Takes::connection_maybe_user;
    } else if constexpr (std::is_invocable_v<Fn&, db::Connection&, const auth::SessionUser&>) {
        return Takes::connection_user;
    } else if constexpr (std::is_invocable_v<Fn&, db::Connection&>) {
        return Takes::connection;
    } else if constexpr (std::is_invocable_v<Fn&, DbHandle&>) {
        return Takes::handle;
    } else {
        static_assert(kNoSignature<Fn>,
                      "a command's callable takes (db::Connection&), (db::Connection&, const "
                      "auth::SessionUser&) or (DbHandle&)");
    }
}

template <class Fn, Takes = takes_of<Fn>()>
struct ResultOf;
template <class Fn>
struct ResultOf<Fn, Takes::connection_user> {
    using type = std::invoke_result_t<Fn&, db::Connection&, const auth::SessionUser&>;
};
template <class Fn>
struct ResultOf<Fn, Takes::connection_maybe_user> {
    using type =
        std::invoke_result_t<Fn&, db::Connection&, const std::optional<auth::SessionUser>&>;
};
template <class Fn>
struct ResultOf<Fn, Takes::connection> {
    using type = std::invoke_result_t<Fn&, db::Connection&>;
};
template <class Fn>
struct ResultOf<Fn, Takes::handle> {
    using type = std::invoke_result_t<Fn&, DbHandle&>;
};

template <class Fn>
using Response = envelope::CommandResponse<result_of_t<typename ResultOf<Fn>::type>>;

// Runs `service` and wraps its value, or its core::AppError through the row's mapping.
template <class Fn, class Service>
Response<Fn> respond(const CommandRow& row, Service&& service) {
    try {
        if constexpr (std::is_void_v<typename ResultOf<Fn>::type>) {
            service();
            return Response<Fn>::ok();
        } else {
            return Response<Fn>::ok(service());
        }
    } catch (const core::AppError& e) {
        return Response<Fn>::fail(row.failure(row, e));
    }
}

// Steps 5 and 6, in the job or in the task. `token` is nothing only for a command whose
// caller may come without a session.
template <class Fn>
Response<Fn> run_body(const CommandRow& row, DbHandle& db, const std::optional<std::string>& token,
                      Fn& fn) {
    constexpr Takes takes = takes_of<Fn>();
    if constexpr (takes == Takes::handle) {
        return respond<Fn>(row, [&] { return fn(db); });
    } else {
        if constexpr (requires { fn.before_lock(db.with_lock_giving_way()); }) {
            fn.before_lock(db.with_lock_giving_way());
        } else if constexpr (requires { fn.before_lock(); }) {
            fn.before_lock();
        }
        auto conn = db.lock();
        if constexpr (takes == Takes::connection_user) {
            std::optional<auth::SessionUser> user;
            try {
                user.emplace(auth::validate_session(*conn, token.value_or(std::string())));
            } catch (const core::AppError& e) {
                return Response<Fn>::fail(session_failure(e));
            }
            return respond<Fn>(row, [&] { return fn(*conn, *user); });
        } else if constexpr (takes == Takes::connection_maybe_user) {
            std::optional<auth::SessionUser> user;
            if (token) {
                try {
                    user.emplace(auth::validate_session(*conn, *token));
                } catch (const core::AppError& e) {
                    return Response<Fn>::fail(session_failure(e));
                }
            }
            return respond<Fn>(row, [&] { return fn(*conn, user); });
        } else {
            return respond<Fn>(row, [&] { return fn(*conn); });
        }
    }
}

template <class Fn>
void run(Call& call, std::optional<std::string> token, Fn fn) {
    if (auto refusal = refuse_in_task(call, token.value_or(std::string()))) {
        call.answer(envelope::CommandResponse<>::fail(std::move(*refusal)));
        return;
    }
    if (call.row().runs == Runs::in_task) {
        DbHandle db = call.state().db;
        call.answer(run_body(call.row(), db, token, fn));
        return;
    }
    Runtime& runtime = call.runtime();
    auto spawn = [&runtime, own = call.row().runs == Runs::own_thread](Runtime::Work work) {
        if (own) {
            runtime.spawn_thread(std::move(work));
        } else {
            runtime.spawn_blocking(std::move(work));
        }
    };
    spawn([row = call.row(), db = call.state().db, token = std::move(token), fn = std::move(fn),
           reply = call.take_reply()]() mutable {
        std::optional<Response<Fn>> response;
        std::optional<core::AppError> failure;
        try {
            response.emplace(run_body(row, db, token, fn));
        } catch (const std::exception& e) {
            failure.emplace(worker_failure(e));
        } catch (...) {
            failure.emplace(worker_failure_unknown());
        }
        db = DbHandle{};
        if (response) {
            reply.answer(std::move(*response));
        } else {
            reply.reject(*failure);
        }
    });
}

template <auto Read>
void start(Call& call) {
    std::optional<std::string> token;
    if (call.row().handler.takes == Takes::connection_maybe_user) {
        token = call.args().optional<std::string>("sessionToken");
    } else if (call.row().check != CallerCheck::none) {
        token = call.args().required<std::string>("sessionToken");
    }
    auto fn = Read(call);
    if (const auto& refusal = call.args().refusal()) {
        auto failure = refuse_before_bound(call, token);
        if (!failure) failure = call.row().failure(call.row(), *refusal);
        call.answer(envelope::CommandResponse<>::fail(std::move(*failure)));
        return;
    }
    run(call, std::move(token), std::move(fn));
}

template <auto Read>
void read_only(Call& call) {
    (void)Read(call);
}

template <class Prepare, bool = std::is_invocable_v<Prepare&, const db::WithDb&>>
struct PreparedOf {
    using type = std::invoke_result_t<Prepare&, const db::WithDb&>;
};
template <class Prepare>
struct PreparedOf<Prepare, false> {
    using type = std::invoke_result_t<Prepare&>;
};

}  // namespace detail

// A body in two steps: `prepare()` in the job before the lock is taken, then `finish(conn,
// prepared, user)` under it, after the session check. A `prepare(with_db)` may read through
// short holds of the lock that give way between them; `finish` must then take what it read as
// possibly out of date. What `prepare` throws is thrown again in the second step, so a refused
// session still answers first, as when all ran under the lock.
template <class Prepare, class Finish>
class PreparedFirst {
    static constexpr bool kReads = std::is_invocable_v<Prepare&, const db::WithDb&>;

    typename detail::PreparedOf<Prepare>::type prepare(const db::WithDb& with_db) {
        if constexpr (kReads) {
            return prepare_(with_db);
        } else {
            return prepare_();
        }
    }

public:
    PreparedFirst(Prepare prepare, Finish finish)
        : prepare_(std::move(prepare)), finish_(std::move(finish)) {}

    void before_lock(const db::WithDb& with_db) {
        try {
            prepared_.emplace(prepare(with_db));
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    auto operator()(db::Connection& conn, const auth::SessionUser& user) {
        if (failure_) std::rethrow_exception(failure_);
        // Not prepared ahead: read on the connection whose lock is already held.
        if (!prepared_) prepared_.emplace(prepare([&conn](const auto& work) { work(conn); }));
        return finish_(conn, *prepared_, user);
    }

private:
    Prepare prepare_;
    Finish finish_;
    std::optional<typename detail::PreparedOf<Prepare>::type> prepared_;
    std::exception_ptr failure_;
};

// The row's handler made of `Read`, a function (Call&) that reads the command's arguments and
// returns its callable.
template <auto Read>
inline constexpr Handler handler{&detail::start<Read>,
                                 detail::takes_of<std::invoke_result_t<decltype(Read), Call&>>(),
                                 &detail::read_only<Read>};

}  // namespace app
