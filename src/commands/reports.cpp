#include "commands/reports.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "application/auth/session_user.hpp"
#include "application/reports/csv.hpp"
#include "application/reports/profit.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "core/bounds.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::reports {

namespace {

using ::auth::SessionUser;

struct Period {
    std::string from;
    std::string to;
};

Period read_period(app::Call& call) {
    auto from = call.args().required<std::string>("from", bounds::kReportDay);
    auto to = call.args().required<std::string>("to", bounds::kReportDay);
    return {std::move(from), std::move(to)};
}

// The machine's offset now serves every day of the period.
::reports::ProfitReportDto report(db::Connection& conn, const SessionUser& user, const Period& p) {
    const auto offset = static_cast<std::int32_t>(time_text::local_utc_offset_seconds());
    return ::reports::profit_report(conn, user, p.from, p.to, offset);
}

auto reports_profit(app::Call& call) {
    return [p = read_period(call)](db::Connection& conn, const SessionUser& user) {
        return report(conn, user, p);
    };
}

// The file is written while the lock is held, so two exports of one period never interleave.
auto reports_export_csv(app::Call& call) {
    return [p = read_period(call)](db::Connection& conn, const SessionUser& user) {
        return ::reports::export_profit_csv(report(conn, user, p));
    };
}

using app::CallerCheck;
using app::handler;
using app::Runs;

constexpr app::CommandRow row(std::string_view name, app::Handler h) {
    // The reports are open to the roles given their screen.
    return app::screen_needed(
        "REPORTS",
        {name, CallerCheck::body, {"HR_ERROR"}, Runs::blocking, h, &app::user_words_failure});
}

constexpr std::array<app::CommandRow, 2> kRows{{
    row("reports_profit", handler<&reports_profit>),
    row("reports_export_csv", handler<&reports_export_csv>),
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::reports
