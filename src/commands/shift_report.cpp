/*
 * Connects the print_shift_report call to the shift report service: the shift id is read first,
 * and the returned lambda passes it on with the connection and the user.
 */
#include "commands/shift_report.hpp"

#include <array>
#include <cstdint>

#include "application/auth/session_user.hpp"
#include "application/printing/records.hpp"
#include "application/shift_report/report.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::shift_report {

namespace {

auto print_shift_report(app::Call& call) {
    const auto shift_id = call.args().required<std::int64_t>("shiftId", bounds::kLookedUpId);
    // The id is captured by value because the lambda runs after this function has returned.
    return [shift_id](db::Connection& conn, const auth::SessionUser& user) {
        return ::shift_report::print_shift_report(conn, shift_id, user);
    };
}

using app::CallerCheck;
using app::handler;
using app::Runs;

constexpr std::array<app::CommandRow, 1> kRows{{
    {"print_shift_report",
     CallerCheck::body,
     {"SHIFT_REPORT_PRINT_ERROR"},
     Runs::blocking,
     handler<&print_shift_report>},
}};

}  // namespace

// The span views a static array, so it outlives the call.
std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::shift_report
