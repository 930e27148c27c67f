#include "commands/framework/router.hpp"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "commands/framework/arg_text.hpp"
#include "commands/framework/detail.hpp"
#include "commands/framework/runtime.hpp"
#include "commands/texts.hpp"
#include "core/strict_json.hpp"

namespace app {

namespace {

constexpr std::size_t kMinNameLength = 5;

bool snake_case(std::string_view name) {
    if (name.empty() || name.front() == '_' || name.back() == '_') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Why the row's callable disagrees with its check and pool (the rule of Takes), or nothing.
std::string_view disagreement(const CommandRow& row) {
    const Takes takes = row.handler.takes;
    if (row.check == CallerCheck::body) {
        if (row.runs != Runs::blocking) return "a body check needs a blocking body";
        if (takes != Takes::connection_user && takes != Takes::connection_maybe_user) {
            return "a body check hands its callable (db::Connection&, const auth::SessionUser&)";
        }
        return {};
    }
    if (row.least_role != auth::Role::Cashier)
        return "only a body check names the least role its service admits";
    if (!row.service_screen.empty())
        return "only a body check names the screen its service admits by";
    if (takes == Takes::connection_user || takes == Takes::connection_maybe_user)
        return "only a body check yields a caller for its callable";
    if (row.runs == Runs::in_task && takes != Takes::handle) {
        return "a command that stays in its task hands its callable (DbHandle&)";
    }
    if (row.runs == Runs::own_thread && takes != Takes::handle) {
        return "a command on a thread of its own hands its callable (DbHandle&)";
    }
    return {};
}

std::string not_found_text(std::string_view command) {
    return core::AppError::Validation(core::texts::commands::kCommandNotFound, std::string(command))
        .fmt();
}

}  // namespace

Router::Router(std::vector<CommandRow> rows, const Shared& shared)
    : rows_(std::move(rows)), shared_(shared) {
    std::unordered_set<std::string_view> names;
    std::unordered_set<void (*)(Call&)> handlers;
    for (const auto& row : rows_) {
        if (row.name.size() < kMinNameLength || row.name.size() > kMaxNameLength ||
            !snake_case(row.name)) {
            throw std::logic_error(fmt::format("command name `{}` is not a valid name", row.name));
        }
        if (!names.insert(row.name).second) {
            throw std::logic_error(fmt::format("command `{}` is registered twice", row.name));
        }
        if (!row.handler || !handlers.insert(row.handler.start).second) {
            throw std::logic_error(fmt::format("command `{}` has no handler of its own", row.name));
        }
        if (const auto why = disagreement(row); !why.empty()) {
            throw std::logic_error(fmt::format("command `{}`: {}", row.name, why));
        }
    }
    std::stable_sort(rows_.begin(), rows_.end(), [](const CommandRow& a, const CommandRow& b) {
        return a.name.size() < b.name.size();
    });
    for (std::size_t i = 0; i < rows_.size();) {
        const std::size_t len = rows_[i].name.size();
        std::size_t j = i;
        while (j < rows_.size() && rows_[j].name.size() == len) ++j;
        by_length_[len] = {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(j)};
        i = j;
    }
}

const CommandRow* Router::find(std::string_view name) const noexcept {
    if (name.size() < kMinNameLength || name.size() > kMaxNameLength) return nullptr;
    const auto [first, last] = by_length_[name.size()];
    for (std::size_t i = first; i < last; ++i) {
        if (std::equal(name.begin(), name.end(), rows_[i].name.begin())) return &rows_[i];
    }
    return nullptr;
}

void Router::invoke(const std::string& command, nlohmann::json args,
                    platform::InvokeCallback done) {
    const CommandRow* row = find(command);
    if (!row) {
        done(platform::InvokeResult{true, not_found_text(command)});
        return;
    }
    start(*row, Args(row->name, std::move(args)), std::move(done));
}

void Router::invoke_text(const std::string& command, std::string_view args_text,
                         platform::InvokeCallback done) {
    invoke_parsed(command, args_text, std::move(done), StartOn::task);
}

void Router::invoke_text_from_waiting_thread(const std::string& command, std::string_view args_text,
                                             platform::InvokeCallback done) {
    invoke_parsed(command, args_text, std::move(done), StartOn::caller);
}

void Router::invoke_parsed(const std::string& command, std::string_view args_text,
                           platform::InvokeCallback done, StartOn on) {
    const CommandRow* row = find(command);
    if (!row) {
        done(platform::InvokeResult{true, not_found_text(command)});
        return;
    }
    auto parsed = parse_args_strict(args_text);
    if (!parsed) {
        // A fault inside an argument's value names the argument, as every refused argument does.
        const auto fault = strict_json::fault_of(args_text);
        const std::string member = fault ? fault->member : std::string();
        using said = core::texts::commands;
        const std::string text =
            member.empty() ? core::AppError::Validation(said::kInvalidArgs, std::string(row->name),
                                                        parsed.error())
                                 .fmt()
                           : core::AppError::Validation(said::kInvalidArg, member,
                                                        std::string(row->name), parsed.error())
                                 .fmt();
        done(platform::InvokeResult{true, text});
        return;
    }
    start(*row, Args(row->name, std::move(parsed->value), std::move(parsed->defects)),
          std::move(done), on);
}

void Router::start(const CommandRow& row, Args args, platform::InvokeCallback done, StartOn on) {
    auto begin = [call = Call(row, std::move(args), shared_, Reply(std::move(done)))]() mutable {
        try {
            call.row().handler.start(call);
        } catch (const CallRejected& r) {
            call.reject(r.error());
        } catch (const std::exception& e) {
            call.reject(detail::worker_failure(e));
        } catch (...) {
            call.reject(detail::worker_failure_unknown());
        }
        // A reply the runner neither answered nor handed to a job is dropped here, which
        // rejects the call.
    };
    if (on == StartOn::caller) {
        // The caller waits for the answer on this thread anyway: waking a task thread to run
        // the handler would add a thread's wake-up to every call and take nothing off this one.
        begin();
        return;
    }
    shared_.runtime.spawn(std::move(begin));
}

}  // namespace app
