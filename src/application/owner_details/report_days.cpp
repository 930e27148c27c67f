#include "application/owner_details/report_days.hpp"

#include <ctime>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace owner_details {

namespace {

// One statement per choice, each naming its times `t` with the record id as ?1.
constexpr std::string_view kShiftDays =
    "INSERT INTO connector_report_sync (day, hash, pushed_at) "
    "SELECT DISTINCT date(datetime(t), ?2), 'dirty', ?3 FROM ("
    "SELECT opened_at AS t FROM shifts WHERE id = ?1 UNION SELECT closed_at FROM shifts "
    "WHERE id = ?1"
    ") WHERE t IS NOT NULL ON CONFLICT(day) DO UPDATE SET hash = 'dirty'";

constexpr std::string_view kOrderDay =
    "INSERT INTO connector_report_sync (day, hash, pushed_at) "
    "SELECT DISTINCT date(datetime(t), ?2), 'dirty', ?3 FROM ("
    "SELECT created_at AS t FROM orders WHERE id = ?1"
    ") WHERE t IS NOT NULL ON CONFLICT(day) DO UPDATE SET hash = 'dirty'";

// The local-day modifier of SQLite's date(): the machine's UTC offset at this moment, signed
// ("+0 seconds" at UTC).
std::string local_day_modifier() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return fmt::format("{:+d} seconds", local.tm_gmtoff);
}

}  // namespace

int mark_report_days_dirty(db::Connection& conn, ReportDays days) {
    const std::string_view sql = days.of == ReportDays::Of::shift ? kShiftDays : kOrderDay;
    return db::run(conn, sql, days.id, local_day_modifier(), time_text::now_utc_sql());
}

}  // namespace owner_details
