#include "commands/hr.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "application/auth/session_user.hpp"
#include "application/hr/adjustments.hpp"
#include "application/hr/attendance.hpp"
#include "application/hr/clock.hpp"
#include "application/hr/employees.hpp"
#include "application/hr/payroll.hpp"
#include "application/hr/records.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "core/bounds.hpp"
#include "core/time_read.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::hr {

namespace {

using ::auth::SessionUser;

// The command's one reading of the clock and of the machine's offset from UTC.
struct Moment {
    ::hr::Instant now = time_text::now();
    long offset = time_text::local_offset_seconds(now);
};

auto hr_list_employees(app::Call&) {
    return [](db::Connection& conn, const SessionUser& user) {
        return ::hr::list_employees(conn, user);
    };
}

auto hr_upsert_profile(app::Call& call) {
    auto input = call.args().required<::hr::UpsertEmployeeProfileDto>("input");
    return [input = std::move(input)](db::Connection& conn, const SessionUser& user) {
        ::hr::upsert_profile(conn, user, input);
    };
}

auto hr_clock(app::Call& call) {
    auto username = call.args().required<std::string>("username", bounds::kWholeToken);
    auto pin = call.args().required<std::string>("pin", bounds::kWholeToken);
    return [username = std::move(username), pin = std::move(pin)](db::Connection& conn) {
        return ::hr::clock_in_out(conn, username, pin, Moment{}.now);
    };
}

auto hr_list_attendance(app::Call& call) {
    auto period = call.args().required<std::string>("period", bounds::kMonth);
    const auto employee = call.args().optional<std::int64_t>("userId", bounds::kLookedUpId);
    return [period = std::move(period), employee](db::Connection& conn, const SessionUser& user) {
        const Moment m;
        return ::hr::list_attendance(conn, user, period, employee, m.offset, m.now);
    };
}

auto hr_save_attendance(app::Call& call) {
    auto input = call.args().required<::hr::ManualAttendanceDto>("input");
    return [input = std::move(input)](db::Connection& conn, const SessionUser& user) {
        const Moment m;
        ::hr::save_attendance(conn, user, input, m.offset, m.now);
    };
}

auto hr_delete_attendance(app::Call& call) {
    const auto id = call.args().required<std::int64_t>("id", bounds::kLookedUpId);
    return [id](db::Connection& conn, const SessionUser& user) {
        ::hr::delete_attendance(conn, user, id, Moment{}.offset);
    };
}

auto hr_list_adjustments(app::Call& call) {
    auto period = call.args().required<std::string>("period", bounds::kMonth);
    return [period = std::move(period)](db::Connection& conn, const SessionUser& user) {
        return ::hr::list_adjustments(conn, user, period);
    };
}

auto hr_add_adjustment(app::Call& call) {
    auto input = call.args().required<::hr::CreateAdjustmentDto>("input");
    return [input = std::move(input)](db::Connection& conn, const SessionUser& user) {
        return ::hr::add_adjustment(conn, user, input, Moment{}.offset);
    };
}

auto hr_cancel_adjustment(app::Call& call) {
    const auto id = call.args().required<std::int64_t>("id", bounds::kLookedUpId);
    return [id](db::Connection& conn, const SessionUser& user) {
        ::hr::cancel_adjustment(conn, user, id);
    };
}

auto hr_payroll(app::Call& call) {
    auto period = call.args().required<std::string>("period", bounds::kMonth);
    return [period = std::move(period)](db::Connection& conn, const SessionUser& user) {
        const Moment m;
        return ::hr::compute_payroll(conn, user, period, m.offset, m.now);
    };
}

auto hr_mark_paid(app::Call& call) {
    const auto employee = call.args().required<std::int64_t>("userId", bounds::kLookedUpId);
    auto period = call.args().required<std::string>("period", bounds::kMonth);
    return [employee, period = std::move(period)](db::Connection& conn, const SessionUser& user) {
        const Moment m;
        return ::hr::mark_paid(conn, user, employee, period, m.offset, m.now);
    };
}

using app::CallerCheck;
using app::handler;
using app::Runs;

constexpr app::CommandRow row(std::string_view name, CallerCheck check, app::Handler h) {
    return {name, check, {"HR_ERROR"}, Runs::blocking, h, &app::user_words_failure};
}

// A row whose service admits the roles given the staff records' screen.
constexpr app::CommandRow hr_screen(std::string_view name, app::Handler h) {
    return app::screen_needed("HR", row(name, CallerCheck::body, h));
}

constexpr std::array<app::CommandRow, 11> kRows{{
    hr_screen("hr_list_employees", handler<&hr_list_employees>),
    hr_screen("hr_upsert_profile", handler<&hr_upsert_profile>),
    // The PIN names the caller; there is no session to check.
    row("hr_clock", CallerCheck::none, handler<&hr_clock>),
    hr_screen("hr_list_attendance", handler<&hr_list_attendance>),
    hr_screen("hr_save_attendance", handler<&hr_save_attendance>),
    hr_screen("hr_delete_attendance", handler<&hr_delete_attendance>),
    hr_screen("hr_list_adjustments", handler<&hr_list_adjustments>),
    hr_screen("hr_add_adjustment", handler<&hr_add_adjustment>),
    hr_screen("hr_cancel_adjustment", handler<&hr_cancel_adjustment>),
    hr_screen("hr_payroll", handler<&hr_payroll>),
    hr_screen("hr_mark_paid", handler<&hr_mark_paid>),
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::hr
