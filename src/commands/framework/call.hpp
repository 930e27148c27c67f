#pragma once
// One handled call: its row of the command table, its arguments, the shared state the shell
// hands every handler, and the reply channel, which answers exactly once.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/envelope.hpp"
#include "commands/texts.hpp"
#include "core/app_error.hpp"
#include "infrastructure/platform/invoke.hpp"

namespace platform {
class AppHandle;
}

namespace app {

struct AppState;
class BarDisplay;
class Runtime;

// Where a command checks its caller.
enum class CallerCheck : std::uint8_t {
    none,     // no caller check
    handler,  // a session guard in the task, before anything else
    owner,    // the owner guard in the task
    display,  // the display token, else a session with the "BAR" screen, in the task
    body,     // the session, at the start of the blocking body under the database lock
};

// Where a command's body runs.
enum class Runs : std::uint8_t {
    blocking,  // one job on the blocking pool
    in_task,   // in its task, taking the database lock only around short steps
    // on a thread of its own, for a body that waits on the network or the browser for long
    // (no task thread and no pool thread is held); it takes the lock around short steps
    own_thread,
};

// The parameters of the callable a command's handler hands the runner. They must agree with
// the row, and the router refuses a table where they do not when it is built:
//   - check `body` (blocking only): (db::Connection&, const auth::SessionUser&). It is the one
//     check that yields a caller; the guards in the task are gates only, and a `none` command
//     has no caller at all, so no other row may take a user.
//   - check `body` for a command that staff and customers both call: (db::Connection&,
//     const std::optional<auth::SessionUser>&). "sessionToken" may then be left out or null
//     (no caller); a token that is given is validated as for any body check.
//   - any other check, Runs::blocking: (db::Connection&), run holding the database lock for
//     the whole job, or (DbHandle&) for a job that takes the lock itself (a measurement).
//   - any other check, Runs::in_task: (DbHandle&) only; the callable locks around each short
//     step, since holding the lock for the whole task would hold it across its waits.
enum class Takes : std::uint8_t {
    connection,             // (db::Connection&)
    connection_user,        // (db::Connection&, const auth::SessionUser&)
    connection_maybe_user,  // (db::Connection&, const std::optional<auth::SessionUser>&)
    handle,                 // (DbHandle&)
};

class Call;

// A command's entry point, as the router starts it in the call's task, with the parameters of
// the callable it hands the runner (made by app::handler<&f> in frame.hpp).
struct Handler {
    void (*start)(Call&) = nullptr;
    Takes takes = Takes::connection;
    // Reads the arguments and drops the callable: over Args::listing, it lists every value the
    // command takes.
    void (*read_only)(Call&) = nullptr;

    explicit operator bool() const noexcept { return start != nullptr; }
    friend bool operator==(const Handler&, const Handler&) = default;
};

struct CommandRow;

// How a row turns a service's core::AppError into the failure envelope's error.
using FailureMapping = envelope::CommandError (*)(const CommandRow&, const core::AppError&);

// "AUTH_FORBIDDEN" for the access-denied kind and "DRAWER_INSUFFICIENT" for the drawer-cash
// kind when the row lists them, else the row's first code; the message is the display text.
envelope::CommandError service_failure(const CommandRow& row, const core::AppError& error);
// The row's first code ("HR_ERROR") with user_error_message: the user's words for a refused
// role, a negative amount and wrong credentials, the validation message alone.
envelope::CommandError user_words_failure(const CommandRow& row, const core::AppError& error);
// The row's first code; a database failure shows the engine's own text, without the
// "Database error: " of its display text (the start-up probes the page shows as they come).
envelope::CommandError engine_text_failure(const CommandRow& row, const core::AppError& error);

// A failure answered with a code of its own instead of the row's first: a command whose steps
// each have their code throws it from the step that failed.
class CodedFailure : public core::AppError {
public:
    CodedFailure(const core::AppError& e, std::string_view code) : AppError(e), code_(code) {}
    std::string_view code() const noexcept { return code_; }

private:
    std::string_view code_;
};
// A CodedFailure's own code, else service_failure.
envelope::CommandError coded_failure(const CommandRow& row, const core::AppError& error);

// One entry of the command table.
struct CommandRow {
    std::string_view name;  // lower snake case, 5 to 30 bytes
    CallerCheck check;
    // The codes the command puts into a failure envelope besides the guards' "AUTH_ERROR".
    // The first is the code of an ordinary service failure; "AUTH_FORBIDDEN" and
    // "DRAWER_INSUFFICIENT", when listed, take the access-denied and drawer-cash failures.
    std::array<std::string_view, 4> codes;
    Runs runs;
    Handler handler;
    FailureMapping failure = &service_failure;
    // For a `handler` check: the screens of which the caller must hold one, tested after the
    // session (an owner always passes). None listed: every signed-in role passes.
    std::array<std::string_view, 4> screens{};
    // For a `body` check whose service admits only the owner, or the owner and managers: that
    // least role. The service refuses the others itself; the door refuses them with the same
    // words before a value outside its bound, so that a caller learns the role first.
    auth::Role least_role = auth::Role::Cashier;
    // For a `body` check whose service admits the roles given a screen (the owner always): that
    // screen, which the door reads from the caller's own screens, as the service does, and
    // refuses with the service's words before a value outside its bound.
    std::string_view service_screen{};

