#include "commands/system.hpp"

#include <array>
#include <chrono>

#include "core/thread_id.hpp"
#include "commands/framework/frame.hpp"

namespace commands::system {

namespace {

using Health = envelope::CommandResponse<persistence::DatabaseHealthDto>;
using Threads = envelope::CommandResponse<ThreadDiagnosticsDto>;

void get_database_health(app::Call& call) {
    app::run_job(call, [](db::Connection& conn) {
        try {
            return Health::ok(persistence::database_health(conn));
        } catch (const core::AppError& e) {
            // The engine's own text, not the "Database error: " display form.
            const std::string text = e.is(core::AppError::Kind::Database) ? std::string(e.message()) : e.fmt();
            return Health::fail("DB_HEALTH_ERROR", text);
        }
    });
}

void get_thread_diagnostics(app::Call& call) {
    std::string caller = thread_id::current_text();
    app::run_job_with_handle(call, [caller = std::move(caller)](app::DbHandle& db) mutable {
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
        d.caller_thread_id = std::move(caller);
        d.execution_duration_ms = elapsed.count();
        return Threads::ok(std::move(d));
    });
}

constexpr std::array<app::CommandRow, 2> kRows{{
    {"get_database_health", app::CallerCheck::none, {"DB_HEALTH_ERROR"}, app::Runs::blocking,
     &get_database_health},
    {"get_thread_diagnostics", app::CallerCheck::none, {}, app::Runs::blocking,
     &get_thread_diagnostics},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::system
