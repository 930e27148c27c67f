#include "commands/system.hpp"

#include <array>
#include <chrono>
#include <exception>
#include <ratio>
#include <string>
#include <tuple>

#include "commands/framework/app_state.hpp"
#include "commands/framework/frame.hpp"
#include "core/fields.hpp"
#include "core/thread_id.hpp"
#include "infrastructure/persistence/maintenance.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::system {

namespace {

using core::field;
using core::to_json;

struct ThreadDiagnosticsDto {
    std::string caller_thread_id;  // the task thread that started the job, "ThreadId(n)"
    std::string worker_thread_id;  // the blocking-pool thread that ran it
    bool is_isolated_from_main = false;
    double execution_duration_ms = 0.0;  // taking the thread text, waiting for the lock, probe

    static constexpr auto fields =
        std::tuple{field("callerThreadId", &ThreadDiagnosticsDto::caller_thread_id),
                   field("workerThreadId", &ThreadDiagnosticsDto::worker_thread_id),
                   field("isIsolatedFromMain", &ThreadDiagnosticsDto::is_isolated_from_main),
                   field("executionDurationMs", &ThreadDiagnosticsDto::execution_duration_ms)};
};

auto get_database_health(app::Call&) {
    return [](db::Connection& conn) { return persistence::database_health(conn); };
}

// The caller's thread is taken here, in the task; the job measures itself, the wait for the
// lock included, so it takes the handle rather than a locked connection.
auto get_thread_diagnostics(app::Call&) {
    return [caller = thread_id::current_text()](app::DbHandle& db) {
        const auto started = std::chrono::steady_clock::now();
        ThreadDiagnosticsDto d;
        d.worker_thread_id = thread_id::current_text();
        std::chrono::duration<double, std::milli> elapsed{};
        {
            auto conn = db.lock();
            try {
                auto probe = conn->cached("SELECT 1");
                probe.step();
            } catch (const std::exception&) {
                // The probe only measures; its failure does not fail the command.
            }
            elapsed = std::chrono::steady_clock::now() - started;
        }
        d.is_isolated_from_main = caller != d.worker_thread_id;
        d.caller_thread_id = caller;
        d.execution_duration_ms = elapsed.count();
        return d;
    };
}

// The health report answers the engine's own text, not the "Database error: " display form.
constexpr std::array<app::CommandRow, 2> kRows{{
    {"get_database_health",
     app::CallerCheck::none,
     {"DB_HEALTH_ERROR"},
     app::Runs::blocking,
     app::handler<&get_database_health>,
     &app::engine_text_failure},
    {"get_thread_diagnostics",
     app::CallerCheck::none,
     {},
     app::Runs::blocking,
     app::handler<&get_thread_diagnostics>},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::system