    std::string_view code() const noexcept { return codes[0]; }
    bool has_code(std::string_view c) const noexcept {
        for (auto x : codes)
            if (!x.empty() && x == c) return true;
        return false;
    }
};

// `row` for a service that admits only `least` and the roles above it (CommandRow::least_role).
constexpr CommandRow role_at_least(auth::Role least, CommandRow row) {
    row.least_role = least;
    return row;
}

// `row` for a service that admits the roles given `screen` (CommandRow::service_screen).
constexpr CommandRow screen_needed(std::string_view screen, CommandRow row) {
    row.service_screen = screen;
    return row;
}

// The reply channel. Answered at most once; a reply dropped unanswered (its job was cancelled
// or the handler forgot it) rejects the call, so every call gets exactly one answer.
class Reply {
public:
    Reply() = default;
    explicit Reply(platform::InvokeCallback done) : done_(std::move(done)) {}
    Reply(Reply&& other) noexcept : done_(std::exchange(other.done_, nullptr)) {}
    Reply& operator=(Reply&& other) noexcept {
        if (this != &other) {
            finish_unanswered();
            done_ = std::exchange(other.done_, nullptr);
        }
        return *this;
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() { finish_unanswered(); }

    bool pending() const noexcept { return static_cast<bool>(done_); }

    // A call refused before any envelope exists: the page receives the error's display text.
    void reject(const core::AppError& error) { send(platform::InvokeResult{true, error.fmt()}); }
    void resolve(std::string json_text) {
        send(platform::InvokeResult{false, std::move(json_text)});
    }

    // Writes the envelope and answers with it; an envelope that cannot be written rejects the
    // call with the writer's text instead of sending part of it.
    template <class T>
    void answer(envelope::CommandResponse<T>&& response) {
        auto text = envelope::serialize_response(std::move(response));
        if (text) {
            resolve(std::move(*text));
        } else {
            reject(core::AppError::Validation(core::texts::commands::kJsonError, text.error()));
        }
    }

private:
    void send(platform::InvokeResult result) {
        if (!done_) return;
        auto done = std::exchange(done_, nullptr);
        done(std::move(result));
    }
    // Rejects a call nobody answered: "Worker task failed: task was cancelled".
    void finish_unanswered() noexcept;

    platform::InvokeCallback done_;
};

// The running application (the window or the bridge): known once the shell has started it,
// so it is filled in after the router exists.
class AppSlot {
public:
    void set(platform::AppHandle* app) noexcept { app_.store(app, std::memory_order_release); }
    platform::AppHandle* get() const noexcept { return app_.load(std::memory_order_acquire); }

private:
    std::atomic<platform::AppHandle*> app_{nullptr};
};

// What the shell hands every handler.
struct Shared {
    AppState& state;
    BarDisplay& display;
    Runtime& runtime;
    const AppSlot* app = nullptr;  // absent in tests without a shell
};

class Call {
public:
    Call(const CommandRow& row, Args args, const Shared& shared, Reply reply)
        : row_(row), args_(std::move(args)), shared_(shared), reply_(std::move(reply)) {}

    const CommandRow& row() const noexcept { return row_; }
    std::string_view command() const noexcept { return row_.name; }
    const Args& args() const noexcept { return args_; }
    AppState& state() const noexcept { return shared_.state; }
    BarDisplay& display() const noexcept { return shared_.display; }
    Runtime& runtime() const noexcept { return shared_.runtime; }
    // Windows and events of the running application; null before the shell has started.
    platform::AppHandle* app() const noexcept { return shared_.app ? shared_.app->get() : nullptr; }

    // The reply channel, handed to a job that answers later.
    Reply take_reply() noexcept { return std::move(reply_); }

    void reject(const core::AppError& error) { reply_.reject(error); }
    template <class T>
    void answer(envelope::CommandResponse<T>&& response) {
        reply_.answer(std::move(response));
    }

private:
    CommandRow row_;  // a copy: a call in flight does not depend on the router
    Args args_;
    Shared shared_;
    Reply reply_;
};

}  // namespace app
