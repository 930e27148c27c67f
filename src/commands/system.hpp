#pragma once
// The diagnostics commands: the database health report and proof that command bodies run on
// the blocking pool, away from the thread that received the call. Neither checks a caller or
// reads an argument, so any keys sent with them (a session token included) are ignored.

#include <span>
#include <string>
#include <tuple>

#include "core/fields.hpp"
#include "infrastructure/persistence/maintenance.hpp"
#include "commands/framework/call.hpp"

namespace commands::system {

using core::field;
using core::to_json;

struct ThreadDiagnosticsDto {
    std::string caller_thread_id;  // the task thread that started the job, "ThreadId(n)"
    std::string worker_thread_id;  // the blocking-pool thread that ran it
    bool is_isolated_from_main = false;
    double execution_duration_ms = 0.0;  // taking the thread text, waiting for the lock, probe

    static constexpr auto fields = std::tuple{
        field("callerThreadId", &ThreadDiagnosticsDto::caller_thread_id),
        field("workerThreadId", &ThreadDiagnosticsDto::worker_thread_id),
        field("isIsolatedFromMain", &ThreadDiagnosticsDto::is_isolated_from_main),
        field("executionDurationMs", &ThreadDiagnosticsDto::execution_duration_ms)};
};

std::span<const app::CommandRow> rows();

}  // namespace commands::system
