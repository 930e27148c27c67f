#pragma once
// Routers for the command tests, answering calls synchronously: FileRouter on its own
// connection to a file a fixture already holds, RouterHarness on a fresh migrated file of its
// own (with the DbFile helpers to add staff and sessions).

#include <cstddef>
#include <filesystem>
#include <future>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/framework/app_state.hpp"
#include "commands/framework/call.hpp"
#include "commands/framework/command_table.hpp"
#include "commands/framework/router.hpp"
#include "commands/framework/runtime.hpp"
#include "infrastructure/platform/invoke.hpp"
#include "support/db_file.hpp"

namespace test_support {

class FileRouter {
public:
    // Opens `file` with the real connection settings; nothing is migrated. `task_threads` 0 is
    // the runtime's default.
    explicit FileRouter(const std::filesystem::path& file,
                        std::vector<app::CommandRow> rows = app::command_table(),
                        std::size_t task_threads = 0);

    platform::InvokeResult call(std::string_view name,
                                nlohmann::json args = nlohmann::json::object());
    platform::InvokeResult call_text(std::string_view name, std::string_view args_text);
    // Starts a call without waiting for it; wait() takes its answer.
    std::future<platform::InvokeResult> start(std::string_view name,
                                              nlohmann::json args = nlohmann::json::object());

    // The answer, once it came; a call left unanswered for 30 seconds fails the test.
    static platform::InvokeResult wait(std::future<platform::InvokeResult>& future);

    // The runtime goes after the router that uses it and before the state it serves.
    app::AppState state;
    app::BarDisplay display;
    // The running application the commands reach (a test's fake shell); none until set.
    app::AppSlot app_slot;
    app::Runtime runtime;
    app::Router router;
};

class RouterHarness : public DbFile, public FileRouter {
public:
    explicit RouterHarness(std::vector<app::CommandRow> rows = app::command_table(),
                           std::size_t task_threads = 0)
        : FileRouter(db_path(), std::move(rows), task_threads) {}
};

}  // namespace test_support
