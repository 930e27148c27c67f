#pragma once
// The command router: finds a call's command by its exact name and starts that command's
// handler as a task (or on a caller's thread that waits for the answer anyway). It reads nothing
// but the name; the handler reads the arguments.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/framework/call.hpp"
#include "infrastructure/platform/invoke.hpp"

namespace app {

class Router final : public platform::Invoker {
public:
    // Throws std::logic_error for a table with a bad or repeated name, a shared handler, or a
    // handler whose callable's parameters disagree with its row's check and pool (Takes).
    Router(std::vector<CommandRow> rows, const Shared& shared);

    // An unknown name is rejected with "Command {} not found".
    void invoke(const std::string& command, nlohmann::json args,
                platform::InvokeCallback done) override;
    void invoke_text(const std::string& command, std::string_view args_text,
                     platform::InvokeCallback done) override;
    // The handler runs on the calling thread; a job still goes to the blocking pool.
    void invoke_text_from_waiting_thread(const std::string& command, std::string_view args_text,
                                         platform::InvokeCallback done) override;

    // The row of an exact name, or nullptr. Allocates nothing.
    const CommandRow* find(std::string_view name) const noexcept;
    std::span<const CommandRow> rows() const noexcept { return rows_; }

private:
    static constexpr std::size_t kMaxNameLength = 30;

    enum class StartOn { task, caller };
    void invoke_parsed(const std::string& command, std::string_view args_text,
                       platform::InvokeCallback done, StartOn on);
    void start(const CommandRow& row, Args args, platform::InvokeCallback done,
               StartOn on = StartOn::task);

    std::vector<CommandRow> rows_;  // ordered by name length
    // For each name length, the range of rows_ with that length.
    std::array<std::pair<std::uint16_t, std::uint16_t>, kMaxNameLength + 1> by_length_{};
    Shared shared_;
};

}  // namespace app
