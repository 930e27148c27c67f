#pragma once
// The diagnostics commands: the database health report and proof that command bodies run on
// the blocking pool, away from the thread that received the call. Neither checks a caller or
// reads an argument, so any keys sent with them (a session token included) are ignored.

#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "infrastructure/persistence/maintenance.hpp"
#include "commands/framework/call.hpp"

namespace commands::system {

struct ThreadDiagnosticsDto {
    std::string caller_thread_id;  // the task thread that started the job, "ThreadId(n)"
    std::string worker_thread_id;  // the blocking-pool thread that ran it
    bool is_isolated_from_main = false;
    double execution_duration_ms = 0.0;  // taking the thread text, waiting for the lock, probe
};

void to_json(nlohmann::ordered_json& j, const ThreadDiagnosticsDto& d);

std::span<const app::CommandRow> rows();

}  // namespace commands::system

namespace persistence {
void to_json(nlohmann::ordered_json& j, const DatabaseHealthDto& h);
}  // namespace persistence
